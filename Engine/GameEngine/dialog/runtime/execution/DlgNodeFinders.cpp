/*
 * Tests visited nodes against the criteria, records each match as a node ID with its dialog, and
 * halts the run by flagging the instance and pushing a request.
 */
#include "dialog/runtime/execution/DlgNodeFinders.h"

void DlgRequestHaltAt(const Ptr<DlgNodeInstance>& instance) {
    instance->mbHaltRequested = true;
    instance->PushRequest(DlgRequest::eHalt, DlgRequest::ePriorityHalt);
}

void DlgVisitorNodeFinderCrit::VisitNodeInstance(const Ptr<DlgNodeInstance>& instance) {
    // Counted before the test, so visits to vanished or unmatched nodes count too.
    ++mNumVisited;
    DlgNode* node = instance->GetNode();
    if (node == nullptr || !mCriteria.Test(Ptr<DlgNode>(node)))
        return;
    DlgStructs::DlgObjIDAndDlg found;
    found.mID = node->mDlgObjID;
    found.mDlg = Handle<Dlg>(instance->mhDlg);
    mFound.AddElement(found);
    if (mbStopAtFirst)
        DlgRequestHaltAt(instance);
}

DlgVisitorNodeFinderCritFactory& DlgVisitorNodeFinderCritFactory::Get() {
    static DlgVisitorNodeFinderCritFactory sFactory;
    return sFactory;
}
