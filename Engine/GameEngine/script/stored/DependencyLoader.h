#pragma once
// DependencyLoader<1>: the resources a chore or dialog names to be loaded with it, as an
// optional owned list of resource names (a DCArray<String>).
//
// Stored form: a bool "present"; when true, the Symbol of the list's concrete type name and
// the list by that type's operation 74. Reading a list of any other type than
// DCArray<String> is refused with a console message (the loader then holds none).
#include "containers/DCArray.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"

template <int N>
class DependencyLoader;

template <>
class DependencyLoader<1> {
public:
    DependencyLoader() = default;
    // A copy holds its own list: two loaders never share (and so never both delete) one.
    DependencyLoader(const DependencyLoader& other);
    DependencyLoader& operator=(const DependencyLoader& other);
    virtual ~DependencyLoader() { Reset(); }

    // Deletes the held list (operation 59).
    void Reset();
    // The held list, null when there is none.
    DCArray<String>* GetResourceNames() const { return mpResNames; }
    // Takes `names` over (null clears).
    void SetResourceNames(DCArray<String>* names);

private:
    DCArray<String>* mpResNames = nullptr;
};

KV_META_TYPE_NAME(DependencyLoader<1>, "class DependencyLoader<1>")
KV_META_DECLARE_TYPE(DependencyLoader<1>)
