#include "render/lighting/modules/LightProbe.h"

#include "app/prefs/ModulePropertySets.h"
#include "meta/reflection/CoreValueTypes.h"
#include "meta/reflection/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"
#include "scene/base/TypedMethodCallback.h"

MetaClassDescription* MetaTypeDescriptor<LightProbe>::Get() {
    return MetaBuildDescription<LightProbe>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<LightProbe>::kTable;
    });
}

LightProbe::LightProbe(const LightProbe& other)
    : mExtentsMin(other.mExtentsMin),
      mExtentsMax(other.mExtentsMax),
      mLightmapResolutionScale(other.mLightmapResolutionScale),
      mbEnableProbes(other.mbEnableProbes),
      mbExtentsReflection(other.mbExtentsReflection),
      mbExportReflectionDDS(other.mbExportReflectionDDS) {}

LightProbe::~LightProbe() {
    Detach();
    mpScene = nullptr;
}

void LightProbe::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(Symbol("LightProbe - Extents Min"), Vector3(-1.0f, -1.0f, -1.0f));
    set.SetKeyValue(Symbol("LightProbe - Extents Max"), Vector3(1.0f, 1.0f, 1.0f));
    set.SetKeyValue(Symbol("LightProbe - Lightmap Resolution Scale"), 1.0f);
    set.SetKeyValue(Symbol("LightProbe - Enable Probes"), false);
    set.SetKeyValue(Symbol("LightProbe - Extents Reflection"), false);
    set.SetKeyValue(Symbol("LightProbe - Export Reflection DDS"), false);
}

void LightProbe::CreateEnvTileModuleProps(PropertySet& /*set*/) {}

void LightProbe::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || agent->GetNode() == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* probe = new LightProbe();
    if (agent->GetNode()->AddObjData(probe, Symbol()) == nullptr) {
        delete probe;
        return;
    }
    probe->Setup(agent);
}

void LightProbe::InstallModule() {
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &LightProbe::SetupAgent);
}

void LightProbe::Setup(Agent* agent) {
    mpAgent = agent;
    mpScene = agent->GetScene();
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
    props->FireAllKeyCallbacks(this);
}

void LightProbe::Detach() {
    if (mpAgent == nullptr)
        return;
    if (PropertySet* props = mpAgent->GetAgentProperties())
        props->RemoveCallbackFromKeys(this, Symbol());
    mpAgent = nullptr;
}
