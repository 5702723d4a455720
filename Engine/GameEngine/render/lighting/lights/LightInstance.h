#pragma once
// LightInstance: the light of an agent whose property set inherits "module_light.prop". It
// mirrors the module's 46 keys into its fields through key callbacks, follows the agent's
// node, stands in the scene's light list and in the light groups its "Light Groups" names
// (made in the scene when missing), and tells those groups when it changes, at a level: 1
// appearance, 2 what selection depends on, 3 its kind or whether it is on. It makes no GPU
// resources: the deferred-light and shadow passes read its fields.
//
// Key callbacks that notify compare first (an unordered float compare counts as equal) and do
// nothing for an equal value; "Light Groups" has no such test: every call leaves the old
// groups and joins the new ones at their ends. Main thread only.
#include <cstdint>

#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/math/colour/Color.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/memory/ClassPool.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/lighting/LightType.h"
#include "render/overlay/BlendMode.h"
#include "resource/handles/Handle.h"
#include "scene/base/Node.h"
#include "scene/world/SceneRenderEntries.h"

class Agent;
class K3Texture;
class PropertySet;
class Scene;

// How a light's cel bands blend: "Normal" 0, "Dodge" 1, "Multiply" 2, "Screen" 3, "Overlay" 4.
class EnumLightCellBlendMode : public EnumBase {
public:
    enum : int32_t { eNormal = 0, eDodge = 1, eMultiply = 2, eScreen = 3, eOverlay = 4 };
    int32_t mVal = eNormal;
};

class LightInstance : public NodeListener {
    KV_POOLED_CLASS(LightInstance, "LightInstance")
public:
    static constexpr const char* kModuleFile = "module_light.prop";

    // A light of no agent, with the fields' neutral values. Out of line: the agent reference
    // is released only where agents are complete.
    LightInstance();
    // The light of `agent`: binds the keys, takes their values (joining the groups), joins the
    // scene's light list and listens to the agent's node.
    explicit LightInstance(Agent* agent);
    // Leaves the scene (its list and groups) and removes its callbacks.
    ~LightInstance() override;

    // The 46 keys with their defaults.
    static void WriteDefaultProperties(PropertySet& set);
    // The module's agent hook: a light for `agent` when its set inherits `moduleSet`, kept
    // by the agent's node under the empty name.
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // Installs the agent hook and what the scene's light groups ask of lights.
    static void InstallModule();

    // Recomputes the effective colour, then tells each group of mGroups of the change.
    void NotifyChanged(int32_t level);
    // (dark + (colour - dark) x dimmer) x intensity on the linearised colours; the fourth
    // channel is the colour correction.
    void UpdateEffectiveColor();
    // The node's world transform, refreshed when stale.
    const Transform& GetWorldTransform();
    // Directional kinds: 1000 units behind the node along its direction; other known kinds:
    // the node's position; unknown kinds: the origin.
    Vector3 GetPosition();
    // The node's current rotation applied to (0, 0, 1).
    Vector3 GetDirection() const;
    // Types 3, 4, 5, 6 and 9.
    bool CastsShadows() const;
    bool IsActiveShadowLight() const { return CastsShadows() && mbTurnedOn; }
    // The light-summary bits of its kind (LightGroup::kSummary*).
    uint32_t GetSummaryBits() const;

    // The node's world transform went stale.
    void NodeInvalidated(Node* source) override;

    Agent* GetAgent() const { return mpAgent.Get(); }

    // Key callbacks (see LightInstance.cpp for the reaction of each key).
    template <float LightInstance::*Field, int32_t Level>
    void SetFloatKey(const float& value);
    template <Color LightInstance::*Field>
    void SetColorKey(const Color& value);
    template <Vector2 LightInstance::*Field>
    void SetVector2Key(const Vector2& value) { this->*Field = value; }
    template <bool LightInstance::*Field, int32_t Level>
    void SetBoolKey(const bool& value);
    void SetWrapAround(const float& value);
    void SetShadowCascades(const int32_t& value);
    void SetRenderLayer(const int32_t& value) { mRenderLayer = value; }
    void SetLightType(const LightType& value);
    void SetTurnedOn(const bool& value);
    void SetGroups(const Set<Symbol>& value);
    void SetSpotAlphaMode(const BlendMode& value) { mSpotAlphaMode = value.mVal; }
    void SetCellBlendMode(const EnumLightCellBlendMode& value);
    void SetSpotTexture(const Handle<K3Texture>& value) { mhSpotTexture = value; }

    Transform mWorldTransform;
    int32_t mLightType = LightType::eLightType_Point;
    float mIntensity = 0.0f;
    float mDimmer = 0.0f;
    float mToonPriority = 0.0f;
    float mToonOpacity = 0.0f;
    float mColorCorrection = 0.0f;
    float mDiffuseIntensity = 0.0f;
    float mSpecularIntensity = 0.0f;
    float mRimIntensity = 0.0f;
    float mAmbientOcclusion = 0.0f;
    int32_t mRenderLayer = 0;
    float mSpotInnerRadius = 0.0f;
    float mSpotOuterRadius = 0.0f;
    float mSpotAlpha = 0.0f;
    Handle<K3Texture> mhSpotTexture;
    int32_t mSpotAlphaMode = BlendMode::eBlendMode_Alpha;
    Vector2 mSpotTextureTranslate;
    Vector2 mSpotTextureScale;
    Vector2 mSpotTextureShear;
    Vector2 mSpotTextureShearOrigin;
    float mSpotTextureRotate = 0.0f;
    Vector2 mSpotTextureRotateOrigin;
    bool mbTurnedOn = false;
    bool mbDynamicOnLightMap = false;
    bool mbKeyLight = false;
    bool mbTransformStale = true;
    bool mbStatic = false;
    Color mColor{0.0f, 0.0f, 0.0f, 0.0f};
    Color mColorDark{0.0f, 0.0f, 0.0f, 0.0f};
    Color mEffectiveColor{0.0f, 0.0f, 0.0f, 0.0f};
    Color mCellBand0Color{0.0f, 0.0f, 0.0f, 0.0f};
    Color mCellBand1Color{0.0f, 0.0f, 0.0f, 0.0f};
    Color mCellBand2Color{0.0f, 0.0f, 0.0f, 0.0f};
    Color mCellBand3Color{0.0f, 0.0f, 0.0f, 0.0f};
    float mNPRSpecularIntensity = 0.0f;
    int32_t mCellBlendMode = EnumLightCellBlendMode::eNormal;
    float mCellBlendWeight = 0.0f;
    float mMaxDistance = 0.0f;
    float mMinDistance = 0.0f;
    float mWrapAround = 0.0f;
    float mRimWrapAround = 0.0f;
    float mRimOcclusion = 0.0f;
    float mShadowMaxDistance = 0.0f;
    float mShadowDistanceFalloff = 0.0f;
    int32_t mShadowCascades = 1;
    float mShadowBias = 0.0f;
    Set<Symbol> mGroups;
    float mLightBlendMask = 0.0f;
    // The light's entry in its scene's light entries (no camera of its own: the shadow
    // cameras are made per frame).
    SceneLightEntry mSceneEntry;

private:
    friend struct MetaTypeDescriptor<LightInstance>;  // the description names the agent

    void BindKeys(PropertySet& props);
    Scene* GetScene() const;

    Ptr<Agent> mpAgent;  // agents keep no count: the agent's node owns the light
};

KV_META_CLASS_NAME(EnumLightCellBlendMode)
KV_META_DECLARE_TYPE(EnumLightCellBlendMode)
KV_META_CLASS_NAME(LightInstance)
KV_META_DECLARE_TYPE(LightInstance)
