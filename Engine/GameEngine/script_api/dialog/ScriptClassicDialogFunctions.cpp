#include "script_api/dialog/ScriptClassicDialogFunctions.h"

#include <lua.hpp>

#include "dialog/classic/DialogResource.h"
#include "dialog/manager/DialogInstance.h"
#include "dialog/manager/DialogManager.h"
#include "dialog/play/DialogUI.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_ClassicDialogs, nullptr);

namespace {

// A name argument: the text of a string, else empty.
String ClassicDialogName(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING)
        return String();
    return String(lua_tostring(L, index));
}

// An id argument: a number truncated toward zero, else 0 (which names nothing).
int32_t ClassicDialogID(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER)
        return 0;
    return static_cast<int32_t>(lua_tonumber(L, index));
}

int32_t ClassicDialogRun(lua_State* L) {
    const Handle<DialogResource> resource = ScriptWorldArguments::ToResourceHandle<DialogResource>(L, 1);
    const String name = ClassicDialogName(L, 2);
    const String branch = lua_gettop(L) >= 3 ? ClassicDialogName(L, 3) : String();
    lua_settop(L, 0);
    return DialogManager::Get().Run(resource, name, branch);
}

// DialogRun(resource, name [, branch]) -> id or -1
int luaDialogRun(lua_State* L) {
    lua_pushinteger(L, ClassicDialogRun(L));
    return 1;
}

// DialogRunAndWait(resource, name [, branch]): the thread resumes at the thread pass after the
// dialog ended.
int luaDialogRunAndWait(lua_State* L) {
    const int32_t id = ClassicDialogRun(L);
    if (ScriptManager::GetCurrentThread(L) == nullptr) {
        ScriptManager::Report("ScriptError", "DialogRunAndWait outside a script thread does not wait\n");
        return 0;
    }
    ScriptManager::SleepOnDialog(L, id);
    return lua_yield(L, 0);
}

// DialogStop(id) -> bool
int luaDialogStop(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, DialogManager::Get().Stop(id));
    return 1;
}

// DialogUISetNewChoiceCallback(name) and the other hook setters.
template <DialogUI::Hook kHook>
int luaDialogUISetHook(lua_State* L) {
    const String name = ClassicDialogName(L, 1);
    lua_settop(L, 0);
    DialogUI::Get().SetHookFunction(kHook, name);
    return 0;
}

// DialogSelectChoice(id, index) -> bool (index from 1)
int luaDialogSelectChoice(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    const int32_t index = ClassicDialogID(L, 2);
    lua_settop(L, 0);
    DialogInstance* instance = DialogManager::Get().GetDialogInstance(id);
    const bool valid = instance != nullptr && index >= 1 && index <= instance->GetNumChoices();
    if (valid)
        instance->SelectChoice(index - 1);
    lua_pushboolean(L, valid);
    return 1;
}

// DialogGetNumChoices(id) -> number (-1 without an instance)
int luaDialogGetNumChoices(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    lua_settop(L, 0);
    DialogInstance* instance = DialogManager::Get().GetDialogInstance(id);
    lua_pushinteger(L, instance != nullptr ? instance->GetNumChoices() : -1);
    return 1;
}

// DialogGetChoiceDispText(id, index) -> string, markup taken out
int luaDialogGetChoiceDispText(lua_State* L) {
    const int32_t id = ClassicDialogID(L, 1);
    const int32_t index = ClassicDialogID(L, 2);
    lua_settop(L, 0);
    DialogInstance* instance = DialogManager::Get().GetDialogInstance(id);
    String text;
    if (instance != nullptr && index >= 1 && index <= instance->GetNumChoices())
        text = instance->GetChoiceDispText(index - 1);
    lua_pushstring(L, text.c_str());
    return 1;
}

// DialogIsRunning([id]) -> bool: with an id, whether it runs or waits to start; without, any.
int luaDialogIsRunning(lua_State* L) {
    const bool any = lua_gettop(L) == 0;
    const int32_t id = ClassicDialogID(L, 1);
    lua_settop(L, 0);
    DialogManager& manager = DialogManager::Get();
    lua_pushboolean(L, any ? manager.IsAnyRunning() : manager.GetDialogInstance(id) != nullptr);
    return 1;
}

}  // namespace

// In the order of the library's names.
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogRun", luaDialogRun);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogRunAndWait", luaDialogRunAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogStop", luaDialogStop);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetNewChoiceCallback", luaDialogUISetHook<DialogUI::eNewChoice>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetDlgBeginCallback", luaDialogUISetHook<DialogUI::eDlgBegin>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetDlgEndCallback", luaDialogUISetHook<DialogUI::eDlgEnd>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogUISetExchangeBeginCallback",
                   luaDialogUISetHook<DialogUI::eExchangeBegin>);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogSelectChoice", luaDialogSelectChoice);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetNumChoices", luaDialogGetNumChoices);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogGetChoiceDispText", luaDialogGetChoiceDispText);
KV_SCRIPT_FUNCTION(gScriptLibrary_ClassicDialogs, "DialogIsRunning", luaDialogIsRunning);
