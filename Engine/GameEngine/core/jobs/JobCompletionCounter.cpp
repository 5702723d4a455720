#include "core/jobs/JobCompletionCounter.h"

#include <chrono>

#include "core/console/ConsoleBase.h"

JobCompletionCounter::~JobCompletionCounter() { Wait(); }

void JobCompletionCounter::Init() {
    mPending.store(0, std::memory_order_release);
    mFailures.store(0, std::memory_order_release);
    mEvent.Set();
}

void JobCompletionCounter::AddPending() {
    if (mPending.fetch_add(1, std::memory_order_acq_rel) == 0)
        mEvent.Reset();
}

void JobCompletionCounter::Complete(bool ok) {
    if (!ok)
        mFailures.fetch_add(1, std::memory_order_acq_rel);
    if (mPending.fetch_sub(1, std::memory_order_acq_rel) == 1)
        mEvent.Set();
}

bool JobCompletionCounter::Wait(uint32_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    mEvent.Wait(milliseconds);
    // A Complete and an AddPending that cross can leave the event set while a count is still
    // pending: poll until the count itself is 0.
    while (GetPending() > 0) {
        if (Clock::now() >= end) {
            ConsolePrintf("Jobs: %d job(s) never reported back within %u ms\n", GetPending(), milliseconds);
            return false;
        }
        mEvent.Wait(1);
    }
    return GetFailures() == 0;
}
