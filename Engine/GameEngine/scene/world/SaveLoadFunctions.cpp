#include "scene/world/SaveLoadFunctions.h"

#include <lua.hpp>

#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/text/SymbolTable.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/locations/ResourcePatchSet.h"
#include "scene/world/SaveLoadManager.h"
#include "script/runtime/ScriptManager.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_SaveLoad, nullptr);

namespace {

constexpr const char* kScriptError = "ScriptError";
const Symbol kUserLocation("<User>/");

// The save file named by argument `index`, or empty (reported) for anything else.
String SaveFileArgument(lua_State* L, int index, const char* function) {
    String file;
    if (lua_type(L, index) == LUA_TSTRING)
        file = SaveLoadFunctions::SaveFileName(String(lua_tostring(L, index)));
    if (file.empty())
        ScriptManager::Report(kScriptError, "%s: save name expected, got %s\n", function, luaL_typename(L, index));
    return file;
}

// The bundle of argument `index`: a bundle's script object, or a save name opened in the user
// folder (made when `create`). Empty (reported) for anything else.
Handle<ResourceBundle> BundleArgument(lua_State* L, int index, const char* function, bool create) {
    if (lua_type(L, index) == LUA_TTABLE) {
        HandleBase handle = ScriptManager::GetHandle(L, index);
        if (handle.GetHandleMetaClassDescription() == GetTypeDescription<ResourceBundle>())
            return Handle<ResourceBundle>(handle);
        ScriptManager::Report(kScriptError, "%s: a bundle or a save name expected\n", function);
        return Handle<ResourceBundle>();
    }
    const String file = SaveFileArgument(L, index, function);
    if (file.empty())
        return Handle<ResourceBundle>();
    return SaveLoadManager::OpenSaveBundle(kUserLocation, file, create);
}

void BootableEnabledSets(DCArray<Symbol>* pOut) {
    Map<Symbol, Ptr<ResourcePatchSet>> sets;
    ResourcePatchSet::GetAll(&sets);
    for (auto& entry : sets) {
        const uint32_t flags = entry.second->Flags();
        if ((flags & ResourcePatchSet::eFlag_Bootable) && (flags & ResourcePatchSet::eFlag_Enabled))
            pOut->AddElement(entry.first);
    }
}

int luaSaveGame(lua_State* L) {
    const String file = SaveFileArgument(L, 1, "SaveGame");
    lua_settop(L, 0);
    if (!file.empty() && SaveLoadManager::Save(kUserLocation, file))
        lua_pushlstring(L, file.c_str(), file.length());  // the file name used
    else
        lua_pushnil(L);
    return 1;
}

int luaSaveGameToBundle(lua_State* L) {
    Handle<ResourceBundle> bundle = BundleArgument(L, 1, "SaveGameToBundle", true);
    lua_pushboolean(L, bundle.GetObject() != nullptr && SaveLoadManager::SaveToBundle(bundle.GetObject()));
    return 1;
}

int luaLoadGame(lua_State* L) {
    // False for a save that is not loaded: missing, damaged, or naming no plain game script.
    Handle<ResourceBundle> bundle = BundleArgument(L, 1, "LoadGame", false);
    lua_pushboolean(L, SaveLoadManager::RequestCheckedLoad(bundle));
    return 1;
}

int luaNewGame(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) {
        ScriptManager::Report(kScriptError, "NewGame: script name expected, got %s\n", luaL_typename(L, 1));
        return 0;
    }
    DCArray<Symbol> sets;
    BootableEnabledSets(&sets);
    SaveLoadManager::NewGame(String(lua_tostring(L, 1)), sets);
    return 0;
}

int luaResetGame(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) {
        ScriptManager::Report(kScriptError, "ResetGame: script name expected, got %s\n", luaL_typename(L, 1));
        return 0;
    }
    DCArray<Symbol> sets;
    if (lua_istable(L, 2)) {
        const int count = static_cast<int>(lua_rawlen(L, 2));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, 2, i);
            if (lua_type(L, -1) == LUA_TSTRING)
                sets.AddElement(Symbol(lua_tostring(L, -1)));
            lua_pop(L, 1);
        }
    }
    SaveLoadManager::NewGame(String(lua_tostring(L, 1)), sets);
    return 0;
}

int luaIsSaving(lua_State* L) {
    lua_pushboolean(L, SaveLoadManager::IsSaving());
    return 1;
}

int luaSaveLoadPreSave(lua_State*) {
    SaveLoadManager::PreSave();
    return 0;
}

int luaSaveLoadPostSave(lua_State*) {
    SaveLoadManager::PostSave();
    return 0;
}

int luaSetSaveFinishedCallback(lua_State* L) {
    const char* text = lua_isnoneornil(L, 1) ? "" : lua_tostring(L, 1);
    if (text == nullptr) {
        ScriptManager::Report(kScriptError, "SetSaveFinishedCallback: function name expected, got %s\n",
                              luaL_typename(L, 1));
        return 0;
    }
    SaveLoadManager::SetSaveFinishedCallback(String(text));
    return 0;
}

int luaSaveLoadGetRuntimeProperties(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING && !ScriptManager::IsSymbol(L, 1)) {
        ScriptManager::Report(kScriptError, "SaveLoadGetRuntimeProperties: name expected, got %s\n",
                              luaL_typename(L, 1));
        lua_pushnil(L);
        return 1;
    }
    if (lua_type(L, 1) == LUA_TSTRING)
        SymbolTable::RegisterName(lua_tostring(L, 1));  // saves store the set's name
    ScriptManager::PushHandle(L, SaveLoadManager::GetRuntimeProperties(ScriptManager::ToSymbol(L, 1)));
    return 1;
}

int luaSaveLoadClearRuntimeProperties(lua_State* L) {
    SaveLoadManager::ClearRuntimeProperties(lua_toboolean(L, 1) != 0);
    return 0;
}

// The save indicator, save images, banners, storage and platform messages of other platforms:
// each answers its constant here.
int luaSaveLoadReturnFalse(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, false);
    return 1;
}

int luaSaveLoadReturnTrue(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, true);
    return 1;
}

int luaSaveLoadReturnNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

int luaSaveLoadReturnEmptyText(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, "");
    return 1;
}

int luaSaveLoadDoNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveGame", luaSaveGame);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "IsSaving", luaIsSaving);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SetupSaveIndicatorFlipBook", luaSaveLoadReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SetupSaveIndicatorSpinner", luaSaveLoadReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SetSaveIndicatorColors", luaSaveLoadReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SetupSaveIndicatorDisplay", luaSaveLoadReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "DbgListSaveData", luaSaveLoadDoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveGameToBundle", luaSaveGameToBundle);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveGameIncremental", luaSaveLoadReturnEmptyText);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "LoadGame", luaLoadGame);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "ResetGame", luaResetGame);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "NewGame", luaNewGame);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadClearRuntimeProperties", luaSaveLoadClearRuntimeProperties);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadGetRuntimeProperties", luaSaveLoadGetRuntimeProperties);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadPreSave", luaSaveLoadPreSave);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadPostSave", luaSaveLoadPostSave);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SetSaveFinishedCallback", luaSetSaveFinishedCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "CacheSaveGameImage", luaSaveLoadDoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "GetSaveGameImage", luaSaveLoadReturnNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadSetSaveDisplayName", luaSaveLoadDoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadGetSystemWriteOpUnderwayMessage", luaSaveLoadReturnEmptyText);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadRemoveUserFiles", luaSaveLoadDoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadHasAvailableSpace", luaSaveLoadReturnTrue);
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadCreateBanner", luaSaveLoadReturnFalse);

namespace SaveLoadFunctions {

String SaveFileName(const String& name) {
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':')
            start = i + 1;
    String file = name.substr(start);
    const size_t dot = file.rfind('.');
    if (dot != String::npos)
        file = file.substr(0, dot);
    if (file.empty() || file == String(".."))
        return String();
    return file + ".bundle";
}

}  // namespace SaveLoadFunctions
