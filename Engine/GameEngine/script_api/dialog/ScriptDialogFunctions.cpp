#include "script_api/dialog/ScriptDialogFunctions.h"

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/preload/DialogPreloadTypes.h"
#include "dialog/runtime/execution/DlgChoiceInstance.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "dialog/runtime/execution/DlgInstance.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/runtime/nodes/DlgNodeInstanceChorePlayer.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "dialog/settings/DlgMarkup.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/queued/MTQACondition.h"
#include "resource/queued/MTQueuedAction.h"
#include "resource/queued/MTQueuedActionQueue.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script_api/dialog/ScriptDialogArguments.h"
#include "script_api/dialog/ScriptDialogBindings.h"

/// Playing and inspecting graph dialogs (.dlog files), which run only when the game uses dialog
/// system 2 (see `DlgIs20SystemEnabled`). A dialog argument is a dialog resource: its name (".dlog"
/// is added when the name has no extension), a symbol or a resource handle. An object argument
/// names a node or a child inside it: a "dlg_id: <number>" text or the object's name (a number
/// names the object of its text; nodes are searched before children). `DlgRun` starts a run and
/// gives its instance id, which `DlgIsRunning`, `DlgGetChoices`, `DlgSelectChoice` and `DlgStop`
/// take; the look-up functions give node reference tables {"Node ID" = "dlg_id: <number>",
/// "NodeID" = the same, "Dlog" = the dialog, "Type" = the class name}.
KV_SCRIPT_LIBRARY(gScriptLibrary_Dialogs, nullptr);

namespace ScriptDialogBindings {

using ScriptDialogArguments::FindObject;
using ScriptDialogArguments::FoundObject;
using ScriptDialogArguments::ToDlgHandle;

// Starts the dialog of arguments 1 and 2: at a node, or through a child's own instance at
// the chain the child heads; -1 when nothing started, with `pOutFound` telling whether an
// object was found.
int32_t ScriptDlgStart(lua_State* L, bool* pOutFound) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    *pOutFound = found.Found();
    DlgManager* manager = DlgManager::GetManager();
    if (manager == nullptr || !found.Found())
        return -1;
    Ptr<DlgContext> context(new DlgContext(found.mhDlg, DlgContext::eModeLive, nullptr, nullptr));
    if (found.mpNode != nullptr)
        return manager->RunByNode(context, found.mpNode->mDlgObjID, false);
    // A child starts through the node that owns it: a folder's child has none and starts nothing.
    const DlgObjID owner = found.GetOwnerNodeID();
    if (owner == DlgObjID())
        return -1;
    return manager->RunByChain(context, owner, found.mpChild->mDlgObjID, false);
}

// The calling script thread waits until instance `id` ends (the thread resumes at the next
// thread pass after the run's end); with no such run it still yields, once, and resumes at the
// next thread pass. Outside a thread (the main chunk cannot yield) the call returns at once
// with a console line.
int ScriptDlgWaitOn(lua_State* L, int32_t id, const char* function) {
    if (ScriptManager::GetCurrentThread(L) == nullptr) {
        ScriptManager::Report("ScriptError", "%s outside a script thread does not wait\n", function);
        return 0;
    }
    ScriptManager::SleepOnDlg(L, id);
    return lua_yield(L, 0);
}

// DlgEnable20System()
int luaDlgEnable20System(lua_State* L) {
    lua_settop(L, 0);
    SetDialogSystem20Enabled(true);
    return 0;
}

// DlgIs20SystemEnabled() -> boolean
int luaDlgIs20SystemEnabled(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, IsDialogSystemVersion2());
    return 1;
}

// DlgRun(dialog, object) -> instance id, -1 when nothing started
int luaDlgRun(lua_State* L) {
    bool found = false;
    const int32_t id = ScriptDlgStart(L, &found);
    lua_pushinteger(L, id);
    return 1;
}

// DlgRunAndWait(dialog, object): the thread waits until the instance ends.
int luaDlgRunAndWait(lua_State* L) {
    bool found = false;
    const int32_t id = ScriptDlgStart(L, &found);
    if (!found)
        return 0;
    return ScriptDlgWaitOn(L, id, "DlgRunAndWait");
}

// DlgWait(instance)
int luaDlgWait(lua_State* L) {
    const int32_t id = static_cast<int32_t>(lua_tointeger(L, 1));
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::GetManager();
    if (manager == nullptr || !manager->FindInstance(id))
        return 0;
    return ScriptDlgWaitOn(L, id, "DlgWait");
}

// DlgIsRunning(instance) -> boolean
int luaDlgIsRunning(lua_State* L) {
    const int32_t id = static_cast<int32_t>(lua_tointeger(L, 1));
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::GetManager();
    lua_pushboolean(L, manager != nullptr && manager->FindInstance(id));
    return 1;
}

// DlgStop(instance [, notify])
int luaDlgStop(lua_State* L) {
    const bool notify = lua_gettop(L) == 2 ? lua_toboolean(L, 2) != 0 : true;
    const int32_t id = static_cast<int32_t>(lua_tointeger(L, 1));
    lua_settop(L, 0);
    if (DlgManager* manager = DlgManager::GetManager())
        manager->StopInstance(id, true, notify);
    return 0;
}

// DlgSetBehaviorAllowEndlessLangAliasChain(): language lookups follow alias ids to their end
// from now on. The arguments stay on the stack as the results.
int luaDlgSetBehaviorAllowEndlessLangAliasChain(lua_State* L) {
    LanguageDB::SetAllowEndlessAliasChain(true);
    if (DlgManager* manager = DlgManager::GetManager())
        manager->mBehaviorFlags |= 1;
    return lua_gettop(L);
}

// DlgStopAfterNodeCompletes(instance [, unused]): the innermost run stops after its node.
int luaDlgStopAfterNodeCompletes(lua_State* L) {
    const int32_t id = static_cast<int32_t>(lua_tonumber(L, 1));
    lua_settop(L, 0);
    if (DlgManager* manager = DlgManager::GetManager())
        manager->StopAfterNodeCompletes(id, true);
    return 0;
}

// DlgPause(instance) / DlgResume(instance): the instance stays registered; its state's
// "is_paused" keeps the manager's update (and its choices' timers) from advancing it.
int luaDlgPause(lua_State* L) {
    const int32_t id = static_cast<int32_t>(lua_tonumber(L, 1));
    lua_settop(L, 0);
    if (DlgManager* manager = DlgManager::GetManager())
        manager->Pause(id);
    return 0;
}
int luaDlgResume(lua_State* L) {
    const int32_t id = static_cast<int32_t>(lua_tonumber(L, 1));
    lua_settop(L, 0);
    if (DlgManager* manager = DlgManager::GetManager())
        manager->Resume(id);
    return 0;
}

// DlgClearRuntimeState(): empties "all_dlg_state.prop"; the arguments stay as the results.
int luaDlgClearRuntimeState(lua_State* L) {
    DlgManager::ClearRuntimeState();
    return lua_gettop(L);
}

// DlgSetTrace(...): nothing.
int luaDlgSetTrace(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// DlgGetUserTable(instance) -> the run's script table, or nil.
int luaDlgGetUserTable(lua_State* L) {
    Ptr<DlgInstance> instance = ScriptDialogArguments::ToInstance(L, 1);
    lua_settop(L, 0);
    if (!instance || !instance->mUserTable.IsSet()) {
        lua_pushnil(L);
        return 1;
    }
    instance->mUserTable.Push(L);
    return 1;
}

// DlgGetCurPlaybackController(instance) -> the controller of the chore or exchange node the
// innermost run plays, or nil.
int luaDlgGetCurPlaybackController(lua_State* L) {
    Ptr<DlgNodeInstance> active = ScriptDialogArguments::GetActiveNodeInstance(ScriptDialogArguments::ToInstance(L, 1));
    lua_settop(L, 0);
    auto* player = dynamic_cast<DlgNodeInstanceChorePlayer*>(active.Get());
    if (player == nullptr || !player->mpController) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushValue(L, player->mpController.Get(), GetTypeDescription<PlaybackController>());
    return 1;
}

// DlgGetCurrentDialog(instance) -> the dialog of the innermost active node (after a jump into
// another dialog, that one), or nil.
int luaDlgGetCurrentDialog(lua_State* L) {
    Ptr<DlgNodeInstance> active = ScriptDialogArguments::GetActiveNodeInstance(ScriptDialogArguments::ToInstance(L, 1));
    lua_settop(L, 0);
    Handle<Dlg> dialog = active ? Handle<Dlg>(active->mhDlg) : Handle<Dlg>();
    if (dialog.GetHandleObjectInfo() == nullptr || dialog.GetObject() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushHandle(L, dialog);
    return 1;
}

// DlgGetCurrentNode(instance) -> the "dlg_id: " text of the innermost active node, or nil.
int luaDlgGetCurrentNode(lua_State* L) {
    Ptr<DlgNodeInstance> active = ScriptDialogArguments::GetActiveNodeInstance(ScriptDialogArguments::ToInstance(L, 1));
    lua_settop(L, 0);
    DlgNode* node = active ? active->GetNode() : nullptr;
    if (node == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushDlgObjID(L, node->mDlgObjID.mID.GetCRC());
    return 1;
}

// The global function named by argument 1, or an empty reference.
LuaReference ScriptDlgFunctionNamed(lua_State* L) {
    LuaReference function = LuaReference::FromFunctionOrGlobalName(L, 1);
    lua_settop(L, 0);
    return function;
}

// DlgAddCallbackDialogBegin(function name)
int luaDlgAddCallbackDialogBegin(lua_State* L) {
    DlgManager::AddScriptCallback(DlgManager::eDialogBegin, ScriptDlgFunctionNamed(L));
    return 0;
}

// DlgAddCallbackDialogEnd(function name)
int luaDlgAddCallbackDialogEnd(lua_State* L) {
    DlgManager::AddScriptCallback(DlgManager::eDialogEnd, ScriptDlgFunctionNamed(L));
    return 0;
}

// DlgSetCallbackNodeBegin / End(function name, node class name)
int ScriptDlgSetNodeCallback(lua_State* L, bool begin) {
    const String function = ScriptManager::ToString(L, 1);
    const int32_t classID = DlgNodeTypeFromName(Symbol(ScriptManager::ToString(L, 2).c_str()));
    lua_settop(L, 0);
    if (classID == kDlgNodeTypeNone)
        return 0;
    if (begin)
        DlgNodeInstance::SetNodeBeginCallback(classID, function);
    else
        DlgNodeInstance::SetNodeEndCallback(classID, function);
    return 0;
}
int luaDlgSetCallbackNodeBegin(lua_State* L) { return ScriptDlgSetNodeCallback(L, true); }
int luaDlgSetCallbackNodeEnd(lua_State* L) { return ScriptDlgSetNodeCallback(L, false); }

// DlgAddCallbackChoicesAvailable / Changed(function name)
int luaDlgAddCallbackChoicesAvailable(lua_State* L) {
    DlgManager::AddScriptCallback(DlgManager::eChoicesAvailable, ScriptDlgFunctionNamed(L));
    return 0;
}
int luaDlgAddCallbackChoicesChanged(lua_State* L) {
    DlgManager::AddScriptCallback(DlgManager::eChoicesChanged, ScriptDlgFunctionNamed(L));
    return 0;
}

// The offered choices of running instance `id` (empty for an unknown one).
void ScriptDlgChoicesOf(int32_t id, DlgChoiceArray& out) {
    out.Truncate(0);
    DlgManager* manager = DlgManager::GetManager();
    if (Ptr<DlgInstance> instance = manager != nullptr ? manager->FindInstance(id) : nullptr)
        DlgGetActiveChoices(Ptr<DlgContext>(instance.Get()), out);
}

// Sets t[key] to the value on the top of the stack (popped).
void ScriptDlgSetField(lua_State* L, const char* key) { lua_setfield(L, -2, key); }

// DlgGetChoices(instance [, timed]) -> {{"Choice ID", "Choice Object ID", "First Line", "Dlog"
// [, "Total", "Remaining"]}, ...}
int luaDlgGetChoices(lua_State* L) {
    const bool timed = lua_gettop(L) == 2 && lua_toboolean(L, 2) != 0;
    const int32_t id = static_cast<int32_t>(lua_tointeger(L, 1));
    lua_settop(L, 0);
    lua_newtable(L);
    DlgChoiceArray choices;
    ScriptDlgChoicesOf(id, choices);
    int index = 0;
    for (const Ptr<DlgChoiceInstance>& choice : choices) {
        int32_t choiceID = -1;
        float remaining = 0.0f, total = 0.0f;
        const bool has = timed ? choice->GetTimeConditionInfo(choiceID, remaining, total)
                               : choice->GetInputConditionID(choiceID);
        if (!has)
            continue;
        lua_newtable(L);
        lua_pushinteger(L, choiceID);
        ScriptDlgSetField(L, "Choice ID");
        ScriptManager::PushDlgObjID(L, choice->mChoiceID.mID.GetCRC());
        ScriptDlgSetField(L, "Choice Object ID");
        String line = choice->GetFirstLine();
        DlgStripMarkup(line);
        lua_pushstring(L, line.c_str());
        ScriptDlgSetField(L, "First Line");
        ScriptManager::PushHandle(L, Handle<Dlg>(choice->mhDlg));
        ScriptDlgSetField(L, "Dlog");
        // The presentation keys the choice collected when it was offered.
        for (const char* key : {"Choice Display Text", "Choice Icon"}) {
            void* value = choice->mProps.GetKeyValuePtr(Symbol(key), true);
            if (value == nullptr)
                continue;
            ScriptManager::PushValue(L, value, choice->mProps.GetKeyValueType(Symbol(key)));
            ScriptDlgSetField(L, key);
        }
        if (timed) {
            lua_pushnumber(L, total);
            ScriptDlgSetField(L, "Total");
            lua_pushnumber(L, remaining);
            ScriptDlgSetField(L, "Remaining");
        }
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

// DlgSelectChoice(instance, choice id)
int luaDlgSelectChoice(lua_State* L) {
    const int32_t id = static_cast<int32_t>(lua_tointeger(L, 1));
    const int32_t choiceID = static_cast<int32_t>(lua_tonumber(L, 2));
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::GetManager();
    Ptr<DlgInstance> instance = manager != nullptr ? manager->FindInstance(id) : nullptr;
    if (!instance) {
        ConsolePrintf("DlgSelectChoice: no dialog instance %d\n", id);
        return 0;
    }
    if (!DlgFindChoiceByInput(Ptr<DlgContext>(instance.Get()), choiceID)) {
        ConsolePrintf("DlgSelectChoice: dialog instance %d offers no choice %d\n", id, choiceID);
        return 0;
    }
    DlgConditionSetInstance::SetInputSelected(choiceID, true);
    return 0;
}

// DlgChoiceLeadsToUnplayedNode(class name, instance, choice id [, depth = 0]) -> whether an
// unvisited node of the class lies behind the offered choice.
int luaDlgChoiceLeadsToUnplayedNode(lua_State* L) {
    const int32_t classID = ScriptDialogArguments::ToNodeClassID(L, 1);
    const int32_t id = static_cast<int32_t>(lua_tonumber(L, 2));
    const int32_t choiceID = static_cast<int32_t>(lua_tonumber(L, 3));
    const int32_t depth = lua_isnumber(L, 4) ? static_cast<int32_t>(lua_tonumber(L, 4)) : 0;
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::GetManager();
    Ptr<DlgInstance> instance = manager != nullptr ? manager->FindInstance(id) : nullptr;
    Ptr<DlgChoiceInstance> choice = instance ? DlgFindChoiceByInput(Ptr<DlgContext>(instance.Get()), choiceID) : nullptr;
    if (!choice) {
        ConsolePrintf("DlgChoiceLeadsToUnplayedNode: dialog instance %d offers no choice %d\n", id, choiceID);
        lua_pushboolean(L, 0);
        return 1;
    }
    const Handle<Dlg> dialog(choice->mhDlg);
    Handle<Dlg> loaded = dialog;
    bool leads = false;
    if (classID != kDlgNodeTypeNone && loaded.GetObject() != nullptr && choice->mNodeID != DlgObjID() &&
        choice->mChoiceID != DlgObjID() && depth >= 0) {
        Ptr<DlgContext> context(new DlgContext(dialog, DlgContext::eModeEvaluate, nullptr, nullptr));
        DlgNodeCriteria criteria;
        criteria.AddClassID(classID);
        leads = manager->LeadsToUnplayedNode(context, dialog, criteria, choice->mNodeID, choice->mChoiceID, depth, true);
    }
    lua_pushboolean(L, leads);
    return 1;
}

// DlgSetScriptNodeBlockingDefault(blocking): script nodes made from now on block or not.
int luaDlgSetScriptNodeBlockingDefault(lua_State* L) {
    const bool blocking = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    SetScriptNodeBlockingDefault(blocking);
    return 0;
}

}  // namespace ScriptDialogBindings

// In the order of the library's name table.
namespace ScriptDialogBindings {

// The preload data beside dialog `dialog` ("<dialog name>.preloadpackagertd"): the handle the
// dialog keeps once it is loaded, else one named from the dialog's resource name.
Handle<PreloadPackage::RuntimeDataDialog> ScriptDlgPreloadData(const Handle<Dlg>& dialog) {
    const Dlg* dlg = dialog.IsLoaded() ? dialog.GetObject() : nullptr;
    if (dlg != nullptr && dlg->mhPreloadData.GetHandleObjectInfo() != nullptr)
        return dlg->mhPreloadData;
    Handle<PreloadPackage::RuntimeDataDialog> data;
    data.SetObject(ResourceAddress(Dlg::GetPreloadDataName(dialog.GetObjectName())),
                   GetTypeDescription<PreloadPackage::RuntimeDataDialog>());
    return data;
}

// Preloads what the dialog's preload data lists from the node named `name` (or, without a
// name, the node `id`) on: the dialog and its data are loaded on demand. A child of a node is
// not preloaded from. False, with a console line naming the dialog, when nothing could be.
bool ScriptDlgPreloadNow(const Handle<Dlg>& dialog, const Symbol& name, uint64_t id, float delay, float duration,
                         int32_t keepCount, bool sceneTime, bool immediate) {
    Dlg* dlg = dialog.GetObject();
    DlgNode* node = nullptr;
    if (dlg != nullptr)
        node = name != Symbol() ? dlg->FindNodeByName(name) : dlg->FindNode(DlgObjID(Symbol(id)));
    Handle<PreloadPackage::RuntimeDataDialog> dataHandle = ScriptDlgPreloadData(dialog);
    PreloadPackage::RuntimeDataDialog* data = dlg != nullptr ? dataHandle.GetObject() : nullptr;
    if (node == nullptr || data == nullptr) {
        const String dialogName = dlg != nullptr ? dlg->mName : SymbolTable::NameOf(dialog.GetObjectName());
        ConsolePrintf("DlgPreload: nothing to preload in %s\n", dialogName.c_str());
        return false;
    }
    data->Preload(node->mDlgObjID, delay, duration, keepCount - 1, immediate, sceneTime);
    return true;
}

// Waits on the conditional queue for a dialog and its preload data to finish loading, then
// preloads from the node.
class PreloadDialogAsQueuedAction final : public MTQueuedAction {
public:
    PreloadDialogAsQueuedAction(const Handle<Dlg>& dialog, const Symbol& name, uint64_t id, float delay,
                                float duration, int32_t keepCount, bool sceneTime)
        : mhDialog(dialog), mName(name), mId(id), mDelay(delay), mDuration(duration), mKeepCount(keepCount),
          mbSceneTime(sceneTime) {}

    void Run() override {
        ScriptDlgPreloadNow(mhDialog, mName, mId, mDelay, mDuration, mKeepCount, mbSceneTime, false);
    }

private:
    Handle<Dlg> mhDialog;
    Symbol mName;
    uint64_t mId;
    float mDelay;
    float mDuration;
    int32_t mKeepCount;
    bool mbSceneTime;
};

// DlgPreload(dialog, object, delay = 0, duration = 10, keep count = 0, scene time = false,
// immediate = false): preloads what the dialog's preload data lists from the node on. Without
// immediate the dialog and its data are loaded first and the preload waits on the conditional
// queue; with it, both are loaded in the call and the requests are made at once.
int luaDlgPreload(lua_State* L) {
    const int count = lua_gettop(L);
    const float delay = count >= 3 && lua_isnumber(L, 3) ? static_cast<float>(lua_tonumber(L, 3)) : 0.0f;
    const float duration = count >= 4 && lua_isnumber(L, 4) ? static_cast<float>(lua_tonumber(L, 4)) : 10.0f;
    const int32_t keepCount = count >= 5 && lua_isnumber(L, 5) ? ScriptManager::ToInt32(L, 5) : 0;
    const bool sceneTime = count >= 6 && lua_toboolean(L, 6) != 0;
    const bool immediate = count >= 7 && lua_toboolean(L, 7) != 0;
    uint64_t id = 0;
    Symbol name;
    ScriptManager::ToDlgObjIDOrName(L, 2, &id, &name);
    const Handle<Dlg> dialog = ToDlgHandle(L, 1);
    lua_settop(L, 0);
    if (dialog.GetObjectName() == Symbol())
        return 0;
    if (immediate) {
        ScriptDlgPreloadNow(dialog, name, id, delay, duration, keepCount, sceneTime, true);
        return 0;
    }
    const Handle<PreloadPackage::RuntimeDataDialog> data = ScriptDlgPreloadData(dialog);
    if (AsyncLoadManager* loader = AsyncLoadManager::Get()) {
        loader->LoadAsync(dialog, -1, delay, -1.0f, keepCount - 1);
        loader->LoadAsync(data, -1, delay, -1.0f, keepCount - 1);
    }
    Ptr<MTQueuedAction> action(new PreloadDialogAsQueuedAction(dialog, name, id, delay, duration, keepCount, sceneTime));
    // Runs at once when both loads have already completed.
    MTQueuedActions_QueueWithCondition(
        action, MakeANDCondition(MakeAsyncLoadingOfHandleComplete(dialog), MakeAsyncLoadingOfHandleComplete(data)));
    return 0;
}

}  // namespace ScriptDialogBindings

// Every function of the library, in the order of its name table.
/// DlgSetBehaviorAllowEndlessLangAliasChain(...) -> ...
/// From now on, for the rest of the process, a language line that is an alias of another is
/// followed along the whole chain of aliases (a loop stops with a console line) instead of one
/// step. Any arguments are given back unchanged as the results.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetBehaviorAllowEndlessLangAliasChain",
                   ScriptDialogBindings::luaDlgSetBehaviorAllowEndlessLangAliasChain);
/// DlgEnable20System() -> nothing
/// Switches the game to dialog system 2 (graph dialogs) for the rest of the process; nothing
/// switches it back. Without this call the version comes from the game's data file
/// dialog_system_info.prop ("Dialog System Version" = 2), read at the first question after the
/// game's resource locations are laid out. The graph dialog runner is made once, right after the
/// start-up script _project.lua has run, so call this there: a later call switches the version, but
/// `DlgRun` then still gives -1. The call that switches the version prints a line on the console
/// channel "Dlg System".
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgEnable20System", ScriptDialogBindings::luaDlgEnable20System);
/// DlgIs20SystemEnabled() -> bool
/// Whether the game runs dialog system 2 (graph dialogs): true once the game's data file
/// dialog_system_info.prop says "Dialog System Version" = 2, or once `DlgEnable20System` has been
/// called (setting the preference "Enable Dialog System 2.0" to true does the same). The first
/// question reads the file (after the game's resource locations are laid out); later answers come
/// from that first reading.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgIs20SystemEnabled", ScriptDialogBindings::luaDlgIs20SystemEnabled);
/// DlgAddCallbackChoicesAvailable(callback: function) -> nothing
/// Adds `callback` (a function, or the name of a global function, taken when this call is made) to
/// those called as `callback(instance)` when a run offers choices that take the player's input;
/// read them with `DlgGetChoices`. Callbacks are kept until the game resets or a saved game loads.
/// Bad: a name that is no global function, or any other value, adds nothing, quietly; a callback
/// added before the graph dialog runner is made (in _project.lua) joins it when it is made; an
/// error inside the callback prints "Dialog callback failed: <error>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackChoicesAvailable",
                   ScriptDialogBindings::luaDlgAddCallbackChoicesAvailable);
/// DlgAddCallbackChoicesChanged(callback: function) -> nothing
/// Adds `callback` (a function, or the name of a global function, taken when this call is made) to
/// those called as `callback(instance)` when a run's offered choices change, such as when one is
/// taken and the others are withdrawn.
/// Bad: a name that is no global function, or any other value, adds nothing, quietly; a callback
/// added before the graph dialog runner is made (in _project.lua) joins it when it is made; an
/// error inside the callback prints "Dialog callback failed: <error>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackChoicesChanged",
                   ScriptDialogBindings::luaDlgAddCallbackChoicesChanged);
/// DlgAddCallbackDialogBegin(callback: function) -> nothing
/// Adds `callback` (a function, or the name of a global function, taken when this call is made) to
/// those called as `callback(instance)` when a dialog run starts (look-ahead evaluations do not
/// count). Callbacks are kept until the game resets or a saved game loads.
/// Bad: a name that is no global function, or any other value, adds nothing, quietly; a callback
/// added before the graph dialog runner is made (in _project.lua) joins it when it is made; an
/// error inside the callback prints "Dialog callback failed: <error>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackDialogBegin",
                   ScriptDialogBindings::luaDlgAddCallbackDialogBegin);
/// DlgAddCallbackDialogEnd(callback: function) -> nothing
/// Adds `callback` (a function, or the name of a global function, taken when this call is made) to
/// those called as `callback(instance)` when a dialog run ends, however it ends (`DlgStop`
/// included). Callbacks are kept until the game resets or a saved game loads.
/// Bad: a name that is no global function, or any other value, adds nothing, quietly; a callback
/// added before the graph dialog runner is made (in _project.lua) joins it when it is made; an
/// error inside the callback prints "Dialog callback failed: <error>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackDialogEnd", ScriptDialogBindings::luaDlgAddCallbackDialogEnd);
/// DlgSetCallbackNodeBegin(functionName: string, nodeClass: string) -> nothing
/// Sets the function (a global, or a field of a global table such as "Hooks.OnNode") called when a
/// node of class `nodeClass` starts in a run:
/// `functionName(dialogName, "dlg_id: <node>", instance, visitCount)`, with the dialog's name
/// ("talk.dlog") and the node's visit count (0 when it starts for the first time). One function per
/// class: a new call replaces it. Classes are "Choices", "Conditional", "Chore", "Exchange",
/// "Exit", "Idle", "Jump", "Logic", "Script", "Sequence", "Start", "Text", "Wait", "Notes", "Cancel
/// Choices", "Parallel", "Marker", "StoryBoard", "Stats" (any case); "all" runs after the class's
/// own function for every node; "choices child" is called for a taken choice and "conditional
/// child" for a chosen case, each with the choice's or case's id, the run's instance id and the
/// choice's or case's visit count. The function is looked up by name each time.
/// Bad: an unknown class sets nothing, quietly; a name that names no function when the node
/// starts (a function value passed instead of its name is such a name) prints "Dialog node callback
/// <name> is not a function"; an error inside it prints "Dialog node callback <name> failed:
/// <error>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetCallbackNodeBegin", ScriptDialogBindings::luaDlgSetCallbackNodeBegin);
/// DlgSetCallbackNodeEnd(functionName: string, nodeClass: string) -> nothing
/// Sets the function (a global, or a field of a global table) called when a node of class
/// `nodeClass` ends in a run, with the same
/// arguments as the begin callback: `functionName(dialogName, "dlg_id: <node>", instance,
/// visitCount)`. The classes are those of `DlgSetCallbackNodeBegin`; "all" runs after the class's
/// own.
/// Bad: an unknown class sets nothing, quietly; a name that names no function when the node
/// ends prints "Dialog node callback <name> is not a function"; an error inside it prints "Dialog
/// node callback <name> failed: <error>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetCallbackNodeEnd", ScriptDialogBindings::luaDlgSetCallbackNodeEnd);
/// DlgRun(dialog: dialog, object: string|symbol) -> integer
/// Starts a run of the dialog at a node, or at the chain a node's child leads to, and gives the
/// run's instance id; -1 when nothing started. The begin callbacks are told at once; the run
/// itself steps from the next frame on. The dialog is loaded if needed.
/// Bad: a dialog that does not load, an object it does not hold, a folder's chain head (no node
/// owns it: start at its first node instead), a start node that is not visible, or a game that
/// does not run graph dialogs gives -1, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgRun", ScriptDialogBindings::luaDlgRun);
/// DlgRunAndWait(dialog: dialog, object: string|symbol) -> nothing
/// Starts the run as `DlgRun` does and blocks the calling script thread until the run ends; the
/// thread resumes at the thread pass after the end. It must run in a script thread.
/// Bad: outside a thread the run starts but nothing waits, and "DlgRunAndWait outside a script
/// thread does not wait" is reported; an object that is not found starts nothing and returns at
/// once; one that is found but whose run does not start returns at the next thread pass.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgRunAndWait", ScriptDialogBindings::luaDlgRunAndWait);
/// DlgWait(instance: integer) -> nothing
/// Blocks the calling script thread until run `instance` ends (also when it is stopped or the game
/// resets); the thread resumes at the thread pass after the end. It must run in a script thread.
/// Bad: an id no run has returns at once, quietly; outside a thread "DlgWait outside a script
/// thread does not wait" is reported and the call returns.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgWait", ScriptDialogBindings::luaDlgWait);
/// DlgGetCurPlaybackController(instance: integer) -> controller|nil
/// The controller of the chore that the chore or exchange node now playing in the run (the
/// innermost run, after a call into another dialog) plays; nil when that node plays no chore.
/// Bad: an id no run has gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetCurPlaybackController",
                   ScriptDialogBindings::luaDlgGetCurPlaybackController);
/// DlgIsRunning(instance: integer) -> bool
/// Whether run `instance` is still running (a paused run is).
/// Bad: an id no run has, a value that is not a number, or a game without graph dialogs gives
/// false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgIsRunning", ScriptDialogBindings::luaDlgIsRunning);
/// DlgStop(instance: integer, [notify: bool = true]) -> nothing
/// Stops the run at once, interrupting its node; the dialog-end callbacks are told. With `notify`
/// false the run's own end callbacks are skipped (a thread waiting on it still resumes). A stop
/// asked while the dialogs step takes effect when the step ends.
/// Bad: an id no run has does nothing, quietly; `notify` counts only as the second of exactly two
/// arguments.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgStop", ScriptDialogBindings::luaDlgStop);
/// DlgStopAfterNodeCompletes(instance: integer) -> nothing
/// Lets the node now playing finish, then ends the run instead of going on to the next node.
/// Bad: an id no run has does nothing, quietly; a second argument is not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgStopAfterNodeCompletes",
                   ScriptDialogBindings::luaDlgStopAfterNodeCompletes);
/// DlgPause(instance: integer) -> nothing
/// Pauses the run: its current node and the timers of its offered choices stop advancing, and the
/// run stays registered (`DlgIsRunning` still answers true) until `DlgResume`.
/// Bad: an id no run has does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgPause", ScriptDialogBindings::luaDlgPause);
/// DlgResume(instance: integer) -> nothing
/// Resumes a run paused by `DlgPause`: its current node and its choices' timers go on.
/// Bad: an id no run has does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgResume", ScriptDialogBindings::luaDlgResume);
/// DlgClearRuntimeState(...) -> ...
/// Forgets what graph dialogs have recorded (visit counts and node states, kept in
/// "all_dlg_state.prop"; its keys and the sets it inherits from go), so that every node counts as
/// never played. Any arguments are given back unchanged as the results.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgClearRuntimeState", ScriptDialogBindings::luaDlgClearRuntimeState);
/// DlgSetTrace(...) -> nothing
/// Does nothing here; kept so that games that call it run. It returns nothing.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetTrace", ScriptDialogBindings::luaDlgSetTrace);
/// DlgGetUserTable(instance: integer) -> table|nil
/// The run's own script table: the `self` that the run's script nodes read and write, shared by
/// every node of the run.
/// Bad: an id no run has gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetUserTable", ScriptDialogBindings::luaDlgGetUserTable);
/// DlgGetChoices(instance: integer, [timed: bool = false]) -> table
/// The choices the run offers now that take the player's input, in offer order, as a list of tables
/// {"Choice ID" = the number to pass to `DlgSelectChoice`, "Choice Object ID" = "dlg_id: <choice>",
/// "First Line" = the text of the first line ahead (markup removed; "" when no exchange is ahead),
/// "Dlog" = the dialog, and "Choice Display Text" and "Choice Icon" when the choice has them: set
/// along the choice's way, else the defaults of "module_dlg_choice_presentation.prop"}. With
/// `timed` true it lists the choices that have a time limit instead, with "Choice ID" the time
/// limit's id and "Total" and "Remaining" seconds added.
/// Bad: an id no run has gives an empty table, quietly; `timed` counts only as the second of
/// exactly two arguments.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetChoices", ScriptDialogBindings::luaDlgGetChoices);
/// DlgSelectChoice(instance: integer, choiceID: integer) -> nothing
/// Takes the offered choice whose "Choice ID" (from `DlgGetChoices`) is `choiceID`; the run follows
/// it at its next step, and the other choices are withdrawn.
/// Bad: an unknown run prints "DlgSelectChoice: no dialog instance <id>" and a choice the run does
/// not offer prints "DlgSelectChoice: dialog instance <id> offers no choice <choiceID>"; neither
/// changes anything.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSelectChoice", ScriptDialogBindings::luaDlgSelectChoice);
/// DlgGetCurrentDialog(instance: integer) -> resource|nil
/// The dialog of the node the run plays now: after a jump or call into another dialog, that other
/// dialog.
/// Bad: an id no run has, or a run between nodes, gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetCurrentDialog", ScriptDialogBindings::luaDlgGetCurrentDialog);
/// DlgGetCurrentNode(instance: integer) -> string|nil
/// The "dlg_id: <number>" text of the node the run plays now (in the innermost run, after a call
/// into another dialog).
/// Bad: an id no run has, or a run between nodes, gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetCurrentNode", ScriptDialogBindings::luaDlgGetCurrentNode);
/// DlgChoiceLeadsToUnplayedNode(nodeClass: string, instance: integer, choiceID: integer,
/// [depth: integer = 0]) -> bool
/// Whether a node of class `nodeClass` (a class name as `DlgSetCallbackNodeBegin` lists) that has
/// never played lies behind the offered choice `choiceID` of the run, looking through the visible
/// choices of choices nodes ahead down to `depth` levels. Nothing plays and no visit is counted.
/// Bad: a run that does not offer the choice prints "DlgChoiceLeadsToUnplayedNode: dialog instance
/// <id> offers no choice <choiceID>" and gives false; an unknown class or a negative depth gives
/// false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgChoiceLeadsToUnplayedNode",
                   ScriptDialogBindings::luaDlgChoiceLeadsToUnplayedNode);
/// DlgFindNode(dialog: dialog, object: string|symbol) -> table|nil
/// The node reference table of the node or child named by `object` ({"Node ID", "NodeID", "Dlog",
/// "Type"}), loading the dialog if needed.
/// Bad: a dialog that does not load, or an object it does not hold, gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgFindNode", ScriptDialogBindings::luaDlgFindNode);
/// DlgNodeGetNextNode(dialog: dialog, object: string|symbol) -> table|nil
/// The reference of the node that follows: a node's next node, or for a child the first node of the
/// chain it leads to.
/// Bad: an object that is not found, or one with nothing after it, gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeGetNextNode", ScriptDialogBindings::luaDlgNodeGetNextNode);
/// DlgNodeGetPrevNode(dialog: dialog, node: string|symbol) -> table|nil
/// The reference of what comes before the node: the node before it, or the child whose chain the
/// node heads (a choice, or for the first node of a folder's chain the folder's child, whose
/// "Type" is "Folder Child").
/// Bad: a child, an object that is not found, or a node with nothing before it gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeGetPrevNode", ScriptDialogBindings::luaDlgNodeGetPrevNode);
/// DlgNodeGetParentNode(dialog: dialog, child: string|symbol) -> table|nil
/// The reference of the node that holds the child (a choice's choices node, a case's conditional).
/// Bad: a node, an object that is not found, or a child with no parent node (a folder's chain head)
/// gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeGetParentNode", ScriptDialogBindings::luaDlgNodeGetParentNode);
/// DlgNodeGetChildNodes(dialog: dialog, node: string|symbol, [visibleOnly: bool = false]) -> table|nil
/// The references of the node's children: numbered from 1, except a choices node's pre-choice and
/// post-choice children, which are under "PreChoice" and "PostChoice". With `visibleOnly` only the
/// children visible now are listed.
/// Bad: an object that is not a node, or a node without children (or none visible), gives nil,
/// quietly; `visibleOnly` counts only as the third of exactly three arguments.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeGetChildNodes", ScriptDialogBindings::luaDlgNodeGetChildNodes);
/// DlgNodeGetJumpTarget(dialog: dialog, jumpNode: string|symbol) -> table|nil
/// The reference of the node a jump node leads to, in the dialog that node lies in (which may be
/// another dialog).
/// Bad: an object that is not a jump node, or a target that cannot be found, gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeGetJumpTarget", ScriptDialogBindings::luaDlgNodeGetJumpTarget);
/// DlgObjectLeadsToUnplayedNode(nodeClass: string, dialog: dialog, object: string|symbol,
/// [depth: integer = 0]) -> bool
/// Whether a node of class `nodeClass` that has never played lies ahead of the node or child,
/// looking through the visible choices of choices nodes ahead down to `depth` levels. Nothing plays
/// and no visit is counted.
/// Bad: an unknown class, an object that is not found, a negative depth or a game without graph
/// dialogs gives false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgObjectLeadsToUnplayedNode",
                   ScriptDialogBindings::luaDlgObjectLeadsToUnplayedNode);
/// DlgEvaluateToNode(dialog: dialog, object: string|symbol, nodeClass: string,
/// [countVisits: bool = false]) -> table|nil
/// Runs the dialog from the node or child without playing anything (visibility tests and conditions
/// are judged as a run would) and gives the reference of the first node of class `nodeClass` it
/// reaches, possibly in another dialog. With `countVisits` the nodes passed on the way count as
/// visited.
/// Bad: an object that is not found, an unknown class, nothing reached or a game without graph
/// dialogs gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgEvaluateToNode", ScriptDialogBindings::luaDlgEvaluateToNode);
/// DlgEvaluateToNodeMultiType(dialog: dialog, object: string|symbol, nodeClass: string, ...) -> table|nil
/// As `DlgEvaluateToNode`, stopping at the first node of any of the classes given; visits are never
/// counted.
/// Bad: an object that is not found, nothing reached or a game without graph dialogs gives nil,
/// quietly; unknown class names are passed over.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgEvaluateToNodeMultiType",
                   ScriptDialogBindings::luaDlgEvaluateToNodeMultiType);
/// DlgCollectNodesOfType(dialog: dialog, object: string|symbol, nodeClass: string,
/// [countVisits: bool = false]) -> table|nil
/// Runs the dialog from the node or child without playing anything and lists, from 1 in the order
/// met, the references of every node of class `nodeClass` it reaches, following calls into other
/// dialogs. With `countVisits` the nodes passed count as visited.
/// Bad: an object that is not found, an unknown class, nothing reached or a game without graph
/// dialogs gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgCollectNodesOfType", ScriptDialogBindings::luaDlgCollectNodesOfType);
/// DlgCollectAllNodesInChain(...) -> nil
/// Does nothing here; kept so that games that call it run. It returns nil.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgCollectAllNodesInChain",
                   ScriptDialogBindings::luaDlgCollectAllNodesInChain);
/// DlgGetChainHeadNodes(dialog: dialog, [folderName: string|symbol]) -> table|nil
/// The "dlg_id: <number>" texts of the first nodes of the chains the dialog's folders start,
/// numbered from 1. With `folderName` only that folder's chains are listed; without it every folder
/// but "cut".
/// Bad: a dialog that does not load gives no result (nil); a folder name that is not a string,
/// number or symbol reports "Symbol expected, got <type>" and lists no folder.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetChainHeadNodes", ScriptDialogBindings::luaDlgGetChainHeadNodes);
/// DlgGetNodeName(dialog: dialog, object: string|symbol) -> string
/// Always "?anonymous?": node names are not kept for the game. The dialog is loaded if needed.
/// Bad: nothing is reported; the answer is the same.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetNodeName", ScriptDialogBindings::luaDlgGetNodeName);
/// DlgIsObjVisible(dialog: dialog, object: string|symbol) -> bool
/// Whether the node or child passes its visibility test now (its conditions and visibility rules
/// judged against the game's current state).
/// Bad: an object that is not found gives false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgIsObjVisible", ScriptDialogBindings::luaDlgIsObjVisible);
/// DlgGetObjUserPropsValue(dialog: dialog, object: string|symbol, key: string|symbol) -> any
/// The value of `key` in the user properties the node or child was authored with (their parent
/// property sets searched too); nil when no set holds the key.
/// Bad: an object that is not found or has no user properties, or a missing key, gives no result
/// (nil); a key of another type reports "Symbol expected, got <type>" and gives no result.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetObjUserPropsValue", ScriptDialogBindings::luaDlgGetObjUserPropsValue);
/// DlgSetObjUserPropsValue(...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It returns false.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetObjUserPropsValue", ScriptDialogBindings::luaDlgSetObjUserPropsValue);
/// DlgUserPropIsLocal(dialog: dialog, object: string|symbol, key: string|symbol) -> bool
/// Whether the node's or child's own user properties hold `key` (not counting their parents).
/// Asking gives the object an empty set of user properties when it had none.
/// Bad: an object that is not found or a missing key gives false; a key of another type reports
/// "Symbol expected, got <type>" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgUserPropIsLocal", ScriptDialogBindings::luaDlgUserPropIsLocal);
/// DlgObjectPropsGetUserProps(dialog: dialog, object: string|symbol,
/// [create: bool = false]) -> propertyset|nil
/// The property set of the node's or child's user properties. With `create` true an empty set is
/// made when it has none.
/// Bad: an object that is not found, or one without user properties (and `create` false), gives
/// nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgObjectPropsGetUserProps",
                   ScriptDialogBindings::luaDlgObjectPropsGetUserProps);
/// DlgObjectPropsGetToolProps(...) -> nil
/// Does nothing here (the authoring tool's properties are not kept for the game); kept so that
/// games that call it run. It returns nil.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgObjectPropsGetToolProps",
                   ScriptDialogBindings::luaDlgObjectPropsGetToolProps);
/// DlgObjectPropsGetProductionProps(...) -> nil
/// Does nothing here (production properties are not kept for the game); kept so that games that
/// call it run. It returns nil.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgObjectPropsGetProductionProps",
                   ScriptDialogBindings::luaDlgObjectPropsGetProductionProps);
/// DlgGetTextNodeText(dialog: dialog, textNode: string|symbol) -> string
/// The text of a text node in the current language, its language line's aliases followed.
/// Bad: an object that is not a text node, or a node whose line is not found, gives "", quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetTextNodeText", ScriptDialogBindings::luaDlgGetTextNodeText);
/// DlgExchangeGetChore(dialog: dialog, exchange: string|symbol) -> string|nil
/// The name of the chore an exchange node plays (its lines and their animation), loading it if
/// needed.
/// Bad: an object that is not an exchange, or an exchange without a chore, gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgExchangeGetChore", ScriptDialogBindings::luaDlgExchangeGetChore);
/// DlgGetExchangeNodeText(dialog: dialog, exchange: string|symbol,
/// [includeSilent: bool = false]) -> table|nil
/// The texts of the exchange's voiced lines in the current language, in order, numbered from 1
/// (aliases followed). A line marked silent is left out unless `includeSilent` is true.
/// Bad: an object that is not an exchange gives no result (nil); an exchange with no line listed
/// gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetExchangeNodeText", ScriptDialogBindings::luaDlgGetExchangeNodeText);
/// DlgGetExchangeNodeTextIDs(dialog: dialog, exchange: string|symbol,
/// [includeSilent: bool = false]) -> table|nil
/// The language line ids of the same lines as `DlgGetExchangeNodeText` lists, as decimal texts
/// ("123"), so that large ids stay exact.
/// Bad: an object that is not an exchange gives no result (nil); an exchange with no line listed
/// gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetExchangeNodeTextIDs",
                   ScriptDialogBindings::luaDlgGetExchangeNodeTextIDs);
/// DlgGetExchangeNodeSpeakers(dialog: dialog, exchange: string|symbol) -> table|nil
/// The speaker of each voiced, not silent line of the exchange, in order, numbered from 1 (one
/// entry per line, so a speaker may repeat).
/// Bad: an object that is not an exchange gives no result (nil); an exchange with no line listed
/// gives nil; a third argument is not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetExchangeNodeSpeakers",
                   ScriptDialogBindings::luaDlgGetExchangeNodeSpeakers);
/// DlgGetExchangeNodeSpeakerNames(dialog: dialog, exchange: string|symbol) -> table
/// Every speaker of the exchange's lines once, sorted by name, numbered from 1; every line counts,
/// silent or not.
/// Bad: an object that is not an exchange gives an empty table, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetExchangeNodeSpeakerNames",
                   ScriptDialogBindings::luaDlgGetExchangeNodeSpeakerNames);
/// DlgSetExchangeChoreAgentRemap(agentName: string, replacementName: string, ...) -> nothing
/// Replaces the agent remap that exchange nodes apply when they play their chores: each pair makes
/// the chore's agent `agentName` be played on the agent `replacementName`. The remap holds for
/// every exchange of every dialog until changed, cleared, every scene is removed or the game
/// resets.
/// Bad: an odd number of arguments (or none) empties the remap; a number is read as its text, any
/// other value that is no string as the empty name.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetExchangeChoreAgentRemap",
                   ScriptDialogBindings::luaDlgSetExchangeChoreAgentRemap);
/// DlgClearExchangeChoreAgentRemap() -> nothing
/// Empties the agent remap of exchange chores: exchanges play their chores on the agents they name.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgClearExchangeChoreAgentRemap",
                   ScriptDialogBindings::luaDlgClearExchangeChoreAgentRemap);
/// DlgChoicesGetDisplayProps(dialog: dialog, choicesNode: string|symbol) -> table|nil
/// The presentation of each choice of a choices node that is visible now and leads to something
/// that acts: a table keyed by the choice's "dlg_id: <number>" text, each value a table with
/// "Choice Display Text" and "Choice Icon" when they are set (collected along the choice's way as a
/// run would). Pre-choice and post-choice children are left out.
/// Bad: an object that is not a node with children, no such choice, or a game without graph dialogs
/// gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgChoicesGetDisplayProps",
                   ScriptDialogBindings::luaDlgChoicesGetDisplayProps);
/// DlgGetJumpBehavior(dialog: dialog, jumpNode: string|symbol) -> string|nil
/// How a jump node jumps: "Jump" (go on from the target), "JumpAndReturn" (play from the target,
/// then come back) or "Return" (go back to where an earlier jump came from).
/// Bad: an object that is not a jump node gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetJumpBehavior", ScriptDialogBindings::luaDlgGetJumpBehavior);
/// DlgStartGetOutputIndex(dialog: dialog, startNode: string|symbol) -> integer
/// The "Output Index" property of a start node; 10000 when it has none.
/// Bad: an object that is not a start node gives -1, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgStartGetOutputIndex", ScriptDialogBindings::luaDlgStartGetOutputIndex);
/// DlgSetScriptNodeBlockingDefault(blocking: bool) -> nothing
/// Sets whether script nodes made from now on (when dialogs load) block, that is whether the run
/// waits for the node's script to finish; false until a script sets it. Nodes already loaded keep
/// their setting.
/// Bad: a missing argument counts as false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetScriptNodeBlockingDefault",
                   ScriptDialogBindings::luaDlgSetScriptNodeBlockingDefault);
/// DlgAddNode(dialog: dialog, ...) -> nil
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It returns nil.
/// Bad: arguments are not checked.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddNode", ScriptDialogBindings::luaDlgAddNode);
/// DlgSetJumpData(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetJumpData", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgSetChore(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetChore", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgSetBoolRuleCondition(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetBoolRuleCondition", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgNodeSetBoolRuleVisibility(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeSetBoolRuleVisibility", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgNodeSetScriptRuleVisibility(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeSetScriptRuleVisibility", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgNodeSetIntRuleVisibility(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeSetIntRuleVisibility", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgNodeSetFloatRuleVisibility(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeSetFloatRuleVisibility", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgSetNodeName(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetNodeName", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgSetScriptText(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetScriptText", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgAddExchangeText(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddExchangeText", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgSetTimeCondition(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetTimeCondition", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgSetSequenceNodeData(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetSequenceNodeData", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgSetSequenceNodeConditionalData(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetSequenceNodeConditionalData",
                   ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgResetSequenceNodeElements(instance: integer) -> nothing
/// When run `instance` is playing a sequence node (in the run itself, not in a dialog it called),
/// the sequence rebuilds its element state, judging its elements afresh.
/// Bad: an id no run has, or a run playing another kind of node, does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgResetSequenceNodeElements",
                   ScriptDialogBindings::luaDlgResetSequenceNodeElements);
/// DlgSetConditionNodeConditionalData(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetConditionNodeConditionalData",
                   ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgForceSequenceNodeConditional(dialog: dialog, object: string|symbol, ...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns false.
/// Bad: arguments are not checked; the answer is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgForceSequenceNodeConditional", ScriptDialogBindings::ScriptDlgEditFalse);
/// DlgResetConditionNodeElements(instance: integer) -> nothing
/// When run `instance` is playing a conditional node (in the run itself, not in a dialog it
/// called), the conditional rebuilds its cases, judging them afresh.
/// Bad: an id no run has, or a run playing another kind of node, does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgResetConditionNodeElements",
                   ScriptDialogBindings::luaDlgResetConditionNodeElements);
/// DlgSetNodeIdle(...) -> bool
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It returns false.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetNodeIdle", ScriptDialogBindings::luaDlgSetNodeIdle);
/// DlgInsertNode(dialog: dialog, object: string|symbol, ...) -> nil
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns nil.
/// Bad: arguments are not checked; the answer is nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgInsertNode", ScriptDialogBindings::ScriptDlgEditNil);
/// DlgTextNodeSetText(dialog: dialog, object: string|symbol, ...) -> nil
/// Does nothing here, since authored dialogs are read-only while the game runs; kept so that games
/// that call it run. It finds the object (loading the dialog) and returns nil.
/// Bad: arguments are not checked; the answer is nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgTextNodeSetText", ScriptDialogBindings::ScriptDlgEditNil);
/// DlgFindAliases(dialog: dialog) -> nothing
/// Prints one console line, "<dialog>: line <id> is an alias of line <other>", for each line of the
/// dialog's language database that is an alias of another; a debugging aid.
/// Bad: a dialog that does not load prints nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgFindAliases", ScriptDialogBindings::luaDlgFindAliases);
/// DlgGetActorAgentNames(...) -> nil
/// Does nothing here, since dialog actors are not mapped to agents; kept so that games that call it
/// run. It prints "DlgGetActorAgentNames: no actor names are known to dialogs" and returns nil.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetActorAgentNames", ScriptDialogBindings::luaDlgGetActorAgentNames);
/// DlgPreload(dialog: dialog, object: string|symbol, [delay: number = 0], [duration: number = 10],
/// [batch: integer = 0], [sceneTime: bool = false], [immediate: bool = false]) -> nothing
/// Starts loading the resources that the dialog's preload data (the file
/// "<dialog>.preloadpackagertd" beside it) lists for `duration` seconds of playing from the node on
/// (all of it when 0 or less), each due `delay` seconds later than it is first needed; `batch`
/// groups the load requests. Without `immediate` the dialog and its preload data load in the
/// background first (when both are loaded already, the requests go out in the call); with it they
/// load in the call and the requests go out at once, a node that starts inside another part of the
/// dialog also asks for what is still in use where it starts, the call returns once they are
/// loaded (a minute at most) and its sounds go to the sound system at once. With `sceneTime` each
/// resource may be let go after it is last needed, counted on the bottom scene's clock (its time
/// scale applies).
/// Bad: a dialog argument that names nothing does nothing; a node the dialog does not hold, or a
/// dialog without preload data, prints "DlgPreload: nothing to preload in <dialog>"; a non-number
/// delay, duration or batch takes its default.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgPreload", ScriptDialogBindings::luaDlgPreload);
