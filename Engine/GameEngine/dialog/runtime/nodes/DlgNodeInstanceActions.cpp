/*
 * Carries out the exit, logic and notes nodes. The exit and logic nodes act while mState reads
 * eNotStarted and then move it on, so later updates return early and the effect happens once.
 */
#include "dialog/runtime/nodes/DlgNodeInstanceActions.h"

#include "dialog/nodes/DlgNodeClasses.h"

int32_t DlgNodeInstanceExit::Update() {
    RunVisitorsOnce();
    if (mMode == eModeEvaluate) {
        mState = eRunning;  // holds the look-ahead here
        return mState;
    }
    // The state stays eRunning after the stop request, so later updates leave here and push no
    // second one.
    if (CompleteEvaluation() || mState != eNotStarted)
        return mState;
    CountStart();
    PushStopRequest(DlgRequest::ePriorityStop);
    mState = eRunning;
    return mState;
}

int32_t DlgNodeInstanceLogic::Update() {
    if (BeginUpdate() || CompleteEvaluation() || mState != eNotStarted)
        return mState;
    CountStart();
    // Set before the rule executes, so the node already reads as complete while its actions run.
    mState = eComplete;
    if (auto* logic = dynamic_cast<DlgNodeLogic*>(GetNode()))
        logic->mRule.Execute();
    return mState;
}

int32_t DlgNodeInstanceNotes::Update() {
    RunVisitorsOnce();
    if (CountsVisits())
        CountStart();
    mState = eComplete;
    return mState;
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceExit>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceLogic>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceNotes>& instance) { VisitNodeInstance(instance); }
