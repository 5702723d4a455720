#pragma once
// Technique level 1 builds each view's light clusters on a worker: the frame's light
// parameters and view masks are copied to the frame heap once, each view gets a CPU-written
// 3D volume (one 16-byte cell per tile and depth slice) and a job that fills it, and the render
// frame waits for the job before it uploads the volume. The view's light group carries the
// depth scale and bias (parameter 20) and the volume (parameter 71) for the forward pass.
#include <cstdint>

#include "core/jobs/Job.h"
#include "render/lighting/cluster/LightClusters.h"

class FrameLightingData;
class LinearHeap;
class RenderFrame;

class LightClusteringJob final : public Job {
public:
    explicit LightClusteringJob(const LightClusterWork& work);
    Job* Execute(JobWorker* worker) override;

    const LightClusterWork& GetWork() const { return mWork; }

private:
    LightClusterWork mWork;
};

struct LightClusterBuildResult {
    int32_t mViews = 0;  // views given a volume and a job
    LightClusteringJob* mpLastJob = nullptr;
};

// Light clusters for every view of `record` (technique level 1 only; other levels build none
// here). Each job runs on the scheduler when there is one, else at once.
LightClusterBuildResult BuildLightClustersCPU(FrameLightingData& record, RenderFrame& frame, LinearHeap& heap);
