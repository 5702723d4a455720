/*
 * Sets up one cluster-filling job for each view that has a camera. The lights are copied to the
 * frame heap once and shared by all the jobs, so a worker reads those copies and its own work, not
 * the live record. Within a view the order matters: the grid, lights and output pointers go into
 * the work first, because the job takes its copy of the work when it is made. A view that fails a
 * step is skipped and the others go on.
 */
#include "render/lighting/cluster/LightClusteringJob.h"

#include <new>

#include "core/jobs/JobHandle.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/device/SurfaceFormat.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightEnvParams.h"
#include "render/pool/FrameResourcePool.h"
#include "scene/world/Camera.h"

namespace {

constexpr int32_t kClusterDepthParameter = 20;  // BufferLightEnvView: scale, bias
constexpr int32_t kClusterVolumeParameter = 71;  // Sampler_sLightGrid
constexpr int32_t kClusterVolumeTag = 0x4C434C55;  // pool reuse only

// The frame's light parameters and view masks on the frame heap, copied once for every view's
// job; false when the heap refuses.
bool CopyClusterLights(const FrameLightingData& record, LinearHeap& heap, const LightEnvParams** pLights,
                       const uint32_t** pMasks) {
    const int32_t count = record.GetLocalLightCount();
    *pLights = nullptr;
    *pMasks = nullptr;
    // No lights is a success with null arrays: the views still get volumes, and the fill then only
    // clears them.
    if (count == 0)
        return true;
    auto* lights = static_cast<LightEnvParams*>(heap.Alloc(int32_t(sizeof(LightEnvParams)) * count, 16));
    auto* masks = static_cast<uint32_t*>(heap.Alloc(int32_t(sizeof(uint32_t)) * count, 16));
    if (lights == nullptr || masks == nullptr)
        return false;
    // Heap memory is raw, so each parameter block is copy-constructed in place. Index j stays the
    // light's index in the record, which later picks its bit in a cell.
    for (int32_t j = 0; j < count; ++j) {
        new (&lights[j]) LightEnvParams(record.GetLocalLight(j).mParameters);
        masks[j] = record.GetLocalLight(j).mViewMask;
    }
    *pLights = lights;
    *pMasks = masks;
    return true;
}

// The view's light group gets the depth parameters and the volume.
void BindClusterVolume(RenderView* view, RenderFrame& frame, const ClusterDepthParams& depth, K3Texture* volume) {
    K3EffectParameterGroup* group = view != nullptr ? view->mpLightGroup : nullptr;
    if (group == nullptr)
        return;
    if (auto* data = static_cast<float*>(group->AllocateData(&frame, kClusterDepthParameter, 0))) {
        data[0] = depth.mScale;
        data[1] = depth.mBias;
    }
    group->SetTexture(kClusterVolumeParameter, volume);
}

}  // namespace

LightClusteringJob::LightClusteringJob(const LightClusterWork& work) : Job(eJobFlag_Static), mWork(work) {}

Job* LightClusteringJob::Execute(JobWorker*) {
    FillLightClusters(mWork);
    SetResult(0);
    return nullptr;
}

LightClusterBuildResult BuildLightClustersCPU(FrameLightingData& record, RenderFrame& frame, LinearHeap& heap) {
    LightClusterBuildResult result;
    if (record.GetTechniqueLevel() != 1 || record.mViewCount == 0)
        return result;
    const LightEnvParams* lights = nullptr;
    const uint32_t* masks = nullptr;
    if (!CopyClusterLights(record, heap, &lights, &masks))
        return result;
    for (int32_t v = 0; v < record.mViewCount; ++v) {
        const FrameLightingData::View& view = record.mpViews[v];
        RenderView* renderView = view.mpPass != nullptr ? view.mpPass->mpView : nullptr;
        Camera* camera = renderView != nullptr ? renderView->mParams.mpCamera : nullptr;
        if (camera == nullptr)
            continue;
        LightClusterWork work;
        work.SetView(view, camera->GetVerticalFOV(), camera->GetAspectRatio());
        if (work.mTilesX == 0 || work.mTilesY == 0)
            continue;
        work.mpLights = lights;
        work.mpViewMasks = masks;
        work.mLightCount = uint32_t(record.GetLocalLightCount());
        // The view's place in the record is also its bit in each light's view mask, so views
        // skipped above must not shift it.
        work.mViewIndex = v;
        FrameTextureDesc desc;
        desc.mTag = kClusterVolumeTag;
        desc.mSurfaceFormat = eSurface_RGBA32;
        // One texel holds one 16-byte cell: a 1920 x 1080 view asks for 60 x 34 x 32 texels.
        desc.mWidth = uint32_t(work.mTilesX);
        desc.mHeight = uint32_t(work.mTilesY);
        desc.mDepth = uint32_t(kLightClusterSlices);
        FrameTextureResult volume;
        if (!FrameResourcePool::AcquireFrameTexture(&frame, frame.GetParameterLists(), desc, &volume))
            continue;
        work.mOutput.mpData = static_cast<uint8_t*>(volume.mpData);
        work.mOutput.mRowPitch = volume.mRowPitch;
        work.mOutput.mDepthPitch = volume.mSlicePitch;
        work.mOutput.mSlices = kLightClusterSlices;
        LightClusteringJob* job = heap.New<LightClusteringJob>(work);
        if (job == nullptr)
            continue;
        // With a scheduler the frame is given the job to wait for, since a worker may still be
        // writing the volume's memory; without one the fill has finished before the view is bound.
        if (JobScheduler* scheduler = JobScheduler::Get())
            frame.QueueJobWait(scheduler->Submit(job), true);
        else
            job->Execute(nullptr);
        // Binding need not wait for the fill: it hands over only the texture and the scale and
        // bias, which SetView has already worked out.
        BindClusterVolume(renderView, frame, work.mDepth, volume.mpTexture);
        ++result.mViews;
        result.mpLastJob = job;
    }
    return result;
}
