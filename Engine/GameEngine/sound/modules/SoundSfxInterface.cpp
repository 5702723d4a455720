/*
 * Marks an agent as its scene's sound-effects agent and does nothing else at run time. SetupAgent
 * writes the role name and stores a module on the node; that module's destructor clears the name
 * again. No key callbacks are registered.
 */
#include "sound/modules/SoundSfxInterface.h"

#include "app/prefs/PrefsSave.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/world/Agent.h"
#include "sound/modules/SoundSceneRoles.h"

namespace {

void DescribeSfxInterface(MetaClassDescription* desc) { desc->mpLifecycle = &AgentModuleLifecycle<SoundSfxInterface>::kTable; }

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SoundSfxInterface>::Get() {
    return MetaBuildDescription<SoundSfxInterface>(&DescribeSfxInterface);
}

void SoundSfxInterface::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    // The set is saved although it is empty: agents inherit it by file, and SetupAgent recognises
    // them by that parent.
    PropertySet defaults;
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void SoundSfxInterface::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    SoundSceneRole_Set(agent->GetScene(), SoundSceneRole::eSfx, agent->GetNameSymbol());
    auto* module = new SoundSfxInterface(agent);
    // Deleting a module the node did not take also empties the role name written above.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

Symbol SoundSfxInterface::GetSceneAgentName(const Scene& scene) { return SoundSceneRole_Get(&scene, SoundSceneRole::eSfx); }

SoundSfxInterface::~SoundSfxInterface() {
    if (mpAgent != nullptr)
        SoundSceneRole_Set(mpAgent->GetScene(), SoundSceneRole::eSfx, Symbol());
}
