/*
 * Binds a chore's agents to the agents of a scene and keeps the playing instances updated. Create
 * attaches a new instance to a playback controller as object data, then sets its chore,
 * controller, agents and clock owner in that order, since later steps read what earlier ones
 * stored. A chore met as a resource of another goes through PlayNested, which passes its mixers to
 * the enclosing agent instance rather than to an AnimationManager. Instances stay in a global list
 * and a matching slot table from construction until their controller stops or they are destroyed,
 * and UpdateAll walks the slots.
 */
#include "animation/chores/ChoreInst.h"

#include <algorithm>
#include <vector>

#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/chores/ClipResourceFilter.h"
#include "animation/navigation/NavCam.h"
#include "containers/ListOrderSlots.h"
#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "core/callbacks/MethodImpl.h"
#include "core/console/ConsoleBase.h"
#include "core/eventlog/EventLog.h"
#include "core/memory/NeverDestroyed.h"
#include "core/memory/Prefetch.h"
#include "core/text/KeySymbols.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/streams/support/ScratchList.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "scene/base/Node.h"

namespace {

// The list is threaded through the instances' own mpPrev and mpNext. The constructor and Unlink
// are its only writers and must keep both ends and the count in step.
struct ChoreInstList {
    int32_t mCount = 0;
    ChoreInst* mpFirst = nullptr;
    ChoreInst* mpLast = nullptr;
};
ChoreInstList gChoreInstList;

// The listed instances, dense and in the list's order, for the frame's walk (instances may
// outlive the globals).
ListOrderSlots<ChoreInst>& ChoreInstSlots() {
    static NeverDestroyed<ListOrderSlots<ChoreInst>> sSlots;
    return sSlots.Get();
}

// Deeper nesting than this is taken for a loop through chores that differ only in name.
constexpr int32_t kMaxNestingDepth = 32;

using ChoreInstStopCallback = MethodOptimizedImpl<ChoreInst, void (*)(PlaybackController*)>;

// FindAgentForName completes an entry with the bottom scene's name, and derives the joined
// spelling from it: "audio_sfx_interface_" also stands for "audio_sfxInterface_".
constexpr const char* kChoreInstSoundPrefixes[] = {"audio_ambience_interface_", "audio_listener_interface_",
                                                   "audio_music_interface_", "audio_reverb_interface_",
                                                   "audio_sfx_interface_"};

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty text matches everywhere and the loop would not end.
String ChoreInstReplaceAll(String text, const String& from, const String& to) {
    for (size_t at = text.find(from); at != String::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Cuts at the last dot only: "a.b.scene" gives "a.b". A name without a dot comes back whole.
String ChoreInstWithoutExtension(const String& name) {
    const size_t dot = name.rfind('.');
    return dot == String::npos ? name : name.substr(0, dot);
}

}  // namespace

// Joins the list at its tail, before any chore or controller is set; a walk can therefore meet an
// instance with a null controller and has to check for it. The serial kept here is what Unlink
// gives back to the slot table.
ChoreInst::ChoreInst() {
    mpPrev = gChoreInstList.mpLast;
    (mpPrev != nullptr ? mpPrev->mpNext : gChoreInstList.mpFirst) = this;
    gChoreInstList.mpLast = this;
    ++gChoreInstList.mCount;
    mSlotSerial = ChoreInstSlots().Add(this);
    mbListed = true;
}

// Clear comes first, while mpChore is still set, because OnControllerStopped reads the chore's
// flags and render delay. The lock on the chore is given up last, once the agent instances built
// from it are gone.
ChoreInst::~ChoreInst() {
    Clear();
    Unlink();
    mAgentNameMap.clear();
    mpController = nullptr;
    mpChore = nullptr;
    ReleaseChore();
}

// Reached from both the controller's stop and the destructor; mbListed makes the second call do
// nothing, so the count is not lowered twice.
void ChoreInst::Unlink() {
    if (!mbListed)
        return;
    ChoreInstSlots().Remove(mSlotSerial);
    (mpPrev != nullptr ? mpPrev->mpNext : gChoreInstList.mpFirst) = mpNext;
    (mpNext != nullptr ? mpNext->mpPrev : gChoreInstList.mpLast) = mpPrev;
    mpPrev = mpNext = nullptr;
    --gChoreInstList.mCount;
    mbListed = false;
}

// Counts listed instances: one whose controller has stopped is no longer included, even if it
// still exists.
int32_t ChoreInst::GetInstanceCount() { return gChoreInstList.mCount; }

// Returns null for a null chore or controller, or when the controller does not take the instance.
// Unless `playAsGiven` is set, the chore's master cut is played in its place, if it has one.
ChoreInst* ChoreInst::Create(Chore* chore, Scene* scene, int32_t priority, const Map<String, String>* remap,
                             PlaybackController* controller, bool bindUnmatched, bool playAsGiven, uint32_t applyMask,
                             const HandleBase& transitionMap) {
    if (chore == nullptr || controller == nullptr)
        return nullptr;
    Ptr<Chore> played = playAsGiven ? Ptr<Chore>(chore) : chore->GetMasterCut();
    if (played == nullptr)
        played = Ptr<Chore>(chore);
    // The chore the caller named, not its master cut; into the current event (none opens).
    EventLog_AddSymbolData(Symbol("Create Chore"), Symbol(chore->mName), 10, eDataAppend);
    auto* instance = new ChoreInst();
    // Until the controller has taken the instance it belongs to this function, which must delete
    // it on refusal. Afterwards it must not be deleted here, as the controller refers to it.
    if (controller->AddObjData(instance, Symbol()) == nullptr) {
        delete instance;
        return nullptr;
    }
    instance->SetChore(played.Get());
    Ptr<Chore> base = played->GetBaseChore();
    // SetChore locks only the chore that is played, so a base chore other than that one is held
    // through the controller.
    if (base != nullptr && base.Get() != played.Get() && base->GetHandleObjectInfo() != nullptr)
        controller->HoldHandle(HandleBase(base->GetHandleObjectInfo()));
    instance->SetController(controller);
    // A null and an empty remap mean the same: the default remap applies. An empty map therefore
    // does not ask for "no renaming".
    const Map<String, String>& used = remap != nullptr && !remap->empty() ? *remap : Chore::GetDefaultAgentRemap();
    controller->SetName(Symbol(played->mName));
    instance->SetUpAgents(scene, used, bindUnmatched, applyMask, transitionMap);
    // Has to follow SetUpAgents: without a given scene, the owner is taken from the agents bound
    // there.
    instance->SetClockOwner(scene);
    controller->SetPriority(priority);
    controller->SetLength(played->mLength);
    // Written both ways, so that a flag already on the controller does not outlast a chore without
    // the end pause.
    played->mFlags.Test(eChoreEndPause) ? controller->mFlags.Set(ePlaybackEndPause)
                                        : controller->mFlags.Clear(ePlaybackEndPause);
    return instance;
}

// Leaves an owner that is already set alone. Otherwise the given scene is used, or else the scene
// of the first bound agent that has one; when there is none, the controller stays without an
// owner.
void ChoreInst::SetClockOwner(Scene* scene) {
    if (mpController == nullptr || mpController->GetRootOwnerObject() != nullptr)
        return;
    for (size_t i = 0; scene == nullptr && i < mAgentInsts.size(); ++i) {
        Agent* agent = mAgentInsts[i] != nullptr ? mAgentInsts[i]->GetAgent() : nullptr;
        scene = agent != nullptr ? agent->GetScene() : nullptr;
    }
    if (scene != nullptr)
        mpController->SetRootOwnerObject(scene);
}

// Drops the previous chore's lock before taking the new one, so one instance holds at most one
// lock. A chore without a handle record is kept through mpChore alone, with no lock.
void ChoreInst::SetChore(Chore* chore) {
    ReleaseChore();
    mpChore = chore;
    if (chore != nullptr && chore->GetHandleObjectInfo() != nullptr) {
        mhChore = HandleBase(chore->GetHandleObjectInfo());
        // A lock, not only a reference: the cache unloads objects whose records are unlocked,
        // and the instance reads its chore until it goes.
        mhChore.GetHandleObjectInfo()->ModifyLockCount(1);
    }
}

// Undoes the single lock of SetChore. Clearing the handle afterwards lets a repeated call find no
// record and leave the lock count as it is.
void ChoreInst::ReleaseChore() {
    if (HandleObjectInfo* record = mhChore.GetHandleObjectInfo())
        record->ModifyLockCount(-1);
    mhChore.Clear();
}

// The callback refers to this instance by plain pointer, so the controller has to be stopped
// before the instance goes; Clear sees to that. OnControllerStopped finds the callback again by
// the same object and method.
void ChoreInst::SetController(PlaybackController* controller) {
    mpController = controller;
    if (controller != nullptr)
        controller->mStopCallbacks.AddCallback(new ChoreInstStopCallback(this, &ChoreInst::OnControllerStopped));
}

namespace {

// Who plays a chore agent, when it is not the agent of that name, is traced: at level 3 for a
// remap, at level 2 for a substitute found by the name's pattern.
void ChoreInstTraceAgent(int32_t level, const String& chore, const String& name, const String& player) {
    ConsoleBase::Get().PrintfAt(level, nullptr, "Chore '%s': agent %s played by %s\n", chore.c_str(), name.c_str(),
                                player.c_str());
}

// Passes the substitute through unchanged, null included, so a lookup can be traced within its
// return statement; only a found one is logged.
Agent* ChoreInstTraceSubstitute(const String& chore, const String& name, Agent* substitute) {
    if (substitute != nullptr)
        ChoreInstTraceAgent(2, chore, name, substitute->GetName());
    return substitute;
}

}  // namespace

Agent* ChoreInst::FindAgentForName(const String& chore, const String& name, Scene* scene) {
    Agent* agent = Agent::FindAgentInScene(Symbol(name), scene, true).Get();
    if (agent != nullptr && !agent->IsReferenced())
        return agent;
    Ptr<Scene> bottom = Scene::GetBottomScene();
    if (bottom == nullptr)
        return agent;
    // From here on a matching pattern decides alone: its result replaces the referenced agent
    // found above, even when it is null.
    if (name.EndsWith(".scene"))
        return ChoreInstTraceSubstitute(chore, name, bottom->GetSceneAgent().Get());
    if (!name.StartsWith("audio_"))
        return agent;
    const String sceneName = ChoreInstWithoutExtension(bottom->mName);
    for (const char* prefixText : kChoreInstSoundPrefixes) {
        const String prefix(prefixText);
        // With "adv_office.scene" at the bottom, "audio_sfx_interface_street" is played by
        // "audio_sfx_interface_adv_office": whatever follows the prefix is dropped.
        if (name.StartsWith(prefix))
            return ChoreInstTraceSubstitute(chore, name, Agent::FindAgentInScene(Symbol(prefix + sceneName), scene, true).Get());
        const String joined = ChoreInstReplaceAll(prefix, "_interface", "Interface");
        if (name.StartsWith(joined)) {
            // The joined spelling leaves out the scene's "adv_" part: "audio_sfxInterface_" with
            // "adv_office" becomes "audio_sfxInterface_office".
            const String candidate = ChoreInstReplaceAll(joined + sceneName, "Interface_adv_", "Interface_");
            return ChoreInstTraceSubstitute(chore, name, Agent::FindAgentInScene(Symbol(candidate), scene, true).Get());
        }
    }
    return agent;
}

// Can run again on the same instance: a chore agent that already has its agent instance gets its
// resources set up anew, and no second instance is made.
void ChoreInst::SetUpAgents(Scene* scene, const Map<String, String>& remap, bool bindUnmatched, uint32_t applyMask,
                            const HandleBase& transitionMap) {
    Chore* chore = mpChore.Get();
    if (chore == nullptr)
        return;
    for (int i = 0; i < chore->GetNumAgents(); ++i) {
        Ptr<ChoreAgent> choreAgent = chore->GetAgent(i);
        if (choreAgent == nullptr)
            continue;
        if (!choreAgent->mAgentEnabledRule.IsEmpty() && !choreAgent->mAgentEnabledRule.TestConditions())
            continue;
        String name = choreAgent->mAgentName;
        // Remapping is a single step: with A to B and B to C, A is played by B, not by C.
        const auto mapped = remap.find(name);
        if (mapped != remap.end()) {
            ChoreInstTraceAgent(3, chore->mName, name, mapped->second);
            name = mapped->second;
        }
        // Tested after the remap, so mapping a chore agent to "__skip" or to an empty name leaves
        // it out of this playing.
        if (name.empty() || name == "__skip")
            continue;
        Agent* agent = FindAgentForName(chore->mName, name, scene);
        // With `bindUnmatched` or the chore agent's flag, an agent instance is made even though
        // nobody plays it; its animation then goes to no manager.
        if (agent == nullptr && !bindUnmatched && !choreAgent->mFlags.Test(eChoreAgentIsChoreAgent))
            continue;
        ChoreAgentInst* existing = nullptr;
        for (ChoreAgentInst* each : mAgentInsts)
            if (each->GetChoreAgent() == choreAgent.Get())
                existing = each;
        if (existing != nullptr) {
            existing->SetUpResources(*chore, existing->GetController());
            continue;
        }
        // AddAgentInst wants the map the other way round, from playing agent to chore name. When
        // one agent plays two chore names, only the one visited later survives the inversion.
        Map<String, String> inverted;
        for (const auto& [choreName, agentName] : remap)
            inverted[agentName] = choreName;
        ChoreAgentInst* agentInst = AddAgentInst(choreAgent, agent, inverted.empty() ? nullptr : &inverted);
        if (agent == nullptr || agentInst == nullptr)
            continue;
        AnimationManager* manager = AnimationManager::GetOrCreate(agent->GetNode());
        if (manager == nullptr)
            continue;
        manager->SetAgent(Ptr<Agent>(agent));
        manager->ApplyAnimation(mpController, &agentInst->GetAnimation(), applyMask, transitionMap);
    }
}

// Plays `chore` for just one of its agents, bound to the enclosing instance's agent and run by the
// resource's controller. False means that nothing was added to the enclosing animation.
bool ChoreInst::PlayNested(Chore& chore, const ChoreResourceContext& context) {
    ChoreAgentInst* enclosing = context.mpAgentInst;
    PlaybackController* controller = context.mpController;
    ChoreResource* resource = context.mpResource;
    if (enclosing == nullptr || controller == nullptr || resource == nullptr)
        return false;
    ChoreInst* parent = enclosing->GetChoreInst();
    int32_t depth = 0;
    // Walks outwards from the enclosing instance, which has depth 0. The same chore anywhere on
    // the way is refused, and so is any chore once a 33rd enclosing instance is reached at depth
    // 32.
    for (const ChoreInst* outer = parent; outer != nullptr; outer = outer->mpParent, ++depth) {
        if (outer->GetChore() == &chore || depth >= kMaxNestingDepth) {
            ConsolePrintf("Chore '%s' plays inside itself: it is not nested again\n", chore.mName.c_str());
            return false;
        }
    }
    if (chore.GetHandleObjectInfo() != nullptr)
        controller->HoldHandle(HandleBase(chore.GetHandleObjectInfo()));
    auto* instance = new ChoreInst();
    // Once this succeeds the controller refers to the instance, so the refusals further down
    // return without deleting it.
    if (controller->AddObjData(instance, Symbol()) == nullptr) {
        delete instance;
        return false;
    }
    instance->SetChore(&chore);
    instance->SetController(controller);
    // Must be set before AddAgentInst: the resources set up there may nest further chores, and the
    // loop check above follows this chain.
    instance->mpParent = parent;
    instance->mpClipFilter = resource->GetClipResourceFilter();

    ChoreAgent* enclosingAgent = enclosing->GetChoreAgent();
    String name = enclosingAgent != nullptr ? enclosingAgent->mAgentName : String();
    const auto* names = resource->mResourceProperties.GetKeyValue<Map<String, String>>(kSymChoreAgentNameRemap, true);
    if (names != nullptr) {
        const auto mapped = names->find(name);
        if (mapped != names->end())
            name = mapped->second;
    }
    // The name is the enclosing chore agent's, after the resource's own remap. If this chore has
    // no such agent, the default spellings are tried in turn until one is found.
    int index = chore.FindAgent(Symbol(name));
    for (const char* fallback : {"default", "Default", "DEFAULT"})
        if (index < 0)
            index = chore.FindAgent(Symbol(fallback));
    if (index < 0)
        return false;
    Ptr<ChoreAgent> choreAgent = chore.GetAgent(index);
    if (choreAgent == nullptr ||
        (!choreAgent->mAgentEnabledRule.IsEmpty() && !choreAgent->mAgentEnabledRule.TestConditions()))
        return false;
    // Bound names of the enclosing chore to chore agent names of this one.
    Map<String, String> bound;
    // If `names` maps Hero to Lead and the parent has Hero played by Bob, this stores Bob to Lead,
    // which AddAgentInst files as Lead played by Bob.
    if (parent != nullptr && names != nullptr)
        for (const auto& [outer, inner] : *names)
            bound[parent->RemapAgentName(outer, false)] = inner;
    Agent* agent = enclosing->GetAgent();
    instance->AddAgentInst(choreAgent, agent, bound.empty() ? nullptr : &bound);

    // The mixers this chore built for the agent join the enclosing agent instance's own.
    ChoreResourceContext nested = context;
    // The copy of the context keeps the resource and its controller, so the mixers are offered to
    // the enclosing instance under the same controller. A null agent also finds the instance just
    // made, since that one then has a null agent too.
    nested.mpNestedAgentInst = instance->FindAgentInst(agent);
    if (nested.mpNestedAgentInst != nullptr)
        Meta_RunOperation(eMetaOperation_AddToChoreInst, &nested.mpNestedAgentInst->GetAnimation(),
                          GetTypeDescription<Animation>(), nullptr, &nested);
    return true;
}

// `names` runs from bound agent to chore name, the reverse of mAgentNameMap, and its entries
// overwrite the chore agent's own entry on the same key. The map is filled before
// ChoreAgentInst::Create because a nested chore set up there reads it through RemapAgentName.
ChoreAgentInst* ChoreInst::AddAgentInst(const Ptr<ChoreAgent>& choreAgent, Agent* agent, const Map<String, String>* names) {
    Chore* chore = mpChore.Get();
    if (chore == nullptr || choreAgent == nullptr)
        return nullptr;
    if (agent != nullptr)
        mAgentNameMap[choreAgent->mAgentName] = agent->GetName();
    if (names != nullptr)
        for (const auto& [bound, choreName] : *names)
            mAgentNameMap[choreName] = bound;
    ChoreAgentInst* instance = ChoreAgentInst::Create(*chore, choreAgent, agent, mpController.Get(), this);
    // From here on the agent instance belongs to this list, and Clear deletes it.
    mAgentInsts.push_back(instance);
    if (agent != nullptr && agent->GetNode() != nullptr)
        PreloadAgentObjects(*agent->GetNode());
    instance->SetController(mpController.Get());
    return instance;
}

void ChoreInst::PreloadAgentObjects(Node& node) {
    // Every object on the agent's node that preloads (a mesh its textures) is asked to, for now.
    float when = 0.0f;
    // The visitor is a plain function pointer and cannot capture, so the time travels by address
    // as its user pointer. Objects without a type or a preload operation are passed over.
    node.ForEachObjData(
        +[](void* object, MetaClassDescription* type, void* user) {
            if (type == nullptr)
                return;
            if (MetaOperation preload = type->FindOperation(eMetaOperation_Preload))
                preload(object, type, nullptr, user);
        },
        &when);
}

// The innermost instance that knows the name decides, and its answer is not remapped again further
// out. An unknown name comes back unchanged.
String ChoreInst::RemapAgentName(const String& name, bool searchParents) const {
    for (const ChoreInst* instance = this; instance != nullptr; instance = searchParents ? instance->mpParent : nullptr) {
        const auto found = instance->mAgentNameMap.find(name);
        if (found != instance->mAgentNameMap.end())
            return found->second;
    }
    return name;
}

// Gives the first match; a null `agent` matches an instance that nobody plays.
ChoreAgentInst* ChoreInst::FindAgentInst(const Agent* agent) const {
    for (ChoreAgentInst* each : mAgentInsts)
        if (each->GetAgent() == agent)
            return each;
    return nullptr;
}

// Compares the name in the chore, not that of the agent playing it, which may differ after a
// remap.
ChoreAgentInst* ChoreInst::FindAgentInstByName(const Symbol& name) const {
    for (ChoreAgentInst* each : mAgentInsts)
        if (each->GetChoreAgent() != nullptr && Symbol(each->GetChoreAgent()->mAgentName) == name)
            return each;
    return nullptr;
}

void ChoreInst::Clear() {
    if (mpController != nullptr) {
        // OnControllerStopped clears mpController while the stop is processed, so a local
        // reference keeps the controller alive through both calls. The agent instances are deleted
        // only afterwards, so they still exist when the stop reaches them.
        Ptr<PlaybackController> controller = mpController;
        controller->Finish();
        PlaybackController::ProcessPendingAll();
    }
    for (ChoreAgentInst* each : mAgentInsts)
        delete each;
    mAgentInsts.clear();
    mAgentNameMap.clear();
}

void ChoreInst::OnControllerStopped(PlaybackController* controller) {
    // The chore may ask for frames without rendering after it (a cut that needs time to
    // settle), and for the navigation cameras to snap rather than ease back.
    if (mpChore != nullptr && mpChore->mRenderDelay > GameEngine::GetFrameDelay())
        GameEngine::SetFrameDelay(mpChore->mRenderDelay);
    if (mpChore != nullptr && mpChore->mFlags.Test(eChoreResetNavCamsOnExit))
        NavCam::ResetAll();
    Unlink();
    mpController = nullptr;
    // An equal callback, with the same object and method, serves to find the one SetController
    // added. It is removed through the parameter because mpController has just been cleared.
    ChoreInstStopCallback probe(this, &ChoreInst::OnControllerStopped);
    controller->mStopCallbacks.RemoveCallback(&probe);  // deletes this callback: it must come last
}

void ChoreInst::UpdateAll() {
    // Instances stopped (or destroyed) during the walk leave their places empty and are not
    // visited; those made during it take places after the walk's and are not visited either.
    // Walks may nest through the callbacks they run.
    ListOrderSlots<ChoreInst>& slots = ChoreInstSlots();
    // Opening and closing must pair up, so the loop body skips with `continue` and must not
    // return.
    slots.OpenWalk();
    const int32_t count = slots.GetPlaceCount();
    for (int32_t place = 0; place < count; ++place) {
        ChoreInst* instance = slots.GetAt(place);
        if (instance == nullptr)
            continue;
        PrefetchAhead(slots, place, count);
        PlaybackController* controller = instance->mpController.Get();
        if (controller == nullptr || !controller->IsActive())
            continue;
        // Copied first, because an update that adds an agent instance would otherwise invalidate
        // the iteration over mAgentInsts.
        ScratchList<ChoreAgentInst*> agents(int32_t(instance->mAgentInsts.size()));
        for (ChoreAgentInst* agent : instance->mAgentInsts)
            agents.Add(agent);
        for (ChoreAgentInst* agent : agents)
            agent->Update();
    }
    slots.CloseWalk();
}

void ChoreInst::PrefetchAhead(const ListOrderSlots<ChoreInst>& slots, int32_t place, int32_t count) {
    // What the walk reads of the instance a few places ahead, and of a nearer one's controller
    // and agent list: their misses overlap the updates before them. A filled place holds a live instance, so
    // the nearer one may be read.
    constexpr int32_t kFar = 8;
    constexpr int32_t kNear = 4;
    // With 20 places, place 11 prefetches for 19 and 15, place 12 only for 16, and from place 16
    // on nothing. An instance is first the far one, where only an address is formed, and four
    // places later the near one, whose controller pointer is then read.
    if (place + kFar < count)
        if (const ChoreInst* far = slots.GetAt(place + kFar))
            PrefetchForRead(&far->mpController);
    if (place + kNear < count)
        if (const ChoreInst* near = slots.GetAt(place + kNear)) {
            if (const PlaybackController* controller = near->mpController.Get())
                PrefetchForRead(&controller->mFlags);
            PrefetchForRead(near->mAgentInsts.data());
        }
}

namespace {

void DescribeChoreInst(MetaClassDescription* desc) { desc->mpLifecycle = &MetaUncopiedLifecycle<ChoreInst>::kTable; }
void DescribeChoreAgentInst(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaUncopiedLifecycle<ChoreAgentInst>::kTable;
}
// A load entry can be copied member by member and so takes the standard lifecycle; ChoreAgentInst
// deletes its copy constructor and needs the uncopied one.
void DescribeResourceLoadEntry(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaStandardLifecycle<ChoreAgentInst::ResourceLoadEntry>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ChoreInst>::Get() { return MetaBuildDescription<ChoreInst>(&DescribeChoreInst); }
MetaClassDescription* MetaTypeDescriptor<ChoreInst*>::Get() { return MetaBuildDescription<ChoreInst*>(nullptr); }
MetaClassDescription* MetaTypeDescriptor<ChoreAgentInst>::Get() {
    return MetaBuildDescription<ChoreAgentInst>(&DescribeChoreAgentInst);
}
MetaClassDescription* MetaTypeDescriptor<ChoreAgentInst::ResourceLoadEntry>::Get() {
    return MetaBuildDescription<ChoreAgentInst::ResourceLoadEntry>(&DescribeResourceLoadEntry);
}

// Asking for a description is enough to have it built. The array of load entries is a type of its
// own and is asked for separately.
void Chore_RegisterInstanceTypes() {
    GetTypeDescription<ChoreInst>();
    GetTypeDescription<ChoreAgentInst>();
    GetTypeDescription<ChoreAgentInst::ResourceLoadEntry>();
    GetTypeDescription<DCArray<ChoreAgentInst::ResourceLoadEntry>>();
}

// The step covers more than attachments, as its name has it: UpdateAll also brings the control
// curves' sync values to the controllers' current time.
void Animation_RegisterChoreInstSteps() {
    GameEngine::GetFrameSteps().Add("Chore::UpdateAgentAttachments", [] { ChoreInst::UpdateAll(); });
}
