#pragma once
// A hint that `address` will be read soon. The frame's walks over per-agent objects spread
// through the heap ask for the objects a few places ahead while they work on the current one,
// so that the cache misses of a large game overlap instead of following one another. A hint
// only: the address is never read here, and an address that is not mapped is no fault.
inline void PrefetchForRead(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 0, 3);
#else
    (void)address;
#endif
}
