#include "scene/world/SaveLoadFunctions.h"

#include <lua.hpp>

#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/text/SymbolTable.h"
#include "engine/GameEngine.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/locations/ResourcePatchSet.h"
#include "scene/world/SaveLoadManager.h"
#include "script/runtime/ScriptManager.h"

/// Saving and loading. A save is a ".bundle" file in the user's folder holding the runtime property sets
/// (the game logic and the agents' changed values), the placements of agents moved from where their scenes
/// put them, the enabled patch sets and the name of the game script to run again; Lua globals and threads are
/// not saved, so keep the game's state in runtime sets. SaveGame writes at once, while the overlay the
/// preference "Save Overlay" names shows; LoadGame and NewGame take effect at the next frame, closing the
/// scripts' state and running the game script in a fresh one, where the global `loaded` tells whether a save
/// is being restored. The preferences (GetPreferences) are kept through both and written by SaveGame. Start
/// with SaveGame, LoadGame and NewGame.
KV_SCRIPT_LIBRARY(gScriptLibrary_SaveLoad, nullptr);

namespace {

constexpr const char* kScriptError = "ScriptError";
const Symbol kUserLocation("<User>/");
constexpr int32_t kLoadGameFrameDelay = 3;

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
    const bool requested = SaveLoadManager::RequestCheckedLoad(bundle);
    // The frames until the load is carried out are not drawn: the old game would show.
    if (requested && GameEngine::GetFrameDelay() < kLoadGameFrameDelay)
        GameEngine::SetFrameDelay(kLoadGameFrameDelay);
    lua_pushboolean(L, requested);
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
    // Every value of the table names a set, in traversal order; the keys do not matter.
    DCArray<Symbol> sets;
    if (lua_istable(L, 2)) {
        lua_pushnil(L);
        while (lua_next(L, 2) != 0) {
            if (lua_type(L, -1) == LUA_TSTRING || ScriptManager::IsSymbol(L, -1))
                sets.AddElement(ScriptManager::ToSymbol(L, -1));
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
        ScriptManager::Report(kScriptError, "SetSaveFinishedCallback: Lua text expected, got %s\n",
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

/// SaveGame(name: string) -> string|nil
/// Saves the game now as "<name>.bundle" in the user's folder (folders and an extension in `name` are
/// dropped: "saves/slot1.dat" gives "slot1.bundle", and so is an archive part: "pack!slot1" gives
/// "slot1.bundle") and answers that file name; nil when the save fails.
/// It holds the runtime property sets, moved agents' placements, the enabled patch sets and the current game
/// script's name (ScriptManagerGetCurrentScriptName), not Lua globals. It is written through a temporary
/// file, so a failed save leaves an older one whole. After a successful save the preferences are written
/// too; the save-finished callback (SetSaveFinishedCallback) runs before SaveGame returns, after a failed
/// save too, unless a SaveLoadPreSave count is still open.
/// Bad: a `name` that is no string, or names no file ("", "saves/"), reports "SaveGame: save name
/// expected, got <type>" and answers nil; a write that fails is reported on the console ("Bundle '<file>'
/// could not be saved") and answers nil; so does a save over a file made read-only (FileMakeReadOnly),
/// which is left as it was ("Bundle '<file>' is read-only and cannot be saved").
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveGame", luaSaveGame);
/// IsSaving() -> bool
/// Whether a save is under way: between SaveLoadPreSave and the last SaveLoadPostSave, while a save bundle is
/// written, and until the preferences a save wrote have replaced the stored file (that write finishes after
/// SaveGame returns).
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "IsSaving", luaIsSaving);
/// SetupSaveIndicatorFlipBook(...) -> bool
/// Does nothing here (the save overlay of the preferences shows while saving); kept so that games that call
/// it run. Answers false.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SetupSaveIndicatorFlipBook", luaSaveLoadReturnFalse);
/// SetupSaveIndicatorSpinner(...) -> bool
/// Does nothing here (the save overlay of the preferences shows while saving); kept so that games that call
/// it run. Answers false.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SetupSaveIndicatorSpinner", luaSaveLoadReturnFalse);
/// SetSaveIndicatorColors(...) -> bool
/// Does nothing here (the save overlay of the preferences shows while saving); kept so that games that call
/// it run. Answers false.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SetSaveIndicatorColors", luaSaveLoadReturnFalse);
/// SetupSaveIndicatorDisplay(...) -> bool
/// Does nothing here (the save overlay of the preferences shows while saving); kept so that games that call
/// it run. Answers false.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SetupSaveIndicatorDisplay", luaSaveLoadReturnFalse);
/// DbgListSaveData(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "DbgListSaveData", luaSaveLoadDoNothing);
/// SaveGameToBundle(bundle: resource|string) -> bool
/// Fills a save bundle in memory with the game, as SaveGame would save it, without writing a file; a name
/// opens (or makes) the bundle "<name>.bundle" of the user's folder as the engine holds it in memory, and
/// LoadGame of that name then loads what the bundle holds, though no file was written. Answers true when the
/// bundle was filled; the save-finished callback runs too.
/// Bad: a table that is no bundle reports "SaveGameToBundle: a bundle or a save name expected"; a value that
/// is no save name reports "SaveGameToBundle: save name expected, got <type>"; both answer false.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveGameToBundle", luaSaveGameToBundle);
/// SaveGameIncremental(...) -> string
/// Does nothing here (no save is written); kept so that games that call it run. Answers the empty text.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveGameIncremental", luaSaveLoadReturnEmptyText);
/// LoadGame(save: string|resource) -> bool
/// Checks the save "<save>.bundle" of the user's folder (or a bundle's resource) whole now and, when it
/// reads, asks for its load and answers true. The load happens at the next frame: it empties the game as
/// NewGame does, makes the enabled bootable patch sets those the save names, gives the runtime property sets
/// the saved values, then runs the saved game script in a fresh Lua state with the global `loaded` true;
/// saved placements go to the agents as they are made. The preferences are kept. The calling script goes on
/// to the end of this frame; the next 3 frames (or more, when more were asked for) are not drawn.
/// Bad: a `save` that is no string reports "LoadGame: save name expected, got <type>", a table that is no
/// bundle "LoadGame: a bundle or a save name expected"; a missing save reports "Save '<file>' does not
/// exist", one that does not read says why ("Save '<file>' is damaged; it is not loaded and the game goes
/// on"). Each answers false and the game goes on untouched.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "LoadGame", luaLoadGame);
/// ResetGame(script: string, [patchSets: table]) -> nothing
/// Starts a new game as NewGame does, except that afterwards the bootable patch sets enabled are exactly
/// those named in `patchSets` (its values, names or symbols, in any keys); every other bootable set is
/// disabled.
/// Bad: a `script` that is no string reports "ResetGame: script name expected, got <type>" and does nothing;
/// values of `patchSets` that are neither strings nor symbols, or name no set, are skipped; a name that is no plain ".lua"
/// file name is reported at the next frame, as for NewGame.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "ResetGame", luaResetGame);
/// NewGame(script: string) -> nothing
/// Starts a new game at the next frame: every scene and its agents are removed, the Lua state closes (every
/// global, thread and script callback is gone), the runtime property sets are emptied (the game logic's keys,
/// the agents' runtime values), playback controllers stop, and dialogs and sound buses are reset. Then
/// `script` runs in a fresh state, after the start-up scripts the preferences name, with the global `loaded`
/// false (a LoadGame sets it true). The preferences and the enabled patch sets are kept. The calling script
/// goes on to the end of this frame.
/// Bad: a `script` that is no string reports "NewGame: script name expected, got <type>" and does nothing; a
/// name that is not a plain ".lua" file name (no folders, the extension in lower case) reports "New game
/// '<name>' is no plain script name; the game goes on" at the next frame and nothing is reset; a script that
/// is missing or fails ends the program with "ScriptError: the start script <name> failed (<error>); the game
/// quits" and exit code 1.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "NewGame", luaNewGame);
/// SaveLoadClearRuntimeProperties([release: bool = false]) -> nothing
/// Empties every runtime property set at once, as a new game does: a set nothing else holds is dropped, the
/// others lose all their keys. With `release` the emptied sets may also be purged from memory.
/// Bad: any value is read as a flag; nil or none counts as false.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadClearRuntimeProperties", luaSaveLoadClearRuntimeProperties);
/// SaveLoadGetRuntimeProperties(name: symbol) -> propertyset|nil
/// The runtime property set of that name (as "runtime_game_logic.prop"), made empty when it does not exist
/// yet. Runtime sets are saved with the game and emptied by a new game; a set made here is saved once it
/// holds a key. Nil for the empty name.
/// Bad: a value that is no string or symbol (a number too) reports "SaveLoadGetRuntimeProperties: name
/// expected, got <type>" and answers nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadGetRuntimeProperties", luaSaveLoadGetRuntimeProperties);
/// SaveLoadPreSave() -> nothing
/// Counts one more save under way, for a save the game spreads over several steps: from the first count on,
/// IsSaving is true and the save overlay shows. Pair each call with SaveLoadPostSave.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadPreSave", luaSaveLoadPreSave);
/// SaveLoadPostSave() -> nothing
/// Takes back one SaveLoadPreSave. When the count comes back to 0 the save overlay goes and the save-finished
/// callback runs; with no count it does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadPostSave", luaSaveLoadPostSave);
/// SetSaveFinishedCallback(text: string) -> nothing
/// Sets the line of Lua to run, as a script thread, whenever the last save under way finishes: at the end of
/// SaveGame or SaveGameToBundle, or at the SaveLoadPostSave that brings the count to 0. "OnSaved()" or
/// "gSaved = true" run as written; a bare function name ("OnSaved") is called with no arguments; nil or ""
/// clears it. The text outlives a load or a new game.
/// Bad: a value that is no string (or number) reports "SetSaveFinishedCallback: Lua text expected, got
/// <type>" and keeps the old text; a line that fails (a function no longer defined) reports its script
/// error when it runs.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SetSaveFinishedCallback", luaSetSaveFinishedCallback);
/// CacheSaveGameImage(...) -> nothing
/// Does nothing here (saves carry no picture); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "CacheSaveGameImage", luaSaveLoadDoNothing);
/// GetSaveGameImage(...) -> nil
/// Does nothing here (saves carry no picture); kept so that games that call it run. Answers nil.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "GetSaveGameImage", luaSaveLoadReturnNil);
/// SaveLoadSetSaveDisplayName(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadSetSaveDisplayName", luaSaveLoadDoNothing);
/// SaveLoadGetSystemWriteOpUnderwayMessage(...) -> string
/// Does nothing here (there is no system message to show while writing); kept so that games that call it run.
/// Answers the empty text.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadGetSystemWriteOpUnderwayMessage", luaSaveLoadReturnEmptyText);
/// SaveLoadRemoveUserFiles(...) -> nothing
/// Does nothing here: no file is removed. Kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadRemoveUserFiles", luaSaveLoadDoNothing);
/// SaveLoadHasAvailableSpace(...) -> bool
/// Does nothing here; kept so that games that call it run. Answers true; a save that meets a full disk fails
/// and says so itself.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadHasAvailableSpace", luaSaveLoadReturnTrue);
/// SaveLoadCreateBanner(...) -> bool
/// Does nothing here; kept so that games that call it run. Answers false.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SaveLoad, "SaveLoadCreateBanner", luaSaveLoadReturnFalse);

namespace SaveLoadFunctions {

String SaveFileName(const String& name) {
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':' || name[i] == '!')  // '!' names an archive member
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
