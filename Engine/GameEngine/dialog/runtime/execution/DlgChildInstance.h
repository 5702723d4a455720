#pragma once
// The runtime object of one child of a node (a choice, a case, an element) while a dialog
// runs: a context of the run that knows its owning node and the child's id and decides whether
// the child is visible. Besides the script, rule and died-off parts of its visibility, a child
// passes only when its chain reaches a node of the classes its look-ahead requirement names,
// within that requirement's node budget.
#include "dialog/graph/DlgChild.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/runtime/base/DlgRuntimeRefCounts.h"

class DlgChildInstance : public DlgContext, public DlgVisibilityConditionsOwnerInstance {
public:
    DlgChildInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node, const DlgObjID& childID);
    ~DlgChildInstance() override;

    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        visitor->VisitChildInstance(Ptr<DlgChildInstance>(this));
    }
    // False without the child; else the child's look-ahead requirement.
    bool TestConditionSet() override;

    // The child, or null when the node is gone or no longer has it.
    Ptr<DlgChild> GetChild() const;
    // Names the child's "vis died off" key.
    void RegisterStateKeys();

    friend void PtrModifyRefCount(DlgChildInstance* instance, int delta);

    WeakPtr<DlgNode> mpNode;
    DlgObjID mChildID;
};

// Makes the instance of child `childID` of `node` for a run, with its state keys registered;
// null when the node has no such child, or the child is a cohort or a folder child (which
// make no instance).
Ptr<DlgChildInstance> DlgCreateChildInstance(DlgNode* node, const DlgObjID& childID, Ptr<DlgContext> parent,
                                             const Handle<Dlg>& dlg);

// The look-ahead test of `conditions`: true without a requirement; else whether an evaluation
// run from the child's chain (or from the node's next node without a child) reaches a node of
// the required classes. `budget` goes in as the node budget and comes out as what is left.
bool DlgEvaluateDownstream(const DlgDownstreamVisibilityConditions& conditions, const Ptr<DlgContext>& context,
                           int32_t& budget, DlgNode* node, const Ptr<DlgChild>& child);
