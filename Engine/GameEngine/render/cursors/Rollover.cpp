/*
 * Keeps the cursor property set that an agent names locked for as long as the agent names it.
 * Register installs SetupAgent as the attach routine, which makes a Rollover for an agent
 * inheriting the module set and hands it to the agent's node. From then on the key callback set up
 * in Attach drives SetCursorProps, and a lock taken there is given back by the next change or by
 * the destructor.
 */
#include "render/cursors/Rollover.h"

#include "app/prefs/ModulePropertySets.h"
#include "app/prefs/PrefsSave.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "core/math/colour/Color.h"
#include "core/text/String.h"
#include "render/mesh/data/D3DMesh.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"

namespace {

const Symbol kRolloverCursorPropsKey("Rollover Cursor Props");
const Symbol kRolloverMeshKey("Rollover Mesh");
const Symbol kRolloverTextKey("Rollover Text");
const Symbol kRolloverTextColorKey("Rollover Text Color");
const Symbol kRolloverBackgroundKey("Rollover Text Background Color");

// Made only by its attach routine: a copy through the description would hold a lock and a
// key handler it never took.
void DescribeRollover(MetaClassDescription* desc) { desc->mpLifecycle = &AgentModuleLifecycle<Rollover>::kTable; }

// A handle without object info is skipped for +1 and -1 alike, so empty handles keep the lock
// count balanced.
void AddRolloverLock(const Handle<PropertySet>& handle, int32_t delta) {
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->ModifyLockCount(delta);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Rollover>::Get() { return MetaBuildDescription<Rollover>(&DescribeRollover); }

void Rollover::BuildModuleProps(PropertySet& set) {
    set.SetKeyValue(kRolloverCursorPropsKey, Handle<PropertySet>());
    set.SetKeyValue(kRolloverMeshKey, Handle<D3DMesh>());
    set.SetKeyValue(kRolloverTextKey, String());
    set.SetKeyValue(kRolloverTextColorKey, Color(0.0f, 0.0f, 0.0f, 1.0f));
    set.SetKeyValue(kRolloverBackgroundKey, Color(0.0f, 0.0f, 0.0f, 1.0f));
}

void Rollover::WriteModuleProps(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    BuildModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void Rollover::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* module = new Rollover();
    module->Attach(agent);
    // A null result means the node did not take the object, so it is still owned here; deleting it
    // also undoes the callback and lock that Attach set up.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

void Rollover::Register() {
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &Rollover::SetupAgent);
}

Rollover::~Rollover() {
    // The callback is bound to this object and would be called on freed memory if it outlived it.
    if (mpAgent)
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    AddRolloverLock(mhCursorProps, -1);
    mhCursorProps = Handle<PropertySet>();
    mpAgent = nullptr;
}

void Rollover::Attach(Agent* agent) {
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    // Of the module's five keys only this one is followed here.
    props->AddKeyCallback(kRolloverCursorPropsKey, MakeTypedMethodCallback(this, &Rollover::SetCursorProps));
    // Runs SetCursorProps with the value already present, so the handle is filled before its
    // object is loaded below.
    props->FireAllKeyCallbacks(this);
    if (HandleObjectInfo* info = mhCursorProps.GetHandleObjectInfo())
        info->GetHandleObject();  // stamps its use and loads it
}

void Rollover::SetCursorProps(const Handle<PropertySet>& props) {
    // The unlock needs the old handle, so it comes before the handle is replaced.
    AddRolloverLock(mhCursorProps, -1);
    mhCursorProps = Handle<PropertySet>();
    mhCursorProps = props;
    AddRolloverLock(mhCursorProps, 1);
}
