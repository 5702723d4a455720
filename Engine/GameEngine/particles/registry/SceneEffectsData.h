#pragma once
// SceneEffectsData: the registry through which a scene's particle effects are found and
// updated. Affector modules link themselves in when they attach and out when they detach;
// emitters get their bucket from it (one bucket per equal key); it owns the buckets and the
// affector groups. Once per frame the scene calls its update: affectors, then group rebuilds,
// then the emitters, the deletion of finished buckets and each bucket's frame call. Created by the
// scene on first use through the hooks this area installs (ParticleRegistry_Install), and
// destroyed with the scene after its agents. Main thread only, no lock.
//
// Modules may leave during the update's walk (an affector's callback deleting an agent): a
// walk sees every module that was linked when it started and is still linked when reached.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/jobs/FrameJobGroup.h"
#include "core/jobs/JobCompletionCounter.h"
#include "core/memory/LinearHeap.h"
#include "core/text/Symbol.h"

class FrameLightingData;
class FrameRenderTargets;
class ParticleAffector;
class ParticleAffectorGroup;
class ParticleEmitter;
class ParticleBucket;
class ParticleSceneDraw;
class Scene;
struct RenderObjectViewList;
class VfxGroup;
struct ParticleBucketKey;

class SceneEffectsData {
public:
    explicit SceneEffectsData(Scene* scene);
    // Detaches every affector, then deletes every bucket and every group.
    ~SceneEffectsData();
    SceneEffectsData(const SceneEffectsData&) = delete;
    SceneEffectsData& operator=(const SceneEffectsData&) = delete;

    // Appends at the end / unlinks; Remove answers false when the affector is not linked.
    void AddAffector(ParticleAffector* affector);
    bool RemoveAffector(ParticleAffector* affector);

    // Appends / unlinks an emitter (updated each frame after the group rebuilds).
    void AddEmitter(ParticleEmitter* emitter);
    void RemoveEmitter(ParticleEmitter* emitter);
    int32_t GetEmitterCount() const;
    // Appends / unlinks a vfx group (updated each frame after the emitters).
    void AddVfxGroup(VfxGroup* group);
    void RemoveVfxGroup(VfxGroup* group);
    int32_t GetVfxGroupCount() const;
    // The level of detail emitters spawn at (0 high, 1 mid, 2 low): the forced level when it
    // is 0 or more, else the renderer's technique level's (1 or 2 give 1, 3 gives 2, else 0).
    int32_t GetLODLevel() const;
    // Forces a level; -1 follows the technique level again.
    void SetLODLevel(int32_t level) { mLODLevel = level; }
    // Step the forced level down or up within -1..2 (below 0 it follows the technique level
    // again); when it changed, every emitter restarts once, in list order, at the new level.
    void LowerEffectLOD();
    void RaiseEffectLOD();
    // The level a technique level gives.
    static int32_t LODLevelForTechniqueLevel(int32_t techniqueLevel);

    // The group named `name`; made (dirty, empty) when missing and `create` holds, else null.
    ParticleAffectorGroup* FindGroup(const Symbol& name, bool create);

    // The first bucket whose key equals `key` unless the key asks for a bucket of its own;
    // otherwise, or when none matches, a new bucket for the key, appended.
    ParticleBucket* FindOrCreateBucket(const ParticleBucketKey& key);

    // The frame's update: every affector's update in order, every group's rebuild, the
    // emitters, the vfx groups (by `dt`), then finished buckets are unlinked and deleted, and every other bucket gets
    // its frame call (ParticleBucket::PrepareFrame: idle time, or the simulation job, which
    // the update waits for, bounded).
    // `dt` is the scene's step for the emitters and effect groups (not built yet).
    void Update(float dt, float frameTime);
    // The buckets' draws in the frame's views of the scene that `viewMask` holds (bit i: the
    // i-th view of the list): each bucket's frame call without a step, its vertex jobs
    // writing each view's dynamic vertex buffer; returns once the jobs are done (bounded) and
    // every draw item has its primitives. Views without a camera or frame are passed over.
    // `lighting` (may be null) is the scene's lights this frame, which lit buckets draw with.
    // With the frame's `targets`, a view whose blended pass draws soft-depth buckets gets a
    // copy of its depth buffer for them (ParticleDepthCopy).
    void DrawFrame(const RenderObjectViewList& views, uint64_t viewMask, const FrameLightingData* lighting = nullptr,
                   FrameRenderTargets* targets = nullptr);
    // The render object that brings the buckets to the scene's frames (null without a scene).
    ParticleSceneDraw* GetSceneDraw() const { return mpSceneDraw.get(); }

    Scene* GetScene() const { return mpScene; }
    int32_t GetAffectorCount() const;
    int32_t GetBucketCount() const { return int32_t(mBuckets.size()); }
    const std::vector<ParticleBucket*>& GetBuckets() const { return mBuckets; }
    const std::vector<ParticleAffectorGroup*>& GetGroups() const { return mGroups; }

private:
    void StepEffectLOD(int32_t step);
    // Drops the slots emptied by removals during a walk.
    void CompactAffectors();
    // Waits (bounded) for the frame's particle jobs, then empties the frame's records.
    void WaitForFrameJobs();

    Scene* mpScene = nullptr;  // not counted: the scene frees the registry
    std::vector<ParticleAffector*> mAffectors;  // null: removed during a walk
    std::vector<ParticleEmitter*> mEmitters;  // null: removed during a walk
    std::vector<VfxGroup*> mVfxGroups;        // null: removed during a walk
    std::vector<ParticleBucket*> mBuckets;
    std::vector<ParticleAffectorGroup*> mGroups;
    int32_t mWalkDepth = 0;
    int32_t mLODLevel = -1;  // forced level; -1: from the technique level
    std::unique_ptr<ParticleSceneDraw> mpSceneDraw;
    LinearHeap mFrameHeap;          // the records of the buckets' frame jobs
    FrameJobGroup mDrawJobs;        // the draw frame's jobs and draw callbacks
    JobCompletionCounter mFrameJobs;  // declared last: destroyed (waited for) first
};

// Installs the scene's effects hooks (the registry's creation, update and teardown) and the
// affector module's attach routine. Called once at start-up.
void ParticleRegistry_Install();
