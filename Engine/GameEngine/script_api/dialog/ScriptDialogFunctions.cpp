#include "script_api/dialog/ScriptDialogFunctions.h"

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/runtime/DlgChoiceInstance.h"
#include "dialog/runtime/DlgManager.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "dialog/settings/DlgMarkup.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Dialogs, nullptr);

namespace {

// The dialog argument: a name ("dlog" added when it has no extension) or a Symbol.
Handle<Dlg> ScriptDlgToHandle(lua_State* L, int index) {
    Handle<Dlg> handle;
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        String name = ScriptManager::ToString(L, index);
        const size_t slash = name.find_last_of("/\\!");
        const size_t dot = name.rfind('.');
        if (dot == String::npos || (slash != String::npos && dot < slash))
            name += ".dlog";
        handle.SetObject(Symbol(name.c_str()));
    } else if (ScriptManager::IsSymbol(L, index)) {
        handle.SetObject(ScriptManager::ToSymbol(L, index));
    }
    return handle;
}

// Starts the dialog of arguments 1 and 2 (the object looked up among nodes first, then
// children); -1 when nothing started, with `pOutFound` telling whether an object was found.
int32_t ScriptDlgStart(lua_State* L, bool* pOutFound) {
    *pOutFound = false;
    const Handle<Dlg> handle = ScriptDlgToHandle(L, 1);
    uint64_t id = 0;
    Symbol name;
    const bool named = ScriptManager::ToDlgObjIDOrName(L, 2, &id, &name);
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::GetManager();
    Dlg* dlg = handle.GetObject();
    if (manager == nullptr || dlg == nullptr || !named)
        return -1;
    DlgNode* node = name != Symbol() ? dlg->FindNodeByName(name) : dlg->FindNode(DlgObjID(Symbol(id)));
    DlgChild* child = nullptr;
    if (node == nullptr)
        child = name != Symbol() ? dlg->FindChildByName(name) : dlg->FindChild(DlgObjID(Symbol(id)));
    DlgObjID start;
    if (node != nullptr)
        start = node->mDlgObjID;
    else if (child != nullptr)
        start = child->mLink.GetID();  // the first node of the child's chain
    else
        return -1;
    *pOutFound = true;
    Ptr<DlgContext> context(new DlgContext(handle, DlgContext::eModeLive, nullptr, nullptr));
    return manager->RunByNode(context, start, false);
}

// The calling script thread waits until instance `id` ends (the thread resumes at the next
// thread pass after the run's end); outside a thread (the main chunk cannot yield) the call
// returns at once with a console line, and so it does when the run has ended already.
int ScriptDlgWaitOn(lua_State* L, int32_t id, const char* function) {
    if (ScriptManager::GetCurrentThread(L) == nullptr) {
        ConsolePrintf("%s outside a script thread does not wait\n", function);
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

// DlgSetScriptNodeBlockingDefault(blocking): script nodes made from now on block or not.
int luaDlgSetScriptNodeBlockingDefault(lua_State* L) {
    const bool blocking = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    SetScriptNodeBlockingDefault(blocking);
    return 0;
}

}  // namespace

// In the order of the library's name table.
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgEnable20System", luaDlgEnable20System);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgIs20SystemEnabled", luaDlgIs20SystemEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackChoicesAvailable", luaDlgAddCallbackChoicesAvailable);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackChoicesChanged", luaDlgAddCallbackChoicesChanged);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackDialogBegin", luaDlgAddCallbackDialogBegin);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgAddCallbackDialogEnd", luaDlgAddCallbackDialogEnd);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetCallbackNodeBegin", luaDlgSetCallbackNodeBegin);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetCallbackNodeEnd", luaDlgSetCallbackNodeEnd);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgRun", luaDlgRun);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgRunAndWait", luaDlgRunAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgWait", luaDlgWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgIsRunning", luaDlgIsRunning);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgStop", luaDlgStop);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgGetChoices", luaDlgGetChoices);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSelectChoice", luaDlgSelectChoice);
KV_SCRIPT_FUNCTION(gScriptLibrary_Dialogs, "DlgSetScriptNodeBlockingDefault", luaDlgSetScriptNodeBlockingDefault);
