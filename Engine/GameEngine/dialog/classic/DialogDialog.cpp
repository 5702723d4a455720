#include "dialog/classic/DialogDialog.h"

#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogResource.h"
#include "meta/containers/DArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

void DialogDialogDescribe(MetaClassDescription* desc) {
    using D = DialogDialog;
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &DialogLifecycle<D>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_DialogBase", MetaBaseClassOffset<D, DialogBase>(),
                GetTypeDescription<DialogBase>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(D, mName), GetTypeDescription<String>());
    members.Add(sMembers[2], "mBranches", KV_META_OFFSET_OF(D, mBranches), GetTypeDescription<DArray<int>>());
}

}  // namespace

int DialogDialog::GetID() const { return mpOwner != nullptr ? mpOwner->GetResDialogID(this) : 0; }

bool DialogDialog::IsValid() const {
    bool valid = DialogBase::IsValid();
    for (int id : mBranches) {
        Ptr<DialogBranch> branch = mpOwner != nullptr ? mpOwner->GetResBranch(id) : Ptr<DialogBranch>();
        if (branch && !branch->IsValid())
            valid = false;
    }
    return valid;
}

void DialogDialog::UpdateParentIDs() {
    if (mpOwner == nullptr)
        return;
    for (int id : mBranches) {
        if (Ptr<DialogBranch> branch = mpOwner->GetResBranch(id)) {
            branch->SetParentUID(mUID);
            branch->UpdateParentIDs();
        }
    }
}

void DialogDialog::RemoveChildren() {
    if (mpOwner == nullptr)
        return;
    const DArray<int> branches = mBranches;
    mBranches.Clear();
    for (int id : branches)
        mpOwner->RemoveResBranch(id);
}

void DialogDialog::VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const {
    if (!recurse || mpOwner == nullptr)
        return;
    for (int id : mBranches)
        if (Ptr<DialogBranch> branch = mpOwner->GetResBranch(id))
            branch->VisitLangResIDs(ids, skipTexts, true);
}

bool DialogDialog::MoveChild(int id, bool up) {
    if (DialogMoveInList(mBranches, id, up) >= 0)
        return true;
    return false;
}

MetaClassDescription* DialogDialog::GetMetaClassDescription() const { return GetTypeDescription<DialogDialog>(); }

MetaClassDescription* MetaTypeDescriptor<DialogDialog>::Get() {
    return MetaBuildDescription<DialogDialog>(&DialogDialogDescribe);
}
