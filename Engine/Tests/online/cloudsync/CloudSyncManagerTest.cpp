#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "meta/registration/MetaRegistration.h"
#include "online/cloudsync/CloudTestLocations.h"
#include "online/cloudsync/ResourceDirectory_CloudSync.h"
#include "online/shared/SharedContainers.h"
#include "resource/handles/HandleObjectCache.h"
#include "script/framer/ResourceFramer.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// A manifest as the manager writes it, by hand: one file agreed with the server.
std::string HandManifest(const std::string& location, const std::string& type, const std::string& file) {
    return "{\"type\":\"" + type + "\",\"location\":\"" + location +
           "\",\"status\":\"success\",\"numfiles\":1,\"conflicts\":0,\"errors\":0,\"files\":[{\"action\":\"upload\","
           "\"filename\":\"" + file + "\",\"hash\":\"0cc175b9c0f1b6a831c399e269772661\",\"size\":1,\"filetime\":0,"
           "\"prevfiletime\":0,\"prevhash\":\"\",\"serverhash\":\"0cc175b9c0f1b6a831c399e269772661\","
           "\"state\":\"new\"}]}";
}

class CloudSyncManager : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        SharedContainers_Register();
        mbOwnsCache = HandleObjectCache::Create();
        // Mounting hands the folders to the framer.
        ResourceFramer::Create();
        ASSERT_NE(CloudTest::User(), nullptr);
        ASSERT_NE(CloudTest::Space(), nullptr);
    }
    void TearDown() override {
        NetworkCloudSync::Destroy();
        for (const char* name : {"mgr_restored.mft", "mgr_tool.mft", "mgr_bad.mft", "mgr_erase_user.mft"})
            CloudTest::User()->DeleteResource(Symbol(name));
        if (mbOwnsCache)
            HandleObjectCache::Destroy();
        ResourceFramer::Destroy();
    }
    // The folders are those the test locations were registered over: the manager keeps them.
    static void CreateManager() {
        NetworkCloudSync::CreateAt(String((CloudTest::Folder().GetPath() + "/user/").c_str()),
                                   String((CloudTest::Folder().GetPath() + "/").c_str()));
    }
    static Set<String> Patterns(std::initializer_list<const char*> patterns) {
        Set<String> set;
        for (const char* pattern : patterns)
            set.insert(String(pattern));
        return set;
    }

    bool mbOwnsCache = false;
};

TEST_F(CloudSyncManager, StartUpRestoresEveryLocationFromItsManifest) {
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "mgr_restored_slot", "a"));
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "mgr_restored.mft",
                                 HandManifest("mgr_restored", "userdatasync", "mgr_restored_slot")));
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "mgr_tool.mft", HandManifest("mgr_tool", "toolsync", "mgr_tool_x")));
    // Names another location: refused and reported, never restored under either name.
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "mgr_bad.mft", HandManifest("mgr_other", "userdatasync", "x")));
    CreateManager();
    ASSERT_TRUE(NetworkCloudSync::Exists());

    CloudLocation* restored = NetworkCloudSync::FindLocation(String("mgr_restored"));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->mType, eCloudLocationType_UserDataSync);
    EXPECT_EQ(restored->mKind, eCloudSyncKind_None);
    EXPECT_TRUE(restored->mDirectoryMounted);
    // The file kept its action and took the server's hash as agreed.
    const auto* file = restored->mFiles.FindValue(String("mgr_restored_slot"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->mAction, eCloudFileAction_Upload);
    EXPECT_EQ(file->mStatus, eCloudFileAction_NoAction);
    EXPECT_STREQ(file->mPrevHash.c_str(), "0cc175b9c0f1b6a831c399e269772661");

    // By name: the restored location's storage directory, which serves its file.
    Ptr<ResourceDirectory> directory = NetworkCloudSync::GetLocation(String("mgr_restored"));
    ASSERT_NE(directory, nullptr);
    EXPECT_TRUE(ResourceFramer::Get()->IsDirectoryWaiting(directory->GetPath()));
    EXPECT_TRUE(directory->HasResource(Symbol("mgr_restored_slot"), nullptr));
    EXPECT_EQ(NetworkCloudSync::GetLocation(String("mgr_unknown")), nullptr);

    CloudLocation* tool = NetworkCloudSync::FindLocation(String("mgr_tool"));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->mType, eCloudLocationType_ToolSync);
    EXPECT_EQ(tool->mDirectory, nullptr);
    EXPECT_EQ(NetworkCloudSync::FindLocation(String("mgr_bad")), nullptr);
    EXPECT_EQ(NetworkCloudSync::FindLocation(String("mgr_other")), nullptr);

    // Shutdown detaches the folder objects and forgets every location.
    NetworkCloudSync::Destroy();
    EXPECT_FALSE(NetworkCloudSync::Exists());
    EXPECT_TRUE(NetworkCloudSync::GetLocations().empty());
    EXPECT_FALSE(directory->HasResource(Symbol("mgr_restored_slot"), nullptr));
}

TEST_F(CloudSyncManager, WithoutASaveFolderTheManagerHasNoLocations) {
    NetworkCloudSync::CreateAt(String(), String());
    EXPECT_TRUE(NetworkCloudSync::Exists());
    EXPECT_TRUE(NetworkCloudSync::GetLocations().empty());
    EXPECT_FALSE(NetworkCloudSync::AddLocation(String("mgr_content"), eCloudLocationType_ContentDlc, Set<String>()));
    EXPECT_TRUE(NetworkCloudSync::GetPatchPath().empty());
}

TEST_F(CloudSyncManager, AddingListsMatchingFilesAndKeepsTheFirstType) {
    CreateManager();
    for (const char* name : {"mgr_add_a.save", "mgr_add_b.save", "mgr_add_c.txt"})
        ASSERT_TRUE(CloudTest::Write(CloudTest::User(), name, "bytes"));
    ASSERT_TRUE(NetworkCloudSync::AddLocation(String("mgr_add"), eCloudLocationType_UserDataSync,
                                              Patterns({"mgr_add_*.save"})));
    CloudLocation* location = NetworkCloudSync::FindLocation(String("mgr_add"));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->mFiles.size(), 2u);
    ASSERT_NE(location->mFiles.FindValue(String("mgr_add_a.save")), nullptr);
    // A file never synchronised has no previous hash (so it goes up as new).
    EXPECT_TRUE(location->mFiles.FindValue(String("mgr_add_a.save"))->mPrevHash.empty());
    EXPECT_EQ(location->mLocationName, Symbol(NetworkCloudSync::kManifestLocation));
    Ptr<ResourceDirectory> first = location->mDirectory;
    ASSERT_NE(first, nullptr);

    // Added again as content: the type stays, the folder object is new and over the cloud space.
    ASSERT_TRUE(NetworkCloudSync::AddLocation(String("mgr_add"), eCloudLocationType_ContentDlc, Set<String>()));
    EXPECT_EQ(location->mType, eCloudLocationType_UserDataSync);
    EXPECT_EQ(location->mLocationName, CloudTest::Space()->GetName());
    EXPECT_NE(location->mDirectory, first);
    EXPECT_FALSE(location->mDirectoryMounted);

    // No patterns: every file of the folder, but never the manager's own manifests.
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "mgr_restored.mft", HandManifest("mgr_restored", "userdatasync", "z")));
    ASSERT_TRUE(NetworkCloudSync::AddLocation(String("mgr_all"), eCloudLocationType_UserDataStore, Set<String>()));
    CloudLocation* all = NetworkCloudSync::FindLocation(String("mgr_all"));
    ASSERT_NE(all, nullptr);
    EXPECT_NE(all->mFiles.FindValue(String("mgr_add_c.txt")), nullptr);
    EXPECT_EQ(all->mFiles.FindValue(String("mgr_restored.mft")), nullptr);

    // Names that are not one safe path component, and a type whose folder is not registered.
    for (const char* name : {"../mgr_up", "mgr/sub", "", "mgr<x>"})
        EXPECT_FALSE(NetworkCloudSync::AddLocation(String(name), eCloudLocationType_UserDataSync, Set<String>()))
            << name;
    EXPECT_FALSE(NetworkCloudSync::AddLocation(String("mgr_tool_new"), eCloudLocationType_ToolSync, Set<String>()));
}

TEST_F(CloudSyncManager, ErasingDeletesContentFilesButOnlyTheRecordOfUserData) {
    CreateManager();
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "mgr_erase_user_slot", "kept"));
    ASSERT_TRUE(NetworkCloudSync::AddLocation(String("mgr_erase_user"), eCloudLocationType_UserDataSync,
                                              Patterns({"mgr_erase_user_*"})));
    ASSERT_TRUE(NetworkCloudSync::WriteManifest(*NetworkCloudSync::FindLocation(String("mgr_erase_user"))));
    ASSERT_TRUE(CloudTest::User()->HasResource(Symbol("mgr_erase_user.mft")));

    ASSERT_TRUE(CloudTest::Write(CloudTest::Space(), "mgr_erase_dlc_pack", "content"));
    ASSERT_TRUE(NetworkCloudSync::AddLocation(String("mgr_erase_dlc"), eCloudLocationType_ContentDlc, Set<String>()));
    CloudLocation* dlc = NetworkCloudSync::FindLocation(String("mgr_erase_dlc"));
    ASSERT_NE(dlc, nullptr);
    dlc->mFiles[String("mgr_erase_dlc_pack")].mFileName = String("mgr_erase_dlc_pack");
    dlc->mFiles[String("mgr_erase_dlc_absent")].mFileName = String("mgr_erase_dlc_absent");
    Ptr<ResourceDirectory> directory = dlc->mDirectory;

    EXPECT_TRUE(NetworkCloudSync::EraseLocation(String("mgr_erase_user")));
    EXPECT_TRUE(NetworkCloudSync::EraseLocation(String("mgr_erase_dlc")));
    EXPECT_TRUE(NetworkCloudSync::EraseLocation(String("mgr_never_added")));
    EXPECT_EQ(NetworkCloudSync::FindLocation(String("mgr_erase_user")), nullptr);
    EXPECT_EQ(NetworkCloudSync::FindLocation(String("mgr_erase_dlc")), nullptr);
    EXPECT_EQ(CloudTest::Read(CloudTest::User(), "mgr_erase_user_slot"), "kept");
    EXPECT_FALSE(CloudTest::User()->HasResource(Symbol("mgr_erase_user.mft")));
    EXPECT_EQ(CloudTest::Read(CloudTest::Space(), "mgr_erase_dlc_pack"), "<none>");
    // The erased location's folder object no longer serves anything.
    EXPECT_FALSE(directory->HasResource(Symbol("mgr_erase_dlc_pack"), nullptr));

    // A location whose transfers run keeps its records until they end.
    ASSERT_TRUE(NetworkCloudSync::AddLocation(String("mgr_erase_busy"), eCloudLocationType_ContentDlc, Set<String>()));
    NetworkCloudSync::FindLocation(String("mgr_erase_busy"))->mFlags |= eCloudLocation_TransfersRunning;
    EXPECT_FALSE(NetworkCloudSync::EraseLocation(String("mgr_erase_busy")));
    EXPECT_NE(NetworkCloudSync::FindLocation(String("mgr_erase_busy")), nullptr);
    NetworkCloudSync::FindLocation(String("mgr_erase_busy"))->mFlags = 0;
}

TEST_F(CloudSyncManager, MountingSizesAndThePatchPath) {
    CreateManager();
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "mgr_size_a", std::string(100, 'a')));
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "mgr_size_b", std::string(23, 'b')));
    ASSERT_TRUE(NetworkCloudSync::AddLocation(String("mgr_size"), eCloudLocationType_UserDataSync,
                                              Patterns({"mgr_size_*"})));
    EXPECT_EQ(NetworkCloudSync::GetLocalSize(String("mgr_size")), 123u);
    EXPECT_EQ(NetworkCloudSync::GetLocalSize(String("mgr_unknown")), 0u);

    ASSERT_TRUE(NetworkCloudSync::AddLocation(String("mgr_mount_failed"), eCloudLocationType_UserDataSync,
                                              Patterns({"mgr_none_*"})));
    ASSERT_TRUE(NetworkCloudSync::AddLocation(String("mgr_mount_one"), eCloudLocationType_UserDataSync,
                                              Patterns({"mgr_none_*"})));
    NetworkCloudSync::FindLocation(String("mgr_mount_failed"))->mFlags |= eCloudLocation_TransferFailed;
    NetworkCloudSync::MountLocation(String("mgr_mount_one"));
    NetworkCloudSync::MountLocation(String("mgr_unknown"));
    EXPECT_TRUE(NetworkCloudSync::FindLocation(String("mgr_mount_one"))->mDirectoryMounted);
    NetworkCloudSync::MountAllLocations();
    EXPECT_TRUE(NetworkCloudSync::FindLocation(String("mgr_size"))->mDirectoryMounted);
    EXPECT_FALSE(NetworkCloudSync::FindLocation(String("mgr_mount_failed"))->mDirectoryMounted);
    EXPECT_TRUE(ResourceFramer::Get()->IsDirectoryWaiting(NetworkCloudSync::GetLocation(String("mgr_size"))->GetPath()));
    EXPECT_FALSE(
        ResourceFramer::Get()->IsDirectoryWaiting(NetworkCloudSync::GetLocation(String("mgr_mount_failed"))->GetPath()));

    // The file worker stages in "<CloudUserSpace>/": the patch path is its folder.
    EXPECT_EQ(std::string(NetworkCloudSync::GetPatchPath().c_str()), CloudTest::Folder().GetPath() + "/space/");
}

// A location whose folder is missing and a manifest that cannot be written are answers to the
// caller only: nothing reaches the console.
TEST_F(CloudSyncManager, AMissingFolderOrAnUnwritableManifestPrintsNothing) {
    CreateManager();
    // Where the manifest goes stands a folder that is not empty: the new one cannot replace it.
    const std::filesystem::path blocked = CloudTest::Folder().GetPath() + "/user/mgr_quiet.mft";
    std::filesystem::create_directories(blocked / "inside");
    CloudLocation location(String("mgr_quiet"));
    location.mType = eCloudLocationType_UserDataSync;
    {
        ConsoleCapture console;
        EXPECT_FALSE(NetworkCloudSync::AddLocation(String("mgr_tool_quiet"), eCloudLocationType_ToolSync, Set<String>()));
        EXPECT_FALSE(NetworkCloudSync::WriteManifest(location));
        EXPECT_EQ(console.GetLineCount(), 0u) << console.GetLines()[0].mText;
    }
    std::filesystem::remove_all(blocked);
    NetworkCloudSync::Destroy();
    NetworkCloudSync::CreateAt(String(), String());
    ConsoleCapture console;
    EXPECT_FALSE(NetworkCloudSync::AddLocation(String("mgr_content_quiet"), eCloudLocationType_ContentPatch, Set<String>()));
    EXPECT_EQ(console.GetLineCount(), 0u) << console.GetLines()[0].mText;
}

}  // namespace

namespace {

// In a fresh process, where no location of the user files is registered yet: the set-up of
// the user's location makes the manager, which finds none; once "<User>/" exists the next
// set-up finds it, and a found location is kept even when "<CloudUserSpace>/" comes later.
// The exit code has a bit for each step that went wrong.
[[noreturn]] void StartSyncAsTheUserLocationAppearsAndExit() {
    Meta_RegisterAllTypes();
    int failed = 0;
    Ptr<ResourceConcreteLocation> found;
    NetworkCloudSync::StartUserLocationSync(found);
    failed |= !NetworkCloudSync::Exists() || found != nullptr ? 1 : 0;
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation_Directory::Create(
        Symbol("<User>/"), String((CloudTest::Folder().GetPath() + "/setup_user/").c_str()), true);
    NetworkCloudSync::StartUserLocationSync(found);
    failed |= user == nullptr || found != user ? 2 : 0;
    Ptr<ResourceConcreteLocation> space = ResourceConcreteLocation_Directory::Create(
        Symbol("<CloudUserSpace>/"), String((CloudTest::Folder().GetPath() + "/setup_space/").c_str()), true);
    NetworkCloudSync::StartUserLocationSync(found);
    Ptr<ResourceConcreteLocation> asked;
    NetworkCloudSync::GetLocation(asked);
    failed |= found != user || asked != user ? 4 : 0;
    NetworkCloudSync::Destroy();
    std::fprintf(stderr, "set-up steps failed: %d\n", failed);
    std::exit(failed);
}

}  // namespace

TEST(CloudSyncUserLocation, TheSetUpStartsTheManagerAndResolvesItsLocationOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartSyncAsTheUserLocationAppearsAndExit(), ::testing::ExitedWithCode(0), "set-up steps failed: 0");
}
