/*
 * Keeps a dialog as an ordered list of branch ids, with the branches themselves held by the owning
 * resource. Creating, copying and removing go through that resource, and the list here decides
 * membership and order. Work on the whole tree, such as validity, parent ids, language ids and
 * collecting, is passed from the dialog to its branches and from there to their items. Branches
 * are found by name without regard to case, which is also how the start branch is recognised.
 */
#include "dialog/classic/DialogDialog.h"

#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogResource.h"
#include "meta/containers/DArrayDescription.h"
#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// 4: dialogs declare nothing more.
int DialogDialogDeclareSupport(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

// 28: the dialog itself or its members; with bit 0 of the request's flags (follow owned
// elements) then every branch, in the order of mBranches.
int DialogDialogCollectByType(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                              void* pUserData) {
    auto& dialog = *static_cast<DialogDialog*>(pObj);
    Meta_GetDefaultOperation(eMetaOperation_CollectByType)(pObj, pClassDesc, pMember, pUserData);
    auto* request = static_cast<CollectRequest*>(pUserData);
    // Without an owner the branch ids cannot be resolved, so the collection ends with the dialog
    // itself.
    if (request == nullptr || (request->GetFlags() & 0x1) == 0 || dialog.GetOwner() == nullptr)
        return eMetaOp_Succeed;
    // Each branch receives the same request, flags included, so its own collect operation goes on
    // to its items. Ids without a branch are skipped.
    for (int id : dialog.mBranches)
        if (Ptr<DialogBranch> branch = dialog.GetOwner()->GetResBranch(id))
            Meta_RunOperation(eMetaOperation_CollectByType, branch.Get(), GetTypeDescription<DialogBranch>(), nullptr,
                              pUserData);
    return eMetaOp_Succeed;
}

// Describes three members and two operations in static records that outlive the call; the array
// sizes must grow with any new entry. Serialization has no entry of its own here because, unlike a
// branch, a dialog converts nothing after a read.
void DialogDialogDescribe(MetaClassDescription* desc) {
    using D = DialogDialog;
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOperations[2];
    desc->mpLifecycle = &DialogElementLifecycle<D>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_DialogBase", MetaBaseClassOffset<D, DialogBase>(),
                GetTypeDescription<DialogBase>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(D, mName), GetTypeDescription<String>());
    members.Add(sMembers[2], "mBranches", KV_META_OFFSET_OF(D, mBranches), GetTypeDescription<DArray<int>>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_DeclareSupport, &DialogDialogDeclareSupport);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_CollectByType, &DialogDialogCollectByType);
}

}  // namespace

int DialogDialog::GetID() const { return mpOwner != nullptr ? mpOwner->GetResDialogID(this) : 0; }

bool DialogDialog::IsValid() const {
    bool valid = DialogBase::IsValid();
    // All branches are checked even after one has failed. An id that does not resolve leaves the
    // result unchanged.
    for (int id : mBranches) {
        Ptr<DialogBranch> branch = mpOwner != nullptr ? mpOwner->GetResBranch(id) : Ptr<DialogBranch>();
        if (branch && !branch->IsValid())
            valid = false;
    }
    return valid;
}

// A new dialog begins with one branch. AddBranch calls it "branch 1" and it is then renamed, so
// that GetStartBranch can find it. Without an owner, or if no branch can be created, the dialog
// starts empty.
DialogDialog::DialogDialog(DialogResource* owner, const String& name) : DialogBase(owner), mName(name) {
    mDialogElemType = eDialog;
    if (Ptr<DialogBranch> start = AddBranch())
        start->mName = "START";
}

// Adds no start branch of its own, since the source's branches are copied in. The owner has to be
// set in the base first, because CopyFrom creates the copies there.
DialogDialog::DialogDialog(const DialogDialog& other) : DialogBase(other.mpOwner) {
    mDialogElemType = eDialog;
    CopyFrom(other);
}

DialogDialog& DialogDialog::operator=(const DialogDialog& other) {
    // CopyFrom removes this dialog's branches first, which in a self-assignment would be the very
    // ones to copy.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void DialogDialog::CopyFrom(const DialogDialog& other) {
    RemoveChildren();
    CopyBase(other);
    mName = other.mName;
    // Branches can be copied only between two resources that exist; otherwise just the shared part
    // and the name are taken.
    if (mpOwner == nullptr || other.mpOwner == nullptr)
        return;
    for (int id : other.mBranches) {
        Ptr<DialogBranch> source = other.mpOwner->GetResBranch(id);
        Ptr<DialogBranch> copy;
        // A source id without a branch gives 0 just as a failed creation does, so one test skips
        // both and no empty branch is left behind.
        const int copyID = source ? mpOwner->CreateResBranch(&copy) : 0;
        if (copyID == 0)
            continue;
        *copy = *source;
        // Assigning the branch also copies its items as new ones. The parent is set afterwards so
        // that it is this dialog whatever the assignment brought along.
        copy->SetParentUID(mUID);
        mBranches.AddElement(copyID);
    }
}

Ptr<DialogBranch> DialogDialog::AddBranch() {
    if (mpOwner == nullptr)
        return Ptr<DialogBranch>();
    // One more candidate than the dialog has branches is always free.
    String name;
    // Takes the first free number: with "START" and "branch 1" present, the new branch is "branch
    // 2".
    for (int n = 1; n <= mBranches.GetSize() + 1; ++n) {
        name = String::Format("branch %d", n);
        if (!FindBranch(name))
            break;
    }
    Ptr<DialogBranch> branch;
    const int id = mpOwner->CreateResBranch(&branch);
    // The id is listed only after creation has worked, so a failure leaves the dialog as it was.
    if (id == 0)
        return Ptr<DialogBranch>();
    branch->mName = name;
    branch->SetParentUID(mUID);
    mBranches.AddElement(id);
    return branch;
}

// Returns the first match in list order, so of two branches with the same name only the earlier
// one can be found.
Ptr<DialogBranch> DialogDialog::FindBranch(const String& name) const {
    if (mpOwner == nullptr)
        return Ptr<DialogBranch>();
    for (int id : mBranches)
        if (Ptr<DialogBranch> branch = mpOwner->GetResBranch(id); branch && branch->mName.EqualsNoCase(name))
            return branch;
    return Ptr<DialogBranch>();
}

// Matches the "START" given by the constructor because case is ignored. The start branch is known
// by its name alone: renaming it leaves this empty unless another branch has that name.
Ptr<DialogBranch> DialogDialog::GetStartBranch() const { return FindBranch(String("start")); }

int DialogDialog::IndexOfBranch(const DialogBranch* branch) const {
    if (mpOwner == nullptr || branch == nullptr)
        return -1;
    for (int i = 0; i < mBranches.GetSize(); ++i)
        if (mpOwner->GetResBranch(mBranches[i]).Get() == branch)
            return i;
    return -1;
}

bool DialogDialog::HasBranch(int id) const { return DialogListsID(mBranches, id); }

// False when the branch is not in this dialog, and also when it is listed but did not move.
bool DialogDialog::MoveBranch(const DialogBranch* branch, bool up) {
    const int at = IndexOfBranch(branch);
    return at >= 0 && DialogMoveInList(mBranches, mBranches[at], up) > 0;
}

bool DialogDialog::RemoveBranch(const DialogBranch* branch) {
    const int at = IndexOfBranch(branch);
    return at >= 0 && RemoveBranchAt(at);
}

Ptr<DialogBranch> DialogDialog::GetBranch(int index) const {
    if (mpOwner == nullptr || index < 0 || index >= mBranches.GetSize())
        return Ptr<DialogBranch>();
    return mpOwner->GetResBranch(mBranches[index]);
}

bool DialogDialog::RemoveBranchAt(int index) {
    if (index < 0 || index >= mBranches.GetSize())
        return false;
    // Read before the removal, which shifts the later ids down one place.
    const int id = mBranches[index];
    DialogRemoveAt(mBranches, index);
    // The result is the resource's answer; without an owner it is false, though the id has already
    // left the list.
    return mpOwner != nullptr && mpOwner->RemoveResBranch(id);
}

bool DialogDialog::RemoveLastBranch() { return !mBranches.IsEmpty() && RemoveBranchAt(mBranches.GetSize() - 1); }

Handle<PropertySet> DialogDialog::GetDefaultProps() { return FindDefaultProps(kDefaultPropsName); }

Handle<PropertySet> DialogDialog::CreateDefaultProps() {
    return RegisterDefaultProps(kDefaultPropsName, new PropertySet());
}

// Chooses the name before AddBranch, so the new branch's temporary name plays no part. A copy of
// "START" becomes "START1", or "START2" if that is taken too.
Ptr<DialogBranch> DialogDialog::DuplicateBranch(const Ptr<DialogBranch>& source) {
    if (!source)
        return Ptr<DialogBranch>();
    String name = source->mName;
    // Tries one numbered name more than the dialog has branches plus the plain name, which is
    // enough to reach a free one.
    for (int n = 1; FindBranch(name) && n <= mBranches.GetSize() + 1; ++n)
        name = source->mName + String::Format("%d", n);
    Ptr<DialogBranch> branch = AddBranch();
    if (!branch)
        return Ptr<DialogBranch>();
    *branch = *source;
    // The assignment copies the source's name and items, so the parent and the chosen name have to
    // be set after it.
    branch->SetParentUID(mUID);
    branch->mName = name;
    return branch;
}

void DialogDialog::UpdateParentIDs() {
    if (mpOwner == nullptr)
        return;
    for (int id : mBranches) {
        if (Ptr<DialogBranch> branch = mpOwner->GetResBranch(id)) {
            branch->SetParentUID(mUID);
            // Called after the branch has its parent, so the update runs from the top of the tree
            // down to the items.
            branch->UpdateParentIDs();
        }
    }
}

void DialogDialog::RemoveChildren() {
    if (mpOwner == nullptr)
        return;
    // Works from a copy because the list is emptied first; the dialog no longer names a branch
    // while the resource removes it.
    const DArray<int> branches = mBranches;
    mBranches.Clear();
    for (int id : branches)
        mpOwner->RemoveResBranch(id);
}

// A dialog adds no ids of its own here, so without recursion nothing is reported.
void DialogDialog::VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const {
    if (!recurse || mpOwner == nullptr)
        return;
    for (int id : mBranches)
        if (Ptr<DialogBranch> branch = mpOwner->GetResBranch(id))
            branch->VisitLangResIDs(ids, skipTexts, true);
}

bool DialogDialog::MoveChild(int id, bool up) {
    if (!HasBranch(id) || mpOwner == nullptr)
        return false;
    // The outcome of the move is dropped on purpose of the return value: true means that the id is
    // listed, even if the branch is already at the end. An id that does not resolve passes null,
    // which moves nothing.
    MoveBranch(mpOwner->GetResBranch(id).Get(), up);
    return true;
}

MetaClassDescription* DialogDialog::GetMetaClassDescription() const { return GetTypeDescription<DialogDialog>(); }

MetaClassDescription* MetaTypeDescriptor<DialogDialog>::Get() {
    return MetaBuildDescription<DialogDialog>(&DialogDialogDescribe);
}
