#include "core/time/Timer.h"

#include <atomic>

#include "core/time/FrameTimer.h"
#include "os/system/SystemTime.h"

namespace {
// Zero until Initialize has run; atomic because any thread may be the first to ask.
std::atomic<uint64_t> sCyclesPerSecond{0};
std::atomic<double> sSecondsPerCycle{0.0};

// The values exist before any code after static initialisation runs.
const bool sInitializedAtStartup = (Timer::Initialize(), true);
}  // namespace

void Timer::Initialize() {
    const uint64_t frequency = GetHighResolutionFrequency();
    sSecondsPerCycle.store(1.0 / double(frequency), std::memory_order_relaxed);
    sCyclesPerSecond.store(frequency, std::memory_order_release);
}

double Timer::GetSecondsPerCycle() {
    if (sCyclesPerSecond.load(std::memory_order_acquire) == 0)
        Initialize();
    return sSecondsPerCycle.load(std::memory_order_relaxed);
}

uint64_t Timer::GetCyclesPerSecond() {
    uint64_t frequency = sCyclesPerSecond.load(std::memory_order_acquire);
    if (frequency == 0) {
        Initialize();
        frequency = sCyclesPerSecond.load(std::memory_order_acquire);
    }
    return frequency;
}

uint64_t Timer::ReadCycles() {
    return ReadHighResolutionCounter();
}

void Timer::MarkFrameClock() {
    (void)sInitializedAtStartup;
    FrameTimer::Get().MarkFrameClock();
}
