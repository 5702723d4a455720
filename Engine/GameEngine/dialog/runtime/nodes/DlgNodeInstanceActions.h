#pragma once
// Small node instances that act once: the exit node asks its run to stop (and holds the run
// until it does), the logic node plays its rule (the actions when the conditions hold, the
// else-actions otherwise), the notes node only counts its visit. Evaluation runs never act:
// in mode 2 an exit node holds the look-ahead where it is, in mode 3 it completes.
#include "dialog/runtime/execution/DlgNodeInstance.h"

class DlgNodeInstanceExit : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceExit>(this)); }
    int32_t Update() override;
};

class DlgNodeInstanceLogic : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceLogic>(this)); }
    int32_t Update() override;
};

class DlgNodeInstanceNotes : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceNotes>(this)); }
    int32_t Update() override;
};
