#pragma once
// Runs a jump node. Jump-and-execute asks the run (a jump request, priority 500) to continue
// at the target, in the jump's own dialog when that one loads; return asks it (a cancel
// request, 500) to cancel its current node, which ends the sub-run of an enclosing returning
// jump, and completes once it finds its request still at the front; jump-execute-and-return
// runs the target's chain as a sub-run and completes after it. With eObeyVisibility a target
// whose conditions fail is not jumped to: the node completes. Returning jumps count their
// visit in modes 1 and 3, the other behaviours in every mode.
#include "dialog/runtime/organizers/DlgNodeInstanceOrganizer.h"

class DlgNodeInstanceJump : public DlgNodeInstance, public DlgNodeInstanceOrganizer {
public:
    DlgNodeInstanceJump(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node);
    ~DlgNodeInstanceJump() override;

    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceJump>(this)); }
    int32_t Update() override;
    Ptr<DlgNodeInstance> GetActiveNodeInstance() override { return GetActiveSubNodeInstance(); }
    void SelectTarget(DlgObjID& target, int32_t mode, DlgObjID& chosenChild, bool runVisitors, bool record,
                      Handle<Dlg>* dialog) override;

    // The node the jump leads to; the end id when the node is gone or names none.
    DlgObjID GetJumpTarget();
    // The jump's own dialog when it names one that is present or loads now, else the run's.
    Handle<Dlg> GetTargetDlg();
    // Whether node `target` exists in `dlg` and, with `checkVisibility`, is visible in
    // `context`'s run.
    static bool IsTargetReachable(const Handle<Dlg>& dlg, const DlgObjID& target, const Ptr<DlgContext>& context,
                                  bool checkVisibility);

private:
    int32_t UpdateJumpOrReturn(int32_t behavior);
};
