#pragma once
// ParticleEmitter: the agent module that creates particles. Agents whose property set inherits
// "module_particleemitter.prop" get one as object data of their node (empty name); a VfxGroup
// makes emitters of its own over other property sets. Every setting is one "Emitter - " key
// of the set (ParticleEmitterKeys: the table of keys, defaults and store rules); the emitter
// keeps its bucket key and its shared state (ParticleEmitterState) current from them. Once
// per frame the scene's effects registry calls Update, which follows the agent's node and
// spawns the frame's particles into the bucket the registry hands out for the key. Main
// thread only.
#include <cstdint>
#include <vector>

#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "particles/buckets/ParticleSpawnRecord.h"
#include "particles/emitter/ParticleBucketKey.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "resource/handles/Handle.h"
#include "scene/base/Node.h"

class Agent;
class ParticleBucket;
class PropertySet;
class RenderObject_Mesh;
class Scene;
class SceneEffectsData;

// The stored settings: the keys whose value the emitter keeps for itself (the others live in
// the bucket key or the state). Names follow the keys; angles are in radians.
struct ParticleEmitterSettings {
    bool mbAttachToCamera = false;
    bool mbKillOnDisable = false;
    bool mbLocalSpace = false;
    bool mbInheritAgentScale = false;
    bool mbInheritAgentRotation = true;
    bool mbForceUniqueBucket = false;
    bool mbSpawnRandomizeInitial = true;
    bool mbSpawnEmitterInterpolation = true;
    bool mbUseAgentVisibility = true;
    bool mbPreRoll = false;
    bool mbRotationRandomDir = true;
    bool mbRotationUseEmitterDir = false;
    bool mbLightingEnable = false;
    float mEffectScale = 1.0f;
    float mRespawnDelay = -1.0f;
    float mRespawnDelayRandomScale = 0.0f;
    float mSpawnRate = -1.0f;
    float mSpawnRateScaleMin = 1.0f;
    float mSpawnRateScaleMax = 1.0f;
    float mSpawnDelay = 0.0f;
    float mSpawnDistance = 0.0f;
    float mSpawnBurstDuration = -1.0f;
    Vector2 mSpawnAngle;
    int32_t mSpawnShape = 1;  // EnumEmitterSpawnShape
    Vector3 mSpawnExtentMin;
    Vector3 mSpawnExtentMax;
    Vector3 mSpawnVolumeSize;
    Vector3 mSpawnVolumeOffset;
    Vector3 mSpawnVolumeSweep{1.0f, 1.0f, 1.0f};
    Vector3 mSpawnVolumeTaper;
    Vector3 mSpawnVolumeRandomization{1.0f, 1.0f, 1.0f};
    float mSpawnVolumeThickness = 1.0f;
    float mSpawnVolumeOrderRandomization = 0.0f;
    float mSpawnDirectionFromPosition = 0.0f;
    Vector3 mMatrixRotationWeight{1.0f, 1.0f, 1.0f};
    Vector3 mMatrixTetherSize{-1.0f, -1.0f, -1.0f};
    Vector3 mMatrixCameraPositionWeight{1.0f, 1.0f, 1.0f};
    Vector3 mLocalPosition;
    Quaternion mLocalRotation;
    float mLifespanMin = 1.0f;
    float mLifespanMax = 1.0f;
    float mSpeedMin = 0.0f;
    float mSpeedMax = 0.0f;
    Set<Symbol> mPropertyAnimations;
    Set<Color> mColors;
    Set<Symbol> mSpriteAnimations;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    float mScaleMin = 1.0f;
    float mScaleMax = 1.0f;
    float mScaleRandomization = 1.0f;
    float mRotationMin = 0.0f;
    float mRotationMax = 0.0f;
    Vector3 mRotationScalar{1.0f, 1.0f, 1.0f};
    float mRotationSpeedMin = 0.0f;
    float mRotationSpeedMax = 0.0f;
    Vector3 mRotationSpeedScalar{1.0f, 1.0f, 1.0f};
    float mIntensityMin = 1.0f;
    float mIntensityMax = 1.0f;
    float mAlphaMin = 1.0f;
    float mAlphaMax = 1.0f;
    float mAlphaRandomization = 1.0f;
    int32_t mColorType = 1;  // EnumEmitterColorType
    int32_t mTriggerEnable = 1;  // EnumEmitterTriggerEnable
    float mConstraintLength = 10.0f;
    float mConstraintRandomization = 0.0f;
    float mInheritVelocity = 0.0f;
    int32_t mSpriteAnimationType = 1;  // EnumEmitterSpriteAnimationType
    float mSpriteAnimationCycles = 1.0f;
    float mBounceMin = 1.0f;
    float mBounceMax = 1.0f;
    float mTwistMin = 0.0f;
    float mTwistMax = 0.0f;
    float mTwistSpeedMin = 0.0f;
    float mTwistSpeedMax = 0.0f;
    float mTeleportThreshold = -1.0f;
    float mTimeScale = 1.0f;
    float mVelocityTimescaleModifier = 0.0f;
    float mVelocityTurbulenceForce = 0.0f;
    float mVelocityTurbulenceForceRandomization = 0.5f;
    float mVelocityTurbulenceSpeed = 1.0f;
    float mVelocityTurbulenceAngleScale = 0.4f;
};

class ParticleEmitter : public NodeListener {
public:
    static constexpr const char* kModuleFile = "module_particleemitter.prop";
    // Spawns of one frame beyond this are dropped: a long frame, a teleport of a distance
    // emitter or a pre-roll cannot make an unbounded batch.
    static constexpr int32_t kMaxSpawnPerFrame = 4096;
    // "Emitter - Max Particles" is clamped to [0, this] before it sizes anything.
    static constexpr int32_t kMaxParticlesLimit = 65536;

    ParticleEmitter();
    // Copies settings and key; the copy is on no node, in no registry and has no state.
    ParticleEmitter(const ParticleEmitter& other);
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;
    // Detaches; the state lives on while particles hold it.
    ~ParticleEmitter() override;

    // Writes the module defaults, the keys in table order, into `set`.
    static void CreateModuleProps(PropertySet& set);
    // The module's attach routine: an emitter for `agent` when its property set inherits
    // `moduleSet` (searching parents' parents), set up over the agent's own set.
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    // Joins the agent's scene registry, follows its node, makes the state, then registers and
    // fires the key callbacks on `props` (the agent's own set when `props` does not resolve).
    void Setup(Agent* agent, const Handle<PropertySet>& props);
    // Lets go of bucket, callbacks on the agent's set, registry and state. Safe to repeat.
    void Detach();
    // The frame's work: transform, timers, turbulence, burst and rate logic, spawning.
    void Update(float dt);

    void SetEnabled(bool on);
    // Starts over (the registry's level of detail changed): an enabled emitter's timers,
    // burst and spawn cycle begin again as when it is enabled, and it lets go of its bucket,
    // taking one for the current level at its next update.
    void Reset();
    void OnAgentVisible(bool visible);
    // The agent's "Runtime: Visible" key callback.
    void OnAgentVisibleKey(const bool& visible);
    bool IsEnabled() const { return mbEnabled; }
    // Live particles of this emitter; 0 without a state.
    int32_t GetParticleCount() const;
    // Particles emitted since the last call; reading resets it.
    int32_t TakeEmittedCount();

    void NodeInvalidated(Node* source) override;

    // Used by the key table's store rules.
    ParticleEmitterSettings& Settings() { return mSettings; }
    const ParticleEmitterSettings& Settings() const { return mSettings; }
    ParticleBucketKey& BucketKey() { return mBucketKey; }
    ParticleEmitterState* GetState() const { return mpState.Get(); }
    ParticleBucket* GetBucket() const { return mpBucket; }
    // The sprite animations its particles choose from (built at the next spawning frame).
    const std::vector<int32_t>& GetSpriteAnimationIndices() const { return mSpriteAnimationIndices; }
    const Handle<PropertySet>& GetPropertySetHandle() const { return mhPropertySet; }
    // Releases the current bucket (the next spawning frame asks for one for the new key).
    void ReleaseBucket();
    // Re-evaluates the unique-bucket rule; true when the key's unique member changed.
    bool UpdateUniqueRule();
    // The key member changes, releasing the bucket when it did.
    template <class T>
    void SetKeyMember(T& member, const T& value) {
        if (member == value)
            return;
        member = value;
        ReleaseBucket();
    }
    void MarkTransformDirty() { mbTransformDirty = true; }

    // The store rules with more than a store (ParticleEmitterKeys).
    void SetLocalSpace(bool on);
    void SetForceUniqueBucket(bool on);
    void SetTargetAgent(const Symbol& name);
    void SetSpawnVolumeAgent(const Symbol& name);
    void SetAttachmentNode(const Symbol& name);
    void SetMaxParticles(int32_t count);
    void SetTargetRenderLerp(float lerp);
    void SetSpawnAngle(const Vector2& angles);
    void SetProperties(const Handle<ParticleProperties>& properties);
    void SetSprite(const Handle<ParticleSprite>& sprite);
    void SetPropertyAnimations(const Set<Symbol>& names);
    void SetColors(const Set<Color>& colors);
    void SetSpriteAnimations(const Set<Symbol>& names);
    void SetTriggerEnable(int32_t trigger);
    void SetConstraintType(int32_t type);
    void SetConstraintLength(float length);
    void SetConstraintRandomization(float randomization);
    void SetLightingGroup(const Symbol& group);
    void SetLightingEnable(bool on);
    void SetFade(int32_t which, float value);  // 0 near start, 1 near end, 2 far start, 3 far end
    void SetTwist(float& field, float value);
    void SetTimeScale(float scale);
    void SetGeometryType(int32_t type);
    void SetColorIntensityTurbulence(float value);
    void SetColorAlphaTurbulence(float value);
    void SetGeometryTurbulence(float value);
    void SetLODKey(int32_t level, const ParticleLODKey& scales);

    // Read by tests and the update.
    float GetSpawnConeCos() const { return mSpawnConeCos; }
    float GetSpawnConeScaleX() const { return mSpawnConeScaleX; }
    float GetSpawnConeScaleY() const { return mSpawnConeScaleY; }
    int32_t GetCycleIndex() const { return mCycleIndex; }
    // The emitter's +z after the last transform step.
    const Vector3& GetDirection() const { return mDirection; }
    int32_t GetReservedCount() const { return mReservedCount; }
    // The spawn records of the last spawning frame (kept for inspection until the next).
    const std::vector<ParticleSpawnRecord>& GetLastSpawned() const { return mSpawnScratch; }
    // The effective maximum count at the registry's LOD level.
    int32_t GetEffectiveMaxParticles() const;

private:
    void UpdateTransform(float dt, Vector3& teleportOffset, Node* attachment);
    void UpdateVelocityTurbulence(float dts);
    void Spawn(const ParticleSprite& sprite, float dts, int32_t maxCount, float lifeScale);
    void BuildPropertyAnimationList();
    void BuildSpriteAnimationList();
    void UpdateLightingGroup();
    Vector3 ComputeSpawnPosition(const Vector3& targetOffset, int32_t maxCount);
    Vector3 ComputeSpawnDirection(const Vector3& position);
    Color ComputeSpawnColor(float t);
    float SpawnAxisValue(int32_t axis, float r, float sweepScale);
    // The cells the frame choice draws among: the sheet's, 1 for a sheet without cells or with
    // more than 32 bits count (never divided by zero).
    static uint32_t SpriteCellCount(const ParticleSprite& sprite);
    // The mesh whose scale "Emitter - Inherit Agent Scale" takes: the agent's, else that of the
    // agent it is attached to; null when neither has one.
    const RenderObject_Mesh* FindScaleMesh() const;
    const ParticleLODKey& CurrentLODKey() const;

    SceneEffectsData* mpManager = nullptr;  // not owned
    ParticleBucket* mpBucket = nullptr;     // one of its users while set
    Ptr<ParticleEmitterState> mpState;
    Scene* mpScene = nullptr;  // not counted
    Agent* mpAgent = nullptr;  // not counted: the agent owns the emitter (or its group does)
    Handle<PropertySet> mhPropertySet;
    Vector3 mPrevPosition;
    Vector3 mDirection{0.0f, 0.0f, 1.0f};
    Quaternion mRotation;
    ParticleBucketKey mBucketKey;
    ParticleEmitterSettings mSettings;
    std::vector<int32_t> mPropertyAnimationIndices;
    std::vector<int32_t> mSpriteAnimationIndices;
    Symbol mLightingGroup;
    int32_t mReservedCount = 0;
    int32_t mEmittedCount = 0;
    int32_t mCycleIndex = 0;
    int32_t mSpriteSelection = 0;
    float mRespawnTimer = -1.0f;
    float mTimeSinceEnable = 0.0f;
    float mBurstTime = 0.0f;
    float mBurstProgress = 0.0f;
    float mSpawnConeCos = 1.0f;
    float mSpawnConeScaleX = 0.0f;
    float mSpawnConeScaleY = 0.0f;
    bool mbEnabled = false;
    bool mbAgentVisible = true;
    bool mbTransformDirty = true;
    bool mbLightingDirty = true;
    bool mbPreRollDone = false;
    bool mbTargetAgentChanged = false;
    bool mbSpawnVolumeAgentChanged = false;
    bool mbAttachmentNodeChanged = false;
    // The joint of the agent's skeleton the emitter follows (the last attachment name the
    // skeleton had), looked up again every frame: joint nodes live in the skeleton instance and
    // go with it, so no pointer to one is kept.
    Symbol mAttachmentJoint;
    float mEffectScale = 1.0f;
    Vector3 mSpawnHalfExtent;
    Vector3 mSpawnCenter;
    Vector3 mTurbulencePrevDir{0.0f, 1.0f, 0.0f};
    Vector3 mTurbulenceNextDir{0.0f, 1.0f, 0.0f};
    float mTurbulenceForce = 0.0f;
    float mTurbulenceRate = 0.0f;
    float mTurbulenceProgress = 1.1f;
    std::vector<ParticleSpawnRecord> mSpawnScratch;
};

KV_META_CLASS_NAME(ParticleEmitter)
KV_META_DECLARE_TYPE(ParticleEmitter)
