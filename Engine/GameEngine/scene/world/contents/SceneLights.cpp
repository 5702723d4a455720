// A scene's lights, light groups and shadow layers, its render object list and the
// render-dirty marks pushed to it.
#include <algorithm>

#include "scene/lighting/LightGroup.h"
#include "scene/lighting/SceneLightingHooks.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"

namespace {

// Keeps the lights of a scene and its light groups, and turns the groups' shadow-casting lights
// into shadow layers. Light kinds come from an installed hook; without it every summary is 0 and
// no light counts as a caster. Adding or removing scene lights sets mbLightsDirty, and
// HasShadowLayers then rebuilds the layers, giving each group a layer index and a bit code. The
// same code orders the render objects and passes dirty masks to them through a handler shared by
// all scenes.
uint32_t LightKindBits(const LightInstance* light) {
    const SceneLightingHooks& hooks = SceneLightingHooks::Get();
    return hooks.mpLightSummaryBits != nullptr ? hooks.mpLightSummaryBits(light) : 0;
}

}  // namespace

SceneLightingHooks& SceneLightingHooks::Get() {
    static SceneLightingHooks sHooks;
    return sHooks;
}

void LightGroup::AddLight(LightInstance* light) {
    if (light == nullptr)
        return;
    // Duplicates are not filtered here; RemoveLight erases every copy at once.
    mLights.push_back(light);
    // The summary is only marked stale here and is recomputed when next read.
    mLightSummary |= kSummaryStale;
    mpScene->MarkLightsChanged();
}

void LightGroup::RemoveLight(LightInstance* light) {
    if (std::erase(mLights, light) == 0)
        return;
    mLightSummary |= kSummaryStale;
    mpScene->MarkLightsChanged();
}

bool LightGroup::HasLight(const LightInstance* light) const {
    return std::find(mLights.begin(), mLights.end(), light) != mLights.end();
}

void LightGroup::OnLightChanged(int32_t level, LightInstance* /*light*/) {
    // Only changes above level 2 affect the summary and the shadow layers.
    if (level <= 2)
        return;
    mLightSummary |= kSummaryStale;
    mpScene->MarkLightsChanged();
}

void LightGroup::UpdateLightSummary() {
    if ((mLightSummary & kSummaryStale) == 0)
        return;
    mLightSummary = 0;
    // The stale bit is masked out of the hook's answer, so a light cannot make the fresh summary
    // look stale again.
    for (const LightInstance* light : mLights)
        mLightSummary |= LightKindBits(light) & ~kSummaryStale;
}

uint32_t LightGroup::GetLightSummary() {
    UpdateLightSummary();
    return mLightSummary;
}

bool LightGroup::HasPointLights() {
    return (GetLightSummary() & kSummaryPoint) != 0;
}

bool LightGroup::HasShadowLights() {
    return (GetLightSummary() & kSummaryShadow) != 0;
}

bool LightGroup::HasActiveShadowLights() {
    return (GetLightSummary() & kSummaryActiveShadow) != 0;
}

// Asks the hook about each light directly, so a stale summary does not matter. Each caster is
// listed once, in group order, which SameLights relies on.
std::vector<LightInstance*> LightGroup::GetShadowCasters() const {
    std::vector<LightInstance*> casters;
    for (LightInstance* light : mLights)
        if ((LightKindBits(light) & kSummaryShadow) != 0 && std::find(casters.begin(), casters.end(), light) == casters.end())
            casters.push_back(light);
    return casters;
}

void Scene::AddLight(LightInstance* light) {
    mbLightsDirty = true;
    mLights.push_back(light);
}

void Scene::RemoveLight(LightInstance* light) {
    mbLightsDirty = true;
    std::erase(mLights, light);
    // A light is only in the groups it names; removing it from a group it is not in does nothing.
    for (LightGroup* group : mLightGroups)
        group->RemoveLight(light);
    // Layers are purged at once instead of at the next rebuild, so none keeps a pointer to the
    // removed light meanwhile.
    for (ShadowLayer& layer : mShadowLayers)
        std::erase(layer.mLights, light);
}

// Made on first request; with no create hook installed the result is null, and the next call tries
// again.
SceneLightingData* Scene::GetLightingData() {
    const SceneLightingHooks& hooks = SceneLightingHooks::Get();
    if (mpLightingData == nullptr && hooks.mpCreate != nullptr)
        mpLightingData = hooks.mpCreate(this);
    return mpLightingData;
}

void Scene::DestroyLightingData() {
    SceneLightingData* data = mpLightingData;
    if (data == nullptr)
        return;
    // Cleared first: modules detaching during the teardown must not make it again.
    mpLightingData = nullptr;
    if (SceneLightingHooks::Get().mpDestroy != nullptr)
        SceneLightingHooks::Get().mpDestroy(data);
}

LightGroup* Scene::GetLightGroupInstance(const Symbol& name, bool create) {
    for (LightGroup* group : mLightGroups)
        if (group->GetName() == name)
            return group;
    if (!create)
        return nullptr;
    auto* group = new LightGroup(this, name);
    mLightGroups.push_back(group);
    return group;
}

void Scene::DeleteLightGroups() {
    for (LightGroup* group : mLightGroups)
        delete group;
    mLightGroups.clear();
    mShadowLayers.clear();
}

// Splits a six-bit code: the low i bits give one layer each, and the other 6 - i bits hold a
// number from 1 up for the rest. That makes room for i + a - 1 layers, where a is 2 to the power 6
// - i. Six layers fit with i = 6; seven need i = 4, giving 4 + 3; ten need i = 3, giving 3 + 7.
// From 63 on all bits hold the number.
int32_t Scene::ShadowLayerOneHotCount(int32_t layerCount) {
    if (layerCount >= 63)
        return 0;
    int32_t i = 6;
    int32_t a = 1;
    while (a + i - 1 < layerCount) {
        a *= 2;
        --i;
    }
    return i;
}

namespace {

// The layer holds exactly these lights, in any order.
bool SameLights(const ShadowLayer& layer, const std::vector<LightInstance*>& lights) {
    // Equal sizes plus the one-way search below prove equality only because neither list has
    // duplicates.
    if (layer.mLights.size() != lights.size())
        return false;
    return std::all_of(lights.begin(), lights.end(), [&](LightInstance* light) {
        return std::find(layer.mLights.begin(), layer.mLights.end(), light) != layer.mLights.end();
    });
}

}  // namespace

// Works in two passes, since the codes depend on the final number of layers. The first shares one
// layer among groups with the same casters and stores its index; the second adds the codes.
void Scene::UpdateLightGroupChannels() {
    mShadowLayers.clear();
    for (LightGroup* group : mLightGroups) {
        const std::vector<LightInstance*> casters = group->GetShadowCasters();
        if (casters.empty()) {
            group->SetShadowLayer(-1, 0);
            continue;
        }
        auto found = std::find_if(mShadowLayers.begin(), mShadowLayers.end(),
                                  [&](const ShadowLayer& layer) { return SameLights(layer, casters); });
        if (found == mShadowLayers.end()) {
            mShadowLayers.push_back(ShadowLayer{casters});
            found = mShadowLayers.end() - 1;
        }
        group->SetShadowLayer(static_cast<int32_t>(found - mShadowLayers.begin()), 0);
    }
    const int32_t i = ShadowLayerOneHotCount(static_cast<int32_t>(mShadowLayers.size()));
    for (LightGroup* group : mLightGroups) {
        const int32_t index = group->GetShadowLayerIndex();
        uint32_t code = 0;
        if (index >= 0)
            code = index < i ? (1u << index) : (static_cast<uint32_t>(index - i + 1) << i);
        group->SetShadowLayer(index, code);
    }
    mShadowLayerOneHotCount = i;
    mbLightsDirty = false;
}

bool Scene::HasShadowLayers() {
    if (mbLightsDirty)
        UpdateLightGroupChannels();
    return !mShadowLayers.empty();
}

// Mode 0 objects sit at the back, with mRenderObjectMark on the first of them; mode 2 goes to the
// very front and other modes just before the mark. Starting empty with the mark at the end, adding
// A with mode 0, B with 1 and C with 2 gives C, B, A.
void Scene::AddRenderObject(RenderObjectInterface* object, int32_t mode) {
    mbLightsDirty = true;
    if (mode == 2) {
        mRenderObjects.push_front(object);
    } else if (mode == 0) {
        auto added = mRenderObjects.insert(mRenderObjects.end(), object);
        if (mRenderObjectMark == mRenderObjects.end())
            mRenderObjectMark = added;
    } else {
        mRenderObjects.insert(mRenderObjectMark, object);
    }
}

void Scene::RemoveRenderObject(RenderObjectInterface* object) {
    auto found = std::find(mRenderObjects.begin(), mRenderObjects.end(), object);
    if (found == mRenderObjects.end())
        return;
    // The mark moves on before the erase, which would leave it pointing at a removed element.
    if (found == mRenderObjectMark)
        ++mRenderObjectMark;
    mRenderObjects.erase(found);
}

// Keeps each object at most once, so repeated calls with the same value change nothing.
void Scene::SetAutoFocusObject(RenderObjectInterface* object, bool on) {
    auto found = std::find(mAutoFocusObjects.begin(), mAutoFocusObjects.end(), object);
    if (on && found == mAutoFocusObjects.end())
        mAutoFocusObjects.push_back(object);
    else if (!on && found != mAutoFocusObjects.end())
        mAutoFocusObjects.erase(found);
}

void Scene::AddViewport(RenderObject_Viewport* viewport) {
    mViewports.push_back(viewport);
}

void Scene::RemoveViewport(RenderObject_Viewport* viewport) {
    auto found = std::find(mViewports.begin(), mViewports.end(), viewport);
    if (found != mViewports.end())
        mViewports.erase(found);
}

void Scene::AdjustRenderFlagCount(int32_t index, bool set) {
    // Counts rather than stores a flag: after two sets, one clear still leaves it on. Other
    // indices are ignored.
    if (index == 0 || index == 1)
        mRenderFlagCounts[index] += set ? 1 : -1;
}

bool Scene::HasRenderFlag(int32_t index) const {
    return (index == 0 || index == 1) && mRenderFlagCounts[index] > 0;
}

namespace {

// Render objects live in the renderer, above the scene: it installs how they are marked.
Scene::RenderObjectDirtyHandler gSceneLightsRenderDirtyHandler = nullptr;
Scene::AgentTextRefreshHook gSceneLightsAgentTextRefreshHook = nullptr;

}  // namespace

Scene::RenderObjectDirtyHandler Scene::SetRenderObjectDirtyHandler(RenderObjectDirtyHandler handler) {
    RenderObjectDirtyHandler previous = gSceneLightsRenderDirtyHandler;
    gSceneLightsRenderDirtyHandler = handler;
    return previous;
}

void Scene::MarkRenderDirty(uint32_t mask) {
    // Skips the objects only if every requested bit is already set. With 0x8 set, a request for
    // 0x28 still sends the whole 0x28.
    if ((mRenderDirtyMask & mask) == mask)
        return;
    if (gSceneLightsRenderDirtyHandler != nullptr)
        for (RenderObjectInterface* object : mRenderObjects)
            gSceneLightsRenderDirtyHandler(object, mask, 2);
    mRenderDirtyMask |= mask;
}

void Scene::MarkAllScenesRenderDirty(uint32_t mask) {
    for (Scene* scene : GetSceneList())
        scene->MarkRenderDirty(mask);
}

Scene::AgentTextRefreshHook Scene::SetAgentTextRefreshHook(AgentTextRefreshHook hook) {
    const AgentTextRefreshHook previous = gSceneLightsAgentTextRefreshHook;
    gSceneLightsAgentTextRefreshHook = hook;
    return previous;
}

void Scene::RefreshAllAgentTexts() {
    if (gSceneLightsAgentTextRefreshHook == nullptr)
        return;
    // Every live agent, those of scenes still being added included.
    for (Agent* agent = Agent::GetFirst(); agent != nullptr; agent = agent->GetNext())
        gSceneLightsAgentTextRefreshHook(*agent);
}

// Unlike MarkRenderDirty, this keeps no record of earlier masks, so each call notifies every light
// again.
void Scene::MarkAllSceneLightsDirty(uint32_t mask) {
    const SceneLightingHooks& hooks = SceneLightingHooks::Get();
    if (hooks.mpNotifyLight == nullptr)
        return;
    for (Scene* scene : GetSceneList())
        for (LightInstance* light : scene->mLights)
            hooks.mpNotifyLight(light, static_cast<int32_t>(mask));
}
