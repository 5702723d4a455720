// What the mesh object serves besides drawing: the shared level-of-detail scale, texture
// overrides, light membership, lookups and the light-environment sample (see
// RenderObject_Mesh.h).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/core/RenderFrame.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "resource/locations/ResourceAddress.h"
#include "scene/lighting/LightProbeData.h"

namespace meshservices {

// Written by the main thread only (script functions and the draw's LOD choice).
float gGlobalLODScale = 1.0f;

// `p` through the row-vector matrix `m`.
Vector3 TransformPoint(const Matrix4& m, const Vector3& p) {
    // The point is taken with w = 1, so row 3 adds the translation. The fourth column is not read
    // and there is no perspective divide, so the matrix must be affine.
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Left squared to spare a root; a limit compared with the result must be squared too.
float DistanceSquared(const Vector3& a, const Vector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

}  // namespace meshservices

float RenderObject_Mesh::GetGlobalLODScale() { return meshservices::gGlobalLODScale; }

// Returns the value actually stored, so a caller passing -1 gets 0 back and one passing infinity
// gets kMaxGlobalLODScale.
float RenderObject_Mesh::SetGlobalLODScale(float scale) {
    // Written as a negated test because a NaN fails every comparison; a plain scale < 0 would let
    // it through to be stored.
    if (!(scale >= 0.0f))
        scale = 0.0f;  // below 0, or not a number
    else if (scale >= kMaxGlobalLODScale)
        scale = kMaxGlobalLODScale;
    meshservices::gGlobalLODScale = scale;
    return scale;
}

// A second call for the same name replaces the first. An empty handle is stored as an entry too
// and does not remove one; only ClearTextureOverrides empties the maps here.
void RenderObject_Mesh::SetTextureOverrideByName(const Symbol& name, const Handle<K3Texture>& texture) {
    mTextureOverridesByName[name] = texture;
    SetDirty(kTextureOverrideDirty, 2);
}

void RenderObject_Mesh::SetTextureOverrideByType(int32_t type, const Handle<K3Texture>& texture) {
    mTextureOverridesByType[type] = texture;
    SetDirty(kTextureOverrideDirty, 2);
}

void RenderObject_Mesh::ClearTextureOverrides() {
    mTextureOverridesByName.clear();
    mTextureOverridesByType.clear();
    SetDirty(kTextureOverrideDirty, 2);
}

// Adds to the overrides already set: names absent from the given map keep their earlier texture.
void RenderObject_Mesh::SetTextureOverridesKey(const Map<String, String>& overrides) {
    for (const auto& [name, texture] : overrides) {
        // A name that does not parse gives an empty handle, stored like any other.
        Handle<K3Texture> handle;
        const ResourceAddress address(texture);
        if (address.GetScheme() != ResourceAddress::eScheme_None)
            handle.SetObject(address, GetTypeDescription<K3Texture>());
        SetTextureOverrideByName(Symbol(name), handle);
    }
}

bool RenderObject_Mesh::IsLitByLight(const EnvironmentLight*) const { return false; }

// The answer is fixed, but the call still prepares the object for drawing, a side effect that
// IsLitByLight does not have.
bool RenderObject_Mesh::CastsShadowFromLight(const EnvironmentLight*) {
    PrepareToDraw();
    return false;
}

bool RenderObject_Mesh::ReceivesShadowFromLight(const EnvironmentLight*) {
    PrepareToDraw();
    return false;
}

// Names are compared by CRC, and the first match wins when a mesh is listed twice. The result
// points into mMeshInstanceList, so do not keep it across changes to that list.
RenderObject_Mesh::MeshInstance* RenderObject_Mesh::FindMeshInstance(const Symbol& name) {
    for (MeshInstance& instance : mMeshInstanceList)
        if (instance.mhD3DMesh.GetObjectName().GetCRC() == name.GetCRC())
            return &instance;
    return nullptr;
}

Handle<D3DMesh> RenderObject_Mesh::GetMainMesh() const {
    return mMeshInstanceList.GetSize() > 0 ? mMeshInstanceList[0].mhD3DMesh : Handle<D3DMesh>();
}

int32_t RenderObject_Mesh::GetNumMaterials(RenderFrame* frame) {
    Prepare(frame, false, nullptr);
    return int32_t(mMaterials.size());
}

// The index is not checked: it must lie between 0 and GetNumMaterials - 1. The instance stays
// owned by mMaterials.
K3MaterialInstance* RenderObject_Mesh::GetMaterial(RenderFrame* frame, int32_t i) {
    Prepare(frame, false, nullptr);
    return mMaterials[size_t(i)].get();
}

// The radius is written before the node lookup, so it is filled in on both paths. Without an agent
// node the centre comes back untransformed, in the object's own space.
Vector3 RenderObject_Mesh::GetWorldCenter(float* pRadius) {
    if (pRadius != nullptr)
        *pRadius = mBoundingSphere.mRadius;
    Node* node = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    if (node == nullptr)
        return mBoundingSphere.mCenter;
    const Transform& world = node->GetWorldTransform();
    return world.mRot * mBoundingSphere.mCenter + world.mTrans;
}

// True when at least one slot of a loaded mesh uses the instance and every such slot takes the
// material. If slots 0 and 2 share it and slot 2 refuses, the answer is false even though slot 0
// agreed. Meshes not loaded have no say.
bool RenderObject_Mesh::AcceptsMaterialOverride(K3MaterialInstance* instance, const Handle<PropertySet>& material) {
    bool matched = false;
    for (const MeshInstance& mesh : mMeshInstanceList) {
        const D3DMesh* loaded = mesh.mhD3DMesh.GetObject();
        if (loaded == nullptr)
            continue;
        for (int32_t slot = 0; slot < mesh.mMaterialIndices.GetSize(); ++slot) {
            const int32_t index = mesh.mMaterialIndices[slot];
            // The range tests must stay ahead of the lookup, since short-circuiting is what keeps
            // a bad index out of mMaterials.
            if (index < 0 || size_t(index) >= mMaterials.size() || mMaterials[size_t(index)].get() != instance)
                continue;
            if (!loaded->mMeshData.HasMaterialOverride(uint32_t(slot), material))
                return false;
            matched = true;
        }
    }
    return matched;
}

void RenderObject_Mesh::GetWorldBounds(RenderFrame* frame, Vector3& centre, Vector3 (&corners)[8], Sphere* pSphere) {
    Prepare(frame, false, nullptr);
    _UpdateSkeletonAnimation(!mbSeenByMainView, false, frame != nullptr ? &frame->GetHeap() : nullptr);
    Node* node = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    const Transform world = node != nullptr ? node->GetWorldTransform() : Transform();
    Matrix4 matrix;
    matrix.SetScaleRotationTranslation(mScale, world.mRot, world.mTrans);
    const BoundingBox& box = mAnimatedBoundingBox;
    Vector3 sum{0.0f, 0.0f, 0.0f};
    // Each bit of the corner number picks minimum or maximum on one axis: bit 0 for x, bit 1 for
    // y, bit 2 for z. Corner 5 (binary 101) is max x, min y, max z.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 local{(corner & 1) ? box.mMax.x : box.mMin.x, (corner & 2) ? box.mMax.y : box.mMin.y,
                            (corner & 4) ? box.mMax.z : box.mMin.z};
        corners[corner] = meshservices::TransformPoint(matrix, local);
        sum = sum + corners[corner];
    }
    // The mean of the eight corners equals the transformed centre of the box, because the
    // transform is affine.
    centre = sum * 0.125f;
    if (pSphere != nullptr) {
        pSphere->mCenter = meshservices::TransformPoint(matrix, mBoundingSphere.mCenter);
        // A sphere cannot follow uneven scaling, so the largest component is used to keep it
        // enclosing: scale (1, 3, 2) turns radius 2 into 6.
        float largest = mScale.x;
        for (const float component : {mScale.y, mScale.z})
            if (component > largest)
                largest = component;
        pSphere->mRadius = mBoundingSphere.mRadius * largest;
    }
}

bool RenderObject_Mesh::UpdateLightEnvProbe(const LightProbeData* probes, LightEnvSampler sampler) {
    // The light is sampled where the agent's joint of that name is (a head lit where the head
    // is), or at the agent itself when its skeleton has no such joint.
    if (mpLightEnvNode == nullptr && mpAgent != nullptr) {
        Node* joint = mpAgent->GetNode() != nullptr ? mpAgent->FindJointNode(mLightEnvNodeName) : nullptr;
        // The node is kept, so the joint lookup is not repeated while it is set. If the agent has
        // no node yet, it stays null and the next call tries again.
        mpLightEnvNode = Ptr<Node>(joint != nullptr ? joint : mpAgent->GetNode());
    }
    if (probes == nullptr || mpLightEnvNode == nullptr)
        return false;
    if (mpLightEnvSample == nullptr)
        mpLightEnvSample = std::make_unique<float[]>(kLightEnvSampleFloats);  // cleared
    const Vector3 position = mpLightEnvNode->GetWorldPosition();  // brought up to date first
    // Distance is measured from the last sampled position, not from the previous call, so slow
    // drift adds up until it passes the limit. The force flag skips this test.
    if ((mRenderDirty & kLightEnvForceDirty) == 0 &&
        meshservices::DistanceSquared(position, mLightEnvSamplePos) <= kLightEnvResampleDistanceSquared)
        return false;
    if (sampler != nullptr)
        sampler(probes, position, mpLightEnvSample.get());
    SetDirty(kLightEnvSampleDirty, 2);
    mLightEnvSamplePos = position;
    return true;
}

void RenderObject_Mesh::SampleLightProbes(const LightProbeData* probes, const Vector3& position, float* pRecord) {
    static_assert(sizeof(LightProbeSample) == sizeof(float) * kLightEnvSampleFloats, "the sample record's size");
    if (probes == nullptr || pRecord == nullptr)
        return;
    // The record keeps the last cell, where the next walk starts.
    // Record: the nine terms (four floats each), the four weights, the cell.
    LightProbeSample sample;
    // Nine terms of four floats fill 0 to 35, the weights 36 to 39, and the cell starts at 40. The
    // cell is copied byte for byte, not converted, so it returns exactly as it was saved.
    std::memcpy(sample.mCoefficients, pRecord, sizeof(sample.mCoefficients));
    std::memcpy(sample.mWeights, pRecord + 36, sizeof(sample.mWeights));
    std::memcpy(&sample.mTetrahedron, pRecord + 40, sizeof(sample.mTetrahedron));
    probes->ComputeSample(position, sample);
    std::memcpy(pRecord, sample.mCoefficients, sizeof(sample.mCoefficients));
    std::memcpy(pRecord + 36, sample.mWeights, sizeof(sample.mWeights));
    std::memcpy(pRecord + 40, &sample.mTetrahedron, sizeof(sample.mTetrahedron));
}

bool RenderObject_Mesh::FillLightProbeBlock(float* pBlock) const {
    if (mpLightEnvSample == nullptr || pBlock == nullptr)
        return false;
    // Clearing first leaves zero in the fourth float of each term, which the loop skips, and in
    // the rest of the block. For k = 2, c = 1, float 9 of the sample goes to kLightsSHWord + 9.
    std::fill(pBlock, pBlock + kLightsBlockWords, 0.0f);
    // sSHParam0, sSHParam123[3] and sSHParam45678[5]: the nine terms, one float4 each, in order.
    for (int32_t k = 0; k < 9; ++k)
        for (int32_t c = 0; c < 3; ++c)
            pBlock[kLightsSHWord + 4 * k + c] = mpLightEnvSample[size_t(4 * k + c)];
    return true;
}

