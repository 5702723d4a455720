// The frame call of the 32 bucket classes, with the frame jobs: it names the simulation and
// vertex jobs of its own mask.
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/jobs/SimulationJob.h"
#include "particles/jobs/VertexJob.h"

template <int N>
void ParticleBucketImpl<N>::PrepareFrame(const ParticleFrameContext& context) {
    const int32_t count = mParticles.GetSize();
    if (count == 0) {
        mFrameViewJobs = ParticleFrameViewJobs();
        if (!context.mbDrawOnly)
            mTimeEmpty += context.mFrameTime;
        return;
    }
    if (DispatchFrameJobs(context, count, GetSimulationJob(N), GetVertexJob(N)))
        return;
    // Refused (the level of detail moved on, or a view sees the bucket without its sprite):
    // every particle goes now. Their emitters count them out, so an emitter's particle count
    // still falls to 0; the reservations stay with the emitters that made them.
    for (int32_t i = 0; i < count; ++i)
        if (ParticleEmitterState* state = mParticles[i].mpEmitterState.Get())
            state->RemoveParticle();
    mParticles.Truncate(0);
}

#define KV_BUCKET_PREPARE_FRAME_INSTANCE(N) template void ParticleBucketImpl<N>::PrepareFrame(const ParticleFrameContext&);
KV_BUCKET_PREPARE_FRAME_INSTANCE(0)
KV_BUCKET_PREPARE_FRAME_INSTANCE(1)
KV_BUCKET_PREPARE_FRAME_INSTANCE(2)
KV_BUCKET_PREPARE_FRAME_INSTANCE(3)
KV_BUCKET_PREPARE_FRAME_INSTANCE(4)
KV_BUCKET_PREPARE_FRAME_INSTANCE(5)
KV_BUCKET_PREPARE_FRAME_INSTANCE(6)
KV_BUCKET_PREPARE_FRAME_INSTANCE(7)
KV_BUCKET_PREPARE_FRAME_INSTANCE(8)
KV_BUCKET_PREPARE_FRAME_INSTANCE(9)
KV_BUCKET_PREPARE_FRAME_INSTANCE(10)
KV_BUCKET_PREPARE_FRAME_INSTANCE(11)
KV_BUCKET_PREPARE_FRAME_INSTANCE(12)
KV_BUCKET_PREPARE_FRAME_INSTANCE(13)
KV_BUCKET_PREPARE_FRAME_INSTANCE(14)
KV_BUCKET_PREPARE_FRAME_INSTANCE(15)
KV_BUCKET_PREPARE_FRAME_INSTANCE(16)
KV_BUCKET_PREPARE_FRAME_INSTANCE(17)
KV_BUCKET_PREPARE_FRAME_INSTANCE(18)
KV_BUCKET_PREPARE_FRAME_INSTANCE(19)
KV_BUCKET_PREPARE_FRAME_INSTANCE(20)
KV_BUCKET_PREPARE_FRAME_INSTANCE(21)
KV_BUCKET_PREPARE_FRAME_INSTANCE(22)
KV_BUCKET_PREPARE_FRAME_INSTANCE(23)
KV_BUCKET_PREPARE_FRAME_INSTANCE(24)
KV_BUCKET_PREPARE_FRAME_INSTANCE(25)
KV_BUCKET_PREPARE_FRAME_INSTANCE(26)
KV_BUCKET_PREPARE_FRAME_INSTANCE(27)
KV_BUCKET_PREPARE_FRAME_INSTANCE(28)
KV_BUCKET_PREPARE_FRAME_INSTANCE(29)
KV_BUCKET_PREPARE_FRAME_INSTANCE(30)
KV_BUCKET_PREPARE_FRAME_INSTANCE(31)
#undef KV_BUCKET_PREPARE_FRAME_INSTANCE
