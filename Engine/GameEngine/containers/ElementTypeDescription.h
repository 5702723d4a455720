#pragma once
// The description a container reports for its element, key or value type: the type's own,
// except that every Ptr<U> answers the one description all counted pointers share,
// Ptr<PtrBase>. Null while the meta layer has not described the type.
#include <type_traits>

#include "core/base/Ptr.h"
#include "core/base/TypeDescriptionHook.h"

class PtrBase;

template <typename T>
struct ElementDescriptionType {
    using Type = T;
};
template <typename U>
struct ElementDescriptionType<Ptr<U>> {
    using Type = Ptr<PtrBase>;
};

template <typename T>
MetaClassDescription* GetElementTypeDescription() {
    return GetHookedTypeDescription<typename ElementDescriptionType<std::remove_cvref_t<T>>::Type>();
}
