#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/events/EventStorage.h"
#include "app/events/EventStoragePage.h"
#include "core/eventlog/EventLog.h"
#include "meta/MetaRegistration.h"
#include "meta/MetaSerialize.h"
#include "online/OnlineTestWorld.h"
#include "online/eventlog/EventLogFileManager.h"
#include "online/eventlog/EventLogStores.h"
#include "online/eventlog/SessionEventLog.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"

namespace {

// The online world plus a user folder, the event log and its stores, uploader and file manager.
class EventLogStoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();  // the cache loads and disposes of storages through them
        mbOwnsCache = HandleObjectCache::Create();
        mWorld.Start();
        ASSERT_TRUE(mUserFolder.IsValid());
        mpUser = new ResourceConcreteLocation_Directory(Symbol("<User>/"), String(mUserFolder.GetPath().c_str()));
        EventLog_Initialize();
        EventLogFileManager::Create();
        EventLogUploader::Create();
        EventLogStores::Create();
        mpStores = EventLogStores::Get();
    }
    void TearDown() override {
        mWorld.Stop();
        EventLogStores::Destroy();
        EventLogFileManager::Destroy();
        EventLogUploader::Destroy();
        EventLog_Shutdown();
        mpUser = nullptr;
        if (mbOwnsCache)
            HandleObjectCache::Destroy();
    }

    // An empty storage in the user folder, entered into the cache under its file name.
    Handle<EventStorage> MakeStorage(const char* fileName, int32_t pageSize = 0) {
        auto* storage = new EventStorage();
        storage->SetName(String(fileName));
        storage->SetLocation(mpUser);
        storage->SetPageSize(pageSize);
        Handle<EventStorage> handle;
        handle.SetObject(HandleObjectCache::Get()
                             ->SetCachedObject(mpUser->GetAddress().GetChildAddress(Symbol(fileName)), storage,
                                               GetTypeDescription<EventStorage>())
                             .GetHandleObjectInfo());
        return handle;
    }
    static void LogEvent(const char* group, double value, const char* second = nullptr) {
        EventLog_BeginEvent(__FILE__, __LINE__);
        EventLog_AddFloatData(Symbol(group), value, 10, eDataAdd);
        if (second != nullptr)
            EventLog_AddFloatData(Symbol(second), value, 10, eDataAdd);
        EventLog_EndEvent();
    }
    static Set<Symbol> Tags(std::initializer_list<const char*> names) {
        Set<Symbol> tags;
        for (const char* name : names)
            tags.insert(Symbol(name));
        return tags;
    }
    static std::vector<const EventLoggerEvent*> Events(EventStorage& storage) {
        std::vector<const EventLoggerEvent*> events;
        storage.VisitEvents([&](const EventLoggerEvent& event) { events.push_back(&event); });
        return events;
    }
    bool WaitForUploads(size_t count) {
        return OnlineTestWorld::WaitFor([&] { return mWorld.mBulk.GetUploadedNames().size() >= count; });
    }

    bool mbOwnsCache = false;
    OnlineTestWorld mWorld;
    TempFolder mUserFolder{"eventlogstores"};
    Ptr<ResourceConcreteLocation> mpUser;
    EventLogStores* mpStores = nullptr;
};

}  // namespace

TEST_F(EventLogStoresTest, StoreAndKeepTagsChooseEventsAndGroups) {
    struct Case {
        std::initializer_list<const char*> mStoreTags;
        std::initializer_list<const char*> mKeepTags;
        int mStored;          // of the three events below
        bool mKeepsOther;     // the "Other" group of the second event survives
        bool mHasParentItem;  // the nested event carries "EventParentID"
    };
    const Case cases[] = {
        {{}, {}, 3, true, true},
        {{"Scene Open"}, {}, 1, true, false},
        {{}, {"Time"}, 2, false, false},
    };
    for (const Case& c : cases) {
        Handle<EventStorage> storage = MakeStorage("tags.estore");
        ASSERT_TRUE(mpStores->CreateStore(String("tags"), storage, Tags(c.mStoreTags), Tags(c.mKeepTags)));
        LogEvent("Time", 1.0);
        // A parent event with "Scene Open" and "Other", holding a child with "Time".
        EventLog_BeginEvent(__FILE__, __LINE__);
        EventLog_AddFloatData(Symbol("Scene Open"), 2.0, 10, eDataAdd);
        EventLog_AddFloatData(Symbol("Other"), 2.0, 10, eDataAdd);
        LogEvent("Time", 3.0);
        EventLog_EndEvent();
        const std::vector<const EventLoggerEvent*> events = Events(*storage.GetObject());
        EXPECT_EQ(int(events.size()), c.mStored);
        bool keepsOther = false, hasParent = false;
        for (const EventLoggerEvent* event : events) {
            keepsOther = keepsOther || event->FindGroup(Symbol("Other")) != nullptr;
            hasParent = hasParent || event->FindGroup(Symbol("EventParentID")) != nullptr;
        }
        EXPECT_EQ(keepsOther, c.mKeepsOther);
        EXPECT_EQ(hasParent, c.mHasParentItem);
        EXPECT_TRUE(mpStores->RemoveStore(String("tags")));
        EXPECT_FALSE(mpStores->FindStore(String("tags")));
    }
    EXPECT_TRUE(mpStores->RemoveStore(String("never registered")));
}

TEST_F(EventLogStoresTest, ASecondStoreOfOneNameReplacesTheFirst) {
    Handle<EventStorage> first = MakeStorage("first.estore");
    Handle<EventStorage> second = MakeStorage("second.estore");
    mpStores->CreateStore(String("stats"), first, Set<Symbol>(), Set<Symbol>());
    EXPECT_EQ(first.GetHandleObjectInfo()->GetLockCount(), 1);
    mpStores->CreateStore(String("stats"), second, Set<Symbol>(), Set<Symbol>());
    EXPECT_EQ(first.GetHandleObjectInfo()->GetLockCount(), 0);
    LogEvent("Time", 1.0);
    // The first store is gone: it neither logs twice nor holds its storage.
    EXPECT_TRUE(Events(*first.GetObject()).empty());
    EXPECT_EQ(Events(*second.GetObject()).size(), 1u);
    EXPECT_EQ(mpStores->GetStores().size(), 1u);
}

TEST_F(EventLogStoresTest, UploadsWrittenPagesAndTheCurrentPageInOneRequest) {
    Handle<EventStorage> storage = MakeStorage("stats.estore");
    mpStores->CreateStore(String("Stats"), storage, Set<Symbol>(), Set<Symbol>());
    for (int page = 0; page < 3; ++page) {
        LogEvent("Time", page);
        storage->ForceFlushPage();
    }
    LogEvent("Time", 9.0);
    ASSERT_EQ(storage->mPages.GetSize(), 3);
    const String key = EventLogStores::MakeStorageKey(storage);
    const size_t requestsBefore = mWorld.mServer.GetRequests().size();
    ASSERT_TRUE(mpStores->UploadStore(String("Stats"), false, false));
    ASSERT_TRUE(WaitForUploads(4));
    const std::vector<std::string> names = mWorld.mBulk.GetUploadedNames();
    ASSERT_EQ(names.size(), 4u);
    for (const std::string& name : names)
        EXPECT_EQ(name.rfind("elog_stats", 0), 0u) << name;
    EXPECT_EQ(mWorld.mServer.GetRequests().size(), requestsBefore + 1);
    // The four staged files were named key_0.tmp .. key_2.tmp and key.tmp; the manager
    // deletes each once its reply came.
    EXPECT_TRUE(OnlineTestWorld::WaitFor([&] {
        return !mWorld.TempFileExists(std::string(key.c_str()) + "_0.tmp") &&
               !mWorld.TempFileExists(std::string(key.c_str()) + ".tmp");
    }));
    EXPECT_STREQ(EventLogStores::MakeUploadName(String("Stats")).c_str(), "elog_stats");
}

TEST_F(EventLogStoresTest, StagedFileNamesFollowTheStorageKey) {
    Handle<EventStorage> storage = MakeStorage("stage.estore");
    mpStores->CreateStore(String("stage"), storage, Set<Symbol>(), Set<Symbol>());
    LogEvent("Time", 1.0);
    storage->ForceFlushPage();
    LogEvent("Time", 2.0);
    ASSERT_TRUE(mpStores->UploadStore(String("stage"), false, true));  // deferred: staged only
    const std::string key = EventLogStores::MakeStorageKey(storage).c_str();
    mWorld.RescanTemp();
    EXPECT_TRUE(mWorld.TempFileExists(key + "_0.tmp"));
    EXPECT_TRUE(mWorld.TempFileExists(key + ".tmp"));
    EXPECT_EQ(NetworkResourceManager::Get()->GetRecordCount(true), 2);
}

TEST_F(EventLogStoresTest, NothingToUploadRegistersNothing) {
    Handle<EventStorage> storage = MakeStorage("empty.estore");
    mpStores->CreateStore(String("empty"), storage, Set<Symbol>(), Set<Symbol>());
    LogEvent("Time", 1.0);
    EXPECT_FALSE(mpStores->UploadStore(String("empty"), true, false));
    EXPECT_FALSE(mpStores->UploadStore(String("absent"), false, false));
    EXPECT_EQ(NetworkResourceManager::Get()->GetRecordCount(true), 0);
}
