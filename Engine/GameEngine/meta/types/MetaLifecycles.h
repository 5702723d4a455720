#pragma once
// Lifecycle tables beside the standard one (meta/TypeDescription.h) for types whose objects
// are not copied or not made through their descriptions.
#include "meta/reflection/descriptions/TypeDescription.h"

// The standard lifecycle without copying, for objects never copied by value through their description
// (resources, GPU objects): a copy starts as a default object, so destroying it is sound.
template <class T>
struct MetaUncopiedLifecycle {
    static void CopyConstruct(void* p, const void*) { MetaStandardLifecycle<T>::Construct(p); }
    static constexpr MetaLifecycleTable kTable{&MetaStandardLifecycle<T>::Create, &MetaStandardLifecycle<T>::Delete,
                                               &MetaStandardLifecycle<T>::Construct, &CopyConstruct,
                                               &MetaStandardLifecycle<T>::Destroy, nullptr};
};

// Objects made only by their owners (agents by scenes, nodes by agents): creating one through
// the description answers null, and the other entries do nothing.
struct MetaOwnerMadeLifecycle {
    static void* Create() { return nullptr; }
    static void Ignore(void*) {}
    static void IgnoreCopy(void*, const void*) {}
    static constexpr MetaLifecycleTable kTable{&Create, &Ignore, &Ignore, &IgnoreCopy, &Ignore, nullptr};
};
