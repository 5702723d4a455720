#pragma once
// A branch of a dialog: its enter, normal and exit items, named by item id.
//
// Stored layout: Baseclass_DialogBase, mName, mItems (DArray<int>), mEnterItemID,
// mExitItemID (int32, the single enter and exit item of older data), mEnterItems, mExitItems
// (DArray<int>), mEnterScript, mExitScript (String), mPersistBGChore (bool).
#include "dialog/classic/DialogBase.h"

class DialogBranch : public DialogBase {
public:
    DialogBranch() { mDialogElemType = eBranch; }
    explicit DialogBranch(DialogResource* owner) : DialogBase(owner) { mDialogElemType = eBranch; }

    int GetID() const override;
    const String& GetName(int) const override { return mName; }
    bool IsValid() const override;
    String GetDisplayName(bool) override { return mName; }
    bool MoveChild(int id, bool up) override;
    void UpdateParentIDs() override;
    void RemoveChildren() override;
    void VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const override;
    MetaClassDescription* GetMetaClassDescription() const override;
    // Whether any of the three item lists names `itemID`.
    bool ListsItem(int itemID) const;

    String mName;
    DArray<int> mItems;
    int32_t mEnterItemID = 0;
    int32_t mExitItemID = 0;
    DArray<int> mEnterItems;
    DArray<int> mExitItems;
    String mEnterScript;
    String mExitScript;
    bool mPersistBGChore = true;
};

KV_META_CLASS_NAME(DialogBranch)
KV_META_DECLARE_TYPE(DialogBranch)
