#include <gtest/gtest.h>

#include <cstring>

#include "app/events/EventStorage.h"
#include "meta/ContainerDescriptions.h"
#include "meta/MetaRegistration.h"
#include "support/ConsoleCapture.h"
#include "support/LayoutTestSupport.h"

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
        std::memcpy(main.data() + 12 + 4, &huge, 4);
        ConsoleCapture console;
        EventStorage bad;
        EXPECT_EQ(ReadBytes(bad, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only"));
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
    void* first = page.GetHeap().Alloc(100, 8);
    ASSERT_NE(first, nullptr);
    EventStoragePage copy(page);
    EXPECT_EQ(copy.GetEventCount(), 0);
    EXPECT_EQ(copy.mSessionID, 5u);
    EXPECT_EQ(copy.mFlushedNameOnDisk, String("p1"));
    EXPECT_EQ(copy.GetHeap().GetPageSize(), EventStoragePage::kDefaultHeapPageSize);
    void* own = copy.GetHeap().Alloc(100, 8);
    EXPECT_NE(own, first);
    EXPECT_NE(copy.GetHeap().GetFirstPage(), page.GetHeap().GetFirstPage());
    void* copied = GetTypeDescription<EventStoragePage>()->CreateObject();
    GetTypeDescription<EventStoragePage>()->DeleteObject(copied);
}

