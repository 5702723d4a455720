#pragma once
// Runs a conditional node: the first case, in authored order, whose visibility conditions
// hold has its chain run as a sub-run, and the node completes when that is over; when no case
// holds the node completes at once. A case with empty conditions always holds, so one placed
// last is the default. Live runs (and mode 3) record the choice: the begin callback of class
// 24 for the case, and its died-off flag when its conditions die off.
#include "containers/Map.h"
#include "dialog/runtime/execution/DlgChildInstance.h"
#include "dialog/runtime/organizers/DlgNodeInstanceOrganizer.h"

// One case of a conditional node in a run; a class of its own so that visitors and casts
// can tell a case.
class DlgConditionalCaseInstance : public DlgChildInstance {
public:
    using DlgChildInstance::DlgChildInstance;
    ~DlgConditionalCaseInstance() override;
};

class DlgNodeInstanceConditional : public DlgNodeInstance, public DlgNodeInstanceOrganizer {
public:
    DlgNodeInstanceConditional(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node);
    ~DlgNodeInstanceConditional() override;

    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        visitor->Visit(Ptr<DlgNodeInstanceConditional>(this));
    }
    void RegisterStateKeys() override;
    int32_t Update() override;
    Ptr<DlgNodeInstance> GetActiveNodeInstance() override { return GetActiveSubNodeInstance(); }
    // A new case instance of `caseID` (its state keys registered); null when the node is gone
    // or has no such case.
    Ptr<DlgChildInstance> GetChildInstance(const DlgObjID& caseID) override;
    void Interrupt() override;
    Ptr<DlgInstance> GetSubInstance() override { return GetSoleSubInstance(); }
    // The case that would be taken now, without counting or recording anything.
    bool GetActiveChildID(DlgObjID& out) override;
    void SelectTarget(DlgObjID& target, int32_t mode, DlgObjID& chosenChild, bool runVisitors, bool record,
                      Handle<Dlg>* dialog) override;

    // One new case instance per case of the node (DlgResetConditionNodeElements).
    void RebuildCaseInstances();

    Map<DlgObjID, Ptr<DlgConditionalCaseInstance>, DlgObjIDLess> mCaseInstances;
};
