#pragma once
// ParticleEmitterState: what an emitter shares with every particle it spawned. The emitter
// rewrites it each frame and whenever a setting changes; the bucket's jobs read the emitter's
// transform, time scale, global modifiers and per-emitter parameters from it. Every live
// particle entry holds a counted reference (Ptr<ParticleEmitterState>), so a state outlives
// its emitter until its last particle dies; mpEmitter is cleared when the emitter detaches, so
// those particles never reach a dead emitter.
//
// States come from the fixed-size pool that serves their size, labelled
// "ParticleEmitterState". The count is the first word and changes only atomically, because
// entries are copied and released on job workers as well as on the main thread; the last
// release destroys the state and returns its block. Everything else is written on the main
// thread only, except mParticleCount, which the simulation job lowers as particles die while
// the emitter raises it: it is atomic too.
#include <atomic>
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/colour/Color.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Agent;
class Node;
class ParticleEmitter;

// Scales of one level of detail: particle count and spawn rate, strip divisions, lifespans.
// Stored as its three floats in this order; as text, up to three numbers separated by blanks
// (those missing read as 0), and it writes no text.
struct ParticleLODKey {
    float mCountScale = 1.0f;
    float mDivisionScale = 1.0f;
    float mLifeScale = 1.0f;

    constexpr bool operator==(const ParticleLODKey&) const = default;
};

class ParticleEmitterState {
public:
    static constexpr int32_t kLODCount = 3;
    // The smallest difference the fade factors divide by.
    static constexpr float kMinFadeRange = 0.001f;

    // A new state from the pool with the construction values, count 0 (the caller's Ptr
    // takes the first reference). Null, with a console message, when the pool is exhausted.
    static ParticleEmitterState* Create();
    // Binds the state to its emitter and takes both turbulence seeds from one counter reading.
    void AttachTo(ParticleEmitter* emitter);
    // The turbulence seeds: from the installed source (tests install a fixed one); without one,
    // while the preference "Particle Turbulence Seed" holds a whole number other than 0 (the
    // demo sets it), the draws of a generator seeded by it; else the cycle counter's low 32
    // bits. Null restores the preference or the counter.
    static constexpr const char* kSeedPreference = "Particle Turbulence Seed";
    static uint32_t NextSeed();
    static void SetSeedSource(uint32_t (*source)());
    // The emitter lets go: particles keep the last values written, mbKillAll included.
    void DetachFromEmitter() { mpEmitter = nullptr; }

    // "Emitter - Fade Near Start" / "- End": factor 1 / max(start - end, 0.001).
    void SetFadeNear(float start, float end);
    // "Emitter - Fade Far Start" / "- End": factor 1 / max(end - start, 0.001).
    void SetFadeFar(float start, float end);
    // The scales of `level` (1 mid, 2 low); level 0 always stays {1, 1, 1}, and levels out of
    // range change nothing.
    void SetLODKey(int32_t level, const ParticleLODKey& key);

    // Live particles of this emitter: the emitter adds what it spawned, the simulation job
    // removes one per dead particle (from a worker thread).
    void AddParticles(int32_t count) { mParticleCount.fetch_add(count, std::memory_order_relaxed); }
    void RemoveParticle() { mParticleCount.fetch_sub(1, std::memory_order_relaxed); }
    int32_t GetParticleCount() const { return mParticleCount.load(std::memory_order_relaxed); }

    int32_t GetRefCount() const { return mRefCount.load(std::memory_order_acquire); }

    // The Ptr hook: counts up or down; the release that reaches zero destroys the state and
    // returns its block to the pool.
    friend void PtrModifyRefCount(ParticleEmitterState* state, int delta) { state->ModifyRefCount(delta); }

    std::atomic<int32_t> mRefCount{0};
    ParticleEmitter* mpEmitter = nullptr;  // not counted; null once detached
    Matrix4 mWorldMatrix;
    Matrix4 mInvWorldMatrix;
    Matrix4 mPrevWorldMatrix;
    Transform mWorldTransform;
    Transform mCameraTransform;
    Vector3 mTeleportOffset;
    Vector3 mVelocity;
    Vector3 mTurbulenceVelocity;
    Vector3 mGlobalAcceleration;
    int32_t mConstraintType = 1;  // EnumEmitterConstraintType
    Symbol mTargetAgentName;
    Symbol mSpawnVolumeAgentName;
    Symbol mAttachmentNodeName;
    WeakPtr<Agent> mpTargetAgent;
    WeakPtr<Agent> mpSpawnVolumeAgent;
    uint32_t mGeometryTurbulenceSeed = 0;
    uint32_t mColorTurbulenceSeed = 0;
    int32_t mMaxParticles = 0;
    std::atomic<int32_t> mParticleCount{0};
    int32_t mStripSubdivisions = 0;
    float mScaleBySpeed = 0.0f;
    float mRenderRadiusBias = 0.0f;
    float mSpawnAccumulator = 0.0f;
    float mSpawnRateScale = 1.0f;
    float mTargetRenderLerp = 0.0f;
    float mConstraintLength = 1.0f;
    float mStripUVTileByDistance = -1.0f;
    float mTexcoordAnimU = 0.0f;
    float mSpriteAnimationRate = 0.0f;
    float mTime = 0.0f;
    float mTimeScale = 1.0f;
    float mGlobalAlpha = 0.0f;
    float mCameraAngleAlpha = 0.0f;
    float mCameraAngleAlphaFalloff = 1.0f;
    float mColorCorrection = 0.0f;
    float mGeometryRotationPP = 0.0f;
    float mFadeNearStart = 0.0f;
    float mFadeNearEnd = 0.0f;
    float mFadeNearFactor = 1.0f;
    float mFadeFarStart = 0.0f;
    float mFadeFarEnd = 0.0f;
    float mFadeFarFactor = 1.0f;
    ParticleLODKey mLODKeys[kLODCount];
    float mGeometryRotation = 0.0f;
    float mColorIntensityTurbulence = 0.0f;
    float mColorAlphaTurbulence = 0.0f;
    float mColorTurbulenceDelay = 0.01f;
    float mColorTurbulenceTimer = 0.0f;
    float mGeometryTurbulence = 0.0f;
    float mGeometryTurbulenceDelay = 0.01f;
    float mGeometryTurbulenceTimer = 0.0f;
    float mGlobalForce = 1.0f;
    float mGlobalDrag = 0.0f;
    float mGlobalDragBySpeed = 0.0f;
    float mGlobalAttraction = 1.0f;
    float mGlobalBounce = 1.0f;
    float mGlobalLifeUpdate = 1.0f;
    float mGlobalSpeedWeight = 1.0f;
    Color mGlobalTint{1.0f, 1.0f, 1.0f, 1.0f};
    float mLightingContribution = 0.0f;
    bool mbStripEndClamp = false;
    bool mbVisible = true;
    bool mbKillAll = false;

private:
    ParticleEmitterState() = default;
    ~ParticleEmitterState();
    ParticleEmitterState(const ParticleEmitterState&) = delete;
    ParticleEmitterState& operator=(const ParticleEmitterState&) = delete;

    void ModifyRefCount(int delta);
    // Runs the destructor and returns the block to the pool.
    static void Destroy(ParticleEmitterState* state);
};

KV_META_STRUCT_NAME(ParticleLODKey)
KV_META_DECLARE_TYPE(ParticleLODKey)
