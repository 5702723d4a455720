#include <algorithm>
#include <cstring>

#include "core/jobs/FrameJobGroup.h"
#include "core/jobs/JobCompletionCounter.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "particles/buckets/ParticleBucket.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/jobs/SimulationJob.h"
#include "particles/jobs/VertexJob.h"
#include "particles/properties/ParticleProperties.h"
#include "render/effects/K3EffectParameters.h"
#include "render/features/RenderFeatures.h"
#include "render/overlay/ParticleSprite.h"
#include "scene/world/Scene.h"

namespace {

// The eight corners of the box between `low` and `high`, moved by `world` when given.
void ParticleDispatchCorners(const Vector3& low, const Vector3& high, const Matrix4* world, Vector3 (&out)[8]) {
    for (int i = 0; i < 8; ++i) {
        const Vector3 corner((i & 1) != 0 ? high.x : low.x, (i & 2) != 0 ? high.y : low.y,
                             (i & 4) != 0 ? high.z : low.z);
        out[i] = world != nullptr ? world->TransformPoint(corner) : corner;
    }
}

// False when all eight corners lie outside one of the six planes. Testing the moved corners
// is the exact test of the bucket's box in emitter space against a world-space frustum.
bool ParticleDispatchCornersMeetPlanes(const Vector3 (&corners)[8], const Vector4* planes) {
    if (planes == nullptr)
        return true;
    for (int p = 0; p < 6; ++p) {
        const Vector4& plane = planes[p];
        bool anyInside = false;
        for (const Vector3& c : corners)
            if (plane.x * c.x + plane.y * c.y + plane.z * c.z + plane.w >= 0.0f) {
                anyInside = true;
                break;
            }
        if (!anyInside)
            return false;
    }
    return true;
}

template <class T>
T* ParticleDispatchArray(LinearHeap& heap, int32_t count) {
    void* block = heap.Alloc(int32_t(sizeof(T)) * std::max(count, 1), uint32_t(alignof(T)));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(T) * size_t(std::max(count, 1)));
    return static_cast<T*>(block);
}

}  // namespace

bool ParticleBucket::DispatchFrameJobs(const ParticleFrameContext& context, int32_t particleCount,
                                       void (*simulationJob)(void*), void (*vertexJob)(void*)) {
    mFrameViewJobs = ParticleFrameViewJobs();
    if (context.mLODLevel != mKey.mLODLevel || context.mpHeap == nullptr || simulationJob == nullptr)
        return false;
    LinearHeap& heap = *context.mpHeap;

    // The views that see the bucket, in list order.
    const ParticleEmitterState* localSpace = mKey.mpLocalSpaceOwner.Get();
    Vector3 corners[8];
    ParticleDispatchCorners(mBoundsMin, mBoundsMax, localSpace != nullptr ? &localSpace->mWorldMatrix : nullptr,
                            corners);
    int32_t* visible = ParticleDispatchArray<int32_t>(heap, context.mViewCount);
    if (visible == nullptr)
        return false;
    int32_t visibleCount = 0;
    for (int32_t i = 0; i < context.mViewCount; ++i) {
        const ParticleFrameView& view = context.mpViews[i];
        const bool drawsPass = mPass >= 0 && mPass < 64 && (view.mPassMask >> mPass & 1u) != 0;
        if (drawsPass && ParticleDispatchCornersMeetPlanes(corners, view.mpFrustumPlanes))
            visible[visibleCount++] = i;
    }

    JobCompletionCounter* counter =
        context.mpJobGroup != nullptr ? &context.mpJobGroup->GetCounter() : context.mpJobCounter;
    auto* simulation = heap.New<SimulationJobContext>();
    if (simulation == nullptr)
        return false;
    simulation->mpBucket = this;
    simulation->mpJobCounter = counter;
    const bool active = mpScene == nullptr || mpScene->mbActive;
    simulation->mDeltaTime =
        context.mbDrawOnly
            ? 0.0f
            : ComputeParticleStepTime(context.mFrameTime, mpScene != nullptr ? mpScene->mTimeScale : 1.0f, active);
    simulation->mpVertexJob = vertexJob;
    simulation->mViewCount = visibleCount;

    if (visibleCount > 0) {
        // Both are fetched (and so marked used) only when something is drawn.
        const ParticleProperties* properties = mKey.mhProperties.GetObject();
        const ParticleSprite* sprite = mKey.mhSprite.GetObject();
        if (sprite == nullptr)
            return false;
        if ((mRenderDirty & kDirtyEffectPrograms) != 0)
            UpdateEffectPrograms(properties);
        simulation->mpVertexJobs = ParticleDispatchArray<VertexJobContext*>(heap, visibleCount);
        if (simulation->mpVertexJobs == nullptr)
            return false;
        const uint32_t vertexCount = GetVertexCount(particleCount);
        const uint64_t bytes = uint64_t(vertexCount) * GetVertexSize();
        K3EffectParameters* parameters = nullptr;  // made for the first view that draws
        bool parametersFailed = false;
        uint32_t flags = mDrawFlags[0] | mDrawFlags[1];
        if (mKey.mbLowResolution || RenderFeatures::IsEnabled(eRenderFeature_ParticleLinearDepth))
            flags |= kDrawFlagParticleLinearDepth;
        for (int32_t v = 0; v < visibleCount; ++v) {
            // A count over the bound, or a heap that refuses, leaves the view undrawn.
            if (vertexCount == 0 || bytes > uint64_t(INT32_MAX))
                continue;
            const ParticleFrameView& view = context.mpViews[visible[v]];
            auto* job = heap.New<VertexJobContext>();
            auto* record = heap.New<ParticleDrawRecord>();
            if (job == nullptr || record == nullptr)
                continue;
            void* vertices = nullptr;
            if (view.mpRenderView != nullptr) {
                // A drawn view's job writes straight into the view's dynamic vertex buffer.
                if (parameters == nullptr && !parametersFailed) {
                    parameters = heap.New<K3EffectParameters>();
                    parametersFailed = parameters == nullptr ||
                                       !BuildFrameParameters(context, properties, *sprite, parameters, &flags);
                }
                if (parametersFailed ||
                    !AddViewDraws(context, view, *parameters, flags, vertexCount, &vertices, record))
                    continue;
            } else {
                vertices = heap.Alloc(int32_t(bytes), 16);
                if (vertices == nullptr)
                    continue;
            }
            job->mViewMatrix = localSpace != nullptr ? localSpace->mWorldMatrix * view.mViewMatrix : view.mViewMatrix;
            job->mpJobCounter = counter;
            job->mpProperties = properties;
            job->mpSprite = sprite;
            job->mpBucket = this;
            job->mpVertices = vertices;
            job->mVertexCapacity = vertexCount;
            job->mpDrawRecord = record;
            simulation->mpVertexJobs[v] = job;
        }
        // A frame that some view saw has taken every change in.
        ClearAllDirty();
    }
    mFrameViewJobs.mViewCount = visibleCount;
    mFrameViewJobs.mpVertexJobs = simulation->mpVertexJobs;
    mFrameViewJobs.mpViewIndices = visible;

    if (counter != nullptr)
        counter->AddPending();
    JobScheduler* scheduler = JobScheduler::Get();
    if (scheduler == nullptr) {
        simulationJob(simulation);
        return true;
    }
    JobHandleBase handle = scheduler->SubmitGenericJob(simulationJob, simulation, Job::kDefaultLane,
                                                       JobPriority::Now(0));
    if (handle == JobScheduler::GetCompletedJob(1)) {
        // Refused: the job will never report, so its count goes back and nothing of this
        // bucket is drawn this frame; its particles stay for the next frame.
        if (counter != nullptr)
            counter->Complete(false);
        mFrameViewJobs = ParticleFrameViewJobs();
    }
    handle.Reset();
    return true;
}
