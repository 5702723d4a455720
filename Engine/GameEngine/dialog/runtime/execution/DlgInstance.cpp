/*
 * Runs one graph dialog as a loop over node instances. Start makes the first node current, and
 * Update keeps running the current node until one has to wait, the run ends, a stop after the node
 * is due or the step cap trips. AdvanceToNextNode follows the chain to the next visible node and,
 * when the chain ends, takes an entry from the queue of pending nodes that a jump left. Requests
 * stay outside that loop: ProcessRequest acts on the front of the queue by replacing or dropping
 * the current node instance, which the next Update then works from.
 */
#include "dialog/runtime/execution/DlgInstance.h"

#include "core/eventlog/EventLog.h"
#include "core/text/KeySymbols.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "dialog/runtime/execution/DlgChoiceInstance.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

// The first three are the keys under which ProcessRequest looks up a jump request's parameters, so
// code that queues a jump must use exactly these texts.
const Symbol kDlgInstanceJumpNode("jump to node id");
const Symbol kDlgInstanceJumpDlg("jump to node dlg");
const Symbol kDlgInstancePending("pending nodes post jump");
const Symbol kDlgInstanceLogItem("Executing Dialog Node");

}  // namespace

DlgInstance::DlgInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, const DlgObjID& startNode)
    : DlgContext(context, dlg) {
    Dlg* resource = mhDlg.GetObject();
    // The start node is looked up once, here, and held weakly. If the dialog gives no object or
    // has no such node it stays null, and Start turns to the pending nodes instead.
    mpStartNode = resource != nullptr ? resource->FindNode(startNode) : nullptr;
}

DlgInstance::~DlgInstance() {
    // Offered choices hold their choices node instance, which holds the run's shared state
    // that holds them: a live run that ends lets them go.
    if (mMode == eModeLive)
        DlgRemoveChoicesOfInstance(this);
    mpCurrentNodeInstance = nullptr;
    // The callbacks are dropped, not called: a run destroyed before it finished does not report
    // its end through them.
    mOnEnd.Clear();
    mPendingNodes.clear();
    mpStartNode.Reset();
    // The attached objects go before the context part: they may still read the run's state.
    RemoveAllObjData();
}

// A null node is turned away before any budget is spent. A refusal leaves the current node
// instance as it was, so callers that want none on failure must clear it first.
bool DlgInstance::MakeCurrent(DlgNode* node, const Handle<Dlg>& dlg) {
    if (node == nullptr)
        return false;
    const int32_t budget = ConsumeNodeBudget();
    // The unlimited value is tested apart from the sign, so it never counts as a spent budget.
    if (budget != kUnlimitedBudget && budget < 0)
        return false;
    mpCurrentNodeInstance = DlgCreateNodeInstance(node, Ptr<DlgContext>(this), dlg);
    return static_cast<bool>(mpCurrentNodeInstance);
}

void DlgInstance::Start() {
    MakeCurrent(mpStartNode.Get(), Handle<Dlg>());
    // The start node serves once: a second Start finds none and leaves a current node in place.
    mpStartNode.Reset();
    if (!mpCurrentNodeInstance)
        RunNextPendingNode();
}

namespace {

// A walk along the chains of `dlg` that passes more nodes than the dialog has has come back to
// a node it passed: without a cap it would go round for ever.
int32_t DlgInstanceNodeCount(const Handle<Dlg>& dlg) {
    const Dlg* resource = dlg.GetObject();
    return resource != nullptr ? resource->mNodes.GetSize() : 0;
}

}  // namespace

// Example of the cap: in a dialog of three nodes A, B, C that lead round to A and complete at
// once, the steps to B, C and A count 1, 2, 3, and the next step to B makes 4 > 3, so
// kStepCapReached is returned.
int32_t DlgInstance::Update() {
    RunVisitorsOnce();
    // Steps along the chain now running; a pending chain starts a new count. The cap is the
    // node count of the dialog the chain runs in (after a jump, that dialog), not this one's.
    int32_t steps = 0;
    while (mpCurrentNodeInstance) {
        // This reference keeps the node instance alive through its own update, even if the current
        // one is dropped or replaced meanwhile.
        Ptr<DlgNodeInstance> current = mpCurrentNodeInstance;
        DlgNode* node = current->GetNode();
        bool passed = false;
        // Visibility is asked only before a node starts, so a waiting node carries on if its
        // condition changes. MakeCurrent does not ask it, so this is where start, jump and pending
        // nodes are tested.
        if (current->GetState() == DlgNodeInstance::eNotStarted &&
            !current->IsVisible(node, Ptr<DlgContext>(this))) {
            passed = true;  // skipped unseen
        } else {
            // A live node that starts now is one event on the event log, its update included.
            const bool logged =
                current->GetState() == DlgNodeInstance::eNotStarted && node != nullptr && current->mMode == eModeLive;
            if (logged) {
                EventLog_BeginEvent("Engine/GameEngine/DlgInstance", 168);
                EventLog_AddSymbolData(kDlgInstanceLogItem, node->mDlgObjID.mID, 10, eDataAppend);
            }
            if (current->GetState() == DlgNodeInstance::eNotStarted)
                current->NotifyNodeBegin();
            const int32_t result = current->Update();
            if (logged)
                EventLog_EndEvent();
            // The node instance stays current, and the next Update goes on with the same node.
            if (result == DlgNodeInstance::eRunning) {
                mState = eWaiting;
                return eWaiting;
            }
            if (result == DlgNodeInstance::eComplete) {
                current->NotifyNodeEnd();
                passed = true;
            } else if (result == DlgNodeInstance::eEndDialog) {
                // With no current node the loop ends and the run finishes; nodes still pending are
                // not run.
                mpCurrentNodeInstance = nullptr;
            }
        }
        if (!passed)
            continue;
        // Reached for a node skipped unseen as well as for a completed one.
        if (mbStopAfterNodeCompletes) {
            StopAfterNode();
            return mState;
        }
        // A changed queue size tells that AdvanceToNextNode left the old chain for a pending one.
        const size_t pending = mPendingNodes.size();
        AdvanceToNextNode();
        if (mPendingNodes.size() != pending)
            steps = 0;
        else if (mpCurrentNodeInstance && ++steps > DlgInstanceNodeCount(Handle<Dlg>(mpCurrentNodeInstance->mhDlg)))
            return kStepCapReached;
    }
    // Set before the callbacks, so one that asks GetState already sees the run finished.
    mState = eFinished;
    CallEndCallbacks();
    return eFinished;
}

void DlgInstance::CallEndCallbacks() {
    int32_t id = miUniqueID;
    mOnEnd.Call(&id, GetTypeDescription<int>());
}

void DlgInstance::AdvanceToNextNode() {
    DlgNode* node = mpCurrentNodeInstance ? mpCurrentNodeInstance->GetNode() : nullptr;
    // The chain goes on in the dialog of the node just passed, which after a jump can differ from
    // the run's own.
    const Handle<Dlg> dlg = mpCurrentNodeInstance ? Handle<Dlg>(mpCurrentNodeInstance->mhDlg) : Handle<Dlg>(mhDlg);
    if (mpCurrentNodeInstance) {
        // Recorded before the walk below tests visibility, so a chain that leads back to this node
        // is judged with the record made.
        if (mMode == eModeLive && node != nullptr)
            mpCurrentNodeInstance->RecordDiedOff(node, Ptr<DlgContext>(this));
        mpCurrentNodeInstance = nullptr;
    }
    // Neither the chain nor a pending node is taken up, so Update finds no current node and
    // finishes the run.
    if (IsHaltRequested())
        return;
    Dlg* resource = dlg.GetObject();
    // Invisible nodes passed; a chain whose nodes are all invisible round a cycle (died off,
    // say) ends like one with no next node instead of being walked for ever.
    int32_t passed = 0;
    const int32_t nodes = DlgInstanceNodeCount(dlg);
    // With three nodes the test passes for 0, 1, 2 and 3, so at most four candidates are tried.
    // Each one found costs budget, visible or not.
    while (node != nullptr && resource != nullptr && passed++ <= nodes) {
        DlgNode* next = resource->FindNode(node->mNext.GetID());
        if (next == nullptr)
            break;
        const int32_t budget = ConsumeNodeBudget();
        if (budget != kUnlimitedBudget && budget < 0)
            break;
        Ptr<DlgNodeInstance> instance = DlgCreateNodeInstance(next, Ptr<DlgContext>(this), dlg);
        if (!instance)
            break;
        if (instance->IsVisible(next, Ptr<DlgContext>(instance.Get()))) {
            mpCurrentNodeInstance = instance;
            break;
        }
        node = next;
    }
    if (!mpCurrentNodeInstance)
        RunNextPendingNode();
}

void DlgInstance::RunNextPendingNode() {
    mpCurrentNodeInstance = nullptr;
    if (mPendingNodes.empty())
        return;
    // Copied, because pop_front destroys the element that front refers to.
    const DlgStructs::DlgObjIDAndDlg entry = mPendingNodes.front();
    mPendingNodes.pop_front();
    Dlg* resource = entry.mDlg.GetObject();
    if (resource != nullptr)
        MakeCurrent(resource->FindNode(entry.mID), entry.mDlg);
}

// The old node is interrupted before the new one is made, and the old pending nodes are always
// dropped; a null `pending` just leaves the queue empty.
void DlgInstance::JumpToNode(const Handle<Dlg>& dlg, const DlgObjID& node,
                             const DCArray<DlgStructs::DlgObjIDAndDlg>* pending) {
    InterruptCurrentNode();
    Dlg* resource = dlg.GetObject();
    if (resource != nullptr)
        MakeCurrent(resource->FindNode(node), dlg);
    mPendingNodes.clear();
    if (pending != nullptr)
        for (const DlgStructs::DlgObjIDAndDlg& entry : *pending)
            mPendingNodes.push_back(entry);
}

bool DlgInstance::HasProcessableRequest(int32_t allowedMask) {
    if (!mpRequests || !mpRequests->HasQueue())
        return false;
    // Only the front request counts: with a mask of 3 (jump and stop), a cancel at the front holds
    // back a jump queued behind it.
    const DlgRequest* front = mpRequests->GetQueue()->Front();
    if (front == nullptr)
        return false;
    return (front->mType == DlgRequest::eStop && (allowedMask & eAllowStop) != 0) ||
           (front->mType == DlgRequest::eCancelNode && (allowedMask & eAllowCancel) != 0) ||
           (front->mType == DlgRequest::eJump && (allowedMask & eAllowJump) != 0);
}

bool DlgInstance::ProcessRequest(int32_t allowedMask) {
    if (!HasProcessableRequest(allowedMask))
        return false;
    DlgRequestQueue* queue = GetRequestQueue();
    DlgRequest* front = queue->Front();
    if (front->mType == DlgRequest::eJump) {
        const DlgObjID* node = front->mParams.GetKeyValue<DlgObjID>(kDlgInstanceJumpNode, true);
        const Handle<Dlg>* dlg = front->mParams.GetKeyValue<Handle<Dlg>>(kDlgInstanceJumpDlg, true);
        const auto* pending =
            front->mParams.GetKeyValue<DCArray<DlgStructs::DlgObjIDAndDlg>>(kDlgInstancePending, true);
        // The jump works on copies of the node id, dialog and list, so it does not depend on the
        // request while it interrupts the old node.
        const DCArray<DlgStructs::DlgObjIDAndDlg> pendingCopy = pending != nullptr ? *pending : DCArray<DlgStructs::DlgObjIDAndDlg>();
        JumpToNode(dlg != nullptr ? *dlg : Handle<Dlg>(), node != nullptr ? *node : DlgObjID(), &pendingCopy);
    } else {
        // Unlike a jump, a stop or cancel drops the node instance without calling Interrupt on it.
        ReleaseCurrentNode();
    }
    // Empties the whole queue: requests behind the handled one are dropped too.
    queue->Clear();
    return true;
}

void DlgInstance::StopAfterNode() {
    PushStopRequest(DlgRequest::ePriorityStop);
    mbStopAfterNodeCompletes = false;
    mbStopAfterNodeFlag = false;
    mState = eStoppedAfterNode;
    mpCurrentNodeInstance = nullptr;
}

void DlgInstance::InterruptCurrentNode() {
    if (!mpCurrentNodeInstance)
        return;
    mpCurrentNodeInstance->Interrupt();
    mpCurrentNodeInstance = nullptr;
}

void DlgInstance::PauseCurrentNode() {
    if (mpCurrentNodeInstance)
        mpCurrentNodeInstance->Pause();
}

void DlgInstance::ResumeCurrentNode() {
    if (mpCurrentNodeInstance)
        mpCurrentNodeInstance->Resume();
}

void DlgInstance::ReleaseCurrentNode() { mpCurrentNodeInstance = nullptr; }

Ptr<DlgNodeInstance> DlgInstance::GetCurrentNodeInstance() const { return mpCurrentNodeInstance; }

// Follows sub-dialogs down: if this run's node runs a second dialog whose node has none, the
// second run is returned. Without a sub-dialog the answer is this run.
Ptr<DlgInstance> DlgInstance::GetInnermostInstance() {
    if (mpCurrentNodeInstance) {
        if (Ptr<DlgInstance> sub = mpCurrentNodeInstance->GetSubInstance())
            return sub->GetInnermostInstance();
    }
    return Ptr<DlgInstance>(this);
}

void DlgInstance::SetStopAfterNodeCompletes(bool stop, bool flag) {
    // Set on the innermost run, so the stop comes after the node actually in progress there and
    // not after the outer node that contains it.
    Ptr<DlgInstance> innermost = GetInnermostInstance();
    innermost->mbStopAfterNodeCompletes = stop;
    innermost->mbStopAfterNodeFlag = flag;
}

MetaClassDescription* MetaTypeDescriptor<DlgStructs::DlgObjIDAndDlg>::Get() {
    return MetaBuildDescription<DlgStructs::DlgObjIDAndDlg>([](MetaClassDescription* desc) {
        using E = DlgStructs::DlgObjIDAndDlg;
        static MetaMemberRecord sMembers[2];
        desc->mpLifecycle = &MetaStandardLifecycle<E>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mID", KV_META_OFFSET_OF(E, mID), GetTypeDescription<DlgObjID>());
        members.Add(sMembers[1], "mDlg", KV_META_OFFSET_OF(E, mDlg), GetTypeDescription<Handle<Dlg>>());
    });
}

void PtrModifyRefCount(DlgInstance* instance, int delta) {
    // The cast picks the DlgContext overload; without it this function would call itself.
    PtrModifyRefCount(static_cast<DlgContext*>(instance), delta);
}
