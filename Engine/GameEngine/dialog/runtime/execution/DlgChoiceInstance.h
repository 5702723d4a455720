#pragma once
// An offered choice: made when a running dialog passes a choices node and the choice is
// visible and leads to an action node. It waits in its run's active choice set, frame after
// frame, until its condition set holds (the player picked it, a timer ran out, a rule became
// true); then DlgUpdateChoices takes it: the run jumps to the visible pre-choice chain (if
// any), then the choice's chain, then the visible post-choice chain, and every choice of that
// node is withdrawn.
//
// A run's offered choices are kept per choices node (by node id, ascending) in the run's
// shared execution state: the active set and the pending set (made, cleared and emptied with
// the active one; nothing adds to it yet).
#include "containers/DCArray.h"
#include "containers/Map.h"
#include "dialog/conditions/DlgConditionInstance.h"
#include "dialog/runtime/execution/DlgChildInstance.h"
#include "resource/propertyset/PropertySet.h"
#include "dialog/runtime/base/DlgRuntimeRefCounts.h"

class DlgChoice;
class DlgNodeChoices;

class DlgChoiceInstance : public DlgConditionSetInstance, public DlgChildInstance {
public:
    DlgChoiceInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node, const DlgObjID& choiceID,
                      const DlgConditionSet* conditions);
    ~DlgChoiceInstance() override;

    // The offering node and the choice, or null when either is gone.
    DlgNodeChoices* GetChoicesNode() const;
    DlgChoice* GetChoice() const;
    // The presentation properties: a copy of `source`'s keys (parents included).
    void SetProps(const PropertySet* source);
    // The text of the first line the choice leads to; "" when it reaches no exchange with lines.
    String GetFirstLine();

    friend void PtrModifyRefCount(DlgChoiceInstance* instance, int delta);

    DlgObjID mNodeID;
    DlgObjID mChoiceID;
    PropertySet mProps;
    // The choices node instance that offers the choice.
    Ptr<DlgNodeInstance> mpChoicesInstance;
};

using DlgChoiceArray = DCArray<Ptr<DlgChoiceInstance>>;

// The choices a run offers, per choices node.
class DlgChoiceSets {
public:
    Map<Symbol, DlgChoiceArray> mActive;
    Map<Symbol, DlgChoiceArray> mPending;
};

// The run's choice sets (made on first use); null without an execution state.
DlgChoiceSets* DlgGetChoiceSets(const Ptr<DlgContext>& context);
// Withdraws the choices `node` offers in the run.
void DlgRemoveNodeChoices(const Ptr<DlgContext>& context, const DlgObjID& node);
// Every offered choice of the run, node by node in ascending id order.
void DlgGetActiveChoices(const Ptr<DlgContext>& context, DlgChoiceArray& out);
// Takes the satisfied choices (once per frame per running dialog, before it steps).
void DlgUpdateChoices(const Ptr<DlgInstance>& instance);
// Withdraws every offered choice of the run and tells the choices-changed callbacks.
void DlgClearChoices(const Ptr<DlgContext>& context);
// Empties both sets and forgets them (the run ended).
void DlgRemoveChoicesOfInstance(DlgContext* context);
// Pauses (resumes) the timers of the run's offered choices.
void DlgPauseChoices(const Ptr<DlgContext>& context, bool pause);
// The run's offered choice whose input condition is `inputID`, or null.
Ptr<DlgChoiceInstance> DlgFindChoiceByInput(const Ptr<DlgContext>& context, int32_t inputID);
