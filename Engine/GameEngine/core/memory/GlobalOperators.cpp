// The program's global allocation operators: every new and delete of the process, the
// standard library's included, goes through the engine heap. They never throw; a failed
// allocation is a null result (the build keeps callers' null checks with -fcheck-new).
#include <cstddef>
#include <new>

#include "core/memory/EngineHeap.h"

namespace {
constexpr uint64_t kDefaultAlignment = 16;

void* AllocWithAlignment(std::size_t size, std::align_val_t alignment) {
    const uint64_t align = static_cast<uint64_t>(alignment);
    return EngineHeap::Alloc(size, align > kDefaultAlignment ? align : kDefaultAlignment);
}
}  // namespace

// GCC warns that a replaceable operator new which may return null should be noexcept; these
// must keep the throwing signature to replace the library's, and return null by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wnew-returns-null"

void* operator new(std::size_t size) { return EngineHeap::Alloc(size, kDefaultAlignment); }
void* operator new[](std::size_t size) { return EngineHeap::Alloc(size, kDefaultAlignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return EngineHeap::Alloc(size, kDefaultAlignment); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return EngineHeap::Alloc(size, kDefaultAlignment); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocWithAlignment(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocWithAlignment(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocWithAlignment(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocWithAlignment(size, alignment);
}

#pragma GCC diagnostic pop

void operator delete(void* block) noexcept { EngineHeap::Free(block); }
void operator delete[](void* block) noexcept { EngineHeap::Free(block); }
void operator delete(void* block, std::size_t) noexcept { EngineHeap::Free(block); }
void operator delete[](void* block, std::size_t) noexcept { EngineHeap::Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { EngineHeap::Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { EngineHeap::Free(block); }
void operator delete(void* block, std::align_val_t) noexcept { EngineHeap::Free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { EngineHeap::Free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { EngineHeap::Free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { EngineHeap::Free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { EngineHeap::Free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { EngineHeap::Free(block); }
