/*
 * Updates exit, logic and notes nodes, which do their work on the first update. Each runs its
 * visitors, counts the visit where its mode calls for it and sets its state; exit also pushes a
 * stop request.
 */
#include "dialog/runtime/DlgNodeInstanceActions.h"

#include "dialog/nodes/DlgNodeClasses.h"

int32_t DlgNodeInstanceExit::Update() {
    RunVisitorsOnce();
    DlgNode* node = mpNode.Get();
    if (mMode == eModeEvaluate) {
        mState = eRunning;
        return mState;
    }
    if (mMode == eModeEvaluateCounting) {
        if (mState == eNotStarted && node != nullptr)
            IncrementExecutionCount(node->mDlgObjID);
        mState = eComplete;
        return mState;
    }
    if (mState != eNotStarted)
        return mState;
    if (node != nullptr)
        IncrementExecutionCount(node->mDlgObjID);
    PushStopRequest(DlgRequest::ePriorityStop);
    // Stays running while the request is pending; later updates return early, so it is pushed
    // once.
    mState = eRunning;
    return mState;
}

int32_t DlgNodeInstanceLogic::Update() {
    RunVisitorsOnce();
    CheckHalt();
    if (mState == eEndDialog)
        return mState;
    DlgNode* node = mpNode.Get();
    if (mState == eNotStarted && node != nullptr && CountsVisits())
        IncrementExecutionCount(node->mDlgObjID);
    // Read before mState becomes complete, or the rule would not run.
    const bool acts = mMode == eModeLive && mState == eNotStarted;
    mState = eComplete;
    if (auto* logic = dynamic_cast<DlgNodeLogic*>(node); logic != nullptr && acts)
        logic->mRule.Execute();
    return mState;
}

int32_t DlgNodeInstanceNotes::Update() {
    RunVisitorsOnce();
    DlgNode* node = mpNode.Get();
    if (CountsVisits() && mState == eNotStarted && node != nullptr)
        IncrementExecutionCount(node->mDlgObjID);
    mState = eComplete;
    return mState;
}
