// A frame of 1,000 meshes over three views on the headless device: every mesh culls itself
// against the views, picks its level, writes its object block and appends its triangle set's
// draws (pre-pass and main) to the views' lists. Beside it the peer: the same number of draw
// items appended straight to the same lists after a plain sphere test, the floor any mesh draw
// path pays for the lists and parameter copies.
// And the harbour scene's frame on the Vulkan device (lavapipe, VK_ICD_FILENAMES): the quay,
// the lighthouse's tower and roof and the crab's body and claws (their shapes built here, the
// crab unposed), each a mesh lit by the key light and ambient at technique level 1, drawn
// through the mesh draw, the frame graph and the device and presented, in ms a frame; beside
// the same six indexed draws recorded by a minimal hand-written Vulkan loop with the same
// "Mesh" program's SPIR-V and the same blocks, into a target of the same size (not presented).
// Times are real time (lavapipe draws on threads of its own); every frame of ours waits for
// the GPU to finish it, as the hand-written loop does.
// And the demo's own steady frame: the program playing the demo's harbour on lavapipe at
// 640x360 and 1920x1080, timed from its console, with its peak memory, beside the same
// hand-written loop at those sizes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "GpuFrameWait.h"
#include "VulkanBenchDevice.h"

#include "gpu/HeadlessDevice.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/mesh/MeshDrawTestSupport.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/params/ParameterBlocks.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/target/RenderTargetPool.h"
#include "resource/handles/ResourceOperations.h"

namespace {

constexpr int32_t kMeshes = 1000;
constexpr int32_t kViews = 3;

struct MeshDrawWorld {
    MeshDrawWorld() {
        GFXPlatformContext_DX11::Create(&mDevice);
        mpServices = std::make_unique<drawtest::DrawServices>();
        Meta_RegisterResourceOperations();
        mpData = meshdrawtest::PassMaterialData();
        const Handle<D3DMesh> box = meshdrawtest::BoxMesh("bench-box.d3dmesh", 0.5f, 1, 0);
        for (int32_t i = 0; i < kMeshes; ++i) {
            auto mesh = std::make_unique<RenderObject_Mesh>();
            meshdrawtest::GiveMaterial(*mesh, box, mpData.get());
            mesh->mTechniqueLevel = 2;
            Transform at;
            at.mTrans = Vector3(float(i % 40) - 20.0f, 0.0f, -float(i / 40) * 1.5f);
            mesh->UpdateTransform(at);
            mMeshes.push_back(std::move(mesh));
        }
        for (int32_t v = 0; v < kViews; ++v)
            meshdrawtest::Aim(mCameras[v], Vector3(float(v) * 4.0f - 4.0f, 6.0f, 12.0f), Vector3(0.0f, 0.0f, -15.0f));
    }
    ~MeshDrawWorld() {
        mMeshes.clear();
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }

    // The frame's graph with three views, each with a pre-pass and an opaque list.
    std::vector<RenderView*> MakeViews(RenderFrameGraph& graph, FrameRenderTargets& uses) {
        RenderScene* scene = graph.CreateEmptyScene();
        std::vector<RenderView*> views;
        for (int32_t v = 0; v < kViews; ++v) {
            RenderViewParams params;
            params.mpCamera = &mCameras[v];
            RenderView* view = graph.CreateView(scene, params);
            for (int32_t list : {0, 5}) {
                RenderPassParams pass(-1);
                pass.mSlot = list;
                pass.mWidth = pass.mHeight = 512;
                view->AddPass(pass, uses);
            }
            views.push_back(view);
        }
        return views;
    }

    // Options made by a function, as the other benchmarks do: the defaults built in place trip
    // an uninitialised-use warning of the optimiser.
    static HeadlessDeviceOptions MakeOptions() {
        HeadlessDeviceOptions options;
        options.mKeptFrames = 1;
        return options;
    }
    HeadlessDevice mDevice{MakeOptions()};
    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<K3MaterialData> mpData;
    std::vector<std::unique_ptr<RenderObject_Mesh>> mMeshes;
    Camera mCameras[kViews];
};

int64_t FrameDrawCount(const std::vector<RenderView*>& views);

// One frame of ours: the world's views made in `heap`, every mesh culled against them and drawn
// into them; `look` sees the views before the frame's graph is let go.
template <class Look>
void DrawOneFrame(MeshDrawWorld& world, LinearHeap& heap, Look&& look) {
    FrameRenderTargets uses(heap, 512, 512, 1.0f);
    RenderFrameGraph graph(heap, 1, nullptr);
    const std::vector<RenderView*> views = world.MakeViews(graph, uses);
    meshdrawtest::ViewList list(views);
    MeshDrawContext context;
    context.mpHeap = &heap;
    context.mFrameNumber = 1;
    context.mTechniqueLevel = 2;
    context.mGameViewHeight = 512;
    for (auto& mesh : world.mMeshes) {
        uint64_t mask = ~uint64_t(0);
        mesh->CullViews(list.mList, &mask);
        mesh->RenderWith(context, list.mList, mask);
    }
    look(views);
    graph.Reset();
}

void BM_MeshFrame1000Over3Views(benchmark::State& state) {
    MeshDrawWorld world;  // made per run: the engine's services end before the process does
    LinearHeap heap(4 << 20);
    int64_t draws = 0;
    for (auto _ : state) {
        DrawOneFrame(world, heap, [&](const std::vector<RenderView*>& views) {
            draws = FrameDrawCount(views);
            benchmark::DoNotOptimize(views[0]->GetPass(5)->mDraws.mpDrawItems);
        });
        heap.Reset();
    }
    state.counters["draws"] = double(draws);
    state.SetItemsProcessed(state.iterations() * kMeshes);
}

void BM_PlainDrawListsFrame1000Over3Views(benchmark::State& state) {
    MeshDrawWorld world;  // made per run: the engine's services end before the process does
    LinearHeap heap(4 << 20);
    const uint32_t objectMask[4] = {1u << 3, 0, 0, 0};
    for (auto _ : state) {
        {
            FrameRenderTargets uses(heap, 512, 512, 1.0f);
            RenderFrameGraph graph(heap, 1, nullptr);
            const std::vector<RenderView*> views = world.MakeViews(graph, uses);
            for (auto& mesh : world.mMeshes) {
                K3EffectParameters parameters;
                void* blocks[kK3EffectBufferParameterCount] = {};
                parameters.AddGroup(heap, nullptr, nullptr, blocks, objectMask);
                for (RenderView* view : views) {
                    const Vector4* planes = view->mParams.mpCamera->GetFrustumPlanes();
                    const Vector3 c(mesh->mWorldMatrix[3][0], mesh->mWorldMatrix[3][1], mesh->mWorldMatrix[3][2]);
                    bool inside = true;
                    for (int32_t p = 0; p < 6; ++p)
                        inside = inside && planes[p].x * c.x + planes[p].y * c.y + planes[p].z * c.z + planes[p].w >= -1.0f;
                    if (!inside)
                        continue;
                    for (int32_t list : {0, 5})
                        if (K3RenderInst* item = view->GetPass(list)->NewInstWithParameters(parameters))
                            item->SetPrimitives(4, 0, 12, 1);
                }
            }
            benchmark::DoNotOptimize(views[0]->GetPass(5)->mDraws.mpDrawItems);
            graph.Reset();
        }
        heap.Reset();
    }
    state.SetItemsProcessed(state.iterations() * kMeshes);
}

// The draws a frame made in the lists of its views (every list the views have), so that the
// same-work peer can be seen to make as many as ours.
int64_t FrameDrawCount(const std::vector<RenderView*>& views) {
    int64_t count = 0;
    for (RenderView* view : views)
        for (int32_t list : {0, 5})
            if (RenderPass* pass = view->GetPass(list))
                count += pass->mDraws.mDrawItemCount;
    return count;
}

// A program variant looked up as the effect cache looks one up: by its program and its 32-bit
// variant key.
struct PlainVariantKey {
    const void* mpProgram;
    uint32_t mVariantKey;
    bool operator==(const PlainVariantKey& other) const {
        return mpProgram == other.mpProgram && mVariantKey == other.mVariantKey;
    }
};
struct PlainVariantKeyHash {
    size_t operator()(const PlainVariantKey& key) const {
        return size_t(uint64_t(reinterpret_cast<uintptr_t>(key.mpProgram)) * 0x9E3779B97F4A7C15ull ^ key.mVariantKey);
    }
};

// The same work written plainly, the fair peer of BM_MeshFrame1000Over3Views (the sphere-test
// peer above is only a floor: no batch block, no material, no program search, no render
// state). Per mesh, as a real mesh draw must: the object block and the batch blocks, of the
// byte sizes ours uploads, filled; the material's colour written into the frame's memory; one
// hash-map search of the program variant per pass the mesh draws, keyed (program, variant
// key) as the effect cache keys it. Per mesh and view: the view's six planes taken into object
// space and the bounding sphere tested against them; then, per list the view has, the render
// state words, the sort key and the draw item with the mesh's parameters. It makes as many
// draws as ours (the "draws" counter of both). Left out: what only our design needs, the
// parameter-set copies and flattening, the level-of-detail choice, dirty tracking.
void BM_PlainMeshFrameSameWork1000Over3Views(benchmark::State& state) {
    MeshDrawWorld world;  // made per run: the engine's services end before the process does
    LinearHeap heap(4 << 20);
    constexpr int32_t kObjectBlock = 3, kBatchBlock = 4, kMeshBatchBlock = 22;
    const uint32_t objectWords = K3EffectParameterTables::GetSlot(kObjectBlock)->mSize;
    const uint32_t batchWords = K3EffectParameterTables::GetSlot(kBatchBlock)->mSize;
    const uint32_t meshBatchWords = K3EffectParameterTables::GetSlot(kMeshBatchBlock)->mSize;
    const uint32_t* meshBatchDefault = K3EffectParameterTables::GetSlot(kMeshBatchBlock)->mpDefault;
    const uint32_t mask[4] = {(1u << kObjectBlock) | (1u << kBatchBlock) | (1u << kMeshBatchBlock), 0, 0, 0};

    // The programs ours draws with, from one frame of ours: the pre-pass's and the main pass's.
    std::unordered_map<PlainVariantKey, K3EffectCacheVariant*, PlainVariantKeyHash> variants;
    PlainVariantKey passKeys[2] = {};
    DrawOneFrame(world, heap, [&](const std::vector<RenderView*>& views) {
        for (int32_t i = 0; i < 2; ++i)
            for (RenderView* view : views)
                if (const K3RenderInst* item = view->GetPass(i == 0 ? 0 : 5)->mDraws.mpDrawItems)
                    if (item->mpVariant != nullptr) {
                        passKeys[i] = {item->mpVariant->mpProgram, item->mpVariant->mVariantKey};
                        variants[passKeys[i]] = item->mpVariant;
                        break;
                    }
    });
    heap.Reset();
    // Filler variants, so that the map is searched among entries as a frame's cache is.
    std::vector<int32_t> others(64);
    for (int32_t i = 0; i < 64; ++i)
        variants[{&others[size_t(i)], uint32_t(i)}] = nullptr;

    // The render state words: the default block with the pass's fields set, mask and shift.
    const K3RenderStateBlock base = K3RenderStateBlock::GetDefault();
    auto setField = [](uint32_t (&words)[3], int32_t field, uint32_t value) {
        const K3PackedFieldPlace& place = K3RenderStateBlock::GetPlace(field);
        words[place.mWord] = (words[place.mWord] & ~place.mMask) | ((value << place.mShift) & place.mMask);
    };
    int64_t draws = 0;
    for (auto _ : state) {
        {
            FrameRenderTargets uses(heap, 512, 512, 1.0f);
            RenderFrameGraph graph(heap, 1, nullptr);
            const std::vector<RenderView*> views = world.MakeViews(graph, uses);
            for (auto& mesh : world.mMeshes) {
                K3EffectParameters parameters;
                void* blocks[kK3EffectBufferParameterCount] = {};
                if (parameters.AddGroup(heap, nullptr, nullptr, blocks, mask) == nullptr)
                    continue;
                const Matrix4& m = mesh->mWorldMatrix;
                // The object block: the world matrix, the previous one and the constants.
                auto* object = static_cast<float*>(blocks[kObjectBlock]);
                std::memset(object, 0, objectWords * 4);
                std::memcpy(object, &m, sizeof(Matrix4));
                std::memcpy(object + 16, &mesh->mPrevWorldMatrix, sizeof(Matrix4));
                object[32] = object[33] = object[34] = object[35] = 1.0f;
                // The batch blocks: identity texture transforms and the mesh's defaults.
                auto* batch = static_cast<float*>(blocks[kBatchBlock]);
                std::memset(batch, 0, batchWords * 4);
                for (int32_t t = 0; t < 6; ++t) {
                    batch[4 * t] = batch[4 * t + 1] = 1.0f;
                }
                batch[24] = 1.0f;
                std::memcpy(blocks[kMeshBatchBlock], meshBatchDefault, meshBatchWords * 4);
                // The material's colour.
                if (auto* colour = static_cast<float*>(heap.Alloc(16, 16)))
                    colour[0] = colour[1] = colour[2] = colour[3] = 1.0f;
                K3EffectCacheVariant* programs[2];
                for (int32_t i = 0; i < 2; ++i) {
                    const auto found = variants.find(passKeys[i]);
                    programs[i] = found != variants.end() ? found->second : nullptr;
                }
                const Vector3& c = mesh->mBoundingSphere.mCenter;
                const float r = mesh->mBoundingSphere.mRadius * mesh->mMaxScale;
                const Vector3 boxLow = mesh->mBoundingBox.mMin * mesh->mMaxScale;
                const Vector3 boxHigh = mesh->mBoundingBox.mMax * mesh->mMaxScale;
                for (RenderView* view : views) {
                    Camera& camera = *view->mParams.mpCamera;
                    const Vector4* planes = camera.GetFrustumPlanes();
                    // The planes in object space, then the sphere and the box against them.
                    float local[6][4];
                    for (int32_t p = 0; p < 6; ++p) {
                        const Vector4& w = planes[p];
                        for (int32_t j = 0; j < 4; ++j)
                            local[p][j] = m[j][0] * w.x + m[j][1] * w.y + m[j][2] * w.z + m[j][3] * w.w;
                    }
                    bool inside = true;
                    for (int32_t p = 0; p < 6 && inside; ++p)
                        inside = local[p][0] * c.x + local[p][1] * c.y + local[p][2] * c.z + local[p][3] >= -r;
                    for (int32_t p = 0; p < 6 && inside; ++p) {
                        const float* q = local[p];
                        const float x = q[0] >= 0.0f ? boxHigh.x : boxLow.x;
                        const float y = q[1] >= 0.0f ? boxHigh.y : boxLow.y;
                        const float z = q[2] >= 0.0f ? boxHigh.z : boxLow.z;
                        inside = q[0] * x + q[1] * y + q[2] * z + q[3] > 0.0f;
                    }
                    if (!inside)
                        continue;
                    const Vector3 centre(m[3][0], m[3][1], m[3][2]);
                    const float depth = -camera.GetViewMatrix().TransformPoint(centre).z;
                    const uint64_t sortDepth = uint64_t(int32_t(std::clamp(depth, 0.0f, 200.0f) / 200.0f * 4095.0f));
                    for (int32_t i = 0; i < 2; ++i) {
                        RenderPass* pass = view->GetPass(i == 0 ? 0 : 5);
                        if (pass == nullptr || programs[i] == nullptr)
                            continue;
                        uint32_t words[3] = {base.mData[0], base.mData[1], base.mData[2]};
                        setField(words, eRSF_DepthTest, 1);
                        setField(words, eRSF_DepthClip, view->mParams.mStateFlag != 0 ? 1u : 0u);
                        if (i == 0) {
                            setField(words, eRSF_StencilTest, 1);
                            setField(words, eRSF_StencilPassOp, 2);
                            setField(words, eRSF_StencilWriteMask, 0x3F);
                            setField(words, eRSF_DepthWrite, 1);
                        } else {
                            setField(words, eRSF_DepthFunc, 2);
                            setField(words, eRSF_DepthWrite, 0);
                        }
                        const uint64_t program = uint64_t(reinterpret_cast<uintptr_t>(programs[i]));
                        K3RenderInst* item = pass->NewInstWithParameters(parameters);
                        if (item == nullptr)
                            continue;
                        item->SetPrimitives(4, 0, 12, 1);
                        item->SetVertexRange(0, 24);
                        item->mRenderState.mData = {{words[0], words[1], words[2]}};
                        item->mpVariant = programs[i];
                        item->mSortKey = (i == 0 ? (uint64_t(1) << 62) : 0) | uint64_t(32768) << 46 | sortDepth << 34 |
                                         ((program >> 8) & 0x3FFFF);
                    }
                }
            }
            draws = FrameDrawCount(views);
            benchmark::DoNotOptimize(views[0]->GetPass(5)->mDraws.mpDrawItems);
            graph.Reset();
        }
        heap.Reset();
    }
    state.counters["draws"] = double(draws);
    state.SetItemsProcessed(state.iterations() * kMeshes);
}

// ---- The harbour frame on lavapipe ----------------------------------------------------------

constexpr int32_t kHarbourSize = 720;  // square, as the camera
constexpr int32_t kLightEnvBlockId = 6;

std::unique_ptr<GpuDevice> MakeHarbourVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

struct HarbourShape {
    std::vector<meshdrawtest::BoxVertex> mVertices;
    std::vector<uint16_t> mIndices;
};

// A box from `low` to `high`.
HarbourShape HarbourBox(const Vector3& low, const Vector3& high) {
    HarbourShape shape;
    meshdrawtest::BoxGeometry(1.0f, shape.mVertices, shape.mIndices);
    const Vector3 half = (high - low) * 0.5f, centre = (high + low) * 0.5f;
    for (meshdrawtest::BoxVertex& v : shape.mVertices) {
        v.mPosition[0] = centre.x + v.mPosition[0] * half.x;
        v.mPosition[1] = centre.y + v.mPosition[1] * half.y;
        v.mPosition[2] = centre.z + v.mPosition[2] * half.z;
    }
    return shape;
}

// The side of a cylinder (`top` == `bottom`) or cone about +Y from `y0` to `y1`, 32 segments.
HarbourShape HarbourRound(float bottom, float top, float y0, float y1) {
    constexpr int32_t kSegments = 32;
    HarbourShape shape;
    const float slope = (bottom - top) / (y1 - y0);
    for (int32_t i = 0; i <= kSegments; ++i) {
        const float a = 6.2831853f * float(i) / float(kSegments), c = std::cos(a), s = std::sin(a);
        const Vector3 normal = Vector3(c, slope, s).Normalized();
        for (int32_t end = 0; end < 2; ++end) {
            const float r = end == 0 ? bottom : top;
            shape.mVertices.push_back({{c * r, end == 0 ? y0 : y1, s * r},
                                       {normal.x, normal.y, normal.z},
                                       {float(i) / float(kSegments), float(end)}});
        }
    }
    for (int32_t i = 0; i < kSegments; ++i) {
        const uint16_t b = uint16_t(2 * i);
        for (uint16_t k : {0, 2, 1, 1, 2, 3})
            shape.mIndices.push_back(uint16_t(b + k));
    }
    return shape;
}

std::vector<HarbourShape> HarbourShapes() {
    return {HarbourBox(Vector3(-4.0f, -0.8f, -2.5f), Vector3(4.0f, 0.0f, 2.5f)),   // quay
            HarbourRound(0.6f, 0.45f, 0.0f, 3.2f),                                 // tower
            HarbourRound(0.7f, 0.0f, 3.2f, 4.0f),                                  // roof
            HarbourBox(Vector3(1.6f, 0.0f, 0.8f), Vector3(2.4f, 0.3f, 1.4f)),     // crab
            HarbourBox(Vector3(1.3f, 0.05f, 1.4f), Vector3(1.6f, 0.35f, 1.6f)),   // claws
            HarbourBox(Vector3(2.4f, 0.05f, 1.4f), Vector3(2.7f, 0.55f, 1.6f))};
}

// A one-batch mesh of `shape` on material 0, cached under `name`.
Handle<D3DMesh> HarbourMesh(const std::string& name, const HarbourShape& shape) {
    auto* mesh = new D3DMesh;
    mesh->mName = name.c_str();
    K3MeshData& data = mesh->mMeshData;
    data.mPropertyKeyBase = Symbol(name.c_str());
    data.mBoundingSphere.mRadius = 10.0f;
    data.mBoundingBox.mMin = Vector3(-6.0f, -6.0f, -6.0f);
    data.mBoundingBox.mMax = Vector3(6.0f, 6.0f, 6.0f);
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    const K3GFXVertexState::VertexElement elements[] = {{meshdrawtest::kFloat3, meshdrawtest::kAttributePosition, 0},
                                                        {meshdrawtest::kFloat3, meshdrawtest::kAttributeNormal, 0},
                                                        {meshdrawtest::kFloat2, meshdrawtest::kAttributeTexCoord, 0}};
    if (K3GFXBuffer* buffer = state->AddVertexBuffer(uint32_t(shape.mVertices.size()), elements, 3, 0, 0)) {
        if (uint8_t* bytes = buffer->GetCPUData())
            std::memcpy(bytes, shape.mVertices.data(), shape.mVertices.size() * sizeof(meshdrawtest::BoxVertex));
        buffer->Upload();
    }
    Ptr<K3GFXBuffer> index(new K3GFXBuffer());
    index->mFlags = eGFXBuffer_Index;
    index->mElementFormat = 16;  // R16_UINT
    index->mElementCount = uint32_t(shape.mIndices.size());
    if (uint8_t* bytes = index->GetCPUData())
        std::memcpy(bytes, shape.mIndices.data(), shape.mIndices.size() * sizeof(uint16_t));
    index->Upload();
    state->mpIndexBuffer = index;
    data.mVertexStates.AddElement(state);
    K3MeshLOD* lod = data.mLODs.AddElement();
    lod->mNumPrimitives = uint32_t(shape.mIndices.size() / 3);
    lod->mBoundingBox = data.mBoundingBox;
    lod->mBoundingSphere = data.mBoundingSphere;
    K3MeshBatch* batch = lod->mBatches[0].AddElement();
    batch->mMaterialIndex = 0;
    batch->mMaxVertIndex = uint32_t(shape.mVertices.size() - 1);
    batch->mNumPrimitives = lod->mNumPrimitives;
    batch->mBoundingSphere = data.mBoundingSphere;
    batch->mBoundingBox = data.mBoundingBox;
    return Handle<D3DMesh>(
        HandleObjectCache::Get()->AddGeneratedObject(mesh, GetTypeDescription<D3DMesh>(), Symbol(name.c_str()), false));
}

// The key light from the upper left front over a cool ambient term, for both loops.
LightEnvGroupInput HarbourLight() {
    static const float ambient[9][4] = {{0.18f, 0.2f, 0.26f, 1.0f}};
    const Vector3 travel = Vector3(0.45f, -0.75f, -0.5f).Normalized();
    LightEnvGroupInput input;
    input.mKeyLight.mStateFlags =
        LightEnvParams::kStateEnabled | LightEnvParams::kStateTileVisible | LightEnvParams::kStateEnabledGroup;
    input.mKeyLight.mType = LightEnvParams::eDirectionalKey;
    input.mKeyLight.mColor = Color(1.0f, 0.95f, 0.85f, 1.0f);
    input.mKeyLight.mIntensity = input.mKeyLight.mIntensityDimmer = input.mKeyLight.mIntensityDiffuse = 1.0f;
    input.mKeyLight.mWrap = 0.5f;
    input.mKeyLight.mRotation = Quaternion::ShortestArcUnit(Vector3(0.0f, 0.0f, 1.0f), travel);
    input.mKeyLightDirection = travel;
    input.mpAmbientSH = ambient;
    return input;
}

void AimAtHarbour(Camera& camera) { meshdrawtest::Aim(camera, Vector3(6.0f, 3.5f, 7.5f), Vector3(0.0f, 1.2f, 0.0f)); }

// The Vulkan device, the draw services and the harbour's six meshes.
struct HarbourWorld {
    bool mbReady = false;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<K3MaterialData> mpData;
    std::vector<std::unique_ptr<RenderObject_Mesh>> mMeshes;
    Camera mCamera;

    HarbourWorld() {
        RenderDevice::SetDeviceFactory(&MakeHarbourVulkanDevice);
        if (!RenderDevice::CreateDevice() || !RenderDevice::CreateSwapChain(nullptr, kHarbourSize, kHarbourSize))
            return;
        mpServices = std::make_unique<drawtest::DrawServices>();
        if (!mpServices->mbPackageLoaded)
            return;
        Meta_RegisterResourceOperations();
        mpData = meshdrawtest::PassMaterialData();
        const std::vector<HarbourShape> shapes = HarbourShapes();
        for (size_t i = 0; i < shapes.size(); ++i) {
            auto mesh = std::make_unique<RenderObject_Mesh>();
            K3MaterialInstance* material = meshdrawtest::GiveMaterial(
                *mesh, HarbourMesh("harbour" + std::to_string(i) + ".d3dmesh", shapes[i]), mpData.get());
            material->mLightEnvGroup = 0;
            material->mFlags |= K3MaterialInstance::eDoubleSided;  // no culling, as the peer
            mesh->mbZTest = mesh->mbZWrite = false;  // the back buffer's pass has no depth target
            mesh->mTechniqueLevel = 1;
            mMeshes.push_back(std::move(mesh));
        }
        AimAtHarbour(mCamera);
        mbReady = true;
    }
    ~HarbourWorld() {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        mMeshes.clear();
        if (HandleObjectCache::Get() != nullptr)
            HandleObjectCache::Get()->UnloadAllOfType(GetTypeDescription<D3DMesh>());
        mpServices.reset();
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // One frame: group 0's light, the view's pass to the back buffer, every mesh's draws.
    void Draw(drawtest::DrawFrame& frame, uint32_t frameNumber) {
        FrameLightingData lighting(1);
        const LightEnvGroupInput input = HarbourLight();
        const uint32_t mask[4] = {1u << kLightEnvBlockId, 0, 0, 0};
        void* blocks[kK3EffectBufferParameterCount] = {};
        FrameLightingData::Group& group = lighting.GetGroup(0);
        if (group.mNonTileParameters.AddGroup(frame.mHeap, frame.mpFrame, frame.mpFrame->GetParameterLists(), blocks,
                                              mask) == nullptr)
            return;
        FillLightEnvBlock(static_cast<uint8_t*>(blocks[kLightEnvBlockId]), input);
        group.mAmbientSH[0] = Vector4(0.18f, 0.2f, 0.26f, 1.0f);
        lighting.SetKeyLight(0, &input, input.mKeyLight);
        group.mFlagsB = FrameLightingData::kFlagBKeyLight;
        RenderViewParams params;
        params.mpCamera = &mCamera;
        RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
        RenderPassParams pass(-1);
        pass.mSlot = 5;
        pass.mBackBuffer = 1;
        pass.mWidth = pass.mHeight = kHarbourSize;
        pass.mClearColorFlag = 1;
        if (view->AddPass(pass, frame.mUses) == nullptr)
            return;
        MeshDrawContext context;
        context.mpFrame = frame.mpFrame;
        context.mpHeap = &frame.mHeap;
        context.mFrameNumber = frameNumber;
        context.mpLighting = &lighting;
        context.mTechniqueLevel = 1;
        context.mGameViewHeight = kHarbourSize;
        meshdrawtest::ViewList list({view});
        for (auto& mesh : mMeshes)
            mesh->RenderWith(context, list.mList, ~uint64_t(0));
        frame.mGraph.Prepare(frame.mUses);
        frame.mpFrame->Process(nullptr, true);
        RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), frameNumber);
        frame.mGraph.Execute(device, nullptr, frameNumber);
    }
};

void BM_HarbourFrameThroughMeshDraws(benchmark::State& state) {
    HarbourWorld world;  // made per run: the engine's services end before the process does
    if (!world.mbReady) {
        state.SkipWithError("no Vulkan device (set VK_ICD_FILENAMES to lavapipe)");
        return;
    }
    GpuFrameWait wait;
    uint32_t frameNumber = 1;
    const auto drawFrame = [&world, &frameNumber, &wait] {
        drawtest::DrawFrame frame(*world.mpServices, kHarbourSize, kHarbourSize, true, nullptr, frameNumber);
        world.Draw(frame, frameNumber);
        RenderDevice::GetSwapChain()->Present(0);
        wait.Finish();  // as the hand-written loop waits for each frame
        ++frameNumber;
    };
    drawFrame();  // the first frame makes the pipelines and has lavapipe compile their shaders
    for (auto _ : state)
        drawFrame();
    state.counters["draws"] = double(world.mMeshes.size());
}

// The same six draws recorded straight into Vulkan: the level-1 lit "Mesh" program (its
// registers b0-b11, t0-t1 and s0-s1 pushed per draw by the device's binding shifts), the
// engine's own camera, object and light blocks written once, a vertex and an index buffer a
// mesh.
class HarbourVulkanLoop {
public:
    HarbourVulkanLoop(int32_t width = kHarbourSize, int32_t height = kHarbourSize) : mWidth(width), mHeight(height) {}

    bool Create(std::string* pWhy) {
        if (!mGpu.Create(pWhy))
            return false;
        mTargetView = mGpu.MakeImage(uint32_t(mWidth), uint32_t(mHeight), VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, &mTarget);
        mTextureView = mGpu.MakeImage(128, 128, VK_IMAGE_USAGE_SAMPLED_BIT, &mTexture);
        if (mTargetView == VK_NULL_HANDLE || mTextureView == VK_NULL_HANDLE)
            return *pWhy = "cannot make the images", false;
        if (!MakeData())
            return *pWhy = "cannot make the buffers", false;
        const std::string spirv = std::string(PLAYHOST_ENGINE_SPIRV) + "/Mesh_ENVLIT_KEYLIT_QMD.";
        const VkShaderModule vertex = mGpu.LoadShaderModule(spirv + "vs.spv");
        const VkShaderModule pixel = mGpu.LoadShaderModule(spirv + "ps.spv");
        mSampler = mGpu.MakeSampler();
        if (vertex == VK_NULL_HANDLE || pixel == VK_NULL_HANDLE || mSampler == VK_NULL_HANDLE)
            return *pWhy = "cannot load the Mesh shaders", false;
        const VkShaderStageFlags both = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        VkDescriptorSetLayoutBinding bindings[kBindings];
        for (uint32_t b = 0; b < kBindings; ++b)
            bindings[b] = {BindingOf(b), TypeOf(b), 1, b < kBlocks ? both : VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT), nullptr};
        mLayout = mGpu.MakePushLayout(bindings, kBindings);
        const VkVertexInputAttributeDescription attributes[3] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                                 {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
                                                                 {2, 0, VK_FORMAT_R32G32_SFLOAT, 24}};
        mPipeline = mLayout == VK_NULL_HANDLE
                        ? VK_NULL_HANDLE
                        : mGpu.MakePipeline(vertex, pixel, sizeof(meshdrawtest::BoxVertex), attributes, 3, mLayout, false);
        if (mPipeline == VK_NULL_HANDLE)
            return *pWhy = "cannot make the pipeline", false;
        mGpu.BeginCommands();
        mGpu.Transition(mTexture, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                        VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        mGpu.SubmitAndWait();
        return true;
    }

    void RecordAndRun() {
        const VulkanFunctions& vk = mGpu.mVk;
        VkCommandBuffer commands = mGpu.mCommands;
        mGpu.BeginCommands();
        mGpu.Transition(mTarget, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        mGpu.BeginRendering(mTargetView, uint32_t(mWidth), uint32_t(mHeight), true);
        vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, mPipeline);
        for (const Draw& draw : mDraws) {
            VkDescriptorBufferInfo buffers[kBlocks];
            for (uint32_t b = 0; b < kBlocks; ++b)
                buffers[b] = {mBlocks, kBlockBytes * VkDeviceSize(b == 3 ? kLightSlot : b == 0 ? 0 : b == 1 ? 1 : 2),
                              kBlockBytes};
            const VkDescriptorImageInfo texture{VK_NULL_HANDLE, mTextureView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            const VkDescriptorImageInfo sampler{mSampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
            VkWriteDescriptorSet writes[kBindings];
            for (uint32_t w = 0; w < kBindings; ++w) {
                writes[w] = MakeVulkanStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
                writes[w].descriptorCount = 1;
                writes[w].dstBinding = BindingOf(w);
                writes[w].descriptorType = TypeOf(w);
                if (w < kBlocks)
                    writes[w].pBufferInfo = &buffers[w];
                else
                    writes[w].pImageInfo = TypeOf(w) == VK_DESCRIPTOR_TYPE_SAMPLER ? &sampler : &texture;
            }
            vk.vkCmdPushDescriptorSetKHR(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, mLayout, 0, kBindings, writes);
            const VkDeviceSize offset = 0, stride = sizeof(meshdrawtest::BoxVertex);
            vk.vkCmdBindVertexBuffers2(commands, 0, 1, &draw.mVertices, &offset, nullptr, &stride);
            vk.vkCmdBindIndexBuffer(commands, draw.mIndices, 0, VK_INDEX_TYPE_UINT16);
            vk.vkCmdDrawIndexed(commands, draw.mIndexCount, 1, 0, 0, 0);
        }
        vk.vkCmdEndRendering(commands);
        mGpu.SubmitAndWait();
    }

    size_t DrawCount() const { return mDraws.size(); }

private:
    static constexpr uint32_t kBlocks = 12, kBindings = kBlocks + 4;  // b0-b11, t0, t1, s0, s1
    static constexpr VkDeviceSize kBlockBytes = 1024;  // covers the camera block, 256-aligned
    static constexpr uint32_t kLightSlot = 3;          // camera, object, zeros, light environment

    static uint32_t BindingOf(uint32_t b) { return b < kBlocks ? b : b < kBlocks + 2 ? 16 + (b - kBlocks) : 144 + (b - kBlocks - 2); }
    static VkDescriptorType TypeOf(uint32_t b) {
        return b < kBlocks ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                           : b < kBlocks + 2 ? VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLER;
    }

    struct Draw {
        VkBuffer mVertices = VK_NULL_HANDLE, mIndices = VK_NULL_HANDLE;
        uint32_t mIndexCount = 0;
    };

    bool MakeData() {
        for (const HarbourShape& shape : HarbourShapes()) {
            Draw draw;
            draw.mVertices = mGpu.MakeBuffer(shape.mVertices.size() * sizeof(meshdrawtest::BoxVertex),
                                             VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, shape.mVertices.data());
            draw.mIndices = mGpu.MakeBuffer(shape.mIndices.size() * sizeof(uint16_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                                            shape.mIndices.data());
            draw.mIndexCount = uint32_t(shape.mIndices.size());
            if (draw.mVertices == VK_NULL_HANDLE || draw.mIndices == VK_NULL_HANDLE)
                return false;
            mDraws.push_back(draw);
        }
        std::vector<uint8_t> blocks(size_t(kBlockBytes) * 4, 0);
        Camera camera;
        camera.SetAspectRatio(float(mWidth) / float(mHeight));
        AimAtHarbour(camera);
        CameraViewRecord record;
        FillCameraViewRecord(&record, camera, false);
        record.mViewport[2] = float(mWidth);
        record.mViewport[3] = float(mHeight);
        record.mTargetWidth = mWidth;
        record.mTargetHeight = mHeight;
        BufferCamera_Fill(blocks.data(), record, mWidth, mHeight);
        BufferObject_Fill(blocks.data() + kBlockBytes, Matrix4(), ObjectRecord());
        FillLightEnvBlock(blocks.data() + kBlockBytes * kLightSlot, HarbourLight());
        mBlocks = mGpu.MakeBuffer(blocks.size(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, blocks.data());
        return mBlocks != VK_NULL_HANDLE;
    }

    int32_t mWidth, mHeight;
    VulkanBenchDevice mGpu;
    VkImage mTarget = VK_NULL_HANDLE, mTexture = VK_NULL_HANDLE;
    VkImageView mTargetView = VK_NULL_HANDLE, mTextureView = VK_NULL_HANDLE;
    VkBuffer mBlocks = VK_NULL_HANDLE;
    std::vector<Draw> mDraws;
    VkSampler mSampler = VK_NULL_HANDLE;
    VkPipelineLayout mLayout = VK_NULL_HANDLE;
    VkPipeline mPipeline = VK_NULL_HANDLE;
};

void BM_HarbourFrameThroughMinimalVulkanLoop(benchmark::State& state) {
    HarbourVulkanLoop loop;
    std::string why;
    if (!loop.Create(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    loop.RecordAndRun();  // as the engine's first frame: lavapipe compiles the shaders here
    for (auto _ : state)
        loop.RecordAndRun();
    state.counters["draws"] = double(loop.DrawCount());
}

// Beside the demo's frames: the same loop at their sizes. Its peak memory is this whole
// program's high-water mark so far, a ceiling.
void BM_HarbourVulkanLoopAtDemoSize(benchmark::State& state) {
    HarbourVulkanLoop loop(int32_t(state.range(0)), int32_t(state.range(1)));
    std::string why;
    if (!loop.Create(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    loop.RecordAndRun();
    for (auto _ : state)
        loop.RecordAndRun();
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// ---- The demo's steady frame ------------------------------------------------------------------

extern "C" char** environ;

// The program started as a player without a display starts it, on lavapipe, without sound
// output, its user folders in a temporary folder, the demo's "Fullscreen Size" set to the
// benchmark's size and its frames unpaced ("Headless Frame Rate" 0).
class DemoFrameRun {
public:
    DemoFrameRun(int32_t width, int32_t height) {
        char pattern[] = "/tmp/playhost-demo-frame-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        mRoot = pattern;
        // The user's folder of a game is named for its folder.
        const std::string game = PLAYHOST_DEMO_FRAME_GAME;
        const std::string userFolder = mRoot + "/home/data/Kelvane Games/" + game.substr(game.rfind('/') + 1);
        for (const std::string& folder : {mRoot + "/home", mRoot + "/home/data", mRoot + "/home/data/Kelvane Games",
                                          userFolder, mRoot + "/home/config", mRoot + "/run", mRoot + "/cache"})
            mkdir(folder.c_str(), 0700);
        for (char** var = environ; *var != nullptr; ++var) {
            const std::string text = *var;
            bool dropped = false;
            for (const char* prefix : {"HOME=", "XDG_", "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
                                       "PLAYHOST_GPU=", "PLAYHOST_SOUND_"})
                dropped = dropped || text.rfind(prefix, 0) == 0;
            if (!dropped)
                mEnv.push_back(text);
        }
        mEnv.push_back("HOME=" + mRoot + "/home");
        mEnv.push_back("XDG_DATA_HOME=" + mRoot + "/home/data");
        mEnv.push_back("XDG_CONFIG_HOME=" + mRoot + "/home/config");
        mEnv.push_back("XDG_RUNTIME_DIR=" + mRoot + "/run");
        mEnv.push_back("XDG_CACHE_HOME=" + mRoot + "/cache");  // warm after the first run
        mEnv.push_back("PLAYHOST_GPU=vulkan");
        mEnv.push_back("PLAYHOST_SOUND_DEVICE=none");
        const std::string prefs = mRoot + "/prefs.prop.txt";
        if (FILE* file = std::fopen(prefs.c_str(), "w")) {
            std::fprintf(file, "vector2 Fullscreen Size = %d, %d\nfloat Headless Frame Rate = 0\n", int(width),
                         int(height));
            std::fclose(file);
        }
        mbReady = Run({PLAYHOST_BUILD_GAME_DATA, "--files", userFolder, prefs}, nullptr);
    }
    ~DemoFrameRun() {
        if (!mRoot.empty())
            std::system(("rm -rf '" + mRoot + "'").c_str());
    }
    bool IsReady() const { return mbReady; }

    // One play: the seconds a steady frame took and the program's peak resident memory.
    bool Play(double* pFrameSeconds, double* pPeakMB) {
        Timing timing;
        rusage usage = {};
        if (!Run({PLAYHOST_PROGRAM, "--frames", "2000", PLAYHOST_DEMO_FRAME_GAME}, &timing, &usage) ||
            timing.mFrames <= 0 || timing.mEnd <= timing.mBegin)
            return false;
        *pFrameSeconds = std::chrono::duration<double>(timing.mEnd - timing.mBegin).count() / timing.mFrames;
        *pPeakMB = double(usage.ru_maxrss) / 1024.0;
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Timing {
        Clock::time_point mBegin, mEnd;
        int mFrames = 0;
    };

    // Runs `argv` to its end; with `pTiming`, reads its console for the boot script's two lines.
    bool Run(const std::vector<std::string>& argv, Timing* pTiming, rusage* pUsage = nullptr) {
        std::vector<char*> args, vars;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        for (const std::string& var : mEnv)
            vars.push_back(const_cast<char*>(var.c_str()));
        vars.push_back(nullptr);
        int pipe[2] = {-1, -1};
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const bool started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        // Read line by line until the program closes its end, for at most kPlayLimit: a play
        // that hangs is ended rather than waited for.
        const Clock::time_point limit = Clock::now() + kPlayLimit;
        std::string pending;
        bool timedOut = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
            pollfd wait = {pipe[0], POLLIN, 0};
            if (left <= 0 || ::poll(&wait, 1, int(left)) == 0) {
                timedOut = true;
                break;
            }
            char bytes[4096];
            const ssize_t count = ::read(pipe[0], bytes, sizeof(bytes));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            const Clock::time_point now = Clock::now();
            pending.append(bytes, size_t(count));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                if (pTiming == nullptr)
                    continue;
                const std::string_view line(pending.data(), end);
                constexpr std::string_view kFrom = "Bench: steady frames from here, ";
                if (line.substr(0, kFrom.size()) == kFrom) {
                    pTiming->mBegin = now;
                    pTiming->mFrames = std::atoi(std::string(line.substr(kFrom.size())).c_str());
                } else if (line == "Bench: steady frames to here") {
                    pTiming->mEnd = now;
                }
            }
        }
        ::close(pipe[0]);
        if (timedOut && started)
            ::kill(pid, SIGKILL);
        if (!started)
            return false;
        int status = 0;
        rusage usage = {};
        if (wait4(pid, &status, 0, &usage) != pid)
            return false;
        if (pUsage != nullptr)
            *pUsage = usage;
        return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    static constexpr std::chrono::seconds kPlayLimit{600};
    std::string mRoot;
    std::vector<std::string> mEnv;
    bool mbReady = false;
};

// One iteration is one play of the demo (start-up, the harbour's load and settling untimed);
// its time is the mean of its steady frames.
void BM_DemoHarbourSteadyFrame(benchmark::State& state) {
    DemoFrameRun run(int32_t(state.range(0)), int32_t(state.range(1)));
    double seconds = 0.0, peakMB = 0.0, highest = 0.0;
    if (!run.IsReady() || !run.Play(&seconds, &peakMB)) {  // fills the shader caches
        state.SkipWithError("the demo's steady frames did not run (VK_ICD_FILENAMES names lavapipe?)");
        return;
    }
    for (auto _ : state) {
        if (!run.Play(&seconds, &peakMB)) {
            state.SkipWithError("a play of the demo failed");
            return;
        }
        state.SetIterationTime(seconds);
        highest = std::max(highest, peakMB);
    }
    state.counters["peak_MB"] = highest;
}

}  // namespace

BENCHMARK(BM_MeshFrame1000Over3Views)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDrawListsFrame1000Over3Views)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMeshFrameSameWork1000Over3Views)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HarbourFrameThroughMeshDraws)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HarbourFrameThroughMinimalVulkanLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoHarbourSteadyFrame)->Args({640, 360})->Args({1920, 1080})->Unit(benchmark::kMillisecond)
    ->UseManualTime()->Iterations(1);
BENCHMARK(BM_HarbourVulkanLoopAtDemoSize)->Args({640, 360})->Args({1920, 1080})->Unit(benchmark::kMillisecond)
    ->UseRealTime();
