#pragma once
// Steps a set of running dialog instances once per frame. An instance gets at most 25
// request-driven passes in one frame (a pass ends waiting, finished, or with a request taken,
// which earns another); one that takes them all, or more node steps along one chain in one
// update than the chain's dialog has nodes, is ended with a console warning and its own end callbacks are called, so
// that scripts waiting on it resume.
//
// Flags decide which requests instances act on: 1 or 2 allow jumps, 1 or 4 allow stops, 2
// without 1 allows cancels. The dialog manager runs with 3; evaluation runs add 2.
#include <cstdint>
#include <memory>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "dialog/runtime/execution/DlgInstance.h"

class DlgNodeCriteria;
class DlgVisibilityConditionsOwnerInstance;

// A node found ahead of a start, with the dialog that holds it; both empty when none.
struct DlgFoundNode {
    DlgNode* mpNode = nullptr;
    Handle<Dlg> mhDlg;
};

class DlgExecutor {
public:
    static constexpr int32_t kMaxPassesPerFrame = 25;

    DlgExecutor() = default;
    DlgExecutor(const DlgExecutor&) = delete;
    DlgExecutor& operator=(const DlgExecutor&) = delete;
    virtual ~DlgExecutor();

    // Interrupts the instance's node, calls its end callbacks when asked, and removes it now or
    // at the end of the next Update.
    virtual void StopInstance(int32_t id, bool removeNow, bool callEndCallbacks);
    virtual void OnInstanceStarted(const Ptr<DlgInstance>& /*instance*/) {}
    virtual void OnInstanceEnded(const Ptr<DlgInstance>& /*instance*/) {}
    virtual bool CanStart(DlgVisibilityConditionsOwnerInstance* /*visibility*/, DlgStatePropKeyOwner* /*keys*/,
                          const Ptr<DlgContext>& /*context*/) {
        return true;
    }

    Ptr<DlgInstance> FindInstance(int32_t id) const;
    void RemoveInstance(int32_t id);
    void RemoveAllInstances();
    void StopAllInstances();
    int32_t GetRequestMask() const;
    void Update();

    // Starts the context's dialog at `node`: the instance id, or -1 when the node is missing or
    // CanStart refuses. With `stepNow` the instance takes one update and one request pass.
    int32_t RunByNode(Ptr<DlgContext> context, const DlgObjID& node, bool stepNow);
    // Starts the context's dialog at the chain of child `child` of `node` (a choice's chain):
    // the instance id, or -1 when either is missing or CanStart refuses the child. A live run
    // marks a dying-off child as died off.
    int32_t RunByChain(Ptr<DlgContext> context, const DlgObjID& node, const DlgObjID& child, bool stepNow);
    void StopAfterNodeCompletes(int32_t id, bool flag);
    void Pause(int32_t id);
    void Resume(int32_t id);
    // Runs the context's dialog from `node` invisibly (at most 3 passes) and removes it again;
    // the context's request queue is as it was before.
    // From the chain of `child` when it is not empty.
    void EvaluateRun(Ptr<DlgContext> context, const DlgObjID& node, const DlgObjID& child = DlgObjID());

    // ---- Look-ahead: evaluation runs that find nodes ahead of a start ----------------------
    // The first node ahead of `node` (or of the chain of its `child`) that meets `criteria`, in
    // `dlg` or, when empty, the parent's dialog. Visits count (mode 3) only with countVisits.
    DlgFoundNode EvaluateToNode(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, const DlgNodeCriteria& criteria,
                                const DlgObjID& node, bool countVisits, const DlgObjID& child = DlgObjID());
    // Appends every node ahead of the start that meets `criteria`, in the order the run meets them.
    void CollectNodes(DCArray<DlgStructs::DlgObjIDAndDlg>& out, Ptr<DlgContext> parent, const Handle<Dlg>& dlg,
                      const DlgNodeCriteria& criteria, const DlgObjID& node, bool countVisits,
                      const DlgObjID& child = DlgObjID());
    // Whether a node meeting `criteria` that no run has started yet lies ahead, looking through
    // the visible choices of choices nodes ahead down to `depth` levels; with `skipVisited` a
    // choices node is searched once.
    bool LeadsToUnplayedNode(Ptr<DlgContext> context, const Handle<Dlg>& dlg, const DlgNodeCriteria& criteria,
                             const DlgObjID& node, const DlgObjID& child, int32_t depth, bool skipVisited);
    // The first exchange node ahead of the start.
    DlgFoundNode FindExchangeNode(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, const DlgObjID& node,
                                  const DlgObjID& child, bool countVisits);
    int32_t GetInstanceCount() const { return static_cast<int32_t>(mInstances.size()); }

    Set<Ptr<DlgInstance>> mInstances;
    DCArray<int32_t> mPendingRemovals;
    int32_t mFlags = 0;

private:
    bool SearchUnplayed(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, const DlgNodeCriteria& criteria,
                        const DlgObjID& node, const DlgObjID& child, int32_t depth, bool skipVisited,
                        Set<DlgObjID>& visited);
    void EndStuckInstance(const Ptr<DlgInstance>& instance, DCArray<int32_t>& ended);
};
