#pragma once
// Deleting destructors of pooled objects take flags: kDeleteFlag_Free gives the memory back to
// where it came from; kDeleteFlag_CallerMemory marks an object built in memory its creator
// owns, which is then never freed, whatever else the flags say.
#include <cstdint>

enum DeleteFlags : uint32_t {
    kDeleteFlag_Free = 1,
    kDeleteFlag_CallerMemory = 4,
};

// Runs the (virtual) destructor of `object` and frees its memory when `flags` has
// kDeleteFlag_Free without kDeleteFlag_CallerMemory. Null is ignored.
template <class T>
void DeleteWithFlags(T* object, uint32_t flags) {
    if (object == nullptr)
        return;
    if ((flags & kDeleteFlag_Free) != 0 && (flags & kDeleteFlag_CallerMemory) == 0)
        delete object;
    else
        object->~T();
}
