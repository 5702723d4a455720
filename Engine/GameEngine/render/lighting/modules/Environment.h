#pragma once
// Environment: the agent module of agents whose property set inherits
// "module_environment.prop": the fog settings of the lighting environment for a set of light
// groups ("Env - Groups"), with an optional key-light contribution to the fog. Every key is
// stored as it arrives, without comparison or notification; the frame's light set-up picks,
// per group, the enabled environment of highest priority (the earliest attached on a tie,
// ChooseForGroup). Main thread only.
#include "core/base/Ptr.h"
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/lighting/modules/LightEnvTypes.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "resource/handles/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;
class Scene;

class Environment {
public:
    static constexpr const char* kModuleFile = "module_environment.prop";
    // Bits of mFlags.
    static constexpr uint32_t kEnabled = 0x1;
    static constexpr uint32_t kFogEnabled = 0x2;
    static constexpr uint32_t kFogKeyLightEnabled = 0x4;
    static constexpr uint32_t kFogKeyLightOverrideColor = 0x8;

    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment();

    // The 16 keys with their defaults, in order.
    static void CreateModuleProps(PropertySet& set);
    // Writes those defaults as the module's set into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    static void InstallModule();

    // Registers with the scene, binds the keys and fires them.
    void SetAgent(Agent* agent);
    // Removes the callbacks and leaves the registry. Safe to repeat.
    void ClearAgent();

    // The environment the light set-up uses for group bit `group` (0 to 16): of the enabled
    // environments whose groups hold the bit, the one of highest priority, the earliest
    // registered on a tie; null when none.
    static const Environment* ChooseForGroup(const SceneLightingData& lighting, int32_t group);

    Agent* GetAgent() const { return mpAgent; }
    bool IsEnabled() const { return (mFlags & kEnabled) != 0; }

    void SetFlag(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
    template <uint32_t Bit>
    void SetFlagKey(const bool& value) { SetFlag(Bit, value); }
    template <float Environment::*Field>
    void SetFloatKey(const float& value) { this->*Field = value; }
    template <Color Environment::*Field>
    void SetColorKey(const Color& value) { this->*Field = value; }
    void SetPriority(const int32_t& value) { mPriority = value; }
    void SetGroups(const FlagsK3LightEnvGroupSet& value) { mGroups = value.mFlags; }

    SceneLightingLink mLink{this};
    // The record the light set-up copies, priority to flags.
    int32_t mPriority = 0;
    Color mFogColor{0.0f, 0.0f, 0.0f, 1.0f};
    Color mFogKeyLightColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mFogStartDistance = 0.0f;
    float mFogMaxOpacity = 0.0f;
    float mFogDensity = 0.0f;
    float mFogHeightFalloff = 0.0f;
    float mFogHeight = 0.0f;
    float mFogKeyLightIntensity = 0.0f;
    float mFogKeyLightPower = 0.0f;
    float mFogKeyLightStartDistance = 0.0f;
    uint32_t mGroups = 0;
    uint32_t mFlags = 0;

private:
    Scene* mpScene = nullptr;                 // not counted
    Agent* mpAgent = nullptr;                 // not counted: the agent's node owns the module
    SceneLightingData* mpLighting = nullptr;  // the scene's
};

KV_META_CLASS_NAME(Environment)
KV_META_DECLARE_TYPE(Environment)
