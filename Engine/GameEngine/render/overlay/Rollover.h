#pragma once
// The rollover module: an agent whose property set inherits "module_rollover.prop" reacts when
// the pointer rolls over it (a text with its colours, a swapped mesh, a cursor property set).
// The agent's Rollover keeps its "Rollover Cursor Props" set loaded and holds one lock on it
// while it names one, so the object cache never unloads it; the rest of the keys are read by
// the cursor and script code. Main thread only.
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;

class Rollover {
public:
    static constexpr const char* kModuleFile = "module_rollover.prop";
    static constexpr Symbol kKeyCursorProps{"Rollover Cursor Props"};
    static constexpr Symbol kKeyMesh{"Rollover Mesh"};
    static constexpr Symbol kKeyText{"Rollover Text"};
    static constexpr Symbol kKeyTextColor{"Rollover Text Color"};
    static constexpr Symbol kKeyTextBackgroundColor{"Rollover Text Background Color"};

    Rollover() = default;
    // The copy keeps the agent and the cursor set, with a lock of its own on the set.
    Rollover(const Rollover& other);
    Rollover& operator=(const Rollover&) = delete;
    // Lets go of the agent's key callbacks, the lock and the handle.
    ~Rollover();

    // The five keys with their defaults (empty handles and text, black opaque colours).
    static void CreateModuleProps(PropertySet& set);
    // Writes (or merges into) "module_rollover.prop" of `location`.
    static void WriteModuleProps(Ptr<ResourceConcreteLocation>& location);
    // The module's attach routine: a Rollover in the agent's object data when its set inherits
    // `moduleSet` (parents' parents included); nothing otherwise.
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    // Follows the agent's "Rollover Cursor Props" (the handler runs once now with its value)
    // and loads the set it names.
    void Attach(Agent* agent);
    // The key's handler: the lock moves from the old set to the new one (none for empty).
    void SetCursorProps(const Handle<PropertySet>& props);

    const Handle<PropertySet>& GetCursorProps() const { return mhCursorProps; }
    Agent* GetAgent() const { return mpAgent.Get(); }

private:
    Ptr<Agent> mpAgent;
    Handle<PropertySet> mhCursorProps;
};

KV_META_CLASS_NAME(Rollover)
KV_META_DECLARE_TYPE(Rollover)
