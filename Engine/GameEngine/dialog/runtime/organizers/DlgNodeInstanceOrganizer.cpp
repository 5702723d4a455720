#include "dialog/runtime/organizers/DlgNodeInstanceOrganizer.h"

#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"

namespace {

// Main thread only, like every dialog run.
int32_t gDlgSubRunDepth = 0;

}  // namespace

DlgNodeInstanceOrganizer::~DlgNodeInstanceOrganizer() = default;

bool DlgNodeInstanceOrganizer::EnterSubRun(DlgNodeInstance& owner) {
    if (gDlgSubRunDepth >= kMaxSubRunDepth) {
        Dlg* dlg = owner.mhDlg.GetObject();
        DlgNode* node = owner.GetNode();
        ConsolePrintf("Dialog %s: node %s runs sub-runs more than %d deep; the node completes\n",
                      dlg != nullptr ? dlg->mName.c_str() : "(none)",
                      node != nullptr ? SymbolTable::NameOf(node->mName).c_str() : "(gone)", kMaxSubRunDepth);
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
                mExecutor.StopAllInstances();
            }
        }
        if (mExecutor.GetInstanceCount() == 0)
            owner->mState = DlgNodeInstance::eComplete;
    }
    return owner->mState;
}
