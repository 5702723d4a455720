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
    const DlgObjID owner = found.GetOwnerNodeID();
    // A folder's chain head has no node of its own: its chain starts directly.
    if (owner == DlgObjID())
        return manager->RunByNode(context, found.mpChild->mLink.GetID(), false);
    return manager->RunByChain(context, owner, found.mpChild->mDlgObjID, false);
}

// The calling script thread waits until instance `id` ends (the thread resumes at the next
// thread pass after the run's end); outside a thread (the main chunk cannot yield) the call
// returns at once with a console line, and so it does when the run has ended already.
int ScriptDlgWaitOn(lua_State* L, int32_t id, const char* function) {
    if (ScriptManager::GetCurrentThread(L) == nullptr) {
        ScriptManager::Report("ScriptError", "%s outside a script thread does not wait\n", function);
        return 0;
    }
    if (!ScriptManager::SleepOnDlg(L, id))
        return 0;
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
    const LuaReference function = ScriptDlgFunctionNamed(L);
    if (DlgManager* manager = DlgManager::GetManager())
        manager->AddDialogBeginCallback(function);
    return 0;
}

// DlgAddCallbackDialogEnd(function name)
int luaDlgAddCallbackDialogEnd(lua_State* L) {
    const LuaReference function = ScriptDlgFunctionNamed(L);
    if (DlgManager* manager = DlgManager::GetManager())
        manager->AddDialogEndCallback(function);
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
    const LuaReference function = ScriptDlgFunctionNamed(L);
    if (DlgManager* manager = DlgManager::GetManager())
        manager->AddChoicesAvailableCallback(function);
    return 0;
}
int luaDlgAddCallbackChoicesChanged(lua_State* L) {
    const LuaReference function = ScriptDlgFunctionNamed(L);
    if (DlgManager* manager = DlgManager::GetManager())
        manager->AddChoicesChangedCallback(function);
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
    action->SetCondition(MakeANDCondition(MakeAsyncLoadingOfHandleComplete(dialog), MakeAsyncLoadingOfHandleComplete(data)));
    MTQueuedActionQueue::GetConditional().Push(action);
    return 0;
}

}  // namespace ScriptDialogBindings

// Every function of the library, in the order of its name table.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetBehaviorAllowEndlessLangAliasChain",
                   ScriptDialogBindings::luaDlgSetBehaviorAllowEndlessLangAliasChain);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgEnable20System", ScriptDialogBindings::luaDlgEnable20System);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgIs20SystemEnabled", ScriptDialogBindings::luaDlgIs20SystemEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackChoicesAvailable",
                   ScriptDialogBindings::luaDlgAddCallbackChoicesAvailable);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackChoicesChanged",
                   ScriptDialogBindings::luaDlgAddCallbackChoicesChanged);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackDialogBegin",
                   ScriptDialogBindings::luaDlgAddCallbackDialogBegin);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackDialogEnd", ScriptDialogBindings::luaDlgAddCallbackDialogEnd);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetCallbackNodeBegin", ScriptDialogBindings::luaDlgSetCallbackNodeBegin);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetCallbackNodeEnd", ScriptDialogBindings::luaDlgSetCallbackNodeEnd);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgRun", ScriptDialogBindings::luaDlgRun);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgRunAndWait", ScriptDialogBindings::luaDlgRunAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgWait", ScriptDialogBindings::luaDlgWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetCurPlaybackController",
                   ScriptDialogBindings::luaDlgGetCurPlaybackController);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgIsRunning", ScriptDialogBindings::luaDlgIsRunning);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgStop", ScriptDialogBindings::luaDlgStop);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgStopAfterNodeCompletes",
                   ScriptDialogBindings::luaDlgStopAfterNodeCompletes);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgPause", ScriptDialogBindings::luaDlgPause);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgResume", ScriptDialogBindings::luaDlgResume);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgClearRuntimeState", ScriptDialogBindings::luaDlgClearRuntimeState);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetTrace", ScriptDialogBindings::luaDlgSetTrace);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetUserTable", ScriptDialogBindings::luaDlgGetUserTable);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetChoices", ScriptDialogBindings::luaDlgGetChoices);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSelectChoice", ScriptDialogBindings::luaDlgSelectChoice);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetCurrentDialog", ScriptDialogBindings::luaDlgGetCurrentDialog);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetCurrentNode", ScriptDialogBindings::luaDlgGetCurrentNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgChoiceLeadsToUnplayedNode",
                   ScriptDialogBindings::luaDlgChoiceLeadsToUnplayedNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgFindNode", ScriptDialogBindings::luaDlgFindNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeGetNextNode", ScriptDialogBindings::luaDlgNodeGetNextNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeGetPrevNode", ScriptDialogBindings::luaDlgNodeGetPrevNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeGetParentNode", ScriptDialogBindings::luaDlgNodeGetParentNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeGetChildNodes", ScriptDialogBindings::luaDlgNodeGetChildNodes);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeGetJumpTarget", ScriptDialogBindings::luaDlgNodeGetJumpTarget);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgObjectLeadsToUnplayedNode",
                   ScriptDialogBindings::luaDlgObjectLeadsToUnplayedNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgEvaluateToNode", ScriptDialogBindings::luaDlgEvaluateToNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgEvaluateToNodeMultiType",
                   ScriptDialogBindings::luaDlgEvaluateToNodeMultiType);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgCollectNodesOfType", ScriptDialogBindings::luaDlgCollectNodesOfType);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgCollectAllNodesInChain",
                   ScriptDialogBindings::luaDlgCollectAllNodesInChain);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetChainHeadNodes", ScriptDialogBindings::luaDlgGetChainHeadNodes);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetNodeName", ScriptDialogBindings::luaDlgGetNodeName);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgIsObjVisible", ScriptDialogBindings::luaDlgIsObjVisible);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetObjUserPropsValue", ScriptDialogBindings::luaDlgGetObjUserPropsValue);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetObjUserPropsValue", ScriptDialogBindings::luaDlgSetObjUserPropsValue);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgUserPropIsLocal", ScriptDialogBindings::luaDlgUserPropIsLocal);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgObjectPropsGetUserProps",
                   ScriptDialogBindings::luaDlgObjectPropsGetUserProps);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgObjectPropsGetToolProps",
                   ScriptDialogBindings::luaDlgObjectPropsGetToolProps);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgObjectPropsGetProductionProps",
                   ScriptDialogBindings::luaDlgObjectPropsGetProductionProps);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetTextNodeText", ScriptDialogBindings::luaDlgGetTextNodeText);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgExchangeGetChore", ScriptDialogBindings::luaDlgExchangeGetChore);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetExchangeNodeText", ScriptDialogBindings::luaDlgGetExchangeNodeText);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetExchangeNodeTextIDs",
                   ScriptDialogBindings::luaDlgGetExchangeNodeTextIDs);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetExchangeNodeSpeakers",
                   ScriptDialogBindings::luaDlgGetExchangeNodeSpeakers);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetExchangeNodeSpeakerNames",
                   ScriptDialogBindings::luaDlgGetExchangeNodeSpeakerNames);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetExchangeChoreAgentRemap",
                   ScriptDialogBindings::luaDlgSetExchangeChoreAgentRemap);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgClearExchangeChoreAgentRemap",
                   ScriptDialogBindings::luaDlgClearExchangeChoreAgentRemap);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgChoicesGetDisplayProps",
                   ScriptDialogBindings::luaDlgChoicesGetDisplayProps);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetJumpBehavior", ScriptDialogBindings::luaDlgGetJumpBehavior);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgStartGetOutputIndex", ScriptDialogBindings::luaDlgStartGetOutputIndex);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetScriptNodeBlockingDefault",
                   ScriptDialogBindings::luaDlgSetScriptNodeBlockingDefault);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddNode", ScriptDialogBindings::luaDlgAddNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetJumpData", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetChore", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetBoolRuleCondition", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeSetBoolRuleVisibility", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeSetScriptRuleVisibility", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeSetIntRuleVisibility", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgNodeSetFloatRuleVisibility", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetNodeName", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetScriptText", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddExchangeText", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetTimeCondition", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetSequenceNodeData", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetSequenceNodeConditionalData",
                   ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgResetSequenceNodeElements",
                   ScriptDialogBindings::luaDlgResetSequenceNodeElements);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetConditionNodeConditionalData",
                   ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgForceSequenceNodeConditional", ScriptDialogBindings::ScriptDlgEditFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgResetConditionNodeElements",
                   ScriptDialogBindings::luaDlgResetConditionNodeElements);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetNodeIdle", ScriptDialogBindings::luaDlgSetNodeIdle);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgInsertNode", ScriptDialogBindings::ScriptDlgEditNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgTextNodeSetText", ScriptDialogBindings::ScriptDlgEditNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgFindAliases", ScriptDialogBindings::luaDlgFindAliases);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetActorAgentNames", ScriptDialogBindings::luaDlgGetActorAgentNames);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgPreload", ScriptDialogBindings::luaDlgPreload);
