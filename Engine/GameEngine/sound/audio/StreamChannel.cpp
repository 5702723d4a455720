/*
 * Plays a requester's endless float stream through the low-level back end. Start creates the
 * back-end sound with Read as its callback, then a channel on it, and keeps that channel's id; the
 * other controls look the channel up by this id and do nothing, or answer with zero, false or
 * null, when it is not found. Read passes buffer requests on to the requester's function. Update
 * and GetPosition share the loop count and mCompletedSeconds, which together give a position that
 * keeps growing over the rounds.
 */
#include "sound/audio/StreamChannel.h"

#include <cstring>

#include "core/console/ConsoleBase.h"
#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"

namespace SoundSystemInternal {

AudioThread::StreamChannel::StreamChannel(Context& context, int32_t audioNumber, const ChannelRequest& request,
                                          const Source& source)
    : Channel(context, audioNumber, eKind_LowLevel, request, Symbol("test")), mSource(source) {
    // Example: 2 channels at 48000 Hz with both sizes 0 give a decode buffer size of 48000 and a
    // length of 2 * 48000 * 4 = 384000 bytes, one second.
    if (mSource.mDecodeBufferSize == 0)
        mSource.mDecodeBufferSize = mSource.mFrequency;
    if (mSource.mLengthBytes == 0)
        mSource.mLengthBytes = mSource.mChannels * mSource.mFrequency * 4;
    // A wrong format is only logged here; HasFailed is what reports it to the caller.
    if (mSource.mFormat != kFormatFloat)
        ConsolePrintf("Sound: a stream of sample format %d cannot be played; only 32-bit float is\n", mSource.mFormat);
}

AudioThread::StreamChannel::~StreamChannel() {
    // The sound goes before the requester's release function is called, because Read uses this
    // object and the requester's read context.
    if (mpSound != nullptr && mContext.mpLowLevelSystem != nullptr)
        mContext.mpLowLevelSystem->ReleaseSound(mpSound);
    if (mSource.mpRelease != nullptr)
        mSource.mpRelease(mSource.mpReleaseContext);
}

SoundBackendChannel* AudioThread::StreamChannel::GetBackendChannel() const {
    if (mChannelId == 0 || mContext.mpLowLevelSystem == nullptr)
        return nullptr;
    return mContext.mpLowLevelSystem->FindChannel(mChannelId);
}

uint32_t AudioThread::StreamChannel::Read(float* buffer, uint32_t frames, void* user) {
    StreamChannel* channel = static_cast<StreamChannel*>(user);
    // Frames become bytes: 512 frames of 2 channels are 512 * 2 * 4 = 4096 bytes.
    const uint32_t bytes = frames * static_cast<uint32_t>(channel->mSource.mChannels) * sizeof(float);
    // Before Start, or without a read function, the buffer is filled with silence so that it holds
    // no stale samples.
    if (channel->mbStarted && channel->mSource.mpRead != nullptr)
        channel->mSource.mpRead(channel->mSource.mpReadContext, buffer, bytes);
    else
        std::memset(buffer, 0, bytes);
    channel->mFramesRead += frames;
    // The stream never ends: every frame asked for is given.
    return frames;
}

void AudioThread::StreamChannel::Stop(bool) {
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->Stop();
}

uint64_t AudioThread::StreamChannel::GetLoopFrames() const {
    const int64_t frameBytes = static_cast<int64_t>(mSource.mChannels) * static_cast<int64_t>(sizeof(float));
    // The division drops a partial frame at the end. 384000 bytes of stereo give 384000 / 8 =
    // 48000 frames; a length or channel count of zero or less gives 0, which GetPosition tests
    // before its modulo.
    return frameBytes > 0 && mSource.mLengthBytes > 0 ? static_cast<uint64_t>(mSource.mLengthBytes / frameBytes) : 0;
}

double AudioThread::StreamChannel::GetLoopSeconds() const {
    return mSource.mFrequency > 0 ? static_cast<double>(GetLoopFrames()) / mSource.mFrequency : 0.0;
}

// The place in the current round, the rounds the updates took in and those done since. A
// round lasts the stream's length (one second unless the requester gave another length).
float AudioThread::StreamChannel::GetPosition() const {
    SoundBackendChannel* channel = GetBackendChannel();
    const uint64_t loopFrames = GetLoopFrames();
    if (channel == nullptr || mSource.mFrequency <= 0 || loopFrames == 0)
        return 0.0f;
    // Example with rounds of 48000 frames at 48000 Hz: frame 60000 is 12000 into its round, 0.25
    // s. A loop count of 98 adds 2 rounds, 2 s, and 100 completed seconds make 102.25.
    const double inRound = static_cast<double>(channel->GetPositionFrames() % loopFrames) / mSource.mFrequency;
    const int32_t roundsSince = kLoopCount - channel->GetLoopCount();
    return static_cast<float>(inRound + mCompletedSeconds + roundsSince * GetLoopSeconds());
}

void AudioThread::StreamChannel::Update(float) {
    SoundBackendChannel* channel = GetBackendChannel();
    if (channel == nullptr || channel->GetLoopCount() >= kLoopCount)
        return;
    // The rounds done are added before the count is reset, and both steps belong together: adding
    // alone would make GetPosition count those rounds twice, resetting alone would lose them.
    mCompletedSeconds += (kLoopCount - channel->GetLoopCount()) * GetLoopSeconds();
    channel->SetLoopCount(kLoopCount);
}

float AudioThread::StreamChannel::GetAudibility() const {
    SoundBackendChannel* channel = GetBackendChannel();
    return channel != nullptr ? channel->GetAudibleGain() : 0.0f;
}

bool AudioThread::StreamChannel::IsLooping() const { return true; }
bool AudioThread::StreamChannel::SupportsStartPosition() const { return false; }

bool AudioThread::StreamChannel::HasFailed() const {
    return mSource.mFormat != kFormatFloat || mSource.mChannels <= 0 || mSource.mFrequency <= 0;
}

bool AudioThread::StreamChannel::Start(float) {
    SoundBackendSystem* system = mContext.mpLowLevelSystem;
    if (system == nullptr)
        return false;
    // A sound left from an earlier failed Start is used again.
    if (mpSound == nullptr)
        mpSound = system->CreateStream(mSource.mChannels, mSource.mFrequency, &StreamChannel::Read, this, 0);
    if (mpSound == nullptr)
        return false;
    mpSound->SetStreamLoopFrames(GetLoopFrames());
    // Started before the channel is made: the back end fills the stream's first buffers then.
    mbStarted = true;
    mChannelId = system->PlaySound(mpSound, nullptr, true);
    SoundBackendChannel* channel = GetBackendChannel();
    // Without a channel, Read goes back to silence; mpSound is kept for another Start or for the
    // destructor.
    if (channel == nullptr) {
        mbStarted = false;
        return false;
    }
    channel->SetLoopCount(kLoopCount);
    channel->SetVolume(GetFadeGain() * mRequest.mVolumeFactor);
    // A channel whose pause is in effect is left as it was made; ApplyPaused can let it run later.
    if (!IsEffectivelyPaused())
        channel->SetPaused(false);
    return true;
}

void AudioThread::StreamChannel::ApplyVolume(float gain) {
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->SetVolume(gain);
}

void AudioThread::StreamChannel::ApplyPaused(bool paused) {
    if (SoundBackendChannel* channel = GetBackendChannel())
        channel->SetPaused(paused);
}

bool AudioThread::StreamChannel::IsPlaying() const {
    SoundBackendChannel* channel = GetBackendChannel();
    return channel != nullptr && channel->IsPlaying();
}

}  // namespace SoundSystemInternal
