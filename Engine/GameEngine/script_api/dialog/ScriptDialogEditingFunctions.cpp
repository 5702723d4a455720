// Graph-dialog script functions of the editing interface, and the few run-time settings that
// share it. Authored dialogs are read-only here: each editing function finds its object (so a
// script sees the same loads and warnings) and gives its fixed result, so that scripts written
// for editing tools run unchanged. The settings change the exchange chore agent remap and
// rebuild a running sequence's or conditional's element state.
#include <lua.hpp>

#include "containers/Map.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/execution/DlgInstance.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/runtime/organizers/DlgNodeInstanceConditional.h"
#include "dialog/runtime/organizers/DlgNodeInstanceSequence.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/dialog/ScriptDialogArguments.h"
#include "script_api/dialog/ScriptDialogBindings.h"

namespace ScriptDialogBindings {

// Finds the object of arguments 1 and 2 and answers false (`pushFalse`) or nil.
int ScriptDlgEditFindAndAnswer(lua_State* L, bool pushFalse) {
    ScriptDialogArguments::FindObject(L, 1, 2);
    lua_settop(L, 0);
    if (pushFalse)
        lua_pushboolean(L, 0);
    else
        lua_pushnil(L);
    return 1;
}

int ScriptDlgEditFalse(lua_State* L) { return ScriptDlgEditFindAndAnswer(L, true); }
int ScriptDlgEditNil(lua_State* L) { return ScriptDlgEditFindAndAnswer(L, false); }

// DlgAddNode(dialog, ...) -> nil: the dialog is read, not loaded, and gains no node.
int luaDlgAddNode(lua_State* L) {
    ScriptDialogArguments::ToDlgHandle(L, 1);
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

// DlgSetNodeIdle(...) -> false.
int luaDlgSetNodeIdle(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

// DlgSetExchangeChoreAgentRemap(agent, replacement, ...): replaces the remap exchange nodes
// apply to their chores; an odd number of arguments (or none) empties it.
int luaDlgSetExchangeChoreAgentRemap(lua_State* L) {
    const int count = lua_gettop(L);
    // A name is a string or a number's text; any other value is the empty name, not "nil".
    auto nameAt = [L](int index) {
        return lua_isstring(L, index) ? ScriptManager::ToString(L, index) : String();
    };
    Map<String, String> remap;
    if (count % 2 == 0)
        for (int index = 1; index < count; index += 2)
            remap[nameAt(index)] = nameAt(index + 1);
    lua_settop(L, 0);
    DlgNodeExchange::SetChoreAgentRemap(remap);
    return 0;
}

// DlgClearExchangeChoreAgentRemap()
int luaDlgClearExchangeChoreAgentRemap(lua_State* L) {
    lua_settop(L, 0);
    DlgNodeExchange::ClearChoreAgentRemap();
    return 0;
}

// The node instance the instance of argument 1 runs (its outermost one), as a `T`.
template <class T>
T* ScriptDlgEditCurrentAs(lua_State* L, Ptr<DlgNodeInstance>& holder) {
    Ptr<DlgInstance> instance = ScriptDialogArguments::ToInstance(L, 1);
    lua_settop(L, 0);
    holder = instance ? instance->GetCurrentNodeInstance() : nullptr;
    return dynamic_cast<T*>(holder.Get());
}

// DlgResetSequenceNodeElements(instance): a running sequence rebuilds its element state.
int luaDlgResetSequenceNodeElements(lua_State* L) {
    Ptr<DlgNodeInstance> holder;
    if (auto* sequence = ScriptDlgEditCurrentAs<DlgNodeInstanceSequence>(L, holder))
        sequence->ResetElements();
    return 0;
}

// DlgResetConditionNodeElements(instance): a running conditional rebuilds its cases.
int luaDlgResetConditionNodeElements(lua_State* L) {
    Ptr<DlgNodeInstance> holder;
    if (auto* conditional = ScriptDlgEditCurrentAs<DlgNodeInstanceConditional>(L, holder))
        conditional->RebuildCaseInstances();
    return 0;
}

}  // namespace ScriptDialogBindings

