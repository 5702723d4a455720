#pragma once
// JobCompletionCounter: counts jobs handed out and not yet reported back, and lets one thread
// wait until all have reported. Whoever starts a job calls AddPending before submitting it and
// the job calls Complete (with its success) as its last action; a submission that failed is
// taken back with Complete too, so the counter never waits for a job that was never started.
// The wake-up is a manual-reset event, set exactly while nothing is pending.
#include <atomic>
#include <cstdint>

#include "os/sync/PlatformEvent.h"

class JobCompletionCounter {
public:
    // How long Wait blocks at most by default: a frame's jobs take milliseconds, so a counter
    // still pending after this is a job that will not report.
    static constexpr uint32_t kDefaultWaitMilliseconds = 10000;

    JobCompletionCounter() : mEvent(true) {}
    // Waits (bounded) for what is still pending.
    ~JobCompletionCounter();
    JobCompletionCounter(const JobCompletionCounter&) = delete;
    JobCompletionCounter& operator=(const JobCompletionCounter&) = delete;

    // Back to idle: nothing pending, no failures, the event set. Only while no job counts.
    void Init();
    void AddPending();
    // One job reported back; `ok` false counts a failure.
    void Complete(bool ok);
    // Blocks until nothing is pending or `milliseconds` have passed. True when everything
    // reported and none failed; false on a failure or on time-out (with a console line
    // naming the jobs still pending).
    bool Wait(uint32_t milliseconds = kDefaultWaitMilliseconds);

    int32_t GetPending() const { return mPending.load(std::memory_order_acquire); }
    int32_t GetFailures() const { return mFailures.load(std::memory_order_acquire); }
    // Idle: the event is set (nothing pending once the last Complete has run).
    bool IsEventSet() { return mEvent.TryWait(); }

private:
    PlatformEvent mEvent;
    std::atomic<int32_t> mPending{0};
    std::atomic<int32_t> mFailures{0};
};
