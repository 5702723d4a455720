/*
 * Plays a Studio event as a channel: the channel's name is resolved to an event description, Start
 * makes an instance from it, and the later operations act on that instance. Operations reach the
 * instance through GetInstance, which asks the Studio system whether it still exists, so a null
 * answer is a normal case. Parameter values are kept by name in the channel and outlive the
 * instance, so each Start can apply them again.
 */
#include "sound/audio/AudioThread.h"

#include <string>

#include "sound/SoundBackendEventDescription.h"
#include "sound/SoundBackendTypes.h"
#include "sound/SoundBackendEventInstance.h"
#include "sound/SoundBackendSystem.h"

namespace SoundSystemInternal {

AudioThread::EventChannel::EventChannel(Context& context, int32_t audioNumber, const ChannelRequest& request,
                                        const Symbol& eventKey)
    : Channel(context, audioNumber, eKind_Event, request, eventKey) {}

AudioThread::EventChannel::EventChannel(Context& context, int32_t audioNumber, int32_t kind,
                                        const ChannelRequest& request, const Symbol& eventKey)
    : Channel(context, audioNumber, kind, request, eventKey) {}

// During destruction the virtual call reaches this class's version, so a derived class must give
// up its own objects in its own destructor.
AudioThread::EventChannel::~EventChannel() { ReleasePlayback(); }

// Goes from name to guid to path to event, and answers null when a step fails. Nothing is cached,
// so the answer can change between calls.
const SoundBackendEventDescription* AudioThread::EventChannel::FindDescription() const {
    const SoundBackendGuid* guid = mContext.FindEventGuid(mName);
    std::string path;
    if (guid == nullptr || mContext.mpStudioSystem == nullptr || !mContext.mpStudioSystem->LookupPath(*guid, &path))
        return nullptr;
    return mContext.mpStudioSystem->FindEvent(path.c_str());
}

// A stale pointer stays in mpInstance and is only hidden here; ReleasePlayback clears it.
SoundBackendEventInstance* AudioThread::EventChannel::GetInstance() const {
    if (mpInstance == nullptr || mContext.mpStudioSystem == nullptr || !mContext.mpStudioSystem->HasEventInstance(mpInstance))
        return nullptr;
    return mpInstance;
}

void AudioThread::EventChannel::Stop(bool immediate) {
    SoundBackendEventInstance* instance = GetInstance();
    if (instance == nullptr)
        return;
    // A gentle ending needs a running timeline, so a paused channel is stopped at once.
    if (immediate || IsEffectivelyPaused()) {
        instance->Stop(true);
        return;
    }
    const SoundBackendEventDescription* description = instance->GetDescription();
    // The event's own ending is preferred: its trigger parameter, then a cue past its sustain
    // point, then an ordinary stop. The trigger goes straight to the instance, not into
    // mParameters, so a later Start does not begin with it set.
    if (description->FindParameter("Stop Trigger") != nullptr)
        instance->SetParameterValue("Stop Trigger", 1.0f);
    else if (description->mSustainMs > 0)
        instance->Cue();
    else
        instance->Stop(false);
}

float AudioThread::EventChannel::GetPosition() const {
    SoundBackendEventInstance* instance = GetInstance();
    return instance != nullptr ? static_cast<float>(instance->GetTimelinePositionMs()) * 0.001f : 0.0f;
}

// Taken from the description, so it is known without an instance.
float AudioThread::EventChannel::GetLength() const {
    const SoundBackendEventDescription* description = FindDescription();
    return description != nullptr ? static_cast<float>(description->GetLengthMs()) * 0.001f : 0.0f;
}

float AudioThread::EventChannel::GetAudibility() const {
    SoundBackendEventInstance* instance = GetInstance();
    return instance != nullptr && IsPlaying() ? instance->GetVolume() : 0.0f;
}

bool AudioThread::EventChannel::IsLooping() const {
    const SoundBackendEventDescription* description = FindDescription();
    return description != nullptr && !description->IsOneShot();
}

void AudioThread::EventChannel::Suspend() {
    // The base reads GetPosition, which would be 0 once the instance is released, so it must come
    // first.
    Channel::Suspend();
    ReleasePlayback();
}

bool AudioThread::EventChannel::HasFailed() const { return FindDescription() == nullptr; }

SoundBackendEventInstance* AudioThread::EventChannel::CreateInstance() {
    // Reusing a live instance keeps a repeated call from leaking the earlier one.
    if (SoundBackendEventInstance* instance = GetInstance())
        return instance;
    const SoundBackendEventDescription* description = FindDescription();
    if (description == nullptr || mContext.mpStudioSystem == nullptr)
        return nullptr;
    mpInstance = mContext.mpStudioSystem->CreateEventInstance(description);
    return mpInstance;
}

void AudioThread::EventChannel::ApplyParameterTable() {
    SoundBackendEventInstance* instance = GetInstance();
    if (instance == nullptr)
        return;
    // Symbols fold case, so a name given in another case still finds its parameter.
    for (const SoundBackendParameter& parameter : instance->GetDescription()->mParameters) {
        auto found = mParameters.find(Symbol(parameter.mName.c_str()));
        if (found != mParameters.end())
            instance->SetParameterValue(parameter.mName.c_str(), found->second);
    }
}

void AudioThread::EventChannel::SetParameter(const Symbol& name, float value) {
    // Stored first, so a value given before an instance exists waits for Start.
    mParameters[name] = value;
    ApplyParameterTable();
}

bool AudioThread::EventChannel::Start(float startPosition) {
    if (CreateInstance() == nullptr)
        return false;
    ApplyParameterTable();
    // Layers summing to -20 dB give a gain of 0.1; with a volume factor of 0.5 the instance gets
    // 0.05. Volume and pause are set before Start so that they hold from the first sound.
    mpInstance->SetVolume(GetFadeGain() * mRequest.mVolumeFactor);
    mpInstance->SetPaused(IsEffectivelyPaused());
    // The bank says whether an event is placed in space; the request's own 3D byte is for
    // sound files.
    if (mpInstance->GetDescription()->Is3D())
        Set3DPosition(mRequest.mPosition);
    if (mpInstance->Start() != eSoundBackend_Ok) {
        // The next attempt then begins with a fresh instance.
        ReleasePlayback();
        return false;
    }
    // 2.5 s becomes 2500 ms; zero or less leaves the event at its beginning.
    if (startPosition > 0.0f)
        mpInstance->SetTimelinePositionMs(static_cast<uint32_t>(startPosition * 1000.0f));
    return true;
}

// An instance the system no longer has is not released again, and a second call does nothing.
void AudioThread::EventChannel::ReleasePlayback() {
    if (SoundBackendEventInstance* instance = GetInstance())
        mContext.mpStudioSystem->ReleaseEventInstance(instance);
    mpInstance = nullptr;
}

bool AudioThread::EventChannel::IgnoresPlayerOrigin() const {
    const SoundBackendEventDescription* description = FindDescription();
    float ignore = 0.0f;
    return description != nullptr && description->GetUserProperty("IgnorePlayerOrigin", &ignore) && ignore != 0.0f;
}

void AudioThread::EventChannel::Apply3DPosition(const Vector3& position) {
    SoundBackendEventInstance* instance = GetInstance();
    if (instance != nullptr && instance->GetDescription()->Is3D())
        instance->Set3DPosition({position.x, position.y, position.z});
}

void AudioThread::EventChannel::ApplyVolume(float gain) {
    if (SoundBackendEventInstance* instance = GetInstance())
        instance->SetVolume(gain);
}

void AudioThread::EventChannel::ApplyPaused(bool paused) {
    if (SoundBackendEventInstance* instance = GetInstance())
        instance->SetPaused(paused);
}

void AudioThread::EventChannel::SetPosition(float seconds) {
    // Clamped because converting a negative float to an unsigned integer is undefined.
    if (SoundBackendEventInstance* instance = GetInstance())
        instance->SetTimelinePositionMs(static_cast<uint32_t>(seconds > 0.0f ? seconds * 1000.0f : 0.0f));
}

bool AudioThread::EventChannel::IsPlaying() const {
    SoundBackendEventInstance* instance = GetInstance();
    if (instance == nullptr)
        return false;
    const SoundEventState state = instance->GetState();
    // A stopping instance still counts, so its fade-out keeps its audibility.
    return state == SoundEventState::ePlaying || state == SoundEventState::eStopping;
}

}  // namespace SoundSystemInternal
