#pragma once
// A hand-built lit mesh for the mesh draw tests: a unit box (position, normal, texture
// coordinate) as one vertex state, its batches in the two batch lists, and a material whose
// variant offers the main, pre-pass and G-buffer passes with the engine's own programs
// (material key 0). The mesh object is prepared without an agent and given the material
// directly; views are made on a frame graph with the draw lists a test names.
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/vectors/Vector3.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/material/K3MaterialData.h"
#include "render/material/K3MaterialInstance.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/target/FrameRenderTargets.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/world/Camera.h"

namespace meshdrawtest {

constexpr int32_t kFloat2 = 2, kFloat3 = 3;
constexpr int32_t kAttributePosition = 0, kAttributeNormal = 1, kAttributeTexCoord = 6;

struct BoxVertex {
    float mPosition[3];
    float mNormal[3];
    float mUV[2];
};

// The six faces of the box from -h to h, four vertices and two triangles each.
inline void BoxGeometry(float h, std::vector<BoxVertex>& vertices, std::vector<uint16_t>& indices) {
    const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& n : faces) {
        const Vector3 normal(n[0], n[1], n[2]);
        const Vector3 u = std::fabs(n[1]) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        const Vector3 v = Vector3::Cross(normal, u);
        const uint16_t base = uint16_t(vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            const Vector3 p = (normal + u * c[0] + v * c[1]) * h;
            vertices.push_back({{p.x, p.y, p.z}, {n[0], n[1], n[2]}, {(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f}});
        }
        // Counter-clockwise seen from outside.
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(base + i));
    }
}

// A vertex state of the box with its CPU copies uploaded (when a device exists); `flags` join
// both buffers' binding flags (shader-readable for the line generation).
inline Ptr<K3GFXVertexState> BoxVertexState(float h, uint32_t flags = 0) {
    std::vector<BoxVertex> vertices;
    std::vector<uint16_t> indices;
    BoxGeometry(h, vertices, indices);
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    const K3GFXVertexState::VertexElement elements[] = {
        {kFloat3, kAttributePosition, 0}, {kFloat3, kAttributeNormal, 0}, {kFloat2, kAttributeTexCoord, 0}};
    // The buffers keep their CPU copies, so that the mesh can also be written.
    K3GFXBuffer* buffer = state->AddVertexBuffer(uint32_t(vertices.size()), elements, 3, 0, 0);
    if (buffer != nullptr) {
        buffer->mFlags |= flags;
        if (uint8_t* data = buffer->GetCPUData())
            std::memcpy(data, vertices.data(), vertices.size() * sizeof(BoxVertex));
        buffer->Upload();
    }
    Ptr<K3GFXBuffer> index(new K3GFXBuffer());
    index->mFlags = eGFXBuffer_Index | flags;
    index->mElementFormat = 16;  // R16_UINT
    index->mElementCount = uint32_t(indices.size());
    if (uint8_t* data = index->GetCPUData())
        std::memcpy(data, indices.data(), indices.size() * sizeof(uint16_t));
    index->Upload();
    state->mpIndexBuffer = index;
    return state;
}

// A mesh of the box: one LOD, `mainBatches` batches in list 0 (each the whole box) and
// `shadowBatches` in list 1, all on material 0; cached under `name`.
inline Handle<D3DMesh> BoxMesh(const char* name, float h, int32_t mainBatches, int32_t shadowBatches,
                              uint32_t bufferFlags = 0) {
    auto* mesh = new D3DMesh;
    mesh->mName = name;
    K3MeshData& data = mesh->mMeshData;
    data.mPropertyKeyBase = Symbol(name);
    data.mBoundingBox.mMin = Vector3(-h, -h, -h);
    data.mBoundingBox.mMax = Vector3(h, h, h);
    data.mBoundingSphere.mRadius = h * 1.7320508f;
    data.mVertexStates.AddElement(BoxVertexState(h, bufferFlags));
    K3MeshLOD* lod = data.mLODs.AddElement();
    lod->mNumPrimitives = 12;
    lod->mBoundingBox = data.mBoundingBox;
    lod->mBoundingSphere = data.mBoundingSphere;
    for (int32_t k = 0; k < 2; ++k)
        for (int32_t i = 0; i < (k == 0 ? mainBatches : shadowBatches); ++i) {
            K3MeshBatch* batch = lod->mBatches[k].AddElement();
            batch->mMaterialIndex = 0;
            batch->mMaxVertIndex = 23;
            batch->mNumPrimitives = 12;
            batch->mBoundingSphere = data.mBoundingSphere;
            batch->mBoundingBox = data.mBoundingBox;
        }
    return Handle<D3DMesh>(
        HandleObjectCache::Get()->AddGeneratedObject(mesh, GetTypeDescription<D3DMesh>(), Symbol(name), false));
}

// Material data with the main, pre-pass and G-buffer passes of blend class 0 (key 0).
inline std::unique_ptr<K3MaterialData> PassMaterialData() {
    auto data = std::make_unique<K3MaterialData>();
    for (int32_t type : {0, 1, 3}) {
        K3MaterialPassData* pass = data->mCompiledData[0].mPasses.AddElement();
        pass->mPassType = type;
        pass->mBlendMode = 0;
        pass->mMaterialCrc = 0;
    }
    return data;
}

// Prepares `mesh` on `handle` and gives every batch material `data` (visible, set up, opaque,
// no light-environment group) in place of the mesh's own.
inline K3MaterialInstance* GiveMaterial(RenderObject_Mesh& mesh, const Handle<D3DMesh>& handle, K3MaterialData* data) {
    mesh.mhMesh = handle;
    mesh.PrepareToDraw();
    auto material = std::make_unique<K3MaterialInstance>();
    material->mpMaterialData = data;
    material->mVariant = 0;
    material->mFlags = K3MaterialInstance::eVisible | K3MaterialInstance::eSetUp;
    material->mEffectiveBlendMode = 0;
    material->mLightEnvGroup = -2;
    K3MaterialInstance* pointer = material.get();
    mesh.mMaterials.clear();
    mesh.mMaterials.push_back(std::move(material));
    for (RenderObject_Mesh::MeshInstance& instance : mesh.mMeshInstanceList) {
        instance.mMaterialIndices.Truncate(0);
        instance.mMaterialIndices.AddElement(0);
        for (RenderObject_Mesh::MeshLODInstance& lod : instance.mLODs)
            for (DCArray<RenderObject_Mesh::TriangleSetInstance>& list : lod.mTriangleSets)
                for (RenderObject_Mesh::TriangleSetInstance& set : list)
                    set.mbLeftOut = false;
    }
    // The materials are given, not read: nothing asks them to be set up again.
    mesh.ClearDirty(256);
    return pointer;
}

// A view list over `views` in order (chunks of four, newest chunk first).
struct ViewList {
    explicit ViewList(const std::vector<RenderView*>& views) {
        mChunks.resize((views.size() + 3) / 4);
        for (size_t i = 0; i < views.size(); ++i)
            mChunks[i / 4].mpViews[i % 4] = views[i];
        for (size_t c = 1; c < mChunks.size(); ++c)
            mChunks[c].mpNext = &mChunks[c - 1];
        mList.mpNewest = mChunks.empty() ? nullptr : &mChunks.back();
        mList.mNewestCount = views.empty() ? 0 : int32_t((views.size() - 1) % 4 + 1);
    }
    std::vector<RenderObjectViewChunk> mChunks;
    RenderObjectViewList mList;
};

// A camera at `eye` looking at `target` (60 degrees, square).
inline void Aim(Camera& camera, const Vector3& eye, const Vector3& target) {
    camera.SetHFOV(60.0f);
    camera.SetAspectRatio(1.0f);
    camera.SetNearClip(0.1f);
    camera.SetFarClip(100.0f);
    camera.SetPositionAndTarget(eye, target);
}

}  // namespace meshdrawtest
