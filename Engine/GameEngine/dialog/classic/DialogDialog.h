#pragma once
// A named dialog of a classic dialog resource: its branches in order, named by branch id.
//
// Stored layout: Baseclass_DialogBase, mName (String), mBranches (DArray<int>).
#include "dialog/classic/DialogBase.h"

class DialogDialog : public DialogBase {
public:
    DialogDialog() { mDialogElemType = eDialog; }
    explicit DialogDialog(DialogResource* owner) : DialogBase(owner) { mDialogElemType = eDialog; }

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
