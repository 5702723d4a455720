// ParticleBucketImpl<N>::Simulate and ApplyEmitterConstraint: the per-frame step of a bucket's
// particles and the chain constraint, compiled for each of the thirty-two masks. Only bits 1
// and 2 of N change them (the entry layout and its rotation members).
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/console/ErrorMacros.h"
#include "core/threads/ThreadScratch.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/simulation/ParticleChainConstraint.h"
#include "particles/simulation/ParticleSimulationStages.h"
#include "scene/world/Agent.h"

namespace {

// The world position of the state's target agent, or `fallback` when it has none alive.
Vector3 BucketSimTargetPoint(const ParticleEmitterState& state, const Vector3& fallback) {
    if (Agent* agent = state.mpTargetAgent.Get())
        return agent->GetWorldPos();
    return fallback;
}

// The box the step starts from: the empty box, or the point between the owning emitter and its
// target that "Emitter - Target Render Lerp" names.
void BucketSimSeedBounds(const ParticleEmitterState* owner, bool localSpace, Vector3& outMin, Vector3& outMax) {
    outMin = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
    outMax = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    if (owner == nullptr)
        return;
    Vector3 emitterPoint;
    if (const ParticleEmitter* emitter = owner->mpEmitter)
        emitterPoint = localSpace ? emitter->Settings().mLocalPosition : owner->mWorldTransform.mTrans;
    const Vector3 target = BucketSimTargetPoint(*owner, emitterPoint);
    const float f = owner->mTargetRenderLerp;
    if (!(f > 0.0f))
        return;
    const Vector3 p = emitterPoint + (target - emitterPoint) * f;
    outMin = Vector3(std::fmin(p.x, FLT_MAX), std::fmin(p.y, FLT_MAX), std::fmin(p.z, FLT_MAX));
    outMax = Vector3(std::fmax(p.x, -FLT_MAX), std::fmax(p.y, -FLT_MAX), std::fmax(p.z, -FLT_MAX));
}

void BucketSimGrow(Vector3& boundsMin, Vector3& boundsMax, const Vector3& p, float r) {
    const float lo[3] = {p.x - r, p.y - r, p.z - r};
    const float hi[3] = {p.x + r, p.y + r, p.z + r};
    float* mins[3] = {&boundsMin.x, &boundsMin.y, &boundsMin.z};
    float* maxs[3] = {&boundsMax.x, &boundsMax.y, &boundsMax.z};
    for (int i = 0; i < 3; ++i) {
        if (lo[i] < *mins[i])
            *mins[i] = lo[i];
        if (hi[i] > *maxs[i])
            *maxs[i] = hi[i];
    }
}

// The record stages of one particle, kill planes to attractors; true when it died.
bool BucketSimAffectors(ParticleEntryHead& particle, const ParticleAffectorParams& view, uint32_t* counters,
                        const ParticleEmitterState& state, ParticleStepValues& step, Vector3& force) {
    if (counters != nullptr) {
        std::memcpy(counters, view.mpKillCounters, size_t(view.mKillCounterCount) * sizeof(uint32_t));
        if (ApplyKillPlanes(particle.mPosition, view.mpKillPlanes, view.mKillPlaneCount, counters, step))
            return true;
    }
    if (CollidePlanes(particle, view.mpCollisionPlanes, view.mCollisionPlaneCount, step) ||
        CollideBoxes(particle, view.mpCollisionBoxes, view.mCollisionBoxCount, step) ||
        CollideSpheres(particle, view.mpUniformSpheres, view.mUniformSphereCount, step) ||
        CollideScaledSpheres(particle, view.mpNonUniformSpheres, view.mNonUniformSphereCount, step) ||
        CollideCylinders(particle, view.mpCylinders, view.mCylinderCount, step))
        return true;
    force = view.mForce * state.mGlobalForce;
    return ApplyAttractors(particle, view.mpAttractors, view.mAttractorCount, step, force);
}

}  // namespace

template <int N>
void ParticleBucketImpl<N>::RemoveParticle(int32_t index) {
    ParticleEntry& entry = mParticles[index];
    if (ParticleEmitterState* state = entry.mpEmitterState.Get())
        state->RemoveParticle();
    // The copy takes the last entry's reference before the dying one's is released, so the
    // last entry copied onto itself keeps its state alive until the truncation drops it.
    entry = mParticles[mParticles.GetSize() - 1];
    mParticles.Truncate(mParticles.GetSize() - 1);
}

template <int N>
void ParticleBucketImpl<N>::Simulate(float dt) {
    const int32_t mark = ThreadScratch::GetMark();
    ParticleEmitterState* localSpace = mKey.mpLocalSpaceOwner.Get();

    ParticleAffectorParams view;
    uint32_t* counters = nullptr;
    if (mpAffectorGroup != nullptr) {
        mpAffectorGroup->GetParams(&view);
        bool scratchFailed = false;
        if (view.mKillCounterCount > 0) {
            counters = static_cast<uint32_t*>(ThreadScratch::Alloc(uint64_t(view.mKillCounterCount) * 4u, 4));
            scratchFailed = counters == nullptr;  // the kill planes are skipped this step
        }
        if (localSpace != nullptr && !view.ToEmitterSpace(*localSpace)) {
            // World records must not act on local particles: only the force remains.
            const Vector3 force = localSpace->mInvWorldMatrix.TransformVector(view.mForce);
            view = ParticleAffectorParams();
            view.mForce = force;
            counters = nullptr;
            scratchFailed = true;
        }
        if (scratchFailed && !mbScratchFailureReported) {
            mbScratchFailureReported = true;
            KV_ERROR_MSG("Particle bucket: no scratch memory for its affectors; they are skipped while it lasts");
        }
    }

    Vector3 boundsMin;
    Vector3 boundsMax;
    BucketSimSeedBounds(mKey.mpUniqueOwner.Get(), localSpace != nullptr, boundsMin, boundsMax);

    int32_t i = 0;
    while (i < mParticles.GetSize()) {
        ParticleEntry& entry = mParticles[i];
        const ParticleEmitterState* state = entry.mpEmitterState.Get();
        if (state == nullptr) {
            RemoveParticle(i);  // a particle without an emitter state has no settings to live by
            continue;
        }
        if (state->mbKillAll)
            entry.mAge = entry.mLifetime;

        ParticleStepValues step;
        step.mStepTime = dt * state->mTimeScale;
        step.mbFiniteLife = state->mGlobalLifeUpdate > 0.0f;
        entry.mAge = step.mbFiniteLife ? entry.mAge + state->mGlobalLifeUpdate * step.mStepTime
                                       : entry.mAge + step.mStepTime;
        const bool lives = entry.mLifetime > entry.mAge || (!step.mbFiniteLife && !state->mbKillAll);
        if (!lives) {
            RemoveParticle(i);
            continue;
        }
        step.mAttractionScale = state->mGlobalAttraction;
        step.mBounceScale = state->mGlobalBounce;

        Vector3 force;
        if (BucketSimAffectors(entry, view, counters, *state, step, force)) {
            RemoveParticle(i);
            continue;
        }
        IntegrateMotion(entry, *state, localSpace != nullptr, step, force);
        if constexpr (ParticleEntry::kOriented)
            UpdateParticleOrientation(entry.mOrientation, entry.mAngularVelocity, step.mStepTime);
        else
            entry.mRotation = (step.mStepTime * entry.mRotationSpeed) + entry.mRotation;
        UpdateTwist(entry);

        const float r = (std::fabs(state->mScaleBySpeed) + 1.0f) * entry.mRadius + state->mRenderRadiusBias;
        BucketSimGrow(boundsMin, boundsMax, entry.mPosition, r);
        ++i;
    }

    ApplyEmitterConstraint(dt);
    mBoundsMin = boundsMin;
    mBoundsMax = boundsMax;
    ThreadScratch::SetMark(mark);
}

template <int N>
bool ParticleBucketImpl<N>::ApplyEmitterConstraint(float dt) {
    if (mParticles.GetSize() < 2)
        return false;
    const ParticleEmitterState* state = mParticles[0].mpEmitterState.Get();
    if (state == nullptr)
        return false;
    // Every entry's head lies at the same offset in it.
    ParticleChain chain;
    chain.mpEntries = reinterpret_cast<unsigned char*>(static_cast<ParticleEntryHead*>(mParticles.begin()));
    chain.mStride = sizeof(ParticleEntry);
    chain.mCount = mParticles.GetSize();
    return ApplyParticleChainConstraint(chain, *state, dt);
}

// The class itself is instantiated with the rest of its members in ParticleBucketImpl.cpp.
#define KV_BUCKET_SIMULATE_INSTANCE(N)                              \
    template void ParticleBucketImpl<N>::RemoveParticle(int32_t);    \
    template void ParticleBucketImpl<N>::Simulate(float);            \
    template bool ParticleBucketImpl<N>::ApplyEmitterConstraint(float);
KV_BUCKET_SIMULATE_INSTANCE(0)
KV_BUCKET_SIMULATE_INSTANCE(1)
KV_BUCKET_SIMULATE_INSTANCE(2)
KV_BUCKET_SIMULATE_INSTANCE(3)
KV_BUCKET_SIMULATE_INSTANCE(4)
KV_BUCKET_SIMULATE_INSTANCE(5)
KV_BUCKET_SIMULATE_INSTANCE(6)
KV_BUCKET_SIMULATE_INSTANCE(7)
KV_BUCKET_SIMULATE_INSTANCE(8)
KV_BUCKET_SIMULATE_INSTANCE(9)
KV_BUCKET_SIMULATE_INSTANCE(10)
KV_BUCKET_SIMULATE_INSTANCE(11)
KV_BUCKET_SIMULATE_INSTANCE(12)
KV_BUCKET_SIMULATE_INSTANCE(13)
KV_BUCKET_SIMULATE_INSTANCE(14)
KV_BUCKET_SIMULATE_INSTANCE(15)
KV_BUCKET_SIMULATE_INSTANCE(16)
KV_BUCKET_SIMULATE_INSTANCE(17)
KV_BUCKET_SIMULATE_INSTANCE(18)
KV_BUCKET_SIMULATE_INSTANCE(19)
KV_BUCKET_SIMULATE_INSTANCE(20)
KV_BUCKET_SIMULATE_INSTANCE(21)
KV_BUCKET_SIMULATE_INSTANCE(22)
KV_BUCKET_SIMULATE_INSTANCE(23)
KV_BUCKET_SIMULATE_INSTANCE(24)
KV_BUCKET_SIMULATE_INSTANCE(25)
KV_BUCKET_SIMULATE_INSTANCE(26)
KV_BUCKET_SIMULATE_INSTANCE(27)
KV_BUCKET_SIMULATE_INSTANCE(28)
KV_BUCKET_SIMULATE_INSTANCE(29)
KV_BUCKET_SIMULATE_INSTANCE(30)
KV_BUCKET_SIMULATE_INSTANCE(31)
#undef KV_BUCKET_SIMULATE_INSTANCE
