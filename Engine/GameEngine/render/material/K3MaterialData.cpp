// Material data: its storage, load checks, cached settings, runtime property set and the
// searches over nested and parent materials.
#include "render/material/K3MaterialData.h"

#include <cstddef>
#include <map>
#include <vector>

#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/material/K3MaterialImportTypes.h"
#include "render/material/K3MaterialInstance.h"
#include "render/material/MaterialPropertyAccessors.h"
#include "render/material/MaterialSystemTables.h"
#include "render/overlay/BlendMode.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceAddress.h"

namespace {

// Reads a material's compiled data, derives cached settings and a runtime property set from the
// property set that owns it, and answers lookups that fall back to parent materials. Loading takes
// two steps: Serialize fills and checks the stored members, then the attach operation hands over
// the owner set, which RefreshCachedValues and BuildRuntimeSet work from. Before the second step
// there is no owner, so lookups by key or texture name see just this material's own tables.
// Searches over parents are bounded by a depth count, while the walk over nested materials keeps a
// visited list. Instances sit in a linked list that the destructor takes apart.
constexpr Symbol MatDatakKeyLightModel("Material - Light Model");
constexpr Symbol MatDatakKeyNormalSpace("Material - Normal Space");
constexpr Symbol MatDatakKeyBlendMode("Material - Blend Mode");
constexpr Symbol MatDatakKeyDoubleSidedNormals("Material - Double Sided Normals");

// Parent and nesting chains of material files are short; this bounds a damaged one.
constexpr int32_t MatDatakMaxMaterialDepth = 32;

// The value of `key` in `set` or its parents when it has `T`'s type (enum wrappers read as
// their 32-bit value), else `fallback`.
template <class T>
int32_t MatDataReadEnumKey(PropertySet* set, const Symbol& key, int32_t fallback) {
    PropertySet::KeyInfo* info = nullptr;
    set->FindKeyInfo(key, &info, nullptr, PropertySet::eFindSearchParents);
    if (info == nullptr)
        return fallback;
    const T* value = static_cast<const T*>(info->mValue.GetDataAs(GetTypeDescription<T>()));
    return value != nullptr ? value->mVal : fallback;
}

// Parents whose set does not resolve are left out, so callers use the pointers without a null
// check. The result follows parent order, which decides which parent wins in the searches below.
// It holds raw pointers and no handles, so use it at once rather than store it.
std::vector<PropertySet*> MatDataLoadedParents(const PropertySet* set) {
    std::vector<PropertySet*> parents;
    for (const PropertySet::ParentInfo& parent : set->GetParentList())
        if (PropertySet* object = parent.mhParent.GetObject())
            parents.push_back(object);
    return parents;
}

K3MaterialData* GetMaterialDataAt(PropertySet* set, int32_t depth) {
    // The first call has depth 0 and depth 32 is still searched, so a path covers at most 33 sets
    // even when parents form a loop.
    if (set == nullptr || depth > MatDatakMaxMaterialDepth)
        return nullptr;
    // A set's own key ends the search whatever it holds: with a value of another type the null
    // result is returned and the parents are not asked.
    if (PropertySet::KeyInfo* own = FindOwnMaterialDataKey(set))
        return own->mValue.GetValue<K3MaterialData>();
    for (PropertySet* parent : MatDataLoadedParents(set))
        if (K3MaterialData* found = GetMaterialDataAt(parent, depth + 1))
            return found;
    return nullptr;
}

// Inherited runtime properties: `data`'s table, then those of its owner's parents; the first
// entry of a key stays.
void MatDataCollectInherited(const K3MaterialData* data, std::map<uint64_t, Symbol>& map, int32_t depth) {
    if (data == nullptr || depth > MatDatakMaxMaterialDepth)
        return;
    // A material's own table goes in before those of its parents, and emplace leaves an existing
    // entry alone, so the nearer mapping wins. If a child maps K to A and its parent maps K to B,
    // the map keeps K to A.
    for (const K3MaterialRuntimeProperty& property : data->mRuntimeProperties)
        map.emplace(property.mName.GetCRC(), property.mRuntimeName);
    if (data->GetOwnerSet() == nullptr)
        return;
    // GetMaterialData climbs by itself, so a parent set without material data stands for the first
    // ancestor that has some.
    for (PropertySet* parent : MatDataLoadedParents(data->GetOwnerSet()))
        MatDataCollectInherited(GetMaterialData(parent), map, depth + 1);
}

// The own key `key` of `source` (or of its parents) copied into `target` as `name`.
void MatDataCopyKeyInto(PropertySet* source, const Symbol& key, bool searchParents, PropertySet* target,
                        const Symbol& name) {
    PropertySet::KeyInfo* info = nullptr;
    source->FindKeyInfo(key, &info, nullptr, searchParents ? PropertySet::eFindSearchParents : 0);
    // A missing key or one without a value leaves the target as it is, so a value the target
    // inherits under `name` stays visible.
    if (info == nullptr || !info->mValue.HasValue())
        return;
    target->SetKeyValue(name, info->mValue.GetData(), info->mValue.GetType(), true);
}

// Looks in the material's own table first, then depth-first through the parents of its owner set.
// An empty Symbol means no mapping was found.
Symbol FindRuntimePropertyAt(const K3MaterialData* data, const Symbol& key, bool searchParents, int32_t depth) {
    if (data == nullptr || depth > MatDatakMaxMaterialDepth)
        return Symbol();
    // Lower-bound search, which relies on the table being sorted by CRC. With CRCs 10, 20, 30 and
    // key 20: mid 1 moves high to 1, mid 0 moves low to 1, and the loop ends on index 1. For key
    // 40 low ends at 3, one past the last entry.
    int32_t low = 0;
    int32_t high = data->mRuntimeProperties.GetSize();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (data->mRuntimeProperties[mid].mName.GetCRC() < key.GetCRC())
            low = mid + 1;
        else
            high = mid;
    }
    // The search yields the first entry not below the key, which may be a different key or the end
    // of the table, so both are tested before it is used.
    if (low < data->mRuntimeProperties.GetSize() && data->mRuntimeProperties[low].mName == key)
        return data->mRuntimeProperties[low].mRuntimeName;
    if (!searchParents || data->GetOwnerSet() == nullptr)
        return Symbol();
    for (PropertySet* parent : MatDataLoadedParents(data->GetOwnerSet())) {
        const Symbol found = FindRuntimePropertyAt(GetMaterialData(parent), key, true, depth + 1);
        // An empty result from one parent does not end the search; the next parent is tried.
        if (!found.IsEmpty())
            return found;
    }
    return Symbol();
}

// The same variant index is used at each level, so a texture found in a parent comes from that
// parent's matching variant. The pointer refers to an element of the array in the owning material
// and lasts only as long as that array is left unchanged.
const K3MaterialTexture* FindTextureAt(const K3MaterialData* data, const Symbol& name, int32_t variant, int32_t depth) {
    if (data == nullptr || depth > MatDatakMaxMaterialDepth || variant < 0 || variant >= K3MaterialData::kVariantCount)
        return nullptr;
    for (const K3MaterialTexture& texture : data->mCompiledData[variant].mTextures)
        if (texture.mTextureName == name)
            return &texture;
    if (data->GetOwnerSet() == nullptr)
        return nullptr;
    for (PropertySet* parent : MatDataLoadedParents(data->GetOwnerSet()))
        if (const K3MaterialTexture* found = FindTextureAt(GetMaterialData(parent), name, variant, depth + 1))
            return found;
    return nullptr;
}

// `variant` indexes the compiled data unchecked, so the caller must have tested its range.
// `visited` is shared by the whole walk: it ends cycles and also keeps a material reached by two
// routes from being walked twice.
void CollectSetsAt(const K3MaterialData* data, Set<Handle<PropertySet>>& sets, int32_t variant,
                   std::vector<const K3MaterialData*>& visited) {
    for (const K3MaterialData* seen : visited)
        if (seen == data)
            return;  // a nested cycle
    visited.push_back(data);
    // A material without a runtime set adds nothing itself, but its nested materials are still
    // walked.
    if (data->GetRuntimeSet().GetHandleObjectInfo() != nullptr)
        sets.insert(Handle<PropertySet>(data->GetRuntimeSet()));
    for (const K3MaterialNestedMaterial& nested : data->mCompiledData[variant].mNestedMaterials)
        if (const K3MaterialData* inner = GetMaterialData(nested.mhMaterial.GetObject()))
            CollectSetsAt(inner, sets, variant, visited);
}

// Adapts the untyped signature of a meta operation to Serialize; the user data must be the
// MetaStream.
int SerializeMaterialData(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    return K3MaterialData::Serialize(static_cast<K3MaterialData*>(pObj), static_cast<MetaStream*>(pUserData));
}

int MaterialDataAttached(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The user data is read through this layout, so the order and types of the fields must match
    // what the sender of the operation passes.
    struct AttachArgs {
        PropertySet* mpSet;
        MetaStream* mpStream;
    };
    auto* args = static_cast<AttachArgs*>(pUserData);
    static_cast<K3MaterialData*>(pObj)->OnAttachedToSet(args != nullptr ? args->mpSet : nullptr);
    return eMetaOp_Succeed;
}

}  // namespace

PropertySet::KeyInfo* FindOwnMaterialDataKey(PropertySet* set) {
    PropertySet::KeyInfo* info = nullptr;
    if (set != nullptr)
        set->FindKeyInfo(Symbol("__K3MaterialData__"), &info, nullptr, 0);
    return info;
}

K3MaterialData* GetMaterialData(PropertySet* set) { return GetMaterialDataAt(set, 0); }

// Both references are written only after every check has passed, so on failure the caller still
// holds the outer material. A negative index succeeds before `data` is looked at, even when it is
// null.
bool ResolveNestedMaterial(K3MaterialData*& data, PropertySet*& set, int32_t nestedIndex, int32_t variant) {
    if (nestedIndex < 0)
        return true;
    if (data == nullptr || variant < 0 || variant >= K3MaterialData::kVariantCount)
        return false;
    const DCArray<K3MaterialNestedMaterial>& nested = data->mCompiledData[variant].mNestedMaterials;
    if (nestedIndex >= nested.GetSize() || nested[nestedIndex].mhMaterial.GetHandleObjectInfo() == nullptr)
        return false;
    // The nested set may inherit its material data. Then `set` becomes the nested set while `data`
    // belongs to one of its ancestors, so `data->GetOwnerSet()` need not equal `set`.
    PropertySet* nestedSet = nested[nestedIndex].mhMaterial.GetObject();
    K3MaterialData* nestedData = nestedSet != nullptr ? GetMaterialData(nestedSet) : nullptr;
    if (nestedData == nullptr)
        return false;
    data = nestedData;
    set = nestedSet;
    return true;
}

K3MaterialData::K3MaterialData(const K3MaterialData& other) { *this = other; }

// Owner, runtime set, instance list and callbacks are left out on purpose: the target keeps its
// own. Copying the list pointers would make two materials claim the same instances. A new stored
// member or cached setting has to be added here by hand.
K3MaterialData& K3MaterialData::operator=(const K3MaterialData& other) {
    if (this == &other)
        return *this;
    mMaterialName = other.mMaterialName;
    mRuntimePropertiesName = other.mRuntimePropertiesName;
    mLegacyRenderTextureProperty = other.mLegacyRenderTextureProperty;
    mLegacyBlendModeRuntimeProperty = other.mLegacyBlendModeRuntimeProperty;
    mRuntimeProperties = other.mRuntimeProperties;
    mFlags = other.mFlags;
    mVersion = other.mVersion;
    for (int32_t v = 0; v < kVariantCount; ++v)
        mCompiledData[v] = other.mCompiledData[v];
    mLightModel = other.mLightModel;
    mNormalSpace = other.mNormalSpace;
    mBlendMode = other.mBlendMode;
    return *this;
}

K3MaterialData::~K3MaterialData() {
    // Instances still built on this material lose it rather than keep a dangling pointer; their
    // sets are not touched (the material's own set may be going down with it).
    while (mpFirstInstance != nullptr) {
        K3MaterialInstance* instance = mpFirstInstance;
        // Unlinking moves mpFirstInstance on to the next instance, which is what lets the loop
        // end.
        UnlinkInstance(instance);
        instance->mpMaterialData = nullptr;
        instance->mVariant = K3MaterialInstance::kNotSetUp;
    }
    Clear();
    ReleaseRuntimeSet();
    mpOwnerSet = nullptr;
}

void K3MaterialData::ReleaseRuntimeSet() {
    if (mhRuntimeSet.GetHandleObjectInfo() == nullptr)
        return;
    // The local copy still names the cache entry after the member is cleared, so the unload and
    // flush below run when this material no longer holds the set. The flush also runs for an entry
    // that is not loaded; without a cache only the member is cleared.
    HandleBase runtime(mhRuntimeSet);
    mhRuntimeSet.Clear();
    if (HandleObjectCache* cache = HandleObjectCache::Get()) {
        if (runtime.IsLoaded())
            cache->UnloadHandle(runtime);
        cache->FlushHandle(runtime);
    }
}

// Also resets the flags, including the double-sided bit that RefreshCachedValues sets. Names, the
// runtime-property table, cached enum values and the instance list stay.
void K3MaterialData::Clear() {
    for (K3MaterialCompiledData& variant : mCompiledData)
        variant.Clear();
    mFlags = Flags();
}

// Appends at the tail, so the list keeps the order of linking. The instance must not be in a list
// already, because its old links are overwritten without being repaired.
void K3MaterialData::LinkInstance(K3MaterialInstance* instance) {
    instance->mpPrev = mpLastInstance;
    instance->mpNext = nullptr;
    if (mpLastInstance != nullptr)
        mpLastInstance->mpNext = instance;
    else
        mpFirstInstance = instance;
    mpLastInstance = instance;
    ++mInstanceCount;
}

// A missing neighbour means the instance is at that end, so the list's own end pointer is changed
// instead. Unlinking A from A, B makes B the first and clears B's mpPrev. An instance with both
// links null counts as the sole element, so pass only one that is linked here.
void K3MaterialData::UnlinkInstance(K3MaterialInstance* instance) {
    (instance->mpPrev != nullptr ? instance->mpPrev->mpNext : mpFirstInstance) = instance->mpNext;
    (instance->mpNext != nullptr ? instance->mpNext->mpPrev : mpLastInstance) = instance->mpPrev;
    instance->mpPrev = nullptr;
    instance->mpNext = nullptr;
    --mInstanceCount;
}

// Reads or writes the registered members, then a count, then an index and a compiled variant for
// each. A full write therefore gives 2, 0, variant 0, 1, variant 1 after the members.
int K3MaterialData::Serialize(K3MaterialData* data, MetaStream* stream) {
    if (stream->IsWriting())
        data->mVersion = 1;
    int result = ::MetaOperation_Serialize(data, GetTypeDescription<K3MaterialData>(), nullptr, stream);
    if (result != eMetaOp_Succeed)
        return result;
    uint32_t count = kVariantCount;
    if (!stream->SerializeUInt(&count))
        return eMetaOp_Fail;
    // Checked before the loop so that a damaged count cannot drive it. Fewer than two is accepted,
    // and a variant that the stream does not name keeps its present contents.
    if (!stream->IsWriting() && count > uint32_t(kVariantCount)) {
        ConsolePrintf("Material '%s' refused: %u compiled variants, at most 2\n", SymbolTable::NameOf(data->mMaterialName).c_str(),
                      count);
        return eMetaOp_Fail;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // When writing, this is the loop counter; when reading, the stream replaces it. A stream
        // with count 1 and index 1 fills only variant 1.
        uint32_t index = i;
        if (!stream->SerializeUInt(&index))
            return eMetaOp_Fail;
        if (index >= uint32_t(kVariantCount)) {
            ConsolePrintf("Material '%s' refused: compiled variant index %u outside 0-1\n",
                          SymbolTable::NameOf(data->mMaterialName).c_str(), index);
            return eMetaOp_Fail;
        }
        if ((result = Meta_Serialize(stream, &data->mCompiledData[index])) != eMetaOp_Succeed)
            return result;
    }
    for (int32_t v = 0; v < kVariantCount; ++v) {
        // Lookups are rebuilt for both variants, stored or not, and before Validate runs on the
        // result. Validation is for reading only.
        data->mCompiledData[v].RebuildLookups();
        if (!stream->IsWriting() && !data->mCompiledData[v].Validate(SymbolTable::NameOf(data->mMaterialName).c_str(), v)) {
            // One bad variant empties both, so no half-valid material remains after the failure.
            data->Clear();
            return eMetaOp_Fail;
        }
    }
    return eMetaOp_Succeed;
}

// A null set removes the owner; the cached values then stay as they were, because the refresh
// returns at once.
void K3MaterialData::OnAttachedToSet(PropertySet* set) {
    mpOwnerSet = set;
    RefreshCachedValues();
}

// Takes the settings from the owner set or its parents. A key that is absent or of another type
// gives -1 for light model and blend mode, and 0, tangent space, for the normal space. Call it
// again after those keys change, since the cached copies do not follow them.
void K3MaterialData::RefreshCachedValues() {
    if (mpOwnerSet == nullptr)
        return;
    mLightModel = MatDataReadEnumKey<EnumK3MaterialLightModelType>(mpOwnerSet, MatDatakKeyLightModel, -1);
    mNormalSpace = MatDataReadEnumKey<EnumK3MaterialNormalSpaceType>(mpOwnerSet, MatDatakKeyNormalSpace, 0);
    mBlendMode = MatDataReadEnumKey<BlendMode>(mpOwnerSet, MatDatakKeyBlendMode, -1);
    // The key overrides the stored flag in both directions: an absent key clears a bit that was
    // loaded as set.
    const bool* doubleSided = mpOwnerSet->GetKeyValue<bool>(MatDatakKeyDoubleSidedNormals, true);
    if (doubleSided != nullptr && *doubleSided)
        mFlags.Set(kDoubleSidedNormalsFlag);
    else
        mFlags.Clear(kDoubleSidedNormalsFlag);
    if (mpOwnerSet->mPropertyFlags.Test(kMaterialSetBuildsRuntimeSet))
        BuildRuntimeSet();
}

// Makes mhRuntimeSet refer to a usable set: the one already held, else one the cache knows under
// the runtime name, else a new one. Returns false without a cache or when no object results.
bool K3MaterialData::AcquireRuntimeSet() {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return false;
    const ResourceAddress address(mRuntimePropertiesName, ResourceAddress::eScheme_Cache);
    if (mhRuntimeSet.GetHandleObjectInfo() == nullptr)
        mhRuntimeSet = cache->FindHandle(address);
    if (PropertySet* existing = mhRuntimeSet.GetObject()) {
        existing->ReleaseParentHooks(0);
        return true;
    }
    // The new set is handed to the cache under the runtime name, so a later lookup by that address
    // can find it and need not create a second one.
    auto* runtime = new PropertySet;
    runtime->mPropertyFlags.Set(eNotParentReference);
    mhRuntimeSet = cache->AddGeneratedObject(runtime, GetTypeDescription<PropertySet>(), mRuntimePropertiesName, false);
    return mhRuntimeSet.GetObject() != nullptr;
}

// Fills the runtime set with this material's values under their runtime names and links it to the
// parents' runtime sets. Say a parent maps A to X and B to Y, and this material maps A to Z. A is
// copied as Z. B is copied as Y only if the owner set has its own B; otherwise Y is left to the
// parent's runtime set.
void K3MaterialData::BuildRuntimeSet() {
    if (!AcquireRuntimeSet())
        return;
    PropertySet* runtime = mhRuntimeSet.GetObject();
    std::map<uint64_t, Symbol> inherited;
    std::map<uint64_t, Symbol> names;  // key CRC -> key, to copy the inherited keys
    for (PropertySet* parent : MatDataLoadedParents(mpOwnerSet)) {
        K3MaterialData* data = GetMaterialData(parent);
        // A parent chain that leads back to this material is skipped, which keeps the runtime set
        // from becoming its own parent.
        if (data == nullptr || data == this)
            continue;
        // Mappings are gathered even from a parent that has no runtime set; only the link below
        // needs one.
        MatDataCollectInherited(data, inherited, 0);
        if (data->mhRuntimeSet.GetHandleObjectInfo() != nullptr)
            runtime->AddParent(Handle<PropertySet>(data->mhRuntimeSet), false, true, false, false);
    }
    for (const K3MaterialRuntimeProperty& property : mRuntimeProperties) {
        // An own mapping replaces the inherited one, so the key is not copied a second time under
        // the parent's runtime name.
        inherited.erase(property.mName.GetCRC());
        MatDataCopyKeyInto(mpOwnerSet, property.mName, true, runtime, property.mRuntimeName);
    }
    // Parents are not searched here: only values that the owner set overrides itself are copied.
    // The key is rebuilt from its CRC, which is all the map stores.
    for (const auto& [key, runtimeName] : inherited)
        MatDataCopyKeyInto(mpOwnerSet, Symbol(key), false, runtime, runtimeName);
    // Written last, so it replaces a value copied above under the same runtime name.
    if (!mLegacyBlendModeRuntimeProperty.IsEmpty()) {
        BlendMode mode;
        mode.mVal = BlendMode::eBlendMode_Default;
        runtime->SetKeyValue(mLegacyBlendModeRuntimeProperty, mode, true);
    }
}

Symbol K3MaterialData::FindRuntimeProperty(const Symbol& key, bool searchParents) const {
    return FindRuntimePropertyAt(this, key, searchParents, 0);
}

const K3MaterialTexture* K3MaterialData::FindTextureByName(const Symbol& textureName, int32_t variant) const {
    return FindTextureAt(this, textureName, variant, 0);
}

// The range check here covers the whole walk, which uses the same variant at each nesting level.
// An invalid variant leaves `sets` unchanged, and existing entries in it are kept.
void K3MaterialData::CollectMaterialSets(Set<Handle<PropertySet>>& sets, int32_t variant) const {
    if (variant < 0 || variant >= kVariantCount)
        return;
    std::vector<const K3MaterialData*> visited;
    CollectSetsAt(this, sets, variant, visited);
}

// Describes the stored members and hooks up the two operations that drive loading. The compiled
// variants are not listed because Serialize streams them itself, and the cached settings are not
// listed because they are derived again on attach.
MetaClassDescription* MetaTypeDescriptor<K3MaterialData>::Get() {
    using T = K3MaterialData;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // Static, so the records outlive the call that fills them. The array sizes must grow with
        // the entries added below.
        static MetaMemberRecord m[7];
        static MetaOperationEntry ops[2];
        desc->AddFlags(kMetaClass_Marker20);
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaAddOperation(desc, ops[0], eMetaOperation_Serialize, &SerializeMaterialData);
        MetaAddOperation(desc, ops[1], eMetaOperation_PropertySetRead, &MaterialDataAttached);
        MetaMemberList l(desc);
        const auto Sym = GetTypeDescription<Symbol>();
        l.Add(m[0], "mMaterialName", KV_META_OFFSET_OF(T, mMaterialName), Sym);
        l.Add(m[1], "mRuntimePropertiesName", KV_META_OFFSET_OF(T, mRuntimePropertiesName), Sym);
        l.Add(m[2], "mLegacyRenderTextureProperty", KV_META_OFFSET_OF(T, mLegacyRenderTextureProperty), Sym);
        l.Add(m[3], "mLegacyBlendModeRuntimeProperty", KV_META_OFFSET_OF(T, mLegacyBlendModeRuntimeProperty), Sym);
        l.Add(m[4], "mRuntimeProperties", KV_META_OFFSET_OF(T, mRuntimeProperties),
              GetTypeDescription<DCArray<K3MaterialRuntimeProperty>>());
        l.Add(m[5], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>());
        l.Add(m[6], "mVersion", KV_META_OFFSET_OF(T, mVersion), GetTypeDescription<int>());
    });
}
