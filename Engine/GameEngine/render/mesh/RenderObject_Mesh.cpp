/*
 * Builds the per-mesh instance records from loaded mesh data, measures the bounds of posed meshes
 * and describes the mesh object to the reflection system. Set-up runs downward: a mesh instance
 * makes one record per level of detail, and each level makes one triangle set per batch with the
 * parameter bits that batch needs. Handle collection prepares the object first, because the
 * instance list it walks is filled by that preparation. The descriptions at the end list members
 * for the object and its mesh instances, and give the smaller records a lifecycle alone.
 */
#include "render/mesh/RenderObject_Mesh.h"

#include <algorithm>
#include <cmath>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "render/mesh/data/K3MeshRecords.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/HandleObjectInfoSet.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"

namespace {

// The id must be below 128, as the mask has two words. Id 80 lands in word 1 (80 / 64) at bit 16
// (80 % 64); id 41 lands in word 0 at bit 41.
void SetBit(uint64_t (&mask)[2], uint32_t id) {
    mask[id / 64] |= uint64_t(1) << (id % 64);
}

// A cast from void* adjusts nothing, so the pointer must be that of the whole mesh object and not
// of its render-object part.
RenderObject_Mesh& AsRenderObjectMesh(void* pObj) {
    return *static_cast<RenderObject_Mesh*>(pObj);
}

}  // namespace

// ---- Instance records ------------------------------------------------------------------------

void RenderObject_Mesh::TriangleSetInstance::SetUp(const K3MeshBatch& batch, int32_t batchIndex) {
    mBatchIndex = batchIndex;
    // Cleared first because the bits below are only ORed in; a record set up again would otherwise
    // keep the texture bits of its former batch.
    mParameterMask[0] = mParameterMask[1] = 0;
    // Ids 4, 5 and 22 give word 0 the value 0x400030 before the texture slots are looked at.
    for (uint32_t id : kAlwaysParameters)
        SetBit(mParameterMask, id);
    // An index of 0 is a real texture; only a negative one means that the slot is empty.
    if (batch.mTextureIndices.mIndex[0] >= 0)
        SetBit(mParameterMask, kFirstTextureParameter);
    if (batch.mTextureIndices.mIndex[1] >= 0)
        SetBit(mParameterMask, kSecondTextureParameter);
}

// Copies what the level needs from the mesh data and rebuilds both triangle set lists, so it can
// be called again on a record already filled.
void RenderObject_Mesh::MeshLODInstance::SetUp(const K3MeshLOD& lod) {
    mBoundingSphere = lod.mBoundingSphere;
    mBoundingBox = lod.mBoundingBox;
    mVertexStateIndex = lod.mVertexStateIndex;
    mBones = lod.mBones;
    // The two lists stay apart and keep their positions: list 1 of the instance mirrors list 1 of
    // the level.
    for (int list = 0; list < 2; ++list) {
        mTriangleSets[list].Truncate(0);
        const DCArray<K3MeshBatch>& batches = lod.mBatches[list];
        // A set stores the batch's index in the source list, not its own position. Should
        // AddElement give no element for batch 1, the set made for batch 2 still refers to batch
        // 2.
        for (int32_t i = 0; i < batches.GetSize(); ++i)
            if (TriangleSetInstance* set = mTriangleSets[list].AddElement())
                set->SetUp(batches[i], i);
    }
}

// Assignment empties the target and takes nothing from the other record, which keeps its values.
// Assigning a record to itself must change nothing, hence the test.
RenderObject_Mesh::VertexAnimationInstance& RenderObject_Mesh::VertexAnimationInstance::operator=(
    const VertexAnimationInstance& other) {
    if (this != &other)
        Release();  // the values stay with their owner
    return *this;
}

// Ownership passes to the slot only when the slot number is 0 or 1; for another number the call
// returns early and the value stays the caller's.
void RenderObject_Mesh::VertexAnimationInstance::Adopt(int slot, void* value, MetaClassDescription* type) {
    if (slot < 0 || slot > 1)
        return;
    // The old value is deleted through its own type, because the slot holds only an untyped
    // pointer.
    if (mpValue[slot] != nullptr && mpValueType[slot] != nullptr)
        mpValueType[slot]->DeleteObject(mpValue[slot]);
    mpValue[slot] = value;
    // An empty slot keeps no type either, so a later call finds nothing to delete.
    mpValueType[slot] = value != nullptr ? type : nullptr;
}

// Adopting null deletes what a slot holds and clears it, so releasing twice is harmless; the
// destructor relies on this after an earlier release.
void RenderObject_Mesh::VertexAnimationInstance::Release() {
    for (int slot = 0; slot < 2; ++slot)
        Adopt(slot, nullptr, nullptr);
}

// Fills the instance once from the mesh data. The mesh handle itself is not stored here, yet the
// bounds and handle collection below read it, so the caller has to set mhD3DMesh.
void RenderObject_Mesh::MeshInstance::SetUp(D3DMesh* mesh) {
    // Later calls do nothing while the flag is set, which keeps the level and vertex state records
    // that draws may have changed since. To set an instance up again, the flag must be cleared
    // first.
    if (mbInitialized)
        return;
    mbVisible = true;
    if (mesh != nullptr) {
        const K3MeshData& data = mesh->mMeshData;
        mbDeformable = data.mFlags.Test(0x1);
        mBoundingSphere = data.mBoundingSphere;
        mBoundingBox = data.mBoundingBox;
        mhMeshProperties = mesh->mhMeshProperties;
        // Levels are added in the order of the mesh data, so an index into its levels also serves
        // for these records.
        mLODs.Truncate(0);
        for (const K3MeshLOD& lod : data.mLODs)
            if (MeshLODInstance* instance = mLODs.AddElement())
                instance->SetUp(lod);
        // Same order as the mesh data again, since each level picks its vertex state by index
        // (mVertexStateIndex). Only the references are copied here; the GPU states remain shared
        // with the mesh.
        mVertexStates.Truncate(0);
        for (const Ptr<K3GFXVertexState>& state : data.mVertexStates)
            if (MeshVertexStateInstance* instance = mVertexStates.AddElement())
                instance->mpVertexState = state;
    }
    // Set for a null mesh too: such an instance counts as initialised, is visible and gains no
    // levels, and a later call with a real mesh is ignored while the flag stands.
    mbInitialized = true;
}

// ---- The render object -----------------------------------------------------------------------

RenderObject_Mesh* RenderObject_Mesh::FindAttachedMesh(Ptr<Node> node) {
    // The empty name is the one a mesh object is attached under; the static saves making the
    // symbol on each call.
    static const Symbol kNoName;
    while (node != nullptr) {
        Agent* agent = node->GetAgent();
        // Goes straight to the node of the owning agent, skipping the nodes between. Asked for a
        // hand joint deep in a skeleton, the search looks at the agent's own node first, and the
        // next step up leaves from there.
        if (agent != nullptr && agent->GetNode() != nullptr)
            node = agent->GetNode();
        if (auto* mesh = node->GetObjData<RenderObject_Mesh>(kNoName))
            return mesh;
        // Past the root the parent is null, which ends the loop with no mesh found.
        node = node->GetParent();
    }
    return nullptr;
}

RenderObject_Mesh::RenderObject_Mesh() {
    mZFunc.mZTestType = 4;
}

// Walks the mesh's palettes beside the instance's joint indices: entry j of a palette holds a
// bone's sphere, and index j names the joint whose matrix poses it. The box is only widened, so
// the caller chooses what it starts from.
int RenderObject_Mesh::AccumulateSkinnedBounds(const MeshInstance& instance, const Matrix4* pose, int32_t poseCount,
                                               BoundingBox& box) {
    // Without a mesh or a pose the answer is 0 and the box is left as it came.
    const D3DMesh* mesh = instance.mhD3DMesh.GetObject();
    if (mesh == nullptr || pose == nullptr)
        return 0;
    const auto& palettes = mesh->mMeshData.mBonePalettes;
    // Skinned on the CPU, the instance maps its one palette (the data's first) in its skinning
    // state: without it the box kept the bind pose's, and the shadow cascades fitted round it
    // left out the posed parts.
    const bool cpu = mesh->mMeshData.mpCPUSkinningData != nullptr;
    // On the CPU path this is 1, or 0 when the mesh has no palette, so the single index list is
    // not read again for later palettes.
    const int32_t mapped = cpu ? std::min<int32_t>(1, palettes.GetSize()) : instance.mBonePalettes.GetSize();
    int count = 0;
    // Both limits are needed: the instance may not be mapped yet, or may hold a different number
    // of palettes than the mesh.
    for (int32_t p = 0; p < mapped && p < palettes.GetSize(); ++p) {
        const DCArray<int>& indices = cpu ? instance.mCPUSkinning.mBonePalette : instance.mBonePalettes[p].mBoneIndices;
        for (int32_t j = 0; j < palettes[p].GetSize() && j < indices.GetSize(); ++j) {
            const K3MeshBonePaletteEntry& entry = palettes[p][j];
            const int k = indices[j];
            // The range check on k has to come before the pose is indexed, as a bone the skeleton
            // lacks is mapped to -1.
            if (entry.mNumVerts <= 0 || k < 0 || k >= poseCount)
                continue;
            const Matrix4& m = pose[k];
            const Vector3& c = entry.mBoundingSphere.mCenter;
            const float r = entry.mBoundingSphere.mRadius;
            // Points are row vectors, with the translation in row 3. A centre of (1, 0, 0) under
            // an unrotated matrix whose row 3 starts with (10, 0, 0) comes out at (11, 0, 0).
            const Vector3 centre{c.x * m.m[0][0] + c.y * m.m[1][0] + c.z * m.m[2][0] + m.m[3][0],
                                 c.x * m.m[0][1] + c.y * m.m[1][1] + c.z * m.m[2][1] + m.m[3][1],
                                 c.x * m.m[0][2] + c.y * m.m[1][2] + c.z * m.m[2][2] + m.m[3][2]};
            // Two opposite corners are enough to take in the box round a sphere. Centre (11, 0, 0)
            // with radius 2 adds (9, -2, -2) and (13, 2, 2).
            box.AddPoint({centre.x - r, centre.y - r, centre.z - r});
            box.AddPoint({centre.x + r, centre.y + r, centre.z + r});
            ++count;
        }
    }
    // Counts palette entries, so a joint used by two palettes counts twice. A result of 0 tells
    // the caller that the box was not widened.
    return count;
}

int RenderObject_Mesh::MetaOperation_CollectObjectInfos(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                        void* pUserData) {
    RenderObject_Mesh& object = AsRenderObjectMesh(pObj);
    auto* infos = static_cast<HandleObjectInfoSet*>(pUserData);
    // Must come before the loop: on an unprepared object the instance list may be empty or out of
    // date, and its meshes would be missed.
    object.PrepareToDraw();
    for (MeshInstance& instance : object.mMeshInstanceList) {
        HandleObjectInfo* info = instance.mhD3DMesh.GetHandleObjectInfo();
        if (info == nullptr)
            continue;
        // Inserted before the mesh is asked for, so the record is collected even when no mesh
        // comes back. The same set is then handed to the mesh's own collection, which can add to
        // it.
        infos->insert(info);
        // Stamps the record as used this frame and loads a named mesh not loaded yet.
        if (void* mesh = instance.mhD3DMesh.GetHandleObjectPointer())
            Meta_RunOperation(eMetaOperation_CollectObjectInfos, mesh, GetTypeDescription<D3DMesh>(), nullptr,
                              pUserData);
    }
    // Success is answered whatever the nested operations returned.
    return eMetaOp_Succeed;
}

int RenderObject_Mesh::MetaOperation_Preload(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

// ---- Descriptions ----------------------------------------------------------------------------

namespace {

// Records described by their lifecycle alone.
template <class T>
MetaClassDescription* DescribeRecord() {
    // No members are listed, so a member walk that reaches one of these records finds no fields to
    // enter.
    return MetaBuildDescription<T>(
        [](MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable; });
}

// As every render object's, with the pointer of the whole mesh object: its render-object part
// does not start it.
const MetaLifecycleTable kRenderObjectMeshLifecycle{
    []() -> void* { return nullptr; },
    [](void* pObj) { delete static_cast<RenderObject_Mesh*>(pObj); },
    [](void*) {},
    [](void*, const void*) {},
    [](void* pObj) { static_cast<RenderObject_Mesh*>(pObj)->~RenderObject_Mesh(); },
    [](void** ppObj, MetaClassDescription** ppClassDesc) {
        // Resolved through the render-object part, which does not start the mesh object.
        void* part = *ppObj != nullptr ? static_cast<RenderObjectInterface*>(static_cast<RenderObject_Mesh*>(*ppObj))
                                       : nullptr;
        // Works on a local pointer because the call expects the render-object part. Whatever it
        // leaves in that pointer goes back to the caller, so the address may differ from the one
        // passed in.
        RenderObjectInterface::MetaResolveConcrete(&part, ppClassDesc);
        *ppObj = part;
    }};

}  // namespace

// Being virtual, this gives the full mesh description to callers that hold only a base pointer.
MetaClassDescription* RenderObject_Mesh::GetMetaClassDescription() const {
    return GetTypeDescription<RenderObject_Mesh>();
}

// Only the pointers are cleared ("Visible" and "Texture" first); the mixers are the mesh's.
RenderObject_Mesh::LegacyTextureAnimatedValues::~LegacyTextureAnimatedValues() {
    mpVisibleMixer = nullptr;
    mpTextureMixer = nullptr;
    for (void*& mixer : mpScalarMixers)
        mixer = nullptr;
}

MetaClassDescription* MetaTypeDescriptor<RenderObject_Mesh::LegacyTextureAnimatedValues>::Get() {
    return DescribeRecord<RenderObject_Mesh::LegacyTextureAnimatedValues>();
}

MetaClassDescription* MetaTypeDescriptor<RenderObject_Mesh::BonePaletteInstance>::Get() {
    return DescribeRecord<RenderObject_Mesh::BonePaletteInstance>();
}
MetaClassDescription* MetaTypeDescriptor<RenderObject_Mesh::MeshVertexStateInstance>::Get() {
    return DescribeRecord<RenderObject_Mesh::MeshVertexStateInstance>();
}
MetaClassDescription* MetaTypeDescriptor<RenderObject_Mesh::TriangleSetInstance>::Get() {
    return DescribeRecord<RenderObject_Mesh::TriangleSetInstance>();
}
// Levels of detail are described because they are the element type of the mLODs array that a mesh
// instance lists among its members.
MetaClassDescription* MetaTypeDescriptor<RenderObject_Mesh::MeshLODInstance>::Get() {
    return DescribeRecord<RenderObject_Mesh::MeshLODInstance>();
}
MetaClassDescription* MetaTypeDescriptor<RenderObject_Mesh::VertexAnimationInstance>::Get() {
    return DescribeRecord<RenderObject_Mesh::VertexAnimationInstance>();
}
MetaClassDescription* MetaTypeDescriptor<RenderObject_Mesh::TextureInstance>::Get() {
    return DescribeRecord<RenderObject_Mesh::TextureInstance>();
}

// Lists eight fields of the instance. Its palettes, vertex states, material indices, skinning
// buffers and draw state are left out, so a change in those does not show in a walk of the
// description.
MetaClassDescription* MetaTypeDescriptor<RenderObject_Mesh::MeshInstance>::Get() {
    using T = RenderObject_Mesh::MeshInstance;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[8];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        const auto Bool = GetTypeDescription<bool>();
        l.Add(m[0], "mhD3DMesh", KV_META_OFFSET_OF(T, mhD3DMesh), GetTypeDescription<Handle<D3DMesh>>());
        l.Add(m[1], "mhSceneProperties", KV_META_OFFSET_OF(T, mhSceneProperties),
              GetTypeDescription<HandleLock<PropertySet>>());
        l.Add(m[2], "mBoundingSphere", KV_META_OFFSET_OF(T, mBoundingSphere), GetTypeDescription<Sphere>());
        l.Add(m[3], "mBoundingBox", KV_META_OFFSET_OF(T, mBoundingBox), GetTypeDescription<BoundingBox>());
        l.Add(m[4], "mLODs", KV_META_OFFSET_OF(T, mLODs),
              GetTypeDescription<DCArray<RenderObject_Mesh::MeshLODInstance>>());
        l.Add(m[5], "mVertexAnimationInstances", KV_META_OFFSET_OF(T, mVertexAnimationInstances),
              GetTypeDescription<DCArray<RenderObject_Mesh::VertexAnimationInstance>>());
        l.Add(m[6], "mbDeformable", KV_META_OFFSET_OF(T, mbDeformable), Bool);
        l.Add(m[7], "mbVisible", KV_META_OFFSET_OF(T, mbVisible), Bool);
    });
}

// Gives the mesh object its own lifecycle table, two operations and its member list. The
// description hands out the address of the whole object, and the offsets below are measured from
// there.
MetaClassDescription* MetaTypeDescriptor<RenderObject_Mesh>::Get() {
    using T = RenderObject_Mesh;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // Exactly as many records as there are add calls below, the repeated light groups
        // included. A new member needs this number raised, or the last call would index past the
        // array.
        static MetaMemberRecord m[48];
        static MetaOperationEntry ops[2];
        // Not the standard table: creating through this one gives null, and its copy entry does
        // nothing.
        desc->mpLifecycle = &kRenderObjectMeshLifecycle;
        MetaAddOperation(desc, ops[0], eMetaOperation_Preload, &T::MetaOperation_Preload);
        MetaAddOperation(desc, ops[1], eMetaOperation_CollectObjectInfos, &T::MetaOperation_CollectObjectInfos);
        const auto Bool = GetTypeDescription<bool>();
        const auto Float = GetTypeDescription<float>();
        const auto ColorType = GetTypeDescription<Color>();
        const auto LightGroups = GetTypeDescription<DCArray<LightGroupInstance>>();
        MetaMemberList l(desc);
        int i = 0;
        // Takes the next record on each call through the shared counter, so the order of the calls
        // is the order of the members.
        auto add = [&](const char* name, int64_t offset, MetaClassDescription* type, uint32_t flags = 0) {
            l.Add(m[i++], name, offset, type, flags);
        };
        // The render-object base follows the NodeListener base in the object, so its offset has to
        // be computed and cannot be taken as 0.
        add("Baseclass_RenderObjectInterface", MetaBaseClassOffset<T, RenderObjectInterface>(),
            GetTypeDescription<RenderObjectInterface>(), kMetaMember_BaseClass);
        add("mMeshInstanceList", KV_META_OFFSET_OF(T, mMeshInstanceList),
            GetTypeDescription<DCArray<T::MeshInstance>>());
        add("mTextureInstances", KV_META_OFFSET_OF(T, mTextureInstances),
            GetTypeDescription<DCArray<T::TextureInstance>>());
        add("mLightGroupInstances", KV_META_OFFSET_OF(T, mLightGroupInstances), LightGroups);
        add("mbDraw", KV_META_OFFSET_OF(T, mbDraw), Bool);
        add("mLODScale", KV_META_OFFSET_OF(T, mLODScale), Float);
        add("mbCameraFacing", KV_META_OFFSET_OF(T, mbCameraFacing), Bool);
        add("mCamFacingType", KV_META_OFFSET_OF(T, mCamFacingType), GetTypeDescription<CameraFacingTypes>());
        add("mbZTest", KV_META_OFFSET_OF(T, mbZTest), Bool);
        add("mbZWrite", KV_META_OFFSET_OF(T, mbZWrite), Bool);
        add("mbZWriteAlpha", KV_META_OFFSET_OF(T, mbZWriteAlpha), Bool);
        add("mbZ3DAlpha", KV_META_OFFSET_OF(T, mbZ3DAlpha), Bool);
        add("mZFunc", KV_META_OFFSET_OF(T, mZFunc), GetTypeDescription<ZTestFunction>());
        add("mbColorWrite", KV_META_OFFSET_OF(T, mbColorWrite), Bool);
        add("mbCulling", KV_META_OFFSET_OF(T, mbCulling), Bool);
        add("mbShowNormals", KV_META_OFFSET_OF(T, mbShowNormals), Bool);
        add("mbShowTangents", KV_META_OFFSET_OF(T, mbShowTangents), Bool);
        add("mbShowBitangents", KV_META_OFFSET_OF(T, mbShowBitangents), Bool);
        add("mbShowBounds", KV_META_OFFSET_OF(T, mbShowBounds), Bool);
        add("mObjectScale", KV_META_OFFSET_OF(T, mObjectScale), Float);
        add("mAxisScale", KV_META_OFFSET_OF(T, mAxisScale), GetTypeDescription<Vector3>());
        add("mbPreparedToDraw", KV_META_OFFSET_OF(T, mbPreparedToDraw), Bool);
        add("mbCastShadows", KV_META_OFFSET_OF(T, mbCastShadows), Bool);
        add("mbReceiveShadowsNew", KV_META_OFFSET_OF(T, mbReceiveShadowsNew), Bool);
        // The described names are separate strings spelled like the fields; correcting the
        // spelling here would change the name that lookups by name have to use.
        add("mbRecieveShadowsDecal", KV_META_OFFSET_OF(T, mbRecieveShadowsDecal), Bool);
        add("mbRecieveShadowsDoublesided", KV_META_OFFSET_OF(T, mbRecieveShadowsDoublesided), Bool);
        add("mRecShadowsIntensity", KV_META_OFFSET_OF(T, mRecShadowsIntensity), Float);
        add("mbConstantAlpha", KV_META_OFFSET_OF(T, mbConstantAlpha), Bool);
        add("mbRenderToonOutline", KV_META_OFFSET_OF(T, mbRenderToonOutline), Bool);
        add("mbOverrideToonOutlineColor", KV_META_OFFSET_OF(T, mbOverrideToonOutlineColor), Bool);
        add("mToonOutlineColor", KV_META_OFFSET_OF(T, mToonOutlineColor), ColorType);
        add("mNPRLineFalloff", KV_META_OFFSET_OF(T, mNPRLineFalloff), Float);
        add("mNPRLineBias", KV_META_OFFSET_OF(T, mNPRLineBias), Float);
        add("mNPRLineFalloffBiasOverride", KV_META_OFFSET_OF(T, mNPRLineFalloffBiasOverride), Float);
        add("mNPRLineAlphaFalloff", KV_META_OFFSET_OF(T, mNPRLineAlphaFalloff), Float);
        add("mNPRLineAlphaBias", KV_META_OFFSET_OF(T, mNPRLineAlphaBias), Float);
        add("mNPRLineAlphaFalloffBiasOverride", KV_META_OFFSET_OF(T, mNPRLineAlphaFalloffBiasOverride), Float);
        add("mAlphaStreamValue", KV_META_OFFSET_OF(T, mAlphaStreamValue), Float);
        add("mAlphaMultiply", KV_META_OFFSET_OF(T, mAlphaMultiply), Float);
        add("mbForceAsAlpha", KV_META_OFFSET_OF(T, mbForceAsAlpha), Bool);
        add("mbHasGlow", KV_META_OFFSET_OF(T, mbHasGlow), Bool);
        add("mbHasAlpha", KV_META_OFFSET_OF(T, mbHasAlpha), Bool);
        add("mbFXColorActive", KV_META_OFFSET_OF(T, mbFXColorActive), Bool);
        add("mConstantEmission", KV_META_OFFSET_OF(T, mConstantEmission), ColorType);
        // The light groups once more: the same field, so a member walk meets it twice.
        add("mLightGroupInstances", KV_META_OFFSET_OF(T, mLightGroupInstances), LightGroups);
        add("mLightGroups", KV_META_OFFSET_OF(T, mLightGroups), GetTypeDescription<Map<Symbol, Symbol>>());
        add("mDebugRender", KV_META_OFFSET_OF(T, mDebugRender), GetTypeDescription<EnumMeshDebugRenderType>());
        add("mbDebugRenderBoneBounds", KV_META_OFFSET_OF(T, mbDebugRenderBoneBounds), Bool);
    });
}
