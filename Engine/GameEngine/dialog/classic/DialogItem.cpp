/*
 * Implements the dialog item: an ordered list of exchange ids, plus the settings for how it plays
 * and what it shows as a choice. The item holds ids only; the exchanges live in the owning
 * DialogResource, so list operations resolve ids through mpOwner and pass over those that yield
 * nothing. Adding, copying and removing exchanges change both the resource and mExchanges, and the
 * two must stay in step. Parent links run the other way: an exchange carries the item's uid. The
 * description functions publish members, operations and enum names to the meta system, which
 * handles items through them.
 */
#include "dialog/classic/DialogItem.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "engine/GameEngine.h"
#include "render/mesh/texture/K3Texture.h"
#include "dialog/classic/DialogExchange.h"
#include "dialog/classic/DialogLine.h"
#include "dialog/classic/DialogResource.h"
#include "meta/containers/DArrayDescription.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "script/rules/Rules.h"

namespace {

// 4: items declare nothing more.
int DialogItemDeclareSupport(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

// 28: the item itself or its members; with bit 0 of the request's flags (follow owned
// elements) then every exchange, in the order of mExchanges.
int DialogItemCollectByType(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                            void* pUserData) {
    auto& item = *static_cast<DialogItem*>(pObj);
    // The default operation covers the item and its described members. To it mExchanges is a list
    // of plain numbers, so the exchanges behind the ids need the separate walk below.
    Meta_GetDefaultOperation(eMetaOperation_CollectByType)(pObj, pClassDesc, pMember, pUserData);
    auto* request = static_cast<CollectRequest*>(pUserData);
    // Without a request, the flag or an owner to resolve ids there is nothing to follow, which
    // counts as success, not failure.
    if (request == nullptr || (request->GetFlags() & 0x1) == 0 || item.GetOwner() == nullptr)
        return eMetaOp_Succeed;
    // Ids that resolve to nothing are skipped. The same request goes down to each exchange, so its
    // flags apply there as well.
    for (int id : item.mExchanges)
        if (Ptr<DialogExchange> exchange = item.GetOwner()->GetResExchange(id))
            Meta_RunOperation(eMetaOperation_CollectByType, exchange.Get(), GetTypeDescription<DialogExchange>(),
                              nullptr, pUserData);
    return eMetaOp_Succeed;
}

void DialogItemDescribe(MetaClassDescription* desc) {
    using I = DialogItem;
    // Static storage keeps these records alive after the function returns. The 17 slots are the
    // base class plus 16 members; a new member needs a larger array as well as its own index.
    static MetaMemberRecord sMembers[17];
    static MetaOperationEntry sOperations[3];
    desc->mpLifecycle = &DialogElementLifecycle<I>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_DialogBase", MetaBaseClassOffset<I, DialogBase>(),
                GetTypeDescription<DialogBase>(), kMetaMember_BaseClass);
    MetaAddOperation(desc, sOperations[0], eMetaOperation_DeclareSupport, &DialogItemDeclareSupport);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_Serialize, &MetaOperation_Serialize);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_CollectByType, &DialogItemCollectByType);
    // The members follow the stored layout given in DialogItem.h. Serialization works from this
    // description, so names, types and sequence here have to agree with that layout.
    members.Add(sMembers[1], "mExchanges", KV_META_OFFSET_OF(I, mExchanges), GetTypeDescription<DArray<int>>());
    members.Add(sMembers[2], "mName", KV_META_OFFSET_OF(I, mName), GetTypeDescription<String>());
    members.Add(sMembers[3], "mDispTextProxy", KV_META_OFFSET_OF(I, mDispTextProxy),
                GetTypeDescription<LanguageResourceProxy>());
    members.Add(sMembers[4], "mPlaybackMode", KV_META_OFFSET_OF(I, mPlaybackMode),
                GetTypeDescription<DialogItem::EnumPlaybackMode>());
    members.Add(sMembers[5], "mEnterScript", KV_META_OFFSET_OF(I, mEnterScript), GetTypeDescription<String>());
    members.Add(sMembers[6], "mExitScript", KV_META_OFFSET_OF(I, mExitScript), GetTypeDescription<String>());
    members.Add(sMembers[7], "mExitTrigger", KV_META_OFFSET_OF(I, mExitTrigger), GetTypeDescription<int32_t>());
    members.Add(sMembers[8], "mBranchLink", KV_META_OFFSET_OF(I, mBranchLink), GetTypeDescription<String>());
    members.Add(sMembers[9], "mbSpoken", KV_META_OFFSET_OF(I, mbSpoken), GetTypeDescription<bool>());
    members.Add(sMembers[10], "mbFallbackModeOn", KV_META_OFFSET_OF(I, mbFallbackModeOn), GetTypeDescription<bool>());
    members.Add(sMembers[11], "mFallbackInput", KV_META_OFFSET_OF(I, mFallbackInput), GetTypeDescription<int32_t>());
    members.Add(sMembers[12], "mbResetCurExchangeOnBranchReEntry",
                KV_META_OFFSET_OF(I, mbResetCurExchangeOnBranchReEntry), GetTypeDescription<bool>());
    members.Add(sMembers[13], "mbAllowAutoActing", KV_META_OFFSET_OF(I, mbAllowAutoActing), GetTypeDescription<bool>());
    members.Add(sMembers[14], "mbCutscene", KV_META_OFFSET_OF(I, mbCutscene), GetTypeDescription<bool>());
    members.Add(sMembers[15], "mhTexture", KV_META_OFFSET_OF(I, mhTexture), GetTypeDescription<Handle<K3Texture>>());
    members.Add(sMembers[16], "mUserData", KV_META_OFFSET_OF(I, mUserData), GetTypeDescription<Symbol>());
}

// The preference new items take their playback mode from: the wrapper, or the plain number
// that tool settings written before the wrapper existed hold; 0 without either.
int32_t DialogItemDefaultPlaybackMode() {
    Handle<PropertySet>* prefs = GameEngine::GetPreferences();
    // The handle is tested for an object info before GetObject is called, and the object itself is
    // tested again afterwards; each gap ends in sequential looping.
    if (prefs == nullptr || prefs->GetHandleObjectInfo() == nullptr)
        return DialogItem::EnumPlaybackMode::eSequentialLooping;
    PropertySet* set = prefs->GetObject();
    if (set == nullptr)
        return DialogItem::EnumPlaybackMode::eSequentialLooping;
    const Symbol key("Default Item Playback Mode");
    // The lookup goes by key and type together, so a value stored as a plain number is not found
    // here and gets its own lookup next.
    if (const auto* mode = set->GetKeyValue<DialogItem::EnumPlaybackMode>(key, true))
        return mode->mVal;
    if (const auto* number = set->GetKeyValue<int32_t>(key, true))
        return *number;
    return DialogItem::EnumPlaybackMode::eSequentialLooping;
}

}  // namespace

DialogItem::DialogItem(DialogResource* owner, const String& name) : DialogBase(owner), mName(name) {
    mDialogElemType = eItem;
    // The preference is read once, at creation; changing it later leaves existing items as they
    // are. The default constructor does not read it and keeps the member's initial value,
    // sequential looping.
    mPlaybackMode.mVal = DialogItemDefaultPlaybackMode();
}

// The item does not store its id. The resource finds it from the item's address, and an item
// without an owner answers 0.
int DialogItem::GetID() const { return mpOwner != nullptr ? mpOwner->GetResItemID(this) : 0; }

// The base must receive the owner before CopyFrom runs, because CopyFrom creates the copied
// exchanges in mpOwner. The copy thus lands in the source's own resource.
DialogItem::DialogItem(const DialogItem& other) : DialogBase(other.mpOwner) {
    mDialogElemType = eItem;
    CopyFrom(other);
}

DialogItem& DialogItem::operator=(const DialogItem& other) {
    // The self test is essential: CopyFrom starts by removing this item's exchanges, which would
    // destroy the source before it was read.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void DialogItem::CopyFrom(const DialogItem& other) {
    // The old exchanges go first, so that the ids appended at the end are not mixed with earlier
    // ones.
    RemoveChildren();
    CopyBase(other);
    mName = other.mName;
    mPlaybackMode = other.mPlaybackMode;
    mExitTrigger = other.mExitTrigger;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mBranchLink = other.mBranchLink;
    mbSpoken = other.mbSpoken;
    mbAllowAutoActing = other.mbAllowAutoActing;
    mbCutscene = other.mbCutscene;
    mhTexture = other.mhTexture;
    mbResetCurExchangeOnBranchReEntry = other.mbResetCurExchangeOnBranchReEntry;
    mbFallbackModeOn = other.mbFallbackModeOn;
    mFallbackInput = other.mFallbackInput;
    mDispTextProxy = other.mDispTextProxy;
    // Both resources are needed from here on: the other item's to read the exchanges, this item's
    // to create the new ones. They may be different resources. Lacking either, only the settings
    // have been copied.
    if (mpOwner == nullptr || other.mpOwner == nullptr)
        return;
    for (int id : other.mExchanges) {
        Ptr<DialogExchange> source = other.mpOwner->GetResExchange(id);
        Ptr<DialogExchange> copy;
        // An id that resolves to nothing, or a creation that returns 0, drops that entry and keeps
        // the order of the rest. With source ids 4, 9, 7 and no exchange under 9, the copy gets
        // two new ids, for 4 and then 7.
        const int copyID = source ? mpOwner->CreateResExchange(&copy) : 0;
        if (copyID == 0)
            continue;
        *copy = *source;
        // The new exchange must name this item as its parent, and the list takes its new id, never
        // the source's.
        copy->SetParentUID(mUID);
        mExchanges.AddElement(copyID);
    }
}

bool DialogItem::HasAutomaticName() const {
    if (mName.empty())
        return true;
    const std::string lower = mName.ToLowerCopy().c_str();
    // The search resumes one character after a failed hit, so later occurrences count too. In
    // "item list item 2" the hit at 0 is followed by 'l' and fails; the hit at 10 has '2' at 15
    // and succeeds.
    for (size_t at = lower.find("item "); at != std::string::npos; at = lower.find("item ", at + 1)) {
        const size_t digit = at + 5;
        // The size test covers a name that ends in "item ". A leading 0 does not count, so "item
        // 0" is an authored name, while "Big Item 3" is automatic.
        if (digit < lower.size() && lower[digit] >= '1' && lower[digit] <= '9')
            return true;
    }
    return false;
}

String DialogItem::GetDisplayName(bool refresh) {
    if (!HasAutomaticName())
        return mName;
    // The first exchange is resolved once and serves both later fallbacks; it stays empty without
    // an owner or with an empty list.
    Ptr<DialogExchange> first =
        mpOwner != nullptr && !mExchanges.IsEmpty() ? mpOwner->GetResExchange(mExchanges[0]) : Ptr<DialogExchange>();
    String text = mDispTextProxy.GetText(refresh);
    if (text.empty() && first)
        text = first->mDispTextProxy.GetText(refresh);
    if (!text.empty())
        return text;
    if (first && first->GetNumLines() > 0) {
        // The first line's text as it is stored, markup included (even when empty).
        Ptr<DialogLine> line = first->GetLine(0);
        return line ? line->mLangResProxy.GetText(refresh) : String();
    }
    // Reached when no display text was found and the first exchange is absent or has no lines. The
    // automatic name is returned then, which may be empty.
    return mName;
}

bool DialogItem::IsValid() const {
    bool valid = DialogBase::IsValid();
    // The loop does not stop at the first failure, so IsValid runs on each exchange that resolves.
    // An id without an exchange does not make the item invalid.
    for (int id : mExchanges) {
        Ptr<DialogExchange> exchange = mpOwner != nullptr ? mpOwner->GetResExchange(id) : Ptr<DialogExchange>();
        if (exchange && !exchange->IsValid())
            valid = false;
    }
    return valid;
}

// What a runtime instance of the item would answer (dialog/play/DialogItemInstance.cpp).
bool DialogItem::IsAvailable() { return IsVisible(); }

void DialogItem::UpdateParentIDs() {
    if (mpOwner == nullptr)
        return;
    for (int id : mExchanges)
        if (Ptr<DialogExchange> exchange = mpOwner->GetResExchange(id)) {
            // Exchanges refer to their item by uid, so these links need rewriting whenever mUID
            // changes. The exchange then does the same for its own children.
            exchange->SetParentUID(mUID);
            exchange->UpdateParentIDs();
        }
}

void DialogItem::RemoveChildren() {
    if (mpOwner == nullptr)
        return;
    // The ids are copied so that mExchanges can be emptied before the removals start. The item
    // then never lists an exchange that is already gone, and the loop does not depend on the
    // member list.
    const DArray<int> exchanges = mExchanges;
    mExchanges.Clear();
    for (int id : exchanges)
        mpOwner->RemoveResExchange(id);
}

void DialogItem::VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const {
    // Only the display text obeys skipTexts here. The flag is handed down unchanged, and spoken
    // lines ignore it.
    if (!skipTexts && mDispTextProxy.HasResource())
        ids.Add(mDispTextProxy.mLangID);
    if (!recurse || mpOwner == nullptr)
        return;
    for (int id : mExchanges)
        if (Ptr<DialogExchange> exchange = mpOwner->GetResExchange(id))
            exchange->VisitLangResIDs(ids, skipTexts, true);
}

bool DialogItem::MoveChild(int id, bool up) {
    if (!HasExchange(id) || mpOwner == nullptr)
        return false;
    // The result of the move is dropped on purpose of the return value: true means that the id
    // belongs to this item. For the list 4, 9, moving 4 up returns true although nothing changes,
    // where MoveExchange would return false.
    MoveExchange(mpOwner->GetResExchange(id).Get(), up);
    return true;
}

Ptr<DialogExchange> DialogItem::GetExchange(int index) const {
    if (mpOwner == nullptr || index < 0 || index >= mExchanges.GetSize())
        return Ptr<DialogExchange>();
    return mpOwner->GetResExchange(mExchanges[index]);
}

int DialogItem::IndexOfExchange(const DialogExchange* exchange) const {
    // A null pointer is refused first, since it would otherwise match the first id that resolves
    // to nothing.
    if (mpOwner == nullptr || exchange == nullptr)
        return -1;
    for (int i = 0; i < mExchanges.GetSize(); ++i)
        if (mpOwner->GetResExchange(mExchanges[i]).Get() == exchange)
            return i;
    return -1;
}

bool DialogItem::HasExchange(int id) const { return DialogListsID(mExchanges, id); }

Ptr<DialogExchange> DialogItem::AddExchange() {
    if (mpOwner == nullptr)
        return Ptr<DialogExchange>();
    Ptr<DialogExchange> exchange;
    const int id = mpOwner->CreateResExchange(&exchange);
    // Id 0 means that no exchange was created, so the list is left untouched.
    if (id == 0)
        return Ptr<DialogExchange>();
    exchange->SetParentUID(mUID);
    mExchanges.AddElement(id);
    return exchange;
}

Ptr<DialogExchange> DialogItem::DuplicateExchange(const Ptr<DialogExchange>& source) {
    if (!source)
        return Ptr<DialogExchange>();
    Ptr<DialogExchange> exchange = AddExchange();
    // The copy sits at the end of this item's list, wherever the source stands; the source may
    // belong to another item.
    if (exchange)
        *exchange = *source;
    return exchange;
}

bool DialogItem::RemoveExchangeAt(int index) {
    if (index < 0 || index >= mExchanges.GetSize())
        return false;
    // The id is read before the entry is taken out, because afterwards the index means the next
    // entry or none.
    const int id = mExchanges[index];
    DialogRemoveAt(mExchanges, index);
    return mpOwner != nullptr && mpOwner->RemoveResExchange(id);
}

bool DialogItem::RemoveExchange(const DialogExchange* exchange) {
    const int at = IndexOfExchange(exchange);
    return at >= 0 && RemoveExchangeAt(at);
}

bool DialogItem::PopExchange() { return !mExchanges.IsEmpty() && RemoveExchangeAt(mExchanges.GetSize() - 1); }

bool DialogItem::MoveExchange(const DialogExchange* exchange, bool up) {
    const int at = IndexOfExchange(exchange);
    return at >= 0 && DialogMoveInList(mExchanges, mExchanges[at], up) > 0;
}

MetaClassDescription* DialogItem::GetMetaClassDescription() const { return GetTypeDescription<DialogItem>(); }

MetaClassDescription* MetaTypeDescriptor<DialogItem>::Get() {
    return MetaBuildDescription<DialogItem>(&DialogItemDescribe);
}

MetaClassDescription* MetaTypeDescriptor<DialogItem::EnumPlaybackMode>::Get() {
    using T = DialogItem::EnumPlaybackMode;
    // The two arrays are paired by position: "sequential_die_off" at index 2 goes with
    // eSequentialDieOff, which is 2. A new mode needs an entry at the same place in both.
    static constexpr const char* kNames[] = {"sequential_looping",   "sequential_repeat_final",
                                             "sequential_die_off",   "shuffle_repeat_all",
                                             "shuffle_repeat_final", "shuffle_die_off",
                                             "first_then_shuffle_repeat_remaining"};
    static constexpr int32_t kNumbers[] = {T::eSequentialLooping,  T::eSequentialRepeatFinal,
                                           T::eSequentialDieOff,   T::eShuffleRepeatAll,
                                           T::eShuffleRepeatFinal, T::eShuffleDieOff,
                                           T::eFirstThenShuffleRepeatRemaining};
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kNumbers)];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<T>::kTable, offsetof(T, mVal),
                                MetaBaseClassOffset<T, EnumBase>(), sValues, kNames, kNumbers,
                                int32_t(std::size(kNumbers)));
    });
}

Handle<PropertySet> DialogItem::GetDefaultProps() { return FindDefaultProps(kDefaultPropsName); }

Handle<PropertySet> DialogItem::CreateDefaultProps() {
    auto* defaults = new PropertySet();
    // Properties are looked up by key and type, so the types written here are the ones readers
    // have to ask for.
    defaults->SetKeyValue<bool>(Symbol("dlg visible"), true);
    defaults->SetKeyValue<int32_t>(Symbol("dlg current exchange index"), 0);
    defaults->SetKeyValue<bool>(Symbol("dlg visited"), false);
    defaults->SetKeyValue<DCArray<unsigned int>>(Symbol("dlg used exchange IDs"), DCArray<unsigned int>());
    return RegisterDefaultProps(kDefaultPropsName, defaults);
}
