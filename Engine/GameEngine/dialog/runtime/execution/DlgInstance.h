#pragma once
// One running graph dialog: steps its current node instance, follows the chain from node to
// node (skipping invisible nodes), acts on the requests the run queues (jump, stop, cancel),
// keeps the nodes still to run after a jump and tells its end callbacks (with its id) when it
// finishes. It is the root of its node instances' contexts, so its id is the one scripts see.
//
// Other parts may attach object data to a running dialog (ObjOwner); it is deleted with the
// instance.
//
// Update answers 1 finished, 2 waiting for a later frame, 4 stopped after a node, or
// kStepCapReached when one chain took more node steps in one update than the dialog it runs
// in has nodes (a cycle of nodes that complete at once would never return): its executor ends
// it then. The walk past invisible nodes stops the same way, as at a chain's end.
#include <cstdint>

#include "containers/Deque.h"
#include "core/base/ObjOwner.h"
#include "core/base/WeakPtr.h"
#include "core/callbacks/Callbacks.h"
#include "dialog/runtime/execution/DlgContext.h"
#include "dialog/runtime/base/DlgRuntimeRefCounts.h"

class DlgNode;
class DlgNodeInstance;

namespace DlgStructs {
struct DlgObjIDAndDlg {
    DlgObjID mID;
    Handle<Dlg> mDlg;
};
}  // namespace DlgStructs

class DlgInstance : public DlgContext, public ObjOwner {
public:
    enum State : int32_t { eFinished = 1, eWaiting = 2, eCreated = 3, eStoppedAfterNode = 4 };
    static constexpr int32_t kStepCapReached = 5;
    // Request mask values of ProcessRequest.
    enum RequestMask : int32_t { eAllowJump = 1, eAllowStop = 2, eAllowCancel = 4 };

    DlgInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, const DlgObjID& startNode);
    ~DlgInstance() override;

    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->VisitInstance(Ptr<DlgInstance>(this)); }

    void Start();
    int32_t Update();
    bool ProcessRequest(int32_t allowedMask);
    bool HasProcessableRequest(int32_t allowedMask);
    void JumpToNode(const Handle<Dlg>& dlg, const DlgObjID& node, const DCArray<DlgStructs::DlgObjIDAndDlg>* pending);
    void AdvanceToNextNode();
    void RunNextPendingNode();
    void StopAfterNode();
    void InterruptCurrentNode();
    void PauseCurrentNode();
    void ResumeCurrentNode();
    void ReleaseCurrentNode();
    Ptr<DlgNodeInstance> GetCurrentNodeInstance() const;
    Ptr<DlgInstance> GetInnermostInstance();
    void SetStopAfterNodeCompletes(bool stop, bool flag);
    // Calls the end callbacks with the id.
    void CallEndCallbacks();
    int32_t GetState() const { return mState; }

    friend void PtrModifyRefCount(DlgInstance* instance, int delta);

    Ptr<DlgNodeInstance> mpCurrentNodeInstance;
    WeakPtr<DlgNode> mpStartNode;
    Deque<DlgStructs::DlgObjIDAndDlg> mPendingNodes;
    bool mbStopAfterNodeCompletes = false;
    bool mbStopAfterNodeFlag = false;
    int32_t mState = eCreated;
    Callbacks mOnEnd;

private:
    // A new current node instance for `node` of `dlg` when the budget allows; false otherwise.
    bool MakeCurrent(DlgNode* node, const Handle<Dlg>& dlg);
};

KV_META_STRUCT_NAME(DlgStructs::DlgObjIDAndDlg)
KV_META_DECLARE_TYPE(DlgStructs::DlgObjIDAndDlg)
