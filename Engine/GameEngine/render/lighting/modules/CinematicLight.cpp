/*
 * Ties a scene light to an agent: the light takes its direction from the agent's node, its
 * parameters from the agent's property set, and its place in the scene's lighting data. SetAgent
 * makes these links and ClearAgent, which the destructor also runs, undoes them. In between, node
 * invalidations refresh the direction and key callbacks write changed values into the fields. Rigs
 * that use the light are counted per rig, so that each can be told to forget it on teardown.
 */
#include "render/lighting/modules/CinematicLight.h"

#include <algorithm>
#include <cmath>

#include "app/prefs/ModulePropertySets.h"
#include "core/math/vectors/Quaternion.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/modules/LightModuleSupport.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/Node.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"

MetaClassDescription* MetaTypeDescriptor<CinematicLight>::Get() {
    return MetaBuildDescription<CinematicLight>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &AgentModuleLifecycle<CinematicLight>::kTable;
    });
}

CinematicLight::~CinematicLight() {
    ClearAgent();
    mpScene = nullptr;
}

void CinematicLight::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(Symbol("CinLight - Color"), Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue(Symbol("CinLight - Intensity"), 1.0f);
    set.SetKeyValue(Symbol("CinLight - Dimmer"), 1.0f);
    set.SetKeyValue(Symbol("CinLight - Intensity Diffuse"), 1.0f);
    set.SetKeyValue(Symbol("CinLight - Intensity Specular"), 1.0f);
    set.SetKeyValue(Symbol("CinLight - NPR Banding"), 1.0f);
    set.SetKeyValue(Symbol("CinLight - NPR Band Thresholds"), Vector3(0.1f, 0.3f, 0.6f));
    set.SetKeyValue(Symbol("CinLight - Shadow Intensity"), 1.0f);
    set.SetKeyValue(Symbol("CinLight - Opacity"), 1.0f);
    set.SetKeyValue(Symbol("CinLight - Wrap"), 0.0f);
    set.SetKeyValue(Symbol("CinLight - Enabled"), true);
}

void CinematicLight::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    LightModuleWriteDefaults<CinematicLight>(location);
}

void CinematicLight::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    LightModuleCreateForAgent<CinematicLight>(agent, moduleSet);
}

void CinematicLight::InstallModule() {
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &CinematicLight::CreateForAgent);
}

// Rotates the +Z axis and normalises the result: a squared length of 4 is scaled by 0.5. Below a
// squared length of 1e-20 the vector is returned unscaled, which avoids dividing by zero.
Vector3 CinematicLight::DirectionOf(const Quaternion& rotation) {
    Vector3 v(0.0f, 0.0f, 1.0f);
    v.RotateByQuaternion(rotation);
    const float lengthSquared = v.LengthSquared();
    if (lengthSquared - 1e-20f >= 0.0f)
        v = v * (1.0f / std::sqrt(lengthSquared));
    return v;
}

const Symbol& CinematicLight::GetAgentName() const {
    // The result is a reference, so the no-agent case needs an object that outlives the call.
    static const Symbol kNoName;
    return mpAgent != nullptr ? mpAgent->GetNameSymbol() : kNoName;
}

// Requires a non-null agent; its scene, node and property set may each be missing, and that link
// is then skipped.
void CinematicLight::SetAgent(Agent* agent) {
    mpScene = agent->GetScene();
    mpLighting = mpScene != nullptr ? mpScene->GetLightingData() : nullptr;
    mpAgent = agent;
    if (Node* node = agent->GetNode()) {
        mDirection = DirectionOf(node->GetWorldTransform().mRot);
        node->AddListener(this);
    }
    // Joining comes before the property set test, so a light whose agent has no properties is
    // still listed, with its fields as they were.
    if (mpLighting != nullptr)
        mpLighting->AddCinematicLight(this);
    PropertySet* props = agent->GetAgentProperties();
    if (props == nullptr)
        return;
    auto bind = [&](const char* key, FunctionBase* callback) {
        if (callback != nullptr)
            props->AddKeyCallback(Symbol(key), callback);
    };
    using L = CinematicLight;
    bind("CinLight - Color", MakeTypedMethodCallback(this, &L::SetColor));
    bind("CinLight - Intensity", MakeTypedMethodCallback(this, &L::SetFloat<&L::mIntensity>));
    bind("CinLight - Dimmer", MakeTypedMethodCallback(this, &L::SetFloat<&L::mDimmer>));
    bind("CinLight - Intensity Diffuse", MakeTypedMethodCallback(this, &L::SetFloat<&L::mIntensityDiffuse>));
    bind("CinLight - Intensity Specular", MakeTypedMethodCallback(this, &L::SetFloat<&L::mIntensitySpecular>));
    bind("CinLight - NPR Banding", MakeTypedMethodCallback(this, &L::SetFloat<&L::mNPRBanding>));
    bind("CinLight - NPR Band Thresholds", MakeTypedMethodCallback(this, &L::SetNPRBandThresholds));
    bind("CinLight - Shadow Intensity", MakeTypedMethodCallback(this, &L::SetFloat<&L::mShadowIntensity>));
    bind("CinLight - Opacity", MakeTypedMethodCallback(this, &L::SetFloat<&L::mOpacity>));
    bind("CinLight - Wrap", MakeTypedMethodCallback(this, &L::SetFloat<&L::mWrap>));
    bind("CinLight - Enabled", MakeTypedMethodCallback(this, &L::SetEnabled));
    // Runs after all the binds, so that the fields take the set's current values rather than
    // waiting for the next change.
    props->FireAllKeyCallbacks(this);
}

void CinematicLight::ClearAgent() {
    // Each rig forgets the light before the list goes, so no slot keeps a pointer to it.
    const std::vector<LightRigEntry> rigs = std::move(mRigs);
    // The entries now live in the local list, so a RemoveRigReference call during the loop would
    // find nothing and could not disturb the iteration.
    mRigs.clear();
    for (const LightRigEntry& entry : rigs)
        entry.mpRig->ForgetLight(this);
    if (mpAgent != nullptr) {
        // The callbacks are bound to this object and must not outlive it in the agent's set.
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
        DetachFromNode();
        mpAgent = nullptr;
    }
    // Stands outside the agent test and clears the pointer, so a repeated ClearAgent does not
    // remove the light twice.
    if (mpLighting != nullptr) {
        mpLighting->RemoveCinematicLight(this);
        mpLighting = nullptr;
    }
}

// Adding the same rig twice leaves one entry with count 2, which then takes two removals to erase.
void CinematicLight::AddRigReference(CinematicLightRig* rig) {
    for (LightRigEntry& entry : mRigs)
        if (entry.mpRig == rig) {
            ++entry.mCount;
            return;
        }
    mRigs.push_back({rig, 1});
}

// An unknown rig is ignored, because the end test stops the decrement from being evaluated.
void CinematicLight::RemoveRigReference(CinematicLightRig* rig) {
    auto found = std::find_if(mRigs.begin(), mRigs.end(), [rig](const LightRigEntry& e) { return e.mpRig == rig; });
    if (found != mRigs.end() && --found->mCount <= 0)
        mRigs.erase(found);
}

void CinematicLight::NodeInvalidated(Node* /*source*/) {
    Node* node = GetNode();
    if (node == nullptr)
        return;
    const Vector3 direction = DirectionOf(node->GetWorldTransform().mRot);
    // The threshold is a distance of 0.0001 between directions. It is measured from the stored
    // direction, so slow turns add up until they pass it.
    if ((direction - mDirection).LengthSquared() >= 1e-8f)
        mDirection = direction;
}

void CinematicLight::SetColor(const Color& value) {
    const Color& c = mColor;
    // A change in one channel is enough to store the whole colour.
    if (!LightModuleFloatChanged(c.r, value.r) && !LightModuleFloatChanged(c.g, value.g) &&
        !LightModuleFloatChanged(c.b, value.b) && !LightModuleFloatChanged(c.a, value.a))
        return;
    mColor = value;
}

template <float CinematicLight::*Field>
void CinematicLight::SetFloat(const float& value) {
    if (LightModuleFloatChanged(this->*Field, value))
        this->*Field = value;
}

void CinematicLight::SetNPRBandThresholds(const Vector3& value) {
    // Moving one threshold by 0.00005 gives 2.5e-9, below the limit, and is dropped.
    if ((value - mNPRBandThresholds).LengthSquared() >= 1e-8f)
        mNPRBandThresholds = value;
}

void CinematicLight::SetEnabled(const bool& value) {
    // Touches the enabled bit alone; the other flags keep their state.
    mFlags = value ? (mFlags | kEnabled) : (mFlags & ~kEnabled);
}
