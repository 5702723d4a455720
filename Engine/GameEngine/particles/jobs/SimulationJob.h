#pragma once
// SimulationJob<N>: the first particle job of a bucket's frame, on a job worker. It advances
// the bucket's particles by the context's step (Simulate, skipped for a step that is not above
// 0: an inactive scene or a paused game still draws), then submits one VertexJob per view entry
// that has a context, each after the step and each counted on the frame's counter before its
// submission, and reports its own count last. No vertex job is submitted when no particle is
// left. A vertex job the scheduler cannot take is taken back from the counter at once (as a
// failure), so the frame never waits for it; without a scheduler the vertex jobs run here.
#include <cstdint>

class JobCompletionCounter;
class ParticleBucket;
struct VertexJobContext;

struct SimulationJobContext {
    ParticleBucket* mpBucket = nullptr;  // of the mask of the job's instance
    JobCompletionCounter* mpJobCounter = nullptr;  // the frame's; may be null
    // min(frame time, 1 s) x the scene's time scale, 0 while the scene is not active.
    float mDeltaTime = 0.0f;
    void (*mpVertexJob)(void* context) = nullptr;  // GetVertexJob of the bucket's mask
    int32_t mViewCount = 0;
    VertexJobContext** mpVertexJobs = nullptr;  // one per view; null entries get no job
};

template <int N>
void SimulationJob(SimulationJobContext* context);

// The instance for a bucket's mask (0 to 31; others masked to five bits), as a job body taking
// its SimulationJobContext.
using SimulationJobFunction = void (*)(void* context);
SimulationJobFunction GetSimulationJob(int32_t mask);

// The step a bucket's frame simulates: `frameTime` capped at 1 second, times `timeScale`; 0
// for an inactive scene.
float ComputeParticleStepTime(float frameTime, float timeScale, bool sceneActive);
