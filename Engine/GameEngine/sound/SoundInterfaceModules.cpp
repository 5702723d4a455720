// The reverb and listener modules of agents: their defaults sets, attachment, key callbacks and
// destruction. Each names its agent in the scene (the scene reads the modules through
// scene/world/SceneAudio.h); the members mirror the agent's keys.
#include "app/prefs/PrefsSave.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "sound/SoundTypes.h"

namespace {

// The defaults, the key tests and the callbacks below all share these symbols, so a changed string
// takes effect in all three together, but no longer matches property sets stored under the old
// one.
const Symbol kReverbSnapshotKey("Sound Reverb - Snapshot");
const Symbol kReverbIntensityKey("Sound Reverb - Intensity");
const Symbol kListenerAgentKey("Sound Listener - Listener Agent");
const Symbol kListenerOriginKey("Sound Listener - Player Origin");
const Symbol kListenerDistanceKey("Sound Listener - Max Move Distance Before Lerp");

// A null agent, or one without properties, counts as not inheriting, so callers may use the agent
// without a check of their own once this answers true.
bool InterfaceInherits(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    return props != nullptr && props->HasParent(moduleSet, true);
}

template <class T>
void InterfaceAttach(Agent* agent, T* module) {
    // A null answer is taken as the module not being attached, so it is deleted here. Its
    // destructor then also withdraws the key callbacks and the agent name that the caller has just
    // given the scene.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

}  // namespace

// ---- Reverb ------------------------------------------------------------------------------------

bool SoundReverbInterface::IsModuleKey(const Symbol& key) { return key == kReverbSnapshotKey || key == kReverbIntensityKey; }

void SoundReverbInterface::CreateModuleProps(PropertySet& set) {
    // Stored as SoundEventName<1>, the type that SetSnapshot takes; the default names no event,
    // and the intensity below starts at 1.0.
    set.SetKeyValue(kReverbSnapshotKey, SoundEventName<1>());
    set.SetKeyValue(kReverbIntensityKey, 1.0f);
}

void SoundReverbInterface::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    // The set lives only for this call; what lasts is the copy saved at the location under
    // kModuleFile.
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void SoundReverbInterface::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    if (!InterfaceInherits(agent, moduleSet))
        return;
    // The scene is told before the module is made. If attaching fails, the module's destructor
    // resets the name; in the reverse order the scene would be left naming an agent that has no
    // module.
    if (Scene* scene = agent->GetScene())
        scene->SetReverbInterfaceAgentName(agent->GetNameSymbol());
    InterfaceAttach(agent, new SoundReverbInterface(agent));
}

SoundReverbInterface::SoundReverbInterface(Agent* agent) : mpAgent(agent) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    // Without properties the module registers nothing and keeps the initial values of its members.
    if (props == nullptr)
        return;
    props->AddKeyCallback(kReverbSnapshotKey, MakeTypedMethodCallback(this, &SoundReverbInterface::SetSnapshot));
    props->AddKeyCallback(kReverbIntensityKey, MakeTypedMethodCallback(this, &SoundReverbInterface::SetIntensity));
    // Fired only after both callbacks are registered, so that values already in the set reach the
    // members now instead of at the next change of a key.
    props->FireAllKeyCallbacks(this);
}

SoundReverbInterface::~SoundReverbInterface() {
    if (mpAgent == nullptr)
        return;
    if (Scene* scene = mpAgent->GetScene())
        scene->SetReverbInterfaceAgentName(Symbol());
    // The callbacks are bound to this object; left in the set, they would call into a deleted
    // module when a key next changed.
    if (PropertySet* props = mpAgent->GetAgentProperties())
        props->RemoveCallbackFromKeys(this, Symbol());
    mpAgent = nullptr;
}

void SoundReverbInterface::SetSnapshot(const SoundEventName<1>& snapshot) {
    mSnapshot.mEventGuid = snapshot.mEventGuid;  // the names only: the kind stays 1
    mSnapshot.mEventName = snapshot.mEventName;
}

// ---- Listener ----------------------------------------------------------------------------------

bool SoundListenerInterface::IsOwnKey(const Symbol& key) {
    return key == kListenerAgentKey || key == kListenerOriginKey || key == kListenerDistanceKey;
}

void SoundListenerInterface::CreateModuleProps(PropertySet& set) {
    // Both agents are kept as name strings, not as references, so they start empty and need not
    // exist when the defaults are made.
    set.SetKeyValue(kListenerAgentKey, String());
    set.SetKeyValue(kListenerOriginKey, String());
    set.SetKeyValue(kListenerDistanceKey, 0.0f);
}

void SoundListenerInterface::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void SoundListenerInterface::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    if (!InterfaceInherits(agent, moduleSet))
        return;
    // Same order as for the reverb module: name first, then construct and attach, so that a failed
    // attachment also undoes the name.
    if (Scene* scene = agent->GetScene())
        scene->SetListenerInterfaceAgentName(agent->GetNameSymbol());
    InterfaceAttach(agent, new SoundListenerInterface(agent));
}

SoundListenerInterface::SoundListenerInterface(Agent* agent) : mpAgent(agent) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    props->AddKeyCallback(kListenerAgentKey, MakeTypedMethodCallback(this, &SoundListenerInterface::SetListenerAgentName));
    props->AddKeyCallback(kListenerOriginKey, MakeTypedMethodCallback(this, &SoundListenerInterface::SetPlayerOriginName));
    props->AddKeyCallback(kListenerDistanceKey,
                          MakeTypedMethodCallback(this, &SoundListenerInterface::SetMaxMoveDistanceBeforeLerp));
    // Must stay behind the three registrations, since it is what fills the two names and the
    // distance from the agent's current values.
    props->FireAllKeyCallbacks(this);
}

SoundListenerInterface::~SoundListenerInterface() {
    if (mpAgent == nullptr)
        return;
    if (Scene* scene = mpAgent->GetScene())
        scene->SetListenerInterfaceAgentName(Symbol());
    // Removal goes through the agent's properties, so the agent must still be usable when its
    // module is destroyed.
    if (PropertySet* props = mpAgent->GetAgentProperties())
        props->RemoveCallbackFromKeys(this, Symbol());
    mpAgent = nullptr;
}
