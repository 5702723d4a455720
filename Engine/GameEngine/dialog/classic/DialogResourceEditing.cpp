// The editing operations of a classic dialog resource: copies of elements under new ids, named
// additions to the three ordered lists, removal by name or uid, moves, task-id lookups and the
// chore-id counter.
#include "dialog/classic/DialogResource.h"

#include <cstdint>

#include "engine/GameEngine.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// A naming preference counts as true unless the preferences hold it as a bool false.
bool DialogNamingPreference(const char* key) {
    // Missing preferences, or a handle with no object info behind it, answer true just as an
    // absent key does, so the copy operations postfix names by default.
    Handle<PropertySet>* prefs = GameEngine::GetPreferences();
    if (prefs == nullptr || prefs->GetHandleObjectInfo() == nullptr)
        return true;
    PropertySet* set = prefs->GetObject();
    const bool* value = set != nullptr ? set->GetKeyValue<bool>(Symbol(key), true) : nullptr;
    return value == nullptr || *value;
}

// `prefix` followed by the first number from 1 that `taken` refuses. Each listed element holds
// one name, so one more candidate than `listed` is always free.
template <class Taken>
String DialogFirstFreeName(const char* prefix, int listed, Taken taken) {
    String name;
    // The bound allows one pass even for an empty list, so a number is appended in every case.
    // With "item 1" and "item 3" taken, n = 1 is refused and n = 2 ends the loop with "item 2":
    // gaps are filled before higher numbers are tried.
    for (int n = 1; n <= listed + 1; ++n) {
        name = String::Format("%s%d", prefix, n);
        if (!taken(name))
            break;
    }
    return name;
}

// The source's name, or with the first number from 1 appended that `taken` refuses.
template <class Taken>
String DialogPostfixedName(const String& source, int listed, Taken taken) {
    String name = source;
    // The number is put on the source's name each time, not on the last candidate: with "Intro"
    // and "Intro1" taken the result is "Intro2", not "Intro12". A source name that is free comes
    // back unchanged, because the test runs before the first change.
    for (int n = 1; n <= listed + 1 && taken(name); ++n)
        name = source + String::Format("%d", n);
    return name;
}

// Steps of every AddRes operation: a new element of the kind made by `create` (owned by the
// resource, under a fresh id), then the kind's copy of the source into it.
template <class T, class Create>
int DialogAddCopy(const Ptr<T>& source, Ptr<T>* pOut, Create create) {
    Ptr<T> element;
    // A null source skips `create`, so no id is used up and the call returns 0.
    const int id = source ? create(&element) : 0;
    if (id != 0)
        *element = *source;
    // On failure the caller's Ptr is cleared rather than left at an old element. It is written
    // only after the copy is done, so pOut may point at the very Ptr passed as source.
    if (pOut != nullptr)
        *pOut = id != 0 ? element : Ptr<T>();
    return id;
}

// Linear search in map order. If several elements share a task id the first one wins, null entries
// are passed over, and no match gives a null Ptr.
template <class T>
Ptr<T> DialogFindByTaskID(const Map<int, Ptr<T>>& map, uint32_t taskID) {
    for (const auto& [id, element] : map)
        if (element && element->mTaskID == taskID)
            return element;
    return Ptr<T>();
}

}  // namespace

// Puts the copy into the resource but not into mDialogs; AddDialogCopy does the listing and the
// renaming on top of this.
int DialogResource::AddResDialog(const Ptr<DialogDialog>& source, Ptr<DialogDialog>* pOut) {
    // The new dialog's own "START" branch goes again when the source is assigned to it.
    return DialogAddCopy(source, pOut, [this](Ptr<DialogDialog>* out) { return CreateResDialog(out); });
}

int DialogResource::AddResBranch(const Ptr<DialogBranch>& source, Ptr<DialogBranch>* pOut) {
    return DialogAddCopy(source, pOut, [this](Ptr<DialogBranch>* out) { return CreateResBranch(out); });
}

// The empty name is only a placeholder, as the assignment from the source follows at once. The
// item is not entered in mSoloItems or in a branch; that is left to the caller.
int DialogResource::AddResItem(const Ptr<DialogItem>& source, Ptr<DialogItem>* pOut) {
    return DialogAddCopy(source, pOut, [this](Ptr<DialogItem>* out) { return CreateResItem(out, String()); });
}

int DialogResource::AddResExchange(const Ptr<DialogExchange>& source, Ptr<DialogExchange>* pOut) {
    return DialogAddCopy(source, pOut, [this](Ptr<DialogExchange>* out) { return CreateResExchange(out); });
}

int DialogResource::AddResLine(const Ptr<DialogLine>& source, Ptr<DialogLine>* pOut) {
    return DialogAddCopy(source, pOut, [this](Ptr<DialogLine>* out) { return AddNewLine(out); });
}

int DialogResource::AddResText(const Ptr<DialogText>& source, Ptr<DialogText>* pOut) {
    return DialogAddCopy(source, pOut, [this](Ptr<DialogText>* out) { return CreateResText(out, String()); });
}

// The name has to be found before the item is made, because CreateResItem takes it as an argument.
int DialogResource::AddSoloItem(Ptr<DialogItem>* pOut) {
    const String name = DialogFirstFreeName("item ", mSoloItems.GetSize(),
                                            [this](const String& each) { return bool(FindSoloItem(each, false)); });
    Ptr<DialogItem> item;
    const int id = CreateResItem(&item, name);
    // An id of 0 means that no item was made, and it must not enter the ordered list, whose
    // entries are used as ids.
    if (id != 0)
        mSoloItems.AddElement(id);
    if (pOut != nullptr)
        *pOut = item;
    return id;
}

// Works like AddSoloItem, but checks candidates against the texts alone, so item and text numbers
// run independently.
int DialogResource::AddText(Ptr<DialogText>* pOut) {
    const String name =
        DialogFirstFreeName("text ", mTexts.GetSize(), [this](const String& each) { return bool(FindText(each)); });
    Ptr<DialogText> text;
    const int id = CreateResText(&text, name);
    if (id != 0)
        mTexts.AddElement(id);
    if (pOut != nullptr)
        *pOut = text;
    return id;
}

int DialogResource::AddDialogCopy(Ptr<DialogDialog>* pOut, const Ptr<DialogDialog>& source) {
    // Cleared first so that each early return leaves the caller with a null Ptr. For the same
    // reason pOut must not point at the Ptr passed as source: the source would be null before it
    // is read.
    if (pOut != nullptr)
        *pOut = Ptr<DialogDialog>();
    if (!source)
        return 0;
    // Chosen before the copy is listed, so the new dialog cannot clash with itself.
    const String name = DialogPostfixedName(source->mName, mDialogs.GetSize(),
                                            [this](const String& each) { return bool(FindDialog(each)); });
    Ptr<DialogDialog> dialog;
    const int id = AddResDialog(source, &dialog);
    if (id == 0)
        return 0;
    mDialogs.AddElement(id);
    // Set after AddResDialog, so that the chosen name stands whatever the assignment from the
    // source wrote.
    dialog->mName = name;
    if (pOut != nullptr)
        *pOut = dialog;
    return id;
}

int DialogResource::AddSoloItemCopy(Ptr<DialogItem>* pOut, const Ptr<DialogItem>& source) {
    if (pOut != nullptr)
        *pOut = Ptr<DialogItem>();
    if (!source)
        return 0;
    String name = source->mName;
    // With the preference off the copy keeps the source's name, and two solo items may then share
    // it. The bound passed below counts all items of the resource, not just the solo ones; it only
    // limits the tries, so a larger value does not change which free name is found first.
    if (DialogNamingPreference("Dialog - Postfix Solo Items"))
        name = DialogPostfixedName(source->mName, static_cast<int>(mResItems.size()),
                                   [this](const String& each) { return bool(FindSoloItem(each, false)); });
    Ptr<DialogItem> item;
    const int id = AddResItem(source, &item);
    if (id == 0)
        return 0;
    mSoloItems.AddElement(id);
    item->mName = name;
    if (pOut != nullptr)
        *pOut = item;
    return id;
}

// Follows the same order as AddSoloItemCopy: clear the output, choose the name, copy, list,
// rename. The preference key is a separate one, so texts and solo items can be set differently.
int DialogResource::AddTextCopy(Ptr<DialogText>* pOut, const Ptr<DialogText>& source) {
    if (pOut != nullptr)
        *pOut = Ptr<DialogText>();
    if (!source)
        return 0;
    String name = source->mName;
    if (DialogNamingPreference("Dialog - Postfix Text Items"))
        name = DialogPostfixedName(source->mName, mTexts.GetSize(),
                                   [this](const String& each) { return bool(FindText(each)); });
    Ptr<DialogText> text;
    const int id = AddResText(source, &text);
    if (id == 0)
        return 0;
    mTexts.AddElement(id);
    text->mName = name;
    if (pOut != nullptr)
        *pOut = text;
    return id;
}

// Removal goes through the id, so the name is first resolved to an element and the element to its
// id. A name that matches nothing leaves the resource unchanged.
void DialogResource::RemoveDialog(const String& name) {
    if (Ptr<DialogDialog> dialog = FindDialog(name))
        RemoveResDialog(GetResDialogID(dialog.Get()));
}

void DialogResource::RemoveDialogByUID(uint32_t uid) {
    if (Ptr<DialogDialog> dialog = GetResDialogByUID(uid))
        RemoveResDialog(GetResDialogID(dialog.Get()));
}

void DialogResource::RemoveSoloItem(const String& name) {
    if (Ptr<DialogItem> item = FindSoloItem(name, false))
        RemoveResItem(GetResItemID(item.Get()));
}

void DialogResource::RemoveSoloItemByUID(uint32_t uid) {
    if (Ptr<DialogItem> item = GetResItemByUID(uid))
        RemoveResItem(GetResItemID(item.Get()));
}

void DialogResource::RemoveText(const String& name) {
    if (Ptr<DialogText> text = FindText(name))
        RemoveResText(FindTextID(text.Get()));
}

// False both for an item without an id and when DialogMoveInList reports no move, so callers can't
// tell the two apart.
bool DialogResource::MoveSoloItem(const DialogItem* item, bool up) {
    const int id = GetResItemID(item);
    return id != 0 && DialogMoveInList(mSoloItems, id, up) > 0;
}

bool DialogResource::MoveText(const DialogText* text, bool up) {
    const int id = FindTextID(text);
    return id != 0 && DialogMoveInList(mTexts, id, up) > 0;
}

Ptr<DialogDialog> DialogResource::FindDialogByTaskID(uint32_t taskID) const {
    return DialogFindByTaskID(mResDialogs, taskID);
}

Ptr<DialogItem> DialogResource::FindItemByTaskID(uint32_t taskID) const {
    return DialogFindByTaskID(mResItems, taskID);
}

int DialogResource::NextChoreID() {
    // The counter holds the last id given out: at 7 the call stores and returns 8. Wrapping from
    // INT32_MAX to 1 avoids signed overflow, but ids may repeat from then on.
    miNextChoreID = miNextChoreID == INT32_MAX ? 1 : miNextChoreID + 1;
    return miNextChoreID;
}

String DialogResource::ReplaceFirst(const String& text, const String& search, const String& replacement) {
    // An empty search text would be found at position 0 and put the replacement in front of the
    // text, so it counts as not found.
    const size_t at = search.empty() ? String::npos : text.find(search);
    if (at == String::npos)
        return text;
    String replaced = text;
    replaced.replace(at, search.size(), replacement);
    return replaced;
}
