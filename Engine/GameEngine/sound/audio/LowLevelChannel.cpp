/*
 * Plays a cached sound on a single back-end channel and keeps that channel in step with the
 * request. Prepare fetches the sound once the cache has it ready, Start plays it paused, applies
 * the whole request and then sets the pause state. The setters write to the request first and to
 * the back-end channel only if one exists, so values changed before the start or during a
 * suspension take effect at the next Start. The back-end channel is held by id and looked up for
 * each use, because it can end by itself.
 */
#include "sound/audio/LowLevelChannel.h"

#include <cmath>

#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"
#include "sound/audio/AudioThread.h"

namespace SoundSystemInternal {

AudioThread::LowLevelChannel::LowLevelChannel(Context& context, int32_t audioNumber, const ChannelRequest& request,
                                              const Symbol& name, const Symbol& location, bool unloadAtZero,
                                              bool stream)
    : Channel(context, audioNumber, eKind_LowLevel, request, name),
      mKey{name, location},
      mbUnloadAtZero(unloadAtZero),
      mbStream(stream) {
    // Takes the use that mbHoldsUse already reports through its initial value of true.
    mContext.mpSoundCache->Acquire(mKey, mbStream ? SoundCache::eMode_Stream : SoundCache::eMode_Sample, false, 0.0f,
                                   -1.0f, -1);
}

// The back-end channel is stopped before the use is released, because the release may free the
// sound it plays.
AudioThread::LowLevelChannel::~LowLevelChannel() {
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->Stop();
    // A channel suspended and never resumed gave its use back already.
    if (mbHoldsUse)
        mContext.mpSoundCache->Release(mKey, mbUnloadAtZero);
    mContext.RemoveBusSnapshot(mSnapshotEntry);
}

// An id of 0 means nothing was started. Callers must expect null at any time, also after a
// successful start.
SoundBackendChannel* AudioThread::LowLevelChannel::GetBackendChannel() const {
    if (mChannelId == 0 || mContext.mpLowLevelSystem == nullptr)
        return nullptr;
    return mContext.mpLowLevelSystem->FindChannel(mChannelId);
}

void AudioThread::LowLevelChannel::Stop(bool immediate) {
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel == nullptr)
        return;
    // The tail begins one frame after the inclusive loop end: a loop ending at frame 47999 is left
    // towards frame 48000. Without an inner loop and sync points, a soft stop is the same as an
    // immediate one.
    if (immediate || !mbSoftStopByRelease)
        channel->Stop();
    else
        channel->LeaveLoopAtNextSyncPoint(static_cast<uint64_t>(mLoopEnd + 1));
}

float AudioThread::LowLevelChannel::GetPosition() const {
    SoundBackendChannel* channel = GetBackendChannel();
    // The rate check also keeps the division below from dividing by zero. As an example, 96000
    // frames at 48000 Hz give 2.0 seconds.
    if (channel == nullptr || channel->GetSound() == nullptr || channel->GetSound()->GetSampleRate() <= 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(channel->GetPositionFrames()) / channel->GetSound()->GetSampleRate());
}

float AudioThread::LowLevelChannel::GetLength() const {
    const SoundBackendSound* sound = mpSound;
    // Before Prepare has found the sound, the one on the back-end channel is used, if there is
    // one. A length of 0 therefore means not known yet.
    if (sound == nullptr) {
        SoundBackendChannel* channel = GetBackendChannel();
        sound = channel != nullptr ? channel->GetSound() : nullptr;
    }
    if (sound == nullptr || sound->GetOpenState() != SoundOpenState::eReady)
        return 0.0f;
    return static_cast<float>(sound->GetLengthMs()) * 0.001f;
}

float AudioThread::LowLevelChannel::GetAudibility() const {
    SoundBackendChannel* channel = GetBackendChannel();
    return channel != nullptr ? channel->GetAudibleGain() : 0.0f;
}

bool AudioThread::LowLevelChannel::IsLooping() const { return mRequest.mbLooping != 0; }

// Playback ends before the use is returned. Clearing the id and the sound makes GetBackendChannel
// return null and IsReady false until Prepare and Start have run again.
void AudioThread::LowLevelChannel::Suspend() {
    Channel::Suspend();
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->Stop();
    ReleasePlayback();
    if (mbHoldsUse)
        mContext.mpSoundCache->Release(mKey, mbUnloadAtZero);
    mbHoldsUse = false;
    mChannelId = 0;
    mpSound = nullptr;
}

// Only takes the use back; mpSound stays null until Prepare finds the sound ready.
void AudioThread::LowLevelChannel::Resume() {
    if (!mbHoldsUse)
        mContext.mpSoundCache->Acquire(mKey, mbStream ? SoundCache::eMode_Stream : SoundCache::eMode_Sample, false,
                                       0.0f, -1.0f, -1);
    mbHoldsUse = true;
    Channel::Resume();
}

bool AudioThread::LowLevelChannel::HasFailed() const { return mContext.mpSoundCache->HasFailed(mKey); }

void AudioThread::LowLevelChannel::Prepare() {
    // An entry whose open ran out of memory is idle again: ask for it once more.
    if (mContext.mpSoundCache->IsUnopened(mKey))
        mContext.mpSoundCache->Acquire(mKey, mbStream ? SoundCache::eMode_Stream : SoundCache::eMode_Sample, false,
                                       0.0f, -1.0f, -1);
    mpSound = mContext.mpSoundCache->FindReady(mKey, false);
}

// Relies on Prepare having run, since the cache is not asked here.
bool AudioThread::LowLevelChannel::IsReady() const { return mpSound != nullptr; }

// Returns false when there is no system, no sound, or the sound is not ready to play yet. The
// effects, bus and position are taken from the request, so a start after a suspension restores
// them.
bool AudioThread::LowLevelChannel::Start(float startPosition) {
    SoundBackendSystem* system = mContext.mpLowLevelSystem;
    if (system == nullptr || mpSound == nullptr)
        return false;
    SoundBackendResult result = eSoundBackend_Ok;
    // Starts paused so that nothing is heard before volume, bus and effects are in place.
    mChannelId = system->PlaySound(mpSound, nullptr, true, &result);
    if (result == eSoundBackend_NotReady)
        return false;
    // Any other refusal (a stream already playing, no channel left) leaves nothing playing:
    // the channel ends on its next pass rather than waiting for a start.
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel == nullptr)
        return true;
    channel->SetLooped(IsLooping());
    if (mRequest.mb3D != 0) {
        // A sound opened without the 3D flag is placed only once its channel is set to 3D.
        channel->Set3D(true);
        channel->Set3DMinMaxDistance(mRequest.mMinDistance, mRequest.mMaxDistance);
        // The position comes after the switch to 3D because Apply3DPosition and the back-end
        // placement depend on it.
        Set3DPosition(mRequest.mPosition);
    } else if (mRequest.mbSurroundPanner == 0 && std::fabs(mRequest.mPan) > 1e-6f) {
        channel->SetPan(mRequest.mPan);
    }
    // A new back-end channel has not been given its group yet. Without this reset, SetBus would
    // see the same key as before a suspension and return early.
    mCurrentBus = Symbol();
    SetBus(mRequest.mBusName);
    channel->SetVolume(GetFadeGain() * mRequest.mVolumeFactor);
    channel->SetPitch(mRequest.mPitch);
    // Must follow SetBus, because the send is scaled by the wet level of the current bus.
    SetReverbWet(mRequest.mReverbWetLevel);
    if (startPosition > 0.0f)
        SetPosition(startPosition);
    // A cutoff of 0 or less is passed as 0, the same value that switching the filter off passes.
    if (mRequest.mbLowPass != 0)
        channel->SetLowPassCutoff(mRequest.mLowPassCutoff > 0.0f ? mRequest.mLowPassCutoff : 0.0f);
    if (mRequest.mbHighPass != 0)
        channel->SetHighPassCutoff(mRequest.mHighPassCutoff > 0.0f ? mRequest.mHighPassCutoff : 0.0f);
    if (mRequest.mbSurroundPanner != 0)
        AddSurroundPanner(*channel);
    // An inner loop with sync points to leave it at makes a soft stop play the tail.
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;
    mpSound->GetLoopPoints(&loopStart, &loopEnd);
    mLoopEnd = static_cast<int64_t>(loopEnd);
    mbSoftStopByRelease = mpSound->HasInnerLoop() && mpSound->GetNumSyncPoints() > 0;
    // Last, so that the channel becomes audible only when fully set up, and stays silent if it is
    // meant to be paused.
    channel->SetPaused(IsEffectivelyPaused());
    return true;
}

// Takes the effects off the back-end channel but leaves the request untouched, so the next Start
// can make them again.
void AudioThread::LowLevelChannel::ReleasePlayback() {
    if (SoundBackendChannel* channel = GetBackendChannel()) {
        channel->SetLowPassCutoff(0.0f);
        channel->SetHighPassCutoff(0.0f);
        channel->SetSurroundPanner(false);
    }
}

// The panner is switched on before it gets its values; the single setters also write to it only
// when it is present.
void AudioThread::LowLevelChannel::AddSurroundPanner(SoundBackendChannel& channel) {
    channel.SetSurroundPanner(true);
    channel.SetSurroundDirection(mRequest.mSurroundDirection);
    channel.SetSurroundExtent(mRequest.mSurroundExtent);
    channel.SetSurroundLfeLevel(mRequest.mLfeSend);
}

void AudioThread::LowLevelChannel::Apply3DPosition(const Vector3& position) {
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel != nullptr && mRequest.mb3D != 0)
        channel->Set3DPosition({position.x, position.y, position.z});
}

void AudioThread::LowLevelChannel::ApplyVolume(float gain) {
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->SetVolume(gain);
}

void AudioThread::LowLevelChannel::ApplyPaused(bool paused) {
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->SetPaused(paused);
}

void AudioThread::LowLevelChannel::SetPosition(float seconds) {
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel == nullptr || channel->GetSound() == nullptr)
        return;
    // Negative times become 0, as converting a negative number to an unsigned frame count is
    // undefined. At 48000 Hz, 1.5 seconds is frame 72000.
    const double frames = (seconds > 0.0f ? seconds : 0.0f) * channel->GetSound()->GetSampleRate();
    channel->SetPositionFrames(static_cast<uint64_t>(frames));
}

// False before the start as well as after the end, so it cannot tell the two apart.
bool AudioThread::LowLevelChannel::IsPlaying() const {
    SoundBackendChannel* channel = GetBackendChannel();
    return channel != nullptr && channel->IsPlaying();
}

void AudioThread::LowLevelChannel::SetPitch(float pitch) {
    mRequest.mPitch = pitch;
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->SetPitch(pitch);
}

// A 3D channel only stores the pan, since its position places it.
void AudioThread::LowLevelChannel::SetPan(float pan) {
    mRequest.mPan = pan;
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel != nullptr && mRequest.mb3D == 0)
        channel->SetPan(pan);
}

// Without a panner the value waits in the request until AddSurroundPanner uses it.
void AudioThread::LowLevelChannel::SetSurroundDirection(float degrees) {
    mRequest.mSurroundDirection = degrees;
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel != nullptr && channel->HasSurroundPanner())
        channel->SetSurroundDirection(degrees);
}

void AudioThread::LowLevelChannel::SetSurroundExtent(float degrees) {
    mRequest.mSurroundExtent = degrees;
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel != nullptr && channel->HasSurroundPanner())
        channel->SetSurroundExtent(degrees);
}

void AudioThread::LowLevelChannel::SetLfeSend(float decibels) {
    mRequest.mLfeSend = decibels;
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel != nullptr && channel->HasSurroundPanner())
        channel->SetSurroundLfeLevel(decibels);
}

// The request keeps the unscaled level, so repeated calls do not compound: a level of 0.5 on a bus
// with 0.8 sends 0.4. A bus that is not found counts as 1.0.
void AudioThread::LowLevelChannel::SetReverbWet(float level) {
    mRequest.mReverbWetLevel = level;
    const Bus* bus = mContext.FindBus(mCurrentBus);
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->SetReverbSend(level * (bus != nullptr ? bus->GetReverbWetLevel() : 1.0f));
}

void AudioThread::LowLevelChannel::Update(float) {
    // A bus's reverb wet factor changed this pass: the send follows it.
    if (mContext.mbBusParametersChanged)
        SetReverbWet(mRequest.mReverbWetLevel);
}

// With Studio banks loaded, the name is translated before the lookup, and the asset map is not
// consulted. A key is returned only if its bus exists, so an empty result covers both an unknown
// name and a missing bus.
Symbol AudioThread::LowLevelChannel::FindBusKey(const Symbol& name) const {
    if (!name.IsEmpty()) {
        const Symbol key = mContext.mbStudioBanksLoaded ? mContext.TranslateBusName(name) : name;
        return mContext.FindBus(key) != nullptr ? key : Symbol();
    }
    // No bus named: the bus description may route this sound by its name.
    if (mContext.mbStudioBanksLoaded || mContext.mpBusAssetMap == nullptr)
        return Symbol();
    auto found = mContext.mpBusAssetMap->find(mName);
    return found != mContext.mpBusAssetMap->end() && mContext.FindBus(found->second) != nullptr ? found->second
                                                                                                : Symbol();
}

// The request keeps the name as given, while mCurrentBus holds the key it resolved to. An unknown
// name thus ends at the key in the sfx slot, and a later Start resolves the name again, perhaps to
// another bus if the banks have changed.
void AudioThread::LowLevelChannel::SetBus(const Symbol& name) {
    mRequest.mBusName = name;
    Symbol key = FindBusKey(name);
    if (key.IsEmpty())
        key = mContext.mUserSlots[eSlot_Sfx];
    // Two names can resolve to the same key; the group is then left as it is.
    if (key == mCurrentBus)
        return;
    mCurrentBus = key;
    const Bus* bus = mContext.FindBus(key);
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel != nullptr && bus != nullptr)
        channel->SetGroup(bus->GetChannelGroup());
}

// The back end takes both distances in one call, so the stored maximum is sent along unchanged.
void AudioThread::LowLevelChannel::SetMinDistance(float distance) {
    mRequest.mMinDistance = distance;
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel != nullptr && mRequest.mb3D != 0)
        channel->Set3DMinMaxDistance(mRequest.mMinDistance, mRequest.mMaxDistance);
}

void AudioThread::LowLevelChannel::SetMaxDistance(float distance) {
    mRequest.mMaxDistance = distance;
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel != nullptr && mRequest.mb3D != 0)
        channel->Set3DMinMaxDistance(mRequest.mMinDistance, mRequest.mMaxDistance);
}

// While the filter is disabled the cutoff is only stored, and SetLowPassEnabled applies it later.
void AudioThread::LowLevelChannel::SetLowPassCutoff(float hertz) {
    mRequest.mLowPassCutoff = hertz;
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel != nullptr && mRequest.mbLowPass != 0)
        channel->SetLowPassCutoff(hertz > 0.0f ? hertz : 0.0f);
}

void AudioThread::LowLevelChannel::SetHighPassCutoff(float hertz) {
    mRequest.mHighPassCutoff = hertz;
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel != nullptr && mRequest.mbHighPass != 0)
        channel->SetHighPassCutoff(hertz > 0.0f ? hertz : 0.0f);
}

void AudioThread::LowLevelChannel::SetPanEffectEnabled(bool enabled) {
    mRequest.mbSurroundPanner = enabled ? 1 : 0;
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel == nullptr)
        return;
    // Enabling a panner that is already there changes nothing; a new one gets direction, extent
    // and LFE level from the request.
    if (!enabled)
        channel->SetSurroundPanner(false);
    else if (!channel->HasSurroundPanner())
        AddSurroundPanner(*channel);
}

void AudioThread::LowLevelChannel::SetLowPassEnabled(bool enabled) {
    mRequest.mbLowPass = enabled ? 1 : 0;
    // Disabling sends 0 but keeps the stored cutoff. After a cutoff of 800, switching off and on
    // again restores 800.
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->SetLowPassCutoff(enabled && mRequest.mLowPassCutoff > 0.0f ? mRequest.mLowPassCutoff : 0.0f);
}

void AudioThread::LowLevelChannel::SetHighPassEnabled(bool enabled) {
    mRequest.mbHighPass = enabled ? 1 : 0;
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->SetHighPassCutoff(enabled && mRequest.mHighPassCutoff > 0.0f ? mRequest.mHighPassCutoff : 0.0f);
}

// With no snapshot held, only the request changes; SetSnapshot takes its own intensity and
// overwrites it.
void AudioThread::LowLevelChannel::SetSnapshotIntensity(float intensity) {
    mRequest.mSnapshotIntensity = intensity;
    if (mSnapshotEntry >= 0)
        mContext.SetBusSnapshotIntensity(mSnapshotEntry, intensity);
}

void AudioThread::LowLevelChannel::SetLooping(bool looping) {
    mRequest.mbLooping = looping ? 1 : 0;
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->SetLooped(looping);
}

// The old entry is removed before the new one is added, so the channel binds at most one at a
// time. The index is reset in between, so a null snapshot leaves -1 and later intensity changes do
// not reach a removed entry.
void AudioThread::LowLevelChannel::SetSnapshot(const SoundBusSnapshot::Snapshot* snapshot, float intensity) {
    mContext.RemoveBusSnapshot(mSnapshotEntry);
    mSnapshotEntry = -1;
    mRequest.mSnapshotIntensity = intensity;
    if (snapshot != nullptr)
        mSnapshotEntry = mContext.AddBusSnapshot(snapshot, intensity);
}

}  // namespace SoundSystemInternal
