#pragma once
// A material's compiled description: the value of the key "__K3MaterialData__" of the
// material's property set. Holds two compiled variants (0 for technique level 0, 1 for the
// others), the runtime-property table that renames material keys so agents can override them,
// the cached light model, normal space and blend mode, and the list of instances built on it.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/base/Flags.h"
#include "core/callbacks/Callbacks.h"
#include "core/text/Symbol.h"
#include "render/material/K3MaterialCompiledData.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

class K3MaterialInstance;

// A material set with this property flag builds its runtime property set when it is read.
inline constexpr int32_t kMaterialSetBuildsRuntimeSet = 0x4000000;

class K3MaterialData {
public:
    static constexpr int32_t kVariantCount = 2;
    static constexpr int32_t kDoubleSidedNormalsFlag = 0x2;

    K3MaterialData() = default;
    // A copy holds the stored members and the cached settings; it has no owner, runtime set,
    // instances or listeners of its own.
    K3MaterialData(const K3MaterialData& other);
    K3MaterialData& operator=(const K3MaterialData& other);
    ~K3MaterialData();

    // Stored members.
    Symbol mMaterialName;
    Symbol mRuntimePropertiesName;
    Symbol mLegacyRenderTextureProperty;
    Symbol mLegacyBlendModeRuntimeProperty;
    DCArray<K3MaterialRuntimeProperty> mRuntimeProperties;  // sorted by the Symbol's value
    Flags mFlags;
    int32_t mVersion = 0;  // the serialiser stores 1
    K3MaterialCompiledData mCompiledData[kVariantCount];

    // Cached from the owner set when attached.
    int32_t mLightModel = -1;
    int32_t mNormalSpace = 0;
    int32_t mBlendMode = -1;

    PropertySet* GetOwnerSet() const { return mpOwnerSet; }
    const HandleLock<PropertySet>& GetRuntimeSet() const { return mhRuntimeSet; }
    K3MaterialCompiledData* GetVariant(int32_t variant) {
        return variant >= 0 && variant < kVariantCount ? &mCompiledData[variant] : nullptr;
    }

    // Operation 79: the set finished reading with this value in it.
    void OnAttachedToSet(PropertySet* set);
    void RefreshCachedValues();
    // The runtime name the material maps `key` to, or the empty Symbol.
    Symbol FindRuntimeProperty(const Symbol& key, bool searchParents) const;
    // The texture of `variant` named `textureName`, here or in the parent materials.
    const K3MaterialTexture* FindTextureByName(const Symbol& textureName, int32_t variant) const;
    // This material's runtime set and those of its nested materials (each once).
    void CollectMaterialSets(Set<Handle<PropertySet>>& sets, int32_t variant) const;
    // Empties both variants.
    void Clear();

    // The instance list (links are the instances' first two fields).
    void LinkInstance(K3MaterialInstance* instance);
    void UnlinkInstance(K3MaterialInstance* instance);
    int32_t GetInstanceCount() const { return mInstanceCount; }
    K3MaterialInstance* GetFirstInstance() const { return mpFirstInstance; }

    static int Serialize(K3MaterialData* data, MetaStream* stream);

private:
    void BuildRuntimeSet();
    bool AcquireRuntimeSet();
    void ReleaseRuntimeSet();

    PropertySet* mpOwnerSet = nullptr;
    HandleLock<PropertySet> mhRuntimeSet;
    int32_t mInstanceCount = 0;
    K3MaterialInstance* mpFirstInstance = nullptr;
    K3MaterialInstance* mpLastInstance = nullptr;
    Callbacks mNestedChangeCallbacks;
};

// The record of the own key "__K3MaterialData__" of `set` (inherited keys are not made local);
// null when the set has none.
PropertySet::KeyInfo* FindOwnMaterialDataKey(PropertySet* set);

// The material data of `set`: its own "__K3MaterialData__" (null when of another type), else
// the first found in its parents, depth-first (parents loaded on demand).
K3MaterialData* GetMaterialData(PropertySet* set);

// With `nestedIndex` below 0 true and both unchanged; else the nested material of `variant`
// replaces both. False when its handle is empty, it does not load or holds no material data.
bool ResolveNestedMaterial(K3MaterialData*& data, PropertySet*& set, int32_t nestedIndex, int32_t variant);

KV_META_CLASS_NAME(K3MaterialData)
KV_META_DECLARE_TYPE(K3MaterialData)
