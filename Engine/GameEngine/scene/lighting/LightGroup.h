#pragma once
// The scene's side of lighting: the named light groups of a scene and the shadow layers that
// group identical sets of shadow-casting lights. The lights themselves (LightInstance) belong
// to the renderer; a group holds them by pointer, in join order (a light joins once per join),
// and learns their kinds through the installed SceneLightingHooks. What the lights draw belongs
// to the renderer; the scene only decides which shadow layer and layer code each group gets.
#include <cstdint>
#include <vector>

#include "core/text/Symbol.h"

class LightInstance;
class Scene;

class LightGroup {
public:
    // Bits of the light summary.
    static constexpr uint32_t kSummaryStale = 0x1;
    static constexpr uint32_t kSummaryPoint = 0x2;          // types 1, 7, 8, 10
    static constexpr uint32_t kSummaryDirectional = 0x4;    // type 0
    static constexpr uint32_t kSummaryLocalAmbient = 0x8;   // type 2
    static constexpr uint32_t kSummaryShadow = 0x10;        // types 3, 4, 5, 6, 9
    static constexpr uint32_t kSummaryActiveShadow = 0x20;  // a shadow type that is turned on

    LightGroup(Scene* scene, const Symbol& name) : mpScene(scene), mName(name) {}
    LightGroup(const LightGroup&) = delete;
    LightGroup& operator=(const LightGroup&) = delete;

    // Appends the light (no duplicate test); the summary goes stale and the scene's lights
    // changed.
    void AddLight(LightInstance* light);
    // Removes every occurrence of the light; a light not in the group changes nothing.
    void RemoveLight(LightInstance* light);
    bool HasLight(const LightInstance* light) const;
    // A light of the group changed at `level`: level 3 (kind, on or off) makes the summary
    // stale and marks the scene's lights changed; lower levels change nothing here.
    void OnLightChanged(int32_t level, LightInstance* light);
    // Recomputes the summary when it is stale. The queries bring it up to date first.
    void UpdateLightSummary();
    uint32_t GetLightSummary();
    bool HasPointLights();
    bool HasShadowLights();
    bool HasActiveShadowLights();
    // No mesh receives shadows through a group: environment lighting does that.
    bool NeedsShadows() const { return false; }
    // The group's shadow-casting lights, in the order they first joined.
    std::vector<LightInstance*> GetShadowCasters() const;
    const std::vector<LightInstance*>& GetLights() const { return mLights; }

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
    uint32_t mLightSummary = 0;
    std::vector<LightInstance*> mLights;
    int32_t mShadowLayerIndex = -1;
    uint32_t mShadowLayerCode = 0;
};

// Light groups whose shadow-casting lights are the same set share one layer.
struct ShadowLayer {
    std::vector<LightInstance*> mLights;
};
