/*
 * Keeps notes in a map by id and owns them: a Ptr to a note counts nothing, so each path that
 * drops a note deletes it explicitly. AddNote draws ids from the collection's generator, and the
 * same counter is copied on assignment and stored ahead of the notes. Loading builds each note
 * apart, reads it through the Note description and files it only when it is complete, because its
 * id is known only then.
 */
#include "dialog/notes/NoteCollection.h"

#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/types/PointerTypes.h"

NoteCollection::NoteCollection(const NoteCollection& other) : UID::Generator() { *this = other; }

// Makes deep copies, each filed under the id it took over from its source; null slots are left
// out. As Clear deletes the notes held so far, assigning to itself has to be caught first.
NoteCollection& NoteCollection::operator=(const NoteCollection& other) {
    if (this == &other)
        return *this;
    Clear();
    for (const auto& [id, note] : other.mNotes) {
        if (!note)
            continue;
        auto* copy = new Note(*note);
        mNotes[copy->miUniqueID] = Ptr<Note>(copy);
    }
    // Has to follow Clear, which resets the counter. If notes 1 to 3 were copied and the counter
    // stayed at 1, the next AddNote would replace note 1.
    miNextUniqueID = other.miNextUniqueID;
    return *this;
}

NoteCollection::~NoteCollection() { Clear(); }

int32_t NoteCollection::AddNote(Note** ppOutNote) {
    auto* note = new Note();
    note->miUniqueID = GetNextUniqueID(true);
    // Indexing makes an empty slot for an id not in use, so the delete below normally meets a null
    // pointer and does nothing.
    Ptr<Note>& slot = mNotes[note->miUniqueID];
    delete slot.Get();  // only after the counter wrapped onto a kept note
    slot = Ptr<Note>(note);
    if (ppOutNote != nullptr)
        *ppOutNote = note;
    return note->miUniqueID;
}

// The counter is not wound back: after removing note 3 of 1 to 3, the next note is still 4.
bool NoteCollection::RemoveNote(int32_t id) {
    auto found = mNotes.find(id);
    if (found == mNotes.end())
        return false;
    delete found->second.Get();
    mNotes.erase(found);
    return true;
}

// The answered Ptr does not keep the note alive; it must not be used once the note is removed or
// the collection is cleared. An unknown id gives an empty Ptr.
Ptr<Note> NoteCollection::GetNote(int32_t id) const {
    auto found = mNotes.find(id);
    return found != mNotes.end() ? found->second : Ptr<Note>();
}

// Without `clearFirst` the ids are merged in: {7} and notes 1 and 2 give {1, 2, 7}.
void NoteCollection::GetNoteIDs(Set<int32_t>& outIDs, bool clearFirst) const {
    if (clearFirst)
        outIDs.clear();
    for (const auto& entry : mNotes)
        outIDs.insert(entry.first);
}

bool NoteCollection::HasEntryWithCategory(const String& category) const {
    for (const auto& [id, note] : mNotes) {
        if (!note)
            continue;
        for (const Ptr<Note::Entry>& entry : note->mEntries)
            if (entry && entry->mCategory == category)
                return true;
    }
    return false;
}

// The notes go before the map does, since clearing the map would only drop the pointers and leak
// them.
void NoteCollection::Clear() {
    for (auto& entry : mNotes)
        delete entry.second.Get();
    mNotes.clear();
    Reset();
}

namespace {

// The fewest bytes a stored note takes: two ids, the entry count and an empty name.
constexpr uint64_t kNoteCollectionMinNoteBytes = 4 * 4;

// 74: the member walk (the generator), an int32 count, then each note in id order. A read
// files each note under the id stored with it (a repeated id replaces the earlier note). A
// count larger than the bytes left could hold, or a note that fails, stops the read; the
// notes read whole before it stay.
int NoteCollectionSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                            void* pUserData) {
    auto& collection = *static_cast<NoteCollection*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Unlike NoteSerialize, this gives up at once when the walk fails. On a read the walk also
    // loads the counter, and filing notes below does not change it.
    if (MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData) != eMetaOp_Succeed)
        return eMetaOp_Fail;
    int32_t count = collection.GetNoteCount();
    if (!MetaSerializeCount(stream, count))
        return eMetaOp_Fail;
    MetaClassDescription* noteType = GetTypeDescription<Note>();
    if (MetaIsWriting(stream)) {
        // The count is already written, so a null note cannot be skipped: the reader would expect
        // one note more than follows.
        for (const auto& [id, note] : collection.mNotes)
            if (!note || Meta_RunOperation(eMetaOperation_Serialize, note.Get(), noteType, nullptr, stream) !=
                             eMetaOp_Succeed)
                return eMetaOp_Fail;
        return eMetaOp_Succeed;
    }
    // At 16 bytes a note, a count of 10 needs at least 160 bytes left.
    if (count < 0 || !MetaCountFits(stream, count, kNoteCollectionMinNoteBytes, "notes"))
        return eMetaOp_Fail;
    for (int32_t i = 0; i < count; ++i) {
        auto* note = new Note();
        const int result = Meta_RunOperation(eMetaOperation_Serialize, note, noteType, nullptr, stream);
        if (result != eMetaOp_Succeed || stream->HasReadError()) {
            delete note;  // a note read in part is not kept
            return eMetaOp_Fail;
        }
        // Stored ids 2, 5, 2 leave two notes, the later 2 having replaced the first. The earlier
        // one must be deleted before the slot is overwritten.
        Ptr<Note>& slot = collection.mNotes[note->miUniqueID];
        delete slot.Get();
        slot = Ptr<Note>(note);
    }
    return eMetaOp_Succeed;
}

void NoteCollectionDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOperation;
    desc->mpLifecycle = &MetaStandardLifecycle<NoteCollection>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_UID::Generator", MetaBaseClassOffset<NoteCollection, UID::Generator>(),
                GetTypeDescription<UID::Generator>(), kMetaMember_BaseClass);
    // Flagged out of the walk because NoteCollectionSerialize stores the notes itself, after the
    // generator.
    members.Add(sMembers[1], "mNotes", KV_META_OFFSET_OF(NoteCollection, mNotes),
                GetTypeDescription<Map<int32_t, Ptr<Note>>>(), kMetaMember_NotSerialized);
    MetaAddOperation(desc, sOperation, eMetaOperation_Serialize, &NoteCollectionSerialize);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<NoteCollection>::Get() {
    return MetaBuildDescription<NoteCollection>(&NoteCollectionDescribe);
}
