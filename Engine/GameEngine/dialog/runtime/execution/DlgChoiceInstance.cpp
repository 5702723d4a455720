#include "dialog/runtime/execution/DlgChoiceInstance.h"

#include <utility>

#include "dialog/graph/DlgChildSet.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/execution/DlgInstance.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

const Symbol kDlgChoiceJumpNode("jump to node id");
const Symbol kDlgChoiceJumpDlg("jump to node dlg");
const Symbol kDlgChoicePending("pending nodes post jump");

// Empties and forgets the arrays of `choices`.
void DlgChoiceEmpty(Map<Symbol, DlgChoiceArray>& choices) {
    // Moved out first: releasing a choice may release the run's last holder of the sets.
    Map<Symbol, DlgChoiceArray> dropped;
    dropped = std::move(choices);
    choices.clear();
}

bool DlgChoiceHasInput(const DlgChoiceInstance& choice) {
    int32_t id = -1;
    return choice.GetInputConditionID(id);
}

// When `child` heads a visible chain in a fresh instance of `node`: true, with its chain's
// first node in `out`; its visitors run and it dies off.
bool DlgChoiceVisibleSideChain(const Ptr<DlgContext>& run, DlgNode* node, DlgChild* child, const Handle<Dlg>& dlg,
                               DlgObjID& out) {
    if (child == nullptr || child->mLink.GetID() == DlgObjID())
        return false;
    Ptr<DlgNodeInstance> owner = DlgCreateNodeInstance(node, run, dlg);
    Ptr<DlgChildInstance> instance = owner ? owner->GetChildInstance(child->GetID()) : nullptr;
    if (!instance || !instance->IsVisible(child, Ptr<DlgContext>(instance.Get())))
        return false;
    instance->RunVisitors();
    instance->RecordDiedOff(child, Ptr<DlgContext>(instance.Get()));
    out = child->mLink.GetID();
    return true;
}

// Queues the jump that takes `choice`: pre-choice, choice, post-choice.
void DlgChoiceQueueJump(const Ptr<DlgInstance>& run, DlgChoiceInstance& choice, DlgChoice& authored) {
    const Handle<Dlg> dlg(choice.mhDlg);
    DlgObjID target = authored.mLink.GetID();
    DCArray<DlgStructs::DlgObjIDAndDlg> pending;
    if (DlgNodeChoices* node = choice.GetChoicesNode()) {
        DlgObjID side;
        if (DlgChoiceVisibleSideChain(Ptr<DlgContext>(run.Get()), node, node->GetFirstPreChoiceChild().Get(), dlg,
                                      side)) {
            pending.AddElement({target, dlg});
            target = side;
        }
        if (DlgChoiceVisibleSideChain(Ptr<DlgContext>(run.Get()), node, node->GetFirstPostChoiceChild().Get(), dlg,
                                      side))
            pending.AddElement({side, dlg});
    }
    DlgRequest* jump = run->PushRequest(DlgRequest::eJump, DlgRequest::ePriorityJump);
    if (jump == nullptr)
        return;
    jump->mParams.SetKeyValue<DlgObjID>(kDlgChoiceJumpNode, target);
    jump->mParams.SetKeyValue<Handle<Dlg>>(kDlgChoiceJumpDlg, dlg);
    if (pending.GetSize() > 0)
        jump->mParams.SetKeyValue<DCArray<DlgStructs::DlgObjIDAndDlg>>(kDlgChoicePending, pending);
}

}  // namespace

// ---- The offered choice ------------------------------------------------------------------------

DlgChoiceInstance::DlgChoiceInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node,
                                     const DlgObjID& choiceID, const DlgConditionSet* conditions)
    : DlgConditionSetInstance(conditions), DlgChildInstance(parent, dlg, node, choiceID) {}

DlgChoiceInstance::~DlgChoiceInstance() { mpChoicesInstance = nullptr; }

DlgNodeChoices* DlgChoiceInstance::GetChoicesNode() const {
    if (!mpChoicesInstance)
        return nullptr;
    Dlg* dlg = mpChoicesInstance->mhDlg.GetObject();
    return dlg != nullptr ? dynamic_cast<DlgNodeChoices*>(dlg->FindNode(mNodeID)) : nullptr;
}

DlgChoice* DlgChoiceInstance::GetChoice() const {
    DlgNodeChoices* node = GetChoicesNode();
    if (node == nullptr)
        return nullptr;
    for (int index = 0; index < node->mChoices.GetNumChildren(); ++index)
        if (node->mChoices.GetChild(index)->GetID() == mChoiceID)
            return dynamic_cast<DlgChoice*>(node->mChoices.GetChild(index).Get());
    return nullptr;
}

void DlgChoiceInstance::SetProps(const PropertySet* source) {
    mProps.Clear(0);
    if (source != nullptr)
        mProps.ImportFrom(*source, true, true, Handle<PropertySet>(), false);
}

String DlgChoiceInstance::GetFirstLine() {
    DlgChoice* choice = GetChoice();
    DlgNodeChoices* node = GetChoicesNode();
    if (choice == nullptr || node == nullptr)
        return String();
    const Handle<Dlg> dlg(mpChoicesInstance->mhDlg);
    Ptr<DlgContext> root(new DlgContext(dlg, DlgContext::eModeLive, nullptr, nullptr));
    DlgExecutor local;
    DlgExecutor* executor = DlgManager::GetManager() != nullptr ? DlgManager::GetManager() : &local;
    const DlgFoundNode found = executor->FindExchangeNode(root, dlg, node->mDlgObjID, choice->GetID(), false);
    String text;
    if (auto* exchange = dynamic_cast<DlgNodeExchange*>(found.mpNode))
        exchange->GetFirstLineText(text);
    return text;
}

// ---- The run's choice sets ---------------------------------------------------------------------

DlgChoiceSets* DlgGetChoiceSets(const Ptr<DlgContext>& context) {
    if (!context || !context->mpExecState)
        return nullptr;
    return context->mpExecState->GetChoiceSets();
}

void DlgRemoveNodeChoices(const Ptr<DlgContext>& context, const DlgObjID& node) {
    DlgChoiceSets* sets = DlgGetChoiceSets(context);
    if (sets == nullptr)
        return;
    for (Map<Symbol, DlgChoiceArray>* set : {&sets->mActive, &sets->mPending}) {
        auto it = set->find(node.mID);
        if (it == set->end())
            continue;
        const DlgChoiceArray dropped = it->second;
        set->erase(it);
    }
}

void DlgGetActiveChoices(const Ptr<DlgContext>& context, DlgChoiceArray& out) {
    out.Truncate(0);
    DlgChoiceSets* sets = DlgGetChoiceSets(context);
    if (sets == nullptr)
        return;
    for (const auto& [node, choices] : sets->mActive)
        for (const Ptr<DlgChoiceInstance>& choice : choices)
            out.AddElement(choice);
}

void DlgUpdateChoices(const Ptr<DlgInstance>& instance) {
    DlgChoiceSets* sets = DlgGetChoiceSets(Ptr<DlgContext>(instance.Get()));
    if (sets == nullptr || sets->mActive.empty())
        return;
    DCArray<Symbol> taken;
    bool inputTaken = false;
    // A snapshot: the sets are changed below.
    const Map<Symbol, DlgChoiceArray> active = sets->mActive;
    for (const auto& [node, choices] : active) {
        for (const Ptr<DlgChoiceInstance>& choice : choices) {
            if (!choice->Evaluate(Ptr<DlgContext>(instance.Get())))
                continue;
            if (DlgChoice* authored = choice->GetChoice()) {
                Dlg* dlg = choice->mhDlg.GetObject();
                DlgNodeInstance::CallNodeBeginCallback(23, dlg != nullptr ? dlg->mName : String(), choice->mChildID,
                                                       instance->miUniqueID,
                                                       instance->GetExecutionCount(choice->mChildID));
                choice->RunVisitors();
                choice->RecordDiedOff(authored, Ptr<DlgContext>(instance.Get()));
                DlgChoiceQueueJump(instance, *choice, *authored);
            }
            taken.AddElement(node);
            inputTaken = inputTaken || DlgChoiceHasInput(*choice);
        }
    }
    for (const Symbol& node : taken)
        DlgRemoveNodeChoices(Ptr<DlgContext>(instance.Get()), DlgObjID(node));
    if (inputTaken)
        DlgManager::NotifyChoicesChanged(instance->miUniqueID);
}

void DlgClearChoices(const Ptr<DlgContext>& context) {
    DlgChoiceSets* sets = DlgGetChoiceSets(context);
    if (sets == nullptr)
        return;
    DlgChoiceEmpty(sets->mActive);
    DlgChoiceEmpty(sets->mPending);
    DlgManager::NotifyChoicesChanged(context->miUniqueID);
}

void DlgRemoveChoicesOfInstance(DlgContext* context) {
    DlgChoiceSets* sets = context != nullptr && context->mpExecState ? context->mpExecState->FindChoiceSets() : nullptr;
    if (sets == nullptr)
        return;
    DlgChoiceEmpty(sets->mActive);
    DlgChoiceEmpty(sets->mPending);
}

void DlgPauseChoices(const Ptr<DlgContext>& context, bool pause) {
    DlgChoiceArray choices;
    DlgGetActiveChoices(context, choices);
    for (const Ptr<DlgChoiceInstance>& choice : choices) {
        if (pause)
            choice->PauseConditions();
        else
            choice->ResumeConditions();
    }
}

Ptr<DlgChoiceInstance> DlgFindChoiceByInput(const Ptr<DlgContext>& context, int32_t inputID) {
    DlgChoiceArray choices;
    DlgGetActiveChoices(context, choices);
    for (const Ptr<DlgChoiceInstance>& choice : choices) {
        int32_t id = -1;
        if (choice->GetInputConditionID(id) && id == inputID)
            return choice;
    }
    return nullptr;
}

void PtrModifyRefCount(DlgChoiceInstance* instance, int delta) {
    if (instance != nullptr)  // the cast of a null pointer stays null: nothing to count
        PtrModifyRefCount(static_cast<DlgContext*>(instance), delta);
}
