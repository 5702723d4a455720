/*
 * Carries out a jump node in one of two ways. Update sends a returning jump to the shared
 * organizer, which runs the target as a sub-run, and the other behaviours to UpdateJumpOrReturn,
 * which puts a request on the run's queue. Both ways take the target from GetJumpTarget and its
 * dialog from GetTargetDlg, and both check it with IsTargetReachable.
 */
#include "dialog/runtime/organizers/DlgNodeInstanceJump.h"

#include "dialog/nodes/DlgNodeClasses.h"

namespace {

// Parameter names of a jump request; code that reads the request has to use the same two names.
const Symbol kDlgJumpNodeID("jump to node id");
const Symbol kDlgJumpNodeDlg("jump to node dlg");

}  // namespace

DlgNodeInstanceJump::DlgNodeInstanceJump(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node)
    : DlgNodeInstance(parent, dlg, node) {
    // The sub-run of a returning jump takes cancel requests: a return node inside ends it.
    mExecutor.mFlags = 2;
}

DlgNodeInstanceJump::~DlgNodeInstanceJump() { mExecutor.RemoveAllInstances(); }

DlgObjID DlgNodeInstanceJump::GetJumpTarget() {
    auto* node = dynamic_cast<DlgNodeJump*>(GetNode());
    return node != nullptr ? node->ResolveTarget(Handle<Dlg>(mhDlg)) : DlgObjID();
}

Handle<Dlg> DlgNodeInstanceJump::GetTargetDlg() {
    auto* node = dynamic_cast<DlgNodeJump*>(GetNode());
    if (node != nullptr && node->mhJumpToDlg.GetHandleObjectInfo() != nullptr) {
        Handle<Dlg> own = node->mhJumpToDlg;
        if (own.GetObject() != nullptr)
            return own;
    }
    return Handle<Dlg>(mhDlg);
}

void DlgNodeInstanceJump::SelectTarget(DlgObjID& target, int32_t /*mode*/, DlgObjID& chosenChild, bool /*runVisitors*/,
                                       bool /*record*/, Handle<Dlg>* dialog) {
    target = GetJumpTarget();
    // A jump has no cases or elements, so there is no child to report.
    chosenChild = DlgObjID();
    if (dialog != nullptr)
        *dialog = GetTargetDlg();
}

bool DlgNodeInstanceJump::IsTargetReachable(const Handle<Dlg>& dlg, const DlgObjID& target,
                                            const Ptr<DlgContext>& context, bool checkVisibility) {
    Handle<Dlg> handle = dlg;
    Dlg* resource = handle.GetObject();
    if (resource == nullptr || !context)
        return false;
    DlgNode* node = resource->FindNode(target);
    if (node == nullptr)
        return false;
    if (!checkVisibility)
        return true;
    // The probe exists only to ask the target's conditions and is dropped on return, but creating
    // it registers its state keys in the run. A node whose class has no instance gives a null
    // probe and counts as not reachable.
    Ptr<DlgNodeInstance> probe = DlgCreateNodeInstance(node, context, dlg);
    return probe && probe->IsVisible(node, Ptr<DlgContext>(probe.Get()));
}

int32_t DlgNodeInstanceJump::Update() {
    if (BeginUpdate())
        return mState;
    auto* node = dynamic_cast<DlgNodeJump*>(GetNode());
    if (node == nullptr) {
        mState = eComplete;
        return mState;
    }
    if (node->mJumpBehavior != DlgNodeJump::eJumpExecuteAndReturn)
        return UpdateJumpOrReturn(node->mJumpBehavior);
    // Checked only before the sub-run starts: a target whose conditions fail later does not stop a
    // chain under way. A refused jump completes before Organize is reached, so its visit is not
    // counted.
    if (mState == eNotStarted && mExecutor.GetInstanceCount() == 0) {
        const DlgObjID target = GetJumpTarget();
        if (target != DlgObjID() && node->mVisibilityBehavior == DlgNodeJump::eObeyVisibility &&
            !IsTargetReachable(GetTargetDlg(), target, Ptr<DlgContext>(this), true)) {
            mState = eComplete;
            return mState;
        }
    }
    return Organize(Ptr<DlgNodeInstance>(this));
}

// The first update posts the request and leaves the node running; after that only a return has
// work left here. Update has already checked the node's class, which the static cast relies on.
int32_t DlgNodeInstanceJump::UpdateJumpOrReturn(int32_t behavior) {
    auto* node = static_cast<DlgNodeJump*>(GetNode());
    if (mState == eNotStarted) {
        // Counted before the target is looked at, so a jump refused below still counts as a visit.
        IncrementExecutionCount(node->mDlgObjID);
        if (mMode == eModeLive)
            RecordDiedOff(node, Ptr<DlgContext>(this));
        if (behavior == DlgNodeJump::eReturn) {
            PushRequest(DlgRequest::eCancelNode, DlgRequest::ePriorityCancel);
        } else if (behavior == DlgNodeJump::eJumpAndExecute) {
            const DlgObjID target = GetJumpTarget();
            // Without a target a live run completes the node, while in other modes it goes to
            // running with no request posted.
            if (target != DlgObjID()) {
                const Handle<Dlg> dialog = GetTargetDlg();
                // When visibility is not obeyed, the check below only asks whether the target node
                // exists.
                const bool obey = node->mVisibilityBehavior == DlgNodeJump::eObeyVisibility;
                if (!IsTargetReachable(dialog, target, Ptr<DlgContext>(this), obey)) {
                    mState = eComplete;
                    return mState;
                }
                if (DlgRequest* request = PushRequest(DlgRequest::eJump, DlgRequest::ePriorityJump)) {
                    request->mParams.SetKeyValue<DlgObjID>(kDlgJumpNodeID, target);
                    request->mParams.SetKeyValue<Handle<Dlg>>(kDlgJumpNodeDlg, dialog);
                }
            } else if (mMode == eModeLive) {
                mState = eComplete;
                return mState;
            }
        }
        mState = eRunning;
        return mState;
    }
    if (mState == eRunning && behavior == DlgNodeJump::eReturn) {
        DlgRequestQueue* queue = GetRequestQueue();
        DlgRequest* front = queue != nullptr ? queue->Front() : nullptr;
        if (front != nullptr && front->mType == DlgRequest::eCancelNode) {
            // Taken off the queue before completing, so that the request cannot go on to cancel a
            // later node.
            queue->Pop();
            mState = eComplete;
        }
    }
    return mState;
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceJump>& instance) { VisitNodeInstance(instance); }
