/*
 * Ties an agent's "CinRig - " keys to a rig that borrows up to three lights by agent name.
 * Attaching registers the rig with the scene's lighting data and fires the keys, whose handlers
 * store names and scales without looking up a light. Lookup waits for GetLight, which
 * GetShadowLight and GatherLighting both go through, so a rig may attach before the lights it
 * names. Rig and light point at each other: each slot the rig fills or lets go is reported to the
 * light, and a light that detaches calls ForgetLight. Neither side owns the other.
 */
#include "render/lighting/modules/CinematicLightRig.h"

#include "app/prefs/ModulePropertySets.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/lighting/modules/CinematicLight.h"
#include "render/lighting/modules/LightModuleSupport.h"
#include "render/lighting/packing/CinematicLightPacking.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"

MetaClassDescription* MetaTypeDescriptor<CinematicLightRig>::Get() {
    return MetaBuildDescription<CinematicLightRig>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &AgentModuleLifecycle<CinematicLightRig>::kTable;
    });
}

// ClearAgent must come first: it still needs the cached lights and the registry pointer to take
// this rig out of their lists, which would otherwise keep a pointer to freed memory.
CinematicLightRig::~CinematicLightRig() {
    ClearAgent();
    for (CinematicLight*& light : mpLights)
        light = nullptr;
    mpScene = nullptr;
}

// These defaults differ from the member initialisers: both intensities are 1 here but 0 in a fresh
// rig, so a rig whose keys never fire contributes nothing.
void CinematicLightRig::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(Symbol("CinRig - Light Agent Key"), Symbol());
    set.SetKeyValue(Symbol("CinRig - Light Agent Fill"), Symbol());
    set.SetKeyValue(Symbol("CinRig - Light Agent Rim"), Symbol());
    set.SetKeyValue(Symbol("CinRig - Intensity EnvLight"), 1.0f);
    set.SetKeyValue(Symbol("CinRig - Intensity CinLight"), 1.0f);
    set.SetKeyValue(Symbol("CinRig - Shadow Enable"), false);
    set.SetKeyValue(Symbol("CinRig - Shadow Max Distance"), 10.0f);
    set.SetKeyValue(Symbol("CinRig - Shadow Softness"), 0.3f);
}

void CinematicLightRig::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    LightModuleWriteDefaults<CinematicLightRig>(location);
}

void CinematicLightRig::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    LightModuleCreateForAgent<CinematicLightRig>(agent, moduleSet);
}

void CinematicLightRig::InstallModule() {
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &CinematicLightRig::CreateForAgent);
}

// The static empty symbol gives the returned reference something lasting to refer to when there is
// no agent.
const Symbol& CinematicLightRig::GetAgentName() const {
    static const Symbol kNoName;
    return mpAgent != nullptr ? mpAgent->GetNameSymbol() : kNoName;
}

// The agent must not be null, and a rig that already has one needs ClearAgent first, because
// nothing here leaves the earlier agent or registry. An agent without properties still gets a
// registered rig, with empty names and zero scales.
void CinematicLightRig::SetAgent(Agent* agent) {
    mpScene = agent->GetScene();
    mpLighting = mpScene != nullptr ? mpScene->GetLightingData() : nullptr;
    mpAgent = agent;
    if (mpLighting != nullptr)
        mpLighting->AddCinematicLightRig(this);
    PropertySet* props = agent->GetAgentProperties();
    if (props == nullptr)
        return;
    auto bind = [&](const char* key, FunctionBase* callback) {
        if (callback != nullptr)
            props->AddKeyCallback(Symbol(key), callback);
    };
    using R = CinematicLightRig;
    bind("CinRig - Light Agent Key", MakeTypedMethodCallback(this, &R::SetLightName<0>));
    bind("CinRig - Light Agent Fill", MakeTypedMethodCallback(this, &R::SetLightName<1>));
    bind("CinRig - Light Agent Rim", MakeTypedMethodCallback(this, &R::SetLightName<2>));
    bind("CinRig - Intensity EnvLight", MakeTypedMethodCallback(this, &R::SetFloat<&R::mIntensityEnvironment>));
    bind("CinRig - Intensity CinLight", MakeTypedMethodCallback(this, &R::SetFloat<&R::mIntensityCinematic>));
    bind("CinRig - Shadow Enable", MakeTypedMethodCallback(this, &R::SetShadowEnable));
    bind("CinRig - Shadow Max Distance", MakeTypedMethodCallback(this, &R::SetFloat<&R::mShadowMaxDistance>));
    bind("CinRig - Shadow Softness", MakeTypedMethodCallback(this, &R::SetShadowSoftness));
    // Runs after all the binds, so that values already in the set reach the handlers.
    props->FireAllKeyCallbacks(this);
}

void CinematicLightRig::ClearAgent() {
    // One release per filled slot: a light named by both key and rim is released twice, matching
    // the two AddRigReference calls GetLight made for it.
    for (CinematicLight*& light : mpLights)
        if (light != nullptr) {
            light->RemoveRigReference(this);
            light = nullptr;
        }
    if (mpAgent != nullptr) {
        // The callbacks point at this rig and are reached through the agent, so they go before
        // mpAgent is dropped.
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
        mpAgent = nullptr;
    }
    if (mpLighting != nullptr) {
        mpLighting->RemoveCinematicLightRig(this);
        mpLighting = nullptr;
    }
}

CinematicLight* CinematicLightRig::GetLight(int32_t slot) {
    if (slot < 0 || slot >= kSlotCount || mpLighting == nullptr || mLightNames[slot] == Symbol())
        return nullptr;
    CinematicLight*& cached = mpLights[slot];
    // The cache counts only while the light's agent still carries the slot's name, so renaming
    // that agent is noticed at the next call.
    if (cached != nullptr && cached->GetAgentName() == mLightNames[slot])
        return cached;
    // A cached light whose agent was renamed lets the slot go before it resolves again, so
    // that light keeps no entry for this rig.
    if (cached != nullptr)
        cached->RemoveRigReference(this);
    // A failed lookup leaves the slot null but named, so the next call searches again and finds a
    // light that has attached meanwhile.
    cached = mpLighting->FindCinematicLight(mLightNames[slot]);
    if (cached != nullptr)
        cached->AddRigReference(this);
    return cached;
}

CinematicLight* CinematicLightRig::GetShadowLight() {
    if ((mFlags & kShadowEnable) == 0)
        return nullptr;
    // Slot order decides: with no light for key, but fill and rim both resolving, the fill light
    // is returned.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (CinematicLight* light = GetLight(slot))
            return light;
    return nullptr;
}

// The two scales act separately. With a cinematic scale of 1 and an environment scale of 0, flags
// 0 becomes 0x20 and environmentFlags 0x70 becomes 0x20. A scale of exactly 1e-6 sets no cinematic
// bit, yet keeps the environment bits.
void CinematicLightRig::ApplyIntensityFlags(uint32_t& flags, uint32_t& environmentFlags) const {
    if (mIntensityCinematic > 1e-6f)
        flags |= kCinematicLightFlag;
    if (mIntensityEnvironment < 1e-6f)
        environmentFlags &= ~kEnvironmentLightFlags;
}

// Does not call RemoveRigReference, since the light itself is the caller and is dropping its rigs.
// The kept names let GetLight resolve the slot again later.
void CinematicLightRig::ForgetLight(CinematicLight* light) {
    for (CinematicLight*& cached : mpLights)
        if (cached == light)
            cached = nullptr;
}

void CinematicLightRig::GatherLighting(CinematicRigLighting& out) {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        CinematicRigLighting::Light& to = out.mLights[slot];
        // Reset before the lookup, so a reused output carries nothing over from an earlier gather
        // when the slot has no light.
        to = CinematicRigLighting::Light();
        const CinematicLight* light = GetLight(slot);
        if (light == nullptr)
            continue;
        to.mDirection = light->mDirection;
        to.mColor = light->mColor;
        to.mIntensity = light->mIntensity;
        to.mDimmer = light->mDimmer;
        to.mIntensityDiffuse = light->mIntensityDiffuse;
        to.mIntensitySpecular = light->mIntensitySpecular;
        to.mNPRBanding = light->mNPRBanding;
        to.mNPRBandThresholds = light->mNPRBandThresholds;
        to.mShadowIntensity = light->mShadowIntensity;
        to.mOpacity = light->mOpacity;
        to.mWrap = light->mWrap;
        // Only the enabled bit crosses over, translated from the light's flag to the record's own
        // constant.
        to.mFlags = (light->mFlags & CinematicLight::kEnabled) != 0 ? CinematicRigLighting::kEnabled : 0;
    }
    out.mIntensityCinLight = mIntensityCinematic;
    out.mIntensityEnvLight = mIntensityEnvironment;
    out.mShadowMaxDistance = mShadowMaxDistance;
}

void CinematicLightRig::RenameSlot(int32_t slot, const Symbol& name) {
    // An unchanged name keeps the resolved light, so firing the keys again costs no new lookup.
    if (mLightNames[slot] == name)
        return;
    // The old light is released before the pointer is cleared; afterwards it could no longer be
    // told, and its count for this rig would stay too high.
    if (mpLights[slot] != nullptr)
        mpLights[slot]->RemoveRigReference(this);
    mLightNames[slot] = name;
    mpLights[slot] = nullptr;
}

// The slot is a template argument because a key callback passes only the value; each name key
// binds its own instantiation.
template <int32_t Slot>
void CinematicLightRig::SetLightName(const Symbol& name) {
    RenameSlot(Slot, name);
}

template <float CinematicLightRig::*Field>
void CinematicLightRig::SetFloat(const float& value) {
    if (LightModuleFloatChanged(this->*Field, value))
        this->*Field = value;
}

void CinematicLightRig::SetShadowEnable(const bool& value) {
    mFlags = value ? (mFlags | kShadowEnable) : (mFlags & ~kShadowEnable);
}
