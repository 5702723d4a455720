#pragma once
// The notes of one dialog object, by id. The collection issues the ids (from 1) and owns the
// notes; a copy holds copies.
//
// Stored layout: Baseclass_UID::Generator (the next id), then not by the member walk an int32
// count and each note in id order (a note keeps the id stored with it).
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "dialog/ids/UID.h"
#include "dialog/notes/Note.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class NoteCollection : public UID::Generator {
public:
    NoteCollection() = default;
    NoteCollection(const NoteCollection& other);
    NoteCollection& operator=(const NoteCollection& other);
    ~NoteCollection() override;

    // A new note under the next id; the id, and the note through `ppOutNote` when asked.
    int32_t AddNote(Note** ppOutNote = nullptr);
    // Deletes the note with `id`; false when there is none.
    bool RemoveNote(int32_t id);
    Ptr<Note> GetNote(int32_t id) const;
    // Adds every id in ascending order, after emptying `outIDs` when `clearFirst`.
    void GetNoteIDs(Set<int32_t>& outIDs, bool clearFirst) const;
    // True when some entry of some note is filed under `category` (bytes compared exactly).
    bool HasEntryWithCategory(const String& category) const;
    // Deletes every note; ids start again at 1.
    void Clear();
    int32_t GetNoteCount() const { return static_cast<int32_t>(mNotes.size()); }

    friend void PtrModifyRefCount(NoteCollection*, int) {}

    Map<int32_t, Ptr<Note>> mNotes;
};

KV_META_CLASS_NAME(NoteCollection)
KV_META_DECLARE_TYPE(NoteCollection)
