/*
 * Turns the bytes of an event bank into the descriptions, buses and sounds the sound system works
 * with. Load reads a file through the caller-supplied callbacks and passes the bytes to
 * LoadFromMemory, which classifies and parses them, and only then has the system create a bank for
 * Fill to populate. Each refusal logs one line and leaves the output pointer null. The Find
 * methods search linearly and return the first match, so with duplicate paths or GUIDs the
 * earliest added wins.
 */
#include "sound/SoundBackendBank.h"

#include <cmath>
#include <cstring>

#include "sound/SoundBackendSystem.h"
#include "sound/SoundBankFormat.h"

namespace {

SoundBackendGuid SoundBankToBackendGuid(const SoundBankGuid& guid) {
    SoundBackendGuid converted;
    std::memcpy(converted.mBytes, guid.mBytes, 16);
    return converted;
}

// Banks are read whole; none is larger than this.
constexpr uint64_t kSoundBankMaxBytes = 512ull << 20;

}  // namespace

// The size test must come first, as it keeps the comparisons from reading past a short head. The
// form type sits at bytes 8 to 11, after the tag and the four-byte chunk size.
SoundBackendResult SoundBackendBank::Classify(const uint8_t* head, uint64_t size) {
    // RIFF containers of the form "FEV " are the Studio banks of another platform's library.
    if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "FEV ", 4) == 0)
        return eSoundBackend_Unsupported;
    if (SoundBankFormat::HasMagic(head, size))
        return eSoundBackend_Ok;
    return eSoundBackend_Format;
}

SoundBackendResult SoundBackendBank::Load(SoundBackendSystem& system, const char* name, SoundBackendBank** pOutBank) {
    *pOutBank = nullptr;
    const SoundBackendFiles& files = system.GetSettings().mFiles;
    void* handle = nullptr;
    uint64_t size = 0;
    if (name == nullptr || files.mpOpen == nullptr || files.mpOpen(name, &size, &handle) != 0) {
        system.Log("Sound: event bank '%s' not found", name != nullptr ? name : "");
        return eSoundBackend_FileNotFound;
    }
    std::vector<uint8_t> data;
    // A file over the limit is refused before any memory is reserved for it; nothing is read, so
    // it ends in the "could not be read" line.
    bool readFailed = size > kSoundBankMaxBytes;
    if (!readFailed)
        data.resize(size);
    uint64_t done = 0;
    while (!readFailed && done < size) {
        // The cap keeps the piece within 32 bits. The size limit above is lower, so at present the
        // first request covers the whole file and later ones follow only after a short read.
        const uint32_t piece = static_cast<uint32_t>(size - done < (1u << 30) ? size - done : (1u << 30));
        uint32_t got = 0;
        const int32_t read = files.mpRead(handle, data.data() + done, piece, &got);
        // The end-of-file result is accepted as long as it brought bytes, since the last piece may
        // report both. A read that brings nothing counts as a failure even when it reports
        // success; otherwise the loop would never end.
        if ((read != 0 && read != files.mEndOfFileResult) || got == 0)
            readFailed = true;
        done += got;
    }
    // The one close serves both outcomes and comes before parsing, so no later return can leak the
    // handle.
    files.mpClose(handle);
    if (readFailed) {
        // What was read may still say whose bank it is.
        data.resize(done);
        if (Classify(data.data(), data.size()) == eSoundBackend_Unsupported) {
            system.Log("Sound: event bank '%s' belongs to another sound engine; it is not loaded", name);
            return eSoundBackend_Unsupported;
        }
        system.Log("Sound: event bank '%s' could not be read; it is not loaded", name);
        return eSoundBackend_Format;
    }
    return LoadFromMemory(system, name, data.data(), data.size(), pOutBank);
}

SoundBackendResult SoundBackendBank::LoadFromMemory(SoundBackendSystem& system, const char* name, const uint8_t* data,
                                                    uint64_t size, SoundBackendBank** pOutBank) {
    *pOutBank = nullptr;
    const char* shown = name != nullptr ? name : "";
    const SoundBackendResult kind = Classify(data, size);
    if (kind == eSoundBackend_Unsupported) {
        system.Log("Sound: event bank '%s' belongs to another sound engine; it is not loaded", shown);
        return kind;
    }
    if (kind != eSoundBackend_Ok) {
        system.Log("Sound: '%s' is not an event bank of this engine; it is not loaded", shown);
        return kind;
    }
    SoundBankData read;
    std::string error;
    if (!SoundBankFormat::Read(data, size, &read, &error)) {
        system.Log("Sound: event bank '%s' is damaged (%s); it is not loaded", shown, error.c_str());
        return eSoundBackend_Format;
    }
    // The bank is created only after the data parsed, so a refused file leaves no half-built bank
    // in the system.
    SoundBackendBank* bank = system.CreateBank(shown);
    bank->Fill(system, read);
    *pOutBank = bank;
    return eSoundBackend_Ok;
}

const std::string& SoundBackendBank::GetSoundName(size_t index) const {
    static const std::string kNone;
    return index < mSoundNames.size() ? mSoundNames[index] : kNone;
}

// Sounds go in before events, because GetSound looks up an event's sound index in mSounds and
// would give null while the table is empty.
void SoundBackendBank::Fill(SoundBackendSystem& system, const SoundBankData& data) {
    for (const SoundBankSound& sound : data.mSounds) {
        // An unnamed sound is labelled by its index: the third sound of bank "music" becomes
        // "music:2".
        const std::string label = mName + ":" + (sound.mName.empty() ? std::to_string(mSounds.size()) : sound.mName);
        // Both vectors grow together, also for a sound that fails to decode, so one index means
        // the same sound in each and later indices do not shift.
        mSoundNames.push_back(sound.mName);
        // A sound that does not decode stays null: its events play nothing.
        mSounds.push_back(system.CreateSoundFromMemory(sound.mData.data(), sound.mData.size(), label.c_str(), 0));
    }
    for (const SoundBankBus& bus : data.mBuses)
        AddBus(bus.mPath.c_str(), SoundBankToBackendGuid(bus.mGuid), bus.mParent.c_str());
    for (const SoundBankEvent& event : data.mEvents) {
        SoundBackendEventDescription* description = AddEvent(event.mPath.c_str(), SoundBankToBackendGuid(event.mGuid));
        description->mpSound = GetSound(event.mSound);
        description->mbLooping = event.mbLooping;
        description->mb3D = event.mb3D;
        description->mSustainMs = event.mSustainMs;
        description->mLengthMs = event.mLengthMs;
        // A range that is not made of finite numbers keeps the description's default.
        if (std::isfinite(event.mMinDistance) && std::isfinite(event.mMaxDistance)) {
            description->mMinDistance = event.mMinDistance;
            description->mMaxDistance = event.mMaxDistance;
        }
        // Only the value 1 stops at once; any other value leaves the flag false.
        description->mbStopImmediate = event.mStopBehaviour == 1;
        description->mpBus = event.mBus.empty() ? nullptr : system.GetBus(event.mBus.c_str());
        for (const auto& property : event.mUserProperties)
            description->mUserProperties[property.first] = property.second;
        for (const SoundBankParameter& parameter : event.mParameters)
            description->AddParameter(parameter.mName.c_str(), parameter.mbGameControlled ? 0 : 1, parameter.mMinimum,
                                      parameter.mMaximum, parameter.mDefault);
        for (const SoundBankMarker& marker : event.mMarkers)
            description->mMarkers.push_back({marker.mName, marker.mPositionMs});
        for (const SoundBankAutomation& automation : event.mAutomations)
            description->mAutomations.push_back(
                {automation.mParameter, automation.mTarget, automation.mAtMinimum, automation.mAtMaximum});
    }
    for (const SoundBankSnapshot& snapshot : data.mSnapshots) {
        SoundBackendEventDescription* description =
            AddEvent(snapshot.mPath.c_str(), SoundBankToBackendGuid(snapshot.mGuid));
        // AddEvent sets this flag only for paths starting with "snapshot:"; here it holds whatever
        // the path is.
        description->mbSnapshot = true;
        // Every snapshot has its intensity as a built-in parameter in percent.
        description->AddParameter(SoundBackendEventDescription::kIntensityParameter, 1, 0.0f, 100.0f, 100.0f);
        for (const auto& level : snapshot.mBusLevels) {
            // A level whose bus the system does not return is skipped, and the snapshot keeps its
            // other targets.
            if (SoundBackendBus* bus = system.GetBus(level.first.c_str()))
                description->mSnapshotTargets.push_back({bus, level.second});
        }
    }
}

SoundBackendEventDescription* SoundBackendBank::AddEvent(const char* path, const SoundBackendGuid& guid) {
    auto description = std::make_unique<SoundBackendEventDescription>();
    description->mPath = path != nullptr ? path : "";
    description->mGuid = guid;
    description->mbSnapshot = description->mPath.rfind("snapshot:", 0) == 0;
    // The vector holds owning pointers, so the returned address stays valid when later events make
    // it grow.
    mEvents.push_back(std::move(description));
    return mEvents.back().get();
}

void SoundBackendBank::AddBus(const char* path, const SoundBackendGuid& guid, const char* parent) {
    SoundBackendBankBus bus;
    bus.mGuid = guid;
    bus.mPath = path != nullptr ? path : "";
    bus.mParent = parent != nullptr ? parent : "";
    mBuses.push_back(bus);
}

// The result points into a vector of values, so a later AddBus may invalidate it; do not keep it
// while buses are still being added.
const SoundBackendBankBus* SoundBackendBank::FindBus(const SoundBackendGuid& guid) const {
    for (const SoundBackendBankBus& bus : mBuses) {
        if (bus.mGuid == guid)
            return &bus;
    }
    return nullptr;
}

const SoundBackendEventDescription* SoundBackendBank::FindEvent(const char* path) const {
    for (const auto& description : mEvents) {
        // A null path matches nothing, not even an event whose path is empty.
        if (path != nullptr && description->mPath == path)
            return description.get();
    }
    return nullptr;
}

const SoundBackendEventDescription* SoundBackendBank::FindEvent(const SoundBackendGuid& guid) const {
    for (const auto& description : mEvents) {
        if (description->mGuid == guid)
            return description.get();
    }
    return nullptr;
}
