/*
 * Keeps a scene light in step with the property set of its agent. CreateForAgent makes the light,
 * and its constructor binds one callback per key, fires them all to load the fields, then
 * registers with the scene and the node. From then on a changed key runs a setter, which stores
 * the value and usually calls NotifyChanged with a level; that refreshes the effective colour and
 * passes the level to the light's groups. A moved node takes the same path through
 * NodeInvalidated. The destructor undoes the registrations and needs the agent pointer until they
 * are gone.
 */
#include "render/lighting/lights/LightInstance.h"

#include <cmath>
#include <cstddef>
#include <iterator>

#include "app/prefs/ModulePropertySets.h"
#include "meta/containers/SetDescription.h"
#include "meta/types/PointerTypes.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/lighting/LightGroup.h"
#include "scene/lighting/SceneLightingHooks.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"

namespace {

// Paired by index with the numbers below; the count is taken from the numbers, so both arrays must
// keep the same length.
constexpr const char* kCellBlendModeNames[] = {"Normal", "Dodge", "Multiply", "Screen", "Overlay"};
constexpr int32_t kCellBlendModeNumbers[] = {0, 1, 2, 3, 4};

// True only when the two values are ordered and differ. A NaN on either side counts as no change,
// and so does 0 against -0, so neither sets off a notification.
bool LiFloatChanged(float stored, float value) {
    return std::islessgreater(stored, value);
}

bool LiColorChanged(const Color& stored, const Color& value) {
    return LiFloatChanged(stored.r, value.r) || LiFloatChanged(stored.g, value.g) ||
           LiFloatChanged(stored.b, value.b) || LiFloatChanged(stored.a, value.a);
}

// Plain functions for the scene's lighting hooks, which take function pointers; a null light has
// no bits and ignores notifications.
uint32_t LiSummaryBits(const LightInstance* light) {
    return light != nullptr ? light->GetSummaryBits() : 0;
}

void LiNotify(LightInstance* light, int32_t level) {
    if (light != nullptr)
        light->NotifyChanged(level);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumLightCellBlendMode>::Get() {
    return MetaBuildDescription<EnumLightCellBlendMode>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        // Static storage, so the records outlive this builder.
        static MetaValueName sValues[std::size(kCellBlendModeNumbers)];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumLightCellBlendMode>::kTable,
                                offsetof(EnumLightCellBlendMode, mVal),
                                MetaBaseClassOffset<EnumLightCellBlendMode, EnumBase>(), sValues, kCellBlendModeNames,
                                kCellBlendModeNumbers, int32_t(std::size(kCellBlendModeNumbers)));
    });
}

MetaClassDescription* MetaTypeDescriptor<LightInstance>::Get() {
    using T = LightInstance;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // One record per described member, indices 0 to 18; a new member needs a larger array as
        // well as its own index.
        static MetaMemberRecord m[19];
        desc->mpLifecycle = &AgentModuleLifecycle<T>::kTable;
        MetaMemberList l(desc);
        MetaClassDescription* color = GetTypeDescription<Color>();
        MetaClassDescription* real = GetTypeDescription<float>();
        l.Add(m[0], "mpAgent", KV_META_OFFSET_OF(T, mpAgent), GetTypeDescription<Ptr<PtrBase>>());
        l.Add(m[1], "mColor", KV_META_OFFSET_OF(T, mColor), color);
        l.Add(m[2], "mIntensity", KV_META_OFFSET_OF(T, mIntensity), real);
        l.Add(m[3], "mDiffuseIntensity", KV_META_OFFSET_OF(T, mDiffuseIntensity), real);
        l.Add(m[4], "mSpecularIntensity", KV_META_OFFSET_OF(T, mSpecularIntensity), real);
        l.Add(m[5], "mCellBand0Color", KV_META_OFFSET_OF(T, mCellBand0Color), color);
        l.Add(m[6], "mCellBand1Color", KV_META_OFFSET_OF(T, mCellBand1Color), color);
        l.Add(m[7], "mCellBand2Color", KV_META_OFFSET_OF(T, mCellBand2Color), color);
        l.Add(m[8], "mCellBand3Color", KV_META_OFFSET_OF(T, mCellBand3Color), color);
        l.Add(m[9], "mNPRSpecularIntensity", KV_META_OFFSET_OF(T, mNPRSpecularIntensity), real);
        l.Add(m[10], "mCellBlendMode", KV_META_OFFSET_OF(T, mCellBlendMode), GetTypeDescription<EnumLightCellBlendMode>());
        l.Add(m[11], "mCellBlendWeight", KV_META_OFFSET_OF(T, mCellBlendWeight), real);
        l.Add(m[12], "mMaxDistance", KV_META_OFFSET_OF(T, mMaxDistance), real);
        l.Add(m[13], "mDimmer", KV_META_OFFSET_OF(T, mDimmer), real);
        l.Add(m[14], "mColorCorrection", KV_META_OFFSET_OF(T, mColorCorrection), real);
        l.Add(m[15], "mLightType", KV_META_OFFSET_OF(T, mLightType), GetTypeDescription<LightType>());
        l.Add(m[16], "mGroups", KV_META_OFFSET_OF(T, mGroups), GetTypeDescription<Set<Symbol>>());
        l.Add(m[17], "mbDynamicOnLightMap", KV_META_OFFSET_OF(T, mbDynamicOnLightMap), GetTypeDescription<bool>());
        l.Add(m[18], "mLightBlendMask", KV_META_OFFSET_OF(T, mLightBlendMask), real);
    });
}

// ---- Defaults and attachment ----

void LightInstance::WriteDefaultProperties(PropertySet& set) {
    // Every key written here has a callback in BindKeys, so a new property needs an entry in both
    // places, under the same spelling.
    Set<Symbol> groups;
    groups.insert(Symbol("default"));
    LightType type;
    BlendMode alphaMode;
    alphaMode.mVal = BlendMode::eBlendMode_Alpha;
    set.SetKeyValue(Symbol("Light Color"), Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue(Symbol("Light Color Dark"), Color(0.0f, 0.0f, 0.0f, 1.0f));
    set.SetKeyValue(Symbol("Light Intensity"), 1.0f);
    set.SetKeyValue(Symbol("Light Intensity Diffuse"), 1.0f);
    set.SetKeyValue(Symbol("Light Intensity Specular"), 1.0f);
    set.SetKeyValue(Symbol("Light Max Distance"), 2.0f);
    set.SetKeyValue(Symbol("Light Min Distance"), 0.01f);
    set.SetKeyValue(Symbol("Light Shadow Max Distance"), 100.0f);
    set.SetKeyValue(Symbol("Light Shadow Distance Falloff"), 0.05f);
    // The integer type is spelled out because the key's callback takes an int32_t; value and
    // callback types have to agree for each key.
    set.SetKeyValue(Symbol("Light Shadow Cascades"), int32_t(1));
    set.SetKeyValue(Symbol("Light Shadow Bias"), 0.2f);
    // At 1 the dimmer shows the full light colour; at 0 it would show the dark one.
    set.SetKeyValue(Symbol("Light Dimmer"), 1.0f);
    set.SetKeyValue(Symbol("Light Color Correction"), 0.0f);
    set.SetKeyValue(Symbol("Light Toon Priority"), 1.0f);
    set.SetKeyValue(Symbol("Light Toon Opacity"), 1.0f);
    set.SetKeyValue(Symbol("Light Type"), type);
    set.SetKeyValue(Symbol("Light Key Light"), false);
    set.SetKeyValue(Symbol("Light Groups"), groups);
    set.SetKeyValue(Symbol("Dynamic on LightMap"), false);
    set.SetKeyValue(Symbol("Light Turned On"), true);
    set.SetKeyValue(Symbol("Light Wrap Around"), 0.0f);
    set.SetKeyValue(Symbol("Light Spot Inner Radius"), 0.2f);
    set.SetKeyValue(Symbol("Light Spot Outer Radius"), 0.9f);
    set.SetKeyValue(Symbol("Light Spot Texture"), Handle<K3Texture>());
    set.SetKeyValue(Symbol("Light Spot Alpha Mode"), alphaMode);
    set.SetKeyValue(Symbol("Light Spot Alpha"), 1.0f);
    set.SetKeyValue(Symbol("Light Render Layer"), int32_t(0));
    set.SetKeyValue(Symbol("Light Spot Texture Translate"), Vector2(0.0f, 0.0f));
    set.SetKeyValue(Symbol("Light Spot Texture Scale"), Vector2(1.0f, 1.0f));
    set.SetKeyValue(Symbol("Light Spot Texture Shear"), Vector2(0.0f, 0.0f));
    set.SetKeyValue(Symbol("Light Spot Texture Shear Origin"), Vector2(1.0f, 1.0f));
    set.SetKeyValue(Symbol("Light Spot Texture Rotate"), 0.0f);
    set.SetKeyValue(Symbol("Light Spot Texture Rotate Origin"), Vector2(1.0f, 1.0f));
    set.SetKeyValue(Symbol("Light Ambient Occlusion"), 0.0f);
    set.SetKeyValue(Symbol("Light Rim Intensity"), 0.0f);
    set.SetKeyValue(Symbol("Light Rim Wrap Around"), 0.0f);
    set.SetKeyValue(Symbol("Light Rim Occlusion"), 0.0f);
    set.SetKeyValue(Symbol("Cell Blend Mode"), EnumLightCellBlendMode());
    set.SetKeyValue(Symbol("Cell Blend Weight"), 1.0f);
    set.SetKeyValue(Symbol("Cell 0 Color"), Color(0.1f, 0.1f, 0.1f, 1.0f));
    set.SetKeyValue(Symbol("Cell 1 Color"), Color(0.3f, 0.3f, 0.3f, 1.0f));
    set.SetKeyValue(Symbol("Cell 2 Color"), Color(0.6f, 0.6f, 0.6f, 1.0f));
    set.SetKeyValue(Symbol("Cell 3 Color"), Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue(Symbol("NPR Specular Intensity"), 1.0f);
    set.SetKeyValue(Symbol("Light Static"), false);
    set.SetKeyValue(Symbol("Cell Light Blend Mask"), 0.0f);
}

void LightInstance::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    // Agents whose properties do not descend from the module's set get no light, nor do those
    // without a node to hold it.
    if (props == nullptr || agent->GetNode() == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* light = new LightInstance(agent);
    // The constructor has already bound keys and registered with scene and node. When the node
    // refuses the object it is still owned here, and deleting it takes all of that back.
    if (agent->GetNode()->AddObjData(light, Symbol()) == nullptr)
        delete light;
}

void LightInstance::InstallModule() {
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &LightInstance::CreateForAgent);
    // Reads the installed hooks, changes two and installs the result, so the other entries stay as
    // they were.
    SceneLightingHooks hooks = SceneLightingHooks::Get();
    hooks.mpLightSummaryBits = &LiSummaryBits;
    hooks.mpNotifyLight = &LiNotify;
    SceneLightingHooks::Install(hooks);
}

// Such a light has no agent: GetScene answers null, notifications reach no group and the
// destructor has nothing to unregister from a scene.
LightInstance::LightInstance() = default;

// `agent` must not be null. It is stored before the body runs because the callbacks fired below
// look up the scene through it; without it SetGroups would keep the names but join no group.
LightInstance::LightInstance(Agent* agent) : mpAgent(agent) {
    if (PropertySet* props = agent->GetAgentProperties()) {
        BindKeys(*props);
        // Runs the setters once, so the fields hold the set's values before the scene learns of
        // the light.
        props->FireAllKeyCallbacks(this);
    }
    if (Scene* scene = GetScene()) {
        scene->AddLight(this);
        scene->AddLightEntry(&mSceneEntry);
        scene->MarkLightsChanged();
    }
    // Listening is what brings NodeInvalidated calls, and so keeps the cached transform from going
    // out of date.
    if (Node* node = agent->GetNode())
        node->AddListener(this);
}

LightInstance::~LightInstance() {
    if (mpAgent != nullptr) {
        // GetScene works through mpAgent, so the scene must be left before the pointer is cleared.
        if (Scene* scene = GetScene()) {
            scene->RemoveLightEntry(&mSceneEntry);
            scene->RemoveLight(this);
        }
        // The callbacks hold this object; one left bound would be called on a destroyed light at
        // the next key change.
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
        mpAgent = nullptr;
    }
    DetachFromNode();
}

Scene* LightInstance::GetScene() const {
    return mpAgent != nullptr ? mpAgent->GetScene() : nullptr;
}

// Ties each key to the setter of its field. The number in a setter's template arguments is the
// level sent on: 0 stores silently, 1 is used for shading values, 2 for distances, priority and
// the key and static flags. Type and on/off have setters of their own that send 3.
void LightInstance::BindKeys(PropertySet& props) {
    auto bind = [&](const char* key, FunctionBase* callback) {
        // A callback that could not be made leaves its key unbound instead of registering null.
        if (callback != nullptr)
            props.AddKeyCallback(Symbol(key), callback);
    };
    using L = LightInstance;
    bind("Light Color", MakeTypedMethodCallback(this, &L::SetColorKey<&L::mColor>));
    bind("Light Color Dark", MakeTypedMethodCallback(this, &L::SetColorKey<&L::mColorDark>));
    bind("Light Intensity", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mIntensity, 1>));
    bind("Light Intensity Diffuse", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mDiffuseIntensity, 1>));
    bind("Light Intensity Specular", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mSpecularIntensity, 1>));
    bind("Light Max Distance", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mMaxDistance, 2>));
    bind("Light Min Distance", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mMinDistance, 2>));
    // Level 0: nobody is told of the change, so a reader sees the new value only when it next
    // reads the field.
    bind("Light Shadow Max Distance", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mShadowMaxDistance, 0>));
    bind("Light Shadow Distance Falloff", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mShadowDistanceFalloff, 0>));
    bind("Light Shadow Cascades", MakeTypedMethodCallback(this, &L::SetShadowCascades));
    bind("Light Shadow Bias", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mShadowBias, 0>));
    bind("Light Dimmer", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mDimmer, 1>));
    bind("Light Color Correction", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mColorCorrection, 1>));
    bind("Light Toon Priority", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mToonPriority, 2>));
    bind("Light Toon Opacity", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mToonOpacity, 1>));
    bind("Light Type", MakeTypedMethodCallback(this, &L::SetLightType));
    bind("Light Key Light", MakeTypedMethodCallback(this, &L::SetBoolKey<&L::mbKeyLight, 2>));
    bind("Light Groups", MakeTypedMethodCallback(this, &L::SetGroups));
    bind("Dynamic on LightMap", MakeTypedMethodCallback(this, &L::SetBoolKey<&L::mbDynamicOnLightMap, 1>));
    bind("Light Turned On", MakeTypedMethodCallback(this, &L::SetTurnedOn));
    bind("Light Wrap Around", MakeTypedMethodCallback(this, &L::SetWrapAround));
    bind("Light Spot Inner Radius", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mSpotInnerRadius, 1>));
    bind("Light Spot Outer Radius", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mSpotOuterRadius, 1>));
    bind("Light Spot Texture", MakeTypedMethodCallback(this, &L::SetSpotTexture));
    bind("Light Spot Alpha Mode", MakeTypedMethodCallback(this, &L::SetSpotAlphaMode));
    bind("Light Spot Alpha", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mSpotAlpha, 0>));
    bind("Light Render Layer", MakeTypedMethodCallback(this, &L::SetRenderLayer));
    bind("Light Spot Texture Translate", MakeTypedMethodCallback(this, &L::SetVector2Key<&L::mSpotTextureTranslate>));
    bind("Light Spot Texture Scale", MakeTypedMethodCallback(this, &L::SetVector2Key<&L::mSpotTextureScale>));
    bind("Light Spot Texture Shear", MakeTypedMethodCallback(this, &L::SetVector2Key<&L::mSpotTextureShear>));
    bind("Light Spot Texture Shear Origin",
         MakeTypedMethodCallback(this, &L::SetVector2Key<&L::mSpotTextureShearOrigin>));
    bind("Light Spot Texture Rotate", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mSpotTextureRotate, 0>));
    bind("Light Spot Texture Rotate Origin",
         MakeTypedMethodCallback(this, &L::SetVector2Key<&L::mSpotTextureRotateOrigin>));
    bind("Light Ambient Occlusion", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mAmbientOcclusion, 1>));
    bind("Light Rim Intensity", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mRimIntensity, 1>));
    bind("Light Rim Wrap Around", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mRimWrapAround, 1>));
    bind("Light Rim Occlusion", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mRimOcclusion, 1>));
    bind("Cell Blend Mode", MakeTypedMethodCallback(this, &L::SetCellBlendMode));
    bind("Cell Blend Weight", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mCellBlendWeight, 1>));
    bind("Cell 0 Color", MakeTypedMethodCallback(this, &L::SetColorKey<&L::mCellBand0Color>));
    bind("Cell 1 Color", MakeTypedMethodCallback(this, &L::SetColorKey<&L::mCellBand1Color>));
    bind("Cell 2 Color", MakeTypedMethodCallback(this, &L::SetColorKey<&L::mCellBand2Color>));
    bind("Cell 3 Color", MakeTypedMethodCallback(this, &L::SetColorKey<&L::mCellBand3Color>));
    bind("NPR Specular Intensity", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mNPRSpecularIntensity, 1>));
    bind("Light Static", MakeTypedMethodCallback(this, &L::SetBoolKey<&L::mbStatic, 2>));
    bind("Cell Light Blend Mask", MakeTypedMethodCallback(this, &L::SetFloatKey<&L::mLightBlendMask, 1>));
}

// ---- Changes ----

void LightInstance::NotifyChanged(int32_t level) {
    // The colour is refreshed before the groups hear of the change, so a group that reads it in
    // OnLightChanged gets the new one.
    if (level > 0)
        UpdateEffectiveColor();
    Scene* scene = GetScene();
    if (scene == nullptr)
        return;
    for (const Symbol& name : mGroups)
        if (LightGroup* group = scene->GetLightGroupInstance(name, false))
            group->OnLightChanged(level, this);
}

void LightInstance::UpdateEffectiveColor() {
    Color colour = mColor;
    Color dark = mColorDark;
    // Both colours become linear before the blend, because mixing gamma values would give a
    // different brightness along the dimmer's range. The members keep their gamma form; only these
    // copies are converted.
    colour.GammaToLinear();
    dark.GammaToLinear();
    // Dark 0, linear colour 0.5, dimmer 0.5 and intensity 2 give (0 + 0.5 x 0.5) x 2 = 0.5. The
    // dimmer is not clamped, so values above 1 run past the light colour.
    mEffectiveColor.r = (dark.r + (colour.r - dark.r) * mDimmer) * mIntensity;
    mEffectiveColor.g = (dark.g + (colour.g - dark.g) * mDimmer) * mIntensity;
    mEffectiveColor.b = (dark.b + (colour.b - dark.b) * mDimmer) * mIntensity;
    // The alpha of both source colours is dropped; this channel carries the colour correction.
    mEffectiveColor.a = mColorCorrection;
}

// Fetches the node's transform only on the first read after a move, so several moves between reads
// cost one fetch. The reference points at the member, whose contents change at a later refresh.
const Transform& LightInstance::GetWorldTransform() {
    if (mbTransformStale) {
        if (Node* node = GetNode())
            mWorldTransform = node->GetWorldTransform();
        // Cleared even without a node; the last transform then stays in use.
        mbTransformStale = false;
    }
    return mWorldTransform;
}

// Local +Z turned by the node's world rotation, read straight from the node rather than from the
// cached transform. Without a node the answer is plain +Z.
Vector3 LightInstance::GetDirection() const {
    Vector3 forward(0.0f, 0.0f, 1.0f);
    if (Node* node = GetNode())
        forward.RotateByQuaternion(node->GetWorldRot());
    return forward;
}

Vector3 LightInstance::GetPosition() {
    switch (mLightType) {
    case LightType::eLightType_Directional:
    case LightType::eLightType_DirectionalShadows:
    case LightType::eLightType_DirectionalSceneShadows:
        // A directional light is placed 1000 units back against its direction: an unrotated node
        // at the origin gives (0, 0, -1000).
        return GetWorldTransform().mTrans - GetDirection() * 1000.0f;
    case LightType::eLightType_Point:
    case LightType::eLightType_LocalAmbient:
    case LightType::eLightType_PointShadows:
    case LightType::eLightType_GoboShadows:
    case LightType::eLightType_GoboColor:
    case LightType::eLightType_PointSimple:
    case LightType::eLightType_LocalAmbientFalloff:
    case LightType::eLightType_LightmapSpecular:
        return GetWorldTransform().mTrans;
    default:
        // Types not listed have no position of their own and answer the origin.
        return Vector3(0.0f, 0.0f, 0.0f);
    }
}

// GetSummaryBits relies on this list for its shadow bits, so a new shadowed type belongs here and
// not in that switch.
bool LightInstance::CastsShadows() const {
    switch (mLightType) {
    case LightType::eLightType_DirectionalShadows:
    case LightType::eLightType_PointShadows:
    case LightType::eLightType_GoboShadows:
    case LightType::eLightType_GoboColor:
    case LightType::eLightType_DirectionalSceneShadows:
        return true;
    default:
        return false;
    }
}

uint32_t LightInstance::GetSummaryBits() const {
    switch (mLightType) {
    case LightType::eLightType_Directional:
        return LightGroup::kSummaryDirectional;
    case LightType::eLightType_Point:
    case LightType::eLightType_PointSimple:
    // Counted with the point lights, unlike the local ambient type without falloff.
    case LightType::eLightType_LocalAmbientFalloff:
    case LightType::eLightType_LightmapSpecular:
        return LightGroup::kSummaryPoint;
    case LightType::eLightType_LocalAmbient:
        return LightGroup::kSummaryLocalAmbient;
    default:
        break;
    }
    // Only types without a case above arrive here, so shadow casters never carry a directional or
    // point bit.
    if (!CastsShadows())
        return 0;
    // Being switched off matters for shadow casters alone: a PointShadows light that is off keeps
    // kSummaryShadow but loses the active bit, while an unshadowed point light reports the same
    // bit either way.
    return LightGroup::kSummaryShadow | (mbTurnedOn ? LightGroup::kSummaryActiveShadow : 0u);
}

void LightInstance::NodeInvalidated(Node* /*source*/) {
    // Only flags the transform; it is read when next asked for. The groups still hear at once, at
    // level 2.
    mbTransformStale = true;
    NotifyChanged(2);
}

// ---- Key callbacks ----

template <float LightInstance::*Field, int32_t Level>
void LightInstance::SetFloatKey(const float& value) {
    // Stored without a comparison, since no one is notified and a repeated value costs nothing.
    // These setter templates are defined in this source file, so their instances have to be made
    // here, as BindKeys does.
    if (Level == 0) {
        this->*Field = value;
        return;
    }
    if (!LiFloatChanged(this->*Field, value))
        return;
    this->*Field = value;
    NotifyChanged(Level);
}

template <Color LightInstance::*Field>
void LightInstance::SetColorKey(const Color& value) {
    // An unchanged colour stops here, which spares the groups a notification and the colour a
    // recalculation.
    if (!LiColorChanged(this->*Field, value))
        return;
    this->*Field = value;
    NotifyChanged(1);
}

template <bool LightInstance::*Field, int32_t Level>
void LightInstance::SetBoolKey(const bool& value) {
    if (this->*Field == value)
        return;
    this->*Field = value;
    NotifyChanged(Level);
}

void LightInstance::SetWrapAround(const float& value) {
    // Keeps 1 + wrap above zero: -1 and -3 both become -0.999999. There is no upper limit.
    const float clamped = value < -0.999999f ? -0.999999f : value;
    // Compared after clamping, so moving from -2 to -5 counts as no change.
    if (!LiFloatChanged(mWrapAround, clamped))
        return;
    mWrapAround = clamped;
    NotifyChanged(1);
}

void LightInstance::SetShadowCascades(const int32_t& value) {
    // Held to 1 to 10: 0 and negative counts give 1, and 12 gives 10. No notification follows.
    mShadowCascades = value < 2 ? 1 : (value > 10 ? 10 : value);
}

void LightInstance::SetLightType(const LightType& value) {
    if (value.mLightType == mLightType)
        return;
    mLightType = value.mLightType;
    // The type decides position, shadow casting and summary bits, so the scene is marked besides
    // the groups being told.
    if (Scene* scene = GetScene())
        scene->MarkLightsChanged();
    NotifyChanged(3);
}

void LightInstance::SetTurnedOn(const bool& value) {
    if (value == mbTurnedOn)
        return;
    // Stored before the notification, because GetSummaryBits reads the flag for the active shadow
    // bit.
    mbTurnedOn = value;
    NotifyChanged(3);
    if (Scene* scene = GetScene())
        scene->MarkLightsChanged();
}

void LightInstance::SetCellBlendMode(const EnumLightCellBlendMode& value) {
    if (value.mVal == mCellBlendMode)
        return;
    mCellBlendMode = value.mVal;
    NotifyChanged(1);
}

void LightInstance::SetGroups(const Set<Symbol>& value) {
    // No equality test: the same set again leaves and rejoins every group, at its end.
    Scene* scene = GetScene();
    // Without a scene only the names are stored, and no group is joined.
    if (scene != nullptr) {
        // Leaving goes by the old names, so it has to happen before mGroups is overwritten. A
        // group without an instance is not created just to be left.
        for (const Symbol& name : mGroups)
            if (LightGroup* group = scene->GetLightGroupInstance(name, false))
                group->RemoveLight(this);
        for (const Symbol& name : value)
            if (LightGroup* group = scene->GetLightGroupInstance(name, true))
                group->AddLight(this);
    }
    // The caller may pass the member itself, in which case there is nothing to copy.
    if (&value != &mGroups)
        mGroups = value;
    if (scene != nullptr)
        scene->MarkLightsChanged();
}
