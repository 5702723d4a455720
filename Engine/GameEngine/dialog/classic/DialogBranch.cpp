/*
 * Keeps a dialog branch as three lists of item ids (enter, exit and normal), while the items
 * themselves live in the owning resource and are looked up there by id. Adding or removing an item
 * therefore touches both sides: the list and the resource. Access by role goes through
 * GetItemList, whose null answer rejects an unknown role. Without an owner no id can be resolved,
 * so item lookups come back empty. The reflection part describes the members for storage, moves
 * the single items of older data into the lists after a read, and lets a collect request descend
 * into the items.
 */
#include "dialog/classic/DialogBranch.h"

#include <utility>

#include "core/text/TextConstants.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogResource.h"
#include "engine/GameEngine.h"
#include "meta/containers/DArrayDescription.h"
#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// Older data names one enter and one exit item: on reading they join their lists.
void DialogBranchAdoptSingleItem(MetaStream* stream, int32_t& single, DArray<int>& list) {
    // Zero stands for "no item", so data that never used the single field passes through without
    // being marked as converted.
    if (single == 0)
        return;
    DialogAddUniqueID(list, single);
    // Clearing the field completes the move: with 7 stored as the single enter item, 7 goes to the
    // list and the field becomes 0, so a later save and read does not adopt it again.
    single = 0;
    stream->AddFlags(eMetaStreamFlag_Converted);
}

// Runs the default serialization first, because the single ids and the lists must hold the stored
// values before they can be merged.
int DialogBranchSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // A write must leave the branch as it is, and after a failed read the members may be only
    // partly filled, so neither case converts anything.
    if (result != eMetaOp_Succeed || stream->GetMode() == eMetaStream_Write)
        return result;
    auto& branch = *static_cast<DialogBranch*>(pObj);
    DialogBranchAdoptSingleItem(stream, branch.mEnterItemID, branch.mEnterItems);
    DialogBranchAdoptSingleItem(stream, branch.mExitItemID, branch.mExitItems);
    return result;
}

// 4: branches declare nothing more.
int DialogBranchDeclareSupport(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

// 28: the branch itself or its members; with bit 0 of the request's flags (follow owned
// elements) then every item of the normal, the enter and the exit list, in that order.
int DialogBranchCollectByType(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                              void* pUserData) {
    // The cast relies on this operation being registered for DialogBranch alone, in
    // DialogBranchDescribe.
    auto& branch = *static_cast<DialogBranch*>(pObj);
    Meta_GetDefaultOperation(eMetaOperation_CollectByType)(pObj, pClassDesc, pMember, pUserData);
    auto* request = static_cast<CollectRequest*>(pUserData);
    // Item ids mean something only to the owner, so a branch without one is collected without its
    // items.
    if (request == nullptr || (request->GetFlags() & 0x1) == 0 || branch.GetOwner() == nullptr)
        return eMetaOp_Succeed;
    // An id whose item no longer resolves is skipped. The same request is handed on, so the items'
    // results join those of the branch.
    for (const DArray<int>* list : {&branch.mItems, &branch.mEnterItems, &branch.mExitItems})
        for (int id : *list)
            if (Ptr<DialogItem> item = branch.GetOwner()->GetResItem(id))
                Meta_RunOperation(eMetaOperation_CollectByType, item.Get(), GetTypeDescription<DialogItem>(), nullptr,
                                  pUserData);
    return eMetaOp_Succeed;
}

// The preference new branches take mPersistBGChore from; true without preferences or key.
bool DialogBranchDefaultPersistBGChore() {
    Handle<PropertySet>* prefs = GameEngine::GetPreferences();
    // The handle is asked for its object only after its object info is known to exist; each
    // missing step ends in a null set.
    PropertySet* set = prefs != nullptr && prefs->GetHandleObjectInfo() != nullptr ? prefs->GetObject() : nullptr;
    const bool* persist =
        set != nullptr ? set->GetKeyValue<bool>(Symbol(kDefaultBranchBackgroundChorePersistAcrossJumps), true) : nullptr;
    // Only a key that is present and false turns the setting off.
    return persist == nullptr || *persist;
}

// Fills the class description with the stored members and three operations. The records are static
// so that they outlive this call. Their array sizes match the entries below, ten members and three
// operations, so a new entry needs a larger array as well as its own Add call.
void DialogBranchDescribe(MetaClassDescription* desc) {
    using B = DialogBranch;
    static MetaMemberRecord sMembers[10];
    static MetaOperationEntry sOperations[3];
    desc->mpLifecycle = &DialogElementLifecycle<B>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_DialogBase", MetaBaseClassOffset<B, DialogBase>(),
                GetTypeDescription<DialogBase>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(B, mName), GetTypeDescription<String>());
    members.Add(sMembers[2], "mItems", KV_META_OFFSET_OF(B, mItems), GetTypeDescription<DArray<int>>());
    // The two single ids stay described although the lists replace them, since otherwise the
    // values of older data would not reach DialogBranchSerialize.
    members.Add(sMembers[3], "mEnterItemID", KV_META_OFFSET_OF(B, mEnterItemID), GetTypeDescription<int32_t>());
    members.Add(sMembers[4], "mExitItemID", KV_META_OFFSET_OF(B, mExitItemID), GetTypeDescription<int32_t>());
    members.Add(sMembers[5], "mEnterItems", KV_META_OFFSET_OF(B, mEnterItems), GetTypeDescription<DArray<int>>());
    members.Add(sMembers[6], "mExitItems", KV_META_OFFSET_OF(B, mExitItems), GetTypeDescription<DArray<int>>());
    members.Add(sMembers[7], "mEnterScript", KV_META_OFFSET_OF(B, mEnterScript), GetTypeDescription<String>());
    members.Add(sMembers[8], "mExitScript", KV_META_OFFSET_OF(B, mExitScript), GetTypeDescription<String>());
    members.Add(sMembers[9], "mPersistBGChore", KV_META_OFFSET_OF(B, mPersistBGChore), GetTypeDescription<bool>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_DeclareSupport, &DialogBranchDeclareSupport);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_Serialize, &DialogBranchSerialize);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_CollectByType, &DialogBranchCollectByType);
}

}  // namespace

DialogBranch::DialogBranch(DialogResource* owner) : DialogBase(owner) {
    mDialogElemType = eBranch;
    // The preference is read once, here; changing it later does not alter branches that already
    // exist. The default constructor does not consult it and keeps the member's initial value,
    // true.
    mPersistBGChore = DialogBranchDefaultPersistBGChore();
}

// The base takes the source's owner before CopyFrom runs, because CopyFrom needs an owner to
// create the copied items in. The new branch's lists are still empty, so its RemoveChildren step
// removes nothing.
DialogBranch::DialogBranch(const DialogBranch& other) : DialogBase(other.mpOwner) {
    mDialogElemType = eBranch;
    CopyFrom(other);
}

DialogBranch& DialogBranch::operator=(const DialogBranch& other) {
    // CopyFrom starts by removing this branch's items, so assigning a branch to itself would
    // destroy the items it is about to copy.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void DialogBranch::CopyFrom(const DialogBranch& other) {
    RemoveChildren();
    CopyBase(other);
    mName = other.mName;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mPersistBGChore = other.mPersistBGChore;
    // Copying items needs both resources, one to read from and one to create in. If either is
    // missing, only the plain fields above are taken over.
    if (mpOwner == nullptr || other.mpOwner == nullptr)
        return;
    // Each source list is paired with the same list here, so a copied item keeps its role. The
    // array order is also the order in which the new items are created.
    const std::pair<const DArray<int>*, DArray<int>*> lists[] = {
        {&other.mEnterItems, &mEnterItems}, {&other.mExitItems, &mExitItems}, {&other.mItems, &mItems}};
    for (const auto& [from, to] : lists)
        for (int id : *from) {
            Ptr<DialogItem> source = other.mpOwner->GetResItem(id);
            Ptr<DialogItem> copy;
            // A listed id without an item, or an item the resource cannot create, is left out and
            // the copy goes on; the result can then hold fewer items than the source.
            if (!source || mpOwner->CreateResItem(&copy, String()) == 0)
                continue;
            *copy = *source;
            // Set after the assignment, so that the copy ends up under this branch whatever parent
            // the assignment carried over.
            copy->SetParentUID(mUID);
            // The list gets the id of the new item, not the source's id, so the two branches never
            // share an item through this copy.
            to->AddElement(mpOwner->GetResItemID(copy.Get()));
        }
}

DArray<int>* DialogBranch::GetItemList(int role) {
    // Reuses the const overload so the role mapping exists once. Casting const away is sound
    // because this overload runs only on a non-const branch.
    return const_cast<DArray<int>*>(static_cast<const DialogBranch*>(this)->GetItemList(role));
}

const DArray<int>* DialogBranch::GetItemList(int role) const {
    switch (role) {
        case eRoleEnter: return &mEnterItems;
        case eRoleExit: return &mExitItems;
        case eRoleNormal: return &mItems;
        default: return nullptr;
    }
}

// An empty result can mean an unknown role, a missing owner, an index outside the list, or an id
// that no longer resolves.
Ptr<DialogItem> DialogBranch::GetItem(int role, int index) const {
    const DArray<int>* list = GetItemList(role);
    if (list == nullptr || mpOwner == nullptr || index < 0 || index >= list->GetSize())
        return Ptr<DialogItem>();
    return mpOwner->GetResItem((*list)[index]);
}

int DialogBranch::IndexOfItem(int role, const DialogItem* item) const {
    const DArray<int>* list = GetItemList(role);
    if (list == nullptr || mpOwner == nullptr || item == nullptr)
        return -1;
    // Compares objects, not names. An id that does not resolve yields null, which cannot match
    // because a null item was turned away above.
    for (int i = 0; i < list->GetSize(); ++i)
        if (mpOwner->GetResItem((*list)[i]).Get() == item)
            return i;
    return -1;
}

bool DialogBranch::RemoveItemAt(int role, int index) {
    DArray<int>* list = GetItemList(role);
    if (list == nullptr || index < 0 || index >= list->GetSize())
        return false;
    // The id must be read before the list shrinks: removing index 1 from [5, 8, 9] leaves [5, 9],
    // where index 1 already names another item.
    const int id = (*list)[index];
    DialogRemoveAt(*list, index);
    // Without an owner there is no item to remove, but the id has left the list, so the call still
    // counts as a success.
    if (mpOwner != nullptr)
        mpOwner->RemoveResItem(id);
    return true;
}

bool DialogBranch::RemoveItem(int role, const DialogItem* item) {
    const int at = IndexOfItem(role, item);
    return at >= 0 && RemoveItemAt(role, at);
}

bool DialogBranch::PopItem(int role) {
    const DArray<int>* list = GetItemList(role);
    // The empty check keeps the index from becoming -1.
    return list != nullptr && !list->IsEmpty() && RemoveItemAt(role, list->GetSize() - 1);
}

Ptr<DialogItem> DialogBranch::FindItemByName(int role, const String& name) const {
    const DArray<int>* list = GetItemList(role);
    if (list == nullptr || mpOwner == nullptr)
        return Ptr<DialogItem>();
    for (int id : *list)
        if (Ptr<DialogItem> item = mpOwner->GetResItem(id); item && item->mName.EqualsNoCase(name))
            return item;
    return Ptr<DialogItem>();
}

// Picks the name first, then creates the item, and lists its id only once creation has worked.
// With "item 1" and "item 3" in the normal list, n = 1 is taken and n = 2 is free, so the new item
// is "item 2". Only the list of this role is searched.
Ptr<DialogItem> DialogBranch::AddItem(int role) {
    DArray<int>* list = GetItemList(role);
    if (list == nullptr || mpOwner == nullptr)
        return Ptr<DialogItem>();
    const char* prefix = role == eRoleEnter ? "Enter " : role == eRoleExit ? "Exit " : "item ";
    // One more candidate than the list has items is always free.
    String name;
    for (int n = 1; n <= list->GetSize() + 1; ++n) {
        name = String::Format("%s%d", prefix, n);
        if (!FindItemByName(role, name))
            break;
    }
    Ptr<DialogItem> item;
    const int id = mpOwner->CreateResItem(&item, name);
    // Id 0 means that nothing was created, so the list is left untouched.
    if (id == 0)
        return Ptr<DialogItem>();
    item->SetParentUID(mUID);
    list->AddElement(id);
    return item;
}

// Settles the name, lets AddItem make and list a new item, then overwrites that item with the
// source's contents. The source may belong to another list or branch, since only its contents and
// name are used.
Ptr<DialogItem> DialogBranch::DuplicateItem(const Ptr<DialogItem>& source, int role) {
    if (!source || GetItemList(role) == nullptr)
        return Ptr<DialogItem>();
    // Looks in all three lists, unlike AddItem, so a duplicate does not share its name with an
    // item of another role in this branch.
    const auto taken = [this](const String& candidate) {
        return FindItemByName(eRoleNormal, candidate) || FindItemByName(eRoleEnter, candidate) ||
               FindItemByName(eRoleExit, candidate);
    };
    String name = source->mName;
    // One more numbered candidate than there are items, which is enough for a free one. If "Hello"
    // and "Hello1" exist, a copy of "Hello" tries both and becomes "Hello2".
    const int limit = mItems.GetSize() + mEnterItems.GetSize() + mExitItems.GetSize() + 1;
    for (int b = 1; taken(name) && b <= limit; ++b)
        name = source->mName + String::Format("%d", b);
    Ptr<DialogItem> item = AddItem(role);
    if (!item)
        return Ptr<DialogItem>();
    // The assignment may replace the parent and name that the new item was given, so the parent is
    // saved here and both are set again afterwards.
    const uint32_t parent = item->GetParentUID();
    *item = *source;
    item->SetParentUID(parent);
    item->mName = name;
    return item;
}

int DialogBranch::GetItemRole(const DialogItem* item) const {
    const int id = mpOwner != nullptr && item != nullptr ? mpOwner->GetResItemID(item) : 0;
    if (DialogListsID(mEnterItems, id))
        return eRoleEnter;
    if (DialogListsID(mExitItems, id))
        return eRoleExit;
    // Also the answer for an item that is in no list, or when there is no owner, so "normal" does
    // not prove that the branch holds the item.
    return eRoleNormal;
}

bool DialogBranch::RemoveItemAnywhere(const DialogItem* item) {
    const int id = mpOwner != nullptr && item != nullptr ? mpOwner->GetResItemID(item) : 0;
    // Stops at the first list that holds the id, so the item leaves the resource once.
    for (DArray<int>* list : {&mItems, &mEnterItems, &mExitItems})
        if (id != 0 && DialogListsID(*list, id)) {
            DialogRemoveID(*list, id);
            mpOwner->RemoveResItem(id);
            return true;
        }
    return false;
}

// The id is not stored in the branch; the resource finds it by the branch's address. 0 stands for
// no owner.
int DialogBranch::GetID() const { return mpOwner != nullptr ? mpOwner->GetResBranchID(this) : 0; }

bool DialogBranch::ListsItem(int itemID) const {
    return DialogListsID(mItems, itemID) || DialogListsID(mEnterItems, itemID) || DialogListsID(mExitItems, itemID);
}

// One invalid item makes the branch invalid, but the loop goes on so that the remaining items are
// checked too. An id without an item does not count against it.
bool DialogBranch::IsValid() const {
    bool valid = DialogBase::IsValid();
    for (const DArray<int>* list : {&mEnterItems, &mExitItems, &mItems})
        for (int id : *list) {
            Ptr<DialogItem> item = mpOwner != nullptr ? mpOwner->GetResItem(id) : Ptr<DialogItem>();
            if (item && !item->IsValid())
                valid = false;
        }
    return valid;
}

void DialogBranch::UpdateParentIDs() {
    if (mpOwner == nullptr)
        return;
    for (const DArray<int>* list : {&mItems, &mEnterItems, &mExitItems})
        for (int id : *list)
            if (Ptr<DialogItem> item = mpOwner->GetResItem(id)) {
                // The item gets its parent first, then passes the update on to its own children.
                item->SetParentUID(mUID);
                item->UpdateParentIDs();
            }
}

void DialogBranch::RemoveChildren() {
    if (mpOwner == nullptr)
        return;
    for (DArray<int>* list : {&mItems, &mEnterItems, &mExitItems}) {
        // The ids are copied because the list is cleared before the items go; while the resource
        // removes them, the branch no longer names them.
        const DArray<int> items = *list;
        list->Clear();
        for (int id : items)
            mpOwner->RemoveResItem(id);
    }
}

// The branch reports nothing of its own here, so without recursion the call has no effect. Items
// are visited in the order enter, exit, normal.
void DialogBranch::VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const {
    if (!recurse || mpOwner == nullptr)
        return;
    for (const DArray<int>* list : {&mEnterItems, &mExitItems, &mItems})
        for (int id : *list)
            if (Ptr<DialogItem> item = mpOwner->GetResItem(id))
                item->VisitLangResIDs(ids, skipTexts, true);
}

// An id listed twice moves in the first list (normal, enter, exit) where it has a neighbour.
bool DialogBranch::MoveChild(int id, bool up) {
    // The result says whether the branch lists the id, not whether it moved: the first item of a
    // list asked to go up stays put and still gives true.
    if (mpOwner == nullptr || !ListsItem(id))
        return false;
    for (DArray<int>* list : {&mItems, &mEnterItems, &mExitItems})
        if (DialogMoveInList(*list, id, up) > 0)
            break;
    return true;
}

MetaClassDescription* DialogBranch::GetMetaClassDescription() const { return GetTypeDescription<DialogBranch>(); }

MetaClassDescription* MetaTypeDescriptor<DialogBranch>::Get() {
    return MetaBuildDescription<DialogBranch>(&DialogBranchDescribe);
}

Handle<PropertySet> DialogBranch::GetDefaultProps() { return FindDefaultProps(kDefaultPropsName); }

Handle<PropertySet> DialogBranch::CreateDefaultProps() {
    return RegisterDefaultProps(kDefaultPropsName, new PropertySet());
}
