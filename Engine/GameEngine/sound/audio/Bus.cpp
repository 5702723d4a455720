/*
 * Builds the tree or map of buses that channels play into, keeps their volume, mute, pause, filter
 * and reverb state, and answers the bus messages sent to the audio thread. BuildBuses clears the
 * user slots and then fills the bus map in one of two ways: wrappers around Studio buses, or
 * low-level buses with their own back-end groups. Messages find a bus by slot or by name and call
 * its setters, which store the value and pass it on where a back-end object exists. The map holds
 * the owning references; slots hold just keys, and parent and child links are raw pointers, so
 * removal has to go through RemoveAllBuses.
 */
#include "sound/audio/AudioThread.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "core/console/ConsoleBase.h"
#include "sound/SoundBackendBus.h"
#include "sound/SoundBackendGroup.h"
#include "sound/SoundBackendSystem.h"
#include "sound/queues/SoundMessages.h"

namespace SoundSystemInternal {

namespace {

// Reverb factors at or below this count as silence, which keeps SetReverbWetFactor from dividing
// by a value near zero.
constexpr float kBusSilentFactor = 1e-6f;

// Amplitude decibels: 0 dB gives 1, -20 dB gives 0.1 and -6 dB about 0.5.
float BusDbToLinear(float db) { return std::pow(10.0f, db / 20.0f); }

// Copies the bytes instead of casting the pointer, because a field in a raw payload need not be
// aligned for T. The caller must keep offset plus sizeof(T) within the message's size.
template <typename T>
T BusMessageField(const uint8_t* payload, size_t offset) {
    T value;
    std::memcpy(&value, payload + offset, sizeof(T));
    return value;
}

// The cast is unchecked: handlers in this file must be run with a Context as their owner.
AudioThread::Context& BusMessageOwner(void* owner) { return *static_cast<AudioThread::Context*>(owner); }

}  // namespace

// Bus: the base answers.
AudioThread::Bus::~Bus() = default;
void AudioThread::Bus::Update() {}
// 1 is the neutral linear factor, so a bus class without a volume of its own changes nothing in a
// product.
float AudioThread::Bus::GetVolumeFactor() const { return 1.0f; }
void AudioThread::Bus::SetVolumeFactor(float) {}
void AudioThread::Bus::SetUserVolume(float) {}
void AudioThread::Bus::SetPaused(bool) {}
bool AudioThread::Bus::HasLowPassFilter() const { return false; }
bool AudioThread::Bus::HasHighPassFilter() const { return false; }
SoundBackendGroup* AudioThread::Bus::GetChannelGroup() const { return nullptr; }
float AudioThread::Bus::GetReverbWetLevel() const { return 1.0f; }
AudioThread::Bus* AudioThread::Bus::GetParent() const { return nullptr; }
void AudioThread::Bus::ApplyMute() {}

// EventSystemBus.
void AudioThread::EventSystemBus::SetUserVolume(float volume) {
    // Kept even with no back-end bus attached, so that RebuildStudioBuses can hand the level over
    // once there is one.
    mFaderLevel = volume;
    if (mpBus != nullptr)
        mpBus->SetFaderLevel(volume);
}

void AudioThread::EventSystemBus::SetPaused(bool paused) {
    if (mpBus != nullptr)
        mpBus->SetPaused(paused);
}

SoundBackendGroup* AudioThread::EventSystemBus::GetChannelGroup() const {
    return mpBus != nullptr ? mpBus->GetGroup() : nullptr;
}

void AudioThread::EventSystemBus::ApplyMute() {
    // Two independent mutes share one switch: clearing the system mute leaves the bus silent while
    // the override still holds, and the reverse.
    if (mpBus != nullptr)
        mpBus->SetMute(mbSystemMute || mbOverrideMute);
}

// LowLevelBus.
AudioThread::LowLevelBus::LowLevelBus(SoundBackendSystem* system, const String& name, LowLevelBus* parent,
                                      const SoundBusSystem::BusDescription& description, int32_t slot)
    : mpSystem(system), mpParent(parent) {
    mName = name;
    // A bus named "music" takes the music slot whatever the caller passes, so a described child,
    // created with slot -1, still gets a user group below.
    mSlot = std::strcmp(name.c_str(), "music") == 0 ? eSlot_Music : slot;
    mBaseVolume = BusDbToLinear(description.fVolumedB);
    // Decibels add down the tree: a parent at -3 dB and an own level of -2 dB give -5 dB. The
    // parent must therefore be complete before its children are made.
    mAccumulatedReverbWetDb =
        description.fReverbWetLeveldB + (parent != nullptr ? parent->mAccumulatedReverbWetDb : 0.0f);
    // The bus's own wet factor starts at 1, so the product over its ancestors is simply the
    // parent's.
    mEffectiveReverbWetFactor = parent != nullptr ? parent->mEffectiveReverbWetFactor : 1.0f;
    mLowPassCutoff = description.fLowPassFrequencyCutoff;
    mHighPassCutoff = description.fHighPassFrequencyCutoff;
    mbLowPass = description.bEnableLowPass;
    mbHighPass = description.bEnableHighPass;
    // Without a back end the bus still keeps its values; both group pointers stay null and the
    // setters check for that.
    if (mpSystem == nullptr)
        return;
    // GetChannelGroup prefers the parent's user group, so children hang below it and follow the
    // parent's user volume as well.
    SoundBackendGroup* parentGroup = parent != nullptr ? parent->GetChannelGroup() : nullptr;
    mpMainGroup = mpSystem->CreateGroup(name.c_str(), parentGroup);
    // Only a bus with a slot gets a second group. It holds the user volume apart from the main
    // group's volume, so neither setting overwrites the other.
    if (mSlot != -1)
        mpUserGroup = mpSystem->CreateGroup((std::string(name.c_str()) + "_User").c_str(), mpMainGroup);
    if (mpMainGroup != nullptr && mbLowPass)
        mpMainGroup->SetLowPassCutoff(GetLowPassHz());
    if (mpMainGroup != nullptr && mbHighPass)
        mpMainGroup->SetHighPassCutoff(GetHighPassHz());
    // Sends the described base volume to the new main group, which until now has not received it.
    SetVolumeFactor(1.0f);
}

AudioThread::LowLevelBus::~LowLevelBus() {
    if (mpSystem == nullptr)
        return;
    // The user group was created under the main group, so it goes first. The back-end system must
    // outlive the bus, as it is called here.
    if (mpUserGroup != nullptr)
        mpSystem->ReleaseGroup(mpUserGroup);
    if (mpMainGroup != nullptr)
        mpSystem->ReleaseGroup(mpMainGroup);
}

void AudioThread::LowLevelBus::Update() {
    // Compares with the level last sent, so an unchanged snapshot costs no back-end call.
    if (mSnapshotLevel.mLevel != mAppliedSnapshotLevel)
        ApplyVolume();
}

float AudioThread::LowLevelBus::GetVolumeFactor() const { return mVolumeFactor; }

void AudioThread::LowLevelBus::SetVolumeFactor(float factor) {
    mVolumeFactor = factor;
    ApplyVolume();
}

void AudioThread::LowLevelBus::ApplyVolume() {
    // Recorded even when there is no group, otherwise Update would see a difference on each pass.
    // With base 0.5, factor 0.8 and a snapshot level of -20 dB the group gets 0.5 * 0.8 * 0.1 =
    // 0.04.
    mAppliedSnapshotLevel = mSnapshotLevel.mLevel;
    if (mpMainGroup != nullptr)
        mpMainGroup->SetVolume(mVolumeFactor * mBaseVolume * BusDbToLinear(mAppliedSnapshotLevel));
}

void AudioThread::LowLevelBus::SetUserVolume(float volume) {
    if (mpUserGroup != nullptr)
        mpUserGroup->SetVolume(volume);
}

void AudioThread::LowLevelBus::SetPaused(bool paused) {
    if (mpMainGroup != nullptr)
        mpMainGroup->SetPaused(paused);
}

SoundBackendGroup* AudioThread::LowLevelBus::GetChannelGroup() const {
    // Channels attach below the user volume where there is one; a bus without a slot offers its
    // main group.
    return mpUserGroup != nullptr ? mpUserGroup : mpMainGroup;
}

float AudioThread::LowLevelBus::GetReverbWetLevel() const {
    // An accumulated -20 dB with an effective factor of 0.5 gives 0.1 * 0.5 = 0.05.
    return BusDbToLinear(mAccumulatedReverbWetDb) * mEffectiveReverbWetFactor;
}

void AudioThread::LowLevelBus::ApplyMute() {
    if (mpMainGroup != nullptr)
        mpMainGroup->SetMute(mbSystemMute || mbOverrideMute);
}

// Multiplies the own factors from this bus up to the root. It reads no ancestor's effective value,
// so it is right even where those have been zeroed.
void AudioThread::LowLevelBus::RecomputeEffectiveReverbWetFactor() {
    mEffectiveReverbWetFactor = 1.0f;
    for (const LowLevelBus* bus = this; bus != nullptr; bus = bus->mpParent)
        mEffectiveReverbWetFactor *= bus->mReverbWetFactor;
}

void AudioThread::LowLevelBus::SetReverbWetFactor(float factor) {
    // Read before it is overwritten, since the ratio below needs the old factor.
    const float previous = mReverbWetFactor;
    mReverbWetFactor = factor;
    // This bus and every bus below it, breadth first.
    std::deque<LowLevelBus*> pending{this};
    while (!pending.empty()) {
        LowLevelBus* bus = pending.front();
        pending.pop_front();
        // Silence zeroes the whole subtree. Between two audible values scaling by the ratio is
        // enough: going from 0.5 to 0.25 halves each effective factor. Coming back from silence
        // the old products are lost as zeros, so each bus is computed anew from its ancestors.
        if (factor <= kBusSilentFactor)
            bus->mEffectiveReverbWetFactor = 0.0f;
        else if (previous > kBusSilentFactor)
            bus->mEffectiveReverbWetFactor *= factor / previous;
        else
            bus->RecomputeEffectiveReverbWetFactor();
        pending.insert(pending.end(), bus->mChildren.begin(), bus->mChildren.end());
    }
}

void AudioThread::LowLevelBus::SetLowPassSetting(float setting) {
    // The setting is stored even when the filter is off or there is no group. With a described
    // cutoff of 10000 Hz, a setting of 0.5 gives 5000 Hz.
    mLowPassSetting = setting;
    if (mbLowPass && mpMainGroup != nullptr)
        mpMainGroup->SetLowPassCutoff(GetLowPassHz());
}

void AudioThread::LowLevelBus::SetHighPassSetting(float setting) {
    // Works the other way round from the low-pass: with a described cutoff of 2000 Hz, a setting
    // of 0.5 gives (22000 - 2000) * 0.5 + 2000 = 12000 Hz.
    mHighPassSetting = setting;
    if (mbHighPass && mpMainGroup != nullptr)
        mpMainGroup->SetHighPassCutoff(GetHighPassHz());
}

// The context's bus map.
AudioThread::Bus* AudioThread::Context::FindBus(const Symbol& key) const {
    auto found = mBuses.find(key);
    return found != mBuses.end() ? found->second.Get() : nullptr;
}

AudioThread::Bus* AudioThread::Context::GetUserBus(int32_t slot) const {
    // Slots come straight from message payloads, so the range is checked before the array is
    // indexed.
    if (slot < 0 || slot >= eSlotCount || mUserSlots[slot].IsEmpty())
        return nullptr;
    return FindBus(mUserSlots[slot]);
}

int32_t AudioThread::Context::StudioBusSlot(const Symbol& pathKey) {
    // The position in the table is the slot number, so the order must match the slot enumeration.
    // A path that is not listed gives -1.
    static const Symbol kPaths[eSlotCount] = {Symbol("/"), Symbol("/Music"), Symbol("/Voice"), Symbol("/Ambience"),
                                              Symbol("/SFX")};
    for (int32_t slot = 0; slot < eSlotCount; ++slot) {
        if (pathKey == kPaths[slot])
            return slot;
    }
    return -1;
}

void AudioThread::Context::BuildBuses() {
    for (Symbol& slot : mUserSlots)
        slot = Symbol();
    if (mbStudioBanksLoaded)
        BuildStudioBuses();
    else
        BuildLowLevelBuses();
}

void AudioThread::Context::BuildStudioBuses() { RebuildStudioBuses(false); }

// Brings the map in line with the directory's bus table while keeping the buses that are in both,
// and with them their fader level and mute flags. It can be run again after more banks load;
// reportNew announces just the buses made in this run.
void AudioThread::Context::RebuildStudioBuses(bool reportNew) {
    const auto& table = mNameDirectory.GetBuses();
    // Buses gone from the table are dropped first. The slots are then cleared and filled again, so
    // none can name an erased bus.
    for (auto it = mBuses.begin(); it != mBuses.end();)
        it = table.find(it->first) == table.end() ? mBuses.erase(it) : std::next(it);
    for (Symbol& slot : mUserSlots)
        slot = Symbol();
    for (const auto& entry : table) {
        Ptr<Bus>& held = mBuses[entry.first];
        // Taken before the pointer is filled, as it decides the report at the end of the loop.
        const bool made = held == nullptr;
        if (made)
            held = Ptr<Bus>(new EventSystemBus());
        // Unchecked cast: an entry found under a key of this table must be an EventSystemBus.
        EventSystemBus* bus = static_cast<EventSystemBus*>(held.Get());
        // Every bus of the loaded banks reaches its back-end bus, those of banks loaded after
        // start-up too; a rebuild gives it its fader and mute again.
        std::string path;
        // No Studio system or a failed lookup leaves the pointer null; the bus stays in the map
        // and its setters then reach no back end.
        bus->mpBus = mpStudioSystem != nullptr && mpStudioSystem->LookupPath(entry.second.mGuid, &path)
                         ? mpStudioSystem->GetBus(path.c_str())
                         : nullptr;
        bus->SetUserVolume(bus->mFaderLevel);
        bus->ApplyMute();
        bus->mSlot = StudioBusSlot(entry.second.mPathKey);
        if (bus->mSlot != -1)
            mUserSlots[bus->mSlot] = entry.first;
        // Comes after the slot is set, because the report carries it.
        if (made && reportNew)
            ReportBus(entry.first, *bus);
    }
    // Banks without an "/SFX" bus let the sfx slot control the master bus. The master's own mSlot
    // does not change, and with no master either the slot stays empty.
    if (mUserSlots[eSlot_Sfx].IsEmpty())
        mUserSlots[eSlot_Sfx] = mUserSlots[eSlot_Master];
}

void AudioThread::Context::DetachStudioBuses() {
    // Drops the back-end pointers but keeps the buses, so a later rebuild can restore their
    // levels. The map must hold Studio buses only, since the cast is unchecked.
    for (auto& pair : mBuses)
        static_cast<EventSystemBus*>(pair.second.Get())->mpBus = nullptr;
}

namespace {

// Creates a low-level bus and its described children; a name already in the map is skipped
// with its children (the map is keyed by name).
AudioThread::LowLevelBus* BusCreateLowLevel(AudioThread::Context& context, const String& name,
                                            AudioThread::LowLevelBus* parent,
                                            const SoundBusSystem::BusDescription& description, int32_t slot) {
    const Symbol key(name.c_str());
    if (context.mBuses.find(key) != context.mBuses.end()) {
        ConsolePrintf("Sound: the bus description names \"%s\" twice; the second is left out with its children\n",
                      name.c_str());
        return nullptr;
    }
    auto* bus = new AudioThread::LowLevelBus(context.mpLowLevelSystem, name, parent, description, slot);
    // Entered before the children are made, so a descendant that repeats this name is caught too.
    // The map owns the bus; the parent's child list does not.
    context.mBuses[key] = Ptr<AudioThread::Bus>(bus);
    if (parent != nullptr)
        parent->AddChild(bus);
    // Children are made after their parent because their groups are created under its group. They
    // get no slot, except one named "music".
    for (const auto& child : description.children)
        BusCreateLowLevel(context, child.first, bus, child.second, -1);
    return bus;
}

// Points a user slot at the named bus. A bus from the description is used as it is, wherever it
// sits in the tree; a missing one is made with default values under the master, so the master's
// slot must be set first.
void BusFindOrCreate(AudioThread::Context& context, const char* name, int32_t busSlot, int32_t userSlot) {
    const Symbol key(name);
    if (context.FindBus(key) == nullptr) {
        auto* master = static_cast<AudioThread::LowLevelBus*>(context.GetUserBus(AudioThread::eSlot_Master));
        BusCreateLowLevel(context, String(name), master, SoundBusSystem::BusDescription(), busSlot);
    }
    if (context.FindBus(key) != nullptr)
        context.mUserSlots[userSlot] = key;
}

}  // namespace

void AudioThread::Context::BuildLowLevelBuses() {
    const SoundBusSystem::BusDescription defaults;
    const SoundBusSystem::BusDescription& master = mpBusDescription != nullptr ? *mpBusDescription : defaults;
    BusCreateLowLevel(*this, String("master"), nullptr, master, eSlot_Master);
    if (FindBus(Symbol("master")) != nullptr)
        mUserSlots[eSlot_Master] = Symbol("master");
    const bool described = mpBusDescription != nullptr;
    BusFindOrCreate(*this, "music", eSlot_Music, eSlot_Music);
    // With a description, a missing "sfx" bus is made without a slot and so has no user group: the
    // sfx slot finds it, but a user volume has no effect on it.
    BusFindOrCreate(*this, "sfx", described ? -1 : eSlot_Sfx, eSlot_Sfx);
    // Names and slots pair up the same way in both cases; just the order in which the two buses
    // are made differs.
    BusFindOrCreate(*this, described ? "voice" : "ambient", described ? eSlot_Voice : eSlot_Ambience,
                    described ? eSlot_Voice : eSlot_Ambience);
    BusFindOrCreate(*this, described ? "ambient" : "voice", described ? eSlot_Ambience : eSlot_Voice,
                    described ? eSlot_Ambience : eSlot_Voice);
    // BusMessageAdjustVolume reads this to limit which slots take a user volume.
    mbBusSystemPresent = described;
    // Buses made again (after a temporary shutdown) take the snapshots still in effect.
    mbBusSnapshotsDirty = true;
}

void AudioThread::Context::RemoveAllBuses() {
    for (Symbol& slot : mUserSlots)
        slot = Symbol();
    // Children first: a group is released while its parent still exists.
    while (!mBuses.empty()) {
        auto leaf = mBuses.begin();
        // Looks for a bus without children; Studio buses, for which the cast gives null, count as
        // such. With "music" under "master", "music" goes first and "master" on a later pass.
        for (auto it = mBuses.begin(); it != mBuses.end(); ++it) {
            auto* bus = dynamic_cast<LowLevelBus*>(it->second.Get());
            if (bus == nullptr || bus->GetChildren().empty()) {
                leaf = it;
                break;
            }
        }
        // Unlinked before the erase, or the parent would keep a dangling pointer and never count
        // as childless.
        if (auto* bus = dynamic_cast<LowLevelBus*>(leaf->second.Get()); bus != nullptr && bus->GetParent() != nullptr)
            static_cast<LowLevelBus*>(bus->GetParent())->RemoveChild(bus);
        mBuses.erase(leaf);
    }
}

void AudioThread::Context::ReportBus(const Symbol& key, const Bus& bus) {
    CreateBusPayload payload;
    // A name longer than the field is cut; the key below still identifies the bus.
    std::strncpy(payload.mName, bus.mName.c_str(), sizeof(payload.mName) - 1);
    payload.mKey = key;
    // Low-level buses are keyed by name, so the parent's name gives its key in the map.
    if (const Bus* parent = bus.GetParent())
        payload.mParent = Symbol(parent->mName.c_str());
    payload.mSlot = bus.mSlot;
    payload.mbLowPass = bus.HasLowPassFilter() ? 1 : 0;
    payload.mbHighPass = bus.HasHighPassFilter() ? 1 : 0;
    PostToMain(*this, SoundMessage::kCreateBus, &payload, sizeof(payload));
}

void AudioThread::Context::ReportBuses() {
    // Follows the map's order, not the tree's, so a child can be reported before its parent.
    for (const auto& pair : mBuses)
        ReportBus(pair.first, *pair.second);
}

namespace {

// "AdjustUserControlVolume" (8): slot; volume. Master and music always; voice, ambience and sfx
// only over the default low-level buses.
void BusMessageAdjustVolume(void* owner, const uint8_t* payload) {
    AudioThread::Context& context = BusMessageOwner(owner);
    const int32_t slot = BusMessageField<int32_t>(payload, 0);
    const bool anySlot = !context.mbBusSystemPresent && !context.mbStudioBanksLoaded;
    // Negative slots pass this test and are turned away by GetUserBus.
    if (slot > AudioThread::eSlot_Music && !anySlot)
        return;
    if (AudioThread::Bus* bus = context.GetUserBus(slot))
        bus->SetUserVolume(BusMessageField<float>(payload, 4));
}

// "OverrideMuteUserControlBus" (8): slot; mute byte.
void BusMessageOverrideMute(void* owner, const uint8_t* payload) {
    if (AudioThread::Bus* bus = BusMessageOwner(owner).GetUserBus(BusMessageField<int32_t>(payload, 0))) {
        bus->mbOverrideMute = payload[4] != 0;
        bus->ApplyMute();
    }
}

// "MuteSystem" (1).
void BusMessageMuteSystem(void* owner, const uint8_t* payload) {
    if (AudioThread::Bus* bus = BusMessageOwner(owner).GetUserBus(AudioThread::eSlot_Master)) {
        bus->mbSystemMute = payload[0] != 0;
        bus->ApplyMute();
    }
}

// "ChangeBusParameter" (16): bus name; parameter 1-4; value. Not with the event system.
void BusMessageParameter(void* owner, const uint8_t* payload) {
    AudioThread::Context& context = BusMessageOwner(owner);
    if (context.mbStudioBanksLoaded)
        return;
    // Null both for an unknown name and for a bus that is not a low-level one.
    auto* bus = dynamic_cast<AudioThread::LowLevelBus*>(context.FindBus(BusMessageField<Symbol>(payload, 0)));
    if (bus == nullptr)
        return;
    const float value = BusMessageField<float>(payload, 12);
    switch (BusMessageField<int32_t>(payload, 8)) {
    case 1:
        bus->SetVolumeFactor(value);
        break;
    case 2:
        bus->SetReverbWetFactor(value);
        // Volume and filter settings go to the back end in their setters, while the wet factor is
        // just stored in the buses; the flag records that it changed.
        context.mbBusParametersChanged = true;
        break;
    case 3:
        bus->SetLowPassSetting(value);
        break;
    case 4:
        bus->SetHighPassSetting(value);
        break;
    default:
        break;
    }
}

}  // namespace

void AudioThread::AddBusHandlers(Context& context) {
    context.mHandlersA.Add(SoundMessage::kAdjustUserControlVolume, &BusMessageAdjustVolume);
    context.mHandlersA.Add(SoundMessage::kOverrideMuteUserControlBus, &BusMessageOverrideMute);
    context.mHandlersA.Add(SoundMessage::kChangeBusParameter, &BusMessageParameter);
    context.mHandlersB.Add(SoundMessage::kMuteSystem, &BusMessageMuteSystem);
}

}  // namespace SoundSystemInternal
