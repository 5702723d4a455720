/*
 * Lets a run pass through nodes that have no action of their own, with one Update shared by all of
 * them and PreloadsOnStart as the point where they differ.
 */
#include "dialog/runtime/nodes/DlgNodeInstancePassThrough.h"

int32_t DlgNodeInstancePassThrough::Update() {
    RunVisitorsOnce();
    DlgNode* node = mpNode.Get();
    // The eNotStarted test keeps a repeated update from counting twice.
    if (CountsVisits() && mState == eNotStarted && node != nullptr) {
        IncrementExecutionCount(node->mDlgObjID);
        if (PreloadsOnStart() && mMode == eModeLive)
            Preload();
    }
    // Unconditional, so even an instance whose node is gone completes.
    mState = eComplete;
    return mState;
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceStart>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceText>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceMarker>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceStoryBoard>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceStats>& instance) { VisitNodeInstance(instance); }
