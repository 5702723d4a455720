#pragma once
// The save/load manager: saves a running game into a save bundle, restores a game from one
// and starts new games; and owns the runtime property sets, the in-memory sets (cache scheme
// "kvcache", flag eRuntime) that hold the game's changeable state. A save bundle holds the
// SaveGame "default.save" (agent placements, the game script, the enabled patch sets and the
// names of the saved runtime sets) and one entry per saved runtime set.
//
//     SaveLoadManager::Save(Symbol("<User>/"), String("slot1.bundle"));
//     SaveLoadManager::Load(SaveLoadManager::OpenSaveBundle(Symbol("<User>/"), String("slot1.bundle")));
//     ... the next Update resets the game and queues the saved game script ...
//
// A load is checked whole before anything is reset: a bundle that does not read, lacks its
// "default.save", names a game script that is no plain script name, or holds a runtime set
// that does not read is refused with a console message and the running game goes on. The
// runtime sets are read into temporary sets first and take their keys only after the reset.
//
// Main thread only. Loads and new games take effect in Update, which the frame runs after
// the agents and before the scripts.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "resource/handles/Handle.h"
#include "resource/bundle/ResourceBundle.h"
#include "scene/records/SaveGame.h"

class PropertySet;
class Scene;

class SaveLoadManager {
public:
    // What the game reset and the save ask of others (any may be null; areas that do not
    // exist yet simply have nothing to reset).
    struct Hooks {
        void (*mpResetDialogs)() = nullptr;                 // dialog systems and their UI
        void (*mpClearLocalizedDialogNames)() = nullptr;
        void (*mpResetSoundBuses)() = nullptr;
        // The loading screen around a new game's patch-set changes.
        void (*mpShowLoadingScreen)() = nullptr;
        void (*mpFinishLoadingScreen)() = nullptr;
        // The save overlay while a save is busy: shown as the busy count leaves 0, finished as
        // it comes back to 0.
        void (*mpShowSaveOverlay)() = nullptr;
        void (*mpFinishSaveOverlay)() = nullptr;
    };
    static void SetHooks(const Hooks* hooks);
    // Sets only the four overlay hooks (loading screen, save overlay), leaving the others.
    // Sets only the sound buses' reset (the "audio_buses" agent's keys on a load or new game).
    static void SetResetSoundBusesHook(void (*hook)());
    static void SetOverlayHooks(const Hooks& overlayHooks);
    // Sets only the dialog reset, leaving the other hooks as they are.
    static void SetResetDialogsHook(void (*hook)());
    // Sets only the clearing of the cached language-specific dialog database names.
    static void SetClearLocalizedDialogNamesHook(void (*hook)());

    // Creates the manager (busy count 0) and joins the save-and-load script functions to the
    // script library order.
    static void Initialize();
    // Drops pending requests and the remembered bundles, then releases every runtime set.
    static void Shutdown();
    // Adds the manager's steps to the engine's initialisation, frame and shutdown tables.
    static void RegisterEngineSteps();

    // ---- Runtime property sets ----
    // The runtime set `name`, created empty (modified, never purged) when absent. Empty
    // without a handle object cache.
    static Handle<PropertySet> GetRuntimeProperties(const Symbol& name);
    // Drops every runtime set nothing else holds; empties the others (and with `release`
    // lets them be purged).
    static void ClearRuntimeProperties(bool release);
    // The set may be purged again and counts as unused.
    static void ReleaseRuntimeProperties(const Handle<PropertySet>& handle);
    // The set may be purged and leaves the cache when nothing else holds it; empties `handle`.
    static void DeleteRuntimeProperties(Handle<PropertySet>& handle);

    // ---- Saving ----
    // Saves the game as `fileName` in the location `locationName` (written through a
    // temporary file renamed over the old one, which stays intact on failure). False, with
    // a console message, without that location or when the write fails.
    static bool Save(const Symbol& locationName, const String& fileName);
    // Fills the bundle's "default.save" and marks its runtime-set entries to be written,
    // carried over or left alone. False for a null bundle.
    static bool SaveToBundle(ResourceBundle* bundle);
    // The bundle `fileName` of `locationName`: the one the handle cache holds under that
    // name, else read from the file. With `create`, a missing or unreadable file gives a new
    // empty bundle; without, an empty handle (with a console message).
    static Handle<ResourceBundle> OpenSaveBundle(const Symbol& locationName, const String& fileName, bool create);

    // ---- Loading and new games ----
    // Asks for a load of `bundle` at the next Update (an empty handle is ignored).
    static void Load(const Handle<ResourceBundle>& bundle);
    // The script's load: checks the save whole now (as the load will) and asks for its load
    // only when it reads, so the caller learns at once that a damaged save is not loaded.
    // False, with the console line of the check, for an empty handle or a save that does not
    // read; nothing is then asked for and the running game goes on.
    static bool RequestCheckedLoad(const Handle<ResourceBundle>& bundle);
    // Asks for a new game running `luaFile` with the patch sets `patchSets` at the next Update.
    static void NewGame(const String& luaFile, const DCArray<Symbol>& patchSets);
    // Per frame: carries out a pending load or new game. True when one was carried out.
    static bool Update();
    // Gives the saved placements to the agents that exist now; the others stay pending. After
    // the first pass of a load only the placements named after agents listed since the last
    // pass are tried, unless agents or scenes were renamed meanwhile: the same answer, without
    // a walk of every placement at each agent's set-up.
    static void ApplyAgentInfo();

    // ---- Save-busy count ----
    static void PreSave();
    // The last PostSave calls the save-finished function.
    static void PostSave();
    static int32_t GetSaveBusyCount();
    // Whether a save is still under way: a save step, a bundle write, or the preferences
    // write a save started, until that write has replaced the stored file.
    static bool IsSaving();
    // The Lua line to run when the last save finishes ("OnSaved()"; a bare function name is
    // called); an empty text clears it.
    static void SetSaveFinishedCallback(const String& text);

    // Whether `name` can name the game script a save runs: a plain ".lua" resource name
    // without folders.
    static bool IsPlainScriptName(const String& name);

    static const DCArray<SaveGame::AgentInfo>& GetPendingAgentInfo();
    static const Handle<ResourceBundle>& GetLastLoadedBundle();
    static bool IsLoadPending();
};

// The loaded set of the cache under the "kvcache" address `name`, or a new empty set
// registered there (the cache owns it; a record without an object gets the new set). Sets
// `*pOutCreated` when the set is new. An empty handle without a handle cache.
Handle<PropertySet> FindOrCreateCachedPropertySet(const Symbol& name, bool* pOutCreated);
