#include "script_api/world/logic/ScriptChoreFunctions.h"

#include <lua.hpp>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "containers/Map.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptThread.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"
#include "script_api/world/logic/ScriptChoreEditFunctions.h"

/// Playing chores (.chore files: timed animations, sounds and property keys on named agents) and
/// reading or adjusting a loaded chore. A chore argument is its name (".chore" is added when the
/// name has no extension), a symbol or a handle. `ChorePlay` starts one and gives its playback
/// controller; `ChorePlayAndWait` blocks a script thread until it ends; pairs of names play the
/// chore's agents on other agents, and `ChoreSetAgentRemap` sets the pairs used when none are
/// given. The editing functions change the loaded chore itself, for every later play, until it is
/// loaded again.
KV_SCRIPT_LIBRARY(gScriptLibrary_Chores, nullptr);

namespace {

constexpr int32_t kChoreScriptDefaultPriority = 100;
constexpr int32_t kChoreScriptPausePriority = 9999999;

// The chore of argument `index`, loaded; null for anything that names no loadable chore.
Chore* ChoreScriptArgument(lua_State* L, int index) {
    Handle<Chore> handle = ScriptWorldArguments::ToResourceHandle<Chore>(L, index);
    return handle.GetObject();
}

// Text of argument `index`: numbers as their text, anything else but text empty.
String ChoreScriptText(lua_State* L, int index) {
    const char* text = lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER ? lua_tolstring(L, index, nullptr)
                                                                                            : nullptr;
    return text != nullptr ? String(text) : String();
}

// The pairs (first, first + 1), (first + 2, first + 3) ... up to the argument count `n`; a
// trailing single argument is ignored; a later pair replaces an earlier one of the same key.
Map<String, String> ChoreScriptPairs(lua_State* L, int first, int n) {
    Map<String, String> pairs;
    for (int i = first; i < n; i += 2)
        pairs[ChoreScriptText(L, i)] = ChoreScriptText(L, i + 1);
    return pairs;
}

// Plays `chore` on a new controller; null when no instance was made.
Ptr<PlaybackController> ChoreScriptPlay(Chore* chore, int32_t priority, const Map<String, String>& remap) {
    Ptr<PlaybackController> controller(new PlaybackController());
    if (ChoreInst::Create(chore, nullptr, priority, remap.empty() ? nullptr : &remap, controller.Get(), false, false,
                          0xFFFFFFFFu) == nullptr)
        return nullptr;
    controller->Play();
    controller->mFlags.Clear(ePlaybackLooping);
    return controller;
}

// ChorePlay(chore [, priority [, agent pairs ...]]): the controller, or nil without a chore.
int luaChorePlay(lua_State* L) {
    const int n = lua_gettop(L);
    Chore* chore = ChoreScriptArgument(L, 1);
    if (chore == nullptr) {
        lua_settop(L, 0);
        lua_pushnil(L);
        return 1;
    }
    // Truncated toward zero, held to the int32 range.
    const int32_t priority = n < 2 ? kChoreScriptDefaultPriority : ScriptManager::ToInt32(L, 2);
    const Map<String, String> remap = n < 4 ? Map<String, String>() : ChoreScriptPairs(L, 3, n);
    lua_settop(L, 0);
    Ptr<PlaybackController> controller = ChoreScriptPlay(chore, priority, remap);
    ScriptManager::PushValue(L, controller.Get(), controller != nullptr ? GetTypeDescription<PlaybackController>() : nullptr);
    return 1;
}

// ChorePlayAndWait(as ChorePlay): the calling thread waits until the controller ends.
int luaChorePlayAndWait(lua_State* L) {
    {
        const int n = lua_gettop(L);
        Chore* chore = ChoreScriptArgument(L, 1);
        const int32_t priority = n < 2 ? kChoreScriptDefaultPriority : ScriptManager::ToInt32(L, 2);
        const Map<String, String> remap = n < 4 || chore == nullptr ? Map<String, String>() : ChoreScriptPairs(L, 3, n);
        lua_settop(L, 0);
        if (chore == nullptr)
            return 0;
        Ptr<PlaybackController> controller = ChoreScriptPlay(chore, priority, remap);
        if (controller == nullptr)
            return 0;
        if (ScriptThread* thread = ScriptManager::GetCurrentThread(L))
            thread->WaitOnController(controller);
    }
    // Lua leaves by a long jump: nothing with a destructor may be alive here.
    return ScriptManager::YieldForWait(L, "ChorePlayAndWait");
}

// ChoreGoToPauseAndKill(chore, time [, agent pairs ...]): poses the agents at `time` for one
// update, then the chore finishes.
int luaChoreGoToPauseAndKill(lua_State* L) {
    const int n = lua_gettop(L);
    Chore* chore = ChoreScriptArgument(L, 1);
    const float time = static_cast<float>(lua_tonumber(L, 2));
    const Map<String, String> remap = n < 4 || chore == nullptr ? Map<String, String>() : ChoreScriptPairs(L, 3, n);
    lua_settop(L, 0);
    if (chore == nullptr)
        return 0;
    Ptr<PlaybackController> controller(new PlaybackController());
    if (ChoreInst::Create(chore, nullptr, kChoreScriptPausePriority, remap.empty() ? nullptr : &remap, controller.Get(),
                          false, false, 0xFFFFFFFFu) == nullptr)
        return 0;
    controller->SetPlaying(true);
    controller->SetTime(time);
    controller->Play();
    controller->mFlags.Set(ePlaybackPendingFinish);
    return 0;
}

// ChoreSetAgentRemap(agent pairs ...): replaces the default agent remap; an odd count or none
// empties it.
int luaChoreSetAgentRemap(lua_State* L) {
    const int n = lua_gettop(L);
    const Map<String, String> remap = n % 2 == 0 ? ChoreScriptPairs(L, 1, n + 1) : Map<String, String>();
    lua_settop(L, 0);
    Chore::SetDefaultAgentRemap(remap);
    return 0;
}

}  // namespace

bool ScriptChoreFunctions_PushChoreOf(lua_State* L, PlaybackController* controller) {
    ChoreInst* instance = controller != nullptr ? controller->GetObjData<ChoreInst>(Symbol()) : nullptr;
    Chore* chore = instance != nullptr ? instance->GetChore() : nullptr;
    if (chore == nullptr || chore->GetHandleObjectInfo() == nullptr)
        return false;
    ScriptManager::PushHandle(L, HandleBase(chore->GetHandleObjectInfo()));
    return true;
}

// In the order of the library's name table.
/// ChorePlay(chore: chore, [priority: integer = 100],
/// [choreAgent: string, agentName: string, ...]) -> controller|nil
/// Plays the chore (its master cut, when it has one) once, from the start, on a new controller and
/// gives it back; a higher `priority` wins where chores animate the same value. Each pair plays the
/// chore's agent `choreAgent` on the scene agent `agentName`; without pairs the remap of
/// `ChoreSetAgentRemap` applies. A property key the chore animates keeps the value it reached when
/// the chore ends, except keys the chore marks as transient, which return to the agent's own value
/// once no chore animates them.
/// Bad: a chore that does not load gives nil, quietly; a `priority` of nil or not a number counts
/// as 0; a single name left after the pairs is ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChorePlay", luaChorePlay);
/// ChoreSetAgentRemap([choreAgent: string, agentName: string, ...]) -> nothing
/// Replaces the agent remap that every chore played without pairs of its own uses from now on: each
/// pair plays the chore's agent `choreAgent` on the agent `agentName`. Call it with no arguments to
/// empty it.
/// Bad: an odd number of arguments empties the remap; a value that is neither a string nor a number
/// counts as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAgentRemap", luaChoreSetAgentRemap);
/// ChorePlayAndWait(chore: chore, [priority: integer = 100],
/// [choreAgent: string, agentName: string, ...]) -> nothing
/// Plays the chore as `ChorePlay` does and blocks the calling script thread until its controller
/// ends. It must run in a script thread.
/// Bad: a chore that does not load returns at once, quietly. Outside a script thread the chore
/// starts, "ChorePlayAndWait outside a script thread does not wait" is printed and the call returns
/// at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChorePlayAndWait", luaChorePlayAndWait);
/// ChoreGetAgents(chore: chore) -> table|nil
/// The names of the chore's agents, numbered from 0 (not 1, so `#` and `ipairs` miss the first);
/// use `ChoreGetAgentNames` for a list from 1.
/// Bad: a chore that does not load gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetAgents", ScriptChoreEditFunctions::ChoreGetAgents);
/// ChoreGetAgentNames(chore: chore) -> table|nil
/// The names of the chore's agents, numbered from 1.
/// Bad: a chore that does not load gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetAgentNames", ScriptChoreEditFunctions::ChoreGetAgentNames);
/// ChoreGetLength(chore: chore) -> number
/// The chore's length in seconds.
/// Bad: a chore that does not load gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetLength", ScriptChoreEditFunctions::ChoreGetLength);
/// ChoreSetLength(chore: chore, seconds: number) -> bool
/// Sets the chore's length: `seconds` when above 0; 0 or less works it out again from the enabled
/// resources, and -2 does so without making it shorter than it was. True when the chore loaded.
/// Bad: a chore that does not load gives false; a `seconds` that is not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetLength", ScriptChoreEditFunctions::ChoreSetLength);
/// ChoreGetAgentAttachment(chore: chore, choreAgent: string) -> table|nil
/// Where the chore attaches its agent while it plays: {agent name, node name} (the node "" for the
/// agent itself).
/// Bad: a chore that does not load, an agent it does not hold, or an agent it does not attach gives
/// nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetAgentAttachment", ScriptChoreEditFunctions::ChoreGetAgentAttachment);
/// ChoreGetPropertyKeysAsStrings(chore: chore, choreAgent: string, property: string) -> table|nil
/// The keys of the chore's track for the agent's property `property`, as one flat list from 1 of
/// three entries per key: time in seconds, tangent (1 stepped, 2 knot, 3 smooth, 4 flat) and the
/// value as text. Keys whose value has no text form are left out.
/// Bad: a chore or agent that is not found, an agent without its own resource, or a property with
/// no track or no keys gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetPropertyKeysAsStrings", ScriptChoreEditFunctions::ChoreGetPropertyKeysAsStrings);
/// ChoreGetBlockingKeysTable(chore: chore, choreAgent: string) -> table|nil, ...
/// The keys of the agent's blocking (placement) tracks, one table per track, nine numbers per key:
/// time, tangent (1 stepped to 4 flat), position x, y, z and rotation x, y, z, w. The numbering
/// goes on from one track's table into the next (the second table starts where the first ended).
/// Asking adds an empty blocking resource to the chore agent when it has none.
/// Bad: a chore or agent that is not found, or no key at all, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetBlockingKeysTable", ScriptChoreEditFunctions::ChoreGetBlockingKeysTable);
/// ChoreRemoveAgent(chore: chore, choreAgent: string) -> bool
/// Removes the agent, and what it animates, from the loaded chore; true when it was there.
/// Bad: a chore that does not load, or an agent it does not hold, gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreRemoveAgent", ScriptChoreEditFunctions::ChoreRemoveAgent);
/// ChoreSetAttachmentAgent(chore: chore, choreAgent: string, attachTo: string, [node: string]) -> nothing
/// Makes the chore attach its agent to the agent `attachTo` (at its node `node`, or the agent
/// itself) while it plays; "" for `attachTo` turns the attachment off.
/// Bad: a chore or agent that is not found changes nothing, quietly; values that are not strings or
/// numbers count as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentAgent", ScriptChoreEditFunctions::ChoreSetAttachmentAgent);
/// ChoreSetAttachmentPosition(chore: chore, choreAgent: string, x: number, y: number, z: number) -> nothing
/// Sets the offset of the attached agent from what it is attached to, in that node's space.
/// Bad: a chore or agent that is not found changes nothing, quietly; a missing or non-number
/// coordinate counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentPosition", ScriptChoreEditFunctions::ChoreSetAttachmentPosition);
/// ChoreSetAttachmentRotation(chore: chore, choreAgent: string, x: number, y: number, z: number) -> nothing
/// Sets the rotation of the attached agent relative to what it is attached to, as Euler angles in
/// degrees.
/// Bad: a chore or agent that is not found changes nothing, quietly; a missing or non-number angle
/// counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentRotation", ScriptChoreEditFunctions::ChoreSetAttachmentRotation);
/// ChoreSetAttachmentQuaternion(chore: chore, choreAgent: string, x: number, y: number, z: number,
/// w: number) -> nothing
/// Sets the rotation of the attached agent relative to what it is attached to, as a quaternion's
/// four components (normalised before it is stored).
/// Bad: a chore or agent that is not found changes nothing, quietly; a missing or non-number
/// component counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentQuaternion", ScriptChoreEditFunctions::ChoreSetAttachmentQuaternion);
/// ChoreSetAttachmentPreserveWorldPos(chore: chore, choreAgent: string, preserve: bool) -> nothing
/// Sets whether the agent keeps its place in the world when the chore attaches it.
/// Bad: a chore or agent that is not found changes nothing, quietly; a missing flag counts as
/// false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentPreserveWorldPos", ScriptChoreEditFunctions::ChoreSetAttachmentPreserveWorldPos);
/// ChoreSetAttachmentLeaveAttached(chore: chore, choreAgent: string, leave: bool) -> nothing
/// Sets whether the agent stays attached after the chore has finished.
/// Bad: a chore or agent that is not found changes nothing, quietly; a missing flag counts as
/// false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentLeaveAttached", ScriptChoreEditFunctions::ChoreSetAttachmentLeaveAttached);
/// ChoreAddAttachmentKey(chore: chore, choreAgent: string, time: number, attachTo: string,
/// node: string, [tangent: integer = 0], [transient: bool = false], [position: vector,
/// rotation: quaternion]) -> nothing
/// Adds a key at `time` seconds to the agent's "Scene: Location Info" track (made when missing, as
/// a transient track when `transient`), placing the agent at `position` and `rotation`, or else
/// where the live agent is now, taken relative to the node when `attachTo` is given. Tangents here
/// are 0 stepped, 1 knot, 2 smooth, 3 flat (stepped when left out).
/// Bad: a chore or agent that is not found, or an agent without its own resource, adds nothing; a
/// tangent outside 0 to 3 reports "tangent mode <value> is none of 0 to 3" and makes a knot key; a
/// position or rotation that does not convert is reported and the live agent's place is used.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreAddAttachmentKey", ScriptChoreEditFunctions::ChoreAddAttachmentKey);
/// ChoreResourceRemoveAnimatedValue(chore: chore, resource: integer, value: string) -> nothing
/// Removes the first animated value named `value` from resource number `resource` (from 0) of the
/// loaded chore, so that it no longer animates it.
/// Bad: a chore that does not load, a resource number out of range, or a name the resource does not
/// animate changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreResourceRemoveAnimatedValue", ScriptChoreEditFunctions::ChoreResourceRemoveAnimatedValue);
/// ChoreAgentEnableRandomSFX(chore: chore, agent: agent) -> nothing
/// Of the sound resources of the chore's agent named like `agent`, enables one drawn at random and
/// disables the others, for the next plays of the chore.
/// Bad: an agent that does not exist, or that the chore does not hold, changes nothing; an agent
/// without sounds changes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreAgentEnableRandomSFX", ScriptChoreEditFunctions::ChoreAgentEnableRandomSFX);
/// ChoreForceLookAtConstraint(agent: agent, controllerName: string, value: string, index: integer) -> nothing
/// Makes every look-at that drives the value `value` of `agent` in its playing chore named
/// `controllerName` use only its constraint number `index` (from 0); -1, or a number past its
/// constraints, lets it use all of them again.
/// Bad: an agent that does not exist, no playing chore of that name, or a value without look-ats
/// changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreForceLookAtConstraint", ScriptChoreEditFunctions::ChoreForceLookAtConstraint);
/// ChoreGetResetNavCamsOnExit(chore: chore) -> bool
/// Whether the chore is marked to reset the navigation cameras when it ends.
/// Bad: a chore that does not load gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetResetNavCamsOnExit", ScriptChoreEditFunctions::ChoreGetResetNavCamsOnExit);
/// ChoreGetBackgroundFade(chore: chore) -> bool
/// Whether the chore is marked to fade in and out when it plays as a background chore.
/// Bad: a chore that does not load gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetBackgroundFade", ScriptChoreEditFunctions::ChoreGetBackgroundFade);
/// ChoreGetBackgroundLoop(chore: chore) -> bool
/// Whether the chore is marked to loop when it plays as a background chore.
/// Bad: a chore that does not load gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetBackgroundLoop", ScriptChoreEditFunctions::ChoreGetBackgroundLoop);
/// ChoreGetEndPause(chore: chore) -> bool
/// Whether the chore is marked to hold its last frame when it reaches its end.
/// Bad: a chore that does not load gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetEndPause", ScriptChoreEditFunctions::ChoreGetEndPause);
/// ChoreGetBaseChore(chore: chore) -> chore|nil
/// For a cut, the chore it is cut from; for any other chore, the chore itself.
/// Bad: a chore that does not load, or a cut whose base chore does not load, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetBaseChore", ScriptChoreEditFunctions::ChoreGetBaseChore);
/// ChoreGetMasterCut(chore: chore) -> chore|nil
/// The master cut of the chore (through its base chore when it is a cut): the cut that `ChorePlay`
/// plays. The chore itself when it has none.
/// Bad: a chore that does not load gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetMasterCut", ScriptChoreEditFunctions::ChoreGetMasterCut);
/// ChoreGetCut(chore: chore, name: string) -> nil
/// Always nil: cuts are not looked up by name here; kept so that games that call it run.
/// Bad: a name that is neither a string nor a symbol reports "ChoreGetCut: the cut's name is
/// neither text nor a Symbol".
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetCut", ScriptChoreEditFunctions::ChoreGetCut);
/// ChoreGoToPauseAndKill(chore: chore, time: number, [choreAgent: string, agentName: string, ...]) -> nothing
/// Poses the chore's agents as the chore has them at `time` seconds, for one update at priority
/// 9999999 (above the usual chores), then ends the chore; the pairs remap agents as in `ChorePlay`.
/// Bad: a chore that does not load does nothing, quietly; a `time` that is not a number counts as
/// 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGoToPauseAndKill", luaChoreGoToPauseAndKill);
