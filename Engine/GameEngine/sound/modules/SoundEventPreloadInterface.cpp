/*
 * Gathers the folders of sound events to preload from the scenes' preload agents. Each module
 * copies the two folder lists from its agent's keys and tells the sound system whenever a list may
 * have changed. The notice carries no data: CollectFolders reads the lists of all current scenes
 * afresh, finding each scene's module through its preload role. The role therefore has to be set
 * when a module is attached and cleared when it goes.
 */
#include "sound/modules/SoundEventPreloadInterface.h"

#include "app/prefs/GamePreferences.h"
#include "app/prefs/PrefsSave.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "sound/modules/SoundSceneRoles.h"
#include "sound/system/SoundSystem.h"

namespace {

const Symbol kPreloadCommonKey("Sound Event Preload - Common Folders");
const Symbol kPreloadSceneKey("Sound Event Preload - Scene Folders");

void DescribePreloadInterface(MetaClassDescription* desc) {
    desc->mpLifecycle = &AgentModuleLifecycle<SoundEventPreloadInterface>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SoundEventPreloadInterface>::Get() {
    return MetaBuildDescription<SoundEventPreloadInterface>(&DescribePreloadInterface);
}

void SoundEventPreloadInterface::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kPreloadCommonKey, DCArray<String>());
    set.SetKeyValue(kPreloadSceneKey, DCArray<String>());
}

void SoundEventPreloadInterface::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
    Handle<PropertySet> common;
    common.SetObject(ResourceAddress(Symbol(kCommonFile)), GetTypeDescription<PropertySet>());
    // A common set that loads is left alone, so folders entered in it survive, whereas the module
    // defaults above are saved on every call.
    if (common.GetObject() != nullptr)
        return;
    // The write below dereferences the location, so a null one has to leave here.
    if (!location)
        return;
    // Written afresh even over a file of that name that does not load: kept, it would leave the
    // game without its common preload set at every start.
    PropertySet set;
    Handle<PropertySet> parent;
    parent.SetObject(ResourceAddress(Symbol(kModuleFile)), GetTypeDescription<PropertySet>());
    // The new set holds no keys of its own: both folder lists come from the module defaults
    // through this parent, and start empty.
    set.AddParent(parent, false, false, false, false);
    GameEngine::WritePropertySetFile(*location, String(kCommonFile), set);
}

void SoundEventPreloadInterface::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    SoundSceneRole_Set(agent->GetScene(), SoundSceneRole::ePreload, agent->GetNameSymbol());
    auto* module = new SoundEventPreloadInterface(agent);
    // A refused module is deleted here, and its destructor also empties the role set above.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

Symbol SoundEventPreloadInterface::GetSceneAgentName(const Scene& scene) {
    return SoundSceneRole_Get(&scene, SoundSceneRole::ePreload);
}

// Yields the module of the agent that holds the role now. Another agent of the same scene with a
// preload module is not found this way, so its folders do not count.
SoundEventPreloadInterface* SoundEventPreloadInterface::FindForScene(const Scene& scene) {
    const Symbol name = GetSceneAgentName(scene);
    if (name.IsEmpty())
        return nullptr;
    Ptr<Agent> agent = Agent::FindAgentInScene(name, const_cast<Scene*>(&scene), false);
    return agent && agent->GetNode() != nullptr ? agent->GetNode()->GetObjData<SoundEventPreloadInterface>(Symbol())
                                                : nullptr;
}

bool SoundEventPreloadInterface::IsModuleKey(const Symbol& key) {
    return key == kPreloadCommonKey || key == kPreloadSceneKey;
}

SoundEventPreloadInterface::SoundEventPreloadInterface(Agent* agent) : mpAgent(agent) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    using Self = SoundEventPreloadInterface;
    props->AddKeyCallback(kPreloadCommonKey, MakeTypedMethodCallback(this, &Self::OnCommonFoldersChanged));
    props->AddKeyCallback(kPreloadSceneKey, MakeTypedMethodCallback(this, &Self::OnSceneFoldersChanged));
    // Brings in the lists the agent already has; through the two handlers this also marks the
    // preload list as changed.
    props->FireAllKeyCallbacks(this);
}

SoundEventPreloadInterface::~SoundEventPreloadInterface() {
    if (mpAgent) {
        SoundSceneRole_Set(mpAgent->GetScene(), SoundSceneRole::ePreload, Symbol());
        // The callbacks refer to this module and must leave the agent's set before it is gone.
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    }
    // Raised after the role is cleared, so a collection that follows no longer finds this module
    // and its folders drop out.
    SoundSystem::SetPreloadListChanged();
    mSceneFolders.ClearElements();
    mCommonFolders.ClearElements();
    mpAgent = nullptr;
}

// Adds to both arrays without emptying them or dropping duplicates, and both pointers must be
// valid. If one scene lists the common folder "a" and the next lists "a" and "b", an empty pCommon
// ends up as "a", "a", "b".
void SoundEventPreloadInterface::CollectFolders(DCArray<String>* pCommon, DCArray<String>* pScene) {
    const auto append = [](const DCArray<String>& from, DCArray<String>* pTo) {
        for (const String& folder : from)
            pTo->AddElement(folder);
    };
    for (Scene* scene : Scene::GetSceneList()) {
        // The scene list may hold null entries, and a scene without a preload agent yields no
        // module; both are passed over.
        const SoundEventPreloadInterface* module = scene != nullptr ? FindForScene(*scene) : nullptr;
        if (module == nullptr)
            continue;
        append(module->mCommonFolders, pCommon);
        append(module->mSceneFolders, pScene);
    }
}

void SoundEventPreloadInterface::OnCommonFoldersChanged(const DCArray<String>& folders) {
    // The list is stored before the notice, so whoever reacts to it reads the new folders. The
    // array is copied, as the module keeps it for later collections.
    mCommonFolders = folders;
    SoundSystem::SetPreloadListChanged();
}

void SoundEventPreloadInterface::OnSceneFoldersChanged(const DCArray<String>& folders) {
    mSceneFolders = folders;
    SoundSystem::SetPreloadListChanged();
}
