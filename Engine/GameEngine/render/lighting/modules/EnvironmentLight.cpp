/*
 * Mirrors an agent's "EnvLight - " keys and its node's world pose into one parameter record, and
 * tells the scene's lighting data when that record changes. Handlers generally compare first, then
 * store, notify the registry and mark shadows stale as the value requires. Type and mobility go
 * further: the light leaves the registry and joins it again around the change. Shadow states are
 * created on request, owned by the light, and dropped when the type or shadow type changes. The
 * light also follows the visibility of the tile its node sits under, through a callback on the
 * tile's own property set.
 */
#include "render/lighting/modules/EnvironmentLight.h"

#include "app/prefs/ModulePropertySets.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/features/RenderFeatures.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/modules/CascadeShadowState.h"
#include "render/lighting/modules/EnvironmentTile.h"
#include "render/lighting/modules/LightModuleSupport.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Scene.h"

namespace {

// Pi / 180: the angle keys are in degrees and the parameters in radians, so 45 becomes about
// 0.7854.
constexpr float kEnvLightDegreesToRadians = 0.017453292f;

// Point and spot lights use a LightShadowState; the directional key light uses a
// CascadeShadowState instead, and other types have neither.
bool EnvLightIsLocal(int32_t type) {
    return type == LightEnvParams::ePoint || type == LightEnvParams::eSpot;
}

// Built once on first use and shared by all lights that bind to a tile.
const Symbol& EnvLightRuntimeVisibleKey() {
    static const Symbol sKey("Runtime: Visible");
    return sKey;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnvironmentLight>::Get() {
    return MetaBuildDescription<EnvironmentLight>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &AgentModuleLifecycle<EnvironmentLight>::kTable;
    });
}

// ClearAgent also frees the shadow states, which belong to this object, and removes the callback
// held by the tile's property set.
EnvironmentLight::~EnvironmentLight() {
    ClearAgent();
    mpScene = nullptr;
}

// The spot angles here are degrees; their handlers clamp and convert them. The enumerations and
// flag sets not assigned above the calls go in with their types' own default values.
void EnvironmentLight::CreateModuleProps(PropertySet& set) {
    EnumK3LightEnvType type;
    EnumK3LightEnvMobility mobility;
    mobility.mVal = EnumK3LightEnvMobility::eStationary;
    FlagsK3LightEnvGroupSet groups;
    groups.mFlags = FlagsK3LightEnvGroupSet::kGroup0;
    set.SetKeyValue(Symbol("__K3LightEnvInternalData__"), K3LightEnvInternalData());
    set.SetKeyValue(Symbol("EnvLight - Type"), type);
    set.SetKeyValue(Symbol("EnvLight - Mobility"), mobility);
    set.SetKeyValue(Symbol("EnvLight - Color"), Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue(Symbol("EnvLight - Intensity"), 1.0f);
    set.SetKeyValue(Symbol("EnvLight - Intensity Dimmer"), 1.0f);
    set.SetKeyValue(Symbol("EnvLight - Intensity Diffuse"), 1.0f);
    set.SetKeyValue(Symbol("EnvLight - Intensity Specular"), 1.0f);
    set.SetKeyValue(Symbol("EnvLight - NPR Banding"), 1.0f);
    set.SetKeyValue(Symbol("EnvLight - NPR Band Thresholds"), Vector3(0.1f, 0.3f, 0.6f));
    set.SetKeyValue(Symbol("EnvLight - Radius"), 5.0f);
    set.SetKeyValue(Symbol("EnvLight - Wrap"), 0.0f);
    set.SetKeyValue(Symbol("EnvLight - Opacity"), 1.0f);
    set.SetKeyValue(Symbol("EnvLight - Priority"), int32_t(0));
    set.SetKeyValue(Symbol("EnvLight - Distance Falloff"), 2.0f);
    set.SetKeyValue(Symbol("EnvLight - Spot Angle Inner"), 5.0f);
    set.SetKeyValue(Symbol("EnvLight - Spot Angle Outer"), 45.0f);
    set.SetKeyValue(Symbol("EnvLight - Shadow Type"), EnumK3LightEnvShadowType());
    set.SetKeyValue(Symbol("EnvLight - Shadow Quality"), EnumK3LightEnvShadowQuality());
    set.SetKeyValue(Symbol("EnvLight - Shadow Softness"), 0.3f);
    set.SetKeyValue(Symbol("EnvLight - Shadow Near Clip"), 0.2f);
    set.SetKeyValue(Symbol("EnvLight - Shadow Depth Bias"), 0.2f);
    set.SetKeyValue(Symbol("EnvLight - Shadow Gobo"), Symbol());
    set.SetKeyValue(Symbol("EnvLight - Groups"), groups);
    set.SetKeyValue(Symbol("EnvLight - Enabled"), true);
    set.SetKeyValue(Symbol("EnvLight - Enabled Group"), true);
    set.SetKeyValue(Symbol("EnvLight - LOD Active"), K3LightEnvLOD());
    set.SetKeyValue(Symbol("EnvLight - LOD Behavior"), EnumK3LightEnvLODBehavior());
}

void EnvironmentLight::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    LightModuleWriteDefaults<EnvironmentLight>(location);
}

// A light counted as baked gets no module at all while baking is active, so it never enters the
// registry. The parent test comes first because IsBakedForAgent answers true when the mobility key
// is missing, and an agent outside this module should be turned away for the right reason.
void EnvironmentLight::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    if (IsLightBakeActive(agent->GetScene()) && IsBakedForAgent(agent))
        return;
    LightModuleCreateForAgent<EnvironmentLight>(agent, moduleSet);
}

void EnvironmentLight::InstallModule() {
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &EnvironmentLight::CreateForAgent);
}

// Decides from the agent's runtime properties. Missing properties, a missing mobility key or
// static mobility all count as baked. Otherwise the LOD flags decide: none means not baked, else
// the bit for the current technique level must be set. At level 2, which maps to medium, flags of
// high and medium give true and high alone gives false.
bool EnvironmentLight::IsBakedForAgent(Agent* agent) {
    const int32_t level = RenderFeatures::GetTechniqueLevel();
    const uint32_t qualityFlag = level == 0 ? K3LightEnvLOD::kHigh
                                 : (level == 1 || level == 2) ? K3LightEnvLOD::kMedium
                                                              : K3LightEnvLOD::kLow;
    PropertySet* runtime = agent != nullptr ? agent->GetRuntimeProperties() : nullptr;
    const K3LightEnvLOD* lod = runtime != nullptr ? runtime->GetKeyValue<K3LightEnvLOD>(Symbol("EnvLight - LOD Active")) : nullptr;
    const EnumK3LightEnvMobility* mobility =
        runtime != nullptr ? runtime->GetKeyValue<EnumK3LightEnvMobility>(Symbol("EnvLight - Mobility")) : nullptr;
    if (mobility == nullptr || mobility->mVal == EnumK3LightEnvMobility::eStatic)
        return true;
    if (lod == nullptr || lod->mFlags == 0)
        return false;
    return (lod->mFlags & qualityFlag) != 0;
}

// Any technique level above 0 answers true without looking at the scene. At level 0 both the scene
// agent's "LightEnv Bake Enabled" key and the "bakelit" feature must be on; a missing scene, agent
// or key means false.
bool EnvironmentLight::IsLightBakeActive(Scene* scene) {
    if (RenderFeatures::GetTechniqueLevel() > 0)
        return true;
    Ptr<Agent> sceneAgent = scene != nullptr ? scene->GetSceneAgent() : Ptr<Agent>();
    PropertySet* props = sceneAgent ? sceneAgent->GetAgentProperties() : nullptr;
    const bool* bake = props != nullptr ? props->GetKeyValue<bool>(Symbol("LightEnv Bake Enabled")) : nullptr;
    if (bake == nullptr || !*bake)
        return false;
    const int32_t bakelit = RenderFeatures::Find(Symbol("bakelit"));
    // A negative index means the feature was not found, and must not be passed on to IsEnabled.
    return bakelit >= 0 && RenderFeatures::IsEnabled(bakelit);
}

// The agent must not be null. Pose and registration come before the keys fire, so the handlers run
// on a light that is already registered and placed: SetType and SetMobility can take it out and
// add it again, and Notify has a registry to reach.
void EnvironmentLight::SetAgent(Agent* agent) {
    mpScene = agent->GetScene();
    mpLighting = mpScene != nullptr ? mpScene->GetLightingData() : nullptr;
    mpAgent = agent;
    mAgentName = agent->GetNameSymbol();
    Node* node = agent->GetNode();
    if (node != nullptr) {
        mpTile = EnvironmentTile::FindForNode(node->GetParent());
        // The pose is copied here because NodeInvalidated only brings later changes.
        const Transform& world = node->GetWorldTransform();
        mParams.mRotation = world.mRot;
        mParams.mPosition = world.mTrans;
        node->AddListener(this);
    }
    if (mpLighting != nullptr)
        mpLighting->AddEnvironmentLight(this);
    if (PropertySet* props = agent->GetAgentProperties()) {
        BindKeys(*props);
        props->FireAllKeyCallbacks(this);
    }
}

// Keys whose change needs nothing beyond a notification share SetNotifiedFloat, told apart by the
// member pointer. The others have handlers of their own because they clamp, convert, touch the
// shadow or move the light in the registry.
void EnvironmentLight::BindKeys(PropertySet& props) {
    auto bind = [&](const char* key, FunctionBase* callback) {
        if (callback != nullptr)
            props.AddKeyCallback(Symbol(key), callback);
    };
    using L = EnvironmentLight;
    using P = LightEnvParams;
    bind("__K3LightEnvInternalData__", MakeTypedMethodCallback(this, &L::SetInternalData));
    bind("EnvLight - Type", MakeTypedMethodCallback(this, &L::SetType));
    bind("EnvLight - Mobility", MakeTypedMethodCallback(this, &L::SetMobility));
    bind("EnvLight - Color", MakeTypedMethodCallback(this, &L::SetColor));
    bind("EnvLight - Intensity", MakeTypedMethodCallback(this, &L::SetNotifiedFloat<&P::mIntensity>));
    bind("EnvLight - Intensity Dimmer", MakeTypedMethodCallback(this, &L::SetNotifiedFloat<&P::mIntensityDimmer>));
    bind("EnvLight - Intensity Diffuse", MakeTypedMethodCallback(this, &L::SetNotifiedFloat<&P::mIntensityDiffuse>));
    bind("EnvLight - Intensity Specular", MakeTypedMethodCallback(this, &L::SetNotifiedFloat<&P::mIntensitySpecular>));
    bind("EnvLight - NPR Banding", MakeTypedMethodCallback(this, &L::SetNotifiedFloat<&P::mNPRBanding>));
    bind("EnvLight - NPR Band Thresholds", MakeTypedMethodCallback(this, &L::SetNPRBandThresholds));
    bind("EnvLight - Radius", MakeTypedMethodCallback(this, &L::SetRadius));
    bind("EnvLight - Wrap", MakeTypedMethodCallback(this, &L::SetNotifiedFloat<&P::mWrap>));
    bind("EnvLight - Opacity", MakeTypedMethodCallback(this, &L::SetNotifiedFloat<&P::mOpacity>));
    bind("EnvLight - Priority", MakeTypedMethodCallback(this, &L::SetPriority));
    bind("EnvLight - Distance Falloff", MakeTypedMethodCallback(this, &L::SetDistanceFalloff));
    bind("EnvLight - Spot Angle Inner", MakeTypedMethodCallback(this, &L::SetSpotAngleInner));
    bind("EnvLight - Spot Angle Outer", MakeTypedMethodCallback(this, &L::SetSpotAngleOuter));
    bind("EnvLight - Shadow Type", MakeTypedMethodCallback(this, &L::SetShadowType));
    bind("EnvLight - Shadow Quality", MakeTypedMethodCallback(this, &L::SetShadowQuality));
    bind("EnvLight - Shadow Softness", MakeTypedMethodCallback(this, &L::SetShadowSoftness));
    bind("EnvLight - Shadow Near Clip", MakeTypedMethodCallback(this, &L::SetShadowNearClip));
    bind("EnvLight - Shadow Depth Bias", MakeTypedMethodCallback(this, &L::SetShadowDepthBias));
    bind("EnvLight - Shadow Gobo", MakeTypedMethodCallback(this, &L::SetShadowGobo));
    bind("EnvLight - Groups", MakeTypedMethodCallback(this, &L::SetGroups));
    bind("EnvLight - Enabled", MakeTypedMethodCallback(this, &L::SetEnabled));
    bind("EnvLight - Enabled Group", MakeTypedMethodCallback(this, &L::SetEnabledGroup));
    bind("EnvLight - LOD Active", MakeTypedMethodCallback(this, &L::SetLODActive));
    bind("EnvLight - LOD Behavior", MakeTypedMethodCallback(this, &L::SetLODBehavior));
}

// Each step nulls the pointer it used, so repeating the call is harmless. The agent's callbacks go
// before mpAgent is cleared, since its property set is reached through it.
void EnvironmentLight::ClearAgent() {
    FreeShadowState();
    LeaveTile();
    if (mpAgent != nullptr) {
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
        DetachFromNode();
        mpAgent = nullptr;
    }
    if (mpLighting != nullptr) {
        mpLighting->RemoveEnvironmentLight(this);
        mpLighting = nullptr;
    }
}

// Both ends are inclusive: a value equal to either limit comes back as that limit.
float EnvironmentLight::Clamp(float value, float low, float high) {
    if (value - low < 0.0f)
        return low;
    if (value - high >= 0.0f)
        return high;
    return value;
}

// Does nothing without a registry, so handlers need not check whether the light is attached to a
// scene.
void EnvironmentLight::Notify() {
    if (mpLighting != nullptr)
        mpLighting->NotifyLightChanged(this);
}

// Only marks an existing state of a point or spot light with a shadow type; it never creates one.
// A light whose shadow has not been requested yet has nothing to invalidate, and cascade states
// are not touched here.
void EnvironmentLight::RefreshShadow(bool full) {
    if (EnvLightIsLocal(mParams.mType) && mParams.mShadowType != EnumK3LightEnvShadowType::eNone && mpShadowState != nullptr)
        mpShadowState->Invalidate(full);
}

// mStateFlags also carries the LOD bits, so callers change single bits through here instead of
// assigning the whole word.
void EnvironmentLight::SetStateBit(uint32_t bit, bool on) {
    if (on)
        mParams.mStateFlags |= bit;
    else
        mParams.mStateFlags &= ~bit;
}

// Created on first request and kept until FreeShadowState. Callers must not delete the pointer or
// keep it across a change of type or shadow type, or past ClearAgent.
LightShadowState* EnvironmentLight::GetLightShadowState() {
    if (!EnvLightIsLocal(mParams.mType) || mParams.mShadowType == EnumK3LightEnvShadowType::eNone)
        return nullptr;
    if (mpShadowState == nullptr)
        mpShadowState = new LightShadowState();
    return mpShadowState;
}

// The counterpart for the directional key light, with the same lazy creation and ownership. No
// type passes both getters' tests.
CascadeShadowState* EnvironmentLight::GetCascadeShadowState() {
    if (mParams.mType != LightEnvParams::eDirectionalKey || mParams.mShadowType == EnumK3LightEnvShadowType::eNone)
        return nullptr;
    if (mpCascadeShadowState == nullptr)
        mpCascadeShadowState = new CascadeShadowState();
    return mpCascadeShadowState;
}

void EnvironmentLight::FreeShadowState() {
    // Whatever the type: a light never holds a state its type does not use, and none leaks.
    delete mpShadowState;
    // Nulling lets the getters build a fresh state later and makes a second free harmless.
    mpShadowState = nullptr;
    delete mpCascadeShadowState;
    mpCascadeShadowState = nullptr;
}

// Copies the whole world pose again rather than working out what moved.
void EnvironmentLight::NodeInvalidated(Node* source) {
    Node* node = GetNode();
    if (node == nullptr)
        return;
    const Transform& world = node->GetWorldTransform();
    mParams.mRotation = world.mRot;
    mParams.mPosition = world.mTrans;
    Notify();
    // Without a source node the invalidation is asked for as a full one; with one, it is partial.
    RefreshShadow(source == nullptr);
}

void EnvironmentLight::NodeAttachmentChanged() {
    Node* node = GetNode();
    // The search starts at the parent, so a light whose node has just been detached finds no tile.
    EnvironmentTile* tile = EnvironmentTile::FindForNode(node != nullptr ? node->GetParent() : nullptr);
    // Staying under the same tile must not go through JoinTile again, which would add a second
    // callback to the tile's set.
    if (tile == mpTile)
        return;
    LeaveTile();
    JoinTile(tile);
    RefreshShadow();
}

// Overwrites mpTile, so the previous tile has to be left first, as NodeAttachmentChanged does;
// otherwise its property set would keep a callback to this light.
void EnvironmentLight::JoinTile(EnvironmentTile* tile) {
    mpTile = tile;
    PropertySet* props = tile != nullptr ? tile->GetAgentProperties() : nullptr;
    if (props == nullptr) {
        // With no tile to hide it the light counts as visible; a bit cleared by the previous tile
        // would otherwise stay cleared.
        SetStateBit(LightEnvParams::kStateTileVisible, true);
        return;
    }
    if (FunctionBase* callback = MakeTypedMethodCallback(this, &EnvironmentLight::SetTileVisible))
        props->AddKeyCallback(EnvLightRuntimeVisibleKey(), callback);
    // Fires on the tile's set, so the light takes over the tile's present visibility instead of
    // waiting for the next change.
    props->FireAllKeyCallbacks(this);
}

// A call for a tile this light is not under is ignored, so the current binding survives. When it
// does match, the visible bit is set again, because no callback will come from that tile any more.
void EnvironmentLight::ForgetTile(EnvironmentTile* tile) {
    if (tile == nullptr || tile != mpTile)
        return;
    LeaveTile();
    SetStateBit(LightEnvParams::kStateTileVisible, true);
}

// Needs the tile still alive, since its property set is reached through it. The visible bit is
// left alone; callers settle it.
void EnvironmentLight::LeaveTile() {
    if (mpTile != nullptr)
        if (PropertySet* props = mpTile->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    mpTile = nullptr;
}

// ---- Key handlers ----

void EnvironmentLight::SetInternalData(const K3LightEnvInternalData& value) {
    mInternalData = value;
}

void EnvironmentLight::SetType(const EnumK3LightEnvType& value) {
    if (value.mVal == mParams.mType)
        return;
    // Which kind of shadow state applies depends on the type, so the old one is dropped and the
    // next getter call builds the right kind.
    FreeShadowState();
    // The light is out of the registry while mType changes, so the registry never holds a light
    // whose type changed beneath it. Removal therefore precedes the assignment, and adding follows
    // it.
    if (mpLighting != nullptr)
        mpLighting->RemoveEnvironmentLight(this);
    mParams.mType = value.mVal;
    if (mpLighting != nullptr)
        mpLighting->AddEnvironmentLight(this);
}

// Leaves and rejoins the registry around the change as SetType does, but keeps the shadow state
// and only marks it stale.
void EnvironmentLight::SetMobility(const EnumK3LightEnvMobility& value) {
    if (value.mVal == mParams.mMobility)
        return;
    RefreshShadow();
    if (mpLighting != nullptr)
        mpLighting->RemoveEnvironmentLight(this);
    mParams.mMobility = value.mVal;
    if (mpLighting != nullptr)
        mpLighting->AddEnvironmentLight(this);
    // Anything except moveable is passed on as static, stationary included.
    SetStatic(value.mVal != EnumK3LightEnvMobility::eMoveable);
}

void EnvironmentLight::SetColor(const Color& value) {
    // One changed channel is enough to store the whole colour and notify; the test is made per
    // channel.
    const Color& c = mParams.mColor;
    if (!LightModuleFloatChanged(c.r, value.r) && !LightModuleFloatChanged(c.g, value.g) &&
        !LightModuleFloatChanged(c.b, value.b) && !LightModuleFloatChanged(c.a, value.a))
        return;
    mParams.mColor = value;
    Notify();
}

template <float LightEnvParams::*Field>
void EnvironmentLight::SetNotifiedFloat(const float& value) {
    if (!LightModuleFloatChanged(mParams.*Field, value))
        return;
    mParams.*Field = value;
    Notify();
}

void EnvironmentLight::SetNPRBandThresholds(const Vector3& value) {
    // The limit is on the squared length, so moves shorter than 1e-4 are ignored. Moving one
    // threshold from 0.3 to 0.30005 gives 2.5e-9 and is dropped; 0.301 gives 1e-6 and is stored.
    if ((value - mParams.mNPRBandThresholds).LengthSquared() < 1e-8f)
        return;
    mParams.mNPRBandThresholds = value;
    Notify();
}

void EnvironmentLight::SetRadius(const float& value) {
    if (!LightModuleFloatChanged(mParams.mRadius, value))
        return;
    mParams.mRadius = value;
    Notify();
    // Unlike the plain intensity values, the radius also marks a local light's shadow stale.
    RefreshShadow();
}

void EnvironmentLight::SetDistanceFalloff(const float& value) {
    // The lower limit keeps the falloff above zero. Since the clamped value is compared, going
    // from 15 to 12 stores 10 both times and notifies nobody the second time.
    const float clamped = Clamp(value, 0.00001f, 10.0f);
    if (!LightModuleFloatChanged(mParams.mDistanceFalloff, clamped))
        return;
    mParams.mDistanceFalloff = clamped;
    Notify();
}

void EnvironmentLight::SetSpotAngleInner(const float& value) {
    // Clamped in degrees before converting: 5 gives about 0.0873, and 200 is cut to 179, about
    // 3.124.
    const float radians = Clamp(value, 0.1f, 179.0f) * kEnvLightDegreesToRadians;
    if (!LightModuleFloatChanged(mParams.mSpotAngleInner, radians))
        return;
    mParams.mSpotAngleInner = radians;
    Notify();
}

void EnvironmentLight::SetSpotAngleOuter(const float& value) {
    const float radians = Clamp(value, 0.1f, 179.0f) * kEnvLightDegreesToRadians;
    if (!LightModuleFloatChanged(mParams.mSpotAngleOuter, radians))
        return;
    mParams.mSpotAngleOuter = radians;
    Notify();
    // The outer angle marks the shadow stale as well, which the inner angle does not.
    RefreshShadow();
}

void EnvironmentLight::SetShadowType(const EnumK3LightEnvShadowType& value) {
    if (value.mVal == mParams.mShadowType)
        return;
    // Every change starts from an empty state. Switching to eNone frees it for good, as the
    // getters then return null; between two other types the next request creates a new one.
    FreeShadowState();
    mParams.mShadowType = value.mVal;
    Notify();
}

void EnvironmentLight::SetShadowSoftness(const float& value) {
    mParams.mShadowSoftness = Clamp(value, 0.0f, 100.0f);
}

void EnvironmentLight::SetShadowNearClip(const float& value) {
    if (!LightModuleFloatChanged(mParams.mShadowNearClip, value))
        return;
    // RefreshShadow looks only at the type, the shadow type and the state, so it may run before
    // the new distance is stored.
    RefreshShadow();
    mParams.mShadowNearClip = value;
}

void EnvironmentLight::SetShadowDepthBias(const float& value) {
    if (!LightModuleFloatChanged(mParams.mShadowDepthBias, value))
        return;
    RefreshShadow();
    mParams.mShadowDepthBias = value;
}

void EnvironmentLight::SetGroups(const FlagsK3LightEnvGroupSet& value) {
    if (value.mFlags == mParams.mGroups)
        return;
    mParams.mGroups = value.mFlags;
    RefreshShadow();
}

// This bit and the group's are kept separately, so switching one back on does not override the
// other. Switching off leaves the shadow state allocated, merely marked stale.
void EnvironmentLight::SetEnabled(const bool& value) {
    if (value == ((mParams.mStateFlags & LightEnvParams::kStateEnabled) != 0))
        return;
    SetStateBit(LightEnvParams::kStateEnabled, value);
    Notify();
    RefreshShadow();
}

void EnvironmentLight::SetEnabledGroup(const bool& value) {
    if (value == ((mParams.mStateFlags & LightEnvParams::kStateEnabledGroup) != 0))
        return;
    SetStateBit(LightEnvParams::kStateEnabledGroup, value);
    Notify();
    RefreshShadow();
}

void EnvironmentLight::SetLODActive(const K3LightEnvLOD& value) {
    // Replaces just the LOD bits: old ones missing from the new value are cleared, while the bits
    // outside kAll, such as enabled and tile visibility, pass through.
    const uint32_t flags = (mParams.mStateFlags & ~K3LightEnvLOD::kAll) | (value.mFlags & K3LightEnvLOD::kAll);
    if (flags == mParams.mStateFlags)
        return;
    mParams.mStateFlags = flags;
    Notify();
    RefreshShadow();
}

// Reached through the callback JoinTile puts on the tile's visibility key, not from the agent's
// own keys.
void EnvironmentLight::SetTileVisible(const bool& value) {
    SetStateBit(LightEnvParams::kStateTileVisible, value);
}
