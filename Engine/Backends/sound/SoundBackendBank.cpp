#include "sound/SoundBackendBank.h"

#include <cstring>

#include "sound/SoundBackendSystem.h"

SoundBackendResult SoundBackendBank::Classify(const uint8_t* head, uint64_t size) {
    // RIFF containers of the form "FEV " are the Studio banks of another platform's library.
    if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "FEV ", 4) == 0)
        return eSoundBackend_Unsupported;
    // No other bank format is read yet: this engine's own banks come with their host tool.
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
    uint8_t head[12] = {};
    uint32_t got = 0;
    const int32_t read = files.mpRead(handle, head, sizeof(head), &got);
    files.mpClose(handle);
    SoundBackendResult result = eSoundBackend_Format;
    if (read == 0 || read == files.mEndOfFileResult)
        result = Classify(head, got);
    if (result == eSoundBackend_Unsupported)
        system.Log("Sound: event bank '%s' belongs to another sound engine; it is not loaded", name);
    else if (result != eSoundBackend_Ok)
        system.Log("Sound: '%s' is not an event bank of this engine; it is not loaded", name);
    return result;
}

SoundBackendEventDescription* SoundBackendBank::AddEvent(const char* path, const SoundBackendGuid& guid) {
    auto description = std::make_unique<SoundBackendEventDescription>();
    description->mPath = path != nullptr ? path : "";
    description->mGuid = guid;
    description->mbSnapshot = description->mPath.rfind("snapshot:", 0) == 0;
    mEvents.push_back(std::move(description));
    return mEvents.back().get();
}

const SoundBackendEventDescription* SoundBackendBank::FindEvent(const char* path) const {
    for (const auto& description : mEvents) {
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
