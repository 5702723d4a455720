/*
 * Starts, steps, pauses, stops and removes the dialog instances held in mInstances, found by run
 * id. Each frame, Update walks a copy of that set, alternates an instance's own Update with
 * ProcessRequest, and removes ended instances after the walk. Starting at a node and starting at a
 * child's chain both end in RunByNode, which asks CanStart before it inserts the instance.
 * Look-ahead calls take the same path: they give a child context a finder visitor, drive it
 * through EvaluateRun and read what the finder gathered. mFlags is shared by live and evaluation
 * runs, so EvaluateRun changes it only while it runs.
 */
#include "dialog/runtime/execution/DlgExecutor.h"

#include "core/console/ConsoleBase.h"
#include "core/text/KeySymbols.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/runtime/execution/DlgChildInstance.h"
#include "dialog/runtime/execution/DlgChoiceInstance.h"
#include "dialog/runtime/execution/DlgNodeFinders.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "meta/reflection/values/IntrinsicTypes.h"

// The derived part is already destroyed when this body runs, so OnInstanceEnded resolves to this
// class's version. A derived executor that needs its own hook called has to empty the set in its
// own destructor.
DlgExecutor::~DlgExecutor() { RemoveAllInstances(); }

Ptr<DlgInstance> DlgExecutor::FindInstance(int32_t id) const {
    for (const Ptr<DlgInstance>& instance : mInstances)
        if (instance->miUniqueID == id)
            return instance;
    return nullptr;
}

// An id that is not in the set is ignored, so the same id may safely be listed twice, as when an
// instance finishes in the frame its pending removal is due.
void DlgExecutor::RemoveInstance(int32_t id) {
    for (auto it = mInstances.begin(); it != mInstances.end(); ++it) {
        if ((*it)->miUniqueID != id)
            continue;
        // The copied Ptr keeps the instance alive through the hook and the erase. Erasing by value
        // does not depend on the iterator, which the hook could have invalidated by changing the
        // set.
        const Ptr<DlgInstance> instance = *it;
        OnInstanceEnded(instance);
        mInstances.erase(instance);
        return;
    }
}

void DlgExecutor::RemoveAllInstances() {
    // The ids are gathered first because RemoveInstance erases from mInstances, which must not
    // happen under a loop over the set.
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

// With removeNow false the id waits in mPendingRemovals, and the instance can still be found until
// Update drains that list. The node is interrupted before the callbacks, so whatever they resume
// runs after the interruption.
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

// Flags 3 give jump and stop. Flags 2 alone give jump and cancel but no stop, since 2 & 5 is 0.
// Flags 4 alone give stop only, and flags 0 an empty mask.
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

// Only lists the id for removal; the instance is not erased here, because Update does that once
// its loop is over.
void DlgExecutor::EndStuckInstance(const Ptr<DlgInstance>& instance, DCArray<int32_t>& ended) {
    ended.AddElement(instance->miUniqueID);
    ConsoleBase::Get() << "Warning, dialog instance " << instance->miUniqueID
                       << " appears to be in an infinite loop w/o a node that relinquishes control.  Terminating."
                       << "\n";
    // Scripts waiting on the instance resume.
    instance->CallEndCallbacks();
}

void DlgExecutor::Update() {
    const int32_t mask = GetRequestMask();
    DCArray<int32_t> ended;
    // A snapshot: node updates may start dialogs of their own.
    DCArray<Ptr<DlgInstance>> running;
    // The Ptr copies also keep an instance alive if another one's step erases it from mInstances.
    // An instance added during the loop gets its first step from Update in the next frame.
    for (const Ptr<DlgInstance>& instance : mInstances)
        running.AddElement(instance);
    for (const Ptr<DlgInstance>& instance : running) {
        PropertySet* state = instance->GetExecStateProps();
        // A missing key counts as not paused. The flag lives in the execution state that all
        // contexts of the run share.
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
            // Counts only passes that took a request: after 24 the instance may go on, while the
            // 25th makes passes 25 and marks it stuck.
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
    // Copied and emptied before the removals, so a StopInstance called from OnInstanceEnded queues
    // its id for the next Update instead of altering the list being walked.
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
    // The probe exists only to be judged: it serves as visibility owner and as context, with the
    // node as key owner. A null probe skips the check and the start goes ahead. On refusal the
    // instance made above has not been inserted, and OnInstanceStarted has not been called.
    Ptr<DlgNodeInstance> probe = DlgCreateNodeInstance(start, context, Handle<Dlg>());
    if (probe && !CanStart(probe.Get(), start, Ptr<DlgContext>(probe.Get())))
        return -1;
    mInstances.insert(instance);
    OnInstanceStarted(instance);
    if (stepNow) {
        // The result is not looked at: finishing in this step does not take the instance out of
        // mInstances here.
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
    // Once this is set, Update skips the instance altogether, so neither its nodes nor its
    // requests advance until Resume clears it.
    if (PropertySet* state = instance->GetExecStateProps())
        state->SetKeyValue<bool>(kSymIsPaused, true);
    instance->GetInnermostInstance()->PauseCurrentNode();
    DlgPauseChoices(Ptr<DlgContext>(instance.Get()), true);
}

void DlgExecutor::Resume(int32_t id) {
    Ptr<DlgInstance> instance = FindInstance(id);
    if (!instance)
        return;
    // The node resumes before the flag is cleared, the reverse of the order in Pause; the choices
    // come last in both.
    instance->GetInnermostInstance()->ResumeCurrentNode();
    if (PropertySet* state = instance->GetExecStateProps())
        state->SetKeyValue<bool>(kSymIsPaused, false);
    DlgPauseChoices(Ptr<DlgContext>(instance.Get()), false);
}

// CanStart is asked twice on this path: here about the child, then in RunByNode about the node its
// chain begins with.
int32_t DlgExecutor::RunByChain(Ptr<DlgContext> context, const DlgObjID& node, const DlgObjID& child, bool stepNow) {
    Dlg* dlg = context ? context->mhDlg.GetObject() : nullptr;
    DlgNode* owner = dlg != nullptr ? dlg->FindNode(node) : nullptr;
    if (owner == nullptr)
        return -1;
    int index = -1;
    Ptr<DlgChildSet> set = owner->FindChild(child, nullptr, &index);
    if (!set || index < 0)
        return -1;
    Ptr<DlgChild> head = set->GetChild(index);
    Ptr<DlgNodeInstance> ownerInstance = DlgCreateNodeInstance(owner, context, Handle<Dlg>());
    // A node class without a runtime of its own yet still lets its children be judged.
    Ptr<DlgChildInstance> childInstance = ownerInstance ? ownerInstance->GetChildInstance(child)
                                                        : DlgCreateChildInstance(owner, child, context, Handle<Dlg>());
    if (!childInstance || !head)
        return -1;
    if (!CanStart(childInstance.Get(), head.Get(), Ptr<DlgContext>(childInstance.Get())))
        return -1;
    // The child is shown to the context's visitors here because RunByNode deals only with the
    // linked node and would not present the child itself.
    childInstance->RunVisitors();
    if (context->mMode == DlgContext::eModeLive)
        childInstance->RecordDiedOff(head.Get(), Ptr<DlgContext>(childInstance.Get()));
    return RunByNode(context, head->mLink.GetID(), stepNow);
}

void DlgExecutor::EvaluateRun(Ptr<DlgContext> context, const DlgObjID& node, const DlgObjID& child) {
    if (!context || context->mhDlg.GetObject() == nullptr)
        return;
    // A look-ahead context shares its parent's request queue, so requests raised while evaluating
    // would otherwise reach the live run. The early return above comes before anything is changed
    // and needs no restoring.
    std::unique_ptr<DlgRequestSnapshot> saved = context->SaveRequests();
    const int32_t flags = mFlags;
    // Adding 2 allows jumps, so the run can follow them. An executor with flags 0 evaluates with
    // jump and cancel; one with flags 3 keeps its mask.
    mFlags |= 2;
    const int32_t id = child == DlgObjID() ? RunByNode(context, node, false) : RunByChain(context, node, child, false);
    if (Ptr<DlgInstance> instance = id >= 0 ? FindInstance(id) : nullptr) {
        for (int32_t pass = 0; pass < 3; ++pass) {
            if (instance->Update() == DlgInstance::eFinished)
                break;
            if (!instance->ProcessRequest(GetRequestMask()))
                break;
        }
    }
    context->RestoreRequests(std::move(saved));
    if (id >= 0)
        RemoveInstance(id);
    mFlags = flags;
}

namespace {

// A context of `parent`'s run on `dlg` for a look-ahead: mode 3 counts visits, mode 2 does not.
Ptr<DlgContext> DlgExecutorLookAheadContext(const Ptr<DlgContext>& parent, const Handle<Dlg>& dlg, bool countVisits) {
    // The mode is set on the new child context only, so the parent keeps its own.
    Ptr<DlgContext> context(new DlgContext(parent, dlg));
    context->mMode = countVisits ? DlgContext::eModeEvaluateCounting : DlgContext::eModeEvaluate;
    return context;
}

// Returns null when the visitor is not of the expected finder type, and callers then give up. They
// hold the returned Ptr because the matches are read from mFound after the run.
Ptr<DlgVisitorNodeFinderCrit> DlgExecutorAddCritFinder(const Ptr<DlgContext>& context, const DlgNodeCriteria& criteria,
                                                       bool stopAtFirst) {
    Ptr<DlgContextVisitor> visitor = context->AddVisitor(DlgVisitorNodeFinderCritFactory::Get());
    auto* finder = dynamic_cast<DlgVisitorNodeFinderCrit*>(visitor.Get());
    if (finder == nullptr)
        return nullptr;
    finder->mCriteria = criteria;
    finder->mbStopAtFirst = stopAtFirst;
    return Ptr<DlgVisitorNodeFinderCrit>(finder);
}

}  // namespace

DlgFoundNode DlgExecutor::EvaluateToNode(Ptr<DlgContext> parent, const Handle<Dlg>& dlg,
                                         const DlgNodeCriteria& criteria, const DlgObjID& node, bool countVisits,
                                         const DlgObjID& child) {
    DlgFoundNode result;
    if (!parent)
        return result;
    const Handle<Dlg> used = dlg.GetObject() != nullptr ? dlg : Handle<Dlg>(parent->mhDlg);
    if (used.GetObject() == nullptr || used.GetObject()->FindNode(node) == nullptr)
        return result;
    Ptr<DlgContext> context = DlgExecutorLookAheadContext(parent, used, countVisits);
    Ptr<DlgVisitorNodeFinderCrit> finder = DlgExecutorAddCritFinder(context, criteria, true);
    if (!finder)
        return result;
    EvaluateRun(context, node, child);
    if (finder->mFound.GetSize() > 0) {
        // An entry with an empty dialog handle belongs to the dialog the search started in, so
        // both the node lookup and the returned handle fall back to it.
        const DlgStructs::DlgObjIDAndDlg& first = finder->mFound[0];
        Dlg* found = first.mDlg.GetObject() != nullptr ? first.mDlg.GetObject() : used.GetObject();
        result.mpNode = found->FindNode(first.mID);
        result.mhDlg = first.mDlg.GetObject() != nullptr ? first.mDlg : used;
    }
    return result;
}

void DlgExecutor::CollectNodes(DCArray<DlgStructs::DlgObjIDAndDlg>& out, Ptr<DlgContext> parent,
                               const Handle<Dlg>& dlg, const DlgNodeCriteria& criteria, const DlgObjID& node,
                               bool countVisits, const DlgObjID& child) {
    if (!parent)
        return;
    const Handle<Dlg> used = dlg.GetObject() != nullptr ? dlg : Handle<Dlg>(parent->mhDlg);
    if (used.GetObject() == nullptr)
        return;
    Ptr<DlgContext> context = DlgExecutorLookAheadContext(parent, used, countVisits);
    Ptr<DlgVisitorNodeFinderCrit> finder = DlgExecutorAddCritFinder(context, criteria, false);
    if (!finder)
        return;
    // An unknown start node makes RunByNode answer -1, which leaves mFound empty and `out` as it
    // was. Entries already in `out` are kept.
    EvaluateRun(context, node, child);
    for (const DlgStructs::DlgObjIDAndDlg& found : finder->mFound)
        out.AddElement(found);
}

bool DlgExecutor::LeadsToUnplayedNode(Ptr<DlgContext> context, const Handle<Dlg>& dlg,
                                      const DlgNodeCriteria& criteria, const DlgObjID& node, const DlgObjID& child,
                                      int32_t depth, bool skipVisited) {
    Set<DlgObjID> visited;
    // Seeding the start node keeps a choices node from being searched again when a path leads back
    // to it.
    if (node != DlgObjID())
        visited.insert(node);
    return context && SearchUnplayed(context, dlg, criteria, node, child, depth, skipVisited, visited);
}

bool DlgExecutor::SearchUnplayed(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                 const DlgNodeCriteria& criteria, const DlgObjID& node, const DlgObjID& child,
                                 int32_t depth, bool skipVisited, Set<DlgObjID>& visited) {
    if (depth < 0)
        return false;
    DCArray<DlgStructs::DlgObjIDAndDlg> found;
    // Visits are not counted here, so the search does not raise the very counts tested below.
    CollectNodes(found, context, dlg, criteria, node, false, child);
    for (const DlgStructs::DlgObjIDAndDlg& entry : found)
        if (context->GetExecutionCount(entry.mID) == 0)
            return true;
    // Depth 0 checks only what lies straight ahead. With depth 1, each visible choice of the
    // choices nodes found is followed once, and those inner calls stop here.
    if (depth == 0)
        return false;
    static const DlgNodeCriteria sChoicesNodes = [] {
        DlgNodeCriteria criteria;
        criteria.AddClassID(1);
        return criteria;
    }();
    DCArray<DlgStructs::DlgObjIDAndDlg> choicesNodes;
    CollectNodes(choicesNodes, context, dlg, sChoicesNodes, node, false, child);
    for (const DlgStructs::DlgObjIDAndDlg& entry : choicesNodes) {
        if (skipVisited && visited.find(entry.mID) != visited.end())
            continue;
        // Nodes are recorded even without skipVisited but consulted only with it; otherwise depth
        // alone bounds the recursion. The set is passed by reference, so sibling branches share
        // it.
        visited.insert(entry.mID);
        Dlg* holder = entry.mDlg.GetObject() != nullptr ? entry.mDlg.GetObject()
                      : dlg.GetObject() != nullptr      ? dlg.GetObject()
                                                        : context->mhDlg.GetObject();
        DlgNode* choices = holder != nullptr ? holder->FindNode(entry.mID) : nullptr;
        Ptr<DlgChildSet> set = choices != nullptr ? choices->GetPrimaryChildSet() : nullptr;
        if (!set)
            continue;
        for (int index = 0; index < set->GetNumChildren(); ++index) {
            Ptr<DlgChild> choice = set->GetChild(index);
            Ptr<DlgChildInstance> instance = DlgCreateChildInstance(choices, choice->GetID(), context, entry.mDlg);
            // Hidden choices are passed over, so an unplayed node reachable only through one does
            // not count.
            if (!instance || !instance->IsVisible(choice.Get(), context))
                continue;
            if (SearchUnplayed(context, entry.mDlg, criteria, entry.mID, choice->GetID(), depth - 1, skipVisited,
                               visited))
                return true;
        }
    }
    return false;
}

DlgFoundNode DlgExecutor::FindExchangeNode(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, const DlgObjID& node,
                                           const DlgObjID& child, bool countVisits) {
    DlgFoundNode result;
    if (!parent)
        return result;
    Ptr<DlgContext> context(new DlgContext(parent, dlg));
    context->mMode = countVisits ? DlgContext::eModeEvaluateCounting : DlgContext::eModeEvaluate;
    Ptr<DlgContextVisitor> visitor = context->AddVisitor(DlgVisitorNodeFinderFactory<DlgNodeExchange>::Get());
    auto* finder = dynamic_cast<DlgVisitorNodeFinder<DlgNodeExchange>*>(visitor.Get());
    if (finder == nullptr)
        return result;
    EvaluateRun(context, node, child);
    result.mpNode = finder->mpFoundNode;
    // The handle is filled only along with a node, so a failed search returns both members empty.
    if (finder->mpFoundNode != nullptr)
        result.mhDlg = finder->mhFoundDlg.GetObject() != nullptr ? finder->mhFoundDlg : Handle<Dlg>(context->mhDlg);
    return result;
}
