/*
 * Implements a note that owns its entries, and describes and stores both. The entry Ptrs count
 * nothing, so entries are freed by hand here, and a copied note gets entries of its own. New
 * entries take their ids from the note's generator, while copying and loading restore the ids and
 * the counter they find. NoteDescribe registers NoteSerialize as the note's serialize operation;
 * that lets the general member walk handle the plain members, then runs each entry through the
 * description NoteDescribeEntry fills.
 */
#include "dialog/notes/Note.h"

#include "core/console/ErrorMacros.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/types/PointerTypes.h"

// Assignment does the work: mEntries is already built and empty here, so its ClearEntries has
// nothing to free. A member-wise copy would leave two notes deleting the same entries.
Note::Note(const Note& other) : UID::Generator(), UID::Owner() { *this = other; }

// Null entries are dropped, so the copy can hold fewer elements than the source. The self test has
// to come first, since ClearEntries would otherwise free the very entries about to be copied.
Note& Note::operator=(const Note& other) {
    if (this == &other)
        return *this;
    ClearEntries();
    mName = other.mName;
    for (const Ptr<Entry>& entry : other.mEntries)
        if (entry)
            mEntries.AddElement(Ptr<Entry>(new Entry(*entry)));
    // The copied entries keep their ids, so the counter must come along: with entries 1 and 2 and
    // a next id of 3, the copy also goes on at 3 instead of issuing 1 again.
    miUniqueID = other.miUniqueID;
    miNextUniqueID = other.miNextUniqueID;
    return *this;
}

Note::~Note() { ClearEntries(); }

Note::Entry* Note::AddEntry() {
    auto* entry = new Entry();
    entry->mStamp = DateStamp::Now();
    entry->miUniqueID = GetNextUniqueID(true);
    entry->mDlgObjID = GenerateDlgObjID();
    mEntries.AddElement(Ptr<Entry>(entry));
    return entry;
}

void Note::RemoveEntry(int32_t id) {
    for (int i = 0; i < mEntries.GetSize(); ++i) {
        if (mEntries[i] && mEntries[i]->miUniqueID == id) {
            // The pointer is taken before the element leaves the array, because removing the Ptr
            // frees nothing and the entry could not be reached afterwards.
            Entry* entry = mEntries[i].Get();
            mEntries.RemoveElement(i);
            delete entry;
            return;
        }
    }
}

// The answered entry still belongs to the note: the pointer is dead once that entry is removed or
// the note is cleared, assigned to or destroyed.
Note::Entry* Note::FindEntry(int32_t id) const {
    for (const Ptr<Entry>& entry : mEntries)
        if (entry && entry->miUniqueID == id)
            return entry.Get();
    return nullptr;
}

// Leaves the id counter alone, so entries added afterwards continue the numbering.
void Note::ClearEntries() {
    for (Ptr<Entry>& entry : mEntries) {
        delete entry.Get();
        entry = nullptr;
    }
    mEntries.Truncate(0);
}

namespace {

// The fewest bytes a stored entry takes: two ids, three empty texts and the stamp.
constexpr uint64_t kNoteMinEntryBytes = 4 + 8 + 3 * 4 + 10;

// 74: the member walk (generator, owner, name), then the entries: an int32 count and each
// entry through its own type. A read gives each entry the next id first and keeps the id
// stored with it; the next-id counter ends at the value stored with the note. A count larger
// than the bytes left could hold, or an entry that fails, stops the read.
int NoteSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& note = *static_cast<Note*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // A failed member walk is only remembered here; the count and the entries are still handled,
    // and the failure shows in the final result.
    const bool membersDone = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData) == eMetaOp_Succeed;
    int32_t count = note.mEntries.GetSize();
    if (!MetaSerializeCount(stream, count))
        return eMetaOp_Fail;
    MetaClassDescription* entryType = GetTypeDescription<Note::Entry>();
    if (MetaIsWriting(stream)) {
        // A null or failing entry does not end this loop: the entries after it are still written,
        // but the note as a whole reports failure.
        bool entriesDone = true;
        for (const Ptr<Note::Entry>& entry : note.mEntries)
            if (!entry || Meta_RunOperation(eMetaOperation_Serialize, entry.Get(), entryType, nullptr, stream) !=
                              eMetaOp_Succeed)
                entriesDone = false;
        return membersDone && entriesDone ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // The minimum is 4 + 8 + 12 + 10 = 34 bytes an entry, so a count of 100 needs at least 3400
    // bytes left. The test comes before the loop so that a damaged count allocates nothing.
    if (count < 0 || !MetaCountFits(stream, count, kNoteMinEntryBytes, "note entries"))
        return eMetaOp_Fail;
    // The member walk has loaded the counter by now, so this is the stored value. Taking
    // provisional ids in the loop moves the counter on, which is why it is put back afterwards.
    const int32_t storedNext = note.GetNextUniqueID(true);
    bool entriesDone = true;
    for (int32_t i = 0; i < count && entriesDone; ++i) {
        auto* entry = new Note::Entry();
        entry->miUniqueID = note.GetNextUniqueID(true);
        // The entry joins the note before it is read, so one that fails part way is still owned
        // and gets freed with the note.
        note.mEntries.AddElement(Ptr<Note::Entry>(entry));
        entriesDone = Meta_RunOperation(eMetaOperation_Serialize, entry, entryType, nullptr, stream) == eMetaOp_Succeed &&
                      !stream->HasReadError();
    }
    note.miNextUniqueID = storedNext;
    return membersDone && entriesDone ? eMetaOp_Succeed : eMetaOp_Fail;
}

// The order of the Add calls is the stored order of the walked members. mEntries is flagged out of
// the walk because NoteSerialize stores it itself, after mName.
void NoteDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[4];
    static MetaOperationEntry sOperation;
    desc->mpLifecycle = &MetaStandardLifecycle<Note>::kTable;
    desc->mpExt = "note";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_UID::Generator", MetaBaseClassOffset<Note, UID::Generator>(),
                GetTypeDescription<UID::Generator>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "Baseclass_UID::Owner", MetaBaseClassOffset<Note, UID::Owner>(),
                GetTypeDescription<UID::Owner>(), kMetaMember_BaseClass);
    members.Add(sMembers[2], "mEntries", KV_META_OFFSET_OF(Note, mEntries),
                GetTypeDescription<DCArray<Ptr<Note::Entry>>>(), kMetaMember_NotSerialized);
    members.Add(sMembers[3], "mName", KV_META_OFFSET_OF(Note, mName), GetTypeDescription<String>());
    MetaAddOperation(desc, sOperation, eMetaOperation_Serialize, &NoteSerialize);
}

// Adds no serialize operation, so entries are stored by their members alone. A further stored
// member changes the layout and the sum in kNoteMinEntryBytes.
void NoteDescribeEntry(MetaClassDescription* desc) {
    using E = Note::Entry;
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<E>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_UID::Owner", MetaBaseClassOffset<E, UID::Owner>(),
                GetTypeDescription<UID::Owner>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "Baseclass_DlgObjIDOwner", MetaBaseClassOffset<E, DlgObjIDOwner>(),
                GetTypeDescription<DlgObjIDOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[2], "mAuthor", KV_META_OFFSET_OF(E, mAuthor), GetTypeDescription<String>());
    members.Add(sMembers[3], "mStamp", KV_META_OFFSET_OF(E, mStamp), GetTypeDescription<DateStamp>());
    members.Add(sMembers[4], "mCategory", KV_META_OFFSET_OF(E, mCategory), GetTypeDescription<String>());
    members.Add(sMembers[5], "mText", KV_META_OFFSET_OF(E, mText), GetTypeDescription<String>());
}

}  // namespace

MetaClassDescription* Note::Entry::GetMetaClassDescription() const { return GetTypeDescription<Note::Entry>(); }

MetaClassDescription* MetaTypeDescriptor<Note>::Get() { return MetaBuildDescription<Note>(&NoteDescribe); }
MetaClassDescription* MetaTypeDescriptor<Note::Entry>::Get() {
    return MetaBuildDescription<Note::Entry>(&NoteDescribeEntry);
}
