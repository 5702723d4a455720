#pragma once
// A frame clock that tests move by hand: readings change only when the test (or a sleep)
// advances them, and every sleep is recorded.
#include <cstdint>
#include <vector>

#include "core/time/FrameTimer.h"

class FakeFrameClock final : public FrameClock {
public:
    explicit FakeFrameClock(uint32_t startMilliseconds = 1000) : mNow(startMilliseconds) {}

    uint32_t ReadMilliseconds() override { return mNow; }
    uint64_t ReadCounter() override { return uint64_t(mNow) * 1000000u; }
    void Sleep(uint32_t milliseconds) override {
        mSleeps.push_back(milliseconds);
        mNow += milliseconds;
    }

    void Advance(uint32_t milliseconds) { mNow += milliseconds; }

    uint32_t mNow;
    std::vector<uint32_t> mSleeps;
};
