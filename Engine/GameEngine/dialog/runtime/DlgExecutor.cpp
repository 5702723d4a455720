/*
 * Keeps the set of running dialog instances and steps them. RunByNode adds an instance, Update
 * runs each unpaused one until it waits, finishes or is judged stuck, and RemoveInstance takes it
 * out after telling OnInstanceEnded. Removals are gathered as ids and carried out after the loops,
 * so the set is not erased from while it is being walked. EvaluateRun uses the same path for a
 * short run that it removes again itself.
 */
#include "dialog/runtime/DlgExecutor.h"

#include "core/console/ConsoleBase.h"
#include "core/text/KeySymbols.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "meta/IntrinsicTypes.h"

// Derived parts are already destroyed here, so OnInstanceEnded resolves to this class's empty
// version; a subclass that needs the calls must remove its instances in its own destructor.
DlgExecutor::~DlgExecutor() { RemoveAllInstances(); }

Ptr<DlgInstance> DlgExecutor::FindInstance(int32_t id) const {
    for (const Ptr<DlgInstance>& instance : mInstances)
        if (instance->miUniqueID == id)
            return instance;
    return nullptr;
}

void DlgExecutor::RemoveInstance(int32_t id) {
    for (auto it = mInstances.begin(); it != mInstances.end(); ++it) {
        if ((*it)->miUniqueID != id)
            continue;
        // This copy keeps the instance alive through the callback and the erase. The callback
        // comes first, so FindInstance still finds the instance during it.
        const Ptr<DlgInstance> instance = *it;
        OnInstanceEnded(instance);
        mInstances.erase(instance);
        return;
    }
}

void DlgExecutor::RemoveAllInstances() {
    // Ids are collected first because RemoveInstance erases from mInstances, which would upset a
    // loop over the set.
    DCArray<int32_t> ids;
    for (const Ptr<DlgInstance>& instance : mInstances)
        ids.AddElement(instance->miUniqueID);
    for (int32_t id : ids)
        RemoveInstance(id);
}

void DlgExecutor::StopAllInstances() {
    DCArray<int32_t> ids;
    for (const Ptr<DlgInstance>& instance : mInstances)
        ids.AddElement(instance->miUniqueID);
    for (int32_t id : ids)
        StopInstance(id, true, false);
}

void DlgExecutor::StopInstance(int32_t id, bool removeNow, bool callEndCallbacks) {
    if (Ptr<DlgInstance> instance = FindInstance(id)) {
        instance->InterruptCurrentNode();
        if (callEndCallbacks)
            instance->CallEndCallbacks();
    }
    if (removeNow)
        RemoveInstance(id);
    else
        mPendingRemovals.AddElement(id);
}

// Flags 3 give jump and stop, 2 gives jump and cancel, 4 gives stop alone, and 0 gives nothing.
int32_t DlgExecutor::GetRequestMask() const {
    int32_t mask = 0;
    if ((mFlags & 3) != 0)
        mask |= DlgInstance::eAllowJump;
    if ((mFlags & 5) != 0)
        mask |= DlgInstance::eAllowStop;
    if ((mFlags & 2) != 0 && (mFlags & 1) == 0)
        mask |= DlgInstance::eAllowCancel;
    return mask;
}

void DlgExecutor::EndStuckInstance(const Ptr<DlgInstance>& instance, DCArray<int32_t>& ended) {
    ended.AddElement(instance->miUniqueID);
    ConsoleBase::Get() << "Warning, dialog instance " << instance->miUniqueID
                       << " appears to be in an infinite loop w/o a node that relinquishes control.  Terminating."
                       << "\n";
    // Scripts waiting on the instance resume.
    instance->CallEndCallbacks();
}

void DlgExecutor::Update() {
    // Taken once, so a change to mFlags during a node's update does not affect the rest of this
    // frame's loop.
    const int32_t mask = GetRequestMask();
    DCArray<int32_t> ended;
    // A snapshot: node updates may start dialogs of their own.
    DCArray<Ptr<DlgInstance>> running;
    for (const Ptr<DlgInstance>& instance : mInstances)
        running.AddElement(instance);
    for (const Ptr<DlgInstance>& instance : running) {
        PropertySet* state = instance->GetExecStateProps();
        // No state or no stored flag counts as not paused.
        const bool* paused = state != nullptr ? state->GetKeyValue<bool>(kSymIsPaused, true) : nullptr;
        if (paused != nullptr && *paused)
            continue;
        int32_t passes = 0;
        bool stuck = false;
        while (true) {
            const int32_t result = instance->Update();
            if (result == DlgInstance::eFinished) {
                ended.AddElement(instance->miUniqueID);
                break;
            }
            if (result == DlgInstance::kStepCapReached) {
                stuck = true;
                break;
            }
            if (!instance->ProcessRequest(mask))
                break;
            // The 25th request taken in a frame ends the instance; after 24, a 25th update that
            // takes no request is still fine.
            if (++passes >= kMaxPassesPerFrame) {
                stuck = true;
                break;
            }
        }
        if (stuck)
            EndStuckInstance(instance, ended);
    }
    for (int32_t id : ended)
        RemoveInstance(id);
    // Copied and emptied before the removals, so an id queued by an OnInstanceEnded override is
    // kept for the next Update.
    DCArray<int32_t> removals(mPendingRemovals);
    mPendingRemovals.Truncate(0);
    for (int32_t id : removals)
        RemoveInstance(id);
}

int32_t DlgExecutor::RunByNode(Ptr<DlgContext> context, const DlgObjID& node, bool stepNow) {
    Dlg* dlg = context ? context->mhDlg.GetObject() : nullptr;
    DlgNode* start = dlg != nullptr ? dlg->FindNode(node) : nullptr;
    if (start == nullptr)
        return -1;
    Ptr<DlgInstance> instance(new DlgInstance(context, Handle<Dlg>(), node));
    instance->Start();
    Ptr<DlgNodeInstance> probe = DlgCreateNodeInstance(start, context, Handle<Dlg>());
    if (probe && !CanStart(probe.Get(), start, Ptr<DlgContext>(probe.Get())))
        return -1;
    mInstances.insert(instance);
    OnInstanceStarted(instance);
    if (stepNow) {
        instance->Update();
        instance->ProcessRequest(GetRequestMask());
    }
    return context->miUniqueID;
}

void DlgExecutor::StopAfterNodeCompletes(int32_t id, bool flag) {
    if (Ptr<DlgInstance> instance = FindInstance(id))
        instance->SetStopAfterNodeCompletes(true, flag);
}

void DlgExecutor::Pause(int32_t id) {
    Ptr<DlgInstance> instance = FindInstance(id);
    if (!instance)
        return;
    if (PropertySet* state = instance->GetExecStateProps())
        state->SetKeyValue<bool>(kSymIsPaused, true);
    // The flag goes on the listed instance, which Update checks, while the node to pause belongs
    // to the innermost one.
    instance->GetInnermostInstance()->PauseCurrentNode();
}

void DlgExecutor::Resume(int32_t id) {
    Ptr<DlgInstance> instance = FindInstance(id);
    if (!instance)
        return;
    instance->GetInnermostInstance()->ResumeCurrentNode();
    if (PropertySet* state = instance->GetExecStateProps())
        state->SetKeyValue<bool>(kSymIsPaused, false);
}

void DlgExecutor::EvaluateRun(Ptr<DlgContext> context, const DlgObjID& node) {
    if (!context || context->mhDlg.GetObject() == nullptr)
        return;
    std::unique_ptr<DlgRequestSnapshot> saved = context->SaveRequests();
    const int32_t flags = mFlags;
    // Flags 0 become 2, allowing jumps and cancels; flags 1 become 3, allowing jumps and stops.
    mFlags |= 2;
    const int32_t id = RunByNode(context, node, false);
    if (Ptr<DlgInstance> instance = FindInstance(id)) {
        for (int32_t pass = 0; pass < 3; ++pass) {
            if (instance->Update() == DlgInstance::eFinished)
                break;
            if (!instance->ProcessRequest(GetRequestMask()))
                break;
        }
    }
    context->RestoreRequests(std::move(saved));
    // An id of -1 from a refused start matches no listed instance and removes nothing. mFlags is
    // restored afterwards, so OnInstanceEnded still sees the evaluation flags.
    RemoveInstance(id);
    mFlags = flags;
}
