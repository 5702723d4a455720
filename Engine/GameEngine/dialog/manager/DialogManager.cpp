/*
 * A request waits in one of two places, a single start slot for dialogs or a map for solo items,
 * until ProcessRequests moves it into the map of running instances. Lookups by id search the
 * running map first and then both waiting places, so an id works as soon as Run returns it. Ending
 * an instance runs callbacks that can call back into the manager, so the loops that update or end
 * instances work on copied ids or swapped-out maps. Stop and StopAll only end a running instance
 * and leave its deletion to the next update, while ClearAll deletes at once. Script threads,
 * subtitles and style idles reach the manager through function pointers that the constructor
 * installs.
 */
#include "dialog/manager/DialogManager.h"

#include <vector>

#include "acting/styleidles/Style.h"
#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "core/console/ConsoleBase.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/classic/DialogToolSettings.h"
#include "dialog/language/Subtitle.h"
#include "dialog/manager/DialogInstance.h"
#include "dialog/play/DialogItemInstance.h"
#include "dialog/play/DialogUI.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/SaveLoadManager.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptThread.h"

namespace {

constexpr const char* kManagerChannel = "Dialog System";
constexpr const char* kRuntimeStateName = "runtime_dialog_logic.prop";

// Set by the constructor and cleared by the destructor of the same manager. While it is null, the
// lookup functions below answer as they do for an id that names nothing.
DialogManager* spWaitManager = nullptr;

// How waiting script threads reach an instance's end callbacks.
Callbacks* ClassicDialogEndCallbacks(int32_t id) {
    // The lookup also finds requests that have not started, so a thread can wait on an id right
    // after Run returned it. The pointer handed back lies inside the instance and is valid only
    // until that instance is deleted.
    DialogInstance* instance = spWaitManager != nullptr ? spWaitManager->GetDialogInstance(id) : nullptr;
    return instance != nullptr ? &instance->GetEndCallbacks() : nullptr;
}

int32_t ClassicDialogChoreOwner() { return spWaitManager != nullptr ? spWaitManager->GetCurrentInstanceID() : -1; }

// The dialog the style idles started now belong to.
int32_t ClassicDialogCurrentID() { return spWaitManager != nullptr ? spWaitManager->GetSpeakingInstanceID() : -1; }

// A running instance shows its lines while the item it began last is spoken.
bool ClassicDialogShowsLines(int32_t id) {
    DialogInstance* instance = spWaitManager != nullptr ? spWaitManager->GetDialogInstance(id) : nullptr;
    // An id that names nothing counts as shown, so lines without a classic dialog behind them are
    // not hidden.
    return instance == nullptr || instance->IsItemSpoken();
}

// No version test is needed here, because Update makes it itself.
void DialogManagerUpdateStep() { DialogManager::Get().Update(); }

// Early in the shutdown every dialog goes without notifying anybody; the scripts close next.
void DialogManagerStopAllStep() {
    if (!IsDialogSystemVersion2())
        DialogManager::Get().ClearAll();
}

// Every scene goes: under the classic system its dialogs and timed texts go with them.
void DialogManagerScenesRemovedHook() {
    if (!IsDialogSystemVersion2())
        DialogManager::Get().ResetForRemovedScenes();
}

void DialogManagerShutdownStep() {
    if (!IsDialogSystemVersion2())
        DialogManager::Get().Shutdown();
}

// The kinds' default sets exist before any classic element is played or probed: instance
// state takes them as parents, and what matches them is tidied away instead of saved.
void DialogManagerCreateDefaultsStep() { DialogResource::CreateDefaultPropertySets(); }

}  // namespace

// Constructing a manager makes it the play host and the target of all the hooks, replacing
// whatever was installed before.
DialogManager::DialogManager() {
    SetDialogPlayHost(this);
    spWaitManager = this;
    ScriptThread::DlgWaitAccess access;
    access.mpGetEndCallbacks = &ClassicDialogEndCallbacks;
    ScriptThread::SetDialogWaitAccess(access);
    Subtitle::SetClassicDialogOwnerSource(&ClassicDialogChoreOwner);
    Subtitle::SetClassicDialogShownSource(&ClassicDialogShowsLines);
    Style::SetCurrentDialogIDSource(&ClassicDialogCurrentID);
}

// The instances go first, while the hooks are still installed, because discarding them runs their
// end callbacks. The host and the hooks are then removed only if they still belong to this
// manager; one constructed later keeps its own.
DialogManager::~DialogManager() {
    ClearAll();
    if (&GetDialogPlayHost() == this)
        SetDialogPlayHost(nullptr);
    if (spWaitManager == this) {
        spWaitManager = nullptr;
        ScriptThread::SetDialogWaitAccess(ScriptThread::DlgWaitAccess());
        Subtitle::SetClassicDialogOwnerSource(nullptr);
        Subtitle::SetClassicDialogShownSource(nullptr);
        Style::SetCurrentDialogIDSource(nullptr);
    }
}

DialogManager& DialogManager::Get() {
    static DialogManager sManager;
    return sManager;
}

void DialogManager::RegisterEngineSteps() {
    // Makes the manager now, so that the play host and the hooks are in place before any of the
    // steps runs.
    Get();
    GameEngine::GetInitializeSteps().Add("DlgManager::Create", &DialogManagerCreateDefaultsStep);
    GameEngine::GetFrameSteps().Add("DialogManager::Update", &DialogManagerUpdateStep);
    GameEngine::GetShutdownSteps().Add("DialogManager::StopAll", &DialogManagerStopAllStep);
    GameEngine::GetShutdownSteps().Add("DialogManager::Shutdown", &DialogManagerShutdownStep);
    GameEngine::GetShutdownSteps().Add("DialogManager::Shutdown", &DestroyDialogConflictSettings);
    Scene::AddRemoveAllHook(&DialogManagerScenesRemovedHook);
}

void DialogManager::ResetForGame() {
    DialogUI::Get().ClearForReset();
    // ClearAll deletes running instances immediately and is not deferred here as it is in
    // ResetForRemovedScenes, so this must not be reached from inside an instance's own update.
    Get().ClearAll();
}

void DialogManager::ResetForRemovedScenes() {
    if (mUpdateDepth > 0) {
        mbScenesRemovedDuringUpdate = true;
        return;
    }
    if (mbResettingForScenes)
        return;  // a dialog's end callback removed the scenes again
    mbResettingForScenes = true;
    DialogUI::Get().ClearTimedTexts();
    ClearAll();
    mbResettingForScenes = false;
}

// Skips ids of running instances and steps from kMaxID back to 1, which avoids signed overflow and
// keeps ids positive. With mNextID at 5 and instances 5 and 6 running, it returns 7 and leaves 8
// as the next candidate.
int32_t DialogManager::NextID() {
    int32_t candidate = mNextID;
    while (mInstances.count(candidate) != 0)
        candidate = candidate == kMaxID ? 1 : candidate + 1;
    mNextID = candidate == kMaxID ? 1 : candidate + 1;
    return candidate;
}

int32_t DialogManager::Run(const Handle<DialogResource>& resource, const String& name, const String& branch) {
    if (HandleBase::IsUnavailable(resource)) {
        ConsoleBase::Get().PrintfAt(0, kManagerChannel, "No dialog resource to play \"%s\"\n", name.c_str());
        return -1;
    }
    DialogResource* object = resource.GetObject();
    const bool isDialog = static_cast<bool>(object->FindDialog(name));
    const bool isSoloItem = static_cast<bool>(object->FindSoloItem(name, false));
    // The two flags are equal when the name is both (true, true) or neither (false, false). Either
    // way the request is ambiguous or empty, and no id is used up.
    if (isDialog == isSoloItem) {
        ConsoleBase::Get().PrintfAt(0, kManagerChannel, "Dialog resource \"%s\" has %s \"%s\"\n",
                                    object->mName.c_str(), isDialog ? "both a dialog and a solo item" : "nothing",
                                    name.c_str());
        return -1;
    }
    const int32_t id = NextID();
    auto* instance = new DialogInstance(resource);
    instance->SetInstanceID(id);
    if (isDialog) {
        // The old dialog ends inside this call, so its end callbacks run before Run returns. Its
        // deletion waits for the next update, which removes ended instances before it starts
        // requests.
        if (GetDialogInstance(mActiveID) != nullptr)
            Stop(mActiveID);
        // A start request of this frame not yet started is ended, not lost: its waiters resume.
        DiscardStartRequest();
        mStart = Pending{instance, name, branch};
        mStartID = id;
        mbStartIsContinue = false;
    } else {
        // Solo items wait under their own ids, so any number can be requested in one frame,
        // whereas a later dialog request replaces the one in the start slot.
        mPendingItems[id] = Pending{instance, name, String()};
    }
    return id;
}

int32_t DialogManager::RunByName(const String& resourceName, const String& name, const String& branch) {
    Handle<DialogResource> resource;
    resource.SetObjectByName(resourceName.c_str());
    return Run(resource, name, branch);
}

bool DialogManager::Continue(int32_t id, const String& name, const String& branch) {
    // Only running instances can be continued; an id that is still a waiting request gives false.
    auto found = mInstances.find(id);
    if (found == mInstances.end() || found->second == nullptr)
        return false;
    DialogInstance* instance = found->second;
    if (id == mActiveID && instance->GetActiveDialogInstance() != nullptr &&
        instance->GetActiveDialogName().EqualsIgnoreCase(name)) {
        // It plays already: nothing changes and nothing is printed.
        ConsoleBase& console = ConsoleBase::Get();
        console.SetLevel(0);
        console.SetChannel(kManagerChannel);
        return true;
    }
    DiscardStartRequest();
    mStart = Pending{instance, name, branch};
    mStartID = id;
    // Marks the instance in the start slot as already held by mInstances. DiscardStartRequest must
    // then not delete it, and ProcessRequests need not add it to the map.
    mbStartIsContinue = true;
    return true;
}

void DialogManager::Discard(DialogInstance* instance) {
    if (instance == nullptr)
        return;
    // An instance that has already finished has run its end callbacks, so the test keeps them from
    // running twice.
    if (!instance->IsFinished())
        instance->End();
    delete instance;
}

void DialogManager::DiscardStartRequest() {
    if (mStartID == -1)
        return;
    // A fresh request is the sole holder of its instance and deletes it. A continue request is
    // merely forgotten, and its instance keeps running.
    if (!mbStartIsContinue)
        Discard(mStart.mpInstance);
    mStart = Pending();
    mStartID = -1;
}

// A running instance is only marked finished, because the call may come from a script run by that
// instance's own update. It gives true even when the instance had finished before. Waiting
// requests have no running step and are deleted at once.
bool DialogManager::Stop(int32_t id) {
    auto found = mInstances.find(id);
    if (found != mInstances.end()) {
        if (found->second != nullptr && !found->second->IsFinished())
            found->second->End();
        return true;
    }
    if (mStartID != -1 && mStartID == id) {
        DiscardStartRequest();
        return true;
    }
    auto pending = mPendingItems.find(id);
    if (pending != mPendingItems.end()) {
        DialogInstance* instance = pending->second.mpInstance;
        // Erased before the discard, so an end callback that stops the same id finds nothing and
        // cannot delete the instance a second time.
        mPendingItems.erase(pending);
        Discard(instance);
        return true;
    }
    return false;
}

void DialogManager::StopAll() {
    // The ids are copied because End runs callbacks that can change mInstances; each id is then
    // looked up again in case its instance has gone.
    std::vector<int32_t> ids;
    for (const auto& [id, instance] : mInstances)
        ids.push_back(id);
    for (int32_t id : ids) {
        auto found = mInstances.find(id);
        if (found != mInstances.end() && found->second != nullptr && !found->second->IsFinished())
            found->second->End();
    }
    DiscardStartRequest();
    Map<int, Pending> pending;
    // The waiting items are swapped into a local map, so a callback that requests or stops a solo
    // item does not change the map being walked.
    pending.GetTree().swap(mPendingItems.GetTree());
    for (auto& [id, request] : pending)
        Discard(request.mpInstance);
}

// Each map is emptied before its instances are discarded, so callbacks cannot disturb the loops or
// reach an instance being deleted through the map. A dialog requested by a callback of the first
// loop is still dropped by DiscardStartRequest.
void DialogManager::ClearAll() {
    Map<int, DialogInstance*> instances;
    instances.GetTree().swap(mInstances.GetTree());
    for (auto& [id, instance] : instances)
        Discard(instance);
    DiscardStartRequest();
    Map<int, Pending> pending;
    pending.GetTree().swap(mPendingItems.GetTree());
    for (auto& [id, request] : pending)
        Discard(request.mpInstance);
    // The behaviour flags, the id counter, the repeated-exchange callback and the kept state keys
    // survive a clear.
    mChoreAgentRemap.clear();
    mActiveID = -1;
}

DialogInstance* DialogManager::GetDialogInstance(int32_t id) const {
    auto found = mInstances.find(id);
    if (found != mInstances.end())
        return found->second;
    if (mStartID != -1 && mStartID == id)
        return mStart.mpInstance;
    auto pending = mPendingItems.find(id);
    return pending != mPendingItems.end() ? pending->second.mpInstance : nullptr;
}

// Searches by pointer through the same three places as GetDialogInstance. An instance with a
// continue request is found in the running map, under the same id.
int32_t DialogManager::GetInstanceID(const DialogInstance* instance) const {
    if (instance == nullptr)
        return -1;
    for (const auto& [id, running] : mInstances)
        if (running == instance)
            return id;
    if (mStartID != -1 && mStart.mpInstance == instance)
        return mStartID;
    for (const auto& [id, request] : mPendingItems)
        if (request.mpInstance == instance)
            return id;
    return -1;
}

// An ended dialog is still returned until the update removes it. An active id whose instance is no
// longer in the map gives null.
DialogInstance* DialogManager::GetActiveInstance() const {
    if (mActiveID <= 0)
        return nullptr;
    auto found = mInstances.find(mActiveID);
    return found != mInstances.end() ? found->second : nullptr;
}

// Waiting requests count as running, and so do ended instances that the next update has yet to
// remove.
bool DialogManager::IsAnyRunning() const { return !mInstances.empty() || mStartID != -1 || !mPendingItems.empty(); }

// Counts only started items; those still waiting in mPendingItems are left out.
int32_t DialogManager::CountSoloItemInstances() const {
    int32_t count = 0;
    for (const auto& [id, instance] : mInstances)
        if (instance != nullptr && instance->GetSoloItemInstance() != nullptr)
            ++count;
    return count;
}

void DialogManager::CollectSoloItemInstanceIDs(DArray<int>& ids) const {
    ids.Clear();
    for (const auto& [id, instance] : mInstances)
        if (instance != nullptr && instance->GetSoloItemInstance() != nullptr)
            ids.AddElement(id);
}

int32_t DialogManager::GetSpeakingInstanceID() const {
    if (mActiveID > 0)
        return mActiveID;
    DArray<int> solo;
    CollectSoloItemInstanceIDs(solo);
    // With exactly one solo item running, that item speaks. With two or more there is no way to
    // choose, so the answer is -1, the same as for none.
    return solo.GetSize() == 1 ? solo[0] : -1;
}

// Reaches running instances only; a request that has not started has no line to advance and is
// ignored.
void DialogManager::AdvanceLine(int32_t id) {
    auto found = mInstances.find(id);
    if (found == mInstances.end() || found->second == nullptr)
        return;
    if (DialogItemInstance* item = found->second->GetCurrentItemInstance())
        item->RequestAdvanceLine();
}

void DialogManager::AdvanceAllLines() {
    for (const auto& [id, instance] : mInstances)
        if (instance != nullptr)
            if (DialogItemInstance* item = instance->GetCurrentItemInstance())
                item->RequestAdvanceLine();
}

String DialogManager::ExchangeRepeatedLine(uint32_t uid) const {
    if (mExchangeRepeatedCallback.empty())
        return String();
    std::string line(mExchangeRepeatedCallback.c_str());
    line += '(';
    // The uid is unsigned, so large values are written as positive numbers, for example 4294967295
    // rather than -1.
    line += std::to_string(uid);
    line += ')';
    return String(line.c_str());
}

void DialogManager::CallExchangeRepeatedCallback(uint32_t uid) {
    const String line = ExchangeRepeatedLine(uid);
    if (!line.empty())
        ScriptManager::RunString(line);
}

Handle<PropertySet> DialogManager::GetRuntimeState() const {
    return SaveLoadManager::GetRuntimeProperties(Symbol(kRuntimeStateName));
}

void DialogManager::ClearRuntimeState() {
    Handle<PropertySet> state = GetRuntimeState();
    // The handle may have no object info, so that is tested before the object is asked for.
    if (state.GetHandleObjectInfo() != nullptr && state.GetObject() != nullptr)
        state->Clear(0);
}

// Removes those noted state sets that hold no keys, so that empty ones do not pile up in the
// runtime state. Sets with at least one key stay.
void DialogManager::TidyKeptStateKeys() {
    if (mKeptStateKeys.IsEmpty())
        return;
    Handle<PropertySet> handle = GetRuntimeState();
    PropertySet* runtime = handle.GetHandleObjectInfo() != nullptr ? handle.GetObject() : nullptr;
    if (runtime != nullptr)
        for (const String& name : mKeptStateKeys) {
            const Symbol key(name.c_str());
            PropertySet* state = runtime->GetEmbeddedPropertySet(key, false);
            if (state != nullptr && state->GetNumKeys(false) == 0)
                runtime->RemoveKey(key);
        }
    // The list is emptied even when the runtime state was not available, so each noted name is
    // tried once.
    mKeptStateKeys.Truncate(0);
}

void DialogManager::Update() {
    if (IsDialogSystemVersion2())
        return;
    // While the depth is above zero, ResetForRemovedScenes only sets its flag. The depth must be
    // back at zero before the deferred call below, or that call would merely defer itself again.
    ++mUpdateDepth;
    UpdateInstancesAndStartRequests();
    --mUpdateDepth;
    if (mUpdateDepth == 0 && mbScenesRemovedDuringUpdate) {
        mbScenesRemovedDuringUpdate = false;
        ResetForRemovedScenes();
    }
}

void DialogManager::UpdateInstancesAndStartRequests() {
    TidyKeptStateKeys();
    std::vector<int32_t> finished;
    // Updating an instance can run scripts that add or remove others, so the loop walks a copy of
    // the ids and looks each one up again. Instances added meanwhile wait for the next update.
    std::vector<int32_t> ids;
    for (const auto& [id, instance] : mInstances)
        ids.push_back(id);
    for (int32_t id : ids) {
        auto found = mInstances.find(id);
        if (found == mInstances.end())
            continue;
        if (found->second == nullptr) {
            if (mActiveID == id)
                mActiveID = -1;
            continue;
        }
        found->second->Update();
        if (found->second->IsFinished())
            finished.push_back(id);
    }
    // Finished instances leave the map before any is deleted, so lookups made during the deletions
    // cannot return a dying instance.
    std::vector<DialogInstance*> removed;
    for (int32_t id : finished) {
        removed.push_back(mInstances[id]);
        mInstances.erase(id);
    }
    for (size_t i = 0; i < finished.size(); ++i) {
        // Read before the delete, since the flag lives in the instance. It decides whether the
        // dialog UI hears of the end; timed texts are stopped in either case.
        const bool spoken = removed[i]->IsItemSpoken();
        delete removed[i];
        if (finished[i] == mActiveID)
            mActiveID = -1;
        if (spoken)
            DialogUI::Get().OnDialogEnd(finished[i]);
        DialogUI::Get().StopTimedTexts(finished[i]);
    }
    // Comes last, so a dialog replaced by Run is removed and its end reported before the new one
    // begins.
    ProcessRequests();
}

void DialogManager::ProcessRequests() {
    if (mStartID != -1) {
        const int32_t id = mStartID;
        // The slot is copied and cleared before anything starts, so a request made by a script
        // during StartDialog is kept for the next update instead of being overwritten here.
        Pending start = mStart;
        mStart = Pending();
        mStartID = -1;
        if (!mbStartIsContinue)
            mInstances[id] = start.mpInstance;
        mActiveID = id;
        DialogUI::Get().OnDialogBegin(id);
        // Looked up by id rather than taken from the copied request, because a continued instance
        // may have ended and been deleted earlier in this same update.
        if (DialogInstance* instance = GetDialogInstance(id))
            instance->StartDialog(start.mDialogName, start.mBranchName);
    }
    Map<int, Pending> pending;
    pending.GetTree().swap(mPendingItems.GetTree());
    for (auto& [id, request] : pending) {
        DialogInstance*& slot = mInstances[id];
        // Another instance already under this id is ended and deleted before its slot is
        // overwritten, or it would leak.
        if (slot != nullptr && slot != request.mpInstance)
            Discard(slot);
        slot = request.mpInstance;
        DialogResource* resource = request.mpInstance->GetResource();
        Ptr<DialogItem> item = resource != nullptr ? resource->FindSoloItem(request.mDialogName, false) : nullptr;
        // An item that cannot be found counts as spoken, which matches the initial value of the
        // instance's own spoken flag. Solo items never change the active id.
        if (!item || item->mbSpoken)
            DialogUI::Get().OnDialogBegin(id);
        request.mpInstance->PlaySoloItem(request.mDialogName);
    }
}

// Answers only while the request waits; once ProcessRequests has started the item, the result is
// null.
Ptr<DialogItem> DialogManager::GetPendingSoloItem(int32_t id) const {
    auto found = mPendingItems.find(id);
    if (found == mPendingItems.end() || found->second.mpInstance == nullptr)
        return Ptr<DialogItem>();
    DialogResource* resource = found->second.mpInstance->GetResource();
    return resource != nullptr ? resource->FindSoloItem(found->second.mDialogName, true) : Ptr<DialogItem>();
}

// The state is cleared last, so anything the end callbacks write to it while the instances are
// discarded is cleared too.
void DialogManager::Shutdown() {
    Handle<PropertySet> state = GetRuntimeState();
    if (HandleObjectInfo* info = state.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    ClearAll();
    ClearRuntimeState();
}

// Like the other calls below that pass an element's request to its dialog, this also reaches
// requests that have not started and does nothing for an unknown id.
void DialogManager::SetItemSpoken(int32_t dialogID, bool spoken) {
    if (DialogInstance* instance = GetDialogInstance(dialogID))
        instance->SetItemSpoken(spoken);
}

bool DialogManager::HasBackgroundChore(int32_t dialogID, const String& chore) {
    DialogInstance* instance = GetDialogInstance(dialogID);
    return instance != nullptr && instance->HasBackgroundChore(Symbol(chore));
}

void DialogManager::PushBackgroundChore(int32_t dialogID, const String& chore, int32_t priority) {
    if (DialogInstance* instance = GetDialogInstance(dialogID))
        instance->PushBackgroundChore(chore, priority);
}

void DialogManager::PopBackgroundChore(int32_t dialogID, const String& chore) {
    if (DialogInstance* instance = GetDialogInstance(dialogID))
        instance->PopBackgroundChore(chore);
}

void DialogManager::OnExchangeComplete(int32_t dialogID) {
    if (DialogInstance* instance = GetDialogInstance(dialogID))
        instance->CompleteCurrentExchange();
}

void DialogManager::OnChoicesWaiting(int32_t dialogID) {
    if (DialogInstance* instance = GetDialogInstance(dialogID))
        instance->NotifyNewChoices();
}

// True only between the end of an instance and its deletion by the update. After that the id is
// unknown and the answer is false, so false does not prove that the dialog still runs.
bool DialogManager::HasEnded(int32_t dialogID) {
    DialogInstance* instance = GetDialogInstance(dialogID);
    return instance != nullptr && instance->IsFinished();
}
