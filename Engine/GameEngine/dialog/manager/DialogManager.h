#pragma once
// The one object that runs the classic dialog system: it hands out dialog ids, turns the
// scripts' requests to play a dialog or a solo item into running dialog instances at the next
// frame, keeps one dialog active (starting one ends the dialog before) with any number of solo
// items beside it, updates the running instances once a frame and removes the ended ones,
// telling the dialog UI when a dialog begins and ends. It also answers what the element
// instances ask of the running dialog (DialogPlayHost): the behaviour switches, the chore
// agent remap, the repeated-exchange callback and the state sets to tidy.
//
// Ids are positive; -1 means none. The whole system stays idle while the graph dialog system
// runs. Main thread only.
#include <cstdint>

#include "containers/DArray.h"
#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/text/String.h"
#include "dialog/play/DialogPlayHost.h"
#include "resource/handles/Handle.h"

class DialogInstance;
class DialogItem;
class DialogResource;
class PropertySet;

class DialogManager : public DialogPlayHost {
public:
    // A request made since the last update.
    struct Pending {
        DialogInstance* mpInstance = nullptr;
        String mDialogName;
        String mBranchName;  // empty: the dialog's own start branch
    };

    static constexpr int32_t kMaxID = 2147483647;

    DialogManager();
    ~DialogManager() override;
    DialogManager(const DialogManager&) = delete;
    DialogManager& operator=(const DialogManager&) = delete;

    // The global manager (made on first use; installed as the dialog play host).
    static DialogManager& Get();
    // The frame step "DialogManager::Update" and the shutdown steps "DialogManager::StopAll" and
    // "DialogManager::Shutdown".
    static void RegisterEngineSteps();
    // The classic half of the game-state reset and of a saved game's load: the dialog UI, then
    // every classic dialog. The script reset (ScriptManager::Shutdown) clears only the dialog UI
    // and never asks which dialog system runs: it also runs while the resource descriptions are
    // read, before the game's own data can answer.
    static void ResetForGame();
    // The classic half of removing every scene (Scene::RemoveAll): the dialog UI's timed
    // texts, then every classic dialog. Asked while the manager updates (a dialog's script that
    // removes the scenes), it waits for the end of that update, so that no dialog is deleted
    // under its own running step.
    void ResetForRemovedScenes();

    // Asks for the dialog or the solo item `name` of the resource (a name that is both, or
    // neither, is refused); the id, or -1. It starts at the next update.
    int32_t Run(const Handle<DialogResource>& resource, const String& name, const String& branch);
    int32_t RunByName(const String& resourceName, const String& name, const String& branch);
    // Asks the running instance `id` to start its dialog `name` at the next update.
    bool Continue(int32_t id, const String& name, const String& branch);
    // Ends a running instance or discards a request (whose waiters resume); false for an id
    // naming nothing.
    bool Stop(int32_t id);
    void StopAll();
    // Forgets every instance and request (waiters resume), the agent remap and the active id.
    void ClearAll();

    DialogInstance* GetDialogInstance(int32_t id) const;
    int32_t GetInstanceID(const DialogInstance* instance) const;
    DialogInstance* GetActiveInstance() const;
    int32_t GetActiveID() const { return mActiveID; }
    bool IsAnyRunning() const;
    int32_t CountSoloItemInstances() const;
    void CollectSoloItemInstanceIDs(DArray<int>& ids) const;
    // The dialog that speaks now (the style idles started now belong to it): the active one,
    // else the only running solo item, else -1.
    int32_t GetSpeakingInstanceID() const;
    bool IsPendingSoloItem(int32_t id) const { return mPendingItems.count(id) != 0; }
    // The solo item a pending solo-item request names, when it is available; null otherwise.
    Ptr<DialogItem> GetPendingSoloItem(int32_t id) const;
    // The dialog instance whose chore is being made right now (voice playback reads it); -1.
    int32_t GetCurrentInstanceID() const { return mChoreOwnerID; }
    void AdvanceLine(int32_t id);
    void AdvanceAllLines();

    // The next id candidate (a restored game, tests).
    void SetNextID(int32_t id) { mNextID = id > 0 ? id : 1; }
    void SetBehaviorFlag(int32_t flag) { mBehaviorFlags |= flag; }
    void SetChoreAgentRemap(const Map<String, String>& remap) { mChoreAgentRemap = remap; }
    void SetExchangeRepeatedCallback(const String& name) { mExchangeRepeatedCallback = name; }
    const String& GetExchangeRepeatedCallback() const { return mExchangeRepeatedCallback; }
    // The line run for the repeated-exchange callback ("OnRepeat(42)"); empty without one.
    String ExchangeRepeatedLine(uint32_t uid) const;

    Handle<PropertySet> GetRuntimeState() const;
    void ClearRuntimeState();

    // The frame step: kept state sets tidied, instances updated, ended ones removed, then the
    // requests started.
    void Update();
    void Shutdown();

    // ---- DialogPlayHost ----
    int32_t GetBehaviorFlags() override { return mBehaviorFlags; }
    void CallExchangeRepeatedCallback(uint32_t uid) override;
    void KeepStateKey(const String& name) override { mKeptStateKeys.AddElement(name); }
    const Map<String, String>* GetChoreAgentRemap() override { return &mChoreAgentRemap; }
    void SetChoreOwnerID(int32_t id) override { mChoreOwnerID = id; }
    bool HasDialogInstance(int32_t dialogID) override { return GetDialogInstance(dialogID) != nullptr; }
    void SetItemSpoken(int32_t dialogID, bool spoken) override;
    bool HasBackgroundChore(int32_t dialogID, const String& chore) override;
    void PushBackgroundChore(int32_t dialogID, const String& chore, int32_t priority) override;
    void PopBackgroundChore(int32_t dialogID, const String& chore) override;
    void OnExchangeComplete(int32_t dialogID) override;
    void OnChoicesWaiting(int32_t dialogID) override;
    bool HasEnded(int32_t dialogID) override;

private:
    int32_t NextID();
    void ProcessRequests();
    void UpdateInstancesAndStartRequests();
    void TidyKeptStateKeys();
    // Ends an instance that never started (its waiters resume) and deletes it.
    static void Discard(DialogInstance* instance);
    void DiscardStartRequest();

    Map<int, DialogInstance*> mInstances;
    int32_t mUpdateDepth = 0;
    bool mbScenesRemovedDuringUpdate = false;
    bool mbResettingForScenes = false;
    Map<int, Pending> mPendingItems;
    DCArray<String> mKeptStateKeys;
    int32_t mStartID = -1;
    Pending mStart;
    bool mbStartIsContinue = false;
    int32_t mBehaviorFlags = 0;
    int32_t mActiveID = -1;
    int32_t mNextID = 1;
    int32_t mChoreOwnerID = -1;
    Map<String, String> mChoreAgentRemap;
    String mExchangeRepeatedCallback;
};
