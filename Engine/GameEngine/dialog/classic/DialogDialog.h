#pragma once
// A named dialog of a classic dialog resource: its branches in order, named by branch id.
//
// Stored layout: Baseclass_DialogBase, mName (String), mBranches (DArray<int>).
#include "dialog/classic/DialogBase.h"

class DialogBranch;

class DialogDialog : public DialogBase {
public:
    DialogDialog() { mDialogElemType = eDialog; }
    // An empty dialog of `owner` (the readers fill its branches).
    explicit DialogDialog(DialogResource* owner) : DialogBase(owner) { mDialogElemType = eDialog; }
    // A new dialog as the tools make it: named, with one branch "START".
    DialogDialog(DialogResource* owner, const String& name);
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
    int IndexOfBranch(const DialogBranch* branch) const;
    bool HasBranch(int id) const;
    // Swaps the branch with its neighbour; false when absent or already at that end.
    bool MoveBranch(const DialogBranch* branch, bool up);
    bool RemoveBranch(const DialogBranch* branch);
    // A copy of `source` at the end, named as the source or with the first number from 1
    // appended that no branch here carries.
    Ptr<DialogBranch> DuplicateBranch(const Ptr<DialogBranch>& source);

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
