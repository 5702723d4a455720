#pragma once
// ChoreInst: one playing of a chore on one playback controller. Creating it binds every chore
// agent to an agent of the running scenes (through the remap and the special names below),
// gives each bound chore agent a ChoreAgentInst and hands that instance's animation to the
// agent's AnimationManager under the controller. The controller owns the instance (object
// data under the empty name); when it stops, the instance leaves the global list and drops
// its reference to the controller.
//
// Special agent names: "__skip" binds nothing; a name ending in ".scene" stands for the bottom
// scene's scene agent; names beginning with a sound-interface prefix
// ("audio_sfx_interface_" ...) stand for that interface agent of the bottom scene
// (prefix + the scene's name without extension).
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "containers/Map.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "resource/handles/Handle.h"
#include "script/runtime/PlaybackController.h"

template <class T>
class ListOrderSlots;

class Agent;
class Chore;
class ChoreAgent;
class ChoreAgentInst;
class Node;
class Scene;
struct ChoreResourceContext;
struct PerAgentClipResourceFilter;

class ChoreInst {
public:
    ChoreInst();
    ChoreInst(const ChoreInst&) = delete;
    ChoreInst& operator=(const ChoreInst&) = delete;
    ~ChoreInst();

    // Plays `chore` (its master cut unless `playAsGiven`) on `controller`: the new instance
    // becomes the controller's object data; the controller gets the chore's name, `priority`,
    // the chore's length and the end-pause flag exactly when the chore has it. `remap` (chore
    // agent name to agent name) is used when it is given and not empty, else the default
    // remap. The agents' mixers blend its values through `transitionMap` (none when empty).
    // Null without a chore or controller.
    static ChoreInst* Create(Chore* chore, Scene* scene, int32_t priority, const Map<String, String>* remap,
                             PlaybackController* controller, bool bindUnmatched, bool playAsGiven,
                             uint32_t applyMask, const HandleBase& transitionMap = HandleBase());

    // Plays `chore` as a resource of an enclosing chore (`context`: the enclosing agent
    // instance, the resource and its controller): the chore agent of the enclosing agent's name
    // (after the resource's "Chore- Agent Name Remap", else "default", "Default", "DEFAULT")
    // is bound to the same agent under the resource controller, and the mixers it builds
    // become values of the enclosing agent instance. A chore already playing in the enclosing
    // chain (nested in itself, or two chores in each other) is refused with a console line:
    // it would nest without end. False when nothing was played.
    static bool PlayNested(Chore& chore, const ChoreResourceContext& context);

    void SetChore(Chore* chore);
    Chore* GetChore() const { return mpChore.Get(); }
    void SetController(PlaybackController* controller);
    PlaybackController* GetController() const { return mpController.Get(); }
    // The controller runs on the clock of `scene`, else of the first bound agent's scene, so
    // that "Scene Time Scale" reaches it; a controller that has an owner keeps it.
    void SetClockOwner(Scene* scene);
    void SetUpAgents(Scene* scene, const Map<String, String>& remap, bool bindUnmatched, uint32_t applyMask,
                     const HandleBase& transitionMap = HandleBase());
    ChoreAgentInst* AddAgentInst(const Ptr<ChoreAgent>& choreAgent, Agent* agent, const Map<String, String>* names);
    // The agent `name` is bound to here (or, with `searchParents`, in an enclosing instance);
    // the name itself when none maps it.
    String RemapAgentName(const String& name, bool searchParents) const;
    ChoreAgentInst* FindAgentInst(const Agent* agent) const;
    ChoreAgentInst* FindAgentInstByName(const Symbol& name) const;
    const std::vector<ChoreAgentInst*>& GetAgentInsts() const { return mAgentInsts; }
    // Finishes a controller still held, then deletes the agent instances.
    void Clear();
    void OnControllerStopped(PlaybackController* controller);

    // The chore step of the frame: the agent instances of every instance whose controller is
    // active. Instances stopped during the walk are skipped.
    static void UpdateAll();
    static int32_t GetInstanceCount();

    Map<String, String> mAgentNameMap;
    ChoreInst* mpParent = nullptr;
    // The agents and resources a nested chore may play (its linked resource's filter); not owned.
    const PerAgentClipResourceFilter* mpClipFilter = nullptr;

private:
    // The agent playing chore agent `name` (after the remap) of the chore named `chore`, with
    // the special names applied.
    static Agent* FindAgentForName(const String& chore, const String& name, Scene* scene);
    static void PrefetchAhead(const ListOrderSlots<ChoreInst>& slots, int32_t place, int32_t count);
    // Asks every object on a newly bound agent's node to preload (operation 54, no delay).
    static void PreloadAgentObjects(Node& node);
    void Unlink();
    // Unlocks and lets go of the chore's record.
    void ReleaseChore();

    Ptr<Chore> mpChore;
    HandleBase mhChore;  // holds and locks the chore's record (and so the chore) while it plays
    Ptr<PlaybackController> mpController;
    std::vector<ChoreAgentInst*> mAgentInsts;  // owned, in order of creation
    bool mbListed = false;
    uint64_t mSlotSerial = 0;  // its place in the dense copy of the list
    ChoreInst* mpPrev = nullptr;
    ChoreInst* mpNext = nullptr;
};

KV_META_CLASS_NAME(ChoreInst)
KV_META_DECLARE_TYPE(ChoreInst)
// A member that points at a chore instance ("class ChoreInst * __ptr64"): a plain pointer, no
// members, operations or lifecycle.
KV_META_DECLARE_TYPE(ChoreInst*)

// Adds the frame step "Chore::UpdateAgentAttachments" (the chore instances' step).
void Animation_RegisterChoreInstSteps();

// Describes ChoreInst, ChoreAgentInst and ChoreAgentInst::ResourceLoadEntry: no members, the
// lifecycle only. A copy made through a description is an empty instance: an instance's
// agents, controller callbacks and mixers belong to one playing and cannot be shared.
void Chore_RegisterInstanceTypes();
