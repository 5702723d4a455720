/*
 * Plays a mixer snapshot as an event whose volume acts as its intensity. Start and ApplyVolume
 * both end in SetIntensity, which scales the gain to the range of the intensity parameter, or
 * hands it to the instance directly when the event has no such parameter.
 */
#include "sound/audio/EventSnapshotChannel.h"

#include "sound/SoundBackendEventDescription.h"
#include "sound/SoundBackendEventInstance.h"
#include "sound/SoundBackendTypes.h"

namespace SoundSystemInternal {

AudioThread::EventSnapshotChannel::EventSnapshotChannel(Context& context, int32_t audioNumber,
                                                        const ChannelRequest& request, const Symbol& eventKey)
    : EventChannel(context, audioNumber, eKind_Snapshot, request, eventKey) {}

bool AudioThread::EventSnapshotChannel::IsLooping() const { return true; }
bool AudioThread::EventSnapshotChannel::SupportsStartPosition() const { return false; }

bool AudioThread::EventSnapshotChannel::Start(float) {
    if (CreateInstance() == nullptr)
        return false;
    // Set before the start so that the snapshot does not begin at a stale intensity.
    SetIntensity(GetFadeGain() * mRequest.mVolumeFactor);
    return mpInstance->Start() == eSoundBackend_Ok;
}

void AudioThread::EventSnapshotChannel::ApplyVolume(float gain) { SetIntensity(gain); }
void AudioThread::EventSnapshotChannel::Apply3DPosition(const Vector3&) {}
void AudioThread::EventSnapshotChannel::ApplyPaused(bool) {}
void AudioThread::EventSnapshotChannel::SetPosition(float) {}

void AudioThread::EventSnapshotChannel::SetIntensity(float intensity) {
    SoundBackendEventInstance* instance = GetInstance();
    if (instance == nullptr)
        return;
    const char* name = SoundBackendEventDescription::kIntensityParameter;
    const SoundBackendParameter* parameter = instance->GetDescription()->FindParameter(name);
    if (parameter == nullptr) {
        instance->SetIntensity(intensity);
        return;
    }
    const float minimum = parameter->mDescription.mMinimum;
    const float maximum = parameter->mDescription.mMaximum;
    instance->SetParameterValue(name, minimum + (maximum - minimum) * intensity);
}

}  // namespace SoundSystemInternal
