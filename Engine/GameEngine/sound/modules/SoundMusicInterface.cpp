/*
 * Mirrors an agent's music properties into fields and turns changes of them into requests to the
 * music system. SetupAgent names the agent in the scene's role table, builds the module and stores
 * it on the agent's node, where FindForScene later finds it through that name. The constructor
 * registers one callback per key and fires them all once, so the fields match the properties from
 * the start. Event, wave and play changes can send a request with the new source; volume, fade
 * time, looping and drift are only stored, to be read through the getters.
 */
#include "sound/modules/SoundMusicInterface.h"

#include "app/prefs/PrefsSave.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "sound/modules/MusicSystem.h"
#include "sound/modules/SoundSceneRoles.h"

namespace {

// These strings are the property names shared by the defaults, the callbacks and IsModuleKey.
// Renaming one cuts the module off from values already saved under the old name.
const Symbol kMusicEventKey("Sound Music - Event Name");
const Symbol kMusicWaveKey("Sound Music - Wav Filename (Legacy)");
const Symbol kMusicVolumeKey("Sound Music - Volume");
const Symbol kMusicFadeKey("Sound Music - Fade Time");
const Symbol kMusicPlayKey("Sound Music - Play");
const Symbol kMusicLoopKey("Sound Music - Event is Looping");
const Symbol kMusicDriftKey("Sound Music - Don't Drift Across Scene Loads");

void DescribeMusicInterface(MetaClassDescription* desc) {
    desc->mpLifecycle = &AgentModuleLifecycle<SoundMusicInterface>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SoundMusicInterface>::Get() {
    return MetaBuildDescription<SoundMusicInterface>(&DescribeMusicInterface);
}

// Each value's type must match the parameter of the callback bound to its key, so 1.0f and not 1
// for the volume. The numbers and flags equal the member initialisers in the class.
void SoundMusicInterface::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kMusicEventKey, SoundEventName<0>());
    set.SetKeyValue(kMusicWaveKey, Handle<SoundData>());
    set.SetKeyValue(kMusicVolumeKey, 1.0f);
    set.SetKeyValue(kMusicFadeKey, 0.0f);
    set.SetKeyValue(kMusicPlayKey, false);
    set.SetKeyValue(kMusicLoopKey, false);
    set.SetKeyValue(kMusicDriftKey, false);
}

void SoundMusicInterface::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void SoundMusicInterface::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    // The name is in place before the constructor fires its callbacks, but FindForScene cannot
    // return this module until AddObjData below puts it on the node.
    SoundSceneRole_Set(agent->GetScene(), SoundSceneRole::eMusic, agent->GetNameSymbol());
    auto* module = new SoundMusicInterface(agent);
    // When the node does not take the module, deleting it runs the destructor, which also clears
    // the role name just written and removes the callbacks.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

Symbol SoundMusicInterface::GetSceneAgentName(const Scene& scene) { return SoundSceneRole_Get(&scene, SoundSceneRole::eMusic); }

SoundMusicInterface* SoundMusicInterface::FindForScene(const Scene& scene) {
    const Symbol name = GetSceneAgentName(scene);
    if (name.IsEmpty())
        return nullptr;
    // The stored name can be out of step with the scene's agents, so both the agent and its node
    // are checked. The const_cast is there only because the lookup takes a non-const scene.
    Ptr<Agent> agent = Agent::FindAgentInScene(name, const_cast<Scene*>(&scene), false);
    return agent && agent->GetNode() != nullptr ? agent->GetNode()->GetObjData<SoundMusicInterface>(Symbol()) : nullptr;
}

bool SoundMusicInterface::IsModuleKey(const Symbol& key) {
    return key == kMusicEventKey || key == kMusicWaveKey || key == kMusicVolumeKey || key == kMusicFadeKey ||
           key == kMusicPlayKey || key == kMusicLoopKey || key == kMusicDriftKey;
}

SoundMusicInterface::SoundMusicInterface(Agent* agent) : mpAgent(agent) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    // Without properties the fields keep their defaults; play is then clear and GetSoundReference
    // yields an empty source.
    if (props == nullptr)
        return;
    using Self = SoundMusicInterface;
    props->AddKeyCallback(kMusicEventKey, MakeTypedMethodCallback(this, &Self::OnEventNameChanged));
    props->AddKeyCallback(kMusicWaveKey, MakeTypedMethodCallback(this, &Self::OnWavFilenameChanged));
    props->AddKeyCallback(kMusicVolumeKey, MakeTypedMethodCallback(this, &Self::OnVolumeChanged));
    props->AddKeyCallback(kMusicFadeKey, MakeTypedMethodCallback(this, &Self::OnFadeTimeChanged));
    props->AddKeyCallback(kMusicPlayKey, MakeTypedMethodCallback(this, &Self::OnPlayChanged));
    props->AddKeyCallback(kMusicLoopKey, MakeTypedMethodCallback(this, &Self::OnLoopingChanged));
    props->AddKeyCallback(kMusicDriftKey, MakeTypedMethodCallback(this, &Self::OnDontDriftChanged));
    // mbPlay starts false, so event and wave handlers that run before the play handler only store
    // their value and send nothing.
    props->FireAllKeyCallbacks(this);
}

SoundMusicInterface::~SoundMusicInterface() {
    if (mpAgent == nullptr)
        return;
    SoundSceneRole_Set(mpAgent->GetScene(), SoundSceneRole::eMusic, Symbol());
    // The callbacks hold this pointer, and the property set can outlive the module; left in place,
    // a later key change would call a destroyed object.
    if (PropertySet* props = mpAgent->GetAgentProperties())
        props->RemoveCallbackFromKeys(this, Symbol());
}

// A named event wins over the wave. With an event GUID set the answer is false even if a wave is
// set too. The handle's info is tested before GetObject, so an unset handle is never asked for its
// object.
bool SoundMusicInterface::UsesLegacyWav() const {
    return mEventName.mEventGuid.IsEmpty() && mhLegacyWave.GetHandleObjectInfo() != nullptr &&
           mhLegacyWave.GetObject() != nullptr;
}

SoundSource SoundMusicInterface::GetSoundReference() const {
    if (!mbPlay)
        return SoundSource();
    if (UsesLegacyWav())
        return SoundSource(mhLegacyWave, SoundSource::eKind_SoundData);
    return SoundSource(mEventName);
}

// A request needs a scene, so changes on an agent outside one are stored but not sent.
void SoundMusicInterface::Request(const SoundSource& source) const {
    if (mpAgent != nullptr && mpAgent->GetScene() != nullptr)
        SoundSystemInternal::MainThread::MusicSystem::Get().Request(*mpAgent->GetScene(), source);
}

void SoundMusicInterface::OnEventNameChanged(const SoundEventName<0>& name) {
    mEventName.mEventGuid = name.mEventGuid;
    mEventName.mEventName = name.mEventName;
    if (mbPlay)
        Request(SoundSource(mEventName));
}

// The wave is stored even when an event is named. It is requested only if play is set, no event is
// named and the wave loads.
void SoundMusicInterface::OnWavFilenameChanged(const Handle<SoundData>& wave) {
    mhLegacyWave = wave;
    if (mbPlay && UsesLegacyWav())
        Request(SoundSource(mhLegacyWave, SoundSource::eKind_SoundData));
}

// Switching play off still sends a request, with an empty source. Switching it on with no event
// GUID and a loadable wave sends the wave as eKind_SoundData; with an event GUID it sends the
// event.
void SoundMusicInterface::OnPlayChanged(const bool& play) {
    mbPlay = play;
    SoundSource source;
    if (play)
        source = UsesLegacyWav() ? SoundSource(mhLegacyWave, SoundSource::eKind_SoundData) : SoundSource(mEventName);
    Request(source);
}
