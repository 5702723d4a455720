/*
 * Supplies the behavior shared by the elements of a classic dialog resource: serialization, rule
 * ownership, parent and owner lookup, and language-record text. Reading and writing run the listed
 * members first, because the rule bit in mFlags and mbHasStyleGuides decide which blocks follow
 * them in the stream. Elements reach each other through mpOwner and uids rather than pointers, so
 * parent lookup, moves and branch tests depend on the owner being set. The rule pointer and its
 * flag bit are changed together in GetRule and DeleteRule. Language walks go through the virtual
 * VisitLangResIDs, with a sink that either gathers or counts ids.
 */
#include "dialog/classic/DialogBase.h"

#include "acting/style/StyleGuideRef.h"
#include "animation/chores/Chore.h"
#include "app/prefs/GameLogicProperties.h"
#include "core/console/ConsoleBase.h"
#include "dialog/classic/DialogDatabaseSettings.h"
#include "dialog/classic/DialogResource.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "script/rules/Rules.h"
#include "voice/language/LanguageDatabase.h"

namespace {

// Flag value every element rule carries.
constexpr int32_t kDialogRuleFlags = 4;

// Uses the operation registered on the type's description, or the generic member-by-member one
// when there is none. Types with a custom layout are therefore written in their own form.
int RunSerialize(void* pObj, MetaClassDescription* desc, void* stream) {
    MetaOperation op = desc->FindOperation(eMetaOperation_Serialize);
    return (op != nullptr ? op : &MetaOperation_Serialize)(pObj, desc, nullptr, stream);
}

// Same choice as RunSerialize, for the second pass.
int RunSerializeFinish(void* pObj, MetaClassDescription* desc, void* stream) {
    MetaOperation op = desc->FindOperation(eMetaOperation_SerializeFinish);
    return (op != nullptr ? op : &MetaOperation_SerializeFinish)(pObj, desc, nullptr, stream);
}

// 74: an empty rule is dropped first; the members; the rule when flagged; the style-guide
// array when the element has one (an empty array is still written, count 0). A read element without an assigned uid marks the stream as changed on load.
int DialogBaseSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& element = *static_cast<DialogBase*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    const bool writing = stream->GetMode() == eMetaStream_Write;
    // Must run before the members: DeleteRule clears bit 0 of mFlags, and mFlags is itself a
    // stored member. Dropped any later, the stored bit would announce a rule block that is not
    // there.
    if (element.mpRule != nullptr && element.mpRule->IsEmpty())
        element.DeleteRule();
    // Recomputed from the pointer so the stored bool matches the block written below; a reader has
    // nothing else to tell it whether the array follows.
    if (writing)
        element.mbHasStyleGuides = element.mpStyleGuideRefs != nullptr;
    // On a read this fills mFlags and mbHasStyleGuides, which the two steps below test.
    const int members = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return members;
    if (element.HasRule()) {
        // On a read the bit has just been loaded while mpRule may still be null, so GetRule makes
        // the rule to read into. On a write nothing is made: a set bit with no rule fails the
        // operation.
        Rule* rule = writing ? element.mpRule : element.GetRule();
        if (rule == nullptr || RunSerialize(rule, GetTypeDescription<Rule>(), stream) != eMetaOp_Succeed ||
            stream->HasReadError())
            return eMetaOp_Fail;
    }
    if (element.mbHasStyleGuides) {
        // A read replaces the whole array, so references held before the read are freed rather
        // than mixed with the loaded ones.
        if (!writing) {
            delete element.mpStyleGuideRefs;
            element.mpStyleGuideRefs = new DCArray<StyleGuideRef>();
        }
        if (RunSerialize(element.mpStyleGuideRefs, GetTypeDescription<DCArray<StyleGuideRef>>(), stream) !=
                eMetaOp_Succeed ||
            stream->HasReadError())
            return eMetaOp_Fail;
    }
    // Both 0 and 0xFFFFFFFF count as unassigned. The mark is skipped when UseOnlyLocalDatabase()
    // answers true.
    if (!writing && (element.mUID == 0 || element.mUID == DialogBase::kUnassignedUID) && !UseOnlyLocalDatabase())
        stream->AddFlags(eMetaStreamFlag_Converted);
    return eMetaOp_Succeed;
}

// 75: the members' second pass, then the rule's.
int DialogBaseSerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                              void* pUserData) {
    auto& element = *static_cast<DialogBase*>(pObj);
    const int members = MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return members;
    // Needs both the bit and the pointer, since the bit alone does not prove that a rule object
    // exists.
    if (element.HasRule() && element.mpRule != nullptr)
        RunSerializeFinish(element.mpRule, GetTypeDescription<Rule>(), pUserData);
    if (element.mbHasStyleGuides && element.mpStyleGuideRefs != nullptr)
        RunSerializeFinish(element.mpStyleGuideRefs, GetTypeDescription<DCArray<StyleGuideRef>>(), pUserData);
    return eMetaOp_Succeed;
}

// The shared part is abstract: its description makes nothing and builds nothing.
void* DialogBaseCreate() { return nullptr; }
void DialogBaseNoOp(void*) {}
void DialogBaseCopyNoOp(void*, const void*) {}
// The last entry is the working one: it turns a DialogBase pointer into the concrete element and
// its own description.
constexpr MetaLifecycleTable kDialogBaseLifecycle{&DialogBaseCreate, &DialogBaseNoOp,     &DialogBaseNoOp,
                                                  &DialogBaseCopyNoOp, &DialogBaseNoOp, &DialogBaseResolveConcrete};

void DialogBaseDescribe(MetaClassDescription* desc) {
    using B = DialogBase;
    // Static, so the records outlive this call.
    static MetaMemberRecord sMembers[8];
    static MetaOperationEntry sOperations[2];
    desc->mpLifecycle = &kDialogBaseLifecycle;
    MetaMemberList members(desc);
    // The order of these calls is the stored order, so moving one changes the layout. mParentUID
    // and mpOwner are not listed and have to be set by other means after a read; the rule and the
    // style guides are handled by DialogBaseSerialize.
    members.Add(sMembers[0], "mDialogElemType", KV_META_OFFSET_OF(B, mDialogElemType), GetTypeDescription<int32_t>(),
                kMetaMember_EnumValues);
    members.Add(sMembers[1], "mUID", KV_META_OFFSET_OF(B, mUID), GetTypeDescription<uint32_t>());
    members.Add(sMembers[2], "mhBackgroundChore", KV_META_OFFSET_OF(B, mhBackgroundChore),
                GetTypeDescription<Handle<Chore>>());
    members.Add(sMembers[3], "mbHasStyleGuides", KV_META_OFFSET_OF(B, mbHasStyleGuides), GetTypeDescription<bool>());
    members.Add(sMembers[4], "mDependentVisBranch", KV_META_OFFSET_OF(B, mDependentVisBranch),
                GetTypeDescription<String>());
    members.Add(sMembers[5], "mDescriptiveName", KV_META_OFFSET_OF(B, mDescriptiveName), GetTypeDescription<String>());
    members.Add(sMembers[6], "mFlags", KV_META_OFFSET_OF(B, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[7], "mTaskID", KV_META_OFFSET_OF(B, mTaskID), GetTypeDescription<uint32_t>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &DialogBaseSerialize);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &DialogBaseSerializeFinish);
}

// Appends each id once.
class DialogLangResCollector final : public DialogLangResSink {
public:
    // Keeps a reference to the caller's array, so the collector must not outlive it.
    explicit DialogLangResCollector(DArray<int>& ids) : mIds(ids) {}
    void Add(int id) override { DialogAddUniqueID(mIds, id); }

private:
    DArray<int>& mIds;
};

// Unlike the collector, repeats matter here: an id referenced three times ends with a count of 3,
// where the collector lists it once.
class DialogLangResCounter final : public DialogLangResSink {
public:
    explicit DialogLangResCounter(Map<int, int>& counts) : mCounts(counts) {}
    void Add(int id) override { ++mCounts[id]; }

private:
    Map<int, int>& mCounts;
};

// The current classic language database, loaded; null when there is none. Then the console is
// only put at level 0 on the dialog channel: nothing is printed, the context stays unshown.
LanguageDatabase* CurrentDialogLanguageDatabase() {
    Handle<LanguageDatabase> current = LanguageDatabase::GetCurrent();
    // The object is requested only from a handle that has object info.
    LanguageDatabase* database = current.GetHandleObjectInfo() != nullptr ? current.GetObject() : nullptr;
    if (database == nullptr) {
        ConsoleBase& console = ConsoleBase::Get();
        console.SetLevel(0);
        console.SetChannel("Dialog System");
    }
    return database;
}

}  // namespace

// The rule and the style-guide array belong to the element; mpOwner is a plain back pointer and is
// left alone.
DialogBase::~DialogBase() {
    delete mpRule;
    delete mpStyleGuideRefs;
}

const String& DialogBase::GetName(int) const {
    // Returned by reference, so the empty name needs static storage.
    static const String sEmpty;
    return sEmpty;
}

// The shared part reports no ids; kinds with language proxies override this, and the two walks
// below pick up the override.
void DialogBase::VisitLangResIDs(DialogLangResSink&, bool, bool) const {}

void DialogBase::CollectLangResIDs(DArray<int>& ids, bool skipTexts, bool recurse) const {
    DialogLangResCollector collector(ids);
    VisitLangResIDs(collector, skipTexts, recurse);
}

void DialogBase::CountLangResIDs(Map<int, int>& counts, bool skipTexts, bool recurse) const {
    DialogLangResCounter counter(counts);
    VisitLangResIDs(counter, skipTexts, recurse);
}

bool DialogBase::TestDependentVisBranch() const {
    if (mDependentVisBranch.empty())
        return true;
    // A named branch can be looked up only through the owner, so an element without one fails the
    // test.
    if (mpOwner == nullptr)
        return false;
    for (const auto& [id, branch] : mpOwner->mResBranches) {
        if (!branch->mName.EqualsNoCase(mDependentVisBranch))
            continue;
        for (int itemID : branch->mItems) {
            Ptr<DialogItem> item = mpOwner->GetResItem(itemID);
            // One qualifying item is enough. With items 4 and 9, where 4 is a fallback item and 9
            // is an available normal one, the loop passes over 4 and answers true at 9. An id that
            // resolves to no item is skipped.
            if (item && item->IsAvailable() && !item->mbFallbackModeOn)
                return true;
        }
        // The first branch with the name settles the answer; a later branch of the same name is
        // not tried.
        return false;
    }
    return false;
}

Handle<DialogResource> DialogBase::GetOwnerHandle() const {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr || mpOwner == nullptr || mpOwner->mName.empty())
        return Handle<DialogResource>();
    return Handle<DialogResource>(cache->FindHandle(ResourceAddress(Symbol(mpOwner->mName.c_str()))));
}

int DialogBase::SetLangResText(int id, const String& text, const char*) {
    LanguageDatabase* database = CurrentDialogLanguageDatabase();
    if (database == nullptr)
        return -1;
    LanguageResource* record = database->GetResource(id);
    if (record == nullptr)
        return 0;
    // An empty text is still written to the record, even though the result is then -1.
    record->SetText(text);
    return text.empty() ? -1 : id;
}

String DialogBase::GetLangResText(int id, const char*) {
    LanguageDatabase* database = CurrentDialogLanguageDatabase();
    LanguageResource* record = database != nullptr ? database->GetResource(id) : nullptr;
    return record != nullptr ? record->GetText() : String();
}

String DialogBase::GetDisplayName(bool) { return String(); }

bool DialogBase::MoveChild(int, bool) { return true; }

bool DialogBase::Move(bool up) {
    // The parent's list is addressed by the element's id, the resource's top-level list by its
    // uid. A parent uid that resolves to nothing also takes the second path.
    if (Ptr<DialogBase> parent = GetParent())
        return parent->MoveChild(GetID(), up);
    return mpOwner != nullptr && mpOwner->MoveByUID(mUID, up);
}

MetaClassDescription* DialogBase::GetMetaClassDescription() const { return GetTypeDescription<DialogBase>(); }

Rule* DialogBase::GetRule() {
    if (mpRule == nullptr) {
        mpRule = new Rule();
        mpRule->mFlags = Flags(kDialogRuleFlags);
        mpRule->SetPropertySet(GameEngine::GetGameLogicProps());
        // Set even though the new rule is still empty; the next serialization drops it if nothing
        // was added.
        mFlags.Set(eHasRule);
    }
    return mpRule;
}

void DialogBase::CopyBase(const DialogBase& source) {
    if (mpOwner == nullptr)
        mpOwner = source.mpOwner;
    mDialogElemType = source.mDialogElemType;
    // Assigns contents into this element's own rule instead of sharing the pointer, which both
    // destructors would delete. When the source has no rule, a rule already held here stays. The
    // source's other flag bits are not copied.
    if (source.HasRule() && source.mpRule != nullptr)
        *GetRule() = *source.mpRule;
    mhBackgroundChore = source.mhBackgroundChore;
    mDependentVisBranch = source.mDependentVisBranch;
}

void DialogBase::DeleteRule() {
    delete mpRule;
    // Pointer and bit go together: HasRule looks at the bit alone, GetRule at the pointer alone.
    mpRule = nullptr;
    mFlags.Clear(eHasRule);
}

void DialogBase::UpdateRuleName() {
    if (mpRule == nullptr)
        return;
    if (mpRule->IsEmpty()) {
        mpRule->mName = String();
        return;
    }
    // An owner named "intro" and an element whose GetName(1) gives "Greet" produce "intro:Greet".
    String name = GetOwnerName();
    name += ":";
    name += GetName(1);
    mpRule->mName = name;
}

const String& DialogBase::GetOwnerName() const {
    static const String sEmpty;
    return mpOwner != nullptr ? mpOwner->mName : sEmpty;
}

Ptr<DialogBase> DialogBase::GetParent() const {
    // Parent uid 0 marks a top-level element.
    if (mpOwner == nullptr || mParentUID == 0)
        return Ptr<DialogBase>();
    return mpOwner->GetResByUID(mParentUID);
}

Handle<Chore> DialogBase::GetBackgroundChore(bool inherit) const {
    // A reference whose object cannot be obtained counts as no chore, so the parent's may still be
    // used.
    if (mhBackgroundChore.GetHandleObjectInfo() != nullptr && mhBackgroundChore.GetObject() != nullptr)
        return mhBackgroundChore;
    if (!inherit)
        return Handle<Chore>();
    Ptr<DialogBase> parent = GetParent();
    // Passing false stops the search here: a grandparent's chore is not considered.
    return parent ? parent->GetBackgroundChore(false) : Handle<Chore>();
}

void DialogBaseResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) {
    if (ppObj == nullptr || *ppObj == nullptr || ppClassDesc == nullptr)
        return;
    // The void pointer must address the DialogBase part, because the cast cannot check it. The
    // dynamic_cast to void* then gives the start of the whole object, which may differ from that
    // address.
    auto* element = static_cast<DialogBase*>(*ppObj);
    *ppClassDesc = element->GetMetaClassDescription();
    *ppObj = dynamic_cast<void*>(element);
}

MetaClassDescription* MetaTypeDescriptor<DialogBase>::Get() {
    return MetaBuildDescription<DialogBase>(&DialogBaseDescribe);
}

Handle<PropertySet> DialogBase::FindDefaultProps(const char* name) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return Handle<PropertySet>();
    return Handle<PropertySet>(cache->FindHandle(ResourceAddress(Symbol(name))));
}

Handle<PropertySet> DialogBase::RegisterDefaultProps(const char* name, PropertySet* defaults) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr) {
        // Ownership passed to this call, so the set is freed when there is no cache to hold it;
        // the caller must not use the pointer afterwards.
        delete defaults;
        return Handle<PropertySet>();
    }
    HandleBase handle = cache->SetCachedObject(ResourceAddress(Symbol(name)), defaults, GetTypeDescription<PropertySet>());
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    return Handle<PropertySet>(handle);
}
