/*
 * Turns the children of a choices node into offered choices, and withdraws them again for a cancel
 * node. Update first drops the node's old offers, then CollectVisibleChoices filters the children
 * by visibility, and OfferChoices looks ahead along each remaining choice's chain. One look-ahead
 * decides whether the choice leads anywhere, a second gathers its presentation properties. The
 * results go into the run's choice sets, keyed by node, which outlast the update that filled them.
 */
#include "dialog/runtime/nodes/DlgNodeInstanceChoices.h"

#include "dialog/graph/DlgChildSet.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "dialog/runtime/execution/DlgChoiceInstance.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "dialog/runtime/execution/DlgVisitorPropCollector.h"

namespace {

// The node that qualifies a choice's chain: its first action node.
DlgNodeCriteria DlgChoicesGateCriteria() {
    DlgNodeCriteria criteria;
    criteria.mTestType = DlgNodeCriteria::eRequired;
    criteria.mFlagsThreshold = DlgNodeCriteria::eAny;
    criteria.mCriteriaThreshold = DlgNodeCriteria::eAny;
    criteria.mDefaultResult = DlgNodeCriteria::eDefaultToNotPass;
    criteria.mClassFlags = Flags(1);
    return criteria;
}

// The node that ends a choice's presentation: the first jump not transparent to choices.
DlgNodeCriteria DlgChoicesPresentationCriteria() {
    DlgNodeCriteria criteria;
    criteria.mDefaultResult = DlgNodeCriteria::eDefaultToNotPassUnlessTransparent;
    criteria.AddClassID(7);
    return criteria;
}

}  // namespace

// Null when the node is gone or of another class; the callers here check for that before touching
// mChoices.
DlgNodeChoices* DlgNodeInstanceChoices::GetChoicesNode() const { return dynamic_cast<DlgNodeChoices*>(GetNode()); }

int32_t DlgNodeInstanceChoices::Update() {
    if (BeginUpdate() || CompleteEvaluation() || mState != eNotStarted)
        return mState;
    CountStart();
    // Must come before OfferChoices, which appends to the node's active list: without it a node
    // reached twice would list its choices twice.
    if (DlgNode* node = GetNode())
        DlgRemoveNodeChoices(Ptr<DlgContext>(this), node->mDlgObjID);
    DCArray<DlgObjID> visible;
    CollectVisibleChoices(visible);
    OfferChoices(visible);
    mState = eComplete;
    return mState;
}

// Matches by ID among the node's DlgChoice children first. A child of another class, or an ID that
// is not found there, falls through to the general factory at the end.
Ptr<DlgChildInstance> DlgNodeInstanceChoices::GetChildInstance(const DlgObjID& child) {
    DlgNodeChoices* node = GetChoicesNode();
    if (node == nullptr)
        return nullptr;
    for (int index = 0; index < node->mChoices.GetNumChildren(); ++index) {
        auto* choice = dynamic_cast<DlgChoice*>(node->mChoices.GetChild(index).Get());
        if (choice == nullptr || choice->GetID() != child)
            continue;
        Ptr<DlgChoiceInstance> instance(new DlgChoiceInstance(Ptr<DlgContext>(this), Handle<Dlg>(), node, child, choice));
        instance->RegisterStateKeys();
        return Ptr<DlgChildInstance>(instance.Get());
    }
    return DlgCreateChildInstance(node, child, Ptr<DlgContext>(this), Handle<Dlg>());
}

void DlgNodeInstanceChoices::CollectVisibleChoices(DCArray<DlgObjID>& out) {
    // The caller's array is emptied even when there is no choices node, so stale IDs never survive
    // the call.
    out.Truncate(0);
    DlgNodeChoices* node = GetChoicesNode();
    if (node == nullptr)
        return;
    for (int index = 0; index < node->mChoices.GetNumChildren(); ++index) {
        Ptr<DlgChild> child = node->mChoices.GetChild(index);
        // This instance serves the visibility test and is dropped after the iteration;
        // OfferChoices builds a new one for each choice it offers.
        Ptr<DlgChildInstance> instance = GetChildInstance(child->GetID());
        if (instance && instance->IsVisible(child.Get(), Ptr<DlgContext>(instance.Get())))
            out.AddElement(child->GetID());
    }
}

void DlgNodeInstanceChoices::OfferChoices(const DCArray<DlgObjID>& ids) {
    DlgNodeChoices* node = GetChoicesNode();
    if (node == nullptr)
        return;
    // Both criteria are built on the first call and shared by every choices instance afterwards,
    // so they must stay constant.
    static const DlgNodeCriteria sGate = DlgChoicesGateCriteria();
    static const DlgNodeCriteria sPresentation = DlgChoicesPresentationCriteria();
    int32_t waitingForInput = 0;
    for (const DlgObjID& id : ids) {
        DlgChoice* choice = nullptr;
        // The search goes on until a child both has the ID and is a DlgChoice. Visible children of
        // other classes end with a null choice and are skipped.
        for (int index = 0; index < node->mChoices.GetNumChildren() && choice == nullptr; ++index)
            if (node->mChoices.GetChild(index)->GetID() == id)
                choice = dynamic_cast<DlgChoice*>(node->mChoices.GetChild(index).Get());
        if (choice == nullptr)
            continue;
        // The gate look-ahead starts at the choice's own link and has a context to itself, apart
        // from the one that collects properties below.
        Ptr<DlgContext> look(new DlgContext(Ptr<DlgContext>(this), Handle<Dlg>()));
        const DlgFoundNode gate = mExecutor.EvaluateToNode(look, Handle<Dlg>(), sGate, choice->mLink.GetID(), false);
        // No qualifying node down the chain means the choice leads nowhere, so it is left out
        // although it is visible.
        if (gate.mpNode == nullptr)
            continue;
        // The presentation properties on the way down the choice's chain, up to the first jump
        // that is not transparent to choices.
        Ptr<DlgContext> dress(new DlgContext(Ptr<DlgContext>(this), Handle<Dlg>()));
        // The collector has to be attached before the walk below, since it gathers the properties
        // while nodes are visited.
        Ptr<DlgContextVisitor> visitor = dress->AddVisitor(DlgVisitorPropCollectorFactory::Get());
        auto* collector = dynamic_cast<DlgVisitorPropCollector*>(visitor.Get());
        if (collector != nullptr) {
            collector->mPropsKind = 1;
            // The module's presentation defaults first (their parents too); the properties found
            // down the chain are merged over them.
            const Handle<PropertySet> defaults = DlgNodeChoices::GetChoicePresentationProps();
            if (const PropertySet* set = defaults.GetObject())
                collector->mCollected.ImportFrom(*set, false, true, Handle<PropertySet>(), true);
        }
        // Run for what the collector picks up, so the node found is ignored. Unlike the gate
        // look-ahead it starts at the choices node itself and is steered by the choice's ID.
        mExecutor.EvaluateToNode(dress, Handle<Dlg>(), sPresentation, node->mDlgObjID, false, id);
        Ptr<DlgChoiceInstance> offered(
            new DlgChoiceInstance(Ptr<DlgContext>(this), Handle<Dlg>(), node, id, choice));
        offered->mpChoicesInstance = Ptr<DlgNodeInstance>(this);
        offered->mNodeID = node->mDlgObjID;
        offered->mChoiceID = id;
        // Without a collector the choice is still offered, just with null properties.
        offered->SetProps(collector != nullptr ? &collector->mCollected : nullptr);
        DlgChoiceSets* sets = DlgGetChoiceSets(Ptr<DlgContext>(this));
        if (sets == nullptr)
            continue;
        // Appending keeps the offers in the order of the node's children, because the IDs were
        // collected in that order.
        sets->mActive[node->mDlgObjID.mID].AddElement(offered);
        int32_t input = -1;
        if (offered->GetInputConditionID(input))
            ++waitingForInput;
    }
    // Notifies once after the loop, when all offers are in the set. With three choices offered and
    // two waiting for input, the count is 2 and one notification goes out.
    if (waitingForInput > 0)
        DlgManager::NotifyChoicesAvailable(miUniqueID);
}

int32_t DlgNodeInstanceCancelChoices::Update() {
    if (BeginUpdate() || CompleteEvaluation() || mState != eNotStarted)
        return mState;
    CountStart();
    mState = eComplete;
    // A node of another class still counts and completes, but withdraws nothing.
    if (dynamic_cast<DlgNodeCancelChoices*>(GetNode()) != nullptr)
        DlgClearChoices(Ptr<DlgContext>(this));
    return mState;
}

// The cast selects the DlgContext overload, which does the counting; without it the call would
// resolve to this function again and recurse without end.
void PtrModifyRefCount(DlgNodeInstanceChoices* instance, int delta) {
    PtrModifyRefCount(static_cast<DlgContext*>(instance), delta);
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceChoices>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceCancelChoices>& instance) { VisitNodeInstance(instance); }
