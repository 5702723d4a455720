/*
 * Gives an agent a path-following record on its node and keeps the fields in step with the agent's
 * properties. CreateForAgent checks inheritance, hands the new module to the node and only then
 * calls SetAgent, which registers the key callbacks and fires them so the fields start from the
 * current values. FindForAgent looks the module up under the same empty name, and the destructor
 * takes the callbacks off again.
 */
#include "scene/modules/PathTo.h"

#include "app/prefs/PrefsSave.h"
#include "core/text/String.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/PointerTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"

namespace {

const Symbol kEnablePathToKey("Enable Path To (script-enforced)");
const Symbol kEnablePathingKey("Enable Pathing");
const Symbol kDistanceTraveledKey("Distance Traveled");
const Symbol kMaxPathLengthKey("Max Path Length");
const Symbol kWalkRadiusKey("Walk Radius");
const Symbol kUseDirectionKey("Use Direction");

// Each Add call needs a record of its own, so describing another field means enlarging sMembers as
// well as using a new index.
void DescribePathTo(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &AgentModuleLifecycle<PathTo>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mpAgent", KV_META_OFFSET_OF(PathTo, mpAgent), GetTypeDescription<Ptr<PtrBase>>());
    members.Add(sMembers[1], "mEnablePathing", KV_META_OFFSET_OF(PathTo, mEnablePathing), GetTypeDescription<bool>());
    members.Add(sMembers[2], "mDistanceTraveled", KV_META_OFFSET_OF(PathTo, mDistanceTraveled),
                GetTypeDescription<float>());
    members.Add(sMembers[3], "mMaxPathLength", KV_META_OFFSET_OF(PathTo, mMaxPathLength), GetTypeDescription<float>());
    members.Add(sMembers[4], "mRadius", KV_META_OFFSET_OF(PathTo, mRadius), GetTypeDescription<float>());
    members.Add(sMembers[5], "mUseDir", KV_META_OFFSET_OF(PathTo, mUseDir), GetTypeDescription<Vector3>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<PathTo>::Get() {
    return MetaBuildDescription<PathTo>(&DescribePathTo);
}

void PathTo::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kEnablePathToKey, true);
    set.SetKeyValue(kEnablePathingKey, true);
    set.SetKeyValue(kDistanceTraveledKey, 0.0f);
    set.SetKeyValue(kMaxPathLengthKey, 1000.0f);
    set.SetKeyValue(kWalkRadiusKey, 0.5f);
    set.SetKeyValue(kUseDirectionKey, Vector3(0.0f, 0.0f, 1.0f));
}

void PathTo::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void PathTo::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* module = new PathTo();
    // The node has to accept the module before any callback exists. On a null result the module
    // still belongs to this function, and deleting it finds a null mpAgent, so the destructor
    // leaves the property set alone.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr) {
        delete module;
        return;
    }
    module->SetAgent(agent);
}

PathTo* PathTo::FindForAgent(const Agent* agent) {
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    return agent->GetNode()->GetObjData<PathTo>(Symbol());
}

PathTo::~PathTo() {
    // The callbacks are bound to this object, so they must leave the property set before the
    // object is gone. Without an agent or a property set the step is skipped.
    if (Agent* agent = mpAgent.Get())
        if (PropertySet* props = agent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    mpAgent = nullptr;
}

void PathTo::SetAgent(Agent* agent) {
    mpAgent = agent;
    PropertySet* props = agent->GetAgentProperties();
    if (props == nullptr)
        return;
    props->AddKeyCallback(kEnablePathingKey, MakeTypedMethodCallback(this, &PathTo::OnEnablePathing));
    props->AddKeyCallback(kDistanceTraveledKey, MakeTypedMethodCallback(this, &PathTo::OnDistanceTraveled));
    props->AddKeyCallback(kMaxPathLengthKey, MakeTypedMethodCallback(this, &PathTo::OnMaxPathLength));
    props->AddKeyCallback(kWalkRadiusKey, MakeTypedMethodCallback(this, &PathTo::OnWalkRadius));
    props->AddKeyCallback(kUseDirectionKey, MakeTypedMethodCallback(this, &PathTo::OnUseDirection));
    // Firing comes after the last registration so that no key is missed. An agent that keeps the
    // module defaults thereby goes from a path length of 0 to 1000 at once.
    props->FireAllKeyCallbacks(this);
}
