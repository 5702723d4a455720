#pragma once
#include <cstdint>

// What the system says about its memory, in place of GlobalMemoryStatusEx.
struct MemoryStatus {
    uint64_t mTotalPhysical = 0;       // bytes of physical memory
    uint64_t mTotalVirtual = 0;        // bytes of user address space this process may use
    uint64_t mAvailablePhysical = 0;   // bytes of physical memory free or reclaimable now
};

// Fills `pOut` from sysinfo and the address-space limit. Returns false when the system
// cannot be asked, leaving `pOut` untouched.
bool QueryMemoryStatus(MemoryStatus* pOut);
