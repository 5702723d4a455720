#pragma once
// CinematicLightRig: the agent module of agents whose property set inherits
// "module_cin_lightrig.prop": up to three cinematic lights (key, fill, rim), each named by
// the agent that carries it, with the rig's intensity scales and shadow settings. Render
// objects name a rig ("Render CinLight Rig") and find it by agent name in the scene's
// registry. A slot is empty, named, or resolved to a light (cached, and listed in that
// light's rigs); it resolves only when asked (GetLight, GetShadowLight), and a rename or the
// light's own detach returns it to named. Main thread only.
#include "core/base/Ptr.h"
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "resource/handles/Handle.h"

class Agent;
class CinematicLight;
class PropertySet;
class ResourceConcreteLocation;
class Scene;
struct CinematicRigLighting;

class CinematicLightRig {
public:
    static constexpr const char* kModuleFile = "module_cin_lightrig.prop";
    static constexpr uint32_t kShadowEnable = 0x1;
    static constexpr int32_t kSlotCount = 3;  // key, fill, rim
    // What ApplyIntensityFlags sets and clears.
    static constexpr uint32_t kCinematicLightFlag = 0x20;
    static constexpr uint32_t kEnvironmentLightFlags = 0x50;

    CinematicLightRig() = default;
    CinematicLightRig(const CinematicLightRig&) = delete;
    CinematicLightRig& operator=(const CinematicLightRig&) = delete;
    ~CinematicLightRig();

    // The 8 keys with their defaults, in order.
    static void CreateModuleProps(PropertySet& set);
    // Writes those defaults as the module's set into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    static void InstallModule();

    // Registers, binds the keys and fires them.
    void SetAgent(Agent* agent);
    // Lets its lights go, removes the callbacks and leaves the registry. Safe to repeat.
    void ClearAgent();

    // The light of `slot` (0 key, 1 fill, 2 rim), resolved by name when the cache does not
    // hold it; null for an empty slot, a name no cinematic light carries, or no registry.
    CinematicLight* GetLight(int32_t slot);
    // With Shadow Enable on, the first of key, fill, rim that resolves; otherwise null.
    CinematicLight* GetShadowLight();
    // Sets the cinematic-light bit of `flags` when the rig's lights count, and clears the
    // environment-light bits of `environmentFlags` when the scene's lights do not.
    void ApplyIntensityFlags(uint32_t& flags, uint32_t& environmentFlags) const;
    // Called by a light that detaches: every slot caching it is cleared; the names stay.
    void ForgetLight(CinematicLight* light);
    // What a mesh draws from the rig: key, fill and rim as they resolve (a slot without a
    // light stays disabled) and the rig's scales. The shadow parts are the shadow pass's.
    void GatherLighting(CinematicRigLighting& out);

    const Symbol& GetAgentName() const;
    Agent* GetAgent() const { return mpAgent; }
    const Symbol& GetLightName(int32_t slot) const { return mLightNames[slot]; }
    CinematicLight* GetCachedLight(int32_t slot) const { return mpLights[slot]; }

    template <int32_t Slot>
    void SetLightName(const Symbol& name);
    template <float CinematicLightRig::*Field>
    void SetFloat(const float& value);
    void SetShadowEnable(const bool& value);
    void SetShadowSoftness(const float& value) { mShadowSoftness = value; }

    float mIntensityCinematic = 0.0f;
    float mIntensityEnvironment = 0.0f;
    float mShadowMaxDistance = 0.0f;
    float mShadowSoftness = 0.0f;
    uint32_t mFlags = 0;
    SceneLightingLink mLink{this};

private:
    void RenameSlot(int32_t slot, const Symbol& name);

    Symbol mLightNames[kSlotCount];
    CinematicLight* mpLights[kSlotCount] = {};  // the resolved lights, not counted
    Scene* mpScene = nullptr;                 // not counted
    Agent* mpAgent = nullptr;                 // not counted: the agent owns the rig
    SceneLightingData* mpLighting = nullptr;  // the scene's
};

KV_META_CLASS_NAME(CinematicLightRig)
KV_META_DECLARE_TYPE(CinematicLightRig)
