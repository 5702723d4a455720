#pragma once
// The scene's side of lighting: the record of a light that the scene keeps in its light list
// (the renderer's lights derive from it), the named light groups of a scene, and the shadow
// layers that group identical sets of shadow-casting lights. What the lights draw belongs to
// the renderer; the scene only decides which shadow layer and layer code each group gets.
#include <cstdint>
#include <vector>

#include "containers/Set.h"
#include "core/text/Symbol.h"

class Scene;

class LightInstance {
public:
    LightInstance() = default;
    LightInstance(const LightInstance&) = delete;
    LightInstance& operator=(const LightInstance&) = delete;
    virtual ~LightInstance() = default;

    // The scene's lights were told of a change of the kinds in `mask`.
    virtual void SetDirty(uint32_t mask) { mDirtyMask |= mask; }

    Set<Symbol> mGroups;  // the light groups the light belongs to
    bool mbCastsShadows = false;
    uint32_t mDirtyMask = 0;
};

class LightGroup {
public:
    LightGroup(Scene* scene, const Symbol& name) : mpScene(scene), mName(name) {}
    LightGroup(const LightGroup&) = delete;
    LightGroup& operator=(const LightGroup&) = delete;

    // Membership; the scene's shadow layers become stale.
    void AddLight(LightInstance* light);
    void RemoveLight(LightInstance* light);
    // The group's shadow-casting lights, in the order they joined.
    std::vector<LightInstance*> GetShadowCasters() const;

    const Symbol& GetName() const { return mName; }
    // The shadow layer of the group's shadow casters (-1 without any) and its layer code.
    int32_t GetShadowLayerIndex() const { return mShadowLayerIndex; }
    uint32_t GetShadowLayerCode() const { return mShadowLayerCode; }
    void SetShadowLayer(int32_t index, uint32_t code) {
        mShadowLayerIndex = index;
        mShadowLayerCode = code;
    }

private:
    Scene* mpScene;
    Symbol mName;
    std::vector<LightInstance*> mLights;
    int32_t mShadowLayerIndex = -1;
    uint32_t mShadowLayerCode = 0;
};

// Light groups whose shadow-casting lights are the same set share one layer.
struct ShadowLayer {
    std::vector<LightInstance*> mLights;
};
