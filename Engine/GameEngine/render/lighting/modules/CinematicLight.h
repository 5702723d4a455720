#pragma once
// CinematicLight: the agent module of agents whose property set inherits
// "module_cin_light.prop": a directional light that lights only the render objects of the
// cinematic light rigs naming its agent (CinematicLightRig). It mirrors the agent's
// "CinLight - " keys, takes its direction from the agent's forward axis (+Z) in world space,
// stands in the scene's cinematic-light list, where rigs find it by agent name, and keeps
// the rigs that hold it so that they forget it when it goes. Main thread only.
#include "core/base/Ptr.h"
#include <cstdint>
#include <vector>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "resource/handles/Handle.h"
#include "scene/base/Node.h"

class Agent;
class CinematicLightRig;
class PropertySet;
class ResourceConcreteLocation;
class Scene;

class CinematicLight : public NodeListener {
public:
    static constexpr const char* kModuleFile = "module_cin_light.prop";
    static constexpr uint32_t kEnabled = 0x1;

    // A rig that holds this light, and in how many of its slots.
    struct LightRigEntry {
        CinematicLightRig* mpRig = nullptr;
        int32_t mCount = 0;
    };

    CinematicLight() = default;
    ~CinematicLight() override;

    // The 11 keys with their defaults, in order.
    static void CreateModuleProps(PropertySet& set);
    // Writes those defaults as the module's set into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    static void InstallModule();

    // Takes the direction, listens to the node, registers, binds the keys and fires them.
    void SetAgent(Agent* agent);
    // Makes every rig forget the light, then leaves the node and the registry. Safe to repeat.
    void ClearAgent();

    // Called by rigs as their slots resolve to this light or let it go.
    void AddRigReference(CinematicLightRig* rig);
    void RemoveRigReference(CinematicLightRig* rig);
    const std::vector<LightRigEntry>& GetRigs() const { return mRigs; }

    // The agent's name; empty without an agent.
    const Symbol& GetAgentName() const;
    Agent* GetAgent() const { return mpAgent; }

    // The node turned: the direction is taken again when it moved by 1e-8 squared or more.
    void NodeInvalidated(Node* source) override;

    // The (0, 0, 1) axis through `rotation`, normalised unless it is (nearly) zero.
    static Vector3 DirectionOf(const Quaternion& rotation);

    void SetColor(const Color& value);
    template <float CinematicLight::*Field>
    void SetFloat(const float& value);
    void SetNPRBandThresholds(const Vector3& value);
    void SetEnabled(const bool& value);

    Vector3 mDirection{0.0f, 0.0f, 0.0f};
    Color mColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mIntensity = 0.0f;
    float mDimmer = 0.0f;
    float mIntensityDiffuse = 0.0f;
    float mIntensitySpecular = 0.0f;
    float mNPRBanding = 0.0f;
    Vector3 mNPRBandThresholds{0.0f, 0.0f, 0.0f};
    float mShadowIntensity = 0.0f;
    float mOpacity = 0.0f;
    float mWrap = 0.0f;
    uint32_t mFlags = 0;
    SceneLightingLink mLink{this};

private:
    std::vector<LightRigEntry> mRigs;
    Scene* mpScene = nullptr;                 // not counted
    Agent* mpAgent = nullptr;                 // not counted: the agent owns the light
    SceneLightingData* mpLighting = nullptr;  // the scene's
};

KV_META_CLASS_NAME(CinematicLight)
KV_META_DECLARE_TYPE(CinematicLight)
