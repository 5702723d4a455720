#pragma once
// A named dialog of a classic dialog resource: its branches in order, named by branch id.
//
// Stored layout: Baseclass_DialogBase, mName (String), mBranches (DArray<int>).
#include "dialog/classic/DialogBase.h"

class DialogBranch;
class PropertySet;

class DialogDialog : public DialogBase {
public:
    // The kind's default set, parent of every dialog instance's state (empty).
    static constexpr const char* kDefaultPropsName = "Default_Dialog_Dialog.prop";

    DialogDialog() { mDialogElemType = eDialog; }
    // A new dialog of `owner` as the tools make it: named (empty without a name), with one
    // branch "START".
    explicit DialogDialog(DialogResource* owner, const String& name = String());
    // Copies take the source's branches as new branches of this dialog's resource.
    DialogDialog(const DialogDialog& other);
    DialogDialog& operator=(const DialogDialog& other);
    // This dialog's branches leave the resource; the shared part and the name are copied, and
    // every branch of `other` is copied in under a new id.
    void CopyFrom(const DialogDialog& other);

    // A new branch at the end named "branch N", the first N from 1 no branch here carries
    // (ignoring case); empty when no branch id is free.
    Ptr<DialogBranch> AddBranch();
    // The first branch named `name`, ignoring case; empty when none.
    Ptr<DialogBranch> FindBranch(const String& name) const;
    Ptr<DialogBranch> GetStartBranch() const;
    // The branch at `index` of mBranches; empty outside the list.
    Ptr<DialogBranch> GetBranch(int index) const;
    int IndexOfBranch(const DialogBranch* branch) const;
    bool HasBranch(int id) const;
    // Swaps the branch with its neighbour; false when absent or already at that end.
    bool MoveBranch(const DialogBranch* branch, bool up);
    bool RemoveBranch(const DialogBranch* branch);
    // Takes the id at `index` out of mBranches and the branch out of the resource; false
    // outside the list or when the resource held no branch under the id.
    bool RemoveBranchAt(int index);
    // RemoveBranchAt of the last position; false for a dialog without branches.
    bool RemoveLastBranch();
    // A copy of `source` at the end, named as the source or with the first number from 1
    // appended that no branch here carries.
    Ptr<DialogBranch> DuplicateBranch(const Ptr<DialogBranch>& source);

    // The cached default set; empty when it was never registered.
    static Handle<PropertySet> GetDefaultProps();
    // Registers the (empty, non-purgeable) default set in the object cache.
    static Handle<PropertySet> CreateDefaultProps();

    int GetID() const override;
    const String& GetName(int) const override { return mName; }
    bool IsValid() const override;
    String GetDisplayName(bool) override { return mName; }
    bool MoveChild(int id, bool up) override;
    void UpdateParentIDs() override;
    void RemoveChildren() override;
    void VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    String mName;
    DArray<int> mBranches;
};

KV_META_CLASS_NAME(DialogDialog)
KV_META_DECLARE_TYPE(DialogDialog)
