#pragma once
// The channel of a mixer snapshot event: it plays while the channel lives and takes its volume
// factor (times the fade gain) as its intensity, written into the snapshot's "Intensity"
// parameter across that parameter's range. A snapshot loops; seeking, pausing and placing it
// in 3D do nothing.
#include "sound/audio/AudioThread.h"

namespace SoundSystemInternal {

class AudioThread::EventSnapshotChannel : public AudioThread::EventChannel {
public:
    EventSnapshotChannel(Context& context, int32_t audioNumber, const ChannelRequest& request, const Symbol& eventKey);

    bool IsLooping() const override;
    bool SupportsStartPosition() const override;
    bool Start(float startPosition) override;
    void ApplyVolume(float gain) override;
    void Apply3DPosition(const Vector3& position) override;
    void ApplyPaused(bool paused) override;
    void SetPosition(float seconds) override;

    // Sets the snapshot's intensity (0-1) and its "Intensity" parameter to the same point of
    // that parameter's range.
    void SetIntensity(float intensity);
};

}  // namespace SoundSystemInternal
