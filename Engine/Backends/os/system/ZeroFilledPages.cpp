#include "os/system/ZeroFilledPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Set by the linker around the executable's zero-filled data.
extern "C" char __bss_start[];
extern "C" char _end[];

bool PopulateZeroFilledData() {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // The first page may also hold initialised data: it is left to fault in as it would.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(__bss_start) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(_end) + page - 1) & ~(page - 1);
    if (end <= first)
        return false;
    return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0;
}
