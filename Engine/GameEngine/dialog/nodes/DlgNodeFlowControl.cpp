// What the flow-control and choices nodes answer beyond their data: the jump's target, the
// start node's output index, the first pre- and post-choice children, and the presentation
// settings of choices.
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/text/KeySymbols.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// The parent of the jump's chain: walk mPrev back to the object heading the chain, then the
// node owning it (the sentinel when a folder owns it or nothing does).
DlgObjID DlgFlowParentOf(const Dlg& dlg, const DlgObjID& jumpID) {
    DlgObjID head = jumpID;
    Set<DlgObjID> visited;
    for (DlgObjID prev = dlg.GetPrevNodeID(head); prev != DlgObjID() && visited.insert(prev).second;
         prev = dlg.GetPrevNodeID(head))
        head = prev;
    return dlg.FindOwnerNodeID(head);
}

// The target of the first wait node after `parentID` in its chain; the parent is not tested.
DlgObjID DlgFlowAfterWaitNode(const Dlg& dlg, const DlgObjID& parentID) {
    DlgNode* node = dlg.FindNode(parentID);
    Set<DlgObjID> visited;
    while (node != nullptr) {
        node = dlg.FindNode(node->mNext.mDlgObjID);
        if (node == nullptr || !visited.insert(node->mDlgObjID).second)
            return DlgObjID();
        if (node->GetClassID() == 13)
            return node->mNext.mDlgObjID;
    }
    return DlgObjID();
}

}  // namespace

DlgObjID DlgNodeJump::ResolveTargetIn(Dlg& dlg, Dlg** pOutDlg, bool* pOutFound) const {
    Dlg* target = &dlg;
    if (mhJumpToDlg.GetHandleObjectInfo() != nullptr) {
        if (Dlg* other = mhJumpToDlg.GetObject())
            target = other;
    }
    if (pOutDlg != nullptr)
        *pOutDlg = target;
    DlgObjID result;
    switch (mJumpTargetClass) {
    case eToName:
        if (mJumpToName != Symbol()) {
            if (DlgNode* node = target->FindNodeByName(mJumpToName))
                result = node->mDlgObjID;
        }
        break;
    case eToParent:
        result = DlgFlowParentOf(*target, mDlgObjID);
        break;
    case eToNodeAfterParentWaitNode: {
        const DlgObjID parent = DlgFlowParentOf(*target, mDlgObjID);
        if (parent != DlgObjID())
            result = DlgFlowAfterWaitNode(*target, parent);
        break;
    }
    default:
        break;
    }
    if (pOutFound != nullptr)
        *pOutFound = result != DlgObjID();
    return result;
}

DlgObjID DlgNodeJump::ResolveTarget(const Handle<Dlg>& dlg, Handle<Dlg>* pOutDlg, bool* pOutFound) const {
    const bool jumpsElsewhere = mhJumpToDlg.GetHandleObjectInfo() != nullptr && mhJumpToDlg.GetObject() != nullptr;
    const Handle<Dlg>& chosen = jumpsElsewhere ? mhJumpToDlg : dlg;
    if (pOutDlg != nullptr)
        *pOutDlg = chosen;
    Dlg* target = chosen.GetObject();
    if (target == nullptr) {
        if (pOutFound != nullptr)
            *pOutFound = false;
        return DlgObjID();
    }
    return ResolveTargetIn(*target, nullptr, pOutFound);
}

int32_t DlgNodeStart::GetOutputIndex() const {
    Ptr<PropertySet> props = mDlgObjectProps.FindPropertySet(DlgObjectProps::eProductionProps);
    if (!props)
        return kNoOutputIndex;
    const int32_t* index = props->GetKeyValue<int32_t>(kSymOutputIndex, true);
    return index != nullptr ? *index : kNoOutputIndex;
}

// ---- Choices ---------------------------------------------------------------------------------

Ptr<DlgChoicesChildPre> DlgNodeChoices::GetFirstPreChoiceChild() const {
    if (mPreChoice.GetNumChildren() == 0)
        return nullptr;
    return Ptr<DlgChoicesChildPre>(dynamic_cast<DlgChoicesChildPre*>(mPreChoice.GetChild(0).Get()));
}

Ptr<DlgChoicesChildPost> DlgNodeChoices::GetFirstPostChoiceChild() const {
    if (mPostChoice.GetNumChildren() == 0)
        return nullptr;
    return Ptr<DlgChoicesChildPost>(dynamic_cast<DlgChoicesChildPost*>(mPostChoice.GetChild(0).Get()));
}

Handle<PropertySet> DlgNodeChoices::GetChoicePresentationProps() {
    Handle<PropertySet> handle;
    handle.SetObjectByName("module_dlg_choice_presentation.prop");
    return handle;
}

void DlgNodeChoices::OnChoicePresentationPropertiesChanged() {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    if (prefs == nullptr)
        return;
    const Handle<PropertySet>* named = prefs->GetKeyValue<Handle<PropertySet>>(kSymChoicePresentationProperties, true);
    if (named == nullptr || named->GetHandleObjectInfo() == nullptr || named->GetObject() == nullptr)
        return;
    const Handle<PropertySet> presentation = GetChoicePresentationProps();
    PropertySet* set = presentation.GetObject();
    if (set == nullptr)
        return;
    Set<Handle<PropertySet>> parents;
    set->GetParents(parents, false);
    for (const Handle<PropertySet>& parent : parents)
        set->RemoveParent(parent, 0, false);
    set->AddParent(*named, true, false, false, false);
}

namespace {

void DlgFlowOnChoicePresentation(const void*, MetaClassDescription*) {
    DlgNodeChoices::OnChoicePresentationPropertiesChanged();
}

}  // namespace

void DlgNodeChoices::AttachToPreferences(PropertySet& preferences) {
    GameEngine::AddPreferenceCallback(preferences, kSymChoicePresentationProperties, &DlgFlowOnChoicePresentation);
}
