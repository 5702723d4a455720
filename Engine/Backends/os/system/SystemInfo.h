#pragma once
// What the system says about its processors, as far as the engine's threads need it: the job
// scheduler runs one group of workers per processor, the thread pools take the first group
// number for their threads' processor hint.
#include <cstdint>

struct SystemInfo {
    int32_t mProcessorCount = 1;            // logical processors this process may run on
    int32_t mProcessorCountOverride = -1;   // when positive, replaces mProcessorCount for the
                                            // job scheduler; this system never sets one
    int32_t mFirstProcessorGroup = 0;       // number of the first processor group
};

// Fills `pOut`: the processor count from the process's affinity mask (the online processors
// when the mask cannot be read), at least 1. False, leaving `pOut` untouched, only when it is null.
bool QuerySystemInfo(SystemInfo* pOut);
// The logical processors this process may run on, at least 1.
int32_t GetProcessorCount();
