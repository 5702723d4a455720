/*
 * Builds the wait node's conditions together with the instance and asks them again on every live
 * update, from the first one on, until all of them hold.
 */
#include "dialog/runtime/nodes/DlgNodeInstanceWait.h"

#include "dialog/nodes/DlgNodeClasses.h"

namespace {

const DlgConditionSet* DlgWaitConditions(DlgNode* node) {
    auto* wait = dynamic_cast<DlgNodeWait*>(node);
    return wait != nullptr ? static_cast<const DlgConditionSet*>(wait) : nullptr;
}

}  // namespace

DlgNodeInstanceWait::DlgNodeInstanceWait(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node)
    : DlgNodeInstance(parent, dlg, node), DlgConditionSetInstance(DlgWaitConditions(node)) {}

// Runs while both base classes are still whole, before either base destructor starts.
DlgNodeInstanceWait::~DlgNodeInstanceWait() { DestroyConditions(); }

int32_t DlgNodeInstanceWait::Update() {
    if (BeginUpdate() || CompleteEvaluation())
        return mState;
    if (mState == eNotStarted) {
        CountStart();
        mState = eRunning;
    }
    if (mState != eRunning)
        return mState;
    // Also reached in the update that starts the node, so conditions that already hold complete it
    // at once.
    if (Evaluate(Ptr<DlgContext>(this)))
        mState = eComplete;
    return mState;
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceWait>& instance) { VisitNodeInstance(instance); }
