/*
 * Runs logged events from the event log all the way to upload. A registered store filters each
 * finished event by its tags into a storage, the storage writes pages into a user folder, and the
 * store or the uploader stages them as temp files with network records that the test world then
 * receives. The fixture builds these singletons anew for every test. The session tests also tear
 * them down and rebuild them within a test to imitate a restart, with only the folder's files
 * carrying state across. Uploads finish asynchronously, so their results are polled for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/events/EventStorage.h"
#include "app/events/EventStoragePage.h"
#include "app/services/KVPlatform.h"
#include "core/eventlog/EventLog.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "online/OnlineTestWorld.h"
#include "online/eventlog/EventLogFileManager.h"
#include "online/eventlog/EventLogStores.h"
#include "online/eventlog/SessionEventLog.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"
#include "support/engine/MountedLocationSupport.h"

namespace {

// The online world plus a user folder, the event log and its stores, uploader and file manager.
class EventLogStoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();  // the cache loads and disposes of storages through them
        // True only if this call made the cache. TearDown destroys it on that condition, so a
        // cache that was already there outlives the test.
        mbOwnsCache = HandleObjectCache::Create();
        mWorld.Start();
        // A failed ASSERT here skips the test body, but TearDown still runs.
        ASSERT_TRUE(mUserFolder.IsValid());
        mpUser = new ResourceConcreteLocation_Directory(Symbol("<User>/"), String(mUserFolder.GetPath().c_str()));
        EventLog_Initialize();
        EventLogFileManager::Create();
        EventLogUploader::Create();
        EventLogStores::Create();
        mpStores = EventLogStores::Get();
    }
    // The world stops first, so no transfer is running while the stores go. The stores end before
    // the file manager and uploader they work with, and the location is freed last because the
    // cached storages were given it.
    void TearDown() override {
        mWorld.Stop();
        EventLogStores::Destroy();
        EventLogFileManager::Destroy();
        EventLogUploader::Destroy();
        EventLog_Shutdown();
        if (mbOwnsCache)
            HandleObjectCache::Destroy();
        FreeMountedLocation(&mpUser);
    }

    // An empty storage in the user folder, entered into the cache under its file name.
    Handle<EventStorage> MakeStorage(const char* fileName, int32_t pageSize = 0) {
        auto* storage = new EventStorage();
        storage->SetName(String(fileName));
        storage->SetLocation(mpUser);
        storage->SetPageSize(pageSize);
        Handle<EventStorage> handle;
        // The cache key is the folder's address plus the file name, so a lookup of that file
        // resolves to this object. Two storages in one test therefore need different names.
        handle.SetObject(HandleObjectCache::Get()
                             ->SetCachedObject(mpUser->GetAddress().GetChildAddress(Symbol(fileName)), storage,
                                               GetTypeDescription<EventStorage>())
                             .GetHandleObjectInfo());
        return handle;
    }
    // Called between another event's begin and end, this logs a nested event, which ends before
    // its parent does.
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
    // Collects addresses, not copies, so read the result before the storage changes or goes. The
    // visit covers flushed pages as well as the current one: the two-run test still counts an
    // event after flushing it.
    static std::vector<const EventLoggerEvent*> Events(EventStorage& storage) {
        std::vector<const EventLoggerEvent*> events;
        storage.VisitEvents([&](const EventLoggerEvent& event) { events.push_back(&event); });
        return events;
    }
    bool WaitForUploads(size_t count) {
        // Reaching more than `count` also ends the wait, so a test that needs an exact number must
        // compare it afterwards.
        return OnlineTestWorld::WaitFor([&] { return mWorld.mBulk.GetUploadedNames().size() >= count; });
    }

    bool mbOwnsCache = false;
    OnlineTestWorld mWorld;
    TempFolder mUserFolder{"eventlogstores"};
    Ptr<ResourceConcreteLocation> mpUser;
    // Borrowed from the singleton. It dangles once EventLogStoresTestNextRun has replaced the
    // stores, so a test must fetch it again after that call.
    EventLogStores* mpStores = nullptr;
};

}  // namespace

TEST_F(EventLogStoresTest, StoreAndKeepTagsChooseEventsAndGroups) {
    struct Case {
        // An initializer_list only refers to its array. These arrays live as long as `cases`, so a
        // Case must not be kept beyond it.
        std::initializer_list<const char*> mStoreTags;
        std::initializer_list<const char*> mKeepTags;
        int mStored;          // of the three events below
        bool mKeepsOther;     // the "Other" group of the second event survives
        bool mHasParentItem;  // the nested event carries "EventParentID"
    };
    // With no tags all three events are stored whole. The store tag "Scene Open" picks only the
    // parent, which keeps its "Other" group. The keep tag "Time" strips every other group: the
    // parent has nothing left and is dropped, and the nested event loses its "EventParentID",
    // leaving two.
    const Case cases[] = {
        {{}, {}, 3, true, true},
        {{"Scene Open"}, {}, 1, true, false},
        {{}, {"Time"}, 2, false, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A fresh file name per case gives each one an empty storage, while the store name "tags"
        // can be used again because the case removes it at its end.
        const std::string fileName = "tags" + std::to_string(index++) + ".estore";
        Handle<EventStorage> storage = MakeStorage(fileName.c_str());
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
    // Removing an unknown name also returns true, so the result does not tell whether a store
    // existed.
    EXPECT_TRUE(mpStores->RemoveStore(String("never registered")));
}

TEST_F(EventLogStoresTest, ASecondStoreOfOneNameReplacesTheFirst) {
    Handle<EventStorage> first = MakeStorage("first.estore");
    Handle<EventStorage> second = MakeStorage("second.estore");
    mpStores->CreateStore(String("stats"), first, Set<Symbol>(), Set<Symbol>());
    // The test's own handle is alive both here and after the replacement, yet the count goes from
    // 1 to 0. The lock is therefore the store's, and the handle adds none.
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
    // Each round flushes one event to its own page. With the event logged after the loop that
    // makes three written pages and one current page, hence four uploads.
    for (int page = 0; page < 3; ++page) {
        LogEvent("Time", page);
        storage->ForceFlushPage();
    }
    LogEvent("Time", 9.0);
    ASSERT_EQ(storage->mPages.GetSize(), 3);
    const String key = EventLogStores::MakeStorageKey(storage);
    // Requests made before the upload are set aside, so the later comparison counts only what
    // UploadStore caused: one request for all four files.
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
    // The upload name is "elog_" followed by the store name in lower case.
    EXPECT_STREQ(EventLogStores::MakeUploadName(String("Stats")).c_str(), "elog_stats");
}

TEST_F(EventLogStoresTest, StagedFileNamesFollowTheStorageKey) {
    Handle<EventStorage> storage = MakeStorage("stage.estore");
    mpStores->CreateStore(String("stage"), storage, Set<Symbol>(), Set<Symbol>());
    LogEvent("Time", 1.0);
    storage->ForceFlushPage();
    LogEvent("Time", 2.0);
    // The last argument defers sending: the files are staged and recorded, then wait. That keeps
    // them on disk for the checks below, whereas a sent file is deleted once its reply comes.
    ASSERT_TRUE(mpStores->UploadStore(String("stage"), false, true));  // deferred: staged only
    const std::string key = EventLogStores::MakeStorageKey(storage).c_str();
    mWorld.RescanTemp();
    EXPECT_TRUE(mWorld.TempFileExists(key + "_0.tmp"));
    EXPECT_TRUE(mWorld.TempFileExists(key + ".tmp"));
    // One record for the written page and one for the current page.
    EXPECT_EQ(NetworkResourceManager::Get()->GetRecordCount(true), 2);
}

TEST_F(EventLogStoresTest, NothingToUploadRegistersNothing) {
    Handle<EventStorage> storage = MakeStorage("empty.estore");
    mpStores->CreateStore(String("empty"), storage, Set<Symbol>(), Set<Symbol>());
    LogEvent("Time", 1.0);
    // The second argument leaves the current page out. The only event is still on that page and no
    // page was written, so nothing remains to send. An unknown store gives the same false.
    EXPECT_FALSE(mpStores->UploadStore(String("empty"), true, false));
    EXPECT_FALSE(mpStores->UploadStore(String("absent"), false, false));
    EXPECT_EQ(NetworkResourceManager::Get()->GetRecordCount(true), 0);
}

TEST_F(EventLogStoresTest, ACurrentPageWithoutEventsIsUploadedToo) {
    Handle<EventStorage> storage = MakeStorage("kept.estore");
    mpStores->CreateStore(String("kept"), storage, Set<Symbol>(), Tags({"Time"}));
    LogEvent("Other", 1.0);  // opens the current page; no group of it is kept
    // Must be fatal, as the next line dereferences the page.
    ASSERT_NE(storage->GetCurrentPage(), nullptr);
    ASSERT_EQ(storage->GetCurrentPage()->GetEventCount(), 0);
    // What counts is that a current page exists, not how many events it holds: zero events still
    // give one record.
    EXPECT_TRUE(mpStores->UploadStore(String("kept"), false, true));
    EXPECT_EQ(NetworkResourceManager::Get()->GetRecordCount(true), 1);
}

namespace {

// Ends a run the way engine shutdown does and starts the next one at `bootTime`.
void EventLogStoresTestNextRun(uint64_t bootTime) {
    // Same order as TearDown, with the stores first. Ending the file manager also saves its delete
    // list, which the next run reads. The event log, the cache and the network records stay alive
    // throughout.
    EventLogStores::Destroy();
    EventLogFileManager::Destroy();
    EventLogUploader::Destroy();
    EventLogFileManager::Create();
    EventLogUploader::Create();
    EventLogStores::Create();
    // The boot time becomes part of the session's store name, for example 2000 gives
    // "session_2000.estore". It must be set before SessionEventLog::Start and differ from the
    // previous run's.
    SessionEventLog::SetBootTime(bootTime);
}

// Keeps the platform alive for one scope, with a check host set so that the uploader's network
// check can pass. As a local of the test it goes before TearDown runs.
struct EventLogStoresTestPlatform {
    EventLogStoresTestPlatform() {
        KVPlatform::Create();
        KVPlatform::SetNetworkCheckHost(String("localhost"));
    }
    ~EventLogStoresTestPlatform() { KVPlatform::Destroy(); }
};

}  // namespace

TEST_F(EventLogStoresTest, ARunWithACommandLineKeepsNoSessionLog) {
    SessionEventLog::SetBootTime(500);
    GameEngine::SetCommandLine("-script test.lua");
    SessionEventLog::Start();
    // The command line is global to the engine, so it is reset to keep it from reaching later
    // tests.
    GameEngine::SetCommandLine(nullptr);
    EXPECT_FALSE(EventLogFileManager::Get()->IsActive());
    EXPECT_FALSE(EventLogStores::Get()->FindStore(String("session_500")));
    EXPECT_FALSE(EventLogUploader::Get()->IsEnabled());
    EXPECT_FALSE(EventLogUploader::Get()->ProcessLogs(true));
}

TEST_F(EventLogStoresTest, SessionStoresOfTwoRunsUploadEachPageOnce) {
    EventLogStoresTestPlatform platform;
    // Run 1 writes one page and leaves one event on its current page.
    SessionEventLog::SetBootTime(1000);
    // An empty command line lets the session log start, unlike the script argument in the test
    // above.
    GameEngine::SetCommandLine("");
    SessionEventLog::Start();
    ASSERT_TRUE(EventLogFileManager::Get()->IsActive());
    Ptr<EventLog_Store> first = mpStores->FindStore(String("session_1000"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(EventLogUploader::Get()->IsEnabled());
    LogEvent("Other", 1.0);  // not a telemetry name: not kept
    LogEvent("Time", 1.0);
    first->GetStorageObject()->ForceFlushPage();
    LogEvent("Scene Open", 2.0);
    // "Time On Boot", "Time" and "Scene Open"; the "Other" event was filtered out. The first two
    // are already on the flushed page.
    EXPECT_EQ(Events(*first->GetStorageObject()).size(), 3u);  // "Time On Boot" too
    EXPECT_TRUE(SessionEventLog::Create(String("session"), Set<Symbol>(), Set<Symbol>()));  // no second store
    EXPECT_EQ(Events(*first->GetStorageObject()).size(), 3u);
    // Lets go of the store before the run ends, so that the test does not keep it alive past its
    // owner.
    first = nullptr;

    // Run 2: its own store, and one pass registers run 1's page and current page and run 2's
    // written page; the live store's current page stays.
    EventLogStoresTestNextRun(2000);
    mpStores = EventLogStores::Get();
    SessionEventLog::Start();
    GameEngine::SetCommandLine(nullptr);
    Ptr<EventLog_Store> second = mpStores->FindStore(String("session_2000"));
    ASSERT_TRUE(second);
    LogEvent("Time", 3.0);
    second->GetStorageObject()->ForceFlushPage();
    LogEvent("Time", 4.0);
    EventLogUploader* uploader = EventLogUploader::Get();
    // With true the pass only registers uploads, and its result says whether it found new ones.
    // With false it sends them at once, and the later tests get false back even though an upload
    // went out.
    EXPECT_TRUE(uploader->ProcessLogs(true));
    EXPECT_EQ(NetworkResourceManager::Get()->GetRecordCount(true), 3);
    // State 0 is not yet registered, 1 is registered and 2 is uploaded. The live store stays at 0
    // because it is still being written.
    EXPECT_EQ(uploader->GetFileState(String("session_1000.estore")), 1);
    EXPECT_EQ(uploader->GetFileState(String("session_2000.estore")), 0);
    EXPECT_FALSE(uploader->ProcessLogs(true));  // states 1 are skipped
    EXPECT_EQ(NetworkResourceManager::Get()->GetRecordCount(true), 3);
    EXPECT_FALSE(uploader->IsOverBudget());
    EXPECT_GT(uploader->GetPassBytes(), -1);

    ASSERT_TRUE(NetworkResourceManager::Get()->UploadPendingObjectsToServer(nullptr, nullptr));
    ASSERT_TRUE(WaitForUploads(3));
    for (const std::string& name : mWorld.mBulk.GetUploadedNames())
        EXPECT_EQ(name.rfind("elog_session", 0), 0u) << name;
    // The state moves to 2 only after the reply has been handled, which can be later than the
    // server seeing the upload.
    EXPECT_TRUE(OnlineTestWorld::WaitFor(
        [&] { return uploader->GetFileState(String("session_1000.estore")) == 2; }));
    // Finished files wait on the delete list for the next start.
    EXPECT_FALSE(uploader->ProcessLogs(false));
}

TEST_F(EventLogStoresTest, UploadingStaysOffWithoutTheNetworkCheck) {
    SessionEventLog::SetBootTime(3000);
    GameEngine::SetCommandLine("");
    SessionEventLog::Start();
    GameEngine::SetCommandLine(nullptr);
    LogEvent("Time", 1.0);
    mpStores->FindStore(String("session_3000"))->GetStorageObject()->ForceFlushPage();
    // No platform (and no check host): the check fails, nothing is registered.
    EXPECT_FALSE(EventLogUploader::Get()->ProcessLogs(true));
    EventLogStoresTestPlatform platform;
    // The platform is there now, so only the switch can stop this pass. The refused passes leave
    // the page unregistered, which is why the last one still finds it.
    EventLogUploader::Get()->SetEnabled(false);
    EXPECT_FALSE(EventLogUploader::Get()->ProcessLogs(true));
    EventLogUploader::Get()->SetEnabled(true);
    EXPECT_TRUE(EventLogUploader::Get()->ProcessLogs(true));
}

TEST_F(EventLogStoresTest, AStagedFileStillWaitingIsNotOverwritten) {
    Handle<EventStorage> storage = MakeStorage("again.estore");
    mpStores->CreateStore(String("again"), storage, Set<Symbol>(), Set<Symbol>());
    LogEvent("Time", 1.0);
    ASSERT_TRUE(mpStores->UploadStore(String("again"), false, true));
    LogEvent("Time", 2.0);
    // Nothing was flushed, so each call stages just the current page, first with one event and
    // then with two. The first file still waits under the plain key, so the second gets the suffix
    // "-1".
    ASSERT_TRUE(mpStores->UploadStore(String("again"), false, true));
    const std::string key = EventLogStores::MakeStorageKey(storage).c_str();
    mWorld.RescanTemp();
    EXPECT_TRUE(mWorld.TempFileExists(key + ".tmp"));
    EXPECT_TRUE(mWorld.TempFileExists(key + "-1.tmp"));
    ASSERT_TRUE(NetworkResourceManager::Get()->UploadPendingObjectsToServer(nullptr, nullptr));
    ASSERT_TRUE(WaitForUploads(2));
    EXPECT_TRUE(OnlineTestWorld::WaitFor([] { return NetworkResourceManager::Get()->GetRecordCount(true) == 0; }));
}

TEST_F(EventLogStoresTest, OverBudgetFailedUploadsAreDeletedAtTheNextStart) {
    EventLogStoresTestPlatform platform;
    SessionEventLog::SetBootTime(4000);
    GameEngine::SetCommandLine("");
    SessionEventLog::Start();
    GameEngine::SetCommandLine(nullptr);
    LogEvent("Time", 1.0);
    mpStores->FindStore(String("session_4000"))->GetStorageObject()->ForceFlushPage();
    std::string pageName;
    // The storage chooses the page's name, so it is looked up by extension. Only one page has been
    // flushed at this point.
    for (const auto& entry : std::filesystem::directory_iterator(mUserFolder.GetPath()))
        if (entry.path().extension() == ".epage")
            pageName = entry.path().filename().string();
    ASSERT_TRUE(std::filesystem::exists(mUserFolder.File(pageName))) << pageName;
    EventLogUploader* uploader = EventLogUploader::Get();
    uploader->SetPassBudget(1);  // this pass's page alone exceeds it
    // Set before the pass, because ProcessLogs(false) starts sending straight away.
    mWorld.mBulk.Fail("elog_session", "refused");
    EXPECT_FALSE(uploader->ProcessLogs(false));
    EXPECT_TRUE(uploader->IsOverBudget());
    // A refused upload is listed by the server too, so this wait ends although the upload failed.
    EXPECT_TRUE(WaitForUploads(1));
    // The record goes after a failure as well, so an empty record list does not mean success.
    EXPECT_TRUE(OnlineTestWorld::WaitFor([] { return NetworkResourceManager::Get()->GetRecordCount(true) == 0; }));
    // The failed upload stays at state 1 in this run; its page goes at the next start.
    EXPECT_EQ(uploader->GetFileState(String(pageName.c_str())), 1);
    EXPECT_FALSE(uploader->ProcessLogs(true));
    EventLogStoresTestNextRun(4001);
    mpStores = EventLogStores::Get();
    // The deletion happens inside Start, which works through the list saved by the previous run.
    // The command line is null here, and that does not stop the session log any more than an empty
    // one.
    SessionEventLog::Start();
    EXPECT_FALSE(std::filesystem::exists(mUserFolder.File(pageName)));
}

// A session log of another registered base name: its uploaded page is deleted at the next start
// like those of "session".
TEST_F(EventLogStoresTest, UploadedPagesOfOtherSessionLogsAreDeletedAtTheNextStart) {
    EventLogStoresTestPlatform platform;
    SessionEventLog::SetBootTime(6000);
    GameEngine::SetCommandLine("");
    SessionEventLog::Start();
    GameEngine::SetCommandLine(nullptr);
    EventLogUploader* uploader = EventLogUploader::Get();
    // Registers the base name first, so that the uploader takes files starting with "stats" in its
    // passes.
    uploader->Register(String("stats"));
    ASSERT_TRUE(SessionEventLog::Create(String("stats"), Tags({"Time"})));
    LogEvent("Time", 1.0);
    mpStores->FindStore(String("stats_6000"))->GetStorageObject()->ForceFlushPage();
    std::string pageName;
    // The "session" log is running too, so the prefix makes sure that the page found belongs to
    // "stats".
    for (const auto& entry : std::filesystem::directory_iterator(mUserFolder.GetPath()))
        if (entry.path().extension() == ".epage" && entry.path().filename().string().rfind("stats_", 0) == 0)
            pageName = entry.path().filename().string();
    ASSERT_FALSE(pageName.empty());
    EXPECT_FALSE(uploader->ProcessLogs(false));
    // The upload must be finished before the run ends, since it is the uploaded state that puts
    // the page up for deletion.
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return uploader->GetFileState(String(pageName.c_str())) == 2; }));
    EventLogStoresTestNextRun(6001);
    mpStores = EventLogStores::Get();
    // Nothing here registers "stats" again for the new run, yet its page must still go.
    SessionEventLog::Start();
    EXPECT_FALSE(std::filesystem::exists(mUserFolder.File(pageName))) << pageName;
}

TEST_F(EventLogStoresTest, MakingRoomNeverDeletesTheLiveSessionStore) {
    SessionEventLog::SetBootTime(5000);
    GameEngine::SetCommandLine("");
    SessionEventLog::Start();
    GameEngine::SetCommandLine(nullptr);
    LogEvent("Time", 1.0);
    // Flushing writes both the page and the store file, so there is one file to delete and one to
    // spare.
    mpStores->FindStore(String("session_5000"))->GetStorageObject()->ForceFlushPage();
    // Room for a whole budget: every listed file goes but the run's own store file.
    EXPECT_FALSE(EventLogFileManager::Get()->MakeRoom(String("next.epage"), SessionEventLog::kFileBudget));
    // The refusal comes after the deleting. A request for the whole budget fits only if nothing is
    // left, and the spared store file still takes up bytes, so MakeRoom returns false with the
    // pages already gone.
    EXPECT_TRUE(std::filesystem::exists(mUserFolder.File("session_5000.estore")));
    for (const auto& entry : std::filesystem::directory_iterator(mUserFolder.GetPath()))
        EXPECT_NE(entry.path().extension(), ".epage") << entry.path();
}
