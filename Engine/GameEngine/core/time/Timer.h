#pragma once
// The engine's high-resolution clock: counter readings and the conversion between ticks and
// seconds. Elapsed time anywhere in the engine is (later - earlier, as unsigned) times
// GetSecondsPerCycle().
#include <cstdint>

class Timer {
public:
    // Reads the counter's frequency and keeps it with its reciprocal. Runs during static
    // initialisation and again at application start; every getter also runs it on first use,
    // so the values exist for whichever static initialiser asks first.
    static void Initialize();
    // Seconds per counter tick.
    static double GetSecondsPerCycle();
    // Counter ticks per second.
    static uint64_t GetCyclesPerSecond();
    // The counter now, in ticks.
    static uint64_t ReadCycles();
    // Stores the millisecond clock of now as the previous frame's stamp of the global frame
    // timer, so that the first frame measures from here (engine initialisation calls it).
    static void MarkFrameClock();
};
