/*
 * Compares the stored bytes of EventStorage and EventStoragePage with images written by hand, so
 * that a changed member order, width or block size fails even when writer and reader still agree
 * with each other. The usual path fills an object, compares its written image with the expected
 * bytes, then reads those bytes into a fresh object and checks the fields. Damaged variants patch
 * or cut good bytes at computed offsets and expect a failed read with a console message. The JSON
 * test checks the round trip alone, not the text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/events/EventStorage.h"
#include "core/memory/LinearHeap.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/json/MetaStream_JSON.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

using namespace layouttest;

namespace {

class EventStorageLayout : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        // The page type that the page handles name by extension is registered.
        GetTypeDescription<EventStoragePage>();
    }
};

// A block size counts its own four bytes. The page list's 24 is the size (4), the count (4) and
// one entry of 16, which is a 12-byte handle block and a 4-byte event ID. The name's 11 is the
// size (4), the length (4) and three characters.
Bytes StorageMain() {
    return ByteWriter()
        .I32(3)                              // mVersion
        .U64(7)                              // mSessionID
        .I32(8 + 16).I32(1)                  // mPages: block, count
        .I32(12).U64(Symbol("a.epage").GetCRC())  // the entry's mhPage: the name alone, in its block
        .U32(9)                              // mMaxEventID
        .I32(11).Str("log")                  // mName
        .U32(9)                              // mLastEventID
        .I32(100)                            // mEventStoragePageSize
        .U8('0')                             // no current page follows
        .Get();
}

}  // namespace

TEST_F(EventStorageLayout, EventStorageMatchesItsMemberList) {
    EventStorage storage;
    storage.mVersion = 3;
    storage.mSessionID = 7;
    EventStorage::PageEntry* entry = storage.mPages.AddElement();
    String pageName("a.epage");
    // The handle gets its name through the FromString operation of its type; the test creates no
    // page of that name.
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_FromString, &entry->mhPage,
                                GetTypeDescription<Handle<EventStoragePage>>(), nullptr, &pageName),
              eMetaOp_Succeed);
    entry->mMaxEventID = 9;
    storage.mName = "log";
    storage.mLastEventID = 9;
    storage.mEventStoragePageSize = 100;
    const StreamImage image = WriteImage(storage);
    EXPECT_EQ(image.mMain, StorageMain());
    EXPECT_STREQ(GetTypeDescription<EventStorage>()->mpExt, "estore");
    EXPECT_STREQ(GetTypeDescription<EventStoragePage>()->mpExt, "epage");

    EventStorage read;
    // Reads the handwritten bytes, not the ones just written. EXPECT_EQ does not end the test, so
    // the reader is still checked on its own if the comparison above fails.
    ASSERT_EQ(ReadBytes(read, image.With(StorageMain())), eMetaOp_Succeed);
    EXPECT_EQ(read.mSessionID, 7u);
    EXPECT_EQ(read.mName, String("log"));
    EXPECT_EQ(read.mEventStoragePageSize, 100);
    ASSERT_EQ(read.mPages.GetSize(), 1);
    EXPECT_EQ(read.mPages[0].mhPage.GetObjectName(), Symbol("a.epage"));
    EXPECT_EQ(read.mPages[0].mhPage.GetHandleMetaClassDescription(), GetTypeDescription<EventStoragePage>());
    EXPECT_TRUE(MetaEqual(read.mPages, storage.mPages));

    { // A page count beyond its block.
        Bytes main = StorageMain();
        const int32_t huge = 50000000;
        // Offset 16 holds the page count, after the version (4), the session (8) and the block
        // size (4). The block still says 24 bytes, which is room for one entry.
        std::memcpy(main.data() + 12 + 4, &huge, 4);
        ConsoleCapture console;
        EventStorage bad;
        EXPECT_EQ(ReadBytes(bad, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only"));
        // Zero capacity shows that the count was refused before any room was reserved for it.
        EXPECT_EQ(bad.mPages.GetCapacity(), 0);
    }
    { // Truncated.
        ConsoleCapture console;
        EventStorage bad;
        EXPECT_EQ(ReadBytes(bad, image.Truncated(20)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("ERROR"));
    }
}

TEST_F(EventStorageLayout, CopiedPagesKeepTheirOwnHeap) {
    EventStoragePage page;
    page.mSessionID = 5;
    page.mFlushedNameOnDisk = "p1";
    // This raw allocation gives the source heap a first page to compare with; no event is added to
    // the page.
    void* first = page.GetHeap().Alloc(100, 8);
    ASSERT_NE(first, nullptr);
    EventStoragePage copy(page);
    EXPECT_EQ(copy.GetEventCount(), 0);
    EXPECT_EQ(copy.mSessionID, 5u);
    EXPECT_EQ(copy.mFlushedNameOnDisk, String("p1"));
    EXPECT_EQ(copy.GetHeap().GetPageSize(), EventStoragePage::kDefaultHeapPageSize);
    void* own = copy.GetHeap().Alloc(100, 8);
    // A copy that shared the source's heap would pass the member checks above, so the allocations
    // and the first heap pages are compared as well.
    EXPECT_NE(own, first);
    EXPECT_NE(copy.GetHeap().GetFirstPage(), page.GetHeap().GetFirstPage());
    // Nothing is expected of the object itself; creating and deleting it through the type
    // description only has to run through.
    void* copied = GetTypeDescription<EventStoragePage>()->CreateObject();
    GetTypeDescription<EventStoragePage>()->DeleteObject(copied);
}


// A page's events laid out as the page format gives them, written by hand.
TEST_F(EventStorageLayout, PageEventsMatchTheEventLayout) {
    // Declared before the page and therefore destroyed after it, so the source events outlive the
    // page.
    LinearHeap heap(0x1000);
    EventLoggerEvent* full = EventLoggerEvent::Create(heap);
    full->mEventID = 5;
    full->mMaxSeverity = 20;
    EventDataGroup* score = full->AddGroupAtTail(Symbol("Score"));
    score->AppendCopy(heap, EventDataItem(int64_t(7), 10));
    score->AppendCopy(heap, EventDataItem(0.5, 0));
    full->AddGroupAtTail(Symbol("Where"))->AppendCopy(heap, EventDataItem(Symbol("harbour"), 20));
    EventLoggerEvent* empty = EventLoggerEvent::Create(heap);
    // The severity is not set here, and the expected bytes hold -1 for it.
    empty->mEventID = 6;
    EventStoragePage page;
    page.mSessionID = 9;
    page.mFlushedNameOnDisk = "p.epage";
    page.InsertEvent(*full);
    page.InsertEvent(*empty);

    const double half = 0.5;
    const int64_t seven = 7;
    // Within an event's block all group headers come first, each with its name, item count and one
    // kind byte per item. The values follow in the same order, each with its severity byte, so a
    // reader must know the kinds before it can size the values. The 66 is 12 for size, group count
    // and reserved, 14 for Score, 13 for Where, and 27 for the values (9 for each of three items).
    // The event without groups needs just the 12.
    const Bytes events = ByteWriter()
                             .I32(2)                          // events
                             .I32(5).I32(20)                  // mEventID, mMaxSeverity
                             .I32(66).I32(2).I32(0)           // block, groups, reserved
                             .U64(Symbol("Score").GetCRC()).I32(2).U8(eDataInt).U8(eDataFloat)
                             .U64(Symbol("Where").GetCRC()).I32(1).U8(eDataSymbol)
                             .Raw(&seven, 8).U8(10).Raw(&half, 8).U8(0)
                             .U64(Symbol("harbour").GetCRC()).U8(20)
                             .I32(6).I32(-1)                  // the event without groups
                             .I32(12).I32(0).I32(0)
                             .Get();
    // mVersion and mSessionID bare, mFlushedNameOnDisk in its block (a String is blocked).
    const Bytes main = ByteWriter().I32(0).U64(9).I32(4 + 4 + 7).Str("p.epage").Append(events).Get();
    const StreamImage image = WriteImage(page);
    EXPECT_EQ(image.mMain, main);

    // A failed ASSERT inside the lambda returns from the lambda alone; the test goes on after the
    // call.
    auto expectPage = [](const EventStoragePage& read) {
        EXPECT_EQ(read.mSessionID, 9u);
        EXPECT_EQ(read.mFlushedNameOnDisk, String("p.epage"));
        ASSERT_EQ(read.GetEventCount(), 2);
        const EventLoggerEvent* back = read.FindEvent(5);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->mGroupCount, 2);
        EXPECT_EQ(back->mpFirstGroup->mName, Symbol("Score"));
        EXPECT_TRUE(back->mpFirstGroup->mpLastItem->Equals(EventDataItem(0.5, 0)));
        EXPECT_EQ(back->mpLastGroup->mpFirstItem->mSeverity, 20);
        EXPECT_EQ(read.FindEvent(6)->mGroupCount, 0);
    };
    EventStoragePage read;
    ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    expectPage(read);
    // Writing the page that was read must give the same bytes, which also covers fields that
    // expectPage leaves out.
    EXPECT_EQ(WriteImage(read).mMain, main);

    // Pages the engine wrote before the name had its block: the three members bare.
    const Bytes bare = ByteWriter().I32(0).U64(9).Str("p.epage").Append(events).Get();
    EventStoragePage older;
    ASSERT_EQ(ReadBytes(older, image.With(bare)), eMetaOp_Succeed);
    expectPage(older);
    // The bare form is accepted for reading but not kept: the page is written back with the name
    // in its block.
    EXPECT_EQ(WriteImage(older).mMain, main);
    const Bytes bareUnnamed = ByteWriter().I32(0).U64(9).Str("").Append(events).Get();
    EventStoragePage unnamed;
    ASSERT_EQ(ReadBytes(unnamed, image.With(bareUnnamed)), eMetaOp_Succeed);
    EXPECT_EQ(unnamed.GetEventCount(), 2);
}

// An item of a kind other than 0, 1 and 2 stores no value: the event reads with the item
// valueless and writes back the same bytes; a value that runs past the data still fails.
TEST_F(EventStorageLayout, ItemsOfAnUnknownKindHaveNoValue) {
    const int64_t answer = 42;
    // The block's 36 bytes are 12 of header, 14 for the group with its two kinds, 1 for the kind 7
    // item, which has only its severity, and 9 for the integer with its severity.
    const Bytes main = ByteWriter()
                           .I32(0).U64(9).I32(4 + 4 + 1).Str("q")
                           .I32(1)                                  // events
                           .I32(5).I32(4)                           // mEventID, mMaxSeverity
                           .I32(4 + 4 + 4 + 8 + 4 + 2 + 1 + 9)      // block
                           .I32(1).I32(0)                           // groups, reserved
                           .U64(Symbol("Score").GetCRC()).I32(2).U8(7).U8(eDataInt)
                           .U8(3)                                   // kind 7: no value, severity 3
                           .Raw(&answer, 8).U8(4)
                           .Get();
    // The empty page is written only to obtain a stream image; its main bytes are replaced by the
    // handwritten ones.
    EventStoragePage reference;
    const StreamImage image = WriteImage(reference);
    EventStoragePage read;
    ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    ASSERT_EQ(read.GetEventCount(), 1);
    const EventLoggerEvent* event = read.FindEvent(5);
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->mGroupCount, 1);
    const EventDataItem* odd = event->mpFirstGroup->mpFirstItem;
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->mKind, 7);
    EXPECT_EQ(odd->mSeverity, 3);
    EXPECT_EQ(odd->AsInt(), 0);
    EXPECT_EQ(odd->AsSymbol(), Symbol());
    // A valueless item does not even equal itself, so Equals cannot be used to check it; kind,
    // severity and the rewritten bytes are compared instead.
    EXPECT_FALSE(odd->Equals(*odd));
    ASSERT_NE(odd->mpNext, nullptr);
    EXPECT_EQ(odd->mpNext->AsInt(), 42);
    EXPECT_EQ(odd->mpNext->mSeverity, 4);
    EXPECT_EQ(WriteImage(read).mMain, main);

    { // The integer's value left out, the block ending with its severity: the values the
      // kinds announce run past the data.
        Bytes cut(main.begin(), main.end() - 9);
        // The nine bytes cut off were the integer and its severity; this puts the severity back.
        cut.push_back(4);
        const int32_t shorter = 4 + 4 + 4 + 8 + 4 + 2 + 1 + 1;
        // The block size is at offset 33: 4 for the version, 8 for the session, 9 for the name's
        // block, then 4 each for event count, event ID and severity. The new size of 28 matches
        // the shortened data, so what fails is the integer kind, which needs 9 bytes where 1 is
        // left.
        std::memcpy(cut.data() + 4 + 8 + 9 + 4 + 4 + 4, &shorter, 4);
        ConsoleCapture console;
        EventStoragePage refused;
        EXPECT_EQ(ReadBytes(refused, image.With(cut)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("the values of event 5 run past the data"));
    }
    { // An item count beyond the data.
        Bytes many = main;
        const int32_t count = 1000;
        // Offset 53 is the block size's 33 plus the size, group count and reserved field (4 each)
        // and the group name (8). A thousand items would need a kind byte each, far more than the
        // 36-byte block holds.
        std::memcpy(many.data() + 4 + 8 + 9 + 4 + 4 + 4 + 4 + 4 + 4 + 8, &count, 4);
        ConsoleCapture console;
        EventStoragePage refused;
        EXPECT_EQ(ReadBytes(refused, image.With(many)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("item count 1000 of event 5 runs past the data"));
    }
}

// The JSON form (the uploaded documents) reads back into the same events.
TEST_F(EventStorageLayout, PagesRoundTripThroughJson) {
    LinearHeap heap(0x1000);
    EventLoggerEvent* event = EventLoggerEvent::Create(heap);
    event->mEventID = 3;
    event->mMaxSeverity = 10;
    EventDataGroup* score = event->AddGroupAtTail(Symbol("Score"));
    score->AppendCopy(heap, EventDataItem(int64_t(-7), 10));
    score->AppendCopy(heap, EventDataItem(0.25, 0));
    event->AddGroupAtTail(Symbol("Where"))->AppendCopy(heap, EventDataItem(Symbol("harbour"), 10));
    EventStoragePage page;
    page.mFlushedNameOnDisk = "j.epage";
    page.InsertEvent(*event);
    // The same event goes in twice on purpose: the page does not merge events by ID, so two are
    // expected back.
    page.InsertEvent(*event);

    Ptr<DataStream> memory =
        DataStreamMemory::Create(ResourceAddress(Symbol("page.json"), ResourceAddress::eScheme_Memory));
    {
        MetaStream_JSON writer(1);
        ASSERT_TRUE(writer.OpenOnStream(memory, eMetaStream_Write, MetaStreamOpenParams()));
        ASSERT_EQ(Meta_SerializeFull(&writer, &page, GetTypeDescription<EventStoragePage>()), eMetaOp_Succeed);
        // The writer is closed before the reader opens the same memory stream.
        writer.Close();
    }
    EventStoragePage back;
    MetaStream_JSON reader(1);
    ASSERT_TRUE(reader.OpenOnStream(memory, eMetaStream_Read, MetaStreamOpenParams()));
    ASSERT_EQ(Meta_SerializeFull(&reader, &back, GetTypeDescription<EventStoragePage>()), eMetaOp_Succeed);
    EXPECT_EQ(back.mFlushedNameOnDisk, String("j.epage"));
    ASSERT_EQ(back.GetEventCount(), 2);
    const EventLoggerEvent* read = back.GetFirstEvent();
    EXPECT_EQ(read->mEventID, 3);
    ASSERT_EQ(read->mGroupCount, 2);
    // The stored severity is 10 and the expected item has 0, yet they must be equal: Equals leaves
    // severity out, which is why the next line checks it separately.
    EXPECT_TRUE(read->mpFirstGroup->mpFirstItem->Equals(EventDataItem(int64_t(-7), 0)));
    EXPECT_EQ(read->mpFirstGroup->mpFirstItem->mSeverity, 10);
    // 0.25 has an exact binary form, so the value must survive the trip through text unchanged.
    EXPECT_TRUE(read->mpFirstGroup->mpLastItem->Equals(EventDataItem(0.25, 0)));
    EXPECT_EQ(read->mpLastGroup->mpFirstItem->GetSymbol(), Symbol("harbour"));
}
