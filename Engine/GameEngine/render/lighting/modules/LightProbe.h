#pragma once
// LightProbe: the settings of a light-probe volume, the agent module of agents whose property
// set inherits "module_lightprobe.prop": its extents, lightmap resolution scale and three
// switches, each stored as its key delivers it. While attached the probe stands in its scene's
// light-probe list (SceneLightingData), where the lighting finds the scene's probe volumes.
// Building and using the probes is the lighting system's. Main thread only.
#include "core/base/Ptr.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "resource/handles/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;
class Scene;

class LightProbe {
public:
    static constexpr const char* kModuleFile = "module_lightprobe.prop";

    LightProbe() = default;
    // A copy holds no callbacks and no agent.
    LightProbe(const LightProbe& other);
    LightProbe& operator=(const LightProbe&) = delete;
    ~LightProbe();

    // The six keys with their defaults, in order.
    static void CreateModuleProps(PropertySet& set);
    // Writes those defaults as the module's set into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    // The attach routine: a probe for `agent` when its set inherits `moduleSet`.
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // Installs the attach routine of the module.
    static void InstallModule();

    // Joins the scene's probe list, registers the key callbacks on the agent's set and
    // applies the current values.
    void SetAgent(Agent* agent);
    // Removes the callbacks, drops the agent and leaves the probe list. Safe to repeat.
    void ClearAgent();

    void SetExtentsMin(const Vector3& value) { mExtentsMin = value; }
    void SetExtentsMax(const Vector3& value) { mExtentsMax = value; }
    void SetLightmapResolutionScale(const float& value) { mLightmapResolutionScale = value; }
    void SetEnableProbes(const bool& value) { mbEnableProbes = value; }
    void SetExtentsReflection(const bool& value) { mbExtentsReflection = value; }
    void SetExportReflectionDDS(const bool& value) { mbExportReflectionDDS = value; }

    Agent* GetAgent() const { return mpAgent; }
    Scene* GetScene() const { return mpScene; }

    Vector3 mExtentsMin{0.0f, 0.0f, 0.0f};
    Vector3 mExtentsMax{0.0f, 0.0f, 0.0f};
    float mLightmapResolutionScale = 0.0f;
    bool mbEnableProbes = false;
    bool mbExtentsReflection = false;
    bool mbExportReflectionDDS = false;
    SceneLightingLink mLink{this};

private:
    Scene* mpScene = nullptr;  // not counted
    Agent* mpAgent = nullptr;  // not counted: the agent owns the probe
    SceneLightingData* mpLighting = nullptr;  // the scene's
};

KV_META_CLASS_NAME(LightProbe)
KV_META_DECLARE_TYPE(LightProbe)
