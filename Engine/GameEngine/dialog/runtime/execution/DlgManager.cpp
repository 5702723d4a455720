/*
 * Owns the single manager of graph dialogs and ties it to the engine's steps, scripts, rules,
 * scenes and saved games. Each update takes offered choices, steps the dialogs through the
 * executor and then flushes what was held back. While mbUpdating is set, StopInstance and the
 * begin and end notices only queue their work; outside an update they act at once. Script
 * callbacks can arrive before the manager exists, so they wait in a static list that
 * InitializeDialogSystem hands over.
 */
#include "dialog/runtime/execution/DlgManager.h"

#include <lua.hpp>

#include "engine/steps/EngineStepTable.h"
#include "animation/idles/IdleManager.h"
#include "engine/GameEngine.h"
#include "core/console/ConsoleBase.h"
#include "core/text/KeySymbols.h"
#include "core/text/TextConstants.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/attachments/DlgObjectPropsMap.h"
#include "dialog/language/LanguageResPlayback.h"
#include "dialog/manager/DialogManager.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/execution/DlgChoiceInstance.h"
#include "dialog/runtime/execution/DlgContext.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "scene/world/SaveLoadManager.h"
#include "scene/world/Scene.h"
#include "script/rules/Rules.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptThread.h"

namespace {

// Set by InitializeDialogSystem and cleared by ShutdownDialogSystem; it is null whenever the graph
// system does not run, so its users test it first.
DlgManager* gDlgManager = nullptr;

// Calls a script callback with the instance id; errors go to the console.
void DlgManagerCallScript(const LuaReference& function, int32_t instanceID) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr || !function.IsSet())
        return;
    function.Push(L);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushinteger(L, instanceID);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        ConsolePrintf("Dialog callback failed: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
    }
}

// How a waiting script thread reaches a run's end callbacks.
Callbacks* DlgManagerGetEndCallbacks(int32_t id) {
    if (gDlgManager == nullptr)
        return nullptr;
    const Ptr<DlgInstance> instance = gDlgManager->FindInstance(id);
    // The pointer leads into the instance, and the local reference ends on return, so it is good
    // only while something else keeps the run alive.
    return instance ? &instance->mOnEnd : nullptr;
}

}  // namespace

DlgManager* DlgManager::GetManager() { return gDlgManager; }

// gDlgManager is assigned only after this constructor returns, so until then the two access
// functions installed here answer null and -1.
DlgManager::DlgManager() {
    mFlags = 3;
    MoveToHead();
    ScriptThread::DlgWaitAccess access;
    access.mpGetEndCallbacks = &DlgManagerGetEndCallbacks;
    ScriptThread::SetDlgWaitAccess(access);
    // A line started while a run makes its chore belongs to that run.
    LanguageResPlayback::SetGraphDialogOwnerSource(+[]() -> int32_t {
        return gDlgManager != nullptr ? gDlgManager->mChoreOwnerInstanceID : -1;
    });
}

DlgManager::~DlgManager() {
    ScriptThread::SetDlgWaitAccess(ScriptThread::DlgWaitAccess());
    LanguageResPlayback::SetGraphDialogOwnerSource(nullptr);
}

namespace {

// Script callbacks added while no manager exists, by list. Never destroyed: it may hold
// references when the process ends.
std::vector<LuaReference>* DlgManagerPendingScriptCallbacks() {
    // One vector for each ScriptCallbackList value, indexed by it; a new kind of list needs a
    // larger array here and a wider range in the loops over the lists.
    static auto* sPending = new std::vector<LuaReference>[4];
    return sPending;
}

}  // namespace

void DlgManager::AddScriptCallback(ScriptCallbackList list, const LuaReference& function) {
    DlgManager* manager = gDlgManager;
    if (manager == nullptr) {
        DlgManagerPendingScriptCallbacks()[list].push_back(function);
        return;
    }
    // The order must match ScriptCallbackList, since the value is the index: eChoicesAvailable is
    // 2 and picks mChoicesAvailableFunctions.
    std::vector<LuaReference>* lists[] = {&manager->mBeginFunctions, &manager->mEndFunctions,
                                          &manager->mChoicesAvailableFunctions, &manager->mChoicesChangedFunctions};
    lists[list]->push_back(function);
}

void DlgManager::InitializeDialogSystem() {
    if (!IsDialogSystemVersion2() || gDlgManager != nullptr)
        return;
    // The global is set before the waiting callbacks are handed over. Otherwise AddScriptCallback
    // would append them to the very vector being walked.
    gDlgManager = new DlgManager();
    std::vector<LuaReference>* pending = DlgManagerPendingScriptCallbacks();
    for (int32_t list = eDialogBegin; list <= eChoicesChanged; ++list) {
        for (const LuaReference& function : pending[list])
            AddScriptCallback(static_cast<ScriptCallbackList>(list), function);
        pending[list].clear();
    }
    DlgRegisterNodeAndChildClasses();
    // Set last; until then ShutdownDialogSystem does nothing.
    gDlgManager->mbInitialized = true;
}

// The order matters. Callbacks go first, so ending the runs calls none of them; the flush then
// settles what was deferred, and the node classes are unregistered only once the instances are
// removed.
void DlgManager::ShutdownDialogSystem() {
    if (gDlgManager == nullptr || !gDlgManager->mbInitialized)
        return;
    gDlgManager->ClearDialogCallbacks();
    DlgNodeInstance::ClearNodeCallbacks();
    gDlgManager->RemoveAllInstances();
    gDlgManager->FlushDeferred();
    DlgUnregisterNodeAndChildClasses();
    IdleManager::Shutdown();
    DlgSystemSettings::ReleaseLoaded();
    gDlgManager->mbInitialized = false;
    DlgManager* manager = gDlgManager;
    // Cleared before the delete, so code that asks for the manager during destruction finds none.
    gDlgManager = nullptr;
    delete manager;
}

namespace {

// The game-state reset and the load of a saved game reset the dialog system the game runs. The
// graph system stops every graph dialog; the script state closes right after, so the script
// callbacks go too: the boot script of the new state sets them again. The classic system clears
// the dialog UI and stops every classic dialog. The version is asked here, by then the game's
// resource locations answer it, and not in the script reset.
void DlgManagerResetForGame() {
    if (!IsDialogSystemVersion2()) {
        DialogManager::ResetForGame();
        return;
    }
    DlgManager* manager = DlgManager::GetManager();
    if (manager == nullptr)
        return;
    manager->Reset();
    // Here the flush comes before the callbacks are cleared, the reverse of the shutdown, so
    // notifications still waiting reach their listeners.
    manager->FlushDeferred();
    manager->ClearDialogCallbacks();
    DlgNodeInstance::ClearNodeCallbacks();
}

// A rule item named by a node id reads how often that node ran (0 when it never did).
int32_t DlgRuleExecutionCount(const Symbol& node) {
    return GetExecutionCount(DlgManager::GetAllDlgStateProps().GetObject(), DlgObjID(node));
}

}  // namespace

void DlgManager::RegisterEngineSteps() {
    GameEngine::GetInitializeSteps().Add("DlgManager::Create", &DlgManager::InitializeDialogSystem);
    GameEngine::GetShutdownSteps().Add("DialogManager::Shutdown", &DlgManager::ShutdownDialogSystem);
    SaveLoadManager::SetResetDialogsHook(&DlgManagerResetForGame);
    Scene::AddRemoveAllHook(&DlgManager::StopForRemovedScenes);
    // The present services are read, one entry is replaced and the set is written back, which
    // keeps the entries other code installed.
    Rules::Services services = Rules::GetServices();
    services.mpGetExecutionCount = &DlgRuleExecutionCount;
    Rules::SetServices(&services);
}

void DlgManager::StopForRemovedScenes() {
    if (!IsDialogSystemVersion2())
        return;
    if (DlgManager* manager = GetManager())
        manager->StopAllInstances();
    DlgNodeExchange::ClearChoreAgentRemap();
}

void DlgManager::Update() {
    mbUpdating = true;
    // Offered choices are taken before the dialogs step, so a taken choice's jump runs now.
    DCArray<Ptr<DlgInstance>> running;
    for (const Ptr<DlgInstance>& instance : mInstances)
        running.AddElement(instance);
    for (const Ptr<DlgInstance>& instance : running)
        DlgUpdateChoices(instance);
    DlgExecutor::Update();
    // Cleared before the flush: with the flag still set, StopInstance would only queue the same
    // stops again.
    mbUpdating = false;
    FlushDeferred();
}

// Example: if run 7 finished during the update and a script asked to stop run 9, the end of 7 is
// announced first and only then is 9 stopped.
void DlgManager::FlushDeferred() {
    // The notifications of the update come first: the runs that began or finished within it
    // are heard before the runs whose stop it asked for. Then the stops, in arrival order (the
    // update is over, so the runs they end are heard at once).
    while (!mDeferredNotifications.empty()) {
        std::vector<Notification> pending;
        // Swapped out, so a callback that leads to new entries does not alter the vector being
        // walked; the outer loop picks those up.
        pending.swap(mDeferredNotifications);
        for (const Notification& notification : pending)
            Notify(notification);
    }
    DCArray<StopCommand> stops(mStopCommands);
    // Emptied before the stops run, so each command is carried out once even if a stop leads back
    // here.
    mStopCommands.Truncate(0);
    for (const StopCommand& stop : stops)
        StopInstance(stop.mInstanceID, stop.mbRemoveNow, stop.mbNotify);
}

// During an update the command is only recorded, so the caller must not expect the run to be gone
// on return.
void DlgManager::StopInstance(int32_t id, bool removeNow, bool callEndCallbacks) {
    if (!mbUpdating) {
        DlgExecutor::StopInstance(id, removeNow, callEndCallbacks);
        return;
    }
    if (mStopCommands.GetSize() == mStopCommands.GetCapacity())
        mStopCommands.Resize(std::max(4, mStopCommands.GetCapacity()));
    mStopCommands.AddElement({id, removeNow, callEndCallbacks});
}

void DlgManager::OnInstanceStarted(const Ptr<DlgInstance>& instance) {
    if (instance->mMode != DlgContext::eModeLive)
        return;
    Notification notification;
    notification.mbBegin = true;
    notification.mInstanceID = instance->miUniqueID;
    if (mbUpdating)
        mDeferredNotifications.push_back(notification);
    else
        Notify(notification);
}

void DlgManager::OnInstanceEnded(const Ptr<DlgInstance>& instance) {
    if (instance->mMode != DlgContext::eModeLive)
        return;
    // Not deferred: the ended run's choices go at once, even in the middle of an update.
    DlgRemoveChoicesOfInstance(instance.Get());
    // mbBegin stays false, which marks an end. The id, idle group and script lines are copied now
    // because the instance may no longer exist when a deferred notification is delivered.
    Notification notification;
    notification.mInstanceID = instance->miUniqueID;
    notification.mIdleGroup = instance->GetContextSymbol();
    instance->GetPostExitScriptCalls(notification.mPostExitCalls);
    if (mbUpdating)
        mDeferredNotifications.push_back(notification);
    else
        Notify(notification);
}

// For an end, idles stop first; then engine callbacks, script callbacks and the post-exit lines
// run in that order. A begin carries no such lines, so the last loop does nothing for it.
void DlgManager::Notify(const Notification& notification) {
    if (!notification.mbBegin) {
        IdleManager* idles = IdleManager::GetIfExists();
        if (IdleGroup* group = idles != nullptr ? idles->FindGroup(notification.mIdleGroup) : nullptr)
            group->StopAll(IdleInstance::eStyleDefault, -1.0f);
    }
    // Copies, so a callback may add or clear callbacks; the change counts from the next
    // notification.
    const std::vector<LuaReference> functions = notification.mbBegin ? mBeginFunctions : mEndFunctions;
    const std::vector<InstanceCallback> callbacks = notification.mbBegin ? mBeginCallbacks : mEndCallbacks;
    for (InstanceCallback callback : callbacks)
        callback(notification.mInstanceID);
    for (const LuaReference& function : functions)
        DlgManagerCallScript(function, notification.mInstanceID);
    for (const String& line : notification.mPostExitCalls)
        if (!line.empty())
            ScriptManager::RunString(line);
}

// Covers the waiting list too, so nothing recorded earlier joins a later manager. Node callbacks
// are kept elsewhere, which is why callers also use DlgNodeInstance::ClearNodeCallbacks.
void DlgManager::ClearDialogCallbacks() {
    std::vector<LuaReference>* pending = DlgManagerPendingScriptCallbacks();
    for (int32_t list = eDialogBegin; list <= eChoicesChanged; ++list)
        pending[list].clear();
    mBeginFunctions.clear();
    mEndFunctions.clear();
    mBeginCallbacks.clear();
    mEndCallbacks.clear();
    mChoicesAvailableFunctions.clear();
    mChoicesChangedFunctions.clear();
    mChoicesAvailableCallbacks.clear();
    mChoicesChangedCallbacks.clear();
}

// Choice notifications go out at once, even during an update, unlike those for begin and end.
void DlgManager::NotifyChoicesAvailable(int32_t instanceID) {
    if (DlgManager* manager = GetManager())
        manager->NotifyChoices(manager->mChoicesAvailableCallbacks, manager->mChoicesAvailableFunctions, instanceID);
}

void DlgManager::NotifyChoicesChanged(int32_t instanceID) {
    if (DlgManager* manager = GetManager())
        manager->NotifyChoices(manager->mChoicesChangedCallbacks, manager->mChoicesChangedFunctions, instanceID);
}

void DlgManager::NotifyChoices(std::vector<InstanceCallback> callbacks, std::vector<LuaReference> functions,
                               int32_t instanceID) {
    // Copies: a callback may add callbacks.
    for (InstanceCallback callback : callbacks)
        callback(instanceID);
    for (const LuaReference& function : functions)
        DlgManagerCallScript(function, instanceID);
}

void DlgManager::Reset() {
    // The ids are gathered first, because a stop outside an update acts at once and may change
    // mInstances during the walk.
    DCArray<int32_t> ids;
    for (const Ptr<DlgInstance>& instance : mInstances)
        ids.AddElement(instance->miUniqueID);
    for (int32_t id : ids)
        StopInstance(id, true, false);
    DlgNodeExchange::ClearChoreAgentRemap();
}

// A pause made by a script outlives the game's pause. A run with the script flag true and the game
// flag not true is skipped both when the game pauses and when it resumes, so it stays paused. A
// run the game paused has the game flag true, so it passes the test and is resumed.
void DlgManager::SetGamePaused(bool paused) {
    DCArray<Ptr<DlgInstance>> instances;
    for (const Ptr<DlgInstance>& instance : mInstances)
        instances.AddElement(instance);
    for (const Ptr<DlgInstance>& instance : instances) {
        PropertySet* state = instance->GetExecStateProps();
        if (state == nullptr)
            continue;
        const bool* gamePaused = state->GetKeyValue<bool>(kSymGamePaused, true);
        const bool* scriptPaused = state->GetKeyValue<bool>(kSymIsPaused, true);
        if (!(gamePaused != nullptr && *gamePaused) && scriptPaused != nullptr && *scriptPaused)
            continue;
        // This records whose pause it is; the next call reads it to tell the game's pause from a
        // script's.
        state->SetKeyValue<bool>(kSymGamePaused, paused);
        if (paused)
            Pause(instance->miUniqueID);
        else
            Resume(instance->miUniqueID);
    }
}

Handle<PropertySet> DlgManager::GetAllDlgStateProps() {
    return SaveLoadManager::GetRuntimeProperties(Symbol(kAllDlgStateProp.c_str()));
}

// Empties the set in place and does nothing when it has no object. The rules' execution counts are
// read from this same set, so they go with it.
void DlgManager::ClearRuntimeState() {
    Handle<PropertySet> state = GetAllDlgStateProps();
    if (PropertySet* set = state.GetObject()) {
        set->ReleaseParentHooks(0);
        set->ClearKeys(true);
    }
}

MetaClassDescription* MetaTypeDescriptor<DlgManager::StopCommand>::Get() {
    return MetaBuildDescription<DlgManager::StopCommand>([](MetaClassDescription* desc) {
        // Only the lifecycle is described, so a field added to StopCommand needs no entry here,
        // unlike one added to DlgObjIDAndDlg.
        desc->mpLifecycle = &MetaStandardLifecycle<DlgManager::StopCommand>::kTable;
    });
}
