#include "dialog/runtime/execution/DlgChildInstance.h"

#include "dialog/graph/DlgChildSet.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "dialog/runtime/execution/DlgManager.h"

namespace {

// Look-aheads nest (a child ahead has a look-ahead of its own); deeper ones answer false.
constexpr int32_t kDlgChildInstanceMaxLookAheadDepth = 8;
int32_t gDlgChildInstanceLookAheadDepth = 0;

constexpr int32_t kDlgChildInstanceFolderChildClassID = 105;
constexpr int32_t kDlgChildInstanceCohortClassID = 107;

}  // namespace

DlgChildInstance::DlgChildInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node,
                                   const DlgObjID& childID)
    : DlgContext(parent, dlg), DlgVisibilityConditionsOwnerInstance(nullptr), mpNode(node), mChildID(childID) {
    if (Ptr<DlgChild> child = GetChild())
        mpVisConds = &child->mVisCond;
}

DlgChildInstance::~DlgChildInstance() = default;

Ptr<DlgChild> DlgChildInstance::GetChild() const {
    DlgNode* node = mpNode.Get();
    if (node == nullptr)
        return nullptr;
    int index = -1;
    Ptr<DlgChildSet> set = node->FindChild(mChildID, nullptr, &index);
    if (!set || index < 0)
        return nullptr;
    return set->GetChild(index);
}

void DlgChildInstance::RegisterStateKeys() {
    if (Ptr<DlgChild> child = GetChild())
        RegisterDiedOffKey(child.Get(), child->GetID());
}

bool DlgChildInstance::TestConditionSet() {
    Ptr<DlgChild> child = GetChild();
    if (!child)
        return false;
    int32_t budget = child->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals;
    return DlgEvaluateDownstream(child->mVisCond.mDownstreamVisCond, Ptr<DlgContext>(this), budget, mpNode.Get(),
                                 child);
}

Ptr<DlgChildInstance> DlgCreateChildInstance(DlgNode* node, const DlgObjID& childID, Ptr<DlgContext> parent,
                                             const Handle<Dlg>& dlg) {
    if (node == nullptr || !parent)
        return nullptr;
    int index = -1;
    Ptr<DlgChildSet> set = node->FindChild(childID, nullptr, &index);
    Ptr<DlgChild> child = set && index >= 0 ? set->GetChild(index) : nullptr;
    // A stats node's cohorts and a folder's chain entries are never run as children.
    if (!child || child->GetClassID() == kDlgChildInstanceCohortClassID ||
        child->GetClassID() == kDlgChildInstanceFolderChildClassID)
        return nullptr;
    Ptr<DlgChildInstance> instance(new DlgChildInstance(parent, dlg, node, childID));
    instance->RegisterStateKeys();
    return instance;
}

bool DlgEvaluateDownstream(const DlgDownstreamVisibilityConditions& conditions, const Ptr<DlgContext>& context,
                           int32_t& budget, DlgNode* node, const Ptr<DlgChild>& child) {
    if (conditions.mNodeTypeFlags.mFlags == 0)
        return true;
    if (!context || context->mhDlg.GetObject() == nullptr || node == nullptr)
        return false;
    DlgNodeCriteria criteria;
    criteria.mTestType = DlgNodeCriteria::eRequired;
    criteria.mFlagsThreshold = DlgNodeCriteria::eAny;
    criteria.mCriteriaThreshold = DlgNodeCriteria::eAny;
    criteria.mDefaultResult = DlgNodeCriteria::eDefaultToNotPass;
    for (int32_t classID = 0; classID < 32; ++classID) {
        const int32_t bit = DlgDownstreamVisibilityConditions::GetClassBit(classID);
        if (bit != 0 && conditions.mNodeTypeFlags.Test(bit))
            criteria.AddClassID(classID);
    }
    if (gDlgChildInstanceLookAheadDepth >= kDlgChildInstanceMaxLookAheadDepth)
        return false;
    ++gDlgChildInstanceLookAheadDepth;
    Ptr<DlgContext> look(new DlgContext(Handle<Dlg>(context->mhDlg), DlgContext::eModeEvaluate, nullptr,
                                        context->mpDlgStateProps));
    look->SetNodeBudget(budget);
    const DlgObjID start = child ? child->mLink.GetID() : node->mNext.GetID();
    DlgExecutor* executor = DlgManager::GetManager();
    DlgExecutor local;
    const DlgFoundNode found =
        (executor != nullptr ? executor : &local)->EvaluateToNode(look, Handle<Dlg>(), criteria, start, false);
    --gDlgChildInstanceLookAheadDepth;
    budget = look->GetNodeBudget();
    return found.mpNode != nullptr;
}

void PtrModifyRefCount(DlgChildInstance* instance, int delta) {
    PtrModifyRefCount(static_cast<DlgContext*>(instance), delta);
}
