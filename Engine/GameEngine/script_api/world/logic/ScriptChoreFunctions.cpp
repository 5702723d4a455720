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
    const int32_t priority = n < 2 ? kChoreScriptDefaultPriority : static_cast<int32_t>(lua_tonumber(L, 2));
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
        const int32_t priority = n < 2 ? kChoreScriptDefaultPriority : static_cast<int32_t>(lua_tonumber(L, 2));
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
    // Lua leaves by a long jump (also with the error outside a thread): nothing with a
    // destructor may be alive here.
    return lua_yield(L, 0);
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
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChorePlay", luaChorePlay);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAgentRemap", luaChoreSetAgentRemap);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChorePlayAndWait", luaChorePlayAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetAgents", ScriptChoreEditFunctions::ChoreGetAgents);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetAgentNames", ScriptChoreEditFunctions::ChoreGetAgentNames);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetLength", ScriptChoreEditFunctions::ChoreGetLength);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetLength", ScriptChoreEditFunctions::ChoreSetLength);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetAgentAttachment", ScriptChoreEditFunctions::ChoreGetAgentAttachment);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetPropertyKeysAsStrings", ScriptChoreEditFunctions::ChoreGetPropertyKeysAsStrings);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetBlockingKeysTable", ScriptChoreEditFunctions::ChoreGetBlockingKeysTable);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreRemoveAgent", ScriptChoreEditFunctions::ChoreRemoveAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentAgent", ScriptChoreEditFunctions::ChoreSetAttachmentAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentPosition", ScriptChoreEditFunctions::ChoreSetAttachmentPosition);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentRotation", ScriptChoreEditFunctions::ChoreSetAttachmentRotation);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentQuaternion", ScriptChoreEditFunctions::ChoreSetAttachmentQuaternion);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentPreserveWorldPos", ScriptChoreEditFunctions::ChoreSetAttachmentPreserveWorldPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreSetAttachmentLeaveAttached", ScriptChoreEditFunctions::ChoreSetAttachmentLeaveAttached);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreAddAttachmentKey", ScriptChoreEditFunctions::ChoreAddAttachmentKey);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreResourceRemoveAnimatedValue", ScriptChoreEditFunctions::ChoreResourceRemoveAnimatedValue);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreAgentEnableRandomSFX", ScriptChoreEditFunctions::ChoreAgentEnableRandomSFX);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreForceLookAtConstraint", ScriptChoreEditFunctions::ChoreForceLookAtConstraint);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetResetNavCamsOnExit", ScriptChoreEditFunctions::ChoreGetResetNavCamsOnExit);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetBackgroundFade", ScriptChoreEditFunctions::ChoreGetBackgroundFade);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetBackgroundLoop", ScriptChoreEditFunctions::ChoreGetBackgroundLoop);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetEndPause", ScriptChoreEditFunctions::ChoreGetEndPause);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetBaseChore", ScriptChoreEditFunctions::ChoreGetBaseChore);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetMasterCut", ScriptChoreEditFunctions::ChoreGetMasterCut);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGetCut", ScriptChoreEditFunctions::ChoreGetCut);
KV_SCRIPT_FUNCTION(gScriptLibrary_Chores, "ChoreGoToPauseAndKill", luaChoreGoToPauseAndKill);
