#pragma once
// Runs a sequence node: each visit plays one element's chain as a sub-run. Elements are taken
// in cycles: the first-placed elements, the middle ones (in order, or shuffled so that a new
// cycle never starts its middle with the element that ended the last one), then the
// last-placed ones. An element stays current until its uses (mRepeat) are taken or it is
// hidden; past the end of a cycle a new one is built (looping, repeat-final: whose last element
// then plays for ever) or the sequence finishes and is invisible from then on (single).
//
// The position lives in the dialog state ("all_dlg_state.prop"), under the node id continued
// with "complete cycles", "cur elem index", "elem uses in cycle" (int32), "finished" (bool),
// "final shuffle" (DlgObjID) and "elem data" (one ElemInstanceData per element of the cycle,
// in play order), so it survives runs and saved games. Saved state that no longer matches the
// node (elements added or removed, an unlimited element made limited) starts a fresh cycle and
// keeps the counters; the uses saved for a limited element stay as saved. An mRepeat outside
// eIndefinitely..eSix plays as eOne, with a console line.
#include "containers/DCArray.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "dialog/runtime/execution/DlgChildInstance.h"
#include "dialog/runtime/organizers/DlgNodeInstanceOrganizer.h"

class DlgNodeSequence;

class DlgNodeInstanceSequence : public DlgNodeInstance, public DlgNodeInstanceOrganizer {
public:
    struct ElemInstanceData {
        DlgObjID mElemID;
        int32_t miCurNumUsesRemaining = 0;  // -1: unlimited
    };
    // One element of the node in the current cycle.
    class ElemInstance : public DlgChildInstance {
    public:
        ElemInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node, const DlgObjID& elemID);
        ElemInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node, const ElemInstanceData& data);
        ~ElemInstance() override;
        ElemInstanceData mData;
    };

    DlgNodeInstanceSequence(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node);
    ~DlgNodeInstanceSequence() override;

    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        visitor->Visit(Ptr<DlgNodeInstanceSequence>(this));
    }
    // Restores the position (or builds the first cycle) and settles it on a playable element.
    void RegisterStateKeys() override;
    int32_t Update() override;
    Ptr<DlgNodeInstance> GetActiveNodeInstance() override { return GetActiveSubNodeInstance(); }
    Ptr<DlgInstance> GetSubInstance() override { return GetSoleSubInstance(); }
    void Interrupt() override;
    Ptr<DlgChildInstance> GetChildInstance(const DlgObjID& elemID) override;
    // The element that would play next, without taking a use.
    bool GetActiveChildID(DlgObjID& out) override;
    // A finished sequence is invisible.
    bool IsVisible(DlgStatePropKeyOwner* keys, const Ptr<DlgContext>& context) override;
    void SelectTarget(DlgObjID& target, int32_t mode, DlgObjID& chosenChild, bool runVisitors, bool record,
                      Handle<Dlg>* dialog) override;

    void LoadState();
    void SaveState();
    bool HasSavedState();
    void RegisterSequenceStateKeys();
    // Starts a new cycle now (DlgResetSequenceNodeElements); the counters stay.
    void ResetElements();

    int32_t mCurElemIndex = 0;
    int32_t mCompleteCycles = 0;
    bool mbFinished = false;
    int32_t mElemUsesInCycle = 0;
    DlgObjID mFinalShuffleID;
    DCArray<Ptr<ElemInstance>> mElemInstances;

private:
    DlgNodeSequence* GetSequence() const;
    void StartNewCycle();
    void BuildCycle();
    bool AdvanceToPlayable();
    bool ConsumeUse(bool record);
    bool IsCurrentPlayable();
    ElemInstance* GetCurrentElement() const;
    bool IsPlayable(ElemInstance& element);
    bool IsStateStale() const;
    bool MatchesNode() const;
    PropertySet* GetStateSet() const { return mpDlgStateProps.Get(); }
};

KV_META_CLASS_NAME(DlgNodeInstanceSequence::ElemInstance)
KV_META_STRUCT_NAME(DlgNodeInstanceSequence::ElemInstanceData)
KV_META_DECLARE_TYPE(DlgNodeInstanceSequence::ElemInstanceData)
