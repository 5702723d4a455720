#pragma once
// The lifecycle of an agent module's type description: a module is made only for an agent by
// its attach routine, never through its description (create gives nothing, construct and copy
// do nothing); delete frees one that object data holds.
#include "meta/reflection/descriptions/MetaClassDescription.h"

template <class T>
struct AgentModuleLifecycle {
    static void* Create() { return nullptr; }
    static void Delete(void* pObj) { delete static_cast<T*>(pObj); }
    static void Nothing(void*) {}
    static void NothingCopied(void*, const void*) {}
    static constexpr MetaLifecycleTable kTable{&Create, &Delete, &Nothing, &NothingCopied, &Nothing, nullptr};
};
