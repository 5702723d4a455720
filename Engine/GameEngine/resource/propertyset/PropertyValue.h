#pragma once
// One value of any described type, as a property-set key holds it: the type's description
// followed by 40 bytes of storage. A value that fits is built in the storage; a larger one
// lives in a heap block whose address the storage keeps.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "meta/reflection/descriptions/TypeDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"

class PropertyValue {
public:
    static constexpr uint32_t kInlineSize = 40;

    PropertyValue() = default;
    // Copies the other's value (nothing held when it holds none or the copy cannot be made).
    PropertyValue(const PropertyValue& other);
    PropertyValue& operator=(const PropertyValue& other);
    ~PropertyValue() { Clear(); }

    // Destroys the held value, then holds a copy of *pValue, or a default value of `type`
    // when pValue is null. A null type leaves the value empty. False (and empty) when the
    // heap block of a large value cannot be allocated or the type cannot be constructed.
    bool Assign(const void* pValue, MetaClassDescription* type);
    // Destroys the held value (freeing its heap block); the value is then empty.
    void Clear();

    bool HasValue() const { return mpType != nullptr; }
    MetaClassDescription* GetType() const { return mpType; }
    // Address of the held value; null when empty.
    void* GetData() {
        if (mpType == nullptr)
            return nullptr;
        if (IsInline())
            return mStorage;
        return HeapBlock();
    }
    const void* GetData() const { return const_cast<PropertyValue*>(this)->GetData(); }

    // The held value when its type is `wanted`, or when both types carry
    // kMetaClass_ScriptEnum (such types read each other's values); null otherwise.
    void* GetDataAs(MetaClassDescription* wanted);

    // The held value when its type is T's description; null otherwise (no message: a missing
    // or differently typed value is an ordinary answer). The type is read once: every key
    // lookup reads its value here, and after the description getter's call the compiler
    // would read the type again.
    template <class T>
    T* GetValue() {
        MetaClassDescription* const type = mpType;
        if (type == nullptr || type != GetTypeDescription<T>())
            return nullptr;
        return static_cast<T*>(type->mClassSize <= kInlineSize ? static_cast<void*>(mStorage) : HeapBlock());
    }
    template <class T>
    const T* GetValue() const {
        return const_cast<PropertyValue*>(this)->GetValue<T>();
    }

private:
    void* HeapBlock() const {
        void* block = nullptr;
        std::memcpy(&block, mStorage, sizeof(block));
        return block;
    }
    bool IsInline() const { return mpType != nullptr && mpType->mClassSize <= kInlineSize; }

    MetaClassDescription* mpType = nullptr;
    alignas(8) unsigned char mStorage[kInlineSize] = {};
};

// The value member of a property-set key: a plain value holder with no members of its own
// (what it holds is described by the held type).
KV_META_CLASS_NAME(PropertyValue)
KV_META_DECLARE_TYPE(PropertyValue)
