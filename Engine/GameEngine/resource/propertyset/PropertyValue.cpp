#include "resource/propertyset/PropertyValue.h"

#include <cstring>

#include "core/memory/EngineHeap.h"

PropertyValue::PropertyValue(const PropertyValue& other) {
    Assign(other.GetData(), other.mpType);
}

PropertyValue& PropertyValue::operator=(const PropertyValue& other) {
    if (this != &other)
        Assign(other.GetData(), other.mpType);
    return *this;
}

void* PropertyValue::GetDataAs(MetaClassDescription* wanted) {
    if (mpType == nullptr || wanted == nullptr)
        return nullptr;
    if (mpType == wanted || (mpType->HasFlag(kMetaClass_ScriptEnum) && wanted->HasFlag(kMetaClass_ScriptEnum)))
        return GetData();
    return nullptr;
}

void PropertyValue::Clear() {
    if (mpType == nullptr)
        return;
    void* data = GetData();
    const bool onHeap = !IsInline();
    mpType->DestroyObject(data);
    if (onHeap)
        EngineHeap::Free(data);
    mpType = nullptr;
    std::memset(mStorage, 0, sizeof(mStorage));
}

bool PropertyValue::Assign(const void* pValue, MetaClassDescription* type) {
    // A value of this very holder may be the source: copy it aside first.
    if (pValue != nullptr && pValue == GetData() && type != nullptr) {
        PropertyValue copy;
        if (!copy.Assign(pValue, type))
            return false;
        return Assign(copy.GetData(), type);
    }
    Clear();
    if (type == nullptr)
        return true;
    if (type->mpLifecycle == nullptr || type->mpLifecycle->mpConstruct == nullptr ||
        (pValue != nullptr && type->mpLifecycle->mpCopyConstruct == nullptr))
        return false;
    void* storage = mStorage;
    if (type->mClassSize > kInlineSize) {
        storage = EngineHeap::Alloc(type->mClassSize, 16);
        if (storage == nullptr)
            return false;
        std::memcpy(mStorage, &storage, sizeof(storage));
    }
    if (pValue != nullptr)
        type->CopyConstructObject(storage, pValue);
    else
        type->ConstructObject(storage);
    mpType = type;
    return true;
}

MetaClassDescription* MetaTypeDescriptor<PropertyValue>::Get() {
    return MetaBuildDescription<PropertyValue>(
        [](MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<PropertyValue>::kTable; });
}
