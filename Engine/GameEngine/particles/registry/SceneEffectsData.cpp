#include "particles/registry/SceneEffectsData.h"

#include "particles/registry/ParticleDepthCopy.h"

#include <algorithm>

#include "app/prefs/ModulePropertySets.h"
#include "particles/affectors/ParticleAffector.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "core/console/ErrorMacros.h"
#include "particles/buckets/ParticleBucket.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/emission/VfxGroup.h"
#include "particles/registry/ParticleDepthCopy.h"
#include "particles/registry/ParticleSceneDraw.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/ScenePasses.h"
#include "scene/world/Camera.h"
#include "render/features/RenderFeatures.h"
#include "render/overlay/ParticleSprite.h"
#include "scene/base/SceneEffectsHooks.h"

SceneEffectsData::SceneEffectsData(Scene* scene) : mpScene(scene) {
    if (scene != nullptr)
        mpSceneDraw = std::make_unique<ParticleSceneDraw>(scene, this);
}

SceneEffectsData::~SceneEffectsData() {
    mpSceneDraw.reset();
    // Vfx groups belong to their agents; they only leave the list here.
    std::vector<VfxGroup*> groups;
    groups.swap(mVfxGroups);
    for (VfxGroup* group : groups)
        if (group != nullptr)
            group->Detach();
    // Emitters first: each lets go of its bucket before the buckets go.
    while (!mEmitters.empty()) {
        ParticleEmitter* emitter = mEmitters.back();
        mEmitters.pop_back();
        if (emitter != nullptr)
            emitter->Detach();
    }
    // Unlinked first, then detached (leaving its groups, which still exist): an affector that
    // does not know this registry cannot keep the loop going.
    while (!mAffectors.empty()) {
        ParticleAffector* affector = mAffectors.back();
        mAffectors.pop_back();
        if (affector != nullptr)
            affector->Detach();
    }
    for (ParticleBucket* bucket : mBuckets)
        delete bucket;
    mBuckets.clear();
    for (ParticleAffectorGroup* group : mGroups)
        delete group;
    mGroups.clear();
}

void SceneEffectsData::AddAffector(ParticleAffector* affector) {
    mAffectors.push_back(affector);
}

bool SceneEffectsData::RemoveAffector(ParticleAffector* affector) {
    const auto found = std::find(mAffectors.begin(), mAffectors.end(), affector);
    if (affector == nullptr || found == mAffectors.end())
        return false;
    if (mWalkDepth > 0)
        *found = nullptr;  // the walk goes on over the same slots
    else
        mAffectors.erase(found);
    return true;
}

void SceneEffectsData::AddEmitter(ParticleEmitter* emitter) {
    mEmitters.push_back(emitter);
}

void SceneEffectsData::RemoveEmitter(ParticleEmitter* emitter) {
    const auto found = std::find(mEmitters.begin(), mEmitters.end(), emitter);
    if (emitter == nullptr || found == mEmitters.end())
        return;
    if (mWalkDepth > 0)
        *found = nullptr;
    else
        mEmitters.erase(found);
}

void SceneEffectsData::AddVfxGroup(VfxGroup* group) {
    mVfxGroups.push_back(group);
}

void SceneEffectsData::RemoveVfxGroup(VfxGroup* group) {
    const auto found = std::find(mVfxGroups.begin(), mVfxGroups.end(), group);
    if (group == nullptr || found == mVfxGroups.end())
        return;
    if (mWalkDepth > 0)
        *found = nullptr;
    else
        mVfxGroups.erase(found);
}

int32_t SceneEffectsData::GetVfxGroupCount() const {
    return int32_t(std::count_if(mVfxGroups.begin(), mVfxGroups.end(), [](VfxGroup* g) { return g != nullptr; }));
}

int32_t SceneEffectsData::LODLevelForTechniqueLevel(int32_t techniqueLevel) {
    if (techniqueLevel == 1 || techniqueLevel == 2)
        return 1;
    return techniqueLevel == 3 ? 2 : 0;
}

int32_t SceneEffectsData::GetLODLevel() const {
    // Without the render features (tools, tests) the technique level is -1: level 0.
    return mLODLevel >= 0 ? mLODLevel : LODLevelForTechniqueLevel(RenderFeatures::GetTechniqueLevel());
}

void SceneEffectsData::StepEffectLOD(int32_t step) {
    int32_t level = std::clamp(mLODLevel + step, -1, 2);
    if (level < 0)
        level = -1;
    if (level == mLODLevel)
        return;
    mLODLevel = level;
    for (size_t i = 0; i < mEmitters.size(); ++i)  // by index: a reset may call out of the engine
        if (mEmitters[i] != nullptr)
            mEmitters[i]->Reset();
}

void SceneEffectsData::LowerEffectLOD() { StepEffectLOD(-1); }

void SceneEffectsData::RaiseEffectLOD() { StepEffectLOD(1); }

int32_t SceneEffectsData::GetEmitterCount() const {
    return int32_t(std::count_if(mEmitters.begin(), mEmitters.end(), [](ParticleEmitter* e) { return e != nullptr; }));
}

int32_t SceneEffectsData::GetAffectorCount() const {
    return int32_t(std::count_if(mAffectors.begin(), mAffectors.end(), [](ParticleAffector* a) { return a != nullptr; }));
}

void SceneEffectsData::CompactAffectors() {
    mAffectors.erase(std::remove(mAffectors.begin(), mAffectors.end(), nullptr), mAffectors.end());
    mEmitters.erase(std::remove(mEmitters.begin(), mEmitters.end(), nullptr), mEmitters.end());
    mVfxGroups.erase(std::remove(mVfxGroups.begin(), mVfxGroups.end(), nullptr), mVfxGroups.end());
}

ParticleAffectorGroup* SceneEffectsData::FindGroup(const Symbol& name, bool create) {
    for (ParticleAffectorGroup* group : mGroups)
        if (group->GetName() == name)
            return group;
    if (!create)
        return nullptr;
    auto* group = new ParticleAffectorGroup(this, name);
    mGroups.push_back(group);
    return group;
}

ParticleBucket* SceneEffectsData::FindOrCreateBucket(const ParticleBucketKey& key) {
    const bool ownBucket = key.mbUnique || key.mpUniqueOwner.Get() != nullptr;
    if (!ownBucket)
        for (ParticleBucket* bucket : mBuckets)
            if (bucket->GetKey() == key)
                return bucket;
    ParticleBucket* bucket = ParticleBucket::Create(key, this);
    mBuckets.push_back(bucket);
    return bucket;
}

void SceneEffectsData::Update(float dt, float frameTime) {
    // Index walk over the slots present at the start: an update may unlink affectors (their
    // slots become null) or link new ones (appended, first updated next frame).
    ++mWalkDepth;
    const size_t count = mAffectors.size();
    for (size_t i = 0; i < count && i < mAffectors.size(); ++i)
        if (ParticleAffector* affector = mAffectors[i])
            affector->Update();
    if (--mWalkDepth == 0)
        CompactAffectors();

    for (ParticleAffectorGroup* group : mGroups)
        group->Rebuild();

    // Emitters linked during the walk are first updated next frame.
    ++mWalkDepth;
    const size_t emitters = mEmitters.size();
    for (size_t i = 0; i < emitters && i < mEmitters.size(); ++i)
        if (ParticleEmitter* emitter = mEmitters[i])
            emitter->Update(dt);
    const size_t groups = mVfxGroups.size();
    for (size_t i = 0; i < groups && i < mVfxGroups.size(); ++i)
        if (VfxGroup* group = mVfxGroups[i])
            group->Update(dt);
    if (--mWalkDepth == 0)
        CompactAffectors();

    for (auto it = mBuckets.begin(); it != mBuckets.end();) {
        if ((*it)->IsFinished()) {
            delete *it;
            it = mBuckets.erase(it);
        } else {
            ++it;
        }
    }

    // Each remaining bucket's frame: an empty one counts its idle time, one with particles
    // hands its step to the frame jobs. No view is drawn from here, so the jobs only step the
    // particles; the wait ends their frame before anything touches the buckets again (the
    // next update's group rebuilds and deletions, or the scene's teardown).
    ParticleFrameContext context;
    context.mpHeap = &mFrameHeap;
    context.mpJobCounter = &mFrameJobs;
    context.mFrameTime = frameTime;
    context.mLODLevel = GetLODLevel();
    for (ParticleBucket* bucket : mBuckets)
        bucket->PrepareFrame(context);
    WaitForFrameJobs();
}

void SceneEffectsData::WaitForFrameJobs() {
    if (mFrameJobs.GetPending() > 0 && !mFrameJobs.Wait())
        KV_ERROR_MSG("Particles: the frame's particle jobs did not all finish (%d pending)",
                     int(mFrameJobs.GetPending()));
    mFrameHeap.Reset();
}

namespace {

// A render view as a bucket's frame sees it: its camera's planes and view matrix, and the
// passes it has. False without a camera.
bool ParticleRegistryFrameView(RenderView* view, ParticleFrameView* pOut) {
    Camera* camera = view != nullptr ? view->mParams.mpCamera : nullptr;
    if (camera == nullptr)
        return false;
    pOut->mpFrustumPlanes = camera->GetFrustumPlanes();
    pOut->mViewMatrix = camera->GetViewMatrix();
    pOut->mPassMask = uint64_t(view->mSlotMask[0]) | uint64_t(view->mSlotMask[1]) << 32;
    pOut->mpRenderView = view;
    pOut->mDrawFlags = view->mFlags;
    // The scene asks for linear depth (its NPR lines or depth of field, or its camera's depth
    // of field) exactly when its views draw the forced linear depth pass: buckets that force
    // linear depth writing then add their draw there.
    pOut->mbLinearDepth = view->GetPass(eScenePass_ForceLinearDepth) != nullptr;
    return true;
}

// Whether a bucket draws with the soft depth test in a view's blended pass.
bool ParticleRegistryDrawsSoftDepth(const ParticleBucket& bucket) {
    return bucket.GetKey().mbSoftDepthTest && !bucket.GetKey().mbLowResolution &&
           bucket.GetPass() == ParticleBucket::kPassBlended && bucket.GetParticleCount() > 0;
}

}  // namespace

void SceneEffectsData::DrawFrame(const RenderObjectViewList& views, uint64_t viewMask,
                                 const FrameLightingData* lighting, FrameRenderTargets* targets) {
    // The views the frame handed over, in list order.
    int32_t count = 0;
    views.ForEach([&](RenderView*) { ++count; });
    RenderView* first = nullptr;
    views.ForEach([&](RenderView* view) { first = first != nullptr ? first : view; });
    if (count == 0 || first == nullptr || first->mpHeap == nullptr || mBuckets.empty())
        return;
    // Draw items, parameters and job records live as long as the frame: on the frame's heap.
    LinearHeap& heap = *first->mpHeap;
    auto* frameViews = static_cast<ParticleFrameView*>(
        heap.Alloc(int32_t(sizeof(ParticleFrameView)) * count, uint32_t(alignof(ParticleFrameView))));
    if (frameViews == nullptr)
        return;
    int32_t used = 0, index = 0;
    RenderFrame* frame = nullptr;
    views.ForEach([&](RenderView* view) {
        const bool handed = index < 64 && (viewMask >> index & 1u) != 0;
        ++index;
        ParticleFrameView entry;
        if (!handed || !ParticleRegistryFrameView(view, &entry))
            return;
        if (frame == nullptr && view->mpScene != nullptr && view->mpScene->mpGraph != nullptr)
            frame = view->mpScene->mpGraph->GetRenderFrame();
        new (&frameViews[used++]) ParticleFrameView(entry);
    });
    if (used == 0)
        return;
    const bool softDepth = std::any_of(mBuckets.begin(), mBuckets.end(), [](const ParticleBucket* bucket) {
        return ParticleRegistryDrawsSoftDepth(*bucket);
    });
    for (int32_t v = 0; v < used && softDepth && targets != nullptr; ++v)
        frameViews[v].mDepthCopyTarget = AddParticleDepthCopy(*frameViews[v].mpRenderView, *targets, frame, heap);
    // Low-resolution buckets test soft depth against the quarter-size depth.
    const bool lowResolution = std::any_of(mBuckets.begin(), mBuckets.end(), [](const ParticleBucket* bucket) {
        return bucket->GetPass() == ParticleBucket::kPassLowResolution && bucket->GetParticleCount() > 0;
    });
    for (int32_t v = 0; v < used && lowResolution && targets != nullptr; ++v)
        frameViews[v].mQuarterDepthTarget = AddParticleQuarterDepth(*frameViews[v].mpRenderView, *targets, frame, heap);

    ParticleFrameContext context;
    context.mpHeap = &heap;
    context.mLODLevel = GetLODLevel();
    context.mpViews = frameViews;
    context.mViewCount = used;
    context.mpJobGroup = &mDrawJobs;
    context.mpRenderFrame = frame;
    context.mpLighting = lighting;
    context.mbDrawOnly = true;
    mDrawJobs.Init(&heap);
    for (ParticleBucket* bucket : mBuckets)
        bucket->PrepareFrame(context);
    if (!mDrawJobs.Finish())
        KV_ERROR_MSG("Particles: the frame's particle draws did not all finish (%d pending)",
                     int(mDrawJobs.GetCounter().GetPending()));
}

namespace {

SceneEffectsData* ParticleRegistryCreate(Scene* scene) {
    return new SceneEffectsData(scene);
}

void ParticleRegistryDestroy(SceneEffectsData* data) {
    delete data;
}

// A bucket's sprite: the sheet's cell counts, cell size and blend mode; false while the sheet
// does not load.
bool ParticleRegistryReadSprite(const HandleBase& handle, ParticleBucketSpriteInfo* pOut) {
    const ParticleSprite* sprite = Handle<ParticleSprite>(handle).GetObject();
    if (sprite == nullptr)
        return false;
    pOut->mSpriteSize = sprite->mSpriteSize;
    pOut->mBlendMode = sprite->mBlendMode.mVal;
    pOut->mTextureX = sprite->mTextureX;
    pOut->mTextureY = sprite->mTextureY;
    return true;
}

void ParticleRegistryUpdate(SceneEffectsData* data, float dt, float frameTime) {
    data->Update(dt, frameTime);
}

}  // namespace

void ParticleRegistry_Install() {
    SceneEffectsHooks hooks;
    hooks.mpCreate = &ParticleRegistryCreate;
    hooks.mpDestroy = &ParticleRegistryDestroy;
    hooks.mpUpdate = &ParticleRegistryUpdate;
    SceneEffectsHooks::Install(hooks);
    ParticleBucket::SetSpriteReader(&ParticleRegistryReadSprite);
    AgentModuleAttach::SetRoutine(ParticleAffector::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &ParticleAffector::SetupAgent);
    AgentModuleAttach::SetRoutine(ParticleEmitter::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &ParticleEmitter::SetupAgent);
    AgentModuleAttach::SetRoutine(VfxGroup::kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &VfxGroup::SetupAgent);
}
