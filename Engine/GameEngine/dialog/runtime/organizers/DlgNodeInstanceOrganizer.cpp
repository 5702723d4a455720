/*
 * Starts, steps and ends the private sub-run of an organizer node. Organize asks SelectTarget
 * where to begin, runs the graph from there in mExecutor and sets the owner's state by what the
 * executor still holds. Each start and update lies between EnterSubRun and LeaveSubRun, whose
 * counters are shared by all organizers and parallel nodes, so the limits hold across nested nodes
 * of different kinds.
 */
#include "dialog/runtime/organizers/DlgNodeInstanceOrganizer.h"

#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"

namespace {

// Main thread only, like every dialog run. The steps count the sub-run starts and updates
// made since the outermost one began; one console line is enough for each outermost one.
int32_t gDlgSubRunDepth = 0;
int32_t gDlgSubRunSteps = 0;
bool gDlgSubRunReported = false;

// The pointer belongs to the dialog's own name, so it is for immediate printing only.
const char* DlgSubRunDialogName(DlgNodeInstance& owner) {
    Dlg* dlg = owner.mhDlg.GetObject();
    return dlg != nullptr ? dlg->mName.c_str() : "(none)";
}

}  // namespace

DlgNodeInstanceOrganizer::~DlgNodeInstanceOrganizer() = default;

// A refusal leaves the depth unchanged, so LeaveSubRun must not follow it. Entries at depth 0 to
// 23 are accepted and the 25th nested level is refused. The outermost entry counts as a step
// itself: step 4096 passes, step 4097 does not, and every later one is refused too until the
// outermost sub-run has ended.
bool DlgNodeInstanceOrganizer::EnterSubRun(DlgNodeInstance& owner) {
    if (gDlgSubRunDepth == 0) {
        gDlgSubRunSteps = 0;
        gDlgSubRunReported = false;
    }
    // A lambda, so the name is looked up only when a line is printed.
    const auto nodeName = [&owner] {
        DlgNode* node = owner.GetNode();
        return node != nullptr ? SymbolTable::NameOf(node->mName) : String("(gone)");
    };
    if (gDlgSubRunDepth >= kMaxSubRunDepth) {
        if (!gDlgSubRunReported)
            ConsolePrintf("Dialog %s: node %s runs sub-runs more than %d deep; the node completes\n",
                          DlgSubRunDialogName(owner), nodeName().c_str(), kMaxSubRunDepth);
        gDlgSubRunReported = true;
        return false;
    }
    // Nodes that each start several sub-runs reaching them again multiply at every level.
    if (++gDlgSubRunSteps > kMaxSubRunSteps) {
        if (!gDlgSubRunReported)
            ConsolePrintf("Dialog %s: node %s takes more than %d nested sub-run steps; the node completes\n",
                          DlgSubRunDialogName(owner), nodeName().c_str(), kMaxSubRunSteps);
        gDlgSubRunReported = true;
        return false;
    }
    ++gDlgSubRunDepth;
    return true;
}

void DlgNodeInstanceOrganizer::LeaveSubRun() { --gDlgSubRunDepth; }

Ptr<DlgInstance> DlgNodeInstanceOrganizer::GetSoleSubInstance() const {
    if (mExecutor.GetInstanceCount() != 1)
        return nullptr;
    return *mExecutor.mInstances.begin();
}

Ptr<DlgNodeInstance> DlgNodeInstanceOrganizer::GetActiveSubNodeInstance() const {
    Ptr<DlgInstance> sole = GetSoleSubInstance();
    Ptr<DlgNodeInstance> current = sole ? sole->GetCurrentNodeInstance() : nullptr;
    return current ? current->GetActiveNodeInstance() : nullptr;
}

int32_t DlgNodeInstanceOrganizer::Organize(const Ptr<DlgNodeInstance>& owner) {
    // Set when the sub-run took its first step in this update, which keeps the block below from
    // stepping it a second time.
    bool started = false;
    if (owner->mState == DlgNodeInstance::eNotStarted) {
        if (owner->CountsVisits())
            owner->CountStart();
        DlgObjID target;
        DlgObjID chosen;
        Handle<Dlg> dialog(owner->mhDlg);
        SelectTarget(target, owner->mMode, chosen, true, owner->CountsVisits(), &dialog);
        if (target == DlgObjID()) {
            owner->mState = DlgNodeInstance::eComplete;
        } else if (!EnterSubRun(*owner)) {
            owner->mState = DlgNodeInstance::eComplete;
        } else {
            const Handle<Dlg> saved(owner->mhDlg);
            // The owner carries the target's dialog only while the sub-run starts, because a jump
            // may lead into another one. It gets its own back at once, since its own node lies
            // there.
            owner->SetDlg(dialog);
            const int32_t id = mExecutor.RunByNode(owner, target, true);
            owner->SetDlg(saved);
            LeaveSubRun();
            started = true;
            // Without an instance of the run (no such node, or the executor refused), and for
            // one that neither finished nor waits, there is nothing to wait for.
            const Ptr<DlgInstance> sub = id != -1 ? mExecutor.FindInstance(id) : nullptr;
            owner->mState = sub && sub->GetState() == DlgInstance::eWaiting ? DlgNodeInstance::eRunning
                                                                             : DlgNodeInstance::eComplete;
        }
    }
    if (owner->mState == DlgNodeInstance::eRunning) {
        if (mExecutor.GetInstanceCount() > 0 && !started) {
            if (EnterSubRun(*owner)) {
                mExecutor.Update();
                LeaveSubRun();
            } else {
                // With the limits reached the sub-run is dropped, the executor is empty and the
                // node completes just below.
                mExecutor.StopAllInstances();
            }
        }
        if (mExecutor.GetInstanceCount() == 0)
            owner->mState = DlgNodeInstance::eComplete;
    }
    return owner->mState;
}
