// Reads of material property sets.
#include "render/material/MaterialPropertyAccessors.h"

#include <vector>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/material/K3MaterialData.h"
#include "render/material/MaterialSystemTables.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/BlendMode.h"

namespace {

// The value of `key` (parents searched) as `type`, or null.
void* MatAccessorTypedKey(PropertySet* set, const Symbol& key, MetaClassDescription* type) {
    // A null set counts as a missing key, so the typed getters below need no null test of their
    // own.
    if (set == nullptr)
        return nullptr;
    PropertySet::KeyInfo* info = nullptr;
    set->FindKeyInfo(key, &info, nullptr, PropertySet::eFindSearchParents);
    // A key that holds another type ends as null here, the same as no key at all; callers can't
    // tell the two apart.
    return info != nullptr ? info->mValue.GetDataAs(type) : nullptr;
}

// Depth-first walk over a set and its parents. `set` must not be null, since its parent list is
// read without a test; both callers check first. `visited` is shared by the whole walk, so a
// parent reached by two routes is read once.
void MatAccessorCollectAt(Set<Symbol>& names, PropertySet* set, uint32_t options,
                          std::vector<const PropertySet*>& visited) {
    for (const PropertySet* seen : visited)
        if (seen == set)
            return;
    // Recorded before the parents are walked, so that a set that reaches itself through its
    // parents stops at the scan above instead of recursing forever.
    visited.push_back(set);
    // The search includes parents, so a set without data of its own works on inherited data. Its
    // parent then yields the same keys again, which the name set absorbs.
    if (K3MaterialData* data = FindMaterialData(set)) {
        // Names come from each compiled block, whichever variants are in use.
        for (const K3MaterialCompiledData& block : data->mCompiledData) {
            if ((options & 3u) != 0)
                for (const K3MaterialTexture& texture : block.mTextures) {
                    if ((options & 2u) != 0)
                        names.insert(texture.mName);
                    if ((options & 1u) != 0) {
                        // The texture's key is itself a property holding a texture handle. The
                        // lookup starts at `set`, so a child's override is found before its
                        // parent's value.
                        auto* handle = static_cast<Handle<K3Texture>*>(
                            MatAccessorTypedKey(set, texture.mName, GetTypeDescription<Handle<K3Texture>>()));
                        if (handle != nullptr && handle->GetHandleObjectInfo() != nullptr)
                            names.insert(handle->GetObjectName());
                    }
                }
            if ((options & 4u) != 0)
                for (const K3MaterialParameter& parameter : block.mParameters)
                    names.insert(parameter.mName);
            if ((options & 8u) != 0)
                for (const K3MaterialStaticParameter& parameter : block.mStaticParameters)
                    names.insert(parameter.mName);
        }
    }
    // Parents are walked even when this set had no material data. A parent whose handle yields no
    // object is skipped.
    for (const PropertySet::ParentInfo& parent : set->GetParentList())
        if (PropertySet* object = parent.mhParent.GetObject())
            MatAccessorCollectAt(names, object, options, visited);
}

}  // namespace

Handle<PropertySet> GetMaterialModuleHandle() {
    Handle<PropertySet> handle;
    handle.SetObject(Symbol("module_material.prop"));
    return handle;
}

// The fallback 0 is also the number registered for Unlit, so a missing setting reads as Unlit and
// not as Default, which is -1.
int32_t GetMaterialLightModel(PropertySet* set) {
    auto* value = static_cast<EnumK3MaterialLightModelType*>(
        MatAccessorTypedKey(set, Symbol("Material - Light Model"), GetTypeDescription<EnumK3MaterialLightModelType>()));
    return value != nullptr ? value->mVal : 0;
}

// The fallback 0 falls into class 0 of GetBlendModeClass.
int32_t GetMaterialBlendMode(PropertySet* set) {
    auto* value = static_cast<BlendMode*>(MatAccessorTypedKey(set, Symbol("Material - Blend Mode"), GetTypeDescription<BlendMode>()));
    return value != nullptr ? value->mVal : 0;
}

int32_t GetMaterialBlendMode(const Handle<PropertySet>& holder) { return GetMaterialBlendMode(holder.GetObject()); }

float GetMaterialGlossExponent(PropertySet* set) {
    auto* value = static_cast<float*>(MatAccessorTypedKey(set, Symbol("Material - Gloss Exponent"), GetTypeDescription<float>()));
    return value != nullptr ? *value : 0.0f;
}

K3MaterialData* FindMaterialData(PropertySet* set) { return GetMaterialData(set); }

K3MaterialData* FindMaterialData(const Handle<PropertySet>& holder) { return GetMaterialData(holder.GetObject()); }

// A key that is present but holds no value gives null too.
void* GetMaterialDataValue(PropertySet* set) {
    PropertySet::KeyInfo* info = FindOwnMaterialDataKey(set);
    return info != nullptr && info->mValue.HasValue() ? info->mValue.GetData() : nullptr;
}

void* GetMaterialDataValue(const Handle<PropertySet>& holder) { return GetMaterialDataValue(holder.GetObject()); }

// Looks at direct parents only and returns the first match in list order; no match or a null set
// gives an empty handle. The object info is tested before the name is asked for.
Handle<PropertySet> FindParentByName(PropertySet* set, const Symbol& name) {
    if (set != nullptr)
        for (const PropertySet::ParentInfo& parent : set->GetParentList())
            if (parent.mhParent.GetHandleObjectInfo() != nullptr && parent.mhParent.GetObjectName() == name)
                return parent.mhParent;
    return Handle<PropertySet>();
}

// Words are only ORed in, so the caller zeroes `mask` before the first call and can then gather
// several holders into it.
void AccumulateMaterialPassMasks(uint32_t mask[5], const Handle<PropertySet>& holder, uint32_t selection) {
    PropertySet* set = holder.GetObject();
    // Only a value of the material type is read as one.
    if (set == nullptr || GetMaterialDataValue(set) == nullptr)
        return;
    // The key can be dereferenced directly, because the value test above has already found it on
    // this same set.
    auto* data = FindOwnMaterialDataKey(set)->mValue.GetValue<K3MaterialData>();
    if (data == nullptr)
        return;
    // A selection of 5 takes blocks 0 and 2; bits at kVariantCount and above are ignored.
    for (int32_t i = 0; i < K3MaterialData::kVariantCount; ++i) {
        if ((selection & (1u << i)) == 0)
            continue;
        const K3MaterialCompiledData& block = data->mCompiledData[i];
        // The 16 passes fit into one 32-bit word, while the 43 channels and 35 inputs take two
        // each.
        mask[0] |= block.mMaterialPasses.mWords[0];
        mask[1] |= block.mMaterialChannels.mWords[0];
        mask[2] |= block.mMaterialChannels.mWords[1];
        mask[3] |= block.mShaderInputs.mWords[0];
        mask[4] |= block.mShaderInputs.mWords[1];
    }
}

// `names` is not cleared, so results of several sets can be gathered in one container.
void CollectMaterialDependencies(Set<Symbol>& names, PropertySet* set, uint32_t options) {
    if (set == nullptr)
        return;
    std::vector<const PropertySet*> visited;
    MatAccessorCollectAt(names, set, options, visited);
}
