#pragma once
// The rollover agent module: marks an agent that reacts when a cursor rolls over it. Its
// module set "module_rollover.prop" holds a cursor property set, a mesh, a text and two
// colours; the per-agent Rollover object keeps the agent's "Rollover Cursor Props" set loaded
// and locked (one lock) while the agent names it, so that a cursor rolling onto the agent can
// take its appearance from it (GameCursor::RollOn). Main thread only.
#include "core/base/Ptr.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;

class Rollover {
public:
    static constexpr const char* kModuleFile = "module_rollover.prop";

    // The module set's five keys with their defaults (empty handles and text, black opaque
    // colours), saved under the module name (only what a stored file lacks).
    static void BuildModuleProps(PropertySet& set);
    static void WriteModuleProps(Ptr<ResourceConcreteLocation>& location);
    // The module's attach routine: an agent whose set inherits the module set gets a Rollover
    // as object data under the empty name.
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // Installs the attach routine (start-up).
    static void Register();

    Rollover() = default;
    Rollover(const Rollover&) = delete;
    Rollover& operator=(const Rollover&) = delete;
    // Removes the key handler, gives the lock back and lets the agent go.
    ~Rollover();

    // Follows the agent's "Rollover Cursor Props" (fired once now) and loads the named set.
    void Attach(Agent* agent);
    // Moves the lock from the old set to `props` (the same set again: one unlock, one lock).
    void SetCursorProps(const Handle<PropertySet>& props);
    const Handle<PropertySet>& GetCursorProps() const { return mhCursorProps; }
    Agent* GetAgent() const { return mpAgent.Get(); }

private:
    Ptr<Agent> mpAgent;
    Handle<PropertySet> mhCursorProps;
};

KV_META_CLASS_NAME(Rollover)
KV_META_DECLARE_TYPE(Rollover)
