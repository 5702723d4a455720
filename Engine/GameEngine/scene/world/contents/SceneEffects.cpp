// The scene's side of its particle-effects registry: made and destroyed through the hooks the
// particles area installs.
#include "scene/world/Scene.h"
#include "scene/base/SceneEffectsHooks.h"

SceneEffectsHooks& SceneEffectsHooks::Get() {
    static SceneEffectsHooks sHooks;
    return sHooks;
}

SceneEffectsData* Scene::GetEffectsData() {
    const SceneEffectsHooks& hooks = SceneEffectsHooks::Get();
    if (mpEffectsData == nullptr && hooks.mpCreate != nullptr)
        mpEffectsData = hooks.mpCreate(this);
    return mpEffectsData;
}

void Scene::UpdateEffects(float frameTime) {
    const SceneEffectsHooks& hooks = SceneEffectsHooks::Get();
    if (mpEffectsData != nullptr && hooks.mpUpdate != nullptr)
        hooks.mpUpdate(mpEffectsData, mbActive ? mTimeScale * frameTime : 0.0f, frameTime);
}

void Scene::DestroyEffectsData() {
    SceneEffectsData* data = mpEffectsData;
    if (data == nullptr)
        return;
    // Cleared first: modules detaching during the teardown must not find it again.
    mpEffectsData = nullptr;
    if (SceneEffectsHooks::Get().mpDestroy != nullptr)
        SceneEffectsHooks::Get().mpDestroy(data);
}
