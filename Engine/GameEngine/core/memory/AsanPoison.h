#pragma once
// Lets AddressSanitizer see inside the engine's own allocators: memory an allocator holds but
// has not handed out (free pool elements, the slack after a heap block) is poisoned, so an
// overrun into it or a use after free is reported as it would be for a malloc block. Without
// AddressSanitizer every call compiles to nothing.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define PLAYHOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAYHOST_ASAN 1
#endif
#endif

#if defined(PLAYHOST_ASAN)
#include <sanitizer/asan_interface.h>

inline void AsanPoison(const void* address, size_t size) { ASAN_POISON_MEMORY_REGION(address, size); }
inline void AsanUnpoison(const void* address, size_t size) { ASAN_UNPOISON_MEMORY_REGION(address, size); }
inline bool AsanIsPoisoned(const void* address) { return __asan_address_is_poisoned(address) != 0; }
#else
inline void AsanPoison(const void*, size_t) {}
inline void AsanUnpoison(const void*, size_t) {}
inline bool AsanIsPoisoned(const void*) { return false; }
#endif
