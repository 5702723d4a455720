// The data, stored forms and behaviour of the content nodes: exchange, chore, idle, script,
// text, notes and storyboard.
#include "animation/chores/Chore.h"
#include "core/memory/NeverDestroyed.h"
#include "dialog/graph/DlgAbstractLifecycle.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "voice/LanguageRes.h"

// ---- Exchange ------------------------------------------------------------------------------

DlgNodeExchange::DlgNodeExchange(const DlgNodeExchange& other)
    : DlgNode(other), mhChore(other.mhChore), mEntries(other.mEntries), mPriority(other.mPriority) {
    // The initialiser list leaves mpNotes and mpLines out, and the helper deletes whatever they
    // hold, so both must already be null here through their declarations. Copying the raw pointers
    // instead would make two nodes delete the same collections.
    CopyCollectionsFrom(other);
}

DlgNodeExchange& DlgNodeExchange::operator=(const DlgNodeExchange& other) {
    // Needed for correctness, not speed: CopyCollectionsFrom deletes this node's collections
    // before it reads the source's, so assigning a node to itself would clone freed memory.
    if (this == &other)
        return *this;
    DlgNode::operator=(other);
    mhChore = other.mhChore;
    mEntries = other.mEntries;
    mPriority = other.mPriority;
    // Comes after the base assignment so that the two presence bits end up describing the copies
    // made here, even if the base brought over the source's flags.
    CopyCollectionsFrom(other);
    return *this;
}

DlgNodeExchange::~DlgNodeExchange() {
    // The node owns both collections. Either may be null, which delete accepts.
    delete mpNotes;
    delete mpLines;
}

// Replaces both collections with deep copies, so later edits to one node's notes or lines do not
// show in the other. A collection the source lacks becomes null here too, and its old content is
// lost. The argument must not be this node.
void DlgNodeExchange::CopyCollectionsFrom(const DlgNodeExchange& other) {
    delete mpNotes;
    delete mpLines;
    mpNotes = other.mpNotes != nullptr ? new NoteCollection(*other.mpNotes) : nullptr;
    mpLines = other.mpLines != nullptr ? new DlgLineCollection(*other.mpLines) : nullptr;
    // The flags say what this node holds, whatever the source's said.
    if (mpNotes != nullptr)
        mFlags.Set(kHasNotes);
    else
        mFlags.Clear(kHasNotes);
    if (mpLines != nullptr)
        mFlags.Set(kHasLines);
    else
        mFlags.Clear(kHasLines);
}

int32_t DlgNodeExchange::GetEntryIDs(int32_t type, DCArray<int32_t>& pOutIDs) const {
    int32_t added = 0;
    for (const Entry& entry : mEntries) {
        if (entry.mType != type)
            continue;
        pOutIDs.AddElement(entry.mID);
        ++added;
    }
    return added;
}

// Creates the collection on first use and sets the flag with it, so the pointer and kHasNotes stay
// in step. Calling this therefore changes the node; code that only wants to look should use the
// Find methods.
NoteCollection* DlgNodeExchange::GetNoteCollection() {
    if (mpNotes == nullptr) {
        mpNotes = new NoteCollection();
        mFlags.Set(kHasNotes);
    }
    return mpNotes;
}

// Same contract as GetNoteCollection: never a plain read, because a node without lines gains an
// empty collection and the kHasLines bit.
DlgLineCollection* DlgNodeExchange::GetLineCollection() {
    if (mpLines == nullptr) {
        mpLines = new DlgLineCollection();
        mFlags.Set(kHasLines);
    }
    return mpLines;
}

// GetLine and GetNote go through the creating getters, so even a failed lookup can leave an empty
// collection behind. FindLine and FindNote leave the node as it is and give null when there is no
// collection.
DlgLine* DlgNodeExchange::GetLine(int32_t id) { return GetLineCollection()->GetLine(id); }
Ptr<Note> DlgNodeExchange::GetNote(int32_t id) { return GetNoteCollection()->GetNote(id); }
DlgLine* DlgNodeExchange::FindLine(int32_t id) const { return mpLines != nullptr ? mpLines->GetLine(id) : nullptr; }
Ptr<Note> DlgNodeExchange::FindNote(int32_t id) const {
    return mpNotes != nullptr ? mpNotes->GetNote(id) : Ptr<Note>();
}

// Takes the first line entry whose id resolves; entries of other types and ids without a line are
// passed over. If none resolves, outText keeps its previous value, so callers must initialise it.
void DlgNodeExchange::GetFirstLineText(String& outText) const {
    for (const Entry& entry : mEntries) {
        if (entry.mType != eLine)
            continue;
        if (const DlgLine* line = FindLine(entry.mID)) {
            outText = LanguageRes::GetTextForID(line->mLangResProxy, true);
            return;
        }
    }
}

// Either deletes the collection or only empties it. The flag is cleared only in the first case,
// because an emptied collection still exists and the flag records existence, not content.
void DlgNodeExchange::RemoveNotes(bool deleteCollection) {
    if (mpNotes != nullptr) {
        if (deleteCollection) {
            delete mpNotes;
            mpNotes = nullptr;
        } else {
            mpNotes->Clear();
        }
        // Must follow the removal, since PruneEntries tests each entry against what the node holds
        // now. Run earlier, it would keep entries that point at the notes about to go.
        PruneEntries();
    }
    if (deleteCollection)
        mFlags.Clear(kHasNotes);
}

// Mirror of RemoveNotes for the lines. The flag is cleared even when the pointer was already null,
// which brings a leftover kHasLines bit back in step.
void DlgNodeExchange::RemoveLines(bool deleteCollection) {
    if (mpLines != nullptr) {
        if (deleteCollection) {
            delete mpLines;
            mpLines = nullptr;
        } else {
            mpLines->Clear();
        }
        PruneEntries();
    }
    if (deleteCollection)
        mFlags.Clear(kHasLines);
}

// Keeps the rule that a note or line entry refers to something in its collection. Entries of any
// other type are kept untouched. Both collections are checked on every call, whichever one was
// changed.
void DlgNodeExchange::PruneEntries() {
    for (int i = 0; i < mEntries.GetSize();) {
        const Entry& entry = mEntries[i];
        bool stays = true;
        if (entry.mType == eNote)
            stays = mpNotes != nullptr && mpNotes->GetNote(entry.mID);
        else if (entry.mType == eLine)
            stays = mpLines != nullptr && mpLines->GetLine(entry.mID) != nullptr;
        if (stays)
            ++i;
        else
            mEntries.RemoveElement(i);
    }
}

// An empty collection is treated as absent: it is deleted and its flag cleared, so the stored form
// does not announce a collection with nothing in it. Pointers obtained earlier from the getters
// dangle after this.
void DlgNodeExchange::DropEmptyCollections() {
    if (mpNotes != nullptr && mpNotes->GetNoteCount() == 0)
        RemoveNotes(true);
    if (mpLines != nullptr && mpLines->GetLineCount() == 0)
        RemoveLines(true);
}

namespace {

// One map for the whole process rather than one per node, built on the first call. The accessors
// below all work on this same object, and nothing here locks it.
Map<String, String>& DlgContentChoreAgentRemap() {
    static NeverDestroyed<Map<String, String>> sRemap;
    return sRemap.Get();
}

}  // namespace

// Replaces the whole map and merges nothing. The address test covers a caller that passes back the
// reference from GetChoreAgentRemap, where there is nothing to copy.
void DlgNodeExchange::SetChoreAgentRemap(const Map<String, String>& remap) {
    Map<String, String>& current = DlgContentChoreAgentRemap();
    if (&current != &remap)
        current = remap;
}
// Returns the live map, not a snapshot: a later SetChoreAgentRemap or ClearChoreAgentRemap shows
// through a reference that was kept.
const Map<String, String>& DlgNodeExchange::GetChoreAgentRemap() { return DlgContentChoreAgentRemap(); }
void DlgNodeExchange::ClearChoreAgentRemap() { DlgContentChoreAgentRemap().clear(); }

// ---- Script --------------------------------------------------------------------------------

DlgNodeScript::DlgNodeScript() : DlgNode(1), mbBlocking(GetScriptNodeBlockingDefault()) {}

// ---- Stored forms --------------------------------------------------------------------------

namespace {

// Serialises one collection of the exchange through its own type.
template <class T>
int DlgContentSerializeCollection(T* collection, MetaStream* stream) {
    // A missing collection is reported as a memory failure, as the callers pass what the creating
    // getters return.
    if (collection == nullptr)
        return eMetaOp_OutOfMemory;
    // The same call serves reading and writing; the stream's mode sets the direction.
    return Meta_RunOperation(eMetaOperation_Serialize, collection, GetTypeDescription<T>(), nullptr, stream);
}

// Puts the members first, then the notes, then the lines. The two collections carry no marker of
// their own here: the flags among the members say which follow, so reading and writing must keep
// this order.
int DlgContentExchangeSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                void* pUserData) {
    auto& exchange = *static_cast<DlgNodeExchange*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Has to precede the member walk, which is where the flags are written; dropping a collection
    // later would leave a stored flag with no matching data.
    exchange.DropEmptyCollections();
    const int members = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    // Without the members the flags cannot be relied on, so a failure ends here and its code is
    // passed on unchanged.
    if (members != eMetaOp_Succeed)
        return members;
    if (stream->GetMode() == eMetaStream_Read) {
        // The stored flags decide which collections the node has.
        if (!exchange.mFlags.Test(DlgNodeExchange::kHasNotes))
            exchange.RemoveNotes(true);
        if (!exchange.mFlags.Test(DlgNodeExchange::kHasLines))
            exchange.RemoveLines(true);
    }
    // When a fresh node is read, the flag is already set but the pointer is still null; the
    // creating getter then supplies an empty collection to read into.
    if (exchange.mFlags.Test(DlgNodeExchange::kHasNotes)) {
        const int result = DlgContentSerializeCollection(exchange.GetNoteCollection(), stream);
        if (result != eMetaOp_Succeed)
            return result;
    }
    if (exchange.mFlags.Test(DlgNodeExchange::kHasLines))
        return DlgContentSerializeCollection(exchange.GetLineCollection(), stream);
    return eMetaOp_Succeed;
}

// The collections hang off raw pointers that have no member records, so the default operation does
// not reach them and they are visited by hand. The Find accessors are used so that collecting does
// not create collections. The results of the nested operations are ignored, and the answer is
// success in every case.
int DlgContentExchangeCollect(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                              void* pUserData) {
    auto& exchange = *static_cast<DlgNodeExchange*>(pObj);
    Meta_GetDefaultOperation(eMetaOperation_CollectByType)(pObj, pClassDesc, pMember, pUserData);
    if (NoteCollection* notes = exchange.FindNoteCollection())
        Meta_RunOperation(eMetaOperation_CollectByType, notes, GetTypeDescription<NoteCollection>(), nullptr,
                          pUserData);
    if (DlgLineCollection* lines = exchange.FindLineCollection())
        Meta_RunOperation(eMetaOperation_CollectByType, lines, GetTypeDescription<DlgLineCollection>(), nullptr,
                          pUserData);
    return eMetaOp_Succeed;
}

// 54 of the chore-playing nodes: the request reaches the chore's resource record, which does
// nothing with it.
int DlgContentPreload(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

// 74 of the chore node: the member walk, its answer folded to 1 or 0.
int DlgContentChoreSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                             void* pUserData) {
    // An out-of-memory answer would also come out as eMetaOp_Fail, so callers cannot tell causes
    // apart for this node, whereas the exchange passes the original code on.
    return MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData) == eMetaOp_Succeed ? eMetaOp_Succeed
                                                                                              : eMetaOp_Fail;
}

// 4: the class answers that it takes part, and does nothing.
int DlgContentDeclare(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

// Class flag 0x8 and the lifecycle of node class T.
template <class T>
MetaMemberList DlgContentBegin(MetaClassDescription* desc) {
    // Shared start of all the node descriptions below. The lifecycle table is chosen by T, so T
    // must be the very class being described.
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &DlgConcreteLifecycle<T>::kTable;
    return MetaMemberList(desc);
}

template <class T>
void DlgContentAddBase(MetaMemberList& members, MetaMemberRecord& record) {
    // The base is registered like any other member, at the offset of DlgNode inside T, which lets
    // each class choose its place: third for the exchange, last for the chore, first for the
    // others.
    members.Add(record, "Baseclass_DlgNode", MetaBaseClassOffset<T, DlgNode>(), GetTypeDescription<DlgNode>(),
                kMetaMember_BaseClass);
}

// Attaches the two option names to one member. The array is taken by reference, which fixes its
// size at two, and each member needs its own array that lives as long as the description.
MetaValueName* DlgContentOptionNames(MetaMemberRecord& member, MetaValueName (&names)[2]) {
    MetaMemberList::AddValueName(member, names[0], "eUseDefaults", DlgNodeIdle::eUseDefaults);
    MetaMemberList::AddValueName(member, names[1], "eOverride", DlgNodeIdle::eOverride);
    return names;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgNodeExchange::Entry>::Get() {
    return MetaBuildDescription<DlgNodeExchange::Entry>([](MetaClassDescription* desc) {
        using E = DlgNodeExchange::Entry;
        // Static because the description refers to these records after the lambda has returned.
        // The array sizes must cover every index used below, here and in the other descriptions.
        static MetaMemberRecord sMembers[2];
        static MetaValueName sTypes[2];
        // An entry is a plain value, not a node, so it takes the standard lifecycle and skips
        // DlgContentBegin.
        desc->mpLifecycle = &MetaStandardLifecycle<E>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mID", KV_META_OFFSET_OF(E, mID), GetTypeDescription<int>());
        // Add returns the record so that the names can be attached to it; the stored value remains
        // an int.
        MetaMemberRecord& type = members.Add(sMembers[1], "mType", KV_META_OFFSET_OF(E, mType),
                                             GetTypeDescription<int>(), kMetaMember_EnumValues);
        MetaMemberList::AddValueName(type, sTypes[0], "eLine", DlgNodeExchange::eLine);
        MetaMemberList::AddValueName(type, sTypes[1], "eNote", DlgNodeExchange::eNote);
    });
}

// Notes and lines are deliberately missing from the member list. The serialise and collect
// operations registered at the end handle them, so a new owned collection would need changes in
// both.
MetaClassDescription* MetaTypeDescriptor<DlgNodeExchange>::Get() {
    return MetaBuildDescription<DlgNodeExchange>([](MetaClassDescription* desc) {
        using X = DlgNodeExchange;
        static MetaMemberRecord sMembers[4];
        static MetaOperationEntry sOperations[3];
        MetaMemberList members = DlgContentBegin<X>(desc);
        members.Add(sMembers[0], "mPriority", KV_META_OFFSET_OF(X, mPriority), GetTypeDescription<float>());
        members.Add(sMembers[1], "mhChore", KV_META_OFFSET_OF(X, mhChore), GetTypeDescription<Handle<Chore>>());
        DlgContentAddBase<X>(members, sMembers[2]);
        members.Add(sMembers[3], "mEntries", KV_META_OFFSET_OF(X, mEntries), GetTypeDescription<DCArray<X::Entry>>(),
                    kMetaMember_Marker20);
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &DlgContentExchangeSerialize);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_Preload, &DlgContentPreload);
        MetaAddOperation(desc, sOperations[2], eMetaOperation_CollectByType, &DlgContentExchangeCollect);
    });
}

MetaClassDescription* MetaTypeDescriptor<DlgNodeChore>::Get() {
    return MetaBuildDescription<DlgNodeChore>([](MetaClassDescription* desc) {
        using C = DlgNodeChore;
        static MetaMemberRecord sMembers[4];
        static MetaOperationEntry sOperations[2];
        MetaMemberList members = DlgContentBegin<C>(desc);
        members.Add(sMembers[0], "mChore", KV_META_OFFSET_OF(C, mChore), GetTypeDescription<Handle<Chore>>());
        // An int here, while the exchange's member of the same name is a float. The description
        // must match the field's real type, because the access goes through a bare offset.
        members.Add(sMembers[1], "mPriority", KV_META_OFFSET_OF(C, mPriority), GetTypeDescription<int>());
        members.Add(sMembers[2], "mLooping", KV_META_OFFSET_OF(C, mLooping), GetTypeDescription<bool>());
        DlgContentAddBase<C>(members, sMembers[3]);
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &DlgContentChoreSerialize);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_Preload, &DlgContentPreload);
    });
}

MetaClassDescription* MetaTypeDescriptor<DlgNodeIdle>::Get() {
    return MetaBuildDescription<DlgNodeIdle>([](MetaClassDescription* desc) {
        using I = DlgNodeIdle;
        static MetaMemberRecord sMembers[7];
        // Two separate arrays although the names are the same, since each belongs to one member.
        static MetaValueName sTime[2], sStyle[2];
        MetaMemberList members = DlgContentBegin<I>(desc);
        DlgContentAddBase<I>(members, sMembers[0]);
        members.Add(sMembers[1], "mhIdle", KV_META_OFFSET_OF(I, mhIdle), GetTypeDescription<Handle<Chore>>());
        DlgContentOptionNames(members.Add(sMembers[2], "mOverrideOptionTime", KV_META_OFFSET_OF(I, mOverrideOptionTime),
                                          GetTypeDescription<int>(), kMetaMember_EnumValues),
                              sTime);
        DlgContentOptionNames(members.Add(sMembers[3], "mOverrideOptionStyle",
                                          KV_META_OFFSET_OF(I, mOverrideOptionStyle), GetTypeDescription<int>(),
                                          kMetaMember_EnumValues),
                              sStyle);
        // The override values are registered whatever the two options say, so they are kept even
        // while an option is eUseDefaults.
        members.Add(sMembers[4], "mTransitionTimeOverride", KV_META_OFFSET_OF(I, mTransitionTimeOverride),
                    GetTypeDescription<float>());
        members.Add(sMembers[5], "mTransitionStyleOverride", KV_META_OFFSET_OF(I, mTransitionStyleOverride),
                    GetTypeDescription<int>(), kMetaMember_Marker20);
        members.Add(sMembers[6], "mIdleSlot", KV_META_OFFSET_OF(I, mIdleSlot), GetTypeDescription<int>(),
                    kMetaMember_Marker20);
    });
}

MetaClassDescription* MetaTypeDescriptor<DlgNodeScript>::Get() {
    return MetaBuildDescription<DlgNodeScript>([](MetaClassDescription* desc) {
        using S = DlgNodeScript;
        static MetaMemberRecord sMembers[4];
        MetaMemberList members = DlgContentBegin<S>(desc);
        DlgContentAddBase<S>(members, sMembers[0]);
        members.Add(sMembers[1], "mScriptText", KV_META_OFFSET_OF(S, mScriptText), GetTypeDescription<String>(),
                    kMetaMember_Marker20);
        // The constructor fills this from the system default once. After that the node has its own
        // stored value, so changing the default does not alter existing nodes.
        members.Add(sMembers[2], "mbBlocking", KV_META_OFFSET_OF(S, mbBlocking), GetTypeDescription<bool>());
        members.Add(sMembers[3], "mbExecuteOnInstanceRetire", KV_META_OFFSET_OF(S, mbExecuteOnInstanceRetire),
                    GetTypeDescription<bool>());
    });
}

MetaClassDescription* MetaTypeDescriptor<DlgNodeText>::Get() {
    return MetaBuildDescription<DlgNodeText>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[2];
        MetaMemberList members = DlgContentBegin<DlgNodeText>(desc);
        DlgContentAddBase<DlgNodeText>(members, sMembers[0]);
        // The node stores the language resource proxy, not the text itself.
        members.Add(sMembers[1], "mLangResProxy", KV_META_OFFSET_OF(DlgNodeText, mLangResProxy),
                    GetTypeDescription<LanguageResProxy>(), kMetaMember_Marker20);
    });
}

MetaClassDescription* MetaTypeDescriptor<DlgNodeNotes>::Get() {
    return MetaBuildDescription<DlgNodeNotes>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[2];
        static MetaOperationEntry sOperation;
        MetaMemberList members = DlgContentBegin<DlgNodeNotes>(desc);
        DlgContentAddBase<DlgNodeNotes>(members, sMembers[0]);
        // The text is a string inside the node, unlike the exchange's notes, which live in a
        // separate collection.
        members.Add(sMembers[1], "mNoteText", KV_META_OFFSET_OF(DlgNodeNotes, mNoteText),
                    GetTypeDescription<String>(), kMetaMember_Marker20);
        MetaAddOperation(desc, sOperation, eMetaOperation_DeclareSupport, &DlgContentDeclare);
    });
}

MetaClassDescription* MetaTypeDescriptor<DlgNodeStoryBoard>::Get() {
    return MetaBuildDescription<DlgNodeStoryBoard>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[2];
        static MetaOperationEntry sOperation;
        MetaMemberList members = DlgContentBegin<DlgNodeStoryBoard>(desc);
        DlgContentAddBase<DlgNodeStoryBoard>(members, sMembers[0]);
        // Registered as a Symbol rather than a resource handle like the chore members above.
        members.Add(sMembers[1], "mStoryBoardImage", KV_META_OFFSET_OF(DlgNodeStoryBoard, mStoryBoardImage),
                    GetTypeDescription<Symbol>());
        MetaAddOperation(desc, sOperation, eMetaOperation_DeclareSupport, &DlgContentDeclare);
    });
}
