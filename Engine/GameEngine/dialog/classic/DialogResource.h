#pragma once
// A classic dialog resource ("dlg"): every dialog, branch, item, exchange, line and display
// text of one dialog set, each in the map of its kind under an id of that kind. The resource
// owns them all; elements name their children by id and point back at the resource.
//
// Stored layout, in member order: miNextDialogID, miNextBranchID, miNextItemID,
// miNextExchangeID, miNextLineID, miNextTextID, miNextChoreID (int32), mDialogs,
// mSoloItems, mTexts (DArray<int>), mProjectID (int32), mResourcePath (String), mTaskID
// (uint32); then, outside the member walk, six int32 counts (dialogs, branches, items,
// exchanges, lines, texts) and per kind in that order the ids (int32 each) and then the
// elements, in ascending id order.
#include <cstdint>

#include "containers/DArray.h"
#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "dialog/classic/DialogBase.h"
#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogDialog.h"
#include "dialog/classic/DialogExchange.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogLine.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class DialogResource {
public:
    DialogResource() = default;
    DialogResource(const DialogResource&) = delete;
    DialogResource& operator=(const DialogResource&) = delete;
    ~DialogResource();

    // ---- Lookups by id, object, uid, list position and name ------------------------------
    Ptr<DialogDialog> GetResDialog(int id) const;
    Ptr<DialogBranch> GetResBranch(int id) const;
    Ptr<DialogItem> GetResItem(int id) const;
    Ptr<DialogExchange> GetResExchange(int id) const;
    Ptr<DialogLine> GetResLine(int id) const;
    Ptr<DialogLine> GetLine(int id) const { return GetResLine(id); }
    Ptr<DialogText> GetResText(int id) const;

    int GetResDialogID(const DialogDialog* dialog) const;
    int GetResBranchID(const DialogBranch* branch) const;
    int GetResItemID(const DialogItem* item) const;
    int FindExchangeID(const DialogExchange* exchange) const;
    int FindLineID(const DialogLine* line) const;
    int FindTextID(const DialogText* text) const;

    Ptr<DialogDialog> GetResDialogByUID(uint32_t uid) const;
    Ptr<DialogBranch> GetResBranchByUID(uint32_t uid) const;
    Ptr<DialogItem> GetResItemByUID(uint32_t uid) const;
    Ptr<DialogExchange> GetResExchangeByUID(uint32_t uid) const;
    Ptr<DialogLine> GetResLineByUID(uint32_t uid) const;
    Ptr<DialogText> GetResTextByUID(uint32_t uid) const;
    // Kinds tried in the order dialog, branch, item, exchange, line, text.
    Ptr<DialogBase> GetResByUID(uint32_t uid) const;

    Ptr<DialogDialog> GetDialog(int position) const;
    Ptr<DialogItem> GetSoloItem(int position) const;
    Ptr<DialogText> GetText(int position) const;
    // First in list order whose name equals `name` ignoring case.
    Ptr<DialogDialog> FindDialog(const String& name) const;
    // With `onlyAvailable`, an item that is not available is passed over.
    Ptr<DialogItem> FindSoloItem(const String& name, bool onlyAvailable) const;
    Ptr<DialogText> FindText(const String& name) const;

    bool SanityCheck() const { return true; }
    // Deletes every element; counters, name and lists stay.
    void Clear();

    // ---- Language records the elements refer to (DialogResourceLanguage.cpp) -------------
    // Kinds in the order dialogs, branches, items, exchanges, lines, texts, each in id order;
    // only references whose record the current database holds count.
    // Appends every referenced record id `ids` does not hold yet (display texts left out
    // with `skipTexts`).
    void CollectLangResIDs(DArray<int>& ids, bool skipTexts) const;
    void CountLangResIDs(Map<int, int>& counts) const;
    int GetLangResIDRefCount(int id) const;
    // Every line, display text and exchange display text naming record oldID names newID.
    void ReplaceLangResID(int oldID, int newID);
    // Marks every record the resource refers to (display texts too) shared in the current
    // language database; ids it lacks are passed over. False, nothing changed, without a
    // current database that loads.
    bool SetLangResShared() const;
    // Every language proxy inside the elements whose record the current database holds takes
    // the record's text and prefix and lets go of the record (its id becomes -1).
    void DetachLangResProxies();
    // One row per line (dialogs, their branches' enter, normal and exit items, then the solo
    // items), numbered from 10 in steps of 10 (LineExportCounter), six digits wide.
    void ExportLines(DCArray<String>& out, const LineExportOptions* options);
    // The same over every ".dlg" resource the resource locations hold, in the finder's name
    // order; one that does not load is passed over. ByResource keeps each resource's own list
    // under its name (an entry already there is emptied first).
    static void CollectAllLangResIDs(DArray<int>& ids, bool skipTexts);
    static void CountAllLangResIDs(Map<int, int>& counts);
    static void CollectLangResIDsByResource(Map<String, DArray<int>>& lists, bool skipTexts);

    // ---- Creation and removal ------------------------------------------------------------
    // A new element of the kind under a fresh id (0, nothing made, when every id is taken);
    // the id, with the element through the out pointer when one is given. A new dialog
    // comes with its first branch, "START".
    int CreateResDialog(Ptr<DialogDialog>* pOut = nullptr);
    int CreateResBranch(Ptr<DialogBranch>* pOut = nullptr);
    int CreateResItem(Ptr<DialogItem>* pOut, const String& name);
    int CreateResExchange(Ptr<DialogExchange>* pOut = nullptr);
    int AddNewLine(Ptr<DialogLine>* pOut = nullptr);
    int CreateResText(Ptr<DialogText>* pOut, const String& name);
    // A new line holding a copy of `source`'s shared part and language record; its id.
    int AddLineCopy(const DialogLine& source, Ptr<DialogLine>* pOut = nullptr);

    // Removes the element with its children; the list naming it forgets it. Branches and
    // exchanges answer whether the resource held one under the id.
    void RemoveResDialog(int id);
    bool RemoveResBranch(int id);
    void RemoveResItem(int id);
    bool RemoveResExchange(int id);
    void RemoveResLine(int id);
    void RemoveResText(int id);
    // Removes what nothing references: unlisted dialogs, branches no dialog holds, items no
    // branch holds that are not solo, exchanges no item holds, lines no exchange holds,
    // unlisted texts.
    void RemoveOrphans();

    // A new listed dialog named "dialog N" (the first N from 1 no listed dialog carries,
    // ignoring case) with its "START" branch; its id, 0 when no dialog id is free.
    int AddDialog(Ptr<DialogDialog>* pOut = nullptr);
    // A copy of `source` (of this or another resource, with copies of its exchanges) appended to
    // mSoloItems. Named as the source, or, when "Dialog - Postfix Solo Items" is not false, with
    // the first number from 1 appended that no item of this resource is found under. The id,
    // 0 when no item id is free.
    int AddSoloItemCopy(Ptr<DialogItem>* pOut, const Ptr<DialogItem>& source);

    // ---- Copies, named additions, removals by name or uid (DialogResourceEditing.cpp) -----
    // A new element of the kind under a fresh id holding a copy of `source` (of this or another
    // resource, which keeps it; its children are copied into this resource under new ids). The
    // id, 0 (nothing made) for a null source or when no id is free.
    int AddResDialog(const Ptr<DialogDialog>& source, Ptr<DialogDialog>* pOut = nullptr);
    int AddResBranch(const Ptr<DialogBranch>& source, Ptr<DialogBranch>* pOut = nullptr);
    int AddResItem(const Ptr<DialogItem>& source, Ptr<DialogItem>* pOut = nullptr);
    int AddResExchange(const Ptr<DialogExchange>& source, Ptr<DialogExchange>* pOut = nullptr);
    int AddResLine(const Ptr<DialogLine>& source, Ptr<DialogLine>* pOut = nullptr);
    int AddResText(const Ptr<DialogText>& source, Ptr<DialogText>* pOut = nullptr);
    // A new solo item "item N" / display text "text N" (the first N from 1 no listed one
    // carries, ignoring case), appended to its list; the id, 0 when no id is free.
    int AddSoloItem(Ptr<DialogItem>* pOut = nullptr);
    int AddText(Ptr<DialogText>* pOut = nullptr);
    // A copy of `source` appended to mDialogs, always named uniquely (the source's name, else
    // with the first number from 1 appended that no listed dialog carries).
    int AddDialogCopy(Ptr<DialogDialog>* pOut, const Ptr<DialogDialog>& source);
    // As AddSoloItemCopy for display texts, under "Dialog - Postfix Text Items".
    int AddTextCopy(Ptr<DialogText>* pOut, const Ptr<DialogText>& source);
    // Removal of what FindDialog, GetResDialogByUID, FindSoloItem (every item),
    // GetResItemByUID or FindText finds; nothing when nothing is found.
    void RemoveDialog(const String& name);
    void RemoveDialogByUID(uint32_t uid);
    void RemoveSoloItem(const String& name);
    void RemoveSoloItemByUID(uint32_t uid);
    void RemoveText(const String& name);
    // Swaps the element with its neighbour in mSoloItems / mTexts; false when absent or at
    // that end.
    bool MoveSoloItem(const DialogItem* item, bool up);
    bool MoveText(const DialogText* text, bool up);
    // The first dialog / item in id order with that task id; null when none.
    Ptr<DialogDialog> FindDialogByTaskID(uint32_t taskID) const;
    Ptr<DialogItem> FindItemByTaskID(uint32_t taskID) const;
    // Advances miNextChoreID (from the largest int32 back to 1) and answers the new value.
    int NextChoreID();
    // `text` with the first occurrence of `search` replaced; unchanged when it has none.
    static String ReplaceFirst(const String& text, const String& search, const String& replacement);

    // Registers the kinds' default property sets in the object cache, in the order dialog,
    // branch, item, exchange, line: the parents of the runtime state of dialog, branch and
    // item instances. The classic dialog system makes them when the engine starts.
    static void CreateDefaultPropertySets();

    // Swaps the dialog with its neighbour in mDialogs; false when absent or at that end.
    bool MoveDialog(const DialogDialog* dialog, bool up);

    // Moves the dialog, solo item or text with `uid` one place within its list; false when
    // it is in none or cannot move.
    bool MoveByUID(uint32_t uid, bool up);

    // The id `counter` names when it is free, else the next free one after it (wrapping from
    // the largest int32 to 1); the counter holds the id found. 0 when every id is taken.
    template <class Map>
    static int AllocateID(int32_t& counter, const Map& map);

    // Six maps, in the kind order of the stored form.
    Map<int, Ptr<DialogDialog>> mResDialogs;
    Map<int, Ptr<DialogBranch>> mResBranches;
    Map<int, Ptr<DialogItem>> mResItems;
    Map<int, Ptr<DialogExchange>> mResExchanges;
    Map<int, Ptr<DialogLine>> mResLines;
    Map<int, Ptr<DialogText>> mResTexts;
    int32_t miNextDialogID = 1;
    int32_t miNextBranchID = 1;
    int32_t miNextItemID = 1;
    int32_t miNextExchangeID = 1;
    int32_t miNextLineID = 1;
    int32_t miNextTextID = 1;
    int32_t miNextChoreID = 1;
    String mName;
    uint32_t mTaskID = 0;
    int32_t mProjectID = -1;
    String mResourcePath;
    DArray<int> mDialogs;
    DArray<int> mSoloItems;
    DArray<int> mTexts;
};

template <class Map>
int DialogResource::AllocateID(int32_t& counter, const Map& map) {
    int64_t candidate = counter < 1 ? 1 : counter;
    for (int64_t tried = 0; tried < INT32_MAX; ++tried) {
        if (map.find(static_cast<int>(candidate)) == map.end()) {
            counter = static_cast<int32_t>(candidate);
            return counter;
        }
        candidate = candidate >= INT32_MAX ? 1 : candidate + 1;
    }
    return 0;
}

// Swaps the entry naming `id` with its neighbour towards the front (`up`) or the back: 1 when
// moved, 0 when already at that end, -1 when the list does not name it.
int DialogMoveInList(DArray<int>& list, int id, bool up);
// Removes the entry at `index` (inside the list); later entries move down.
void DialogRemoveAt(DArray<int>& ids, int index);
// Removes every occurrence of `id` from `ids`, keeping the order of the rest.
void DialogRemoveID(DArray<int>& ids, int id);
bool DialogListsID(const DArray<int>& ids, int id);
// Appends `id` unless the list holds it already.
void DialogAddUniqueID(DArray<int>& ids, int id);

KV_META_CLASS_NAME(DialogResource)
KV_META_DECLARE_TYPE(DialogResource)

// The number the next exported line row gets; ExportLines starts it at 10.
extern int LineExportCounter;
