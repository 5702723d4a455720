/*
 * Keeps two separate objects, each held in a function-local static pointer: the per-frame work
 * lists and a record of the level the graph was last built for. RecordFrameWork appends to the
 * current list until EndFrame copies it to the one the last-frame getters read. Create and
 * CreateTargets both end in a build for the current level, while CreateTargets also hooks
 * OnTechniqueLevelChanged so later changes rebuild. Without the set, the getters report 0, -1 or
 * false.
 */
#include "render/post/PostEffects.h"

#include <memory>

#include "render/features/RenderFeatures.h"
#include "render/post/PostEffectGraph.h"
#include "render/post/SceneDepthRange.h"

namespace posteffects {

struct WorkList {
    int32_t mCount = 0;
    int32_t mIndexes[PostEffects::kMaxFrameWork] = {};
};

struct PostEffectSet {
    WorkList mFrame;
    WorkList mLast;
    bool mbLastRendered = false;
};

// The targets object stands for the renderer's post-effect state across levels: the level
// the graph and target table were built for.
struct PostEffectTargets {
    // Outside the accepted levels 0 to 3, so a new record can't match and the first build runs.
    int32_t mBuiltLevel = -1;
};

std::unique_ptr<PostEffectSet>& Set() {
    static std::unique_ptr<PostEffectSet> sSet;
    return sSet;
}

std::unique_ptr<PostEffectTargets>& Targets() {
    static std::unique_ptr<PostEffectTargets> sTargets;
    return sTargets;
}

// Builds the graph for the current level unless it was built for it already.
void BuildForCurrentLevel() {
    const int32_t level = RenderFeatures::GetTechniqueLevel();
    if (level < 0 || level > 3) return;
    // A skip needs the record and the graph itself to agree on the level. Without targets nothing
    // remembers a build: Create followed by CreateTargets builds twice.
    if (Targets() != nullptr && Targets()->mBuiltLevel == level && GetPostEffectGraphLevel() == level) return;
    PostEffects::OnTechniqueLevelChanged(level);
}

}  // namespace posteffects

namespace PostEffects {

void Create() {
    if (posteffects::Set() == nullptr) posteffects::Set() = std::make_unique<posteffects::PostEffectSet>();
    posteffects::BuildForCurrentLevel();
}

void Destroy() { posteffects::Set().reset(); }

bool Exists() { return posteffects::Set() != nullptr; }

void CreateTargets() {
    if (posteffects::Targets() == nullptr) posteffects::Targets() = std::make_unique<posteffects::PostEffectTargets>();
    // The record exists before the handler goes in, so a rebuild it triggers has somewhere to
    // store its level.
    RenderFeatures::SetLevelHandler(&OnTechniqueLevelChanged);
    posteffects::BuildForCurrentLevel();
}

void DestroyTargets() {
    RenderFeatures::SetLevelHandler(nullptr);
    posteffects::Targets().reset();
    SceneDepthRange::ReleaseAll();
}

bool TargetsExist() { return posteffects::Targets() != nullptr; }

void OnTechniqueLevelChanged(int32_t level) {
    if (level < 0 || level > 3) return;
    BuildPostEffectGraph(level);
    if (posteffects::Targets() != nullptr) posteffects::Targets()->mBuiltLevel = level;
}

bool RecordFrameWork(int32_t index) {
    posteffects::PostEffectSet* set = posteffects::Set().get();
    // At 256 entries the new index is dropped and the earlier ones stay.
    if (set == nullptr || set->mFrame.mCount >= kMaxFrameWork) return false;
    set->mFrame.mIndexes[set->mFrame.mCount++] = index;
    return true;
}

int32_t GetFrameWorkCount() { return posteffects::Set() != nullptr ? posteffects::Set()->mFrame.mCount : 0; }

int32_t GetLastFrameWorkCount() { return posteffects::Set() != nullptr ? posteffects::Set()->mLast.mCount : 0; }

int32_t GetLastFrameWork(int32_t i) {
    const posteffects::PostEffectSet* set = posteffects::Set().get();
    if (set == nullptr || i < 0 || i >= set->mLast.mCount) return -1;
    return set->mLast.mIndexes[i];
}

bool LastFrameRendered() { return posteffects::Set() != nullptr && posteffects::Set()->mbLastRendered; }

void EndFrame(bool rendered) {
    posteffects::PostEffectSet* set = posteffects::Set().get();
    if (set == nullptr) return;
    set->mLast = set->mFrame;
    set->mbLastRendered = rendered;
    // Only the count is reset; old indexes remain in the array but lie beyond mCount.
    set->mFrame.mCount = 0;
}

}  // namespace PostEffects
