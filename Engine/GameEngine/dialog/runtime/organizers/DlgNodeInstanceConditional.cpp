/*
 * Tries the cases of a conditional node in order and gives the first one that holds to the shared
 * organizer as the start of a sub-run. Case instances are built when the state keys are registered
 * and kept by case id, and SelectTarget looks them up there instead of making new ones.
 * GetActiveChildID runs the same search with visitors and recording turned off.
 */
#include "dialog/runtime/organizers/DlgNodeInstanceConditional.h"

#include "dialog/graph/DlgChildSet.h"
#include "dialog/nodes/DlgNodeClasses.h"

namespace {

constexpr int32_t kDlgConditionalCaseClassID = 24;

}  // namespace

DlgConditionalCaseInstance::~DlgConditionalCaseInstance() = default;

DlgNodeInstanceConditional::DlgNodeInstanceConditional(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node)
    : DlgNodeInstance(parent, dlg, node) {}

// The sub-run goes first, while its parent context, this node instance, still has its case
// instances.
DlgNodeInstanceConditional::~DlgNodeInstanceConditional() {
    mExecutor.RemoveAllInstances();
    mCaseInstances.clear();
}

void DlgNodeInstanceConditional::RegisterStateKeys() {
    DlgNodeInstance::RegisterStateKeys();
    RebuildCaseInstances();
}

// Starts from an empty map, so no instance of a removed case stays behind; with the node gone the
// map stays empty and no case can be chosen.
void DlgNodeInstanceConditional::RebuildCaseInstances() {
    mCaseInstances.clear();
    auto* node = dynamic_cast<DlgNodeConditional*>(GetNode());
    if (node == nullptr)
        return;
    for (int index = 0; index < node->mCases.GetNumChildren(); ++index) {
        Ptr<DlgChild> child = node->mCases.GetChild(index);
        if (!child || dynamic_cast<DlgConditionalCase*>(child.Get()) == nullptr)
            continue;
        Ptr<DlgChildInstance> instance = GetChildInstance(child->GetID());
        if (auto* caseInstance = dynamic_cast<DlgConditionalCaseInstance*>(instance.Get()))
            mCaseInstances[child->GetID()] = Ptr<DlgConditionalCaseInstance>(caseInstance);
    }
}

Ptr<DlgChildInstance> DlgNodeInstanceConditional::GetChildInstance(const DlgObjID& caseID) {
    DlgNode* node = GetNode();
    if (node == nullptr)
        return nullptr;
    Ptr<DlgConditionalCaseInstance> instance(
        new DlgConditionalCaseInstance(Ptr<DlgContext>(this), Handle<Dlg>(), node, caseID));
    // Checked before the keys are registered, so an unknown id registers nothing.
    if (!instance->GetChild())
        return nullptr;  // not a case of this node
    instance->RegisterStateKeys();
    return Ptr<DlgChildInstance>(instance.Get());
}

int32_t DlgNodeInstanceConditional::Update() {
    if (BeginUpdate())
        return mState;
    return Organize(Ptr<DlgNodeInstance>(this));
}

void DlgNodeInstanceConditional::Interrupt() {
    mExecutor.StopAllInstances();
    StopPlayback();
}

bool DlgNodeInstanceConditional::GetActiveChildID(DlgObjID& out) {
    DlgObjID target;
    SelectTarget(target, eModeEvaluate, out, false, false, nullptr);
    return out != DlgObjID();
}

// The outputs are cleared first, so every early return reads as "nothing to run" and Organize
// completes the node. With cases A (fails), B (holds) and C (holds), the target is B's link and C
// is not tested. A chosen case with an empty link also gives the end id as target, although
// chosenChild is set.
void DlgNodeInstanceConditional::SelectTarget(DlgObjID& target, int32_t /*mode*/, DlgObjID& chosenChild,
                                              bool runVisitors, bool record, Handle<Dlg>* dialog) {
    target = DlgObjID();
    chosenChild = DlgObjID();
    auto* node = dynamic_cast<DlgNodeConditional*>(GetNode());
    if (node == nullptr)
        return;
    if (dialog != nullptr)
        *dialog = Handle<Dlg>(mhDlg);
    for (int index = 0; index < node->mCases.GetNumChildren(); ++index) {
        Ptr<DlgChild> child = node->mCases.GetChild(index);
        if (!child || dynamic_cast<DlgConditionalCase*>(child.Get()) == nullptr)
            continue;
        // A case that has no instance, such as one added since the last rebuild, is passed over
        // until RebuildCaseInstances runs again.
        auto found = mCaseInstances.find(child->GetID());
        if (found == mCaseInstances.end() || !found->second)
            continue;
        // Kept while the conditions run: a script may rebuild the case instances.
        const Ptr<DlgConditionalCaseInstance> caseInstance = found->second;
        if (!caseInstance->IsVisible(child.Get(), Ptr<DlgContext>(caseInstance.Get())))
            continue;
        if (!caseInstance->IsVisible(child.Get(), Ptr<DlgContext>(caseInstance.Get())))
            continue;
        if (runVisitors)
            caseInstance->RunVisitors();
        if (record) {
            Dlg* dlg = mhDlg.GetObject();
            CallNodeBeginCallback(kDlgConditionalCaseClassID, dlg != nullptr ? dlg->mName : String(), child->GetID(),
                                  miUniqueID, GetExecutionCount(child->GetID()));
            caseInstance->RecordDiedOff(child.Get(), Ptr<DlgContext>(caseInstance.Get()));
        }
        target = child->mLink.GetID();
        chosenChild = child->GetID();
        return;
    }
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceConditional>& instance) { VisitNodeInstance(instance); }
