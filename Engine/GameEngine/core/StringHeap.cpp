#include "core/EngineHeap.h"
#include "core/StringAllocator.h"

// Until the string heap's TLSF area exists, string buffers come straight from the engine heap.
void* StringAllocator::Allocate(size_t size) {
    return EngineHeap::AllocInHeap(size, eHeap_GP2Preferred);
}

void StringAllocator::Deallocate(void* block, size_t) {
    EngineHeap::Free(block);
}
