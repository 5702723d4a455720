/*
 * Turns the state of one event into calls on a channel that it knows only by id. The channel is
 * looked up afresh at each use, since it may have ended in the meantime; the setters therefore
 * store their value first and pass it on only if a channel is found, and Start applies the stored
 * values to the new channel. Snapshots have no channel: they flip a flag and ask the system to
 * refresh, and GetSnapshotFactor reports their pull. The end of a channel comes back through
 * ChannelEvent, which updates the state, returns a programmer sound and then tells the listener.
 */
#include "sound/SoundBackendEventInstance.h"

#include "sound/SoundBackendBus.h"
#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendEventDescription.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"

SoundBackendEventInstance::SoundBackendEventInstance(SoundBackendSystem* system,
                                                     const SoundBackendEventDescription* description)
    : mpSystem(system), mpDescription(description) {
    // Values line up by index with the description's parameters, so that list has to be complete
    // before an instance is made from it.
    for (const SoundBackendParameter& parameter : description->mParameters)
        mParameterValues.push_back(parameter.mDefault);
}

SoundBackendEventInstance::~SoundBackendEventInstance() {
    // Nobody hears of an instance that is being released.
    mpCallback = nullptr;
    // The channel holds a bare pointer to this instance as its callback's user, so it may not go
    // on playing after the instance is gone; a fade-out would outlive it.
    Stop(true);
    // Stop returns early when no channel is left, so a sound still held is handed back here.
    GiveProgrammerSoundBack();
}

void SoundBackendEventInstance::SetProgrammerSoundCallbacks(SoundProgrammerSoundCreate create,
                                                            SoundProgrammerSoundDestroy destroy, void* user) {
    // A sound in use goes back through the old callbacks and user pointer, the ones it was created
    // with, before they are replaced.
    GiveProgrammerSoundBack();
    mpCreateProgrammerSound = create;
    mpDestroyProgrammerSound = destroy;
    mpProgrammerSoundUser = user;
}

void SoundBackendEventInstance::GiveProgrammerSoundBack() {
    SoundBackendSound* sound = mpProgrammerSound;
    // The field is cleared before the callback runs, so a second call, even one made from inside
    // the callback, cannot return the same sound twice.
    mpProgrammerSound = nullptr;
    if (sound != nullptr && mpDestroyProgrammerSound != nullptr)
        mpDestroyProgrammerSound(sound, mpProgrammerSoundUser);
}

SoundEventState SoundBackendEventInstance::GetState() const {
    if (mpDescription->mbSnapshot)
        return mbSnapshotPlaying ? SoundEventState::ePlaying : (mbStopped ? SoundEventState::eStopped : SoundEventState::eReady);
    // The channel itself is the best witness: while it exists the event plays or fades, whatever
    // the flags say.
    SoundBackendChannel* channel = mpSystem->FindChannel(mChannel);
    if (channel != nullptr)
        return channel->IsFadingOut() ? SoundEventState::eStopping : SoundEventState::ePlaying;
    // A channel id without a channel means that a started sound has ended. Only an instance with
    // id 0 and no stop recorded is still ready.
    return mbStopped || mChannel != 0 ? SoundEventState::eStopped : SoundEventState::eReady;
}

void SoundBackendEventInstance::Notify(uint32_t type, const char* markerName) {
    // The types are single bits: a mask of 5 lets started (1) and stopped (4) through and drops
    // markers (2).
    if (mpCallback != nullptr && (mCallbackMask & type) != 0)
        mpCallback(type, markerName, mpCallbackUser);
}

// The channel's callback for two cases: a sync point passed, told by its name, or the end of the
// channel, told by a null name.
void SoundBackendEventInstance::ChannelEvent(uint32_t, const char* syncPointName, void* user) {
    SoundBackendEventInstance* self = static_cast<SoundBackendEventInstance*>(user);
    if (syncPointName != nullptr) {
        self->Notify(eSoundEvent_Marker, syncPointName);
        return;
    }
    // State and sound are settled before the listener is told. A listener that calls Start from
    // the callback would otherwise have its new start marked as stopped and its new programmer
    // sound taken away.
    self->mbStopped = true;
    self->GiveProgrammerSoundBack();
    self->Notify(eSoundEvent_Stopped, nullptr);
}

// Starts or restarts the event. The old channel is stopped before a new sound is asked for, so a
// start that fails with eSoundBackend_NotReady still leaves the earlier playback ended.
SoundBackendResult SoundBackendEventInstance::Start() {
    if (mpDescription->mbSnapshot) {
        mbSnapshotPlaying = true;
        mbStopped = false;
        mpSystem->RefreshSnapshots();
        Notify(eSoundEvent_Started, nullptr);
        return eSoundBackend_Ok;
    }
    // A restart begins again from the top.
    if (SoundBackendChannel* old = mpSystem->FindChannel(mChannel)) {
        // Detached first, so the end of the old channel does not reach ChannelEvent; a restart
        // sends no stopped event for it.
        old->SetCallback(nullptr, nullptr);
        old->Stop();
    }
    // Only after the old channel has been told to stop may its sound be given back.
    GiveProgrammerSoundBack();
    SoundBackendSound* sound = mpDescription->mpSound;
    if (mpCreateProgrammerSound != nullptr) {
        sound = mpCreateProgrammerSound(mpProgrammerSoundUser);
        if (sound == nullptr)
            return eSoundBackend_NotReady;
        // Held from here on, so each later way out has to return it through
        // GiveProgrammerSoundBack.
        mpProgrammerSound = sound;
    }
    if (sound == nullptr)
        return eSoundBackend_InvalidHandle;
    SoundBackendResult result = eSoundBackend_Ok;
    SoundBackendBus* bus = mpDescription->mpBus != nullptr ? mpDescription->mpBus : mpSystem->GetMasterBus();
    mChannel = mpSystem->PlaySound(sound, bus->GetGroup(), true, &result);
    SoundBackendChannel* channel = mpSystem->FindChannel(mChannel);
    // Without a channel there will be no end event to return the sound, so it goes back here and
    // PlaySound's result tells the reason.
    if (channel == nullptr) {
        GiveProgrammerSoundBack();
        return result;
    }
    mbStopped = false;
    mbStopping = false;
    const int32_t rate = sound->GetSampleRate();
    // Markers are in milliseconds, sync points in frames of the sound really played: 1500 ms at
    // 48000 Hz is frame 72000. The product is taken in 64 bits, as at that rate 32 bits would
    // overflow after about 89 seconds.
    for (const SoundBackendMarker& marker : mpDescription->mMarkers)
        channel->AddSyncPoint(static_cast<uint64_t>(marker.mPositionMs) * static_cast<uint64_t>(rate) / 1000,
                              marker.mName.c_str());
    channel->SetCallback(&SoundBackendEventInstance::ChannelEvent, this);
    // The event ends at its stated length when that is shorter than its own sound.
    if (sound == mpDescription->mpSound && mpDescription->mLengthMs > 0)
        channel->SetEndFrame(static_cast<uint64_t>(mpDescription->mLengthMs) * static_cast<uint64_t>(rate) / 1000);
    // A sustained event holds by looping until it is cued.
    channel->SetLooped(mpDescription->mbLooping || mpDescription->mSustainMs > 0);
    // Brings in the volume, pitch and parameter values set before the start.
    ApplyToChannel();
    // A 3D event is placed in space with its bank's roll-off range, whatever its sound's mode.
    if (mpDescription->mb3D) {
        channel->Set3D(true);
        channel->Set3DMinMaxDistance(mpDescription->mMinDistance, mpDescription->mMaxDistance);
        channel->Set3DPosition(mPosition);
    }
    // Last of the settings, so a channel that is to run does so with its markers, loop, volume and
    // position in place. An instance paused before its start stays paused.
    channel->SetPaused(mbPaused);
    Notify(eSoundEvent_Started, nullptr);
    return eSoundBackend_Ok;
}

void SoundBackendEventInstance::Stop(bool immediate) {
    if (mpDescription->mbSnapshot) {
        // A snapshot has no fade, so `immediate` makes no difference, and stopping it twice
        // notifies once.
        if (mbSnapshotPlaying) {
            mbSnapshotPlaying = false;
            mbStopped = true;
            mpSystem->RefreshSnapshots();
            Notify(eSoundEvent_Stopped, nullptr);
        }
        return;
    }
    SoundBackendChannel* channel = mpSystem->FindChannel(mChannel);
    if (channel == nullptr)
        return;
    // An event whose bank says it stops at once is cut even by a soft stop.
    if (immediate || mpDescription->mbStopImmediate) {
        channel->Stop();
        channel->SetCallback(nullptr, nullptr);
        mbStopped = true;
        GiveProgrammerSoundBack();
        Notify(eSoundEvent_Stopped, nullptr);
    } else {
        // The stopped flag and the programmer sound are left alone here: the channel still plays
        // during the fade, and ChannelEvent deals with both at its end.
        channel->FadeOutAndStop(kFadeOutSeconds);
    }
}

void SoundBackendEventInstance::Cue() {
    if (SoundBackendChannel* channel = mpSystem->FindChannel(mChannel)) {
        // Sustain is done by looping, so ending the loop lets the sound run out. An event that
        // loops by its own description is not released by a cue.
        if (mpDescription->mSustainMs > 0 && !mpDescription->mbLooping)
            channel->SetLooped(false);
    }
}

float SoundBackendEventInstance::GetAutomationFactor(int32_t target) const {
    float factor = 1.0f;
    for (const SoundBackendAutomation& automation : mpDescription->mAutomations) {
        // An automation whose index has no value here is passed over instead of reading beyond the
        // list.
        if (automation.mTarget != target || automation.mParameter >= mParameterValues.size())
            continue;
        const SoundBackendParameterDescription& range = mpDescription->mParameters[automation.mParameter].mDescription;
        const float span = range.mMaximum - range.mMinimum;
        // The share of the way through the range, 0 for an empty range to avoid dividing by zero.
        // With a range of 0 to 100, a value of 25 and ends 1.0 and 0.2, the factor is 1.0 - 0.8 *
        // 0.25 = 0.8.
        const float t = span > 0.0f ? (mParameterValues[automation.mParameter] - range.mMinimum) / span : 0.0f;
        factor *= automation.mAtMinimum + (automation.mAtMaximum - automation.mAtMinimum) * t;
    }
    return factor;
}

void SoundBackendEventInstance::ApplyToChannel() {
    SoundBackendChannel* channel = mpSystem->FindChannel(mChannel);
    if (channel == nullptr)
        return;
    channel->SetVolume(mVolume * GetAutomationFactor(SoundBackendAutomation::eVolume));
    const float pitch = mPitch * GetAutomationFactor(SoundBackendAutomation::ePitch);
    // Automations can bring the product to zero or below; the channel then keeps the pitch it had.
    if (pitch > 0.0f)
        channel->SetPitch(pitch);
}

void SoundBackendEventInstance::SetVolume(float volume) {
    mVolume = volume < 0.0f ? 0.0f : volume;
    ApplyToChannel();
}

void SoundBackendEventInstance::SetPitch(float pitch) {
    // Zero or less is ignored and the previous pitch stays.
    mPitch = pitch > 0.0f ? pitch : mPitch;
    ApplyToChannel();
}

void SoundBackendEventInstance::SetPaused(bool paused) {
    mbPaused = paused;
    if (SoundBackendChannel* channel = mpSystem->FindChannel(mChannel))
        channel->SetPaused(paused);
}

void SoundBackendEventInstance::Set3DPosition(const SoundVector& position) {
    mPosition = position;
    if (SoundBackendChannel* channel = mpSystem->FindChannel(mChannel))
        channel->Set3DPosition(position);
}

// Positions are in the frames of the sound the channel plays (the programmer sound's own rate
// may differ from the event's sound).
uint32_t SoundBackendEventInstance::GetTimelinePositionMs() const {
    SoundBackendChannel* channel = mpSystem->FindChannel(mChannel);
    // A rate of 0 stands for no channel or no sound and ends in position 0 below, before the
    // division.
    const int32_t rate = channel != nullptr && channel->GetSound() != nullptr ? channel->GetSound()->GetSampleRate() : 0;
    if (channel == nullptr || rate <= 0)
        return 0;
    return static_cast<uint32_t>(channel->GetPositionFrames() * 1000 / static_cast<uint64_t>(rate));
}

// Without a channel the request is dropped, not kept for the next start.
void SoundBackendEventInstance::SetTimelinePositionMs(uint32_t ms) {
    SoundBackendChannel* channel = mpSystem->FindChannel(mChannel);
    if (channel != nullptr && channel->GetSound() != nullptr)
        channel->SetPositionFrames(static_cast<uint64_t>(ms) * static_cast<uint64_t>(channel->GetSound()->GetSampleRate()) /
                                   1000);
}

SoundBackendResult SoundBackendEventInstance::SetParameterValue(const char* name, float value) {
    for (size_t i = 0; i < mpDescription->mParameters.size(); ++i) {
        const SoundBackendParameter& parameter = mpDescription->mParameters[i];
        if (name == nullptr || parameter.mName != name)
            continue;
        const float lo = parameter.mDescription.mMinimum;
        const float hi = parameter.mDescription.mMaximum;
        mParameterValues[i] = value < lo ? lo : (value > hi ? hi : value);
        // Intensity is stored as a share of the range: with 0 to 100, a value of 150 is clamped to
        // 100 and gives 1.0, and 50 gives 0.5. An empty range counts as full intensity.
        if (mpDescription->mbSnapshot && parameter.mName == SoundBackendEventDescription::kIntensityParameter)
            SetIntensity(hi > lo ? (mParameterValues[i] - lo) / (hi - lo) : 1.0f);
        ApplyToChannel();
        return eSoundBackend_Ok;
    }
    return eSoundBackend_Error;
}

SoundBackendResult SoundBackendEventInstance::GetParameterValue(const char* name, float* pOutValue) const {
    for (size_t i = 0; i < mpDescription->mParameters.size(); ++i) {
        if (name != nullptr && mpDescription->mParameters[i].mName == name) {
            *pOutValue = mParameterValues[i];
            return eSoundBackend_Ok;
        }
    }
    return eSoundBackend_Error;
}

void SoundBackendEventInstance::SetIntensity(float intensity) {
    mIntensity = intensity < 0.0f ? 0.0f : (intensity > 1.0f ? 1.0f : intensity);
    // A snapshot that is not playing pulls on nothing, so no refresh is due; Start makes one with
    // the stored intensity.
    if (mpDescription->mbSnapshot && mbSnapshotPlaying)
        mpSystem->RefreshSnapshots();
}

float SoundBackendEventInstance::GetSnapshotFactor(const SoundBackendBus* bus) const {
    if (!mpDescription->mbSnapshot || !mbSnapshotPlaying)
        return 1.0f;
    // The factor slides from 1 to the target: a target of 0.25 at intensity 0.5 gives 1 - 0.75 *
    // 0.5 = 0.625. If a bus is listed twice, the first entry counts.
    for (const SoundBackendSnapshotTarget& target : mpDescription->mSnapshotTargets) {
        if (target.mpBus == bus)
            return 1.0f + (target.mVolume - 1.0f) * mIntensity;
    }
    return 1.0f;
}

void SoundBackendEventInstance::SetCallback(SoundEventCallback callback, uint32_t mask, void* user) {
    mpCallback = callback;
    mCallbackMask = mask;
    mpCallbackUser = user;
}
