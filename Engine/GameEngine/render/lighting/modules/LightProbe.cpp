/*
 * Carries a light probe's settings from an agent's property set into plain fields and keeps the
 * probe in its scene's probe list while attached. CreateForAgent runs as the installed attach
 * routine and leads to SetAgent, which joins the list and binds one setter to each key. ClearAgent
 * undoes both, and the destructor calls it, so that neither a callback nor a list entry outlives
 * the probe.
 */
#include "render/lighting/modules/LightProbe.h"

#include "app/prefs/ModulePropertySets.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "render/lighting/modules/LightModuleSupport.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "scene/base/Node.h"
#include "scene/base/TypedMethodCallback.h"

MetaClassDescription* MetaTypeDescriptor<LightProbe>::Get() {
    return MetaBuildDescription<LightProbe>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<LightProbe>::kTable;
    });
}

// The link, scene, agent and registry are left to their initialisers, so the copy's mLink names
// the copy as its owner and stands in no list.
LightProbe::LightProbe(const LightProbe& other)
    : mExtentsMin(other.mExtentsMin),
      mExtentsMax(other.mExtentsMax),
      mLightmapResolutionScale(other.mLightmapResolutionScale),
      mbEnableProbes(other.mbEnableProbes),
      mbExtentsReflection(other.mbExtentsReflection),
      mbExportReflectionDDS(other.mbExportReflectionDDS) {}

LightProbe::~LightProbe() {
    ClearAgent();
    mpScene = nullptr;
}

// These are not the field initialisers: the set gives a box from -1 to 1 and scale 1, while a
// probe that was never attached has a zero box and scale 0.
void LightProbe::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(Symbol("LightProbe - Extents Min"), Vector3(-1.0f, -1.0f, -1.0f));
    set.SetKeyValue(Symbol("LightProbe - Extents Max"), Vector3(1.0f, 1.0f, 1.0f));
    set.SetKeyValue(Symbol("LightProbe - Lightmap Resolution Scale"), 1.0f);
    set.SetKeyValue(Symbol("LightProbe - Enable Probes"), false);
    set.SetKeyValue(Symbol("LightProbe - Extents Reflection"), false);
    set.SetKeyValue(Symbol("LightProbe - Export Reflection DDS"), false);
}

void LightProbe::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    LightModuleWriteDefaults<LightProbe>(location);
}

void LightProbe::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    LightModuleCreateForAgent<LightProbe>(agent, moduleSet);
}

void LightProbe::InstallModule() {
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &LightProbe::CreateForAgent);
}

void LightProbe::SetAgent(Agent* agent) {
    mpScene = agent->GetScene();
    mpLighting = mpScene != nullptr ? mpScene->GetLightingData() : nullptr;
    mpAgent = agent;
    // Joining comes before the test for a property set, so an agent without one still gets a
    // listed probe, with its fields as they were.
    if (mpLighting != nullptr)
        mpLighting->AddLightProbe(this);
    PropertySet* props = agent->GetAgentProperties();
    if (props == nullptr)
        return;
    props->AddKeyCallback(Symbol("LightProbe - Extents Min"), MakeTypedMethodCallback(this, &LightProbe::SetExtentsMin));
    props->AddKeyCallback(Symbol("LightProbe - Extents Max"), MakeTypedMethodCallback(this, &LightProbe::SetExtentsMax));
    props->AddKeyCallback(Symbol("LightProbe - Lightmap Resolution Scale"),
                          MakeTypedMethodCallback(this, &LightProbe::SetLightmapResolutionScale));
    props->AddKeyCallback(Symbol("LightProbe - Enable Probes"), MakeTypedMethodCallback(this, &LightProbe::SetEnableProbes));
    props->AddKeyCallback(Symbol("LightProbe - Extents Reflection"),
                          MakeTypedMethodCallback(this, &LightProbe::SetExtentsReflection));
    props->AddKeyCallback(Symbol("LightProbe - Export Reflection DDS"),
                          MakeTypedMethodCallback(this, &LightProbe::SetExportReflectionDDS));
    // Must follow the registrations above: a setter bound after this would miss the value the set
    // already holds.
    props->FireAllKeyCallbacks(this);
}

// mpScene is kept, so GetScene still answers after a detach, until the destructor clears it.
void LightProbe::ClearAgent() {
    if (mpAgent != nullptr) {
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
        mpAgent = nullptr;
    }
    if (mpLighting != nullptr) {
        mpLighting->RemoveLightProbe(this);
        // The registry's teardown detaches probes that live on; with this null, their later
        // destruction does not touch the deleted registry.
        mpLighting = nullptr;
    }
}
