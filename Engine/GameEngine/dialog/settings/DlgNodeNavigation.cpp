/*
 * Steps from one dialog node to its neighbour by following stored ids. Going back climbs from the
 * head of a child's chain to the node that owns the child; going forward prefers a post-choice
 * chain or a jump's target to the plain next link.
 */
#include "dialog/settings/DlgNodeNavigation.h"

#include "dialog/DlgClassRegistry.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/nodes/DlgNodeClasses.h"

// pOutNode is written only on success, so after false it holds whatever the caller put there.
bool DlgGetPrevNode(const Dlg* dialog, const DlgNode* node, DlgNode*& pOutNode) {
    if (dialog == nullptr || node == nullptr || node->mDlgObjID == DlgObjID())
        return false;
    const DlgObjID previous = node->mPrev.GetID();
    if (previous == DlgObjID())
        return false;
    if (DlgNode* found = dialog->FindNode(previous)) {
        pOutNode = found;
        return true;
    }
    // The first node of a child's chain: mPrev names the child, whose owner comes before.
    const DlgChild* child = dialog->FindChild(previous);
    if (child == nullptr || child->GetClassInfo() == nullptr || child->GetClassInfo()->mClassName == Symbol() ||
        child->mParent.GetID() == DlgObjID())
        return false;
    if (DlgNode* owner = dialog->FindNode(child->mParent.GetID())) {
        pOutNode = owner;
        return true;
    }
    return false;
}

DlgNode* DlgGetNextNode(Dlg* dialog, const DlgNode* node, bool crossDialogs) {
    if (dialog == nullptr || node == nullptr)
        return nullptr;
    if (const auto* choices = dynamic_cast<const DlgNodeChoices*>(node)) {
        // An empty post-choice set, an empty link or a link to no known node falls through to
        // mNext.
        if (choices->mPostChoice.GetNumChildren() > 0) {
            const Ptr<DlgChild> post = choices->mPostChoice.GetChild(0);
            if (post && post->mLink.GetID() != DlgObjID())
                if (DlgNode* first = dialog->FindNode(post->mLink.GetID()))
                    return first;
        }
    } else if (const auto* jump = dynamic_cast<const DlgNodeJump*>(node)) {
        Dlg* target = nullptr;
        bool found = false;
        const DlgObjID id = jump->ResolveTargetIn(*dialog, &target, &found);
        // A jump into another dialog with crossDialogs false is not followed; the node's own mNext
        // is used instead.
        if (found && target != nullptr && (crossDialogs || target == dialog))
            if (DlgNode* next = target->FindNode(id))
                return next;
    }
    const DlgObjID next = node->mNext.GetID();
    return next != DlgObjID() ? dialog->FindNode(next) : nullptr;
}
