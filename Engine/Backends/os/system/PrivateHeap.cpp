#include "os/system/PrivateHeap.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Backing {
    void* (*mpMalloc)(size_t) = &std::malloc;
    void* (*mpRealloc)(void*, size_t) = &std::realloc;
    void (*mpFree)(void*) = &std::free;
    const char* mpName = "system";
};

// The address space reserved for the allocator's segments as it loads (mapped, not touched:
// it costs no memory until used). Each thread's blocks come from a segment of their own; from
// this region a segment needs no mapping and trim of its own, and a thread's segments that go
// back at its end are not unmapped, an unmapping whose TLB flushes reach every CPU the program
// runs on. More is mapped as before when a play outgrows it.
constexpr size_t kReservedSegmentBytes = size_t(256) << 20;

void ReserveSegmentRegion(void* library) {
    if (std::getenv("MIMALLOC_RESERVE_OS_MEMORY") != nullptr)
        return;  // the allocator has reserved what the user asked for
    using ReserveFn = int (*)(size_t size, bool commit, bool allowLarge);
    auto reserve = reinterpret_cast<ReserveFn>(dlsym(library, "mi_reserve_os_memory"));
    if (reserve != nullptr)
        reserve(kReservedSegmentBytes, true, false);  // failing, it maps segments one by one
}

// RTLD_LOCAL: the library's own malloc and free stay out of the process's symbol lookup.
Backing LoadBacking() {
    Backing backing;
    if (kSanitized)
        return backing;
    void* library = dlopen("libmimalloc.so.2", RTLD_LOCAL | RTLD_NOW);
    if (library == nullptr)
        return backing;
    auto alloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
    auto realloc = reinterpret_cast<void* (*)(void*, size_t)>(dlsym(library, "mi_realloc"));
    auto release = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
    if (alloc == nullptr || realloc == nullptr || release == nullptr)
        return backing;
    ReserveSegmentRegion(library);
    return Backing{alloc, realloc, release, "mimalloc"};
}

// Chosen once, on the first allocation of the process (static initialisers included), and
// kept to the end: a block is always freed by the allocator that made it.
constinit std::atomic<const Backing*> gpBacking{nullptr};

// Out of line: inlined, the loading made every allocation call save and restore six
// registers around what is otherwise a test and a jump into the allocator.
[[gnu::noinline, gnu::cold]] const Backing& LoadBackingOnce() {
    static const Backing sBacking = LoadBacking();
    gpBacking.store(&sBacking, std::memory_order_release);
    return sBacking;
}

const Backing& GetBacking() {
    const Backing* backing = gpBacking.load(std::memory_order_acquire);
    return backing != nullptr ? *backing : LoadBackingOnce();
}

}  // namespace

void* PrivateHeap::Alloc(size_t size) {
    return GetBacking().mpMalloc(size ? size : 1);
}

void* PrivateHeap::ReAlloc(void* block, size_t size) {
    return GetBacking().mpRealloc(block, size ? size : 1);
}

void PrivateHeap::Free(void* block) {
    GetBacking().mpFree(block);
}

const char* PrivateHeap::GetBackingName() {
    return GetBacking().mpName;
}
