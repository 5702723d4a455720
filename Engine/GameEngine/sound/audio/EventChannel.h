#pragma once
// The channel of an ordinary event: an instance of the event that its GUID key names in the
// loaded banks, started at the channel's start position, its volume the channel's fade gain
// times the volume factor. Parameter values given before the start are kept and applied when
// the instance starts; names match without regard to case. A soft stop sets the event's "Stop
// Trigger" parameter to 1.0 when it has one (the event plays its tail and ends by itself),
// else releases its sustain point, else fades it out; a paused event is stopped at once.
#include <map>

#include "sound/audio/AudioThread.h"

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
    void SetParameter(const Symbol& name, float value) override;
    void SetPosition(float seconds) override;
    bool IsPlaying() const override;

    // The values given through SetParameter, by name.
    const std::map<Symbol, float>& GetParameters() const { return mParameters; }

    // The event's description in the loaded banks; null when none has it.
    const SoundBackendEventDescription* GetDescription() const { return FindDescription(); }
    // The instance while it lives: an unloaded bank takes its instances with it.
    SoundBackendEventInstance* GetInstance() const;

protected:
    // Used by the channels built on this one (snapshots and dialog lines).
    EventChannel(Context& context, int32_t audioNumber, int32_t kind, const ChannelRequest& request,
                 const Symbol& eventKey);
    // The event's description in the loaded banks; null when none has it.
    const SoundBackendEventDescription* FindDescription() const;
    // The instance, made when there is none; null when the event cannot be found.
    SoundBackendEventInstance* CreateInstance();
    // Gives the instance the table's value of every parameter it has.
    void ApplyParameterTable();

    SoundBackendEventInstance* mpInstance = nullptr;
    std::map<Symbol, float> mParameters;
};

}  // namespace SoundSystemInternal
