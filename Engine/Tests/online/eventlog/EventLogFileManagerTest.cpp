#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/events/EventLogTagFilter.h"
#include "app/events/EventStorage.h"
#include "core/memory/LinearHeap.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "online/eventlog/EventLogFileManager.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

namespace {

// A user folder of its own with files of given sizes.
class EventLogFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        mbOwnsCache = HandleObjectCache::Create();
        Rescan();
    }
    void TearDown() override {
        mpLocation = nullptr;
        if (mbOwnsCache)
            HandleObjectCache::Destroy();
    }
    // Reads the folder again, so that files written behind the location's back are seen.
    void Rescan() {
        if (mpLocation == nullptr)
            mpLocation = new ResourceConcreteLocation_Directory(Symbol("<EventUser>/"), String(mFolder.GetPath().c_str()));
        static_cast<ResourceConcreteLocation_Directory*>(mpLocation.Get())->Rescan();
    }
    void WriteFile(const char* name, size_t size) {
        std::ofstream(mFolder.File(name), std::ios::binary) << std::string(size, 'x');
    }
    bool FileExists(const char* name) const { return std::filesystem::exists(mFolder.File(name)); }
    void Start(EventLogFileManager& manager, int32_t budget) {
        manager.Start(budget, {String("session")}, String("session_run2"), mpLocation);
        ASSERT_TRUE(manager.IsActive());
    }

    bool mbOwnsCache = false;
    TempFolder mFolder{"eventlogfiles"};
    Ptr<ResourceConcreteLocation> mpLocation;
};

}  // namespace

TEST_F(EventLogFileManagerTest, MakesRoomByDeletingTheOldestFiles) {
    WriteFile("session_run1.estore", 4 << 20);
    WriteFile("session_run1_Page9.epage", 5 << 20);
    WriteFile("session_run2.estore", 100);  // the active store: never deleted for room
    WriteFile("other.estore", 1000);        // no registered prefix: not listed
    Rescan();
    EventLogFileManager manager;
    Start(manager, 0x9FFFFF);
    manager.Scan();
    ASSERT_EQ(manager.GetFileList().size(), 3u);
    EXPECT_EQ(manager.GetTotal(), (4 << 20) + (5 << 20) + 100);

    // A 2 MiB page: deleting the first file by name makes it fit.
    EXPECT_TRUE(manager.MakeRoom(String("session_run2_Page3.epage"), 2 << 20));
    EXPECT_FALSE(FileExists("session_run1.estore"));
    EXPECT_TRUE(FileExists("session_run1_Page9.epage"));
    EXPECT_TRUE(FileExists("session_run2.estore"));
    EXPECT_TRUE(manager.RecordFile(String("session_run2_Page3.epage"), 2 << 20));
    EXPECT_EQ(manager.GetTotal(), (5 << 20) + 100 + (2 << 20));
    // Writing a listed file again replaces its size.
    EXPECT_TRUE(manager.RecordFile(String("session_run2_Page3.epage"), 1 << 20));
    EXPECT_EQ(manager.GetTotal(), (5 << 20) + 100 + (1 << 20));
    EXPECT_EQ(manager.GetFileList().back().mName, String("session_run2_Page3.epage"));

    // Nothing left to delete but the active store and the file itself: refused.
    EXPECT_FALSE(manager.MakeRoom(String("session_run2_Page3.epage"), 0x9FFFFF));
    EXPECT_TRUE(FileExists("session_run2.estore"));
    EXPECT_TRUE(FileExists("other.estore"));

    // An inactive manager refuses everything.
    EventLogFileManager inactive;
    EXPECT_FALSE(inactive.MakeRoom(String("a.epage"), 1));
    EXPECT_FALSE(inactive.RecordFile(String("a.epage"), 1));
}

TEST_F(EventLogFileManagerTest, DeleteListSurvivesARestartAndDeletesOnlyEventLogFiles) {
    WriteFile("session_run1.estore", 10);
    WriteFile("session_run1_Page4.epage", 10);
    WriteFile("prefs.prop", 10);
    WriteFile("session_later.epage", 10);
    Rescan();
    {
        EventLogFileManager first;
        Start(first, 1 << 20);
        EXPECT_TRUE(FileExists("elfdl.prop"));
        first.AddToDeleteList(String("session_run1_Page4.epage"));
        first.AddToDeleteList(String("session_run1.estore"));
        first.AddToDeleteList(String("session_gone.epage"));  // no longer there: fails silently
        first.AddToDeleteList(String("prefs.prop"));          // edited in: not an event-log file
        first.AddToDeleteList(String("../session_x.epage"));  // edited in: leaves the folder
        first.Update();  // the first save is not delayed
        first.AddToDeleteList(String("session_later.epage"));
        first.Update();  // within 30 s of the last save: waits, but the end saves it
    }
    Rescan();
    EventLogFileManager second;
    Start(second, 1 << 20);
    ConsoleCapture console;
    second.DeleteListed();
    EXPECT_FALSE(FileExists("session_run1.estore"));
    EXPECT_FALSE(FileExists("session_run1_Page4.epage"));
    EXPECT_FALSE(FileExists("session_later.epage"));
    EXPECT_TRUE(FileExists("prefs.prop"));
    EXPECT_TRUE(console.Contains("prefs.prop"));
    EXPECT_TRUE(second.GetFileList().empty());

    // The list is empty now: a third start deletes nothing more.
    WriteFile("session_run2.estore", 10);
    Rescan();
    EventLogFileManager third;
    Start(third, 1 << 20);
    third.DeleteListed();
    EXPECT_TRUE(FileExists("session_run2.estore"));
    EXPECT_FALSE(third.IsManagedFileName(String("session.prop")));
    EXPECT_TRUE(third.IsManagedFileName(String("session_9.epage")));
}

TEST_F(EventLogFileManagerTest, UnreadableListIsReplaced) {
    WriteFile("elfdl.prop", 7);
    Rescan();
    EventLogFileManager manager;
    ConsoleCapture console;
    Start(manager, 100);
    EXPECT_GT(std::filesystem::file_size(mFolder.File("elfdl.prop")), 7u);
}

// A storage bound to the manager asks for room before each page and store write and
// reports the sizes written; a refused write writes nothing.
TEST_F(EventLogFileManagerTest, BoundStoragesWriteWithinTheBudget) {
    EventLogFileManager manager;
    Start(manager, 1 << 20);
    manager.Scan();
    LinearHeap heap(0x1000);
    EventLoggerEvent* source = EventLoggerEvent::Create(heap);
    source->mMaxSeverity = 10;
    source->AddGroupAtTail(Symbol("Score"))->AppendCopy(heap, EventDataItem(int64_t(5), 10));
    EventLogTagFilter filter;
    {
        EventStorage storage(&manager);
        storage.SetName(String("session_run2.estore"));
        storage.SetLocation(mpLocation);
        storage.AddEvent(filter, *source);
        storage.ForceFlushPage();
        ASSERT_EQ(manager.GetFileList().size(), 2u);
        EXPECT_EQ(manager.GetFileList()[0].mName, String("session_run2_Page1.epage"));
        EXPECT_EQ(manager.GetFileList()[1].mName, String("session_run2.estore"));
        EXPECT_EQ(int64_t(manager.GetTotal()), int64_t(std::filesystem::file_size(mFolder.File("session_run2_Page1.epage")) +
                                                       std::filesystem::file_size(mFolder.File("session_run2.estore"))));
        storage.mPages.ClearElements();
    }
    EventLogFileManager tight;
    Start(tight, 10);
    EventStorage refused(&tight);
    refused.SetName(String("session_run3.estore"));
    refused.SetLocation(mpLocation);
    refused.AddEvent(filter, *source);
    ConsoleCapture console;
    refused.ForceFlushPage();
    EXPECT_FALSE(FileExists("session_run3_Page1.epage"));
    EXPECT_FALSE(FileExists("session_run3.estore"));
    EXPECT_TRUE(console.Contains("could not be written"));
    refused.mPages.ClearElements();
}
