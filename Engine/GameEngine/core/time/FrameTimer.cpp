/*
 * Turns clock readings into a published frame step. Update waits out the minimum duration, stamps
 * the clocks, chooses the step and hands a positive one to RecordStep for the average and the game
 * time. EndFrame then files the event counts under the frame number Update advanced and flips the
 * render slots, which the next Update zeroes. The atomics use relaxed order, so another thread
 * reads whole values but may see fields from different frames.
 */
#include "core/time/FrameTimer.h"

#include "core/time/Timer.h"
#include "os/system/SystemTime.h"
#include "os/threads/ThreadYield.h"

namespace {
constexpr double kSecondsPerMillisecond = 0.001;
// Pacing sleeps leave this margin and never sleep longer than kMaxPacingSleep at once.
constexpr int32_t kPacingMarginMs = 10;
constexpr int32_t kMaxPacingSleepMs = 50;

// FrameClock's protected destructor bars a plain static instance, so this empty final class
// supplies one with the default readings.
class SystemFrameClock final : public FrameClock {};

// constinit forces constant initialisation, so both objects are ready before any static
// constructor runs.
constinit SystemFrameClock sSystemClock;
constinit FrameTimer sFrameTimer{sSystemClock};

bool IsValidPair(int32_t pair) {
    return pair >= 0 && pair < FrameTimer::kRenderCounterPairs;
}
}  // namespace

uint32_t FrameClock::ReadMilliseconds() {
    return ReadMillisecondTimer();
}

uint64_t FrameClock::ReadCounter() {
    return ReadHighResolutionCounter();
}

void FrameClock::Sleep(uint32_t milliseconds) {
    SleepMilliseconds(milliseconds);
}

FrameClock& FrameClock::System() {
    return sSystemClock;
}

void FrameEventCounter::EndFrame(int32_t frameCount) {
    // The exchange reads and clears in one step, so an increment from another thread lands in this
    // frame or the next and is not lost.
    mHistory[uint32_t(frameCount) % kHistorySize] = mCurrent.exchange(0, std::memory_order_relaxed);
    int32_t sum = 0;
    for (int32_t count : mHistory)
        sum += count;
    mRecentSum.store(sum, std::memory_order_relaxed);
}

FrameTimer& FrameTimer::Get() {
    return sFrameTimer;
}

double FrameTimer::MeasureElapsed() const {
    // Both readings widened before the difference, as the frame clock has always done.
    const uint64_t now = mpClock->ReadMilliseconds();
    return double(now - uint64_t(mPreviousMilliseconds)) * kSecondsPerMillisecond;
}

void FrameTimer::MarkFrameClock() {
    mPreviousMilliseconds = mpClock->ReadMilliseconds();
}

void FrameTimer::Update(float minimumFrameTime) {
    mFrameCount.store(mFrameCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    double elapsed = MeasureElapsed();
    while (elapsed < double(minimumFrameTime)) {
        const float remaining = minimumFrameTime - float(elapsed);
        // With a minimum of 0.03125 s and nothing elapsed, 31 ms remain and the sleep is 21 ms.
        // The last 10 ms or so pass in 1 ms sleeps, which limits how far a late wake-up can
        // overshoot.
        int32_t wait = int32_t(remaining * 1000.0f) - kPacingMarginMs;
        if (wait < 1)
            wait = 1;
        if (wait > kMaxPacingSleepMs) {
            elapsed = double(minimumFrameTime);
            break;
        }
        mpClock->Sleep(uint32_t(wait));
        elapsed = MeasureElapsed();
    }

    // Stamped after the wait, so the next frame does not count these sleeps again.
    mPreviousMilliseconds = mpClock->ReadMilliseconds();
    mPreviousCounter.store(mpClock->ReadCounter(), std::memory_order_relaxed);

    const float raw = float(elapsed);
    mRawFrameTime.store(raw, std::memory_order_relaxed);
    float step = raw;
    // A fixed step skips the stall and length limits but is still scaled. Without one, a measured
    // 0.25 s becomes 0.1 s, and 0.05 s at a time scale of 0.5; a measured 6 s becomes 0.
    if (const float fixed = mFixedStep.load(std::memory_order_relaxed); fixed > 0.0f)
        step = fixed;
    else if (step > kStallSeconds)
        step = 0.0f;
    else if (step > kMaxStepSeconds)
        step = kMaxStepSeconds;
    step *= mTimeScale.load(std::memory_order_relaxed);
    mFrameTime.store(step, std::memory_order_relaxed);
    if (step > 0.0f)
        RecordStep(step);

    // EndFrame has already switched slots, so this clears the one about to fill and leaves the
    // last frame's sum readable.
    for (int32_t pair = 0; pair < kRenderCounterPairs; ++pair)
        mRenderCounters[pair][mRenderSlots[pair].load(std::memory_order_relaxed)].store(0.0f, std::memory_order_relaxed);
}

void FrameTimer::RecordStep(float step) {
    // The step that carries out a reset only clears the entries: it counts towards game time but
    // not the history, and the published average stays as it was until the next positive step.
    if (mbHistoryReset) {
        for (float& entry : mHistory)
            entry = 0.0f;
        mbHistoryReset = false;
    } else {
        mHistory[uint32_t(mFrameCount.load(std::memory_order_relaxed)) % kHistorySize] = step;
        float sum = 0.0f;
        int32_t count = 0;
        // Entries still at 0 are left out of both sum and count, so a partly filled history does
        // not drag the mean down.
        for (float entry : mHistory) {
            if (entry > 0.0f) {
                sum += entry;
                ++count;
            }
        }
        mAverageFrameTime.store(count > 0 ? sum / float(count) : 0.0f, std::memory_order_relaxed);
    }
    mGameTime.store(mGameTime.load(std::memory_order_relaxed) + step, std::memory_order_relaxed);
}

void FrameTimer::EndFrame() {
    mEvents.EndFrame(mFrameCount.load(std::memory_order_relaxed));
    mLowMemoryWarnings.EndFrame(mFrameCount.load(std::memory_order_relaxed));
    for (std::atomic<int32_t>& slot : mRenderSlots)
        slot.store(1 - slot.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void FrameTimer::AddToRenderCounter(int32_t pair, float milliseconds) {
    if (IsValidPair(pair))
        mRenderCounters[pair][mRenderSlots[pair].load(std::memory_order_relaxed)].fetch_add(milliseconds,
                                                                                            std::memory_order_relaxed);
}

void FrameTimer::AddElapsedToRenderCounter(int32_t pair, uint64_t startCounter) {
    const uint64_t ticks = mpClock->ReadCounter() - startCounter;
    // At 100 ns per tick, 25000 ticks are 0.0025 s, which is added as 2.5 ms.
    AddToRenderCounter(pair, float(double(ticks) * Timer::GetSecondsPerCycle() / kSecondsPerMillisecond));
}

float FrameTimer::GetRenderCounter(int32_t pair, int32_t slot) const {
    if (!IsValidPair(pair) || slot < 0 || slot > 1)
        return 0.0f;
    return mRenderCounters[pair][slot].load(std::memory_order_relaxed);
}

int32_t FrameTimer::GetRenderCounterSlot(int32_t pair) const {
    return IsValidPair(pair) ? mRenderSlots[pair].load(std::memory_order_relaxed) : 0;
}
