#pragma once
// The per-frame time step. The frame driver calls FrameTimer::Update once at the start of
// every frame and FrameTimer::EndFrame after the frame's updates. Update paces the frame to an
// optional minimum duration, measures the time since the previous frame on the millisecond
// clock, clamps and scales it and publishes it with the frame count, a 64-frame average and
// the accumulated game time.
//
// All state is written on the main thread and read from any thread without locks (the job
// scheduler's workers read the game time for deadlines), so every published value is atomic.
#include <atomic>
#include <cstdint>

// The clock readings and the sleep the frame timer and the profiler use. The system's clocks
// serve the engine; tests hand a timer a clock of their own.
class FrameClock {
public:
    constexpr FrameClock() = default;
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // Milliseconds of a monotonic clock as a 32-bit count that wraps.
    virtual uint32_t ReadMilliseconds();
    // Ticks of the high-resolution counter (Timer::GetSecondsPerCycle seconds each).
    virtual uint64_t ReadCounter();
    // Suspends the calling thread for `milliseconds`.
    virtual void Sleep(uint32_t milliseconds);

    // The system's clocks.
    static FrameClock& System();

protected:
    ~FrameClock() = default;
};

// Counts events of the current frame (resource loads, for one) and keeps the counts of the
// last eight finished frames, so callers can see the recent load. Any thread may count.
class FrameEventCounter {
public:
    static constexpr int32_t kHistorySize = 8;

    constexpr FrameEventCounter() = default;

    // Counts one event in the current frame.
    void Increment() { mCurrent.fetch_add(1, std::memory_order_relaxed); }
    // Events counted in the current frame.
    int32_t GetCurrent() const { return mCurrent.load(std::memory_order_relaxed); }
    // The events of the last eight finished frames plus the current frame's.
    int32_t GetRecent() const {
        return mRecentSum.load(std::memory_order_relaxed) + mCurrent.load(std::memory_order_relaxed);
    }
    // Closes the current frame: its count goes to history entry `frameCount` modulo 8 and the
    // current count starts again at 0. Main thread only.
    void EndFrame(int32_t frameCount);

private:
    std::atomic<int32_t> mCurrent{0};
    int32_t mHistory[kHistorySize] = {};
    std::atomic<int32_t> mRecentSum{0};
};

class FrameTimer {
public:
    static constexpr int32_t kHistorySize = 64;
    // A measured frame longer than this is a stall and advances nothing.
    static constexpr float kStallSeconds = 5.0f;
    // Longer frames are cut to this, so game time runs slower than wall time under load.
    static constexpr float kMaxStepSeconds = 0.1f;
    static constexpr int32_t kRenderCounterPairs = 2;

    // A timer reading `clock`, which must outlive it.
    constexpr explicit FrameTimer(FrameClock& clock) : mpClock(&clock) {}
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // The engine's frame timer, on the system clocks; usable from the first static initialiser.
    static FrameTimer& Get();

    // Starts a frame: counts it, waits until `minimumFrameTime` seconds have passed since the
    // previous frame (sleeping in steps that leave about 10 ms to spare and end in 1 ms
    // sleeps; a minimum more than 60 ms away is not waited for, the frame then counts as
    // exactly the minimum), and publishes the step: the measured time, 0 when above 5 s,
    // else at most 0.1 s, times the time scale. Main thread only.
    void Update(float minimumFrameTime = 0.0f);
    // Ends a frame: closes the event counter's window and switches the renderer counter
    // slots. Main thread only.
    void EndFrame();
    // Stores the millisecond clock of now as the previous frame's stamp.
    void MarkFrameClock();

    // The step of this frame in seconds, after clamping and scaling.
    float GetFrameTime() const { return mFrameTime.load(std::memory_order_relaxed); }
    // The measured time of this frame in seconds, before clamping and scaling.
    float GetRawFrameTime() const { return mRawFrameTime.load(std::memory_order_relaxed); }
    // Mean of the positive steps among the last 64 frames (0 when none).
    float GetAverageFrameTime() const { return mAverageFrameTime.load(std::memory_order_relaxed); }
    // The sum of all positive steps, in seconds.
    float GetGameTime() const { return mGameTime.load(std::memory_order_relaxed); }
    // Frames started so far.
    int32_t GetFrameCount() const { return mFrameCount.load(std::memory_order_relaxed); }
    // The factor applied to every step (1 by default); any thread may set it.
    float GetTimeScale() const { return mTimeScale.load(std::memory_order_relaxed); }
    void SetTimeScale(float scale) { mTimeScale.store(scale, std::memory_order_relaxed); }
    // A step of `seconds` for every frame whatever the clock measures (before the time scale);
    // 0 (the default) measures again. Frame captures use it so that what they show does not
    // depend on the machine's speed.
    void SetFixedStep(float seconds) { mFixedStep.store(seconds > 0.0f ? seconds : 0.0f, std::memory_order_relaxed); }
    float GetFixedStep() const { return mFixedStep.load(std::memory_order_relaxed); }
    // Makes the next positive step start the average's history afresh. Main thread only.
    void ResetHistory() { mbHistoryReset = true; }
    bool IsHistoryResetPending() const { return mbHistoryReset; }
    // The high-resolution counter reading taken when this frame's step was measured.
    uint64_t GetFrameStartCounter() const { return mPreviousCounter.load(std::memory_order_relaxed); }

    FrameEventCounter& GetEventCounter() { return mEvents; }
    const FrameEventCounter& GetEventCounter() const { return mEvents; }
    // Low-memory warnings: counted by whoever learns of memory pressure, read by the handle
    // object cache's memory check (this frame's count, and the last eight frames' with it).
    FrameEventCounter& GetLowMemoryWarnings() { return mLowMemoryWarnings; }
    const FrameEventCounter& GetLowMemoryWarnings() const { return mLowMemoryWarnings; }

    // Renderer profile counters: elapsed milliseconds summed per frame. Two pairs, each with a
    // current slot that alternates between 0 and 1 from frame to frame, so the last frame's
    // sum stays readable while this frame's grows; Update zeroes the current slots. `pair` is
    // one of the RenderCounter values; other values are ignored (the getters answer 0).
    enum RenderCounter : int32_t {
        eRenderCounter_Lighting = 0,        // the frame set-up's lighting work
        eRenderCounter_SkeletonUpdate = 1,  // the meshes' skeleton updates
    };
    void AddToRenderCounter(int32_t pair, float milliseconds);
    // Adds the milliseconds since `startCounter`, a reading of this timer's high-resolution
    // counter.
    void AddElapsedToRenderCounter(int32_t pair, uint64_t startCounter);
    float GetRenderCounter(int32_t pair, int32_t slot) const;
    int32_t GetRenderCounterSlot(int32_t pair) const;

    FrameClock& GetClock() const { return *mpClock; }

private:
    // Seconds since the previous frame's stamp; a clock that wrapped since then gives a huge
    // value and so a zero step.
    double MeasureElapsed() const;
    void RecordStep(float step);

    FrameClock* mpClock;
    uint32_t mPreviousMilliseconds = 0;
    std::atomic<uint64_t> mPreviousCounter{0};
    std::atomic<int32_t> mFrameCount{0};
    std::atomic<float> mRawFrameTime{0.0f};
    std::atomic<float> mFrameTime{0.0f};
    std::atomic<float> mTimeScale{1.0f};
    std::atomic<float> mFixedStep{0.0f};
    std::atomic<float> mGameTime{0.0f};
    std::atomic<float> mAverageFrameTime{0.0f};
    float mHistory[kHistorySize] = {};
    bool mbHistoryReset = true;
    FrameEventCounter mEvents;
    FrameEventCounter mLowMemoryWarnings;
    std::atomic<float> mRenderCounters[kRenderCounterPairs][2] = {};
    std::atomic<int32_t> mRenderSlots[kRenderCounterPairs] = {};
};
