/*
 * Checks how notes, note entries and dialog lines get their ids, survive copying and stream
 * reading, and how the process-wide note categories and the note tool's settings file behave. The
 * layout tests share one pattern: WriteImage turns an object into a StreamImage, With swaps in
 * main bytes, often hand-made by NotesBlock and StoredNote, and ReadBytes loads the result into a
 * new object. The same id rule runs through notes, lines and categories: numbering starts at 1 and
 * restarts at 1 after a clear. The category tests work on static state, so their fixture empties
 * it on both sides of each test.
 */
#include <gtest/gtest.h>
#include <utility>

#include "dialog/NoteCategory.h"
#include "dialog/notes/DlgLineCollection.h"
#include "dialog/notes/NoteCollection.h"
#include "dialog/notes/NoteToolSettings.h"
#include "core/math/shapes/Rect.h"
#include "app/prefs/GamePreferences.h"
#include "engine/GameEngine.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/propertyset/PropertySet.h"
#include "support/host/TempFolder.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"
#include "support/engine/LayoutTestSupport.h"

namespace notes_and_lines_test {

using namespace layouttest;

// `body` inside a block: its int32 size (counting itself) first.
Bytes NotesBlock(const Bytes& body) {
    // The size field counts its own four bytes, so a body of one int32 gives 8 followed by that
    // value, and an empty body would give 4.
    return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get();
}

// A stored note without entries: its next entry id, its own id, no entries, its name.
Bytes StoredNote(int32_t nextEntry, int32_t id, const char* name) {
    // The order is fixed by the layout: three sized blocks first, then the bare entry count with
    // no block around it. With a count of 0, nothing follows.
    return ByteWriter()
        .Append(NotesBlock(ByteWriter().I32(nextEntry).Get()))  // Baseclass_UID::Generator
        .Append(NotesBlock(ByteWriter().I32(id).Get()))         // Baseclass_UID::Owner
        .Append(NotesBlock(ByteWriter().Str(name).Get()))       // mName
        .I32(0)                                                 // the entry count
        .Get();
}

TEST(NoteCollection, IdsStartAtOneAndRestartAfterClear) {
    NoteCollection notes;
    Note* first = nullptr;
    EXPECT_EQ(notes.AddNote(&first), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->miUniqueID, 1);
    EXPECT_EQ(notes.AddNote(), 2);
    EXPECT_EQ(notes.GetNote(2)->miUniqueID, 2);
    EXPECT_FALSE(notes.GetNote(3));
    Set<int32_t> ids;
    ids.insert(7);
    // With true passed, the 7 put in beforehand is gone afterwards: the set is replaced, not added
    // to.
    notes.GetNoteIDs(ids, true);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{1, 2}));
    // Removing an id that is already gone reports false and leaves note 2 alone.
    EXPECT_TRUE(notes.RemoveNote(1));
    EXPECT_FALSE(notes.RemoveNote(1));
    // One note is still held here and ids 1 and 2 have been issued. Clear has to drop the note and
    // also reset the counter, otherwise the next id would be 3.
    notes.Clear();
    EXPECT_EQ(notes.GetNoteCount(), 0);
    EXPECT_EQ(notes.AddNote(), 1);
}

TEST(NoteCollection, CopiesOwnTheirNotesAndSelfAssignmentChangesNothing) {
    NoteCollection notes;
    Note* note = nullptr;
    notes.AddNote(&note);
    note->mName = "camera";
    Note::Entry* entry = note->AddEntry();
    entry->mCategory = "todo";
    entry->mText = "tighter shot";
    // Source and target are the same object. An assignment that emptied the target before copying
    // would destroy the notes it is about to read, so the check below asks for the very same Note
    // pointer.
    notes = std::as_const(notes);
    ASSERT_EQ(notes.GetNoteCount(), 1);
    EXPECT_EQ(notes.GetNote(1).Get(), note);

    NoteCollection copy(notes);
    ASSERT_TRUE(copy.GetNote(1));
    // A different address with equal contents means the copy holds notes of its own. Entry ids and
    // mDlgObjID are carried over, not issued afresh.
    EXPECT_NE(copy.GetNote(1).Get(), note);
    EXPECT_EQ(copy.GetNote(1)->mName, String("camera"));
    ASSERT_EQ(copy.GetNote(1)->mEntries.GetSize(), 1);
    EXPECT_EQ(copy.GetNote(1)->mEntries[0]->miUniqueID, entry->miUniqueID);
    EXPECT_EQ(copy.GetNote(1)->mEntries[0]->mDlgObjID, entry->mDlgObjID);
    // The generator is copied with the notes. If it restarted at 1, the copy's next note would
    // collide with the one it already holds.
    EXPECT_EQ(copy.miNextUniqueID, 2);
    EXPECT_TRUE(copy.HasEntryWithCategory(String("todo")));
    // Categories of entries are compared with case here, unlike the names in NoteCategory further
    // down.
    EXPECT_FALSE(copy.HasEntryWithCategory(String("TODO")));
}

class NotesLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterIntrinsicSerialize(); }
};

TEST_F(NotesLayoutTest, NotesReadBackUnderTheirStoredIds) {
    NoteCollection empty;
    const StreamImage image = WriteImage(empty);
    // An empty collection takes twelve bytes: the block size 8, the next id 1 and a note count of
    // 0.
    EXPECT_EQ(image.mMain, ByteWriter().Append(NotesBlock(ByteWriter().I32(1).Get())).I32(0).Get());

    // Notes 9 and 4, in that order, under a stored next id of 12.
    const Bytes stored = ByteWriter()
                             .Append(NotesBlock(ByteWriter().I32(12).Get()))
                             .I32(2)
                             .Append(StoredNote(1, 9, "nine"))
                             .Append(StoredNote(1, 4, "four"))
                             .Get();
    NoteCollection read;
    ASSERT_EQ(ReadBytes(read, image.With(stored)), eMetaOp_Succeed);
    ASSERT_EQ(read.GetNoteCount(), 2);
    EXPECT_EQ(read.GetNote(4)->mName, String("four"));
    EXPECT_EQ(read.GetNote(9)->mName, String("nine"));
    // The next id comes from the stream. Deriving it from the highest note id, 9, would give 10
    // and could hand out ids that were already used by deleted notes.
    EXPECT_EQ(read.miNextUniqueID, 12);

    // Written back in id order.
    const StreamImage again = WriteImage(read);
    // The stream held 9 before 4, so the bytes differ from those read although the contents are
    // the same.
    EXPECT_EQ(again.mMain, ByteWriter()
                               .Append(NotesBlock(ByteWriter().I32(12).Get()))
                               .I32(2)
                               .Append(StoredNote(1, 4, "four"))
                               .Append(StoredNote(1, 9, "nine"))
                               .Get());
}

TEST_F(NotesLayoutTest, DamagedNotesAreRefusedWithoutACrash) {
    NoteCollection empty;
    const StreamImage image = WriteImage(empty);
    const Bytes head = NotesBlock(ByteWriter().I32(3).Get());
    // Each case keeps a valid generator block and damages only what follows it, so the failure has
    // to come from the count or from the notes themselves.
    const Bytes cases[] = {
        ByteWriter().Append(head).I32(0x7fffffff).Get(),  // a count far beyond the bytes left
        ByteWriter().Append(head).I32(-2).Get(),
        ByteWriter().Append(head).I32(2).Append(StoredNote(1, 4, "four")).Get(),  // one note short
    };
    for (const Bytes& main : cases) {
        NoteCollection read;
        EXPECT_NE(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
        // A refused read may leave behind what was complete. Note 4 of the last case is the one
        // whole note among these inputs, hence the limit of 1.
        EXPECT_LE(read.GetNoteCount(), 1);
    }
}

TEST_F(NotesLayoutTest, NoteEntriesKeepTheirIdsAndTheNextId) {
    Note note;
    note.miUniqueID = 3;
    note.mName = "lighting";
    for (int32_t id : {4, 9}) {
        Note::Entry* entry = note.AddEntry();
        // The ids given by AddEntry are overwritten with 4 and 9. The gap between them shows
        // whether reading keeps stored ids or renumbers by position.
        entry->miUniqueID = id;
        entry->mAuthor = "ana";
        entry->mCategory = "fix";
        entry->mText = ("entry " + std::to_string(id)).c_str();
    }
    // Writing ids by hand does not move the generator, so it is set to one past the highest, 9 +
    // 1.
    note.miNextUniqueID = 10;
    const StreamImage image = WriteImage(note);
    Note read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.miUniqueID, 3);
    EXPECT_EQ(read.mName, String("lighting"));
    EXPECT_EQ(read.miNextUniqueID, 10);
    ASSERT_EQ(read.mEntries.GetSize(), 2);
    EXPECT_EQ(read.mEntries[0]->miUniqueID, 4);
    EXPECT_EQ(read.mEntries[1]->miUniqueID, 9);
    EXPECT_EQ(read.mEntries[1]->mText, String("entry 9"));
    EXPECT_EQ(read.mEntries[0]->mDlgObjID, note.mEntries[0]->mDlgObjID);
    EXPECT_EQ(read.FindEntry(9), read.mEntries[1].Get());
    // No entry has id 5, so nothing is removed. If the argument were taken as a position or a
    // nearest match, the size would change.
    read.RemoveEntry(5);
    EXPECT_EQ(read.mEntries.GetSize(), 2);
    read.RemoveEntry(4);
    ASSERT_EQ(read.mEntries.GetSize(), 1);
    EXPECT_EQ(read.mEntries[0]->miUniqueID, 9);

    // A truncated entry stops the read; what was read stays and nothing leaks.
    for (size_t cut : {image.mMain.size() - 3, image.mMain.size() / 2}) {
        // A new note for each cut, since a failed read can leave some entries in it. One cut loses
        // the last three bytes, the other half of the stream.
        Note damaged;
        EXPECT_NE(ReadBytes(damaged, image.Truncated(cut)), eMetaOp_Succeed) << cut;
        EXPECT_LE(damaged.mEntries.GetSize(), 2);
    }
}

TEST_F(NotesLayoutTest, LinesAreKeptByIdWithTheirGenerator) {
    DlgLineCollection lines;
    // An empty collection answers with null instead of making the line, and so does an id that was
    // never issued.
    EXPECT_EQ(lines.GetLine(1), nullptr);
    DlgLine* first = lines.AddLine();
    first->mLangResProxy.mID = 0x201001;
    DlgLine* second = lines.AddLine();
    EXPECT_EQ(first->miUniqueID, 1);
    EXPECT_EQ(second->miUniqueID, 2);
    EXPECT_EQ(lines.GetLine(3), nullptr) << "never issued";

    const StreamImage image = WriteImage(lines);
    DlgLineCollection read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.GetLineCount(), 2);
    EXPECT_EQ(read.GetLine(1)->mLangResProxy.mID, 0x201001u);
    EXPECT_EQ(read.GetLine(2)->mDlgObjID, second->mDlgObjID);
    // Two lines were added, so the stored generator stands at 3 and a later line cannot take id 1
    // or 2 again.
    EXPECT_EQ(read.miNextUniqueID, 3);

    read.Clear();
    EXPECT_EQ(read.GetLine(1), nullptr);
    EXPECT_EQ(read.AddLine()->miUniqueID, 1);
}

class NoteCategoriesTest : public ::testing::Test {
protected:
    // The categories are static and outlive a test. Clearing before gives a known start with id 1,
    // and clearing after keeps them from leaking into other tests.
    void SetUp() override { NoteCategory::ClearAll(); }
    void TearDown() override { NoteCategory::ClearAll(); }
};

TEST_F(NoteCategoriesTest, NamesAreUniqueIgnoringCaseAndTheListHoldsFifty) {
    EXPECT_TRUE(NoteCategory::Add(String("Todo"), Color(1.0f, 0.0f, 0.0f, 1.0f)));
    // The second Add differs only in case, so it is refused and must not change the colour either:
    // red stays.
    EXPECT_FALSE(NoteCategory::Add(String("TODO"), Color(0.0f, 1.0f, 0.0f, 1.0f)));
    EXPECT_EQ(NoteCategory::GetColor(String("todo")), Color(1.0f, 0.0f, 0.0f, 1.0f));
    // An unknown name gives opaque black, not a failure.
    EXPECT_EQ(NoteCategory::GetColor(String("unknown")), Color(0.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_NE(NoteCategory::Find(String("tOdO")), nullptr);
    EXPECT_EQ(NoteCategory::Find(String("tOdO"))->miUniqueID, 1);
    EXPECT_EQ(NoteCategory::FindByID(1), NoteCategory::Find(String("Todo")));
    for (int i = 2; i <= 60; ++i)
        NoteCategory::Add(String(("c" + std::to_string(i)).c_str()), Color());
    EXPECT_EQ(NoteCategory::GetCount(), NoteCategory::kMaxCategories);
    EXPECT_EQ(NoteCategory::Find(String("c51")), nullptr);
    NoteCategory::ClearAll();
    EXPECT_EQ(NoteCategory::GetCount(), 0);
    EXPECT_TRUE(NoteCategory::Add(String("Todo"), Color()));
    EXPECT_EQ(NoteCategory::Find(String("todo"))->miUniqueID, 1);
}

TEST(NoteToolSettings, TheNoteToolFileHoldsItsThreeDefaults) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    {
        // The inner scope destroys the folder, the location pointer and the property set before
        // the engine is shut down below.
        TempFolder folder("note-tool");
        Ptr<ResourceConcreteLocation> tools = ResourceConcreteLocation_Directory::Create(
            Symbol("<NoteTools>/"), String((folder.GetPath() + "/").c_str()), false);
        ASSERT_TRUE(tools);
        // The location is also hung under the root of the resource system, by the same name it was
        // created with.
        ResourceFinder::GetRootLocation()->AddChild(Symbol("<NoteTools>/"), 0, tools.Get());
        WriteNoteToolDefaults(tools);
        PropertySet written;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol("tool_note.prop"), &written));
        const String* category = written.GetKeyValue<String>(Symbol("Note Current Category"), false);
        const bool* filter = written.GetKeyValue<bool>(Symbol("Note Filter By Category"), false);
        const Rect* position = written.GetKeyValue<Rect>(Symbol("Note Editor Position"), false);
        // The values are pointers that are null for a missing key, so this must pass before they
        // are dereferenced. It also separates a stored empty category from an absent one.
        ASSERT_TRUE(category != nullptr && filter != nullptr && position != nullptr);
        EXPECT_TRUE(category->empty());
        EXPECT_FALSE(*filter);
        EXPECT_EQ(*position, Rect(100, 100, 600, 450));
        // Three keys in total, so the writer adds nothing beyond those checked above.
        EXPECT_EQ(written.GetNumKeys(false), 3);
    }
    GameEngine::Shutdown();
}

}  // namespace notes_and_lines_test
