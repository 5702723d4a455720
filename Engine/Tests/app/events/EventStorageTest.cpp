#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/events/EventStorage.h"
#include "meta/MetaRegistration.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/streams/DataStream.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/ConsoleCapture.h"
#include "support/TempFolder.h"

namespace {

EventLoggerEvent MakeSource(uint32_t number, int64_t value, uint32_t parent = 0) {
    EventLoggerEvent source;
    source.mEventID = number;
    source.mParentID = parent;
    source.mMaxSeverity = 2;
    source.mValue = 77;
    EventLogValue integer;
    integer.mType = eEventLogValue_Integer;
    integer.mInteger = value;
    integer.mLevel = 1;
    EventLogValue text;
    text.mType = eEventLogValue_Text;
    text.mText = Symbol("Chapter1");
    EventLogValue real;
    real.mType = eEventLogValue_Float;
    real.mFloat = 0.25;
    source.mGroups.push_back(EventLogGroup{Symbol("Score"), {integer, real}});
    source.mGroups.push_back(EventLogGroup{Symbol("Where"), {text}});
    return source;
}

// A storage "log.estore" whose files go to a fresh folder.
class EventStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        mpLocation = new ResourceConcreteLocation_Directory(Symbol("<Events>/"), String(mFolder.GetPath().c_str()));
        mStorage.SetName(String("log.estore"));
        mStorage.SetLocation(mpLocation);
    }
    void TearDown() override {
        mStorage.SetLocation(nullptr);
        mpLocation = nullptr;
    }
    bool FileExists(const char* name) const { return std::filesystem::exists(mFolder.File(name)); }
    // Rescans the folder so that files written behind the location's back are seen.
    void Rescan() { static_cast<ResourceConcreteLocation_Directory*>(mpLocation.Get())->Rescan(); }

    std::vector<uint32_t> IdsOf(EventStorage& storage) {
        std::vector<uint32_t> ids;
        storage.VisitEvents([&](const EventLoggerEvent& event) { ids.push_back(event.mEventID); });
        return ids;
    }
    // Adds events until the current page closes; answers how many were added.
    int FillPage(EventStorage& storage, uint32_t firstNumber) {
        int added = 0;
        while (!storage.HasPendingPage()) {
            storage.AddEvent(mFilter, MakeSource(firstNumber + uint32_t(added), added));
            ++added;
        }
        return added;
    }

    TempFolder mFolder{"events"};
    Ptr<ResourceConcreteLocation> mpLocation;
    EventLogFilter mFilter;
    EventStorage mStorage;
};

}  // namespace

TEST_F(EventStorageTest, NumbersEventsAndReservesParents) {
    mStorage.AddEvent(mFilter, MakeSource(10, 1));
    // The child (source 12) is stored before its parent (source 11).
    mStorage.AddEvent(mFilter, MakeSource(12, 2, 11));
    mStorage.AddEvent(mFilter, MakeSource(11, 3));
    EXPECT_TRUE(mStorage.ForgetSourceId(MakeSource(11, 3)));
    EXPECT_FALSE(mStorage.ForgetSourceId(MakeSource(11, 3)));

    EventStoragePage* page = mStorage.GetCurrentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(IdsOf(mStorage), (std::vector<uint32_t>{1, 2, 3}));
    const EventLogGroup* parent = page->FindEvent(2)->FindGroup(Symbol("EventParentID"));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->mValues.at(0).mInteger, 3);
    EXPECT_EQ(page->FindEvent(3)->FindGroup(Symbol("EventParentID")), nullptr);
    EXPECT_EQ(mStorage.mLastEventID, 3u);
}

TEST_F(EventStorageTest, FullPagesArePagedOutAndReadBack) {
    mStorage.SetPageSize(8192);
    const int first = FillPage(mStorage, 1);
    // The page closed on the first event after its heap reached 4 pages with under 2048 left.
    EXPECT_FALSE(mStorage.GetCurrentPage() != nullptr);
    mStorage.WritePendingPage();
    const std::string pageName = "log_Page" + std::to_string(first) + ".epage";
    EXPECT_TRUE(FileExists(pageName.c_str()));
    EXPECT_TRUE(FileExists("log.estore"));
    mStorage.AddEvent(mFilter, MakeSource(5000, 9));
    mStorage.AddEvent(mFilter, MakeSource(5001, 10));
    ASSERT_TRUE(mStorage.Save());

    // The storage read back lists the written page and carries the current page.
    std::unique_ptr<EventStorage> loaded = EventStorage::Load(mpLocation, String("log.estore"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mLastEventID, uint32_t(first + 2));
    ASSERT_EQ(loaded->mPages.size(), 1u);
    EXPECT_EQ(loaded->mPages[0].mMaxEventID, uint32_t(first));
    std::vector<uint32_t> expected;
    for (uint32_t id = 1; id <= uint32_t(first + 2); ++id)
        expected.push_back(id);
    EXPECT_EQ(IdsOf(*loaded), expected);

    // Values come back by their types.
    std::vector<EventLoggerEvent> events;
    loaded->VisitEvents([&](const EventLoggerEvent& event) { events.push_back(event); });
    const EventLoggerEvent original = MakeSource(0, 0);
    for (const EventLoggerEvent& event : {events.front(), events.back()}) {
        EXPECT_EQ(event.mMaxSeverity, 2);
        ASSERT_EQ(event.mGroups.size(), 2u);
        EXPECT_EQ(event.mGroups[0].mValues[1], original.mGroups[0].mValues[1]);
        EXPECT_EQ(event.mGroups[1], original.mGroups[1]);
    }
    EXPECT_EQ(events.back().mGroups[0].mValues[0].mInteger, 10);
}

TEST_F(EventStorageTest, ForcedFlushWithoutNewEventsWritesNothing) {
    mStorage.AddEvent(mFilter, MakeSource(1, 1));
    mStorage.ForceFlushPage();
    ASSERT_EQ(mStorage.mPages.size(), 1u);
    EXPECT_TRUE(FileExists("log_Page1.epage"));
    mStorage.ForceFlushPage();
    EXPECT_EQ(mStorage.mPages.size(), 1u);
}

TEST_F(EventStorageTest, RemovesEventsFromAnIdentifierOn) {
    mStorage.AddEvent(mFilter, MakeSource(1, 1));
    mStorage.AddEvent(mFilter, MakeSource(2, 2));
    mStorage.ForceFlushPage();  // page 2
    mStorage.AddEvent(mFilter, MakeSource(3, 3));
    mStorage.AddEvent(mFilter, MakeSource(4, 4));
    mStorage.ForceFlushPage();  // page 4
    mStorage.AddEvent(mFilter, MakeSource(5, 5));

    // A first identifier above the last changes nothing.
    mStorage.RemoveEvents(99, -1);
    EXPECT_EQ(IdsOf(mStorage), (std::vector<uint32_t>{1, 2, 3, 4, 5}));

    // From 2 on: the later page file goes, page 2 keeps event 1, the current page is emptied.
    mStorage.RemoveEvents(2, -1);
    EXPECT_EQ(IdsOf(mStorage), (std::vector<uint32_t>{1}));
    EXPECT_FALSE(FileExists("log_Page4.epage"));
    EXPECT_EQ(mStorage.mLastEventID, 5u);
    std::unique_ptr<EventStorage> loaded = EventStorage::Load(mpLocation, String("log.estore"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(IdsOf(*loaded), (std::vector<uint32_t>{1}));
}

TEST_F(EventStorageTest, MissingPageFilesAreSkipped) {
    mStorage.AddEvent(mFilter, MakeSource(1, 1));
    mStorage.ForceFlushPage();
    mStorage.AddEvent(mFilter, MakeSource(2, 2));
    ASSERT_TRUE(mStorage.Save());
    std::filesystem::remove(mFolder.File("log_Page1.epage"));
    Rescan();
    ConsoleCapture console;
    std::unique_ptr<EventStorage> loaded = EventStorage::Load(mpLocation, String("log.estore"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(IdsOf(*loaded), (std::vector<uint32_t>{2}));
    EXPECT_TRUE(console.Contains("log_Page1.epage"));
}

TEST_F(EventStorageTest, StoredNamesLeavingTheFolderAreRefused) {
    ConsoleCapture console;
    EXPECT_TRUE(EventStorage::MakePageName(String("../up.estore"), 3).empty());
    EXPECT_TRUE(EventStorage::MakePageName(String("a/b.estore"), 3).empty());
    EXPECT_EQ(std::string(EventStorage::MakePageName(String("x.estore"), 12).c_str()), "x_Page12.epage");

    // A storage whose stored name leaves the folder drops its page instead of writing it.
    EventStorage storage;
    storage.SetName(String("../up.estore"));
    storage.SetLocation(mpLocation);
    storage.AddEvent(mFilter, MakeSource(1, 1));
    storage.ForceFlushPage();
    ASSERT_EQ(storage.mPages.size(), 1u);
    EXPECT_TRUE(storage.mPages[0].mPageName.empty());
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("../up_Page1.epage")));
}

// Page files written field by field, as the page format lays them out.
TEST_F(EventStorageTest, DamagedPagesFailCleanly) {
    enum Damage { kNone, kUnknownType, kHugeEventCount, kHugeGroupCount, kHugeValueCount, kTruncated };
    auto writePage = [&](const char* name, Damage damage) {
        Ptr<DataStream> file = mpLocation->Create(String(name), ResourceConcreteLocation::eStreamMode_Write);
        ASSERT_NE(file, nullptr);
        MetaStream stream;
        ASSERT_TRUE(stream.OpenOnStream(file, eMetaStream_Write, MetaStreamOpenParams{}));
        int32_t version = 0, count = damage == kHugeEventCount ? 0x7fffffff : 1, groups = 1, zero = 0;
        uint64_t session = 5;
        String flushed(name);
        uint32_t id = 7;
        int32_t severity = 1;
        stream.SerializeInt32(&version);
        stream.SerializeUInt64(&session);
        stream.SerializeString(&flushed);
        stream.SerializeInt32(&count);
        stream.SerializeUInt32(&id);
        stream.SerializeInt32(&severity);
        if (damage != kTruncated) {
            stream.BeginBlock();
            if (damage == kHugeGroupCount)
                groups = 1 << 28;
            stream.SerializeInt32(&groups);
            stream.SerializeInt32(&zero);
            Symbol key("Score");
            int32_t values = damage == kHugeValueCount ? 1 << 28 : 1;
            stream.SerializeSymbol(&key);
            stream.SerializeInt32(&values);
            uint8_t type = damage == kUnknownType ? 7 : 1;
            stream.SerializeUInt8(&type);
            int64_t value = -3;
            uint8_t level = 4;
            stream.SerializeInt64(&value);
            stream.SerializeUInt8(&level);
            stream.EndBlock();
        }
        stream.Close();
    };
    writePage("good.epage", kNone);
    std::unique_ptr<EventStoragePage> good = EventStoragePage::Load(*mpLocation, String("good.epage"), 8192);
    ASSERT_NE(good, nullptr);
    ASSERT_NE(good->FindEvent(7), nullptr);
    EXPECT_EQ(good->FindEvent(7)->mGroups.at(0).mValues.at(0).mInteger, -3);
    EXPECT_EQ(good->FindEvent(7)->mGroups.at(0).mValues.at(0).mLevel, 4);

    const struct {
        Damage damage;
        const char* message;
    } cases[] = {
        {kUnknownType, "unknown value type 7"},
        {kHugeEventCount, "event count"},
        {kHugeGroupCount, "group count"},
        {kHugeValueCount, "value count"},
        {kTruncated, "damaged"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        writePage("bad.epage", test.damage);
        ConsoleCapture console;
        EXPECT_EQ(EventStoragePage::Load(*mpLocation, String("bad.epage"), 8192), nullptr);
        EXPECT_TRUE(console.Contains(test.message));
    }
}

// Storage files written field by field: page counts beyond the data and page names that
// leave the folder are refused.
TEST_F(EventStorageTest, DamagedStorageFilesFailCleanly) {
    auto writeStorage = [&](int32_t count, const char* pageName) {
        Ptr<DataStream> file = mpLocation->Create(String("bad.estore"), ResourceConcreteLocation::eStreamMode_Write);
        ASSERT_NE(file, nullptr);
        MetaStream stream;
        ASSERT_TRUE(stream.OpenOnStream(file, eMetaStream_Write, MetaStreamOpenParams{}));
        int32_t version = 0, pageSize = 0;
        uint64_t session = 1;
        String name("bad.estore"), page(pageName);
        uint32_t maxId = 4, last = 4;
        bool current = false;
        stream.SerializeInt32(&version);
        stream.SerializeUInt64(&session);
        stream.SerializeInt32(&count);
        stream.SerializeString(&page);
        stream.SerializeUInt32(&maxId);
        stream.SerializeString(&name);
        stream.SerializeUInt32(&last);
        stream.SerializeInt32(&pageSize);
        stream.SerializeBool(&current);
        stream.Close();
    };
    writeStorage(1, "bad_Page4.epage");
    EXPECT_NE(EventStorage::Load(mpLocation, String("bad.estore")), nullptr);
    const struct {
        int32_t count;
        const char* page;
        const char* message;
    } cases[] = {
        {0x10000000, "bad_Page4.epage", "page count"},
        {-1, "bad_Page4.epage", "page count"},
        {1, "../../etc/passwd", "not a plain file name"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        writeStorage(test.count, test.page);
        ConsoleCapture console;
        EXPECT_EQ(EventStorage::Load(mpLocation, String("bad.estore")), nullptr);
        EXPECT_TRUE(console.Contains(test.message));
    }
}
