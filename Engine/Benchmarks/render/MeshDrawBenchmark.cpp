// A frame of 1,000 meshes over three views on the headless device: every mesh culls itself
// against the views, picks its level, writes its object block and appends its triangle set's
// draws (pre-pass and main) to the views' lists. Beside it the peer: the same number of draw
// items appended straight to the same lists after a plain sphere test, the floor any mesh draw
// path pays for the lists and parameter copies.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "gpu/HeadlessDevice.h"
#include "render/debug/DrawTestSupport.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/MeshDrawTestSupport.h"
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

void BM_MeshFrame1000Over3Views(benchmark::State& state) {
    MeshDrawWorld world;  // made per run: the engine's services end before the process does
    LinearHeap heap(4 << 20);
    for (auto _ : state) {
        {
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
            benchmark::DoNotOptimize(views[0]->GetPass(5)->mDraws.mpDrawItems);
            graph.Reset();
        }
        heap.Reset();
    }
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

}  // namespace

BENCHMARK(BM_MeshFrame1000Over3Views)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDrawListsFrame1000Over3Views)->Unit(benchmark::kMicrosecond);
