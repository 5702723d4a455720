#pragma once
// Paces the main loop when no display paces it: without a game window, or with one no display
// shows (the headless window system, SDL's dummy driver), nothing else (vertical sync, window
// messages) slows the passes, and the loop would spin a core running frames. Each pass waits
// out the rest of one frame at the user preference "Headless Frame Rate" (frames per second,
// 60 when absent; 0 or less runs unpaced, for runs that want frames as fast as they come).
// Clock and sleep can be replaced (tests).
#include <cstdint>

class HeadlessPacer {
public:
    static constexpr float kDefaultFrameRate = 60.0f;

    using Clock = double (*)();              // seconds, rising
    using Sleep = void (*)(uint32_t milliseconds);

    HeadlessPacer();
    HeadlessPacer(Clock clock, Sleep sleep) : mpClock(clock), mpSleep(sleep) {}

    // The main loop's pacer.
    static HeadlessPacer& GetMainLoopPacer();

    // Waits until one frame at `frameRate` has passed since the end of the previous wait.
    void Pace(float frameRate);
    // Replaces clock and sleep (null: the system's) and starts counting afresh.
    void SetClock(Clock clock, Sleep sleep);
    // The rate from the preferences ("Headless Frame Rate", parents searched).
    static float GetPreferredFrameRate();

private:
    Clock mpClock;
    Sleep mpSleep;
    double mNextPass = 0.0;
    bool mbStarted = false;
};
