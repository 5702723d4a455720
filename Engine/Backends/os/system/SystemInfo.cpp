#include "os/system/SystemInfo.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Processors in the affinity mask, growing the mask for machines with more than the default
// set size; 0 when the mask cannot be read.
int32_t CountAffinityProcessors() {
    for (int setSize = CPU_SETSIZE; setSize <= (1 << 16); setSize *= 2) {
        cpu_set_t* set = CPU_ALLOC(setSize);
        if (set == nullptr)
            return 0;
        const size_t bytes = CPU_ALLOC_SIZE(setSize);
        CPU_ZERO_S(bytes, set);
        const bool read = sched_getaffinity(0, bytes, set) == 0;
        const int error = read ? 0 : errno;
        const int count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read)
            return count;
        // Anything but a mask too small for the kernel's is final.
        if (error != EINVAL)
            return 0;
    }
    return 0;
}
}  // namespace

int32_t GetProcessorCount() {
    int32_t count = CountAffinityProcessors();
    if (count <= 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 && online < 0x7FFFFFFF ? int32_t(online) : 1;
    }
    return count;
}

bool QuerySystemInfo(SystemInfo* pOut) {
    if (pOut == nullptr)
        return false;
    pOut->mProcessorCount = GetProcessorCount();
    pOut->mProcessorCountOverride = -1;
    pOut->mFirstProcessorGroup = 0;
    return true;
}
