/*
 * Keeps the full state of a playing sound in plain fields and mirrors it onto an OpenAL source
 * when there is one. Setters store a value and call Apply, which does nothing without a source, so
 * AttachOutput can rebuild the output from the fields at a later time. Time moves in one of two
 * ways: Advance computes the position from elapsed seconds, while Poll reads it back from the
 * source. Both then feed the same sync-point and loop-count code, where a pending jump may move or
 * stop the channel.
 */
#include "sound/SoundBackendChannel.h"

#include <cmath>
#include <vector>

#include "sound/SoundBackendFilter.h"
#include "sound/SoundBackendGroup.h"
#include "sound/SoundBackendOutput.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"

namespace {

// Frames per buffer of a user stream, and buffers queued on its source.
constexpr uint32_t kSoundChannelStreamFrames = 4096;
// Must match the size of mStreamBuffers, since alGenBuffers writes this many names into it. Four
// buffers of 4096 frames hold 16384 frames, about 0.34 seconds at 48000 Hz.
constexpr int kSoundChannelStreamBuffers = 4;
constexpr float kSoundChannelRadiansPerDegree = 0.017453292f;

}  // namespace

// The sound is dereferenced here, so it must not be null. mLoopCount may read mbLooped because
// mbLooped is declared earlier in the class, and members are initialised in that order. No source
// is made until AttachOutput.
SoundBackendChannel::SoundBackendChannel(SoundBackendSystem* system, uint32_t id, SoundBackendSound* sound,
                                         SoundBackendGroup* group, bool paused)
    : mpSystem(system), mId(id), mpSound(sound), mpGroup(group), mbPaused(paused),
      mbLooped((sound->GetMode() & eSoundOpen_Loop) != 0), mb3D((sound->GetMode() & eSoundOpen_3D) != 0),
      mLoopCount(mbLooped ? -1 : 0) {}

SoundBackendChannel::~SoundBackendChannel() { DetachOutput(); }

void SoundBackendChannel::AttachOutput() {
    if (!mpSystem->HasOutput() || mSource != 0)
        return;
    const OpenALLibrary& al = mpSystem->GetOpenAL();
    // Clears an error left by an earlier call, so that the check below sees only the result of
    // alGenSources.
    al.alGetError();
    al.alGenSources(1, &mSource);
    if (al.alGetError() != AL_NO_ERROR) {
        mSource = 0;
        mpSystem->Log("Sound: OpenAL has no source left for a channel");
        return;
    }
    // Without the EFX extension the three filter names stay 0, and Apply takes that as the sign to
    // leave out the filters and the sends.
    if (al.alcIsExtensionPresent(al.alcGetContextsDevice(al.alcGetCurrentContext()), "ALC_EXT_EFX") == ALC_TRUE) {
        al.alGenFilters(1, &mDirectFilter);
        al.alFilteri(mDirectFilter, AL_FILTER_TYPE, AL_FILTER_BANDPASS);
        al.alGenFilters(1, &mSendFilter);
        al.alFilteri(mSendFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        al.alGenFilters(1, &mLfeFilter);
        al.alFilteri(mLfeFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    }
    // OpenAL's own distance attenuation is turned off because GetAudibleGain already works the
    // roll-off into the gain; with both, a 3D channel would fade twice.
    al.alSourcef(mSource, AL_ROLLOFF_FACTOR, 0.0f);
    if (mpSound->IsStream()) {
        al.alGenBuffers(kSoundChannelStreamBuffers, mStreamBuffers);
        // The first buffer queued starts at the channel's current position, so the offset that
        // OpenAL reports is added to this base.
        mStreamQueuedFrames = static_cast<uint64_t>(mFramePosition);
        FeedStream();
    } else {
        al.alSourcei(mSource, AL_BUFFER, static_cast<ALint>(mpSound->mBuffer));
        al.alSourcei(mSource, AL_SAMPLE_OFFSET, static_cast<ALint>(mFramePosition));
    }
    Apply();
    if (mbStarted && !EffectivelyPaused())
        al.alSourcei(mSource, AL_SAMPLE_OFFSET, static_cast<ALint>(mFramePosition));
}

// A second call finds no source and returns, so the destructor can call this after an earlier
// detach. The position of a sound that is not a stream is read first, because it can only be asked
// of a live source.
void SoundBackendChannel::DetachOutput() {
    if (mSource == 0)
        return;
    const OpenALLibrary& al = mpSystem->GetOpenAL();
    // The position is kept so that the channel resumes where it was.
    if (!mpSound->IsStream())
        mFramePosition = static_cast<double>(GetPositionFrames());
    al.alSourceStop(mSource);
    // OpenAL refuses to change the buffer of a playing source and to delete a buffer still in use,
    // hence stop, unbind, delete. A buffer taken from mpSound is only unbound here, as other
    // channels may play it.
    al.alSourcei(mSource, AL_BUFFER, 0);
    al.alDeleteSources(1, &mSource);
    mSource = 0;
    if (mStreamBuffers[0] != 0)
        al.alDeleteBuffers(kSoundChannelStreamBuffers, mStreamBuffers);
    for (uint32_t& buffer : mStreamBuffers)
        buffer = 0;
    if (mDirectFilter != 0)
        al.alDeleteFilters(1, &mDirectFilter);
    if (mSendFilter != 0)
        al.alDeleteFilters(1, &mSendFilter);
    if (mLfeFilter != 0)
        al.alDeleteFilters(1, &mLfeFilter);
    mDirectFilter = 0;
    mSendFilter = 0;
    mLfeFilter = 0;
}

// The fade is a linear factor: with 0.5 of 2 seconds left it is 0.25. The distance factor is
// worked out from the listener's position at the time of the call, so a moved listener is heard
// only after another Apply.
float SoundBackendChannel::GetAudibleGain() const {
    float gain = mVolume * mpGroup->GetEffectiveVolume();
    if (mFadeLength > 0.0f)
        gain *= mFadeLeft / mFadeLength;
    if (mb3D) {
        const SoundVector listener = mpSystem->GetListenerPosition();
        const float dx = mPosition.x - listener.x;
        const float dy = mPosition.y - listener.y;
        const float dz = mPosition.z - listener.z;
        gain *= SoundBackendFilter::LinearSquareRolloff(std::sqrt(dx * dx + dy * dy + dz * dz), mMinDistance,
                                                        mMaxDistance);
    }
    return gain;
}

bool SoundBackendChannel::EffectivelyPaused() const { return mbPaused || mpGroup->IsEffectivelyPaused(); }

// Sends the whole state again, whichever value changed. Group values are fetched here too, so a
// change in the group reaches the source through a new call of Apply.
void SoundBackendChannel::Apply() {
    if (mSource == 0)
        return;
    const OpenALLibrary& al = mpSystem->GetOpenAL();
    al.alSourcef(mSource, AL_GAIN, GetAudibleGain());
    al.alSourcef(mSource, AL_PITCH, mPitch * mpGroup->GetEffectivePitch());
    // A stream never loops through OpenAL, which would repeat only the buffers queued at that
    // moment; ReadStream rewinds the stream instead.
    al.alSourcei(mSource, AL_LOOPING, mbLooped && !mpSound->IsStream() ? AL_TRUE : AL_FALSE);
    if (mb3D) {
        al.alSourcei(mSource, AL_SOURCE_RELATIVE, AL_FALSE);
        al.alSource3f(mSource, AL_POSITION, mPosition.x, mPosition.y, mPosition.z);
    } else {
        // A pan places the source on a circle round the listener: -1 left, 1 right; the
        // surround panner at its direction, spread over its extent.
        const float angle = mbSurroundPanner ? mSurroundDirection * kSoundChannelRadiansPerDegree : mPan * 1.5707963f;
        al.alSourcei(mSource, AL_SOURCE_RELATIVE, AL_TRUE);
        // Angle 0 gives (0, 0, -1), straight ahead of the listener. A pan of 1 is a quarter turn
        // and gives (1, 0, 0), fully right.
        al.alSource3f(mSource, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
    }
    const bool spread = mbSurroundPanner && !mb3D;
    // The radius is also written when there is no spread, so that a channel leaving the panner or
    // turning 3D becomes a point again.
    al.alSourcef(mSource, AL_SOURCE_RADIUS, spread ? SoundBackendFilter::SpreadRadius(mSurroundExtent) : 0.0f);
    if (mpSound->GetChannels() == 2) {
        // The two sides of a stereo sound share the extent round the direction (at most a
        // half circle apart); OpenAL's angles run counter-clockwise.
        const float half = spread ? 0.5f * (mSurroundExtent < 180.0f ? mSurroundExtent : 180.0f) : 30.0f;
        const float centre = spread ? mSurroundDirection : 0.0f;
        // With direction 30 and extent 90, half is 45: the left side lands at 15 degrees to the
        // left and the right side at 75 to the right. Without the panner the sides sit 30 degrees
        // either way.
        const float angles[2] = {-(centre - half) * kSoundChannelRadiansPerDegree,
                                 -(centre + half) * kSoundChannelRadiansPerDegree};
        al.alSourcefv(mSource, AL_STEREO_ANGLES, angles);
    }
    if (mDirectFilter != 0) {
        al.alFilterf(mDirectFilter, AL_BANDPASS_GAIN, 1.0f);
        al.alFilterf(mDirectFilter, AL_BANDPASS_GAINHF,
                  SoundBackendFilter::LowPassGain(mLowPassCutoff) * mpGroup->GetEffectiveLowPassGain());
        al.alFilterf(mDirectFilter, AL_BANDPASS_GAINLF,
                  SoundBackendFilter::HighPassGain(mHighPassCutoff) * mpGroup->GetEffectiveHighPassGain());
        // EFX copies a filter's values when it is attached, so the filter has to be attached again
        // after each change to be heard.
        al.alSourcei(mSource, AL_DIRECT_FILTER, static_cast<ALint>(mDirectFilter));
    }
    const ALuint slot = mpSystem->GetReverbSlot();
    if (mSendFilter != 0 && slot != 0) {
        // SetReverbSend stores the level as given; the limit to 0..1 is applied only here. Send 0
        // of the source carries the reverb and send 1 the low-frequency level.
        al.alFilterf(mSendFilter, AL_LOWPASS_GAIN, mReverbSend < 0.0f ? 0.0f : (mReverbSend > 1.0f ? 1.0f : mReverbSend));
        al.alFilterf(mSendFilter, AL_LOWPASS_GAINHF, 1.0f);
        al.alSource3i(mSource, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), 0, static_cast<ALint>(mSendFilter));
    }
    // The panner's LFE level goes to the output's low-frequency channel (none on stereo): the
    // slot gives +20 dB, the send's filter the rest.
    const ALuint lfeSlot = mpSystem->GetLfeSlot();
    if (mLfeFilter != 0 && lfeSlot != 0) {
        // A level of 0 dB gives a filter gain of 0.1, which the slot's +20 dB brings back to 1;
        // the top level of 20 dB gives exactly 1.
        const float level = std::pow(10.0f, (mSurroundLfeLevel - 20.0f) / 20.0f);
        al.alFilterf(mLfeFilter, AL_LOWPASS_GAIN, level > 1.0f ? 1.0f : level);
        al.alFilterf(mLfeFilter, AL_LOWPASS_GAINHF, 1.0f);
        // When the channel is not spread, the null slot disconnects the send, so an earlier panner
        // leaves nothing playing in the low-frequency channel.
        al.alSource3i(mSource, AL_AUXILIARY_SEND_FILTER, spread ? static_cast<ALint>(lfeSlot) : AL_EFFECTSLOT_NULL, 1,
                      static_cast<ALint>(mLfeFilter));
    }
    // Comes last because it may start the source, whose first samples should already have the
    // gain, position and filters set above.
    ApplyPaused();
}

// The state is checked first because alSourcePlay on a source that is already playing starts it
// from the beginning. The mbStopped test keeps a later setter from reviving a channel that was
// stopped.
void SoundBackendChannel::ApplyPaused() {
    if (mSource == 0 || mbStopped)
        return;
    const OpenALLibrary& al = mpSystem->GetOpenAL();
    ALint state = AL_INITIAL;
    al.alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    if (EffectivelyPaused()) {
        if (state == AL_PLAYING)
            al.alSourcePause(mSource);
    } else if (state != AL_PLAYING) {
        al.alSourcePlay(mSource);
        mbStarted = true;
    }
}

// Null means the master group, so mpGroup can be used without a check elsewhere.
void SoundBackendChannel::SetGroup(SoundBackendGroup* group) {
    mpGroup = group != nullptr ? group : mpSystem->GetMasterGroup();
    Apply();
}

// Works without a source as well: mbStopped alone marks the channel as ended. No callback is made
// from here.
void SoundBackendChannel::Stop() {
    if (mSource != 0)
        mpSystem->GetOpenAL().alSourceStop(mSource);
    mbStopped = true;
}

void SoundBackendChannel::FadeOutAndStop(float seconds) {
    // Written as a negation so that a NaN length stops at once, like zero or a negative one. A
    // valid length only sets the two timers, and StepFade does the rest.
    if (!(seconds > 0.0f)) {
        Stop();
        return;
    }
    mFadeLength = seconds;
    mFadeLeft = seconds;
}

void SoundBackendChannel::SetCallback(SoundChannelCallback callback, void* user) {
    mpCallback = callback;
    mpCallbackUser = user;
}

// The channel's own callback runs before the system's. Both get the id, not a pointer.
void SoundBackendChannel::Notify(const char* syncPointName) {
    if (mpCallback != nullptr)
        mpCallback(mId, syncPointName, mpCallbackUser);
    if (mpSystem->mpChannelCallback != nullptr)
        mpSystem->mpChannelCallback(mId, syncPointName, mpSystem->mpChannelCallbackUser);
}

// While the channel or its group is paused the fade stands still, so it goes on from the same gain
// afterwards. Apply has to run at each step, since the gain reaches the source only there.
bool SoundBackendChannel::StepFade(double seconds) {
    if (mFadeLength <= 0.0f || EffectivelyPaused())
        return true;
    mFadeLeft -= static_cast<float>(seconds);
    if (mFadeLeft <= 0.0f) {
        mFadeLeft = 0.0f;
        Stop();
        return false;
    }
    Apply();
    return true;
}

void SoundBackendChannel::SetPaused(bool paused) {
    mbPaused = paused;
    ApplyPaused();
}

void SoundBackendChannel::SetVolume(float volume) {
    mVolume = volume < 0.0f ? 0.0f : volume;
    Apply();
}

void SoundBackendChannel::SetPitch(float pitch) {
    // Zero, a negative number or NaN leaves the earlier pitch in place, as OpenAL takes only
    // pitches above 0.
    mPitch = pitch > 0.0f ? pitch : mPitch;
    Apply();
}

void SoundBackendChannel::SetPan(float pan) {
    mPan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    Apply();
}

void SoundBackendChannel::SetLooped(bool looped) {
    mbLooped = looped;
    mLoopCount = looped ? -1 : 0;
    Apply();
}

// Keeps mbLooped and mLoopCount in step: a count below -1 becomes -1, and any count other than 0
// turns looping on.
void SoundBackendChannel::SetLoopCount(int32_t count) {
    mLoopCount = count < -1 ? -1 : count;
    mbLooped = mLoopCount != 0;
    Apply();
}

// With a count of 2 the first wrap leaves 1 and the second leaves 0, which ends the looping; the
// loop body is thus heard three times before playback runs on to the tail. Endless looping (-1) is
// never counted down.
void SoundBackendChannel::CountLoopRound() {
    if (mLoopCount <= 0)
        return;
    if (--mLoopCount == 0) {
        mbLooped = false;
        Apply();
    }
}

void SoundBackendChannel::CountStreamRounds(uint64_t framesPlayed) {
    const uint64_t loopFrames = mpSound->GetStreamLoopFrames();
    if (loopFrames == 0)
        return;
    // mStreamRounds remembers the rounds already counted, so repeated calls count none twice. With
    // 48000 loop frames and 100000 played, two rounds are complete and a count of 5 drops to 3.
    for (const uint64_t rounds = framesPlayed / loopFrames; mStreamRounds < rounds; ++mStreamRounds) {
        if (mLoopCount > 0)
            --mLoopCount;
    }
}

void SoundBackendChannel::SetPositionFrames(uint64_t frame) {
    if (mpSound->IsStream()) {
        // A file stream is read from that frame on: what is queued is dropped and read again.
        if (!mpSound->SeekStream(frame))
            return;
        mFramePosition = static_cast<double>(frame);
        // Moved along with the position, so that the jump neither reports the points it skipped
        // nor looks like a round of the loop to Poll.
        mLastReported = frame;
        mStreamQueuedFrames = frame;
        mbStreamEnded = false;
        if (mSource != 0) {
            const OpenALLibrary& al = mpSystem->GetOpenAL();
            al.alSourceStop(mSource);
            // Unbinding empties the queue, and FeedStream takes an empty queue as the sign to fill
            // all the buffers from the new place.
            al.alSourcei(mSource, AL_BUFFER, 0);
            FeedStream();
            ApplyPaused();
        }
        return;
    }
    const uint64_t length = mpSound->GetLengthFrames();
    // A frame at or past the end becomes the last one: with 1000 frames, 1000 gives 999. A length
    // of 0 sets no limit.
    mFramePosition = static_cast<double>(length > 0 && frame >= length ? length - 1 : frame);
    mLastReported = static_cast<uint64_t>(mFramePosition);
    if (mSource != 0)
        mpSystem->GetOpenAL().alSourcei(mSource, AL_SAMPLE_OFFSET, static_cast<ALint>(mFramePosition));
}

// For a stream OpenAL counts the offset from the start of the queue, so the frames of buffers
// already unqueued are added. Without a source the stored position is the answer.
uint64_t SoundBackendChannel::GetPositionFrames() const {
    if (mSource == 0)
        return static_cast<uint64_t>(mFramePosition);
    ALint offset = 0;
    mpSystem->GetOpenAL().alGetSourcei(mSource, AL_SAMPLE_OFFSET, &offset);
    if (mpSound->IsStream())
        return mStreamQueuedFrames + static_cast<uint64_t>(offset < 0 ? 0 : offset);
    return static_cast<uint64_t>(offset < 0 ? 0 : offset);
}

void SoundBackendChannel::Set3DPosition(const SoundVector& position) {
    mPosition = position;
    Apply();
}

void SoundBackendChannel::Set3D(bool is3D) {
    mb3D = is3D;
    Apply();
}

// The two distances are checked apart, so one bad value does not block the other. The maximum is
// then raised to the minimum if needed: 50 and 20 end as 50 and 50.
void SoundBackendChannel::Set3DMinMaxDistance(float minDistance, float maxDistance) {
    if (std::isfinite(minDistance))
        mMinDistance = minDistance < 0.0f ? 0.0f : minDistance;
    if (std::isfinite(maxDistance))
        mMaxDistance = maxDistance;
    if (mMaxDistance < mMinDistance)
        mMaxDistance = mMinDistance;
    Apply();
}

void SoundBackendChannel::SetLowPassCutoff(float hertz) {
    mLowPassCutoff = hertz > 0.0f ? hertz : 0.0f;
    Apply();
}

void SoundBackendChannel::SetHighPassCutoff(float hertz) {
    mHighPassCutoff = hertz > 0.0f ? hertz : 0.0f;
    Apply();
}

void SoundBackendChannel::SetReverbSend(float level) {
    mReverbSend = level;
    Apply();
}

void SoundBackendChannel::SetSurroundPanner(bool on) {
    // A new panner starts from its own defaults, as the other platform's does.
    if (on && !mbSurroundPanner) {
        mSurroundDirection = 0.0f;
        mSurroundExtent = 360.0f;
        mSurroundLfeLevel = 0.0f;
    }
    mbSurroundPanner = on;
    Apply();
}

void SoundBackendChannel::SetSurroundValue(float* pValue, float value, float minimum, float maximum) {
    // NaN fails both comparisons, so the negated test refuses it; testing for below or above the
    // range would let it through.
    if (!(value >= minimum && value <= maximum))
        return;
    *pValue = value;
    Apply();
}

void SoundBackendChannel::SetSurroundDirection(float degrees) {
    SetSurroundValue(&mSurroundDirection, degrees, -180.0f, 180.0f);
}

void SoundBackendChannel::SetSurroundExtent(float degrees) {
    SetSurroundValue(&mSurroundExtent, degrees, 0.0f, 360.0f);
}

void SoundBackendChannel::SetSurroundLfeLevel(float decibels) {
    SetSurroundValue(&mSurroundLfeLevel, decibels, -80.0f, 20.0f);
}

void SoundBackendChannel::AddSyncPoint(uint64_t frame, const char* name) {
    // A null name is stored as an empty one, because a null name in the callback stands for the
    // end of the channel.
    mSyncPoints.push_back({frame, name != nullptr ? name : ""});
}

// Only records the target and turns looping off; the jump itself happens in FireSyncPoints. Frame
// 0 therefore cannot be used as a place to jump to.
void SoundBackendChannel::LeaveLoopAtNextSyncPoint(uint64_t frame) {
    mReleaseJump = static_cast<int64_t>(frame);
    SetLooped(false);
}

bool SoundBackendChannel::PassedPoint(uint64_t point, uint64_t from, uint64_t to) const {
    // `from` is left out and `to` included, so a point on the border of two checks is reported
    // once.
    if (from < to)
        return point > from && point <= to;
    // Round the loop: the points after `from` up to the loop end, then those from the loop
    // start up to `to`.
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;
    mpSound->GetLoopPoints(&loopStart, &loopEnd);
    // For a loop over frames 1000 to 4999, going from 4900 to 1100 passes the points 4901 to 5000
    // and 1000 to 1100.
    return (point > from && point <= loopEnd + 1) || (point >= loopStart && point <= to);
}

bool SoundBackendChannel::TakeReleaseJump() {
    if (mReleaseJump < 0)
        return false;
    const uint64_t frame = static_cast<uint64_t>(mReleaseJump);
    // Cleared before acting, so that the jump is taken once and the next sync point does not
    // repeat it.
    mReleaseJump = -1;
    if (frame == 0)
        Stop();
    else
        SetPositionFrames(frame);
    return true;
}

bool SoundBackendChannel::FireSyncPoints(uint64_t from, uint64_t to) {
    // PassedPoint reads equal positions as a whole round of the loop, so a channel that has not
    // moved must return here.
    if (from == to)
        return true;
    // The channel's points, then the sound's; the first passed one takes a pending jump.
    const std::vector<SoundBackendSound::SyncPoint>& own = mpSound->GetSyncPoints();
    for (size_t i = 0; i < mSyncPoints.size() + own.size(); ++i) {
        const bool channelPoint = i < mSyncPoints.size();
        const uint64_t frame = channelPoint ? mSyncPoints[i].mFrame : own[i - mSyncPoints.size()].mFrame;
        if (!PassedPoint(frame, from, to))
            continue;
        Notify(channelPoint ? mSyncPoints[i].mName.c_str() : own[i - mSyncPoints.size()].mName.c_str());
        // After a jump the remaining points are skipped, since the range being checked no longer
        // describes where the channel is.
        if (TakeReleaseJump())
            return false;
    }
    return true;
}

// Returns fewer frames than asked only when the stream has no more to give, which both callers
// take as its end. If 1000 of 4096 frames come before the rewind, the next read asks for 3096 and
// writes behind the first 1000.
uint32_t SoundBackendChannel::ReadStream(float* block, uint32_t frames) {
    const uint32_t channels = static_cast<uint32_t>(mpSound->GetChannels());
    uint32_t got = mpSound->mpRead(block, frames, mpSound->mpReadUser);
    // A looping file stream goes on from its beginning; one round that gives nothing ends it.
    while (got < frames && mbLooped && mpSound->RewindStream()) {
        const uint32_t more = mpSound->mpRead(block + got * channels, frames - got, mpSound->mpReadUser);
        if (more == 0)
            break;
        got += more;
    }
    return got;
}

bool SoundBackendChannel::FeedStream() {
    if (mSource == 0 || !mpSound->IsStream() || mbStopped)
        return true;
    const OpenALLibrary& al = mpSystem->GetOpenAL();
    std::vector<float> block(kSoundChannelStreamFrames * static_cast<uint32_t>(mpSound->GetChannels()));
    const ALenum format = mpSound->GetChannels() == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
    auto fill = [&](ALuint buffer) {
        if (mbStreamEnded)
            return false;
        const uint32_t frames = ReadStream(block.data(), kSoundChannelStreamFrames);
        // A short block is still queued below, so the last frames are heard; the flag only stops
        // further reading.
        if (frames < kSoundChannelStreamFrames)
            mbStreamEnded = true;
        if (frames == 0)
            return false;
        al.alBufferData(buffer, format, block.data(),
                     static_cast<ALsizei>(frames * static_cast<uint32_t>(mpSound->GetChannels()) * sizeof(float)),
                     mpSound->GetSampleRate());
        al.alSourceQueueBuffers(mSource, 1, &buffer);
        return true;
    };
    ALint queued = 0;
    al.alGetSourcei(mSource, AL_BUFFERS_QUEUED, &queued);
    if (queued == 0) {
        for (ALuint buffer : mStreamBuffers) {
            if (!fill(buffer))
                break;
        }
    } else {
        ALint processed = 0;
        al.alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint buffer = 0;
            al.alSourceUnqueueBuffers(mSource, 1, &buffer);
            ALint bytes = 0;
            al.alGetBufferi(buffer, AL_SIZE, &bytes);
            // The bytes give back the frames, since the last block may be short: 32768 bytes of
            // stereo floats are 4096 frames. Unqueuing lowers the source's offset by the same
            // number, so the sum in GetPositionFrames stays continuous.
            mStreamQueuedFrames += static_cast<uint64_t>(bytes) / (sizeof(float) * static_cast<uint32_t>(mpSound->GetChannels()));
            fill(buffer);
        }
    }
    // A source that ran dry before it was fed again starts once more.
    ALint state = AL_INITIAL;
    al.alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    al.alGetSourcei(mSource, AL_BUFFERS_QUEUED, &queued);
    if (state == AL_STOPPED && queued > 0 && !EffectivelyPaused())
        al.alSourcePlay(mSource);
    // The end of reading is not yet the end of the sound: the stream lasts until its last buffer
    // has been played and unqueued.
    return !(mbStreamEnded && queued == 0);
}

bool SoundBackendChannel::Advance(double seconds) {
    if (EffectivelyPaused() || mpSystem->IsTimelinePaused())
        return true;
    const double rate = mpSound->GetSampleRate() > 0 ? mpSound->GetSampleRate() : 48000;
    const uint64_t before = static_cast<uint64_t>(mFramePosition);
    // At 48000 Hz and pitch 1, a step of 0.02 seconds adds 960 frames. The position is a double,
    // so fractions of a frame carry over to the next step.
    mFramePosition += seconds * rate * mPitch * mpGroup->GetEffectivePitch();
    if (mpSound->IsStream()) {
        // Without output the stream is still drawn on, so its producer moves on with the clock.
        std::vector<float> block(kSoundChannelStreamFrames * static_cast<uint32_t>(mpSound->GetChannels()));
        // Here mStreamQueuedFrames counts the frames read. A position of 5000 takes two blocks,
        // 8192 frames, so reading may run ahead of the clock by up to a block.
        while (!mbStreamEnded && mStreamQueuedFrames < static_cast<uint64_t>(mFramePosition)) {
            const uint32_t frames = ReadStream(block.data(), kSoundChannelStreamFrames);
            mStreamQueuedFrames += frames;
            if (frames < kSoundChannelStreamFrames)
                mbStreamEnded = true;
        }
        FireSyncPoints(before, static_cast<uint64_t>(mFramePosition));
        CountStreamRounds(static_cast<uint64_t>(mFramePosition));
        return !(mbStreamEnded && mFramePosition >= static_cast<double>(mStreamQueuedFrames));
    }
    const double length = static_cast<double>(mpSound->GetLengthFrames());
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;
    mpSound->GetLoopPoints(&loopStart, &loopEnd);
    const double loopLimit = static_cast<double>(loopEnd + 1);
    // A looping channel goes round its loop once it reaches the loop end from inside it, or
    // the sound's end from the tail.
    const bool wraps = mbLooped && length > 0.0 && loopLimit > static_cast<double>(loopStart) &&
                       ((static_cast<double>(before) < loopLimit && mFramePosition >= loopLimit) ||
                        mFramePosition >= length);
    if (wraps) {
        const double loopLength = loopLimit - static_cast<double>(loopStart);
        // With a loop over frames 1000 to 4999, a step from 4900 to 5100 is 100 past the limit and
        // lands on 1100. The fmod keeps a step longer than the loop inside it.
        const double past = mFramePosition - (static_cast<double>(before) < loopLimit ? loopLimit : length);
        mFramePosition = static_cast<double>(loopStart) + std::fmod(past, loopLength);
        CountLoopRound();
    } else if (mFramePosition >= length) {
        FireSyncPoints(before, static_cast<uint64_t>(length));
        // Reads the position again because a sync point just reported may have jumped the channel
        // back into the sound, in which case it plays on.
        return mbStopped ? false : mFramePosition < static_cast<double>(mpSound->GetLengthFrames());
    }
    FireSyncPoints(before, static_cast<uint64_t>(mFramePosition));
    return !mbStopped;
}

bool SoundBackendChannel::Poll() {
    if (mSource == 0)
        return true;
    if (mpSound->IsStream() && !FeedStream())
        return false;
    const uint64_t now = GetPositionFrames();
    if (mpSound->IsStream())
        CountStreamRounds(now);
    else if (now < mLastReported)
        CountLoopRound();
    // After a jump `now` is out of date, so the position is asked for again and the next check
    // starts from there.
    mLastReported = FireSyncPoints(mLastReported, now) ? now : GetPositionFrames();
    ALint state = AL_INITIAL;
    mpSystem->GetOpenAL().alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    // A stopped stream source may only have run dry, so it does not count as an end here;
    // FeedStream decides that above.
    return !(state == AL_STOPPED && mbStarted && !mpSound->IsStream());
}
