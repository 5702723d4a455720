#pragma once
// The one object that runs graph dialogs, made at engine start only when the graph dialog
// system is active. It is the executor of every dialog scripts start, the source of run ids
// and a Periodic at the head of the frame's list. Around the executor it defers stops that
// arrive while it steps dialogs (a script node may stop its own dialog) and defers the begin
// and end notifications the same way, so the set of instances never changes under the walk;
// it keeps the dialog state "all_dlg_state.prop" through the save/load manager, pauses dialogs
// for the game and resets them for a game reset or a load.
//
// Begin and end notifications go to live runs only (mode 1): the dialog-begin and dialog-end
// script callbacks get the instance id; an ended instance's "post_exit_script_calls" lines run
// in order, empty ones skipped. An ended run's idles (the idle group named by its context
// symbol) stop with their own out transition, also deferred: stopping a controller runs its
// finish callbacks, which may resume scripts.
#include <cstdint>
#include <vector>

#include "core/time/Periodic.h"
#include "dialog/ids/UID.h"
#include "dialog/runtime/execution/DlgExecutor.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "script/runtime/LuaReference.h"

class DlgManager : public DlgExecutor, public UID::Generator, public Periodic {
public:
    // A stop asked for while the manager steps its dialogs. Described without stored members,
    // as is the array of them.
    struct StopCommand {
        int32_t mInstanceID = -1;
        bool mbRemoveNow = false;
        bool mbNotify = false;
    };
    using InstanceCallback = void (*)(int32_t instanceID);

    // The manager, or null when the graph dialog system does not run.
    static DlgManager* GetManager();
    // Makes the manager and registers the node and child classes, when the graph system is
    // active and no manager exists.
    static void InitializeDialogSystem();
    // Removes every instance, clears the callbacks and class registries and ends the manager.
    static void ShutdownDialogSystem();
    // Adds the manager's start-up and shutdown work to the engine's steps.
    static void RegisterEngineSteps();

    void Update() override;
    void StopInstance(int32_t id, bool removeNow, bool callEndCallbacks) override;
    void OnInstanceStarted(const Ptr<DlgInstance>& instance) override;
    void OnInstanceEnded(const Ptr<DlgInstance>& instance) override;

    // Stops every instance at once (no end callbacks) and empties the exchange agent remap.
    void Reset();
    void SetGamePaused(bool paused);
    // "all_dlg_state.prop" from the save/load manager's runtime sets.
    static Handle<PropertySet> GetAllDlgStateProps();
    static void ClearRuntimeState();
    // Every scene goes (Scene::RemoveAll): under the graph system the manager's running dialogs
    // stop at once, without their own end callbacks; during its update the stops wait for its end.
    // The exchange chore agent remap is emptied as well.
    static void StopForRemovedScenes();

    // Dialog begin and end callbacks of engine functions (the script ones: AddScriptCallback).
    void AddDialogBeginCallback(InstanceCallback callback) { mBeginCallbacks.push_back(callback); }
    void AddDialogEndCallback(InstanceCallback callback) { mEndCallbacks.push_back(callback); }
    // Choices callbacks of engine functions: the run's id.
    void AddChoicesAvailableCallback(InstanceCallback callback) { mChoicesAvailableCallbacks.push_back(callback); }
    void AddChoicesChangedCallback(InstanceCallback callback) { mChoicesChangedCallbacks.push_back(callback); }
    // The four lists of script callbacks. A function added while no manager exists (the
    // project script runs before the manager is made) waits and joins the manager made next.
    enum ScriptCallbackList : int32_t { eDialogBegin, eDialogEnd, eChoicesAvailable, eChoicesChanged };
    static void AddScriptCallback(ScriptCallbackList list, const LuaReference& function);
    // Tell the manager's choices callbacks, when a manager exists.
    static void NotifyChoicesAvailable(int32_t instanceID);
    static void NotifyChoicesChanged(int32_t instanceID);
    void ClearDialogCallbacks();
    // Runs the stops and notifications deferred during an update.
    void FlushDeferred();

    bool IsUpdating() const { return mbUpdating; }
    int32_t mChoreOwnerInstanceID = -1;
    int32_t mBehaviorFlags = 0;

private:
    struct Notification {
        bool mbBegin = false;
        int32_t mInstanceID = -1;
        DCArray<String> mPostExitCalls;
        Symbol mIdleGroup;  // an ended run's idle group, stopped with the notification
    };

    DlgManager();
    ~DlgManager() override;
    void Notify(const Notification& notification);
    static void NotifyChoices(std::vector<InstanceCallback> callbacks, std::vector<LuaReference> functions,
                              int32_t instanceID);

    bool mbInitialized = false;
    bool mbUpdating = false;
    DCArray<StopCommand> mStopCommands;
    std::vector<Notification> mDeferredNotifications;
    std::vector<LuaReference> mBeginFunctions;
    std::vector<LuaReference> mEndFunctions;
    std::vector<InstanceCallback> mBeginCallbacks;
    std::vector<InstanceCallback> mEndCallbacks;
    std::vector<LuaReference> mChoicesAvailableFunctions;
    std::vector<LuaReference> mChoicesChangedFunctions;
    std::vector<InstanceCallback> mChoicesAvailableCallbacks;
    std::vector<InstanceCallback> mChoicesChangedCallbacks;
};

KV_META_STRUCT_NAME(DlgManager::StopCommand)
KV_META_DECLARE_TYPE(DlgManager::StopCommand)
