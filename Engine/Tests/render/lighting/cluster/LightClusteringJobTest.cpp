// The level-1 light clusters of a frame: per view a CPU-written volume filled by a job (on the
// scheduler or at once) that the render frame waits for before it uploads the volume; the
// view's light group carries the depth scale and bias and the volume. Checked against the
// same fill into plain memory; other levels build none.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/jobs/JobScheduler.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/RenderFrame.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/cluster/LightClusteringJob.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/FrameResourcePool.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/target/FrameRenderTargets.h"
#include "render/texture/SurfaceFormatInfo.h"
#include "scene/world/Camera.h"

namespace lightclusteringjobtest {

// Neither side is a whole number of 32-pixel tiles: 200 / 32 = 6.25 and 100 / 32 = 3.125. The
// counts of 7 and 4 checked below therefore hold only if a partial tile at the edge gets a column
// or row of its own.
constexpr int32_t kViewWidth = 200, kViewHeight = 100;  // 7 x 4 tiles

LightEnvParams PointAt(const Vector3& at, float radius) {
    LightEnvParams light;
    light.mType = LightEnvParams::ePoint;
    light.mPosition = at;
    light.mRadius = radius;
    return light;
}

// The device, allocators and pool, made first and gone last.
struct ClusterEnvironment {
    // A member, so it exists before the constructor body hands its address to the context and is
    // destroyed only after the destructor body has taken the context down.
    HeadlessDevice device;

    ClusterEnvironment() {
        KVAllocator::Setup();
        AsyncHeap::Create();
        BuildSurfaceFormatTable();
        GFXPlatformContext_DX11::Create(&device);
        FrameResourcePool::Create();
    }
    // Undoes the constructor in reverse. As a base destructor it runs after the members of
    // ClusterFrame are gone, so their heap, frame and graph can still rely on the allocators while
    // they are destroyed.
    ~ClusterEnvironment() {
        FrameResourcePool::Destroy();
        GFXPlatformContext_DX11::Destroy();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
    }
};

// Member order matters here: the heap and the lists come before the frame, targets and graph that
// are constructed from them, and the base has set up the allocators before any of them.
struct ClusterFrame : ClusterEnvironment {
    LinearHeap heap{1 << 21};
    GFXFrameResourceList lists[kGFXFrameResourceKinds];
    RenderFrame frame{heap, lists, 4, 0};
    FrameRenderTargets uses{heap, kViewWidth, kViewHeight, 1.0f};
    RenderFrameGraph graph{heap, 4, nullptr};
    Camera camera;
    RenderView* view = nullptr;

    // The view is given a pointer to the camera, not a copy made here, so the camera is a member
    // that lives as long as the graph. Its clip distances are repeated by hand in Fill and have to
    // stay equal to those.
    ClusterFrame() {
        camera.SetHFOV(60.0f);
        camera.SetAspectRatio(float(kViewWidth) / float(kViewHeight));
        camera.SetNearClip(0.5f);
        camera.SetFarClip(100.0f);
        camera.SetPositionAndTarget(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f));
        RenderViewParams params;
        params.mpCamera = &camera;
        view = graph.CreateView(graph.CreateScene(RenderSceneParams()), params);
    }
    // Has to happen in this body: the lists are still alive, and the base destructor has not yet
    // destroyed the pool that takes their resources back.
    ~ClusterFrame() { FrameResourcePool::ReturnFrameResourcesAt(lists, 5); }

    // A record at `level` with the camera's one view and two lights before it: light 0 seen
    // by the view, light 1 (at the same place) by no view.
    void Fill(FrameLightingData& record) {
        // Each call adds one more pass to the same view and takes a new view array from the heap,
        // so Fill can run several times on one ClusterFrame as long as each record is new.
        RenderPassParams pass;
        pass.mWidth = kViewWidth;
        pass.mHeight = kViewHeight;
        RenderPass* renderPass = view->AddPass(pass, uses);
        record.mpViews = heap.New<FrameLightingData::View>();
        record.mViewCount = 1;
        FrameLightingData::View& entry = record.mpViews[0];
        entry.mView = camera.GetViewMatrix();
        entry.mProjection = camera.GetProjectionMatrix();
        entry.mNearClip = 0.5f;
        entry.mFarClip = 100.0f;
        entry.mpPass = renderPass;
        entry.mWidth = kViewWidth;
        entry.mHeight = kViewHeight;
        for (int32_t j = 0; j < 2; ++j) {
            const int32_t index =
                record.AppendLocalLight(nullptr, PointAt(Vector3(0.0f, 0.0f, -20.0f), 4.0f), uint32_t(j));
            // The index is also the light's bit in a cell, which the checks on the volume rely on.
            // A failure leaves only Fill, not the test that called it.
            ASSERT_EQ(index, j);
            // Bit 0 of the mask stands for view 0, the record's only view. As light 1 shares light
            // 0's place and radius, a fill that ignored the masks would set bit 1 in the very
            // cells that light 0 lights.
            record.GetLocalLight(index).mViewMask = j == 0 ? 1u : 0u;
        }
    }
};

}  // namespace lightclusteringjobtest

TEST(LightClusteringJob, LevelOneFillsEachViewsVolumeBeforeTheFrameUploadsIt) {
    using namespace lightclusteringjobtest;
    // Both ways of running the job have to give the same volume, so the whole frame is built anew
    // for each.
    for (const bool scheduler : {false, true}) {
        SCOPED_TRACE(scheduler ? "on the scheduler" : "at once");
        if (scheduler) {
            ThreadRegistry::Initialize();
            ASSERT_TRUE(JobScheduler::Initialize(2));
        }
        {
            // The inner scope destroys the frame, its heap and the record before the scheduler is
            // shut down.
            ClusterFrame f;
            ASSERT_NE(f.view, nullptr);
            ASSERT_NE(f.view->mpLightGroup, nullptr);
            FrameLightingData record(1);
            f.Fill(record);
            const LightClusterBuildResult built = BuildLightClustersCPU(record, f.frame, f.heap);
            ASSERT_EQ(built.mViews, 1);
            ASSERT_NE(built.mpLastJob, nullptr);
            const LightClusterWork& work = built.mpLastJob->GetWork();
            EXPECT_EQ(work.mTilesX, 7);
            EXPECT_EQ(work.mTilesY, 4);

            // The view's light group: scale and bias, then the volume.
            K3EffectParameterEntry depth, volume;
            ASSERT_TRUE(f.view->mpLightGroup->FindEntry(20, &depth));
            ASSERT_EQ(depth.mKind, eK3Parameter_Buffer);  // this device takes buffers
            auto* block = static_cast<K3EffectParameterBuffer*>(depth.mpObject);
            ASSERT_NE(block, nullptr);
            ASSERT_TRUE(f.view->mpLightGroup->FindEntry(71, &volume));
            ASSERT_EQ(volume.mKind, eK3Parameter_Texture);
            K3Texture* texture = static_cast<K3Texture*>(volume.mpObject);
            ASSERT_NE(texture, nullptr);

            // The same fill into plain memory: light 0 only, in some cells.
            std::vector<uint8_t> expected(size_t(work.mOutput.mDepthPitch) * kLightClusterSlices, 0xFF);
            // The copy keeps the job's lights, masks, grid and pitches and changes only where the
            // cells go. The pitches must stay the same, because the result is later compared byte
            // for byte with the uploaded volume.
            LightClusterWork reference = work;
            reference.mOutput.mpData = expected.data();
            FillLightClusters(reference);
            int32_t lit = 0;
            // A cell is 16 bytes, four words of 32 light bits. With two lights only the first word
            // can matter, so the other three are left to the comparison with the device's copy.
            for (size_t at = 0; at < expected.size(); at += 16) {
                uint32_t word = 0;
                std::memcpy(&word, expected.data() + at, 4);
                // Any bit but light 0's fails here: bit 1 if the view mask were ignored, or the
                // higher bits if the fill left a cell at its initial 0xFF.
                EXPECT_EQ(word & ~1u, 0u);
                lit += int32_t(word & 1u);
            }
            // Without this, two empty volumes would compare equal and the test would prove
            // nothing.
            EXPECT_GT(lit, 0);

            uint32_t failed[2] = {};
            // The volume may be read back only after this call, since the job can still be running
            // on the scheduler until the frame has waited for it.
            ASSERT_EQ(f.frame.Process(failed, false), eRenderUpdate_Done);
            ASSERT_TRUE(texture->HasGpuTexture());
            EXPECT_EQ(f.device.ReadSubresource(texture->GetResource(), 0), expected);
            ASSERT_NE(block->mpPlatformBuffer, nullptr);
            const std::vector<uint8_t> words = f.device.ReadSubresource(block->mpPlatformBuffer->mBuffer, 0);
            // Two floats of four bytes each, scale first; the block may be larger.
            ASSERT_GE(words.size(), 8u);
            float scaleBias[2];
            std::memcpy(scaleBias, words.data(), sizeof(scaleBias));
            EXPECT_FLOAT_EQ(scaleBias[0], work.mDepth.mScale);
            EXPECT_FLOAT_EQ(scaleBias[1], 32.0f);
        }
        if (scheduler)
            JobScheduler::Shutdown();
    }
}

TEST(LightClusteringJob, OtherLevelsBuildNoClustersHere) {
    using namespace lightclusteringjobtest;
    // One frame serves all three levels, so a volume bound at one level would still be found in
    // the light group at the next.
    ClusterFrame f;
    for (const int32_t level : {0, 2, 3}) {
        SCOPED_TRACE(level);
        FrameLightingData record(level);
        f.Fill(record);
        EXPECT_EQ(BuildLightClustersCPU(record, f.frame, f.heap).mViews, 0);
        K3EffectParameterEntry volume;
        // Either a missing entry or an entry without an object passes. The entry is looked at only
        // when FindEntry succeeded, as it has not been filled otherwise.
        EXPECT_FALSE(f.view->mpLightGroup->FindEntry(71, &volume) && volume.mpObject != nullptr);
    }
}
