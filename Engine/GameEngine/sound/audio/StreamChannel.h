#pragma once
// The channel of an endless user stream: the requester's read function fills its samples as
// it plays (32-bit float, interleaved), and its release function hears when the stream is gone.
// The "PlayStream" payload carries both as function pointers, so only engine code may post it.
// A decode buffer size of 0 becomes the frequency (one second of samples) and a length of 0
// one second of float frames. The stream loops over that length without end: its back-end
// channel counts the rounds down from 100, and each update turns the rounds done into seconds
// completed and sets the count back to 100.
#include "sound/audio/AudioThread.h"

class SoundBackendChannel;
class SoundBackendSound;

namespace SoundSystemInternal {

class AudioThread::StreamChannel : public AudioThread::Channel {
public:
    // Fills `bytes` bytes of `data` with float samples.
    using ReadFunction = void (*)(void* context, void* data, uint32_t bytes);
    using ReleaseFunction = void (*)(void* context);
    // The sample format the stream accepts (32-bit float).
    static constexpr int32_t kFormatFloat = 5;

    // The "PlayStream" fields after the request (payload offsets 128-179).
    struct Source {
        ReadFunction mpRead = nullptr;
        ReleaseFunction mpRelease = nullptr;
        void* mpReadContext = nullptr;
        void* mpReleaseContext = nullptr;
        int32_t mChannels = 0;
        int32_t mFrequency = 0;
        int32_t mDecodeBufferSize = 0;
        int32_t mLengthBytes = 0;
        int32_t mFormat = kFormatFloat;
    };

    StreamChannel(Context& context, int32_t audioNumber, const ChannelRequest& request, const Source& source);
    ~StreamChannel() override;

    void Stop(bool immediate) override;
    float GetPosition() const override;
    float GetAudibility() const override;
    bool IsLooping() const override;
    bool SupportsStartPosition() const override;
    bool HasFailed() const override;
    bool Start(float startPosition) override;
    void ApplyVolume(float gain) override;
    void ApplyPaused(bool paused) override;
    bool IsPlaying() const override;
    void Update(float dt) override;

    const Source& GetSource() const { return mSource; }
    // Seconds of the rounds of the loop taken into account by the updates.
    double GetCompletedSeconds() const { return mCompletedSeconds; }
    // The loop count the back-end channel starts from and is reset to.
    static constexpr int32_t kLoopCount = 100;
    // The back-end channel while it plays; null before the start.
    SoundBackendChannel* GetBackendChannel() const;

private:
    static uint32_t Read(float* buffer, uint32_t frames, void* user);
    // Frames of one round of the loop (the stream's length), and its seconds.
    uint64_t GetLoopFrames() const;
    double GetLoopSeconds() const;

    Source mSource;
    bool mbStarted = false;
    uint64_t mFramesRead = 0;
    double mCompletedSeconds = 0.0;
    SoundBackendSound* mpSound = nullptr;
    uint32_t mChannelId = 0;
};

}  // namespace SoundSystemInternal
