#include "os/system/PrivateHeap.h"

#include <dlfcn.h>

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
    return Backing{alloc, realloc, release, "mimalloc"};
}

// Chosen once, on the first allocation of the process (static initialisers included), and
// kept to the end: a block is always freed by the allocator that made it.
const Backing& GetBacking() {
    static const Backing sBacking = LoadBacking();
    return sBacking;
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
