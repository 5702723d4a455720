#pragma once
// Trigger volumes. An agent whose property set inherits "module_trigger.prop" (whose parent is
// the selectable module's set) gets a Trigger: once a frame it tests the selection volumes of
// the other agents of its scene, or of the one agent its "Trigger Target Name" names, against
// its own agent's volume. An agent that starts to overlap is recorded as inside and the
// Entered callback runs; one that stops overlapping or is hidden leaves and Exited runs.
//
// Callbacks are global script functions: the names in "Trigger Entered Callback" and "Trigger
// Exited Callback", called with the entering agent and the trigger's agent (only the trigger's
// agent when a target is named); with an empty name, the function "<agent>Entered<trigger
// agent>" (or "...Exited..."), called with no arguments, when it exists.
//
// A callback runs at the test that finds its crossing, so the tests after it (of the same
// trigger and of the later ones) see what it changed; one that destroys agents, selectables or
// triggers ends the tests of what it destroyed. A trigger tests only the selectables that the
// broad phase (TriggerBroadPhase) finds near it and those inside it, in the list's order: the
// same crossings as testing every one. Main thread only.
#include <cstdint>
#include <vector>

#include "containers/List.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "scene/modules/Selectable.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;
struct Vector3;

class Trigger {
public:
    // Joins the end of the trigger list, enabled, with no agent.
    Trigger();
    // A copy keeps the agent, the inside list, the callbacks and the switch, and joins the
    // end of the trigger list with links of its own (it registers no key callbacks).
    Trigger(const Trigger& other);
    Trigger& operator=(const Trigger&) = delete;
    // Removes its key callbacks and leaves the list.
    ~Trigger();

    // Takes `agent`, registers the four key callbacks on its property set and loads their
    // current values.
    void SetAgent(Agent* agent);
    // The trigger's test of one frame, each crossing's callback run as it is found. False when
    // a callback destroyed the trigger (then nothing of it may be touched).
    bool Update();
    // Tests candidate `candidate` against the trigger's own volume `own`, updating the inside
    // list: 1 when it entered, -1 when it left, 0 otherwise. The caller runs the callback.
    int TestSelectable(const Selectable& own, Selectable& candidate);
    // Runs the Entered or Exited callback of `candidate`'s agent.
    void CallCallback(Selectable& candidate, bool entered);
    // Takes `selectable` out of the inside list without a callback; false when it was not in.
    bool RemoveFromInside(const Selectable* selectable);
    bool IsInside(const Selectable* selectable) const;

    // The trigger list, oldest first.
    static Trigger* GetFirst();
    Trigger* GetNext() const { return mpNext; }
    static int32_t GetCount();
    // The agent's trigger (object data of its node under the empty name), or null.
    static Trigger* FindForAgent(const Agent* agent);
    // A selectable going away leaves every inside list, without callbacks.
    static void OnSelectableRemoved(const Selectable* selectable);
    // The triggers whose inside list holds `selectable`.
    static std::vector<Trigger*> InsideHolders(const Selectable* selectable);

    Agent* GetAgent() const { return mpAgent.Get(); }
    const List<Ptr<Selectable>>& GetInside() const { return mInside; }

    String mEnteredCallback;
    String mExitedCallback;
    String mTargetName;
    bool mbEnabled = true;

private:
    void Link();
    void Unlink();
    void OnEnteredCallback(const String& value) { mEnteredCallback = value; }
    void OnExitedCallback(const String& value) { mExitedCallback = value; }
    void OnTargetName(const String& value) { mTargetName = value; }
    void OnEnabled(const bool& value) { mbEnabled = value; }

    Trigger* mpPrev = nullptr;
    Trigger* mpNext = nullptr;
    Ptr<Agent> mpAgent;
    List<Ptr<Selectable>> mInside;  // in order of entry
};

// The module's entry points that the engine calls.
namespace TriggerModule {

inline constexpr const char* kModuleFile = "module_trigger.prop";

// The defaults, in table order: "Game Selectable", "Selection Color", "Extents Max",
// "Extents Min", the three callback texts and "Trigger Enabled"; the parent
// "module_selectable.prop" is added by handle.
void CreateModuleProps(PropertySet& set);
// Writes the defaults as "module_trigger.prop" into `location`.
void CreateDefaultProperties(Ptr<ResourceConcreteLocation>& location);
// The attach routine: a trigger for `agent` when its property set inherits `moduleSet`.
void AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
// The agent's selectable leaves the inside list of every other agent's trigger, without
// callbacks.
void OnAgentRemoved(Agent* agent);
// Every inside list emptied without callbacks (all scenes removed).
void ResetAll();
// The frame's test of every trigger in creation order, then the crossings' callbacks. (The
// frame loop runs its step only in frames whose game time is positive.)
void UpdateAll();
// The frame step and the removal hook.
void RegisterEngineSteps();

}  // namespace TriggerModule

// The even-odd crossing test of `point` against the polygon of `count` vertices, in the x-y
// plane (z ignored).
bool IsPointInPolygon2D(int32_t count, const Vector3* vertices, const Vector3& point);

KV_META_CLASS_NAME(Trigger)
KV_META_DECLARE_TYPE(Trigger)
