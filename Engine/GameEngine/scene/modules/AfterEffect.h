#pragma once
// The after-effect agent module: an agent whose property set inherits
// "module_after_effect.prop" gets a record with one flag, mSelectable, mirrored from the key
// "Selectable" and set directly by the rendering script functions. Every live record is on one
// list, newest last. Main thread only.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;

class AfterEffect {
public:
    static constexpr const char* kModuleFile = "module_after_effect.prop";

    // The module defaults: "Selectable" false.
    static void CreateModuleProps(PropertySet& set);
    // Writes the defaults as "module_after_effect.prop" into `location`.
    static void WriteModuleDefaults(Ptr<ResourceConcreteLocation>& location);
    // The attach routine: a record for `agent` when its property set inherits `moduleSet`.
    static void AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The agent's record (object data of its node under the empty name), or null.
    static AfterEffect* FindForAgent(const Agent* agent);

    // The list of live records, oldest first.
    static AfterEffect* GetFirst();
    AfterEffect* GetNext() const { return mpNext; }
    static int32_t GetCount();

    // Links the record at the tail of the list.
    AfterEffect();
    // Removes its callbacks from the agent's property set and leaves the list.
    ~AfterEffect();
    AfterEffect(const AfterEffect&) = delete;
    AfterEffect& operator=(const AfterEffect&) = delete;

    Agent* GetAgent() const { return mpAgent.Get(); }

    bool mSelectable = false;

private:
    void SetAgent(Agent* agent);
    void OnSelectable(const bool& value) { mSelectable = value; }

    AfterEffect* mpPrev = nullptr;
    AfterEffect* mpNext = nullptr;
    Ptr<Agent> mpAgent;
};

KV_META_CLASS_NAME(AfterEffect)
KV_META_DECLARE_TYPE(AfterEffect)
