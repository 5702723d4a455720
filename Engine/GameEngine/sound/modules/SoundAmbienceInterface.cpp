/*
 * Turns an agent's ambience keys into requests to the ambience system for the agent's scene.
 * SetupAgent records the agent's name as the scene's ambience role and attaches a module;
 * FindForScene walks the other way, from role to name to agent to module. The key callbacks keep
 * the members current, and changes of definition, wave or play can also send a request, while the
 * volume is just stored for GetVolume to read. Whether a handle loads, not whether it is set,
 * decides between definition and legacy wave.
 */
#include "sound/modules/SoundAmbienceInterface.h"

#include "app/prefs/PrefsSave.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "sound/modules/AmbienceSystem.h"
#include "sound/modules/SoundSceneRoles.h"

namespace {

const Symbol kAmbienceDefinitionKey("Sound Ambience - Definition");
const Symbol kAmbienceWaveKey("Sound Ambience - Wav Filename (Legacy)");
const Symbol kAmbienceVolumeKey("Sound Ambience - Volume");
const Symbol kAmbiencePlayKey("Sound Ambience - Play");

void DescribeAmbienceInterface(MetaClassDescription* desc) {
    desc->mpLifecycle = &AgentModuleLifecycle<SoundAmbienceInterface>::kTable;
}

// An empty handle answers false before its object is asked for. The cast is needed because the
// object getter is not const, while the callers hold const members.
bool AmbienceLoads(const HandleBase& handle) {
    return handle.GetHandleObjectInfo() != nullptr && const_cast<HandleBase&>(handle).GetHandleObjectPointer() != nullptr;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SoundAmbienceInterface>::Get() {
    return MetaBuildDescription<SoundAmbienceInterface>(&DescribeAmbienceInterface);
}

void SoundAmbienceInterface::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kAmbienceDefinitionKey, Handle<SoundAmbience::AmbienceDefinition>());
    set.SetKeyValue(kAmbienceWaveKey, Handle<SoundData>());
    set.SetKeyValue(kAmbienceVolumeKey, 1.0f);
    set.SetKeyValue(kAmbiencePlayKey, false);
}

void SoundAmbienceInterface::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void SoundAmbienceInterface::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    // The role is set before the module exists. If the node then refuses the module, deleting it
    // runs the destructor, which empties the role again, so the scene is not left naming an agent
    // without a module.
    SoundSceneRole_Set(agent->GetScene(), SoundSceneRole::eAmbience, agent->GetNameSymbol());
    auto* module = new SoundAmbienceInterface(agent);
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

Symbol SoundAmbienceInterface::GetSceneAgentName(const Scene& scene) {
    return SoundSceneRole_Get(&scene, SoundSceneRole::eAmbience);
}

// Null when the role is empty, when the scene has no agent of that name, or when the agent's node
// is missing or carries no such module, so callers have to test the result.
SoundAmbienceInterface* SoundAmbienceInterface::FindForScene(const Scene& scene) {
    const Symbol name = GetSceneAgentName(scene);
    if (name.IsEmpty())
        return nullptr;
    Ptr<Agent> agent = Agent::FindAgentInScene(name, const_cast<Scene*>(&scene), false);
    return agent && agent->GetNode() != nullptr ? agent->GetNode()->GetObjData<SoundAmbienceInterface>(Symbol()) : nullptr;
}

bool SoundAmbienceInterface::IsModuleKey(const Symbol& key) {
    return key == kAmbienceDefinitionKey || key == kAmbienceVolumeKey || key == kAmbiencePlayKey;
}

SoundAmbienceInterface::SoundAmbienceInterface(Agent* agent) : mpAgent(agent) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    using Self = SoundAmbienceInterface;
    props->AddKeyCallback(kAmbienceDefinitionKey, MakeTypedMethodCallback(this, &Self::OnDefinitionChanged));
    props->AddKeyCallback(kAmbienceWaveKey, MakeTypedMethodCallback(this, &Self::OnWavFilenameChanged));
    props->AddKeyCallback(kAmbienceVolumeKey, MakeTypedMethodCallback(this, &Self::OnVolumeChanged));
    props->AddKeyCallback(kAmbiencePlayKey, MakeTypedMethodCallback(this, &Self::OnPlayChanged));
    // Delivers the values the agent already has, since adding a callback alone reports later
    // changes. If play arrives before the definition, OnDefinitionChanged finds mbPlay set and
    // sends its own request, so the definition is not lost.
    props->FireAllKeyCallbacks(this);
}

SoundAmbienceInterface::~SoundAmbienceInterface() {
    if (mpAgent == nullptr)
        return;
    SoundSceneRole_Set(mpAgent->GetScene(), SoundSceneRole::eAmbience, Symbol());
    // The callbacks point at this module; left in the agent's set, the next key change would call
    // into a destroyed object.
    if (PropertySet* props = mpAgent->GetAgentProperties())
        props->RemoveCallbackFromKeys(this, Symbol());
}

bool SoundAmbienceInterface::UsesLegacyWav() const {
    return !AmbienceLoads(mhDefinition) && AmbienceLoads(mhLegacyWave);
}

SoundSource SoundAmbienceInterface::GetSoundReference() const {
    if (!mbPlay)
        return SoundSource();
    if (AmbienceLoads(mhDefinition))
        return SoundSource(mhDefinition, SoundSource::eKind_Ambience);
    // Also reached when neither handle loads: the source then has the sound data kind and a wave
    // handle with nothing to play.
    return SoundSource(mhLegacyWave, SoundSource::eKind_SoundData);
}

void SoundAmbienceInterface::Request(const SoundSource& source) const {
    if (mpAgent != nullptr && mpAgent->GetScene() != nullptr)
        SoundSystemInternal::MainThread::AmbienceSystem::Get().Request(*mpAgent->GetScene(), source);
}

void SoundAmbienceInterface::OnDefinitionChanged(const Handle<SoundAmbience::AmbienceDefinition>& definition) {
    mhDefinition = definition;
    if (mbPlay)
        Request(SoundSource(mhDefinition, SoundSource::eKind_Ambience));
}

void SoundAmbienceInterface::OnWavFilenameChanged(const Handle<SoundData>& wave) {
    mhLegacyWave = wave;
    // While the definition loads, a new wave is stored but not requested, so it cannot push the
    // definition out. With play set, no definition and a wave that loads, the request goes out at
    // once.
    if (mbPlay && UsesLegacyWav())
        Request(SoundSource(mhLegacyWave, SoundSource::eKind_SoundData));
}

void SoundAmbienceInterface::OnPlayChanged(const bool& play) {
    mbPlay = play;
    // The default source means nothing to play. It is requested too when play is cleared, because
    // that is how the ambience system hears that the scene wants silence.
    SoundSource source;
    if (play)
        source = UsesLegacyWav() ? SoundSource(mhLegacyWave, SoundSource::eKind_SoundData)
                                 : SoundSource(mhDefinition, SoundSource::eKind_Ambience);
    Request(source);
}
