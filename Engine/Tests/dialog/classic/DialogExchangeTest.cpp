/*
 * Checks that an exchange's ordered element list, its notes and the lines held by its resource
 * stay in step when elements are added, removed, copied or moved. An exchange keeps only ids and
 * types in mElems; the lines themselves live in the resource's mResLines and the notes in the
 * exchange's own mNotes. MakeExchange fills these places by hand and ElemIDs flattens the list, so
 * that one comparison covers ids, types and order. The last test leaves single exchanges and walks
 * a whole dialog down to its lines.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogDialog.h"
#include "dialog/classic/DialogExchange.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogLine.h"
#include "dialog/classic/DialogResource.h"

namespace dialog_exchange_test {

using Elem = DialogExchange::ExchangeElem;

// An exchange of `r` with the given elements; each line element's line is made under its id.
Ptr<DialogExchange> MakeExchange(DialogResource& r, std::initializer_list<Elem> elems) {
    Ptr<DialogExchange> exchange;
    r.CreateResExchange(&exchange);
    // A fixed uid, so that lines made later can be checked for carrying their parent's uid.
    exchange->mUID = 77;
    for (const Elem& elem : elems) {
        exchange->mElems.AddElement(elem);
        // The ids come from the caller and miNextLineID is not advanced here, so a test that adds
        // or copies lines decides for itself where the numbering starts.
        if (elem.mType == DialogExchange::eElemLine)
            r.mResLines.insert({elem.mID, Ptr<DialogLine>(new DialogLine(&r))});
        else
            exchange->mNotes.mNotes.insert({elem.mID, Ptr<Note>(new Note())});
    }
    return exchange;
}

std::vector<int> ElemIDs(const DialogExchange& exchange) {
    std::vector<int> ids;
    for (const Elem& elem : exchange.mElems)
        ids.push_back(elem.mID * 10 + elem.mType);
    return ids;
}

TEST(DialogExchange, LineEditsCountOnlyLineElements) {
    const Elem l7{7, 1}, n2{2, 2}, l9{9, 1};
    struct Case {
        const char* what;
        std::initializer_list<Elem> elems;
        int index;          // the line removed (-1: none)
        bool removed;
        std::vector<int> after;
        int lineAt1;        // id of line 1 before the removal (0: none)
    };
    // Indices count lines alone. In the first row line index 1 is id 9, although it stands third
    // in the list, behind the note; removing it leaves 71 and 22.
    const Case cases[] = {
        {"middle line", {l7, n2, l9}, 1, true, {71, 22}, 9},
        {"first line", {l7, n2, l9}, 0, true, {22, 91}, 9},
        {"out of range", {l7, n2, l9}, 2, false, {71, 22, 91}, 9},
        {"negative", {l7, n2, l9}, -1, false, {71, 22, 91}, 9},
        {"notes only", {n2}, 0, false, {22}, 0},
    };
    for (const Case& c : cases) {
        DialogResource r;
        Ptr<DialogExchange> exchange = MakeExchange(r, c.elems);
        // Read before the removal, which would shift the later lines down. Where there is no
        // second line the pointer is null and the row expects 0.
        Ptr<DialogLine> at1 = exchange->GetLine(1);
        EXPECT_EQ(at1 ? r.FindLineID(at1.Get()) : 0, c.lineAt1) << c.what;
        const size_t linesBefore = r.mResLines.size();
        EXPECT_EQ(exchange->RemoveLine(c.index), c.removed) << c.what;
        EXPECT_EQ(ElemIDs(*exchange), c.after) << c.what;
        // A removed line must leave the resource's map too; a refused index must leave both list
        // and map as they were.
        EXPECT_EQ(r.mResLines.size(), linesBefore - (c.removed ? 1 : 0)) << c.what;
    }
}

TEST(DialogExchange, NotesWithoutLinesHaveNoLineAndAnEmptyName) {
    DialogResource r;
    Ptr<DialogExchange> exchange = MakeExchange(r, {{2, 2}, {3, 2}});
    EXPECT_EQ(exchange->GetNumLines(), 0);
    EXPECT_FALSE(exchange->GetLine(0));
    EXPECT_EQ(exchange->GetDisplayName(false), String(""));
    // The list is not empty, but it holds no line, so there is nothing to remove. The note call
    // below then takes note 3, the later one.
    EXPECT_FALSE(exchange->RemoveLastLine());
    EXPECT_TRUE(exchange->RemoveLastNote());
    EXPECT_EQ(ElemIDs(*exchange), (std::vector<int>{22}));
    exchange->RemoveChildren();
    EXPECT_EQ(exchange->mElems.GetSize(), 0);
    EXPECT_EQ(exchange->mNotes.GetNoteCount(), 0);
}

TEST(DialogExchange, AssignmentDuplicatesLinesAndKeepsNoteIds) {
    DialogResource r;
    Ptr<DialogExchange> source = MakeExchange(r, {{7, 1}, {2, 2}});
    r.GetResLine(7)->mLangResProxy.mLangID = 1234;
    Ptr<DialogExchange> target = MakeExchange(r, {{20, 1}});
    r.miNextLineID = 1;
    *target = *source;
    EXPECT_FALSE(r.GetResLine(20));  // the target's former line left the resource
    ASSERT_EQ(target->GetNumLines(), 1);
    Ptr<DialogLine> copy = target->GetLine(0);
    EXPECT_NE(copy.Get(), r.GetResLine(7).Get());
    EXPECT_EQ(r.FindLineID(copy.Get()), 1);
    EXPECT_EQ(copy->mLangResProxy.mLangID, 1234);
    EXPECT_EQ(copy->GetParentUID(), target->mUID);
    EXPECT_EQ(ElemIDs(*target), (std::vector<int>{11, 22}));
    ASSERT_TRUE(r.GetResLine(7));  // the source keeps its own
}

TEST(DialogExchange, MoveElementsFromEmptiesTheSource) {
    DialogResource r;
    Ptr<DialogExchange> source = MakeExchange(r, {{7, 1}, {2, 2}, {9, 1}});
    Ptr<DialogExchange> target = MakeExchange(r, {});
    target->MoveElementsFrom(*source);
    EXPECT_EQ(source->mElems.GetSize(), 0);
    EXPECT_EQ(source->mNotes.GetNoteCount(), 0);
    // The old ids must be gone from the resource, yet it still holds two lines at the end: the
    // moved lines are registered under other ids.
    EXPECT_FALSE(r.GetResLine(7));
    EXPECT_FALSE(r.GetResLine(9));
    EXPECT_EQ(target->GetNumLines(), 2);
    EXPECT_EQ(target->mNotes.GetNoteCount(), 1);
    EXPECT_EQ(r.mResLines.size(), 2u);
}

TEST(DialogExchange, NewLinesWrapAtTheLargestIdAndStrangersHaveNoId) {
    DialogResource r;
    Ptr<DialogExchange> exchange = MakeExchange(r, {{2147483647, 1}});
    // The largest int is both the next id and already in use, so the new line must get 1 instead
    // of an overflowed or duplicate id.
    r.miNextLineID = 2147483647;
    Ptr<DialogLine> line = exchange->AddNewLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetID(), 1);
    EXPECT_EQ(line->GetParentUID(), 77u);
    // Built directly and not through CreateResExchange, so the resource's map does not know it and
    // the id is 0.
    DialogExchange stranger(&r);
    EXPECT_EQ(r.FindExchangeID(&stranger), 0);
    EXPECT_EQ(stranger.GetID(), 0);
}

TEST(DialogElements, MoveStaysWithinTheParentAndValidityCoversEveryLine) {
    DialogResource r;
    Ptr<DialogDialog> dialog;
    Ptr<DialogBranch> branch;
    Ptr<DialogItem> first, second;
    r.mDialogs.AddElement(r.CreateResDialog(&dialog));
    dialog->mUID = 1;
    branch = dialog->GetStartBranch();  // a new dialog has it
    branch->mUID = 2;
    branch->mItems.AddElement(r.CreateResItem(&first, String("a")));
    branch->mItems.AddElement(r.CreateResItem(&second, String("b")));
    first->mUID = 3;
    second->mUID = 4;
    // Runs once the uids are set and the items are listed, so that the children get their parents'
    // final uids before Move is asked.
    dialog->UpdateParentIDs();
    EXPECT_TRUE(first->Move(true));  // already first: unchanged, still true
    EXPECT_EQ(branch->mItems[0], 1);
    EXPECT_TRUE(first->Move(false));
    EXPECT_EQ(branch->mItems[0], 2);
    // Unlike the item above, which answers true at its edge, a dialog that is already first
    // answers false.
    EXPECT_FALSE(dialog->Move(true));  // the first top-level dialog
    Ptr<DialogExchange> exchange;
    second->mExchanges.AddElement(r.CreateResExchange(&exchange));
    exchange->mUID = 5;
    exchange->AddNewLine()->mUID = 6;
    EXPECT_TRUE(dialog->HasValidUIDs());
    // One line without a uid, four levels below the dialog, is enough to make the whole dialog
    // invalid.
    exchange->AddNewLine();  // uid 0
    EXPECT_FALSE(dialog->HasValidUIDs());
}

}  // namespace dialog_exchange_test
