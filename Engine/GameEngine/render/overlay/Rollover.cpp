/*
 * Ties the lifetime of a cursor property set to an agent. SetupAgent puts a Rollover into the
 * object data of a qualifying agent's node; Attach registers SetCursorProps on the agent's key and
 * fires it once, and later changes of the key arrive through that same handler. The lock count is
 * the shared state to keep balanced: the copy constructor adds one, the handler moves it and the
 * destructor drops it.
 */
#include "render/overlay/Rollover.h"

#include "app/prefs/PrefsSave.h"
#include "core/math/colour/Color.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/data/D3DMesh.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"

namespace rolloverdesc {

// Made only by the attach routine; the copy is the class's own.
void* CreateRollover() { return new Rollover(); }
void DeleteRollover(void* object) { delete static_cast<Rollover*>(object); }
void ConstructRollover(void* object) { new (object) Rollover(); }
void CopyRollover(void* object, const void* source) { new (object) Rollover(*static_cast<const Rollover*>(source)); }
void DestroyRollover(void* object) { static_cast<Rollover*>(object)->~Rollover(); }
constexpr MetaLifecycleTable kLifecycle{&CreateRollover,  &DeleteRollover, &ConstructRollover,
                                        &CopyRollover,    &DestroyRollover, nullptr};

void DescribeRollover(MetaClassDescription* desc) { desc->mpLifecycle = &kLifecycle; }

// A handle that names nothing has no info, so locking and unlocking it both do nothing; callers
// pass empty handles without a check.
void Lock(const HandleBase& handle, int32_t delta) {
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->ModifyLockCount(delta);
}

}  // namespace rolloverdesc

MetaClassDescription* MetaTypeDescriptor<Rollover>::Get() {
    return MetaBuildDescription<Rollover>(&rolloverdesc::DescribeRollover);
}

// The extra lock pairs with the one the copy's own destructor drops. No key callback is registered
// for the copy.
Rollover::Rollover(const Rollover& other) : mpAgent(other.mpAgent), mhCursorProps(other.mhCursorProps) {
    rolloverdesc::Lock(mhCursorProps, 1);
}

Rollover::~Rollover() {
    // The registered callback holds `this`, so it has to leave the agent's set before the object's
    // memory goes.
    if (mpAgent)
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    // Unlock comes before Clear: the count is reached through the handle, and an emptied handle no
    // longer leads to it.
    rolloverdesc::Lock(mhCursorProps, -1);
    mhCursorProps.Clear();
    mpAgent = nullptr;
}

void Rollover::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kKeyCursorProps, Handle<PropertySet>());
    set.SetKeyValue(kKeyMesh, Handle<D3DMesh>());
    set.SetKeyValue(kKeyText, String());
    set.SetKeyValue(kKeyTextColor, Color(0.0f, 0.0f, 0.0f, 1.0f));
    set.SetKeyValue(kKeyTextBackgroundColor, Color(0.0f, 0.0f, 0.0f, 1.0f));
}

void Rollover::WriteModuleProps(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void Rollover::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || agent->GetNode() == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* rollover = new Rollover();
    // Attach runs before the node takes ownership. If AddObjData answers null, the delete below
    // undoes it all, since the destructor removes the callback and the lock.
    rollover->Attach(agent);
    if (agent->GetNode()->AddObjData(rollover, Symbol()) == nullptr)
        delete rollover;
}

void Rollover::Attach(Agent* agent) {
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    // Registered before firing, so that the firing reaches SetCursorProps with the key's present
    // value.
    props->AddKeyCallback(kKeyCursorProps, MakeTypedMethodCallback(this, &Rollover::SetCursorProps));
    props->FireAllKeyCallbacks(this);
    if (HandleObjectInfo* info = mhCursorProps.GetHandleObjectInfo())
        info->GetHandleObject();  // this frame's use, loading the set when it is not in
}

void Rollover::SetCursorProps(const Handle<PropertySet>& props) {
    rolloverdesc::Lock(mhCursorProps, -1);
    mhCursorProps.Clear();
    mhCursorProps.SetObject(props.GetHandleObjectInfo());
    rolloverdesc::Lock(mhCursorProps, 1);
}
