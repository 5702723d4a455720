#pragma once
// Material sets built in memory for the material tests: sets cached under a name, material
// data attached as a read set would attach it, and a two-parameter variant.
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/material/K3MaterialData.h"
#include "render/overlay/BlendMode.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"

namespace materialtest {

inline Handle<PropertySet> MakeSet(const char* name) {
    return Handle<PropertySet>(HandleObjectCache::Get()->AddGeneratedObject(new PropertySet,
                                                                            GetTypeDescription<PropertySet>(),
                                                                            Symbol(name), false));
}

inline void AddParent(const Handle<PropertySet>& child, const Handle<PropertySet>& parent) {
    child.GetObject()->AddParent(parent, false, true, false, false);
}

// Stores `data` under "__K3MaterialData__" of `set` and attaches it; the stored value.
inline K3MaterialData* AttachMaterial(const Handle<PropertySet>& set, const K3MaterialData& data) {
    PropertySet* object = set.GetObject();
    object->SetKeyValue(Symbol("__K3MaterialData__"), data);
    K3MaterialData* stored = object->GetKeyValue<K3MaterialData>(Symbol("__K3MaterialData__"), false);
    stored->OnAttachedToSet(object);
    return stored;
}

inline BlendMode Blend(int32_t mode) {
    BlendMode value;
    value.mVal = mode;
    return value;
}

inline K3MaterialParameter* AddParameter(K3MaterialCompiledData& variant, const char* key, int32_t propertyType,
                                         int32_t valueType, int32_t offset) {
    K3MaterialParameter* p = variant.mParameters.AddElement();
    p->mName = Symbol(key);
    p->mPropertyType = propertyType;
    p->mValueType = valueType;
    p->mScalarOffset[1] = offset;
    return p;
}

}  // namespace materialtest
