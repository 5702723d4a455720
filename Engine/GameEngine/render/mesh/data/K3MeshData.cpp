// K3MeshData: its description, its stored layout after the members, and its queries.
#include "render/mesh/data/K3MeshData.h"

#include <new>

#include "core/math/colour/Color.h"
#include "core/console/ErrorMacros.h"
#include "meta/containers/BitSetBaseDescription.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/lighting/EnumK3LightEnvGroup.h"
#include "render/texture/EnumRenderTextureResolution.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// The least a stored vertex state takes: three uint32 counts and the index-buffer bool.
constexpr uint64_t kMinVertexStateBytes = 13;

// Reading puts a fresh object into the Ptr; writing uses the one already there. A null pointer
// gives eMetaOp_OutOfMemory in both directions, so mesh data with kHasCPUSkinning set must carry
// the object before it is written.
int SerializeCPUSkinning(K3MeshData* data, MetaStream* stream) {
    if (stream->IsReading())
        data->mpCPUSkinningData = new (std::nothrow) K3MeshCPUSkinningData();
    if (data->mpCPUSkinningData == nullptr)
        return eMetaOp_OutOfMemory;
    return Meta_RunOperation(eMetaOperation_Serialize, data->mpCPUSkinningData.Get(),
                             GetTypeDescription<K3MeshCPUSkinningData>(), nullptr, stream);
}

int SerializeVertexStates(K3MeshData* data, MetaStream* stream) {
    int32_t count = data->mVertexStates.GetSize();
    if (!stream->SerializeInt(&count))
        return eMetaOp_Fail;
    if (stream->IsReading()) {
        KV_FAIL_COND_V_MSG(count < 0, eMetaOp_Fail, "Mesh data announces %d vertex states", count);
        // At 13 bytes or more per state, a count of 1000 needs at least 13000 bytes of stream.
        // Testing this before SetSize keeps a damaged count from asking for a huge array.
        if (!MetaCountFits(stream, count, kMinVertexStateBytes, "vertex states"))
            return eMetaOp_Fail;
        data->mVertexStates.Truncate(0);
        if (!data->mVertexStates.SetSize(count))
            return eMetaOp_OutOfMemory;
    }
    MetaClassDescription* type = GetTypeDescription<K3GFXVertexState>();
    for (int32_t i = 0; i < count; ++i) {
        Ptr<K3GFXVertexState>& state = data->mVertexStates[i];
        // Each object is made just before it is read, so a failure leaves the later ones
        // uncreated. On writing, a null state ends the pass with eMetaOp_OutOfMemory.
        if (stream->IsReading())
            state = new (std::nothrow) K3GFXVertexState();
        if (state == nullptr)
            return eMetaOp_OutOfMemory;
        const int result = Meta_RunOperation(eMetaOperation_Serialize, state.Get(), type, nullptr, stream);
        if (result != eMetaOp_Succeed)
            return result;
    }
    return eMetaOp_Succeed;
}

// Builds the keys for AddMeshProperties; AppendKeySuffix joins strings with the same separator.
Symbol KeyOf(Symbol base, const char* word) {
    return base.Concat(" - ").Concat(word);
}

}  // namespace

// Takes the first level whose successor's mPixelSize lies below screenSize, which needs the levels
// sorted from large to small. With mPixelSize 400 and 100 in levels 1 and 2, a size of 500 gives
// 0, 400 gives 1 and 50 gives 2. Level 0's own mPixelSize is not read. An empty list also gives 0,
// so the result does not prove that a level exists.
int32_t K3MeshData::SelectLOD(float screenSize) const {
    const int32_t count = mLODs.GetSize();
    for (int32_t i = 0; i + 1 < count; ++i)
        if (screenSize > mLODs[i + 1].mPixelSize)
            return i;
    return count > 1 ? count - 1 : 0;
}

// Adds to `bits` without clearing it, so the caller must have set it. Texture index 1 counts only
// when index 0 is valid too; usage 0x2 and the data flag 0x20 count only with usage 0x1. Both
// indices valid, usage 0x3 and flag 0x20 add 0x30, 0x6 and 0x8, together 0x3E.
void K3MeshData::GetBatchFeatureBits(uint32_t& bits, const K3MeshData& data, const K3MeshBatch& batch) {
    if (batch.mTextureIndices.mIndex[0] >= 0)
        bits |= batch.mTextureIndices.mIndex[1] >= 0 ? 0x30u : 0x10u;
    if (!batch.mBatchUsage.Test(0x1))
        return;
    bits |= batch.mBatchUsage.Test(0x2) ? 0x6u : 0x2u;
    if (data.mFlags.Test(0x20))
        bits |= 0x8u;
}

// A null suffix counts as empty, but the separator is still added: "Body" becomes "Body - ".
String AppendKeySuffix(const String& text, const char* suffix) {
    String out = text;
    out.append(" - ");
    out.append(suffix != nullptr ? suffix : "");
    return out;
}

// Index and material must match in the same entry; an override of this index with another material
// does not count.
bool K3MeshData::HasMaterialOverride(uint32_t materialIndex, const Handle<PropertySet>& material) const {
    for (const K3MeshMaterialOverride& entry : mMaterialOverrides)
        if (entry.mMaterialIndex == materialIndex && entry.mhOverrideMaterial == material)
            return true;
    return false;
}

// Null states add nothing, and a mesh without states gives 0.
uint64_t K3MeshData::GetGPUMemorySize() const {
    uint64_t bytes = 0;
    for (const Ptr<K3GFXVertexState>& state : mVertexStates)
        if (state != nullptr)
            bytes += state->GetGPUMemorySize();
    return bytes;
}

// In the loop Wait stands to the left of && so that every state is waited for even after one has
// failed; swapped, the short circuit would skip the rest. True means that each Wait gave 0, or
// that there was no state to wait for.
bool K3MeshData::WaitForVertexStates() const {
    bool made = true;
    for (const Ptr<K3GFXVertexState>& state : mVertexStates)
        if (state != nullptr)
            made = state->Wait() == 0 && made;
    return made;
}

// One bad index, a negative one included, fails the whole mesh. With no batches the answer is
// true, even when mMaterials is empty.
bool K3MeshData::AreBatchMaterialsValid() const {
    for (const K3MeshLOD& lod : mLODs)
        for (const DCArray<K3MeshBatch>& batches : lod.mBatches)
            for (const K3MeshBatch& batch : batches)
                if (batch.mMaterialIndex < 0 || batch.mMaterialIndex >= mMaterials.GetSize())
                    return false;
    return true;
}

// Writes starting values, so it suits a newly made set; `set` must not be null.
void K3MeshData::AddMeshProperties(PropertySet* set) const {
    set->SetKeyValue(KeyOf(mPropertyKeyBase, "Visible"), true);
    for (const K3MeshMaterial& material : mMaterials) {
        const Symbol materialKey = material.mBaseMaterialName;
        // The render keys hang on the legacy property when there is one, so materials that share
        // it share those four keys, while the override and light group keys stay with the
        // material's own name.
        const Symbol renderKey = material.mLegacyRenderTextureProperty.IsEmpty() ? material.mBaseMaterialName
                                                                                 : material.mLegacyRenderTextureProperty;
        EnumK3LightEnvGroup group;
        EnumRenderTextureResolution resolution;
        set->SetKeyValue(KeyOf(materialKey, "Material Override"), Handle<PropertySet>());
        set->SetKeyValue(KeyOf(materialKey, "LightEnv Group"), group);
        set->SetKeyValue(KeyOf(renderKey, "Render Scene"), Symbol());
        set->SetKeyValue(KeyOf(renderKey, "Render Camera"), Symbol());
        set->SetKeyValue(KeyOf(renderKey, "Render Resolution"), resolution);
        set->SetKeyValue(KeyOf(renderKey, "Render Clear Color"), Color(0.0f, 0.0f, 0.0f, 1.0f));
    }
}

// The members come first because mFlags, read among them, decides whether CPU-skinning data
// follows. Then come the texture coordinate transforms, that optional data and the vertex states.
// Reading and writing share this path, so a new order changes the stored format.
int K3MeshData::Serialize(K3MeshData* data, MetaStream* stream, const char* pOwner) {
    int result = ::MetaOperation_Serialize(data, GetTypeDescription<K3MeshData>(), nullptr, stream);
    if (result != eMetaOp_Succeed)
        return result;
    result = K3MeshTexCoordTransform::SerializeSlots(stream, data->mTexCoordTransforms, pOwner);
    if (result != eMetaOp_Succeed)
        return result;
    if (data->mFlags.Test(kHasCPUSkinning) && (result = SerializeCPUSkinning(data, stream)) != eMetaOp_Succeed)
        return result;
    return SerializeVertexStates(data, stream);
}

int K3MeshData::MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The operation's arguments carry no owner name, so pOwner is null on this route.
    return Serialize(static_cast<K3MeshData*>(pObj), static_cast<MetaStream*>(pUserData), nullptr);
}

int K3MeshData::MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                              void* pUserData) {
    int result = ::MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    // The vertex states are not described members, so the default pass above does not reach them
    // and the operation is run on each here. The first failure ends the walk.
    MetaClassDescription* type = GetTypeDescription<K3GFXVertexState>();
    for (Ptr<K3GFXVertexState>& state : static_cast<K3MeshData*>(pObj)->mVertexStates)
        if (state != nullptr &&
            (result = Meta_RunOperation(eMetaOperation_SerializeFinish, state.Get(), type, nullptr, pUserData)) !=
                eMetaOp_Succeed)
            return result;
    return eMetaOp_Succeed;
}

MetaClassDescription* MetaTypeDescriptor<K3MeshData>::Get() {
    using T = K3MeshData;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[15];
        static MetaOperationEntry ops[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaAddOperation(desc, ops[0], eMetaOperation_Serialize, &K3MeshData::MetaOperation_Serialize);
        MetaAddOperation(desc, ops[1], eMetaOperation_SerializeFinish, &K3MeshData::MetaOperation_SerializeFinish);
        MetaMemberList l(desc);
        // These calls set the stored order. mTexCoordTransforms, mpCPUSkinningData and
        // mVertexStates are not listed because Serialize handles them after the member pass;
        // listing one here as well would store it twice.
        l.Add(m[0], "mLODs", KV_META_OFFSET_OF(T, mLODs), GetTypeDescription<DCArray<K3MeshLOD>>());
        l.Add(m[1], "mTextures", KV_META_OFFSET_OF(T, mTextures), GetTypeDescription<DCArray<K3MeshTexture>>());
        l.Add(m[2], "mMaterials", KV_META_OFFSET_OF(T, mMaterials), GetTypeDescription<DCArray<K3MeshMaterial>>());
        l.Add(m[3], "mMaterialOverrides", KV_META_OFFSET_OF(T, mMaterialOverrides),
              GetTypeDescription<DCArray<K3MeshMaterialOverride>>());
        l.Add(m[4], "mBonePalettes", KV_META_OFFSET_OF(T, mBonePalettes),
              GetTypeDescription<DCArray<DCArray<K3MeshBonePaletteEntry>>>());
        l.Add(m[5], "mLocalTransformPalettes", KV_META_OFFSET_OF(T, mLocalTransformPalettes),
              GetTypeDescription<DCArray<DCArray<K3MeshLocalTransformEntry>>>());
        l.Add(m[6], "mMaterialRequirements", KV_META_OFFSET_OF(T, mMaterialRequirements),
              GetTypeDescription<K3MaterialRequirements>());
        l.Add(m[7], "mVertexStreams", KV_META_OFFSET_OF(T, mVertexStreams), GetTypeDescription<BitSetBase<1>>());
        l.Add(m[8], "mBoundingBox", KV_META_OFFSET_OF(T, mBoundingBox), GetTypeDescription<BoundingBox>());
        l.Add(m[9], "mBoundingSphere", KV_META_OFFSET_OF(T, mBoundingSphere), GetTypeDescription<Sphere>());
        l.Add(m[10], "mEndianType", KV_META_OFFSET_OF(T, mEndianType), GetTypeDescription<int>(), kMetaMember_EnumValues);
        l.Add(m[11], "mLightmapTexelAreaPerSurfaceArea", KV_META_OFFSET_OF(T, mLightmapTexelAreaPerSurfaceArea),
              GetTypeDescription<float>());
        l.Add(m[12], "mPropertyKeyBase", KV_META_OFFSET_OF(T, mPropertyKeyBase), GetTypeDescription<Symbol>());
        l.Add(m[13], "mVertexCount", KV_META_OFFSET_OF(T, mVertexCount), GetTypeDescription<uint32_t>());
        l.Add(m[14], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>());
    });
}
