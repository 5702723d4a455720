#pragma once
// A branch of a dialog: its enter, normal and exit items, named by item id.
//
// Stored layout: Baseclass_DialogBase, mName, mItems (DArray<int>), mEnterItemID,
// mExitItemID (int32, the single enter and exit item of older data), mEnterItems, mExitItems
// (DArray<int>), mEnterScript, mExitScript (String), mPersistBGChore (bool).
#include "dialog/classic/DialogBase.h"

class DialogItem;
class PropertySet;

class DialogBranch : public DialogBase {
public:
    // The kind's default set, parent of every branch instance's state (empty).
    static constexpr const char* kDefaultPropsName = "Default_Dialog_Branch.prop";

    // The three item lists, by the numbers the tools and the runner use.
    enum ItemRole : int { eRoleEnter = 0, eRoleExit = 1, eRoleNormal = 2 };

    DialogBranch() { mDialogElemType = eBranch; }
    // A new branch of `owner`: whether its background chore persists across jumps is the
    // preference "Default Branch Background Chore Persist Across Jumps", true without one.
    explicit DialogBranch(DialogResource* owner);
    // Copies take the source's items as new items of this branch's resource.
    DialogBranch(const DialogBranch& other);
    DialogBranch& operator=(const DialogBranch& other);
    // This branch's items leave the resource; the shared part, name, scripts and background
    // setting are copied, and every item of `other` is copied in (enter, exit, then normal).
    void CopyFrom(const DialogBranch& other);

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
    // Whether any of the three item lists names `itemID`.
    bool ListsItem(int itemID) const;
    bool HasItem(int itemID) const { return ListsItem(itemID); }

    // The list of a role; null for a number that names none.
    DArray<int>* GetItemList(int role);
    const DArray<int>* GetItemList(int role) const;
    // The item at `index` of the role's list; empty outside the list.
    Ptr<DialogItem> GetItem(int role, int index) const;
    // The position of that very item in the role's list; -1 when absent.
    int IndexOfItem(int role, const DialogItem* item) const;
    // Takes the id at `index` out of the role's list (later ids move down) and the item out of
    // the resource; false outside the list.
    bool RemoveItemAt(int role, int index);
    // The same for the item found by pointer; false when the role's list does not hold it.
    bool RemoveItem(int role, const DialogItem* item);
    // Removes the last item of the role's list; false when the list is empty.
    bool PopItem(int role);
    // The first item of the role's list named `name` (ignoring case); empty when none.
    Ptr<DialogItem> FindItemByName(int role, const String& name) const;
    // A new item at the end of the role's list, named "item N", "Enter N" or "Exit N" with the
    // first N from 1 that no item of that list carries; empty when no item id is free.
    Ptr<DialogItem> AddItem(int role);
    // A copy of `source` at the end of the role's list, named as the source, or with the
    // first number from 1 appended that no item of any list carries.
    Ptr<DialogItem> DuplicateItem(const Ptr<DialogItem>& source, int role);
    // 0 in the enter list, else 1 in the exit list, else 2.
    int GetItemRole(const DialogItem* item) const;
    // Takes the item out of its list (normal, enter, exit) and out of the resource.
    bool RemoveItemAnywhere(const DialogItem* item);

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
