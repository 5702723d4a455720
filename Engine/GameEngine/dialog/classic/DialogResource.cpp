/*
 * Holds, loads, saves and edits the elements of a classic dialog resource. Six ordered maps own
 * them, one map per kind, and parents name children by id in lists, so a removal has to clean both
 * the map and the lists. Creation goes through one id allocator and one template; removal goes
 * through one template that takes the children along. Reading runs the member pass, six checked
 * counts and the elements of each kind, then drops ids without an element and elements without a
 * parent. The finish pass is a separate operation.
 */
#include "dialog/classic/DialogResource.h"

#include "engine/GameEngine.h"
#include "core/console/ConsoleBase.h"
#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogDialog.h"
#include "dialog/classic/DialogExchange.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogLine.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/containers/DArrayDescription.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/propertyset/PropertySet.h"
#include "script/rules/Rules.h"

namespace {

// The fewest stored bytes one element takes: its id and at least one byte of itself.
constexpr uint64_t kDialogElementMinBytes = 5;

template <class T>
Ptr<T> DialogMapGet(const Map<int, Ptr<T>>& map, int id) {
    auto it = map.find(id);
    return it != map.end() ? it->second : Ptr<T>();
}

// Reverse lookup by address, a linear walk. AllocateID hands out ids from 1 up, which leaves 0
// free to mean that the element is null or not held here.
template <class T>
int DialogMapKeyOf(const Map<int, Ptr<T>>& map, const T* element) {
    if (element == nullptr)
        return 0;
    for (const auto& [id, value] : map)
        if (value.Get() == element)
            return id;
    return 0;
}

// Uids are not keys, so this is a linear search. Should two elements of a kind share a uid, the
// one with the lower id answers, since the map runs in ascending id order.
template <class T>
Ptr<T> DialogMapByUID(const Map<int, Ptr<T>>& map, uint32_t uid) {
    for (const auto& [id, value] : map)
        if (value && value->mUID == uid)
            return value;
    return Ptr<T>();
}

// Elements are freed by an explicit delete, so a Ptr taken from this map earlier must not be used
// afterwards. Children are not removed one by one, because Clear empties all six maps.
template <class T>
void DialogMapDeleteAll(Map<int, Ptr<T>>& map) {
    for (auto& [id, value] : map)
        delete value.Get();
    map.clear();
}

// The element under `id` leaves the map with its children and is deleted.
template <class T>
bool DialogMapRemove(Map<int, Ptr<T>>& map, int id) {
    auto it = map.find(id);
    if (it == map.end())
        return false;
    T* element = it->second.Get();
    // The entry goes first: while RemoveChildren and the destructor run, lookups by this id and
    // walks over the map no longer meet the dying element.
    map.erase(it);
    if (element != nullptr) {
        element->RemoveChildren();
        delete element;
    }
    return true;
}

// Turns a list position into an id and the id into an element through the getter passed in. With a
// list of 4, 9, position 1 gives element 9; positions 2 and -1 give a null Ptr, as does an id the
// map lacks.
template <class T>
Ptr<T> DialogListGet(const DialogResource& resource, const DArray<int>& list, int position,
                     Ptr<T> (DialogResource::*get)(int) const) {
    if (position < 0 || position >= list.GetSize())
        return Ptr<T>();
    return (resource.*get)(list[position]);
}

// Keeps the ids of `list` that `keep` accepts, in order.
template <class Keep>
void DialogFilterIDs(DArray<int>& list, Keep keep) {
    DArray<int> kept;
    for (int id : list)
        if (keep(id))
            kept.AddElement(id);
    // Filtering only drops entries, so equal sizes mean equal lists and the assignment can be
    // skipped.
    if (kept.GetSize() != list.GetSize())
        list = kept;
}

// Takes a snapshot of the ids, so that a caller can remove entries from the map while going
// through them.
template <class T>
void DialogCollectIDs(const Map<int, Ptr<T>>& map, DArray<int>& out) {
    for (const auto& [id, value] : map)
        out.AddElement(id);
}

// One kind's ids and elements. Writing goes in map order; reading makes each element, reads
// it and stores it under its id; of a repeated id the later element keeps the entry (the one
// displaced is deleted). An element that fails refuses the read.
template <class T>
bool DialogSerializeKind(DialogResource& resource, Map<int, Ptr<T>>& map, int32_t count, MetaStream* stream,
                         const char* kind) {
    MetaClassDescription* type = GetTypeDescription<T>();
    if (MetaIsWriting(stream)) {
        bool done = true;
        // All ids go out before the first element: a map holding 2 and 5 is stored as 2, 5,
        // element 2, element 5. The reading half below depends on that order.
        for (auto& [id, value] : map) {
            int32_t key = id;
            // The call stands left of the && so that it runs even after an earlier failure, which
            // the result still keeps.
            done = stream->SerializeInt32(&key) && done;
        }
        for (auto& [id, value] : map)
            done = Meta_Serialize(stream, value.Get()) == eMetaOp_Succeed && done;
        (void)type;
        return done;
    }
    // The caller has already rejected negative counts. Ids are gathered in a list first because
    // the elements they belong to follow only after the last id.
    DArray<int> ids;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!stream->SerializeInt32(&id))
            return false;
        ids.AddElement(id);
    }
    for (int id : ids) {
        auto* element = new T();
        element->SetOwner(&resource);
        // Either sign of trouble counts, a failed status or a read error on the stream. This
        // element is not in the map yet, so it is deleted here; those stored before it are left
        // for the caller to clear.
        if (Meta_Serialize(stream, element) != eMetaOp_Succeed || stream->HasReadError()) {
            ConsoleBase::Get().PrintfAt(0, "Dialog System", "Dialog resource: %s %d cannot be read\n", kind, id);
            delete element;
            return false;
        }
        element->SetOwner(&resource);
        // An existing entry is not overwritten by insert. For the ids 3, 3 the second insert
        // reports added as false, the first element is deleted and the second takes its place.
        auto [entry, added] = map.insert({id, Ptr<T>(element)});
        if (!added) {
            delete entry->second.Get();
            entry->second = Ptr<T>(element);
        }
    }
    return true;
}

// A type that registered its own finish operation gets that one; otherwise the general
// MetaOperation_SerializeFinish runs with the same arguments.
template <class T>
void DialogFinishKind(Map<int, Ptr<T>>& map, MetaStream* stream) {
    MetaClassDescription* type = GetTypeDescription<T>();
    MetaOperation op = type->FindOperation(eMetaOperation_SerializeFinish);
    for (auto& [id, value] : map)
        (op != nullptr ? op : &MetaOperation_SerializeFinish)(value.Get(), type, nullptr, stream);
}

template <class T>
void DialogUpdateRuleNames(Map<int, Ptr<T>>& map) {
    for (auto& [id, value] : map)
        if (value && value->HasRule())
            value->UpdateRuleName();
}

// Lines are written without their rules.
void DialogStripLineRules(DialogResource& resource) {
    // Works on the lines in memory, not on copies: the rule object stays with its line, with its
    // groups cleared.
    for (auto& [id, line] : resource.mResLines)
        if (line && line->HasRule())
            line->GetRule()->ClearGroups();
}

// The lists name only elements that exist: callers index them as valid.
void DialogDropAbsentIDs(DialogResource& resource) {
    auto& r = resource;
    DialogFilterIDs(r.mDialogs, [&](int id) { return r.mResDialogs.count(id) != 0; });
    DialogFilterIDs(r.mSoloItems, [&](int id) { return r.mResItems.count(id) != 0; });
    DialogFilterIDs(r.mTexts, [&](int id) { return r.mResTexts.count(id) != 0; });
    const auto hasBranch = [&](int id) { return r.mResBranches.count(id) != 0; };
    const auto hasItem = [&](int id) { return r.mResItems.count(id) != 0; };
    const auto hasExchange = [&](int id) { return r.mResExchanges.count(id) != 0; };
    for (auto& [id, dialog] : r.mResDialogs)
        DialogFilterIDs(dialog->mBranches, hasBranch);
    for (auto& [id, branch] : r.mResBranches) {
        DialogFilterIDs(branch->mItems, hasItem);
        DialogFilterIDs(branch->mEnterItems, hasItem);
        DialogFilterIDs(branch->mExitItems, hasItem);
    }
    for (auto& [id, item] : r.mResItems)
        DialogFilterIDs(item->mExchanges, hasExchange);
    for (auto& [id, exchange] : r.mResExchanges) {
        DArray<DialogExchange::ExchangeElem> kept;
        // Only line entries have their mID checked against the lines; entries of other types pass
        // through whatever their mID is.
        for (const DialogExchange::ExchangeElem& elem : exchange->mElems)
            if (elem.mType != DialogExchange::eElemLine || r.mResLines.count(elem.mID) != 0)
                kept.AddElement(elem);
        if (kept.GetSize() != exchange->mElems.GetSize())
            exchange->mElems = kept;
    }
}

// The order matters. Lists are first rid of ids without an element, then RemoveOrphans deletes
// what the lists do not reach, and parent ids and rule names are updated only for what is left.
void DialogAfterLoad(DialogResource& resource) {
    DialogDropAbsentIDs(resource);
    resource.RemoveOrphans();
    for (int id : resource.mDialogs)
        if (Ptr<DialogDialog> dialog = resource.GetResDialog(id))
            dialog->UpdateParentIDs();
    for (int id : resource.mSoloItems)
        if (Ptr<DialogItem> item = resource.GetResItem(id))
            item->UpdateParentIDs();
    DialogUpdateRuleNames(resource.mResDialogs);
    DialogUpdateRuleNames(resource.mResBranches);
    DialogUpdateRuleNames(resource.mResItems);
    DialogUpdateRuleNames(resource.mResExchanges);
    DialogUpdateRuleNames(resource.mResLines);
    DialogUpdateRuleNames(resource.mResTexts);
}

// 74: the members, six counts, then per kind the ids and the elements. A damaged resource
// fails with a console message and keeps no element.
int DialogResourceSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                            void* pUserData) {
    auto& r = *static_cast<DialogResource*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    const bool writing = MetaIsWriting(stream);
    if (writing)
        DialogStripLineRules(r);
    const int members = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return members;
    // When writing, these sizes are what is stored; when reading, the loop below overwrites them
    // with the stored numbers. Their order is part of the stored form.
    int32_t counts[6] = {static_cast<int32_t>(r.mResDialogs.size()),   static_cast<int32_t>(r.mResBranches.size()),
                         static_cast<int32_t>(r.mResItems.size()),     static_cast<int32_t>(r.mResExchanges.size()),
                         static_cast<int32_t>(r.mResLines.size()),     static_cast<int32_t>(r.mResTexts.size())};
    bool done = true;
    for (int32_t& count : counts)
        done = stream->SerializeInt32(&count) && done;
    if (!writing) {
        // Summed in 64 bits: six counts of 2147483647 make 12884901882, more than an int32 holds.
        // Each count is also tested by itself, since -5 and 10 would add up to a harmless looking
        // 5.
        int64_t total = 0;
        for (int32_t count : counts) {
            done = done && count >= 0;
            total += count;
        }
        // Checked before any element is allocated, so a total too large for the stream is refused
        // early. At 5 bytes or more per element, a total of 1000 needs at least 5000 bytes.
        if (!done || !MetaCountFits(stream, total, kDialogElementMinBytes, "dialog resource elements")) {
            ConsoleBase::Get().PrintfAt(0, "Dialog System", "Dialog resource '%s': damaged element counts\n",
                                        r.mName.c_str());
            return eMetaOp_Fail;
        }
    }
    // Here done stands on the left, so the first kind that fails keeps the following ones from
    // being touched. Counts and kinds pair up by position.
    done = done && DialogSerializeKind(r, r.mResDialogs, counts[0], stream, "dialog");
    done = done && DialogSerializeKind(r, r.mResBranches, counts[1], stream, "branch");
    done = done && DialogSerializeKind(r, r.mResItems, counts[2], stream, "item");
    done = done && DialogSerializeKind(r, r.mResExchanges, counts[3], stream, "exchange");
    done = done && DialogSerializeKind(r, r.mResLines, counts[4], stream, "line");
    done = done && DialogSerializeKind(r, r.mResTexts, counts[5], stream, "text");
    if (writing)
        return done ? eMetaOp_Succeed : eMetaOp_Fail;
    // Kinds read before the failure have already filled their maps, and Clear deletes those
    // elements again. The members read earlier, such as the id lists, keep their values.
    if (!done || stream->HasReadError()) {
        r.Clear();
        return eMetaOp_Fail;
    }
    DialogAfterLoad(r);
    return eMetaOp_Succeed;
}

// 75: the members' second pass; on reading, every element's.
int DialogResourceSerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                  void* pUserData) {
    auto& r = *static_cast<DialogResource*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    // Elements get their finish pass here only on reading. It walks the maps that
    // DialogResourceSerialize fills, so it has to run after that operation.
    if (!MetaIsWriting(stream)) {
        DialogFinishKind(r.mResDialogs, stream);
        DialogFinishKind(r.mResBranches, stream);
        DialogFinishKind(r.mResItems, stream);
        DialogFinishKind(r.mResExchanges, stream);
        DialogFinishKind(r.mResLines, stream);
        DialogFinishKind(r.mResTexts, stream);
    }
    return eMetaOp_Succeed;
}

// Here pUserData is a String with the new name; null leaves the name alone and still succeeds.
// Since mName is not among the described members, reading the stored members does not fill it.
int DialogResourceSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData != nullptr)
        static_cast<DialogResource*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

int DialogResourceDone(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

// Each element runs under the description of its own type, and pUserData is handed on unchanged,
// so all elements share one collector.
template <class T>
void DialogCollectInKind(const Map<int, Ptr<T>>& map, void* pUserData) {
    for (const auto& [id, element] : map)
        Meta_RunOperation(eMetaOperation_CollectByType, element.Get(), GetTypeDescription<T>(), nullptr, pUserData);
}

// 28: the resource's own members, then every element of the six maps in kind order.
int DialogResourceCollectByType(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                void* pUserData) {
    auto& resource = *static_cast<DialogResource*>(pObj);
    Meta_GetDefaultOperation(eMetaOperation_CollectByType)(pObj, pClassDesc, pMember, pUserData);
    DialogCollectInKind(resource.mResDialogs, pUserData);
    DialogCollectInKind(resource.mResBranches, pUserData);
    DialogCollectInKind(resource.mResItems, pUserData);
    DialogCollectInKind(resource.mResExchanges, pUserData);
    DialogCollectInKind(resource.mResLines, pUserData);
    DialogCollectInKind(resource.mResTexts, pUserData);
    return eMetaOp_Succeed;
}

void DialogResourceDescribe(MetaClassDescription* desc) {
    using R = DialogResource;
    // Static, so the records outlive this call. The sizes must match the entries below: 19
    // members, of which 13 are serialized and six are not, and 5 operations.
    static MetaMemberRecord sMembers[19];
    static MetaOperationEntry sOperations[5];
    desc->mpLifecycle = &DialogLifecycle<R>::kTable;
    desc->mpExt = "dlg";
    MetaMemberList members(desc);
    MetaClassDescription* i32 = GetTypeDescription<int32_t>();
    MetaClassDescription* ids = GetTypeDescription<DArray<int>>();
    // The order of these calls is the stored order, so moving, adding or dropping a serialized
    // member changes the format of the resource.
    members.Add(sMembers[0], "miNextDialogID", KV_META_OFFSET_OF(R, miNextDialogID), i32);
    members.Add(sMembers[1], "miNextBranchID", KV_META_OFFSET_OF(R, miNextBranchID), i32);
    members.Add(sMembers[2], "miNextItemID", KV_META_OFFSET_OF(R, miNextItemID), i32);
    members.Add(sMembers[3], "miNextExchangeID", KV_META_OFFSET_OF(R, miNextExchangeID), i32);
    members.Add(sMembers[4], "miNextLineID", KV_META_OFFSET_OF(R, miNextLineID), i32);
    members.Add(sMembers[5], "miNextTextID", KV_META_OFFSET_OF(R, miNextTextID), i32);
    members.Add(sMembers[6], "miNextChoreID", KV_META_OFFSET_OF(R, miNextChoreID), i32);
    members.Add(sMembers[7], "mDialogs", KV_META_OFFSET_OF(R, mDialogs), ids);
    members.Add(sMembers[8], "mSoloItems", KV_META_OFFSET_OF(R, mSoloItems), ids);
    members.Add(sMembers[9], "mTexts", KV_META_OFFSET_OF(R, mTexts), ids);
    members.Add(sMembers[10], "mProjectID", KV_META_OFFSET_OF(R, mProjectID), i32);
    members.Add(sMembers[11], "mResourcePath", KV_META_OFFSET_OF(R, mResourcePath), GetTypeDescription<String>());
    members.Add(sMembers[12], "mTaskID", KV_META_OFFSET_OF(R, mTaskID), GetTypeDescription<uint32_t>());
    // The element maps are described but left to the resource's own serialisation (74, 75).
    members.Add(sMembers[13], "mResDialogs", KV_META_OFFSET_OF(R, mResDialogs),
                GetTypeDescription<Map<int, Ptr<DialogDialog>>>(), kMetaMember_NotSerialized);
    members.Add(sMembers[14], "mResBranches", KV_META_OFFSET_OF(R, mResBranches),
                GetTypeDescription<Map<int, Ptr<DialogBranch>>>(), kMetaMember_NotSerialized);
    members.Add(sMembers[15], "mResItems", KV_META_OFFSET_OF(R, mResItems),
                GetTypeDescription<Map<int, Ptr<DialogItem>>>(), kMetaMember_NotSerialized);
    members.Add(sMembers[16], "mResExchanges", KV_META_OFFSET_OF(R, mResExchanges),
                GetTypeDescription<Map<int, Ptr<DialogExchange>>>(), kMetaMember_NotSerialized);
    members.Add(sMembers[17], "mResLines", KV_META_OFFSET_OF(R, mResLines),
                GetTypeDescription<Map<int, Ptr<DialogLine>>>(), kMetaMember_NotSerialized);
    members.Add(sMembers[18], "mResTexts", KV_META_OFFSET_OF(R, mResTexts),
                GetTypeDescription<Map<int, Ptr<DialogText>>>(), kMetaMember_NotSerialized);
    MetaAddOperation(desc, sOperations[0], 16, &DialogResourceDone);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_SetName, &DialogResourceSetName);
    // This handler and the next belong together: the maps are flagged as not serialized, so
    // without them the member walk alone would leave the elements out.
    MetaAddOperation(desc, sOperations[2], eMetaOperation_Serialize, &DialogResourceSerialize);
    MetaAddOperation(desc, sOperations[3], eMetaOperation_SerializeFinish, &DialogResourceSerializeFinish);
    MetaAddOperation(desc, sOperations[4], eMetaOperation_CollectByType, &DialogResourceCollectByType);
    // The element arrays the editing tools name dialogs and texts with exist with the resource.
    GetTypeDescription<DCArray<Ptr<DialogDialog>>>();
    GetTypeDescription<DCArray<Ptr<DialogText>>>();
}

}  // namespace

DialogResource::~DialogResource() { Clear(); }

Ptr<DialogDialog> DialogResource::GetResDialog(int id) const { return DialogMapGet(mResDialogs, id); }
Ptr<DialogBranch> DialogResource::GetResBranch(int id) const { return DialogMapGet(mResBranches, id); }
Ptr<DialogItem> DialogResource::GetResItem(int id) const { return DialogMapGet(mResItems, id); }
Ptr<DialogExchange> DialogResource::GetResExchange(int id) const { return DialogMapGet(mResExchanges, id); }
Ptr<DialogLine> DialogResource::GetResLine(int id) const { return DialogMapGet(mResLines, id); }
Ptr<DialogText> DialogResource::GetResText(int id) const { return DialogMapGet(mResTexts, id); }

int DialogResource::GetResDialogID(const DialogDialog* dialog) const { return DialogMapKeyOf(mResDialogs, dialog); }
int DialogResource::GetResBranchID(const DialogBranch* branch) const { return DialogMapKeyOf(mResBranches, branch); }
int DialogResource::GetResItemID(const DialogItem* item) const { return DialogMapKeyOf(mResItems, item); }
int DialogResource::FindExchangeID(const DialogExchange* exchange) const {
    return DialogMapKeyOf(mResExchanges, exchange);
}
int DialogResource::FindLineID(const DialogLine* line) const { return DialogMapKeyOf(mResLines, line); }
int DialogResource::FindTextID(const DialogText* text) const { return DialogMapKeyOf(mResTexts, text); }

Ptr<DialogDialog> DialogResource::GetResDialogByUID(uint32_t uid) const { return DialogMapByUID(mResDialogs, uid); }
Ptr<DialogBranch> DialogResource::GetResBranchByUID(uint32_t uid) const { return DialogMapByUID(mResBranches, uid); }
Ptr<DialogItem> DialogResource::GetResItemByUID(uint32_t uid) const { return DialogMapByUID(mResItems, uid); }
Ptr<DialogExchange> DialogResource::GetResExchangeByUID(uint32_t uid) const {
    return DialogMapByUID(mResExchanges, uid);
}
Ptr<DialogLine> DialogResource::GetResLineByUID(uint32_t uid) const { return DialogMapByUID(mResLines, uid); }
Ptr<DialogText> DialogResource::GetResTextByUID(uint32_t uid) const { return DialogMapByUID(mResTexts, uid); }

// The search goes kind by kind, so if elements of two kinds share a uid the earlier kind answers.
Ptr<DialogBase> DialogResource::GetResByUID(uint32_t uid) const {
    if (Ptr<DialogDialog> dialog = GetResDialogByUID(uid))
        return Ptr<DialogBase>(dialog.Get());
    if (Ptr<DialogBranch> branch = GetResBranchByUID(uid))
        return Ptr<DialogBase>(branch.Get());
    if (Ptr<DialogItem> item = GetResItemByUID(uid))
        return Ptr<DialogBase>(item.Get());
    if (Ptr<DialogExchange> exchange = GetResExchangeByUID(uid))
        return Ptr<DialogBase>(exchange.Get());
    if (Ptr<DialogLine> line = GetResLineByUID(uid))
        return Ptr<DialogBase>(line.Get());
    if (Ptr<DialogText> text = GetResTextByUID(uid))
        return Ptr<DialogBase>(text.Get());
    return Ptr<DialogBase>();
}

Ptr<DialogDialog> DialogResource::GetDialog(int position) const {
    return DialogListGet(*this, mDialogs, position, &DialogResource::GetResDialog);
}
Ptr<DialogItem> DialogResource::GetSoloItem(int position) const {
    return DialogListGet(*this, mSoloItems, position, &DialogResource::GetResItem);
}
Ptr<DialogText> DialogResource::GetText(int position) const {
    return DialogListGet(*this, mTexts, position, &DialogResource::GetResText);
}

// Goes through mDialogs, not the map: a dialog made with CreateResDialog alone is not found by
// name until its id is listed. The null test covers a listed id with no element.
Ptr<DialogDialog> DialogResource::FindDialog(const String& name) const {
    for (int id : mDialogs)
        if (Ptr<DialogDialog> dialog = GetResDialog(id); dialog && dialog->mName.EqualsNoCase(name))
            return dialog;
    return Ptr<DialogDialog>();
}

Ptr<DialogItem> DialogResource::FindSoloItem(const String& name, bool onlyAvailable) const {
    for (int id : mSoloItems) {
        Ptr<DialogItem> item = GetResItem(id);
        // With onlyAvailable the search goes on past an unavailable match, so a later item of the
        // same name can still be returned.
        if (item && item->mName.EqualsNoCase(name) && (!onlyAvailable || item->IsAvailable()))
            return item;
    }
    return Ptr<DialogItem>();
}

Ptr<DialogText> DialogResource::FindText(const String& name) const {
    for (int id : mTexts)
        if (Ptr<DialogText> text = GetResText(id); text && text->mName.EqualsNoCase(name))
            return text;
    return Ptr<DialogText>();
}

// The lists may name ids without an element after this; lookups through them then give a null Ptr.
void DialogResource::Clear() {
    DialogMapDeleteAll(mResDialogs);
    DialogMapDeleteAll(mResBranches);
    DialogMapDeleteAll(mResItems);
    DialogMapDeleteAll(mResExchanges);
    DialogMapDeleteAll(mResLines);
    DialogMapDeleteAll(mResTexts);
}

namespace {

// Shared by the six creators. The make callback runs only once an id has been found, so a full map
// leaves nothing allocated, and pOut is then set to null rather than left as it was.
template <class T, class Make>
int DialogCreateIn(Map<int, Ptr<T>>& map, int32_t& counter, Ptr<T>* pOut, const char* kind, Make make) {
    // The counter keeps the id just given, not the next one. Starting at 1 with an empty map, the
    // first call gives 1 and the second finds 1 taken and gives 2; if 2 is then removed, the next
    // call gives 2 again.
    const int id = DialogResource::AllocateID(counter, map);
    if (id == 0) {
        ConsoleBase::Get().PrintfAt(0, "Dialog System", "Dialog resource: no %s id is free\n", kind);
        if (pOut != nullptr)
            *pOut = Ptr<T>();
        return 0;
    }
    Ptr<T> element(make());
    // The map owns the element from here on, and the Ptr in pOut merely refers to it. Listing the
    // id under a parent is left to the caller.
    map.insert({id, element});
    if (pOut != nullptr)
        *pOut = element;
    return id;
}

}  // namespace

int DialogResource::CreateResDialog(Ptr<DialogDialog>* pOut) {
    return DialogCreateIn(mResDialogs, miNextDialogID, pOut, "dialog", [this] { return new DialogDialog(this); });
}
int DialogResource::CreateResBranch(Ptr<DialogBranch>* pOut) {
    return DialogCreateIn(mResBranches, miNextBranchID, pOut, "branch", [this] { return new DialogBranch(this); });
}
int DialogResource::CreateResItem(Ptr<DialogItem>* pOut, const String& name) {
    return DialogCreateIn(mResItems, miNextItemID, pOut, "item", [&] { return new DialogItem(this, name); });
}
int DialogResource::CreateResExchange(Ptr<DialogExchange>* pOut) {
    return DialogCreateIn(mResExchanges, miNextExchangeID, pOut, "exchange",
                          [this] { return new DialogExchange(this); });
}
int DialogResource::AddNewLine(Ptr<DialogLine>* pOut) {
    return DialogCreateIn(mResLines, miNextLineID, pOut, "line", [this] { return new DialogLine(this); });
}
int DialogResource::CreateResText(Ptr<DialogText>* pOut, const String& name) {
    return DialogCreateIn(mResTexts, miNextTextID, pOut, "text", [&] { return new DialogText(this, name); });
}

int DialogResource::AddLineCopy(const DialogLine& source, Ptr<DialogLine>* pOut) {
    // A local Ptr receives the new line so that the copy works even when the caller passes no
    // pOut. With no id free it stays null, and that null is what pOut gets.
    Ptr<DialogLine> line;
    const int id = AddNewLine(&line);
    if (id != 0) {
        line->CopyBase(source);
        line->mLangResProxy = source.mLangResProxy;
    }
    if (pOut != nullptr)
        *pOut = line;
    return id;
}

void DialogResource::RemoveResDialog(int id) {
    DialogMapRemove(mResDialogs, id);
    DialogRemoveID(mDialogs, id);
}

bool DialogResource::RemoveResBranch(int id) {
    if (!DialogMapRemove(mResBranches, id))
        return false;
    // Every dialog is searched, as nothing here limits a branch to one parent. A dialog that is
    // itself being removed has already left mResDialogs and is passed over.
    for (auto& [key, dialog] : mResDialogs)
        DialogRemoveID(dialog->mBranches, id);
    return true;
}

// An item can be named from four places, three lists of a branch and mSoloItems. The branches are
// visited only if the item existed; mSoloItems is cleaned in both cases.
void DialogResource::RemoveResItem(int id) {
    if (DialogMapRemove(mResItems, id))
        for (auto& [key, branch] : mResBranches) {
            DialogRemoveID(branch->mItems, id);
            DialogRemoveID(branch->mEnterItems, id);
            DialogRemoveID(branch->mExitItems, id);
        }
    DialogRemoveID(mSoloItems, id);
}

bool DialogResource::RemoveResExchange(int id) {
    if (!DialogMapRemove(mResExchanges, id))
        return false;
    for (auto& [key, item] : mResItems)
        DialogRemoveID(item->mExchanges, id);
    return true;
}

void DialogResource::RemoveResLine(int id) {
    if (!DialogMapRemove(mResLines, id))
        return;
    for (auto& [key, exchange] : mResExchanges) {
        DArray<DialogExchange::ExchangeElem> kept;
        for (const DialogExchange::ExchangeElem& elem : exchange->mElems)
            if (elem.mType != DialogExchange::eElemLine || elem.mID != id)
                kept.AddElement(elem);
        if (kept.GetSize() != exchange->mElems.GetSize())
            exchange->mElems = kept;
    }
}

void DialogResource::RemoveResText(int id) {
    DialogMapRemove(mResTexts, id);
    DialogRemoveID(mTexts, id);
}

void DialogResource::RemoveOrphans() {
    // The ids are copied first because remove erases from the map being swept. The count test
    // skips ids that an earlier removal in the same sweep has already taken away.
    const auto sweep = [](auto& map, auto referenced, auto remove) {
        DArray<int> ids;
        DialogCollectIDs(map, ids);
        for (int id : ids)
            if (map.count(id) != 0 && !referenced(id)) {
                ConsoleBase::Get().SetLevel(0);
                ConsoleBase::Get().SetChannel("Dialog System");
                remove(id);
            }
    };
    // The kinds go from parent to child, so one pass is enough. If branch 2 is in no dialog and
    // alone lists item 4, the branch sweep removes 2; by the item sweep nothing lists 4, so it
    // goes then at the latest, unless it is solo.
    sweep(mResDialogs, [&](int id) { return DialogListsID(mDialogs, id); }, [&](int id) { RemoveResDialog(id); });
    sweep(
        mResBranches,
        [&](int id) {
            for (auto& [key, dialog] : mResDialogs)
                if (DialogListsID(dialog->mBranches, id))
                    return true;
            return false;
        },
        [&](int id) { RemoveResBranch(id); });
    sweep(
        mResItems,
        [&](int id) {
            if (DialogListsID(mSoloItems, id))
                return true;
            for (auto& [key, branch] : mResBranches)
                if (branch->ListsItem(id))
                    return true;
            return false;
        },
        [&](int id) { RemoveResItem(id); });
    sweep(
        mResExchanges,
        [&](int id) {
            for (auto& [key, item] : mResItems)
                if (DialogListsID(item->mExchanges, id))
                    return true;
            return false;
        },
        [&](int id) { RemoveResExchange(id); });
    sweep(
        mResLines,
        [&](int id) {
            for (auto& [key, exchange] : mResExchanges)
                if (exchange->HasLine(id))
                    return true;
            return false;
        },
        [&](int id) { RemoveResLine(id); });
    sweep(mResTexts, [&](int id) { return DialogListsID(mTexts, id); }, [&](int id) { RemoveResText(id); });
}

// Only the first occurrence moves. In 5, 8, 9 moving 8 up swaps places 1 and 0, gives 8, 5, 9 and
// answers 1; moving 5 up would need place -1, so it answers 0 and changes nothing.
int DialogMoveInList(DArray<int>& list, int id, bool up) {
    for (int i = 0; i < list.GetSize(); ++i) {
        if (list[i] != id)
            continue;
        const int other = up ? i - 1 : i + 1;
        if (other < 0 || other >= list.GetSize())
            return 0;
        list[i] = list[other];
        list[other] = id;
        return 1;
    }
    return -1;
}

void DialogResource::CreateDefaultPropertySets() {
    DialogDialog::CreateDefaultProps();
    DialogBranch::CreateDefaultProps();
    DialogItem::CreateDefaultProps();
    DialogExchange::CreateDefaultProps();
    DialogLine::CreateDefaultProps();
}

int DialogResource::AddDialog(Ptr<DialogDialog>* pOut) {
    // One more candidate than the list has dialogs is always free.
    String name;
    // With "Dialog 1" and "dialog 3" listed the loop may try up to 3: 1 is taken despite its
    // capital, 2 is free, and the new dialog becomes "dialog 2".
    for (int n = 1; n <= mDialogs.GetSize() + 1; ++n) {
        name = String::Format("dialog %d", n);
        if (!FindDialog(name))
            break;
    }
    Ptr<DialogDialog> dialog;
    const int id = CreateResDialog(&dialog);
    if (id != 0) {
        // Name and list entry are set only for a dialog that exists. Until its id is in mDialogs,
        // FindDialog misses it and RemoveOrphans would delete it.
        dialog->mName = name;
        mDialogs.AddElement(id);
    }
    if (pOut != nullptr)
        *pOut = dialog;
    return id;
}

bool DialogResource::MoveDialog(const DialogDialog* dialog, bool up) {
    const int id = dialog != nullptr ? GetResDialogID(dialog) : 0;
    return id != 0 && DialogMoveInList(mDialogs, id, up) > 0;
}

// The first kind that knows the uid decides, without trying the others. An item that is held but
// not solo is missing from mSoloItems, so the -1 from DialogMoveInList turns into false.
bool DialogResource::MoveByUID(uint32_t uid, bool up) {
    if (Ptr<DialogDialog> dialog = GetResDialogByUID(uid))
        return DialogMoveInList(mDialogs, GetResDialogID(dialog.Get()), up) > 0;
    if (Ptr<DialogItem> item = GetResItemByUID(uid))
        return DialogMoveInList(mSoloItems, GetResItemID(item.Get()), up) > 0;
    if (Ptr<DialogText> text = GetResTextByUID(uid))
        return DialogMoveInList(mTexts, FindTextID(text.Get()), up) > 0;
    return false;
}

// Goes by place, not by value: of duplicate ids only the one at index is dropped. An index outside
// the list changes nothing.
void DialogRemoveAt(DArray<int>& ids, int index) {
    if (index < 0 || index >= ids.GetSize())
        return;
    DArray<int> kept;
    for (int i = 0; i < ids.GetSize(); ++i)
        if (i != index)
            kept.AddElement(ids[i]);
    ids = kept;
}

// Removing 4 from 4, 7, 4 leaves 7; an id that is not listed leaves the list untouched.
void DialogRemoveID(DArray<int>& ids, int id) {
    DialogFilterIDs(ids, [id](int each) { return each != id; });
}

bool DialogListsID(const DArray<int>& ids, int id) {
    for (int each : ids)
        if (each == id)
            return true;
    return false;
}

void DialogAddUniqueID(DArray<int>& ids, int id) {
    if (!DialogListsID(ids, id))
        ids.AddElement(id);
}

// DialogResourceDescribe has internal linkage, so code elsewhere obtains the type's description
// through this function.
MetaClassDescription* MetaTypeDescriptor<DialogResource>::Get() {
    return MetaBuildDescription<DialogResource>(&DialogResourceDescribe);
}
