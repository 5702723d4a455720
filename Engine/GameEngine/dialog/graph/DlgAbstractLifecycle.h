#pragma once
// The lifecycle through which the meta system handles the abstract dialog bases (DlgNode,
// DlgChild, DlgChildSet): creating one makes nothing, constructing and copying in place do
// nothing, deleting and destroying go through the virtual destructor, and an object reached
// through the base resolves to its complete object and that object's class.
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/TypeDescription.h"

template <class T>
struct DlgAbstractLifecycle {
    static void* Create() { return nullptr; }
    static void Delete(void* pObj) { delete static_cast<T*>(pObj); }
    static void Ignore(void*) {}
    static void IgnoreCopy(void*, const void*) {}
    static void Destroy(void* pObj) { static_cast<T*>(pObj)->~T(); }
    static void Resolve(void** ppObj, MetaClassDescription** ppClassDesc) {
        auto* object = static_cast<T*>(*ppObj);
        if (object == nullptr)
            return;
        *ppClassDesc = object->GetMetaClassDescription();
        if constexpr (requires { object->GetSelf(); })
            *ppObj = object->GetSelf();
        else
            *ppObj = object->GetMostDerivedObject();
    }

    static constexpr MetaLifecycleTable kTable{&Create, &Delete, &Ignore, &IgnoreCopy, &Destroy, &Resolve};
};

// The lifecycle of a concrete dialog class (a node, a child): made, copied and destroyed by
// its own constructors and destructor, and resolved as its bases are, so that an object
// reached through any of these descriptions answers its complete object and class.
template <class T>
struct DlgConcreteLifecycle {
    using Standard = MetaStandardLifecycle<T>;
    static constexpr MetaLifecycleTable kTable{&Standard::Create,        &Standard::Delete,  &Standard::Construct,
                                               &Standard::CopyConstruct, &Standard::Destroy, &DlgAbstractLifecycle<T>::Resolve};
};
