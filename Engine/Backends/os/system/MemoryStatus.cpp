/*
 * Turns the kernel's memory counts into bytes and caps the address space by the process's own
 * limit.
 */
#include "os/system/MemoryStatus.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

namespace {
// User address space of a 64-bit process on x86-64 with four-level page tables.
constexpr uint64_t kUserAddressSpace = uint64_t(1) << 47;
}

bool QueryMemoryStatus(MemoryStatus* pOut) {
    struct sysinfo info {};
    if (pOut == nullptr || sysinfo(&info) != 0)
        return false;
    // The counts are in blocks of mem_unit bytes; 0 is taken as 1.
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    pOut->mTotalPhysical = uint64_t(info.totalram) * unit;
    pOut->mAvailablePhysical = (uint64_t(info.freeram) + uint64_t(info.bufferram)) * unit;
    uint64_t virt = kUserAddressSpace;
    struct rlimit limit {};
    // Only a finite soft limit below 2^47 lowers the figure.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < virt)
        virt = limit.rlim_cur;
    pOut->mTotalVirtual = virt;
    return true;
}
