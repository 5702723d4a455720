#pragma once
// The choices node of a live run offers its choices and completes at once, so the run goes
// on: each visible choice that leads to an action node becomes an offered choice in the run's
// active set (a node reached again replaces its earlier offer), and the choices-available
// callbacks run when an offered choice waits for the player's input. Evaluation runs offer
// nothing. The cancel-choices node withdraws every offered choice of its run.
#include "dialog/runtime/execution/DlgExecutor.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/runtime/base/DlgRuntimeRefCounts.h"

class DlgChoiceInstance;
class DlgNodeChoices;

class DlgNodeInstanceChoices : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceChoices>(this)); }
    int32_t Update() override;
    // A choice gets an offered-choice instance; a pre- or post-choice a plain child instance.
    Ptr<DlgChildInstance> GetChildInstance(const DlgObjID& child) override;

    DlgNodeChoices* GetChoicesNode() const;
    void CollectVisibleChoices(DCArray<DlgObjID>& out);
    void OfferChoices(const DCArray<DlgObjID>& ids);

    friend void PtrModifyRefCount(DlgNodeInstanceChoices* instance, int delta);

    // Runs the look-aheads that decide which choices lead somewhere.
    DlgExecutor mExecutor;
};

class DlgNodeInstanceCancelChoices : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        visitor->Visit(Ptr<DlgNodeInstanceCancelChoices>(this));
    }
    int32_t Update() override;
};
