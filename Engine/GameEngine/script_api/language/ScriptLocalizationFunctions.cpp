#include "script_api/language/ScriptLocalizationFunctions.h"

#include <lua.hpp>

#include "engine/GameEngine.h"
#include "containers/Set.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/SetDescription.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "voice/language/Localization.h"

/// Which languages the game offers. The languages come from the localization registry, filled at
/// start-up from "project_localization.prop"; a language counts as installed when a resource patch
/// set of its name exists. Use `LocalizationGetAllInstalledLanguages` and
/// `LocalizationGetDisplayText` to build a language menu, and `LangSetCurLanguage` to switch.
KV_SCRIPT_LIBRARY(gScriptLibrary_Localization, nullptr);

namespace {

const Symbol kScriptLocOpenLocalizations("Open Localizations");

// LocalizationGetAllInstalledLanguages() -> {Symbol, ...} in the order of their 64-bit values.
int luaLocalizationGetAllInstalledLanguages(lua_State* L) {
    lua_settop(L, 0);
    Set<Symbol> installed;
    Localization::GetInstalledLanguages(installed);
    lua_createtable(L, static_cast<int>(installed.size()), 0);
    int key = 1;
    for (const Symbol& name : installed) {
        ScriptManager::PushSymbol(L, name);
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

// LocalizationGetDisplayText(language) -> the registry's display text, or nil.
int luaLocalizationGetDisplayText(lua_State* L) {
    const Symbol name = lua_gettop(L) >= 1 ? ScriptManager::ToSymbol(L, 1) : Symbol();
    lua_settop(L, 0);
    const Localization::Language* language = name != Symbol() ? Localization::FindLanguage(name) : nullptr;
    if (language == nullptr)
        lua_pushnil(L);
    else
        lua_pushstring(L, language->mDisplayText.c_str());
    return 1;
}

// LocalizationGetEnabled(name) -> whether "Open Localizations" holds the name in lower case.
int luaLocalizationGetEnabled(lua_State* L) {
    const char* text = lua_tostring(L, 1);
    String name(text != nullptr ? text : "");
    lua_settop(L, 0);
    name.ToLower();
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const Set<String>* opened = prefs != nullptr ? prefs->GetKeyValue<Set<String>>(kScriptLocOpenLocalizations, true)
                                                 : nullptr;
    lua_pushboolean(L, opened != nullptr && opened->find(name) != opened->end());
    return 1;
}

// LocalizationSetEnabled(...) and LocalizationClearAll(): nothing on this platform.
int luaLocalizationDoNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// LocalizationGetAll() -> an empty table.
int luaLocalizationGetAll(lua_State* L) {
    lua_settop(L, 0);
    lua_newtable(L);
    return 1;
}

}  // namespace

/// LocalizationGetAllInstalledLanguages() -> table
/// The installed languages as symbols, numbered from 1, in the order of their symbol hashes (not
/// alphabetical): a registry language counts when its flags hold the installed value 4 (set for it
/// when its resource patch set exists) and that set still exists; for projects of an older localization version the built-in languages with patch
/// sets are included. An empty table when none is installed.
KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationGetAllInstalledLanguages",
                   luaLocalizationGetAllInstalledLanguages);
/// LocalizationGetDisplayText(language: string|symbol) -> string|nil
/// The text the registry gives for showing the language to players ("Deutsch"); nil for a language
/// the registry does not hold.
/// Bad: no argument gives nil; a value that is not a string, number or symbol reports "Symbol
/// expected, got <type>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationGetDisplayText", luaLocalizationGetDisplayText);
/// LocalizationGetAll() -> table
/// Gives an empty table here; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationGetAll", luaLocalizationGetAll);
/// LocalizationGetEnabled(name: string) -> bool
/// Whether the preference "Open Localizations" (a set of names) holds `name` in lower case.
/// Bad: a missing name, or a preference that is not set, gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationGetEnabled", luaLocalizationGetEnabled);
/// LocalizationSetEnabled(...) -> nothing
/// Does nothing here; kept so that games that call it run. It returns nothing.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationSetEnabled", luaLocalizationDoNothing);
/// LocalizationClearAll() -> nothing
/// Does nothing here; kept so that games that call it run. It returns nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationClearAll", luaLocalizationDoNothing);
