#pragma once
// The channel of an ordinary event: an instance of the event that its GUID key names in the
// loaded banks, started at the channel's start position, its volume the channel's fade gain
// times the volume factor. Only what the channel base and the tick need is here so far;
// parameters, callbacks, snapshot and dialog events come with the channels' message protocol.
#include "sound/audio/Channel.h"

class SoundBackendEventDescription;
class SoundBackendEventInstance;

namespace SoundSystemInternal {

class AudioThread::EventChannel : public AudioThread::Channel {
public:
    EventChannel(Context& context, int32_t audioNumber, const ChannelRequest& request, const Symbol& eventKey);
    ~EventChannel() override;

    void Stop(bool immediate) override;
    float GetPosition() const override;
    float GetLength() const override;
    float GetAudibility() const override;
    bool IsLooping() const override;
    void Suspend() override;
    bool HasFailed() const override;
    bool Start(float startPosition) override;
    void ReleasePlayback() override;
    bool IgnoresPlayerOrigin() const override;
    void Apply3DPosition(const Vector3& position) override;
    void ApplyVolume(float gain) override;
    void ApplyPaused(bool paused) override;
    void SetPosition(float seconds) override;
    bool IsPlaying() const override;

    // The instance while it lives: an unloaded bank takes its instances with it.
    SoundBackendEventInstance* GetInstance() const;

private:
    // The event's description in the loaded banks; null when none has it.
    const SoundBackendEventDescription* FindDescription() const;

    SoundBackendEventInstance* mpInstance = nullptr;
};

}  // namespace SoundSystemInternal
