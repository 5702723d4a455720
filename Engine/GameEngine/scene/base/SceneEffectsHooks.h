#pragma once
// What a scene needs of its particle-effects registry (SceneEffectsData), which the particles
// area (above the scene layer) makes and installs at start-up. Without the hooks a scene has
// no registry and its effects steps do nothing.
class Scene;
class SceneEffectsData;

struct SceneEffectsHooks {
    // A new registry for `scene`.
    SceneEffectsData* (*mpCreate)(Scene* scene) = nullptr;
    // Tears a registry down (detaching its modules, deleting its buckets and groups).
    void (*mpDestroy)(SceneEffectsData* data) = nullptr;
    // The registry's per-frame update: `dt` is the scene's step (0 while inactive),
    // `frameTime` the engine's frame time.
    void (*mpUpdate)(SceneEffectsData* data, float dt, float frameTime) = nullptr;

    // The installed hooks (all null until the particles area installs them).
    static SceneEffectsHooks& Get();
    static void Install(const SceneEffectsHooks& hooks) { Get() = hooks; }
};
