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

KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationGetAllInstalledLanguages",
                   luaLocalizationGetAllInstalledLanguages);
KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationGetDisplayText", luaLocalizationGetDisplayText);
KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationGetAll", luaLocalizationGetAll);
KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationGetEnabled", luaLocalizationGetEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationSetEnabled", luaLocalizationDoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Localization, "LocalizationClearAll", luaLocalizationDoNothing);
