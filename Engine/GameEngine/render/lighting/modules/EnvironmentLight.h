#pragma once
// EnvironmentLight: the agent module of agents whose property set inherits
// "module_env_light.prop": a point, spot, directional key, ambient or directional ambient
// light of the scene's lighting environment. It mirrors the agent's "EnvLight - " keys into
// its LightEnvParams (which the frame copies once per frame), keeps its node's world
// transform, stands in the registry list of its type and mobility, belongs to the nearest
// environment tile above its node and owns the shadow state the shadow passes ask for.
//
// Key handlers store a changed value and react: most tell the lit objects of the light's
// groups (SceneLightingData::NotifyLightChanged); some refresh the shadow state; a few store
// without any test (see the table in EnvironmentLight.cpp). A light that is baked away for the
// current quality is not created at all. Main thread only.
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/modules/LightEnvTypes.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "resource/handles/Handle.h"
#include "scene/base/Node.h"

class Agent;
class EnvironmentTile;
class LightShadowState;
class PropertySet;
class ResourceConcreteLocation;
class Scene;
struct CascadeShadowState;

class EnvironmentLight : public NodeListener {
public:
    static constexpr const char* kModuleFile = "module_env_light.prop";

    EnvironmentLight() = default;
    ~EnvironmentLight() override;

    // The 28 keys with their defaults, in order.
    static void CreateModuleProps(PropertySet& set);
    // Writes those defaults as the module's set into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    // Attaches a light unless the scene bakes lights and this one is baked away.
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    static void InstallModule();
    // Static lights, and lights levelled away at the current quality ("EnvLight - LOD
    // Active" of the agent's runtime set), are baked.
    static bool IsBakedForAgent(Agent* agent);
    // The scene bakes lights: the technique level is above 0, or the scene's "LightEnv Bake
    // Enabled" is on and the "bakelit" feature is enabled. Without a renderer (no technique
    // level) only the second test counts.
    static bool IsLightBakeActive(Scene* scene);

    // Finds the tile, takes the node's transform, listens to the node, registers, binds the
    // keys and fires them.
    void SetAgent(Agent* agent);
    // Frees the shadow state, leaves the tile, the node and the registry. Safe to repeat.
    void ClearAgent();

    // The shadow state the light's type and shadow type call for, made on first request;
    // null when they call for none.
    LightShadowState* GetLightShadowState();
    CascadeShadowState* GetCascadeShadowState();
    LightShadowState* FindLightShadowState() const { return mpShadowState; }
    CascadeShadowState* FindCascadeShadowState() const { return mpCascadeShadowState; }
    // The agent's name, or the empty Symbol without an agent.
    const Symbol& GetAgentName() const { return mAgentName; }

    // The node moved: a move of the light's own node (`source` null) invalidates its shadow
    // fully, one carried down from a tile root partly.
    void NodeInvalidated(Node* source) override;
    // The node was re-parented: the light follows the tile now above it.
    void NodeAttachmentChanged() override;

    // The tile `tile` goes: a light in it leaves it and counts as visible.
    void ForgetTile(EnvironmentTile* tile);

    const LightEnvParams& GetParams() const { return mParams; }
    const K3LightEnvInternalData& GetInternalData() const { return mInternalData; }
    EnvironmentTile* GetTile() const { return mpTile; }
    Agent* GetAgent() const { return mpAgent; }
    SceneLightingData* GetLightingData() const { return mpLighting; }

    // Key handlers.
    void SetInternalData(const K3LightEnvInternalData& value);
    void SetType(const EnumK3LightEnvType& value);
    void SetMobility(const EnumK3LightEnvMobility& value);
    void SetColor(const Color& value);
    template <float LightEnvParams::*Field>
    void SetNotifiedFloat(const float& value);
    void SetNPRBandThresholds(const Vector3& value);
    void SetRadius(const float& value);
    void SetPriority(const int32_t& value) { mParams.mPriority = value; }
    void SetDistanceFalloff(const float& value);
    void SetSpotAngleInner(const float& value);
    void SetSpotAngleOuter(const float& value);
    void SetShadowType(const EnumK3LightEnvShadowType& value);
    void SetShadowQuality(const EnumK3LightEnvShadowQuality& value) { mParams.mShadowQuality = value.mVal; }
    void SetShadowSoftness(const float& value);
    void SetShadowNearClip(const float& value);
    void SetShadowDepthBias(const float& value);
    void SetShadowGobo(const Symbol& value) { mParams.mShadowGobo = value; }
    void SetGroups(const FlagsK3LightEnvGroupSet& value);
    void SetEnabled(const bool& value);
    void SetEnabledGroup(const bool& value);
    void SetLODActive(const K3LightEnvLOD& value);
    void SetLODBehavior(const EnumK3LightEnvLODBehavior& value) { mParams.mLODBehavior = value.mVal; }
    void SetTileVisible(const bool& value);

    // The clamp of the float keys: below `low` gives `low`, at least `high` gives `high`.
    static float Clamp(float value, float low, float high);

    SceneLightingLink mLink{this};

private:
    void Notify();
    void RefreshShadow(bool full = true);
    void SetStateBit(uint32_t bit, bool on);
    void LeaveTile();
    void JoinTile(EnvironmentTile* tile);
    void FreeShadowState();
    void BindKeys(PropertySet& props);

    Scene* mpScene = nullptr;                 // not counted
    Agent* mpAgent = nullptr;                 // not counted: the agent's node owns the light
    EnvironmentTile* mpTile = nullptr;        // not counted
    SceneLightingData* mpLighting = nullptr;  // the scene's
    Symbol mAgentName;
    LightEnvParams mParams;
    K3LightEnvInternalData mInternalData;
    LightShadowState* mpShadowState = nullptr;            // owned: point and spot lights
    CascadeShadowState* mpCascadeShadowState = nullptr;   // owned: directional key lights
};

KV_META_CLASS_NAME(EnvironmentLight)
KV_META_DECLARE_TYPE(EnvironmentLight)
