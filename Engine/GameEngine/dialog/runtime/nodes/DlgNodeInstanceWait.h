#pragma once
// Holds a live run at a wait node until every condition of the node holds (a rule, a span of
// game time, a player selection). The conditions' runtime state is built with the instance,
// so time conditions count from the moment the run reaches the node, and pausing the run
// pauses them. Evaluation runs pass at once, mode 3 counting the visit.
#include "dialog/conditions/DlgConditionInstance.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"

class DlgNodeInstanceWait : public DlgNodeInstance, public DlgConditionSetInstance {
public:
    DlgNodeInstanceWait(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node);
    ~DlgNodeInstanceWait() override;

    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceWait>(this)); }
    int32_t Update() override;
    void Pause() override { PauseConditions(); }
    void Resume() override { ResumeConditions(); }
};
