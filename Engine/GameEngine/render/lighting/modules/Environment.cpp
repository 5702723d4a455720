/*
 * Keeps one agent's fog settings in step with its "Env - " keys and picks the environment that
 * applies to a light group. SetAgent puts the object in the scene's environment list and fires the
 * keys, and the handlers write straight into the fields. ChooseForGroup later walks that list and
 * reads enabled bit, groups and priority, so a key change takes effect at the next choice without
 * any notification. ClearAgent undoes both the key bindings and the list entry.
 */
#include "render/lighting/modules/Environment.h"

#include "app/prefs/ModulePropertySets.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/lighting/modules/LightModuleSupport.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Scene.h"

MetaClassDescription* MetaTypeDescriptor<Environment>::Get() {
    return MetaBuildDescription<Environment>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &AgentModuleLifecycle<Environment>::kTable;
    });
}

// The list and the key callbacks hold plain pointers to this object, so both must be cleared
// before its memory goes.
Environment::~Environment() {
    ClearAgent();
    mpScene = nullptr;
}

// The member initialisers are not these defaults: a fresh object has no flags and no groups. Until
// its keys fire it is disabled, and ChooseForGroup passes over it.
void Environment::CreateModuleProps(PropertySet& set) {
    FlagsK3LightEnvGroupSet groups;
    groups.mFlags = FlagsK3LightEnvGroupSet::kGroup0;
    set.SetKeyValue(Symbol("Env - Enabled"), true);
    set.SetKeyValue(Symbol("Env - Priority"), int32_t(0));
    set.SetKeyValue(Symbol("Env - Fog Enabled"), false);
    set.SetKeyValue(Symbol("Env - Fog KeyLight Enabled"), false);
    set.SetKeyValue(Symbol("Env - Fog KeyLight Override Color"), false);
    set.SetKeyValue(Symbol("Env - Fog Color"), Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue(Symbol("Env - Fog Max Opacity"), 1.0f);
    set.SetKeyValue(Symbol("Env - Fog Start Distance"), 0.0f);
    set.SetKeyValue(Symbol("Env - Fog Height"), 0.0f);
    set.SetKeyValue(Symbol("Env - Fog Height Falloff"), 1.0f);
    set.SetKeyValue(Symbol("Env - Fog Density"), 1.0f);
    set.SetKeyValue(Symbol("Env - Fog KeyLight Power"), 8.0f);
    set.SetKeyValue(Symbol("Env - Fog KeyLight Intensity"), 1.0f);
    set.SetKeyValue(Symbol("Env - Fog KeyLight Color"), Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue(Symbol("Env - Fog KeyLight Start Distance"), 0.0f);
    set.SetKeyValue(Symbol("Env - Groups"), groups);
}

void Environment::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    LightModuleWriteDefaults<Environment>(location);
}

void Environment::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    LightModuleCreateForAgent<Environment>(agent, moduleSet);
}

void Environment::InstallModule() {
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &Environment::CreateForAgent);
}

// Needs a non-null agent and an object that is not attached yet, since no earlier registration is
// undone here. An agent without properties leaves the environment listed but disabled.
void Environment::SetAgent(Agent* agent) {
    mpScene = agent->GetScene();
    mpLighting = mpScene != nullptr ? mpScene->GetLightingData() : nullptr;
    mpAgent = agent;
    if (mpLighting != nullptr)
        mpLighting->AddEnvironment(this);
    PropertySet* props = agent->GetAgentProperties();
    if (props == nullptr)
        return;
    auto bind = [&](const char* key, FunctionBase* callback) {
        if (callback != nullptr)
            props->AddKeyCallback(Symbol(key), callback);
    };
    using E = Environment;
    // The four boolean keys share mFlags. Each binds an instantiation of SetFlagKey with its own
    // bit, so changing one leaves the other three as they were.
    bind("Env - Enabled", MakeTypedMethodCallback(this, &E::SetFlagKey<kEnabled>));
    bind("Env - Priority", MakeTypedMethodCallback(this, &E::SetPriority));
    bind("Env - Fog Enabled", MakeTypedMethodCallback(this, &E::SetFlagKey<kFogEnabled>));
    bind("Env - Fog KeyLight Enabled", MakeTypedMethodCallback(this, &E::SetFlagKey<kFogKeyLightEnabled>));
    bind("Env - Fog KeyLight Override Color", MakeTypedMethodCallback(this, &E::SetFlagKey<kFogKeyLightOverrideColor>));
    bind("Env - Fog Color", MakeTypedMethodCallback(this, &E::SetColorKey<&E::mFogColor>));
    bind("Env - Fog Max Opacity", MakeTypedMethodCallback(this, &E::SetFloatKey<&E::mFogMaxOpacity>));
    bind("Env - Fog Start Distance", MakeTypedMethodCallback(this, &E::SetFloatKey<&E::mFogStartDistance>));
    bind("Env - Fog Height", MakeTypedMethodCallback(this, &E::SetFloatKey<&E::mFogHeight>));
    bind("Env - Fog Height Falloff", MakeTypedMethodCallback(this, &E::SetFloatKey<&E::mFogHeightFalloff>));
    bind("Env - Fog Density", MakeTypedMethodCallback(this, &E::SetFloatKey<&E::mFogDensity>));
    bind("Env - Fog KeyLight Power", MakeTypedMethodCallback(this, &E::SetFloatKey<&E::mFogKeyLightPower>));
    bind("Env - Fog KeyLight Intensity", MakeTypedMethodCallback(this, &E::SetFloatKey<&E::mFogKeyLightIntensity>));
    bind("Env - Fog KeyLight Color", MakeTypedMethodCallback(this, &E::SetColorKey<&E::mFogKeyLightColor>));
    bind("Env - Fog KeyLight Start Distance",
         MakeTypedMethodCallback(this, &E::SetFloatKey<&E::mFogKeyLightStartDistance>));
    bind("Env - Groups", MakeTypedMethodCallback(this, &E::SetGroups));
    // Fires after the last bind, so that the fields take the values the set already holds.
    props->FireAllKeyCallbacks(this);
}

// The property set is reached through the agent, so the callbacks are removed before mpAgent is
// cleared. Each pointer is nulled once used, which makes a second call, such as the destructor's,
// do nothing.
void Environment::ClearAgent() {
    if (mpAgent != nullptr) {
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
        mpAgent = nullptr;
    }
    if (mpLighting != nullptr) {
        mpLighting->RemoveEnvironment(this);
        mpLighting = nullptr;
    }
}

const Environment* Environment::ChooseForGroup(const SceneLightingData& lighting, int32_t group) {
    // Rejects what the shift below could not take: a negative count, or one of 32 and more, is
    // undefined for a 32-bit value. Seventeen groups, 0 to 16, remain.
    if (group < 0 || group > 16)
        return nullptr;
    const Environment* chosen = nullptr;
    for (const SceneLightingLink* at = lighting.GetEnvironments().mpFirst; at != nullptr; at = at->mpNext) {
        const Environment* environment = SceneLightingData::GetEnvironment(at);
        // Group 3 tests bit 0x8: an environment with groups 0x9 qualifies, one with 0x1 does not.
        if (!environment->IsEnabled() || (environment->mGroups & (1u << group)) == 0)
            continue;
        // The first match is taken whatever its priority, so a negative one can win when alone.
        // The strict comparison keeps the earlier entry on a tie: priorities 0, 5, 5 in list order
        // give the second.
        if (chosen == nullptr || environment->mPriority > chosen->mPriority)
            chosen = environment;
    }
    return chosen;
}
