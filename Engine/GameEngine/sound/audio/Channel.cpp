/*
 * Runs one playing sound through its life as a state machine that Tick moves on, from created
 * through starting and loading to playing, stopping and done, with a suspended state to wait in.
 * The base class keeps the request, the clocks and the fades, and derived classes supply playback
 * through virtual methods such as Prepare, Start, Update and IsPlaying. TickStarting decides
 * whether and from where playback begins. Afterwards each pass steps the fades, updates playback
 * and then looks for its end. The stored play position and volume factor outlive a suspension, so
 * the sound can start again from them.
 */
#include "sound/audio/AudioThread.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/console/ConsoleBase.h"
#include "sound/SoundMemory.h"
#include "sound/queues/SoundMessages.h"
#include "core/text/SymbolTable.h"

namespace SoundSystemInternal {

namespace {

// Fade layers asked for with no key take the next of one process-wide counter.
std::atomic<int32_t> gChannelNextFadeKey{0};

}  // namespace

float AudioThread::Channel::Fade::Current() const {
    // A length of practically zero would divide by zero; such a fade is already at its target.
    // Otherwise linear in decibels: from 0 to -20 dB, 1 s into 2 s, gives -10 dB.
    if (std::fabs(mDuration) <= 1e-6f)
        return mTo;
    return mFrom + (mTo - mFrom) * mElapsed / mDuration;
}

AudioThread::Channel::Channel(Context& context, int32_t audioNumber, int32_t kind, const ChannelRequest& request,
                              const Symbol& name)
    : mContext(context), mAudioNumber(audioNumber), mKind(kind), mRequest(request), mName(name) {
    // Both clocks start from the same stamp, so the first step measures from creation.
    mPlayClock = Now();
    mFadeClock = mPlayClock;
}

AudioThread::Channel::~Channel() = default;

void AudioThread::Channel::Stop(bool) {}
float AudioThread::Channel::GetPosition() const { return 0.0f; }
float AudioThread::Channel::GetLength() const { return 0.0f; }
bool AudioThread::Channel::IsLooping() const { return false; }
bool AudioThread::Channel::SupportsStartPosition() const { return true; }
bool AudioThread::Channel::GetStoppedFlag() const { return false; }
// With these base answers a channel fails in its first tick and goes on to stopping; a class that
// plays must override HasFailed, Start and IsPlaying.
bool AudioThread::Channel::HasFailed() const { return true; }
void AudioThread::Channel::Prepare() {}
bool AudioThread::Channel::IsReady() const { return true; }
bool AudioThread::Channel::Start(float) { return false; }
void AudioThread::Channel::PollLoading() {}
bool AudioThread::Channel::IsLoading() const { return mbSuspended; }
void AudioThread::Channel::ReleasePlayback() {}
bool AudioThread::Channel::IgnoresPlayerOrigin() const { return false; }
void AudioThread::Channel::Update(float) {}
void AudioThread::Channel::Apply3DPosition(const Vector3&) {}
void AudioThread::Channel::ApplyVolume(float) {}
void AudioThread::Channel::ApplyPaused(bool) {}
void AudioThread::Channel::SetParameter(const Symbol&, float) {}
void AudioThread::Channel::SetPosition(float) {}
bool AudioThread::Channel::IsPlaying() const { return false; }

void AudioThread::Channel::Suspend() {
    // Classes give up their playback first and then call this part.
    mRequest.mPlayPosition = GetPosition();
    // Set directly, because SetState's table allows no step from playing to suspended.
    if (IsActive())
        mState = eSuspended;
    mbSuspended = true;
}

// Clears just the flag; the next Tick in the suspended state moves the channel back to starting.
void AudioThread::Channel::Resume() { mbSuspended = false; }

double AudioThread::Channel::Now() const { return mContext.ChannelClock(); }

double AudioThread::Channel::SecondsSince(double stamp) const { return Now() - stamp; }

// Each row holds one bit for each state that may follow. From playing just the stopping bit is
// set, so SetState(eLoading) returns false there and leaves the state as it was.
bool AudioThread::Channel::SetState(int32_t state) {
    static constexpr uint8_t kAllowed[7] = {
        1u << eStarting,                                                   // created
        1u << eLoading | 1u << ePlaying | 1u << eStopping | 1u << eSuspended,  // starting
        1u << eStarting | 1u << eStopping,                                 // loading
        1u << eStopping,                                                   // playing
        1u << eDone,                                                       // stopping
        0,                                                                 // done
        1u << eStarting | 1u << eStopping,                                 // suspended
    };
    if (state < 0 || state > eSuspended || (kAllowed[mState] & (1u << state)) == 0)
        return false;
    mState = state;
    return true;
}

bool AudioThread::Channel::IsPlayingNow() const {
    // Done is the one state ruled out here, whatever the derived class answers.
    return (mState <= eStopping || mState == eSuspended) && IsPlaying();
}

bool AudioThread::Channel::IsEffectivelyPaused() const {
    // After a failed sound allocation, sounds that do not loop are held as if paused; looping ones
    // go on.
    return mRequest.mbPaused != 0 || (SoundMemory::HasAllocationFailed() && !IsLooping());
}

bool AudioThread::Channel::SetStartPosition(float seconds) {
    // Stored in any case; the result tells whether this class can start from it.
    mRequest.mPlayPosition = seconds;
    return SupportsStartPosition();
}

void AudioThread::Channel::SetVolumeFactor(float factor) {
    // The request keeps the factor without the fade gain. StepFadesAndUpdate passes it in again
    // after each fade step, and a stored product would multiply the gain in repeatedly.
    mRequest.mVolumeFactor = factor;
    ApplyVolume(GetFadeGain() * factor);
}

void AudioThread::Channel::SetPaused(bool paused) {
    mRequest.mbPaused = paused ? 1 : 0;
    // Restarting both clocks keeps the time spent paused out of the play position when the channel
    // goes on.
    mPlayClock = Now();
    mFadeClock = mPlayClock;
    ApplyPaused(IsEffectivelyPaused());
}

// Retargets the layer with this key, or makes a new one. A key not in the map is replaced by the
// next counter value, so the caller must use the returned key from then on.
int32_t AudioThread::Channel::SetFade(int32_t key, float targetDb, float duration) {
    auto found = mFades.find(key);
    if (found == mFades.end()) {
        key = gChannelNextFadeKey.fetch_add(1);
        found = mFades.emplace(key, Fade()).first;
    }
    Fade& fade = found->second;
    // Taken before the other fields change, so a fade cut short goes on from its present level
    // without a jump.
    fade.mFrom = fade.Current();
    fade.mTo = targetDb;
    fade.mElapsed = 0.0f;
    fade.mDuration = duration > kShortestFade ? duration : kShortestFade;
    return key;
}

void AudioThread::Channel::Set3DPosition(const Vector3& position) {
    // The request keeps the position as given; only the placed result goes to playback.
    mRequest.mPosition = position;
    Apply3DPosition(mContext.PlaceSound(position, IgnoresPlayerOrigin()));
}

bool AudioThread::Channel::AdvanceFades(float dt) {
    for (auto& pair : mFades) {
        Fade& fade = pair.second;
        if (fade.mElapsed >= fade.mDuration)
            continue;
        // Clamped at both ends so Current never overshoots: 1.9 s elapsed plus a step of 0.5 s in
        // a 2 s fade stops at 2.
        fade.mElapsed = std::fmin(std::fmax(fade.mElapsed + dt, 0.0f), fade.mDuration);
        return true;
    }
    return false;
}

float AudioThread::Channel::GetFadeGain() const {
    if (mFades.empty())
        return 1.0f;
    // Layers add in decibels, which multiplies their gains: -6 dB and -14 dB make -20 dB, a gain
    // of 0.1.
    float sum = 0.0f;
    for (const auto& pair : mFades)
        sum += pair.second.Current();
    return std::pow(10.0f, sum / 20.0f);
}

void AudioThread::Channel::ReportPlayed(bool started) {
    if (mRequest.mbReportPlayback == 0)
        return;
    // The main id fills bytes 0 to 3 and the started flag byte 4; the rest stay zero.
    uint8_t payload[8] = {};
    std::memcpy(payload, &mRequest.mMainId, sizeof(int32_t));
    payload[4] = started ? 1 : 0;
    AudioThread::PostToMain(mContext, SoundMessage::kChannelPlayed, payload, sizeof(payload));
}

float AudioThread::Channel::StepFadesAndUpdate() {
    const float dt = static_cast<float>(SecondsSince(mFadeClock));
    mFadeClock = Now();
    if (AdvanceFades(dt))
        SetVolumeFactor(mRequest.mVolumeFactor);
    Update(dt);
    return dt;
}

void AudioThread::Channel::TickStarting() {
    const bool shutDown = mContext.mbTemporarilyShutDown;
    // During a temporary shutdown a looping sound waits suspended, while one that plays once is
    // stopped.
    const bool wait = mRequest.mbLooping != 0;
    if (mbStopRequested || (shutDown && !wait)) {
        SetState(eStopping);
        return;
    }
    if (HasFailed()) {
        ReportPlayed(false);
        SetState(eStopping);
        return;
    }
    if ((shutDown && wait) || mbSuspended) {
        SetState(eSuspended);
        return;
    }
    // Runs again on each starting pass, also after loading, so a class's Prepare must bear
    // repeated calls.
    Prepare();
    if (!IsReady()) {
        SetState(eLoading);
        return;
    }
    // Stays -1 when the stored position is not above the minimum remaining time. With a minimum of
    // 5 s, position 30 in a 20 s sound gives start 30, past the end, and the channel stops.
    float start = -1.0f;
    if (SupportsStartPosition() && mRequest.mPlayPosition > 0.0f) {
        if (mRequest.mPlayPosition > mRequest.mMinimumRemaining)
            start = mRequest.mPlayPosition;
        const float length = GetLength();
        if (length > 0.0f && start > length) {
            // Nothing is left to play from there.
            SetState(eStopping);
            return;
        }
    }
    // Sounds no longer than the minimum, and positions within the first 0.1 s, play from the
    // beginning.
    if (GetLength() <= mRequest.mMinimumRemaining || mRequest.mPlayPosition <= 0.1f) {
        mRequest.mPlayPosition = 0.0f;
        start = 0.0f;
    }
    if (Start(start)) {
        ReportPlayed(true);
        // Time spent loading or in failed attempts must not count towards fades or the play
        // position.
        mFadeClock = Now();
        mPlayClock = mFadeClock;
        SetState(ePlaying);
        return;
    }
    // A start that never succeeds would hold the channel for ever: give up after a while.
    if (++mStartAttempts >= kMaxStartAttempts) {
        ConsolePrintf("Sound: channel %s did not start in %d passes; it is stopped\n",
                      SymbolTable::NameOf(mName).c_str(), kMaxStartAttempts);
        ReportPlayed(false);
        SetState(eStopping);
    }
}

void AudioThread::Channel::Tick() {
    switch (mState) {
    case eCreated:
        // Moves on within the same pass, so a new channel does not lose a tick.
        mState = eStarting;
        TickStarting();
        return;
    case eStarting:
        TickStarting();
        return;
    case eLoading:
        if (HasFailed()) {
            SetState(eStopping);
            return;
        }
        PollLoading();
        // Goes back to starting rather than straight to playing, so stop requests, shutdown and
        // failure are checked again.
        if (!IsLoading())
            SetState(eStarting);
        return;
    case ePlaying: {
        // Comes before the check, so an end that Update brings about is seen in this pass.
        StepFadesAndUpdate();
        const bool playing = IsPlayingNow();
        if (!IsLooping() && playing && !IsEffectivelyPaused()) {
            // The position is counted by the clock for sounds that do not loop, and just while
            // they really play.
            mRequest.mPlayPosition += static_cast<float>(SecondsSince(mPlayClock));
            mPlayClock = Now();
        }
        if (mbStopRequested || !playing)
            SetState(eStopping);
        return;
    }
    case eStopping:
        // Fades go on while stopping, so a fade-out is heard to its end; playback is released once
        // nothing plays any more.
        StepFadesAndUpdate();
        if (IsPlayingNow())
            return;
        ReleasePlayback();
        SetState(eDone);
        return;
    case eSuspended:
        StepFadesAndUpdate();
        // Checked before the waiting conditions, so a suspended channel can be stopped during a
        // shutdown.
        if (mbStopRequested) {
            SetState(eStopping);
            return;
        }
        if ((mContext.mbTemporarilyShutDown && mRequest.mbLooping != 0) || mbSuspended)
            return;
        SetState(eStarting);
        return;
    default:
        return;
    }
}

}  // namespace SoundSystemInternal
