// What the mesh object serves besides drawing: the shared level-of-detail scale, texture
// overrides, light membership, lookups and the light-environment sample (see
// RenderObject_Mesh.h).
#include <cmath>

#include "render/mesh/RenderObject_Mesh.h"
#include "resource/locations/ResourceAddress.h"

namespace meshservices {

// Written by the main thread only (script functions and the draw's LOD choice).
float gGlobalLODScale = 1.0f;

float DistanceSquared(const Vector3& a, const Vector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

}  // namespace meshservices

float RenderObject_Mesh::GetGlobalLODScale() { return meshservices::gGlobalLODScale; }

float RenderObject_Mesh::SetGlobalLODScale(float scale) {
    if (!(scale >= 0.0f))
        scale = 0.0f;  // below 0, or not a number
    else if (scale >= kMaxGlobalLODScale)
        scale = kMaxGlobalLODScale;
    meshservices::gGlobalLODScale = scale;
    return scale;
}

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

bool RenderObject_Mesh::CastsShadowFromLight(const EnvironmentLight*) {
    PrepareToDraw();
    return false;
}

bool RenderObject_Mesh::ReceivesShadowFromLight(const EnvironmentLight*) {
    PrepareToDraw();
    return false;
}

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

K3MaterialInstance* RenderObject_Mesh::GetMaterial(RenderFrame* frame, int32_t i) {
    Prepare(frame, false, nullptr);
    return mMaterials[size_t(i)].get();
}

Vector3 RenderObject_Mesh::GetWorldCenter(float* pRadius) {
    if (pRadius != nullptr)
        *pRadius = mBoundingSphere.mRadius;
    Node* node = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    if (node == nullptr)
        return mBoundingSphere.mCenter;
    const Transform& world = node->GetWorldTransform();
    return world.mRot * mBoundingSphere.mCenter + world.mTrans;
}

bool RenderObject_Mesh::UpdateLightEnvProbe(const LightProbeData* probes, LightEnvSampler sampler) {
    if (mpLightEnvNode == nullptr && mpAgent != nullptr)
        mpLightEnvNode = Ptr<Node>(mpAgent->GetNode());
    if (probes == nullptr || mpLightEnvNode == nullptr)
        return false;
    if (mpLightEnvSample == nullptr)
        mpLightEnvSample = std::make_unique<float[]>(kLightEnvSampleFloats);  // cleared
    const Vector3 position = mpLightEnvNode->GetWorldPosition();  // brought up to date first
    if ((mRenderDirty & kLightEnvForceDirty) == 0 &&
        meshservices::DistanceSquared(position, mLightEnvSamplePos) <= kLightEnvResampleDistanceSquared)
        return false;
    if (sampler != nullptr)
        sampler(probes, position, mpLightEnvSample.get());
    SetDirty(kLightEnvSampleDirty, 2);
    mLightEnvSamplePos = position;
    return true;
}
