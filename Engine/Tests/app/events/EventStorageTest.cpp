#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/events/EventLogTagFilter.h"
#include "app/events/EventStorage.h"
#include "app/events/EventStorageBudget.h"
#include "app/events/EventStoragePage.h"
#include "app/state/GameEngineState.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/base/DataStream.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/MountedLocationSupport.h"
#include "support/host/TempFolder.h"

namespace {

// Source events as the front end hands them over, on the test's own heap.
class SourceEvents {
public:
    EventLoggerEvent& Make(int32_t number, int64_t value, int32_t parent = 0) {
        EventLoggerEvent* source = EventLoggerEvent::Create(mHeap);
        source->mEventID = number;
        source->mMaxSeverity = 2;
        if (parent != 0) {
            EventLoggerEvent* parentEvent = EventLoggerEvent::Create(mHeap);
            parentEvent->mEventID = parent;
            source->mpParent = parentEvent;
        }
        EventDataGroup* score = source->AddGroupAtTail(Symbol("Score"));
        score->AppendCopy(mHeap, EventDataItem(value, 1));
        score->AppendCopy(mHeap, EventDataItem(0.25, 0));
        source->AddGroupAtTail(Symbol("Where"))->AppendCopy(mHeap, EventDataItem(Symbol("Chapter1"), 0));
        return *source;
    }

private:
    LinearHeap mHeap{0x10000};
};

// A budget that grants every request and notes the files it was asked for.
class RecordingBudget final : public EventStorageBudget {
public:
    bool MakeRoom(const String& fileName, int32_t) override {
        mAsked.push_back(fileName.c_str());
        return true;
    }
    bool RecordFile(const String&, int32_t) override { return true; }
    std::vector<std::string> mAsked;
};

// A storage "log.estore" whose files go to a fresh folder.
class EventStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        // Only the main thread closes full pages. The main thread is the one that starts the
        // thread registry, as the engine's start-up does on its own thread; once an engine
        // shutdown has ended the registry, the adding thread of a case would otherwise ask
        // first and take that part.
        ThreadRegistry::Initialize();
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();  // the cache disposes of its objects through them
        mbOwnsCache = HandleObjectCache::Create();
        mpLocation = new ResourceConcreteLocation_Directory(Symbol("<Events>/"), String(mFolder.GetPath().c_str()));
        mStorage.SetName(String("log.estore"));
        mStorage.SetLocation(mpLocation);
    }
    void TearDown() override {
        mStorage.SetLocation(nullptr);
        mStorage.mPages.ClearElements();
        if (mbOwnsCache)
            HandleObjectCache::Destroy();
        FreeMountedLocation(&mpLocation);
    }
    bool FileExists(const char* name) const { return std::filesystem::exists(mFolder.File(name)); }
    std::vector<char> ReadFile(const char* name) const {
        std::ifstream file(mFolder.File(name), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // Rescans the folder so that files written behind the location's back are seen.
    void Rescan() { static_cast<ResourceConcreteLocation_Directory*>(mpLocation.Get())->Rescan(); }

    std::vector<uint32_t> IdsOf(EventStorage& storage) {
        std::vector<uint32_t> ids;
        storage.VisitEvents([&](const EventLoggerEvent& event) { ids.push_back(uint32_t(event.mEventID)); });
        return ids;
    }
    // Adds events until the current page closes (at most kMaxFillEvents, so that a page that
    // never closes fails the case instead of hanging it); answers how many were added.
    static constexpr int kMaxFillEvents = 100000;
    int FillPage(EventStorage& storage, uint32_t firstNumber) {
        int added = 0;
        while (!storage.HasPendingPage() && added < kMaxFillEvents) {
            storage.AddEvent(mFilter, mSources.Make(firstNumber + uint32_t(added), added));
            ++added;
        }
        return added;
    }

    TempFolder mFolder{"events"};
    Ptr<ResourceConcreteLocation> mpLocation;
    bool mbOwnsCache = false;
    SourceEvents mSources;
    EventLogTagFilter mFilter;
    EventStorage mStorage;
};

}  // namespace

TEST_F(EventStorageTest, NumbersEventsAndReservesParents) {
    mStorage.AddEvent(mFilter, mSources.Make(10, 1));
    // The child (source 12) is stored before its parent (source 11).
    mStorage.AddEvent(mFilter, mSources.Make(12, 2, 11));
    mStorage.AddEvent(mFilter, mSources.Make(11, 3));
    EXPECT_TRUE(mStorage.ForgetSourceId(mSources.Make(11, 3)));
    EXPECT_FALSE(mStorage.ForgetSourceId(mSources.Make(11, 3)));

    EventStoragePage* page = mStorage.GetCurrentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(IdsOf(mStorage), (std::vector<uint32_t>{1, 2, 3}));
    const EventDataGroup* parent = page->FindEvent(2)->FindGroup(Symbol("EventParentID"));
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->mItemCount, 1);
    EXPECT_EQ(parent->mpFirstItem->mValue.mInt, 3);
    EXPECT_EQ(page->FindEvent(3)->FindGroup(Symbol("EventParentID")), nullptr);
    EXPECT_EQ(mStorage.mLastEventID, 3u);
}

TEST_F(EventStorageTest, FullPagesArePagedOutAndReadBack) {
    mStorage.SetPageSize(8192);
    const int first = FillPage(mStorage, 1);
    ASSERT_TRUE(mStorage.HasPendingPage()) << "no page closed after " << first << " events";
    // The page closed on the first event after its heap reached 4 pages with under 2048 left.
    EXPECT_FALSE(mStorage.GetCurrentPage() != nullptr);
    mStorage.WritePendingPage();
    const std::string pageName = "log_Page" + std::to_string(first) + ".epage";
    EXPECT_TRUE(FileExists(pageName.c_str()));
    EXPECT_TRUE(FileExists("log.estore"));
    mStorage.AddEvent(mFilter, mSources.Make(5000, 9));
    mStorage.AddEvent(mFilter, mSources.Make(5001, 10));
    ASSERT_TRUE(mStorage.Save());

    // The storage read back lists the written page and carries the current page.
    std::unique_ptr<EventStorage> loaded = EventStorage::Load(mpLocation, String("log.estore"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mLastEventID, uint32_t(first + 2));
    ASSERT_EQ(loaded->mPages.GetSize(), 1);
    EXPECT_EQ(loaded->mPages[0].mMaxEventID, uint32_t(first));
    std::vector<uint32_t> expected;
    for (uint32_t id = 1; id <= uint32_t(first + 2); ++id)
        expected.push_back(id);
    EXPECT_EQ(IdsOf(*loaded), expected);

    // Values come back by their kinds (checked while walking: a walked page is let go).
    int64_t lastScore = 0;
    loaded->VisitEvents([&](const EventLoggerEvent& event) {
        EXPECT_EQ(event.mMaxSeverity, 2);
        ASSERT_EQ(event.mGroupCount, 2);
        const EventDataGroup* score = event.mpFirstGroup;
        EXPECT_EQ(score->mName, Symbol("Score"));
        ASSERT_EQ(score->mItemCount, 2);
        EXPECT_EQ(score->mpFirstItem->mSeverity, 1);
        EXPECT_TRUE(score->mpLastItem->Equals(EventDataItem(0.25, 0)));
        EXPECT_EQ(event.mpLastGroup->mpFirstItem->GetSymbol(), Symbol("Chapter1"));
        lastScore = score->mpFirstItem->mValue.mInt;
    });
    EXPECT_EQ(lastScore, 10);
}

TEST_F(EventStorageTest, ForcedFlushWithoutNewEventsWritesNothing) {
    mStorage.AddEvent(mFilter, mSources.Make(1, 1));
    mStorage.ForceFlushPage();
    ASSERT_EQ(mStorage.mPages.GetSize(), 1);
    EXPECT_TRUE(FileExists("log_Page1.epage"));
    mStorage.ForceFlushPage();
    EXPECT_EQ(mStorage.mPages.GetSize(), 1);
}

TEST_F(EventStorageTest, RemovesEventsFromAnIdentifierOn) {
    mStorage.AddEvent(mFilter, mSources.Make(1, 1));
    mStorage.AddEvent(mFilter, mSources.Make(2, 2));
    mStorage.ForceFlushPage();  // page 2
    mStorage.AddEvent(mFilter, mSources.Make(3, 3));
    mStorage.AddEvent(mFilter, mSources.Make(4, 4));
    mStorage.ForceFlushPage();  // page 4
    mStorage.AddEvent(mFilter, mSources.Make(5, 5));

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
    mStorage.AddEvent(mFilter, mSources.Make(1, 1));
    mStorage.ForceFlushPage();
    mStorage.AddEvent(mFilter, mSources.Make(2, 2));
    ASSERT_TRUE(mStorage.Save());
    std::filesystem::remove(mFolder.File("log_Page1.epage"));
    Rescan();
    ConsoleCapture console;
    std::unique_ptr<EventStorage> loaded = EventStorage::Load(mpLocation, String("log.estore"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(IdsOf(*loaded), (std::vector<uint32_t>{2}));
    EXPECT_TRUE(console.Contains("is missing"));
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
    storage.AddEvent(mFilter, mSources.Make(1, 1));
    storage.ForceFlushPage();
    ASSERT_EQ(storage.mPages.GetSize(), 1);
    EXPECT_EQ(storage.mPages[0].mhPage.GetHandleObjectInfo(), nullptr);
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
            if (damage != kUnknownType)  // an item of an unknown kind stores no value
                stream.SerializeInt64(&value);
            stream.SerializeUInt8(&level);
            stream.EndBlock();
        }
        stream.Close();
    };
    writePage("good.epage", kNone);
    std::unique_ptr<EventStoragePage> good = EventStoragePage::Load(*mpLocation, Symbol("good.epage"), 8192);
    ASSERT_NE(good, nullptr);
    ASSERT_NE(good->FindEvent(7), nullptr);
    const EventDataItem* item = good->FindEvent(7)->mpFirstGroup->mpFirstItem;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->mValue.mInt, -3);
    EXPECT_EQ(item->mSeverity, 4);

    // An item of an unknown kind has no value; its event still reads.
    writePage("odd.epage", kUnknownType);
    std::unique_ptr<EventStoragePage> odd = EventStoragePage::Load(*mpLocation, Symbol("odd.epage"), 8192);
    ASSERT_NE(odd, nullptr);
    ASSERT_NE(odd->FindEvent(7), nullptr);
    const EventDataItem* oddItem = odd->FindEvent(7)->mpFirstGroup->mpFirstItem;
    ASSERT_NE(oddItem, nullptr);
    EXPECT_EQ(oddItem->mKind, 7);
    EXPECT_EQ(oddItem->mSeverity, 4);
    EXPECT_EQ(oddItem->AsInt(), 0);

    const struct {
        Damage damage;
        const char* message;
    } cases[] = {
        {kHugeEventCount, "event count"},
        {kHugeGroupCount, "group count"},
        {kHugeValueCount, "item count"},
        {kTruncated, "damaged"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        writePage("bad.epage", test.damage);
        ConsoleCapture console;
        EXPECT_EQ(EventStoragePage::Load(*mpLocation, Symbol("bad.epage"), 8192), nullptr);
        EXPECT_TRUE(console.Contains(test.message));
    }
}

// Events added from another thread while the main thread writes pages are all kept.
TEST_F(EventStorageTest, EventsAddedDuringPageWritesAreKept) {
    constexpr int kEvents = 300;
    std::atomic<bool> done{false};
    std::thread adder([&] {
        SourceEvents sources;  // a heap of the adding thread's own
        for (int i = 0; i < kEvents; ++i)
            mStorage.AddEvent(mFilter, sources.Make(i + 1, i));
        done = true;
    });
    while (!done)
        mStorage.ForceFlushPage();
    adder.join();
    mStorage.ForceFlushPage();
    std::vector<uint32_t> expected;
    for (uint32_t id = 1; id <= kEvents; ++id)
        expected.push_back(id);
    EXPECT_EQ(IdsOf(mStorage), expected);
}

// A storage that the handle cache holds finds its pages through its record's location.
TEST_F(EventStorageTest, CachedStoragesReadPagesFromTheirOwnLocation) {
    mStorage.AddEvent(mFilter, mSources.Make(1, 1));
    mStorage.ForceFlushPage();
    mStorage.AddEvent(mFilter, mSources.Make(2, 2));
    Rescan();
    std::unique_ptr<EventStorage> read = EventStorage::Load(mpLocation, String("log.estore"));
    ASSERT_NE(read, nullptr);
    auto* cached = new EventStorage(*read);
    cached->SetLocation(nullptr);
    const ResourceAddress address = mpLocation->GetAddress().GetChildAddress(Symbol("log.estore"));
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(address, cached, GetTypeDescription<EventStorage>());
    ASSERT_NE(handle.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(cached->GetRecord(), handle.GetHandleObjectInfo());
    EXPECT_TRUE(handle.GetHandleObjectInfo()->HasFlags(eHandleEvictLast));
    EXPECT_EQ(cached->GetLocation().Get(), mpLocation.Get());
    EXPECT_EQ(IdsOf(*cached), (std::vector<uint32_t>{1}));
    cached->mPages.ClearElements();
}

// Saved, copied and deleted through the handle cache, a storage keeps its own form, its
// budget and its page files.
TEST_F(EventStorageTest, TheCacheSavesCopiesAndDeletesAStorageWithItsPages) {
    mStorage.AddEvent(mFilter, mSources.Make(1, 1));
    mStorage.ForceFlushPage();                         // log_Page1.epage
    mStorage.AddEvent(mFilter, mSources.Make(2, 2));  // on the current page
    RecordingBudget budget;
    auto* cached = new EventStorage(mStorage);
    cached->SetBudget(&budget);
    const ResourceAddress address = mpLocation->GetAddress().GetChildAddress(Symbol("log.estore"));
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(address, cached, GetTypeDescription<EventStorage>());
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);

    { // A save through the record writes what the storage's own save writes, within its budget.
        ASSERT_TRUE(cached->Save());
        const std::vector<char> own = ReadFile("log.estore");
        budget.mAsked.clear();
        ASSERT_TRUE(record->Save());
        EXPECT_EQ(budget.mAsked, std::vector<std::string>{"log.estore"});
        EXPECT_EQ(ReadFile("log.estore"), own);
    }
    { // A copy has page files of its own name and the same events.
        ASSERT_TRUE(HandleObjectCache::Get()->CopyResource(
            handle, mpLocation->GetAddress().GetChildAddressString(String("copy.estore"))));
        Rescan();
        EXPECT_TRUE(FileExists("copy_Page1.epage"));
        std::unique_ptr<EventStorage> copy = EventStorage::Load(mpLocation, String("copy.estore"));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->mPages.GetSize(), 1);
        EXPECT_EQ(copy->mPages[0].mhPage.GetObjectName(), Symbol("copy_Page1.epage"));
        EXPECT_EQ(IdsOf(*copy), (std::vector<uint32_t>{1, 2}));
        copy->mPages.ClearElements();
    }
    { // Deleting the storage deletes its page files, not the copy's.
        ASSERT_TRUE(HandleObjectCache::Get()->DeleteResource(handle));
        Rescan();
        EXPECT_FALSE(FileExists("log.estore"));
        EXPECT_FALSE(FileExists("log_Page1.epage"));
        EXPECT_TRUE(FileExists("copy_Page1.epage"));
    }
}

// Trimming frees the page heap from its front, with the events whose records lie in the page
// freed; the events of the later heap pages stay, found by the list and by the hash.
TEST(EventStoragePage, TrimFreesTheFirstHeapPageWithItsEvents) {
    SourceEvents sources;
    EventLogTagFilter filter;
    EventStorage storage;
    EventStoragePage page(1024);
    for (int32_t number = 1; page.GetHeap().GetPageCount() < EventStoragePage::kFullPageCount || !page.IsFull();
         ++number) {
        ASSERT_LT(number, 10000) << "the page never became full";
        page.AddEvent(storage, filter, sources.Make(number, number));
    }
    const LinearHeap::Page* second = page.GetHeap().GetFirstPage()->mpNext;
    const int32_t before = page.GetEventCount();
    std::vector<uint32_t> kept;
    for (EventLoggerEvent* event = page.GetFirstEvent(); event != nullptr; event = event->mpNext)
        if (page.GetHeap().GetPageIndexOf(event) != page.GetHeap().GetFirstPageIndex())
            kept.push_back(uint32_t(event->mEventID));
    ASSERT_LT(kept.size(), size_t(before));

    page.Trim(false);
    EXPECT_EQ(page.GetHeap().GetFirstPage(), second);
    EXPECT_EQ(page.GetHeap().GetPageCount(), EventStoragePage::kFullPageCount - 1);
    std::vector<uint32_t> ids;
    for (EventLoggerEvent* event = page.GetFirstEvent(); event != nullptr; event = event->mpNext)
        ids.push_back(uint32_t(event->mEventID));
    EXPECT_EQ(ids, kept);
    EXPECT_EQ(page.GetEventCount(), int32_t(kept.size()));
    EXPECT_EQ(page.FindEvent(1), nullptr);
    ASSERT_NE(page.FindEvent(kept.back()), nullptr);
    EXPECT_EQ(uint32_t(page.FindEvent(kept.back())->mEventID), kept.back());

    page.Trim(true);
    EXPECT_EQ(page.GetEventCount(), 0);
    EXPECT_EQ(page.GetFirstEvent(), nullptr);
    EXPECT_EQ(page.FindEvent(kept.back()), nullptr);
}

// A page copied through the handle cache is a new page of this session holding the source's
// events.
TEST_F(EventStorageTest, ACopiedPageIsANewPageOfThisSession) {
    auto* source = new EventStoragePage();
    source->mSessionID = uint64_t(GameEngine::GetEngineStartTime()) + 12345;
    source->InsertEvent(mSources.Make(7, 70));
    const ResourceAddress address = mpLocation->GetAddress().GetChildAddress(Symbol("a.epage"));
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(address, source, GetTypeDescription<EventStoragePage>());
    ASSERT_NE(handle.GetHandleObjectInfo(), nullptr);
    ASSERT_TRUE(HandleObjectCache::Get()->CopyResource(handle, mpLocation->GetAddress().GetChildAddressString(String("b.epage"))));
    Rescan();
    std::unique_ptr<EventStoragePage> copy = EventStoragePage::Load(*mpLocation, Symbol("b.epage"), 8192);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mSessionID, uint64_t(GameEngine::GetEngineStartTime()));
    EXPECT_EQ(copy->mVersion, 0);
    ASSERT_EQ(copy->GetEventCount(), 1);
    EXPECT_EQ(copy->GetFirstEvent()->mEventID, 7);
}
