#pragma once
// An authoring note: a named list of entries, each written by an author at a time, filed under
// a category and holding a text. Dialog exchanges, dialogs and classic exchanges keep notes in
// NoteCollections; the game loads, copies and saves them and scripts read their texts.
//
// Stored layouts, in member order:
//   Note          Baseclass_UID::Generator (the next entry id), Baseclass_UID::Owner (the
//                 note's id), mEntries (not by the member walk: an int32 count, then each
//                 entry), mName (String)
//   Note::Entry   Baseclass_UID::Owner, Baseclass_DlgObjIDOwner, mAuthor, mStamp (DateStamp),
//                 mCategory, mText
#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "dialog/ids/UID.h"
#include "meta/types/DateStamp.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Note : public UID::Generator, public UID::Owner {
public:
    class Entry : public UID::Owner, public DlgObjIDOwner {
    public:
        Entry() = default;
        Entry(const Entry&) = default;
        Entry& operator=(const Entry&) = default;
        ~Entry() override = default;

        MetaClassDescription* GetMetaClassDescription() const override;
        void* GetMostDerivedObject() override { return this; }

        // Entries belong to their note: a Ptr counts nothing.
        friend void PtrModifyRefCount(Entry*, int) {}

        String mAuthor;
        DateStamp mStamp;
        String mCategory;
        String mText;
    };

    Note() = default;
    Note(const Note& other);
    Note& operator=(const Note& other);
    ~Note() override;

    // A new entry stamped with the local time, with the next entry id and a fresh DlgObjID,
    // appended and answered.
    Entry* AddEntry();
    // Deletes the first entry with `id`; nothing when none has it.
    void RemoveEntry(int32_t id);
    Entry* FindEntry(int32_t id) const;
    void ClearEntries();

    friend void PtrModifyRefCount(Note*, int) {}

    DCArray<Ptr<Entry>> mEntries;
    String mName;
};

KV_META_CLASS_NAME(Note)
KV_META_CLASS_NAME(Note::Entry)
KV_META_DECLARE_TYPE(Note)
KV_META_DECLARE_TYPE(Note::Entry)
