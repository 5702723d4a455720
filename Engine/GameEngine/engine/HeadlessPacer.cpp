/*
 * Spaces main-loop passes one period apart by keeping the clock time at which the next pass is due
 * and sleeping until then. The rate is read from the preferences separately and handed in on each
 * call, so a rate of 0 simply passes through and turns the wait off.
 */
#include "engine/HeadlessPacer.h"

#include <cmath>

#include "engine/GameEngine.h"
#include "core/time/Timer.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "os/threads/ThreadYield.h"
#include "resource/propertyset/PropertySet.h"

namespace {

double ClockSeconds() {
    return static_cast<double>(Timer::ReadCycles()) * Timer::GetSecondsPerCycle();
}

void SleepFor(uint32_t milliseconds) {
    SleepMilliseconds(milliseconds);
}

}  // namespace

HeadlessPacer::HeadlessPacer() : mpClock(&ClockSeconds), mpSleep(&SleepFor) {}

HeadlessPacer& HeadlessPacer::GetMainLoopPacer() {
    static HeadlessPacer sPacer;
    return sPacer;
}

void HeadlessPacer::SetClock(Clock clock, Sleep sleep) {
    mpClock = clock != nullptr ? clock : &ClockSeconds;
    mpSleep = sleep != nullptr ? sleep : &SleepFor;
    // The stored due time was measured on the old clock and means nothing on the new one.
    mbStarted = false;
}

void HeadlessPacer::Pace(float frameRate) {
    const double now = mpClock();
    // The negated test also catches NaN.
    if (!(frameRate > 0.0f) || !std::isfinite(frameRate)) {
        mbStarted = false;
        return;
    }
    const double period = 1.0 / static_cast<double>(frameRate);
    if (!mbStarted || now >= mNextPass + period) {
        // The first pass, or one that fell a whole frame behind: start counting from now
        // rather than running the missed frames back to back.
        mbStarted = true;
        mNextPass = now + period;
        return;
    }
    if (now < mNextPass) {
        const double wait = (mNextPass - now) * 1000.0;
        mpSleep(static_cast<uint32_t>(std::ceil(wait)));
    }
    // Advancing from the due time, not from now, absorbs oversleep and small delays. At 50 frames
    // a second with 1.020 due, a pass at 1.030 doesn't sleep and the next stays due at 1.040.
    mNextPass += period;
}

float HeadlessPacer::GetPreferredFrameRate() {
    PropertySet* set = GameEngine::GetPreferenceSet();
    if (set == nullptr)
        return kDefaultFrameRate;
    static const Symbol kKey("Headless Frame Rate");
    if (const float* rate = set->GetKeyValue<float>(kKey, true))
        return *rate;
    if (const int32_t* rate = set->GetKeyValue<int32_t>(kKey, true))
        return static_cast<float>(*rate);
    return kDefaultFrameRate;
}
