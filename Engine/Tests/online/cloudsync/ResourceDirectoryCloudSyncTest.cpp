/*
 * Tests a read-only directory that shows a cloud location's files over a real folder, and how
 * AttachDirectory treats two location types. The first test writes files through CloudTest, enters
 * locations in the manager's map and takes one directory through listing, lookup, opening,
 * rebinding and detaching. The second needs a live ResourceFramer, because it checks which paths
 * wait there after attaching. Both fetch a new folder pointer for each hand-over, since the call
 * that takes the pointer leaves it null.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/cloudsync/CloudTestLocations.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "online/cloudsync/ResourceDirectory_CloudSync.h"
#include "script/framer/ResourceFramer.h"

namespace {

using CloudFile = NetworkCloudSyncFileManager::CloudFileInfo;

// The cast relies on CloudTest::User() building a ResourceConcreteLocation_Directory.
Ptr<ResourceDirectory> UserFolder() {
    return static_cast<ResourceConcreteLocation_Directory*>(CloudTest::User().Get())->GetDirectory();
}

// A location of the manager with the given files and statuses, stored in "<CloudUser>/".
CloudLocation& AddLocation(const char* name, std::initializer_list<std::pair<const char*, int32_t>> files) {
    CloudLocation location{String(name)};
    location.mType = eCloudLocationType_UserDataSync;
    location.mLocationName = Symbol(NetworkCloudSync::kManifestLocation);
    for (const auto& [fileName, status] : files) {
        CloudFile& file = location.mFiles[String(fileName)];
        file.mFileName = String(fileName);
        file.mStatus = status;
    }
    // The result refers to the entry in the map, not to the local copied into it, so sizes
    // refreshed there are visible to the test. The first test holds one such reference while it
    // adds a second location, so inserting must leave existing entries in place.
    CloudLocationMap& locations = NetworkCloudSync::GetLocations();
    locations[String(name)] = location;
    return locations[String(name)];
}

// A null mask is passed on as a null pattern, not as an empty one. Every name is followed by ";",
// so an empty listing gives "" and stays distinct from "<refused>".
std::string Names(ResourceDirectory& directory, const char* mask) {
    Set<String> names;
    const String pattern(mask != nullptr ? mask : "");
    if (!directory.GetResourceNames(&names, mask != nullptr ? &pattern : nullptr))
        return "<refused>";
    std::string joined;
    for (const String& name : names)
        joined += std::string(name.c_str()) + ";";
    return joined;
}

}  // namespace

TEST(ResourceDirectoryCloudSync, ServesTheListedFilesReadOnly) {
    ASSERT_NE(CloudTest::User(), nullptr);
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "dir_a.sav", "abc"));
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "dir_b.txt", "b"));
    // These bytes stay on disk while the entry is marked for deletion, so its absence below comes
    // from the status and not from a missing file.
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "dir_gone.sav", "bytes still here"));
    // On disk but not in the location's list, which shows that the folder's own content isn't
    // enough to be served.
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "dir_unlisted.sav", "u"));
    CloudLocation& location = AddLocation(
        "dira", {{"dir_a.sav", eCloudFileAction_NoAction}, {"dir_b.txt", eCloudFileAction_Upload},
                 {"dir_gone.sav", eCloudFileAction_Delete}});
    CloudLocation& other = AddLocation("dirb", {});

    Ptr<ResourceDirectory> backing = UserFolder();
    Ptr<ResourceDirectory> directory = ResourceDirectory_CloudSync::Create(backing, location);
    EXPECT_EQ(backing, nullptr);
    Ptr<ResourceDirectory> backingB = UserFolder();
    Ptr<ResourceDirectory> directoryB = ResourceDirectory_CloudSync::Create(backingB, other);
    const std::string path = directory->GetPath().c_str();
    // The path is the backing folder's path plus the location name and ".mft/". That keeps two
    // directories over the same folder apart, as the lookup by address requires.
    EXPECT_EQ(path, std::string(UserFolder()->GetPath().c_str()) + "dira.mft/");
    EXPECT_NE(path, std::string(directoryB->GetPath().c_str()));
    EXPECT_EQ(ResourceDirectory::FindRegistered(directoryB->GetAddress()), directoryB);

    EXPECT_EQ(Names(*directory, nullptr), "dir_a.sav;dir_b.txt;");
    // The mask ignores case, yet the name comes back in its stored spelling; HasResource does the
    // same for "DIR_A.SAV".
    EXPECT_EQ(Names(*directory, "*.SAV"), "dir_a.sav;");
    EXPECT_EQ(location.mFiles[String("dir_a.sav")].mSize, 3);  // bound with sizes refreshed
    String stored;
    EXPECT_TRUE(directory->HasResource(Symbol("DIR_A.SAV"), &stored));
    EXPECT_STREQ(stored.c_str(), "dir_a.sav");
    EXPECT_FALSE(directory->HasResource(Symbol("dir_gone.sav"), nullptr));
    EXPECT_FALSE(directory->HasResource(Symbol("dir_unlisted.sav"), nullptr));
    // A file marked for deletion gives an empty name instead of its listed one.
    EXPECT_STREQ(directory->GetResourceName(Symbol("dir_gone.sav")).c_str(), "");
    EXPECT_STREQ(directory->GetResourceName(Symbol("dir_b.txt")).c_str(), "dir_b.txt");

    Ptr<DataStream> stream = directory->OpenResource(Symbol("dir_a.sav"), ResourceDirectory::eAccess_Read, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), 3u);
    EXPECT_EQ(directory->OpenResource(Symbol("dir_gone.sav"), ResourceDirectory::eAccess_Read, 0), nullptr);
    EXPECT_EQ(directory->OpenResource(Symbol("dir_a.sav"), ResourceDirectory::eAccess_Write, 0), nullptr);
    EXPECT_EQ(directory->OpenResource(Symbol("dir_a.sav"), ResourceDirectory::eAccess_ReadWrite, 0), nullptr);
    // The same read succeeded above with 0 as the last argument; with 1 it is refused.
    EXPECT_EQ(directory->OpenResource(Symbol("dir_a.sav"), ResourceDirectory::eAccess_Read, 1), nullptr);
    EXPECT_EQ(directory->CreateResource(String("dir_new.sav"), ResourceDirectory::eAccess_Write), nullptr);
    EXPECT_FALSE(directory->DeleteResource(Symbol("dir_a.sav")));
    EXPECT_FALSE(directory->SetResourceMode(Symbol("dir_a.sav"), ResourceDirectory::eAccess_ReadWrite));
    EXPECT_FALSE(directory->RenameResource(Symbol("dir_a.sav"), String("dir_c.sav")));
    // The mode is read access even for a hidden or unknown name, so it says nothing about whether
    // the resource exists.
    for (const char* name : {"dir_a.sav", "dir_gone.sav", "nothing at all"})
        EXPECT_EQ(directory->GetResourceMode(Symbol(name)), ResourceDirectory::eAccess_Read) << name;
    EXPECT_EQ(CloudTest::Read(CloudTest::User(), "dir_a.sav"), "abc");

    // After a finished batch the next listing binds again and refreshes first.
    ASSERT_TRUE(CloudTest::Write(CloudTest::User(), "dir_a.sav", "abcdef"));
    // The directory is still bound here, so listing again keeps the size 3 although the file now
    // holds 6 bytes.
    Names(*directory, nullptr);
    EXPECT_EQ(location.mFiles[String("dir_a.sav")].mSize, 3);
    static_cast<ResourceDirectory_CloudSync*>(directory.Get())->Unbind();
    Names(*directory, nullptr);
    EXPECT_EQ(location.mFiles[String("dir_a.sav")].mSize, 6);

    // Detaching ends listing, lookup and opening, unlike Unbind, after which the next listing
    // binds again.
    static_cast<ResourceDirectory_CloudSync*>(directory.Get())->Detach();
    EXPECT_EQ(Names(*directory, nullptr), "<refused>");
    EXPECT_FALSE(directory->HasResource(Symbol("dir_a.sav"), nullptr));
    EXPECT_EQ(directory->OpenResource(Symbol("dir_a.sav"), ResourceDirectory::eAccess_Read, 0), nullptr);

    // An unknown location lists nothing.
    CloudLocation stranger{String("dir_stranger")};
    // This location was never put in the manager's map, so listing is refused rather than empty.
    Ptr<ResourceDirectory> backingC = UserFolder();
    Ptr<ResourceDirectory> unknown = ResourceDirectory_CloudSync::Create(backingC, stranger);
    EXPECT_EQ(Names(*unknown, nullptr), "<refused>");
    // The map outlives this test, so its entries are taken out again. The references location and
    // other point into it and must not be used past here.
    NetworkCloudSync::GetLocations().erase(String("dira"));
    NetworkCloudSync::GetLocations().erase(String("dirb"));
}

TEST(ResourceDirectoryCloudSync, AttachingMountsByType) {
    ASSERT_NE(CloudTest::Space(), nullptr);
    // Mounting hands the folder to the framer.
    ResourceFramer::Create();
    CloudLocation tools{String("attach_tools")};
    tools.mType = eCloudLocationType_ToolSync;
    // Set beforehand so that the null check after attaching proves the field was cleared.
    tools.mDirectory = UserFolder();
    Ptr<ResourceDirectory> user = UserFolder();
    Ptr<ResourceDirectory> space = static_cast<ResourceConcreteLocation_Directory*>(CloudTest::Space().Get())->GetDirectory();
    // For a tool location both folders are taken, but nothing is mounted: neither possible path is
    // waiting in the framer.
    tools.AttachDirectory(user, space);
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(space, nullptr);
    EXPECT_EQ(tools.mDirectory, nullptr);
    EXPECT_FALSE(tools.mDirectoryMounted);
    EXPECT_FALSE(ResourceFramer::Get()->IsDirectoryWaiting(UserFolder()->GetPath() + "attach_tools.mft/"));
    EXPECT_FALSE(ResourceFramer::Get()->IsDirectoryWaiting(
        static_cast<ResourceConcreteLocation_Directory*>(CloudTest::Space().Get())->GetDirectory()->GetPath() +
        "attach_tools.mft/"));

    CloudLocation patch{String("attach_patch")};
    patch.mType = eCloudLocationType_ContentPatch;
    user = UserFolder();
    space = static_cast<ResourceConcreteLocation_Directory*>(CloudTest::Space().Get())->GetDirectory();
    // Copied before attaching, because the call takes the folder pointer.
    const std::string spacePath = space->GetPath().c_str();
    patch.AttachDirectory(user, space);
    ASSERT_NE(patch.mDirectory, nullptr);
    EXPECT_TRUE(patch.mDirectoryMounted);
    // A content patch is placed over the second folder, and its location name is set to match; the
    // test never sets that name itself.
    EXPECT_EQ(patch.mLocationName, Symbol("<CloudUserSpace>/"));
    EXPECT_EQ(std::string(patch.mDirectory->GetPath().c_str()), spacePath + "attach_patch.mft/");
    EXPECT_TRUE(ResourceFramer::Get()->IsDirectoryWaiting(patch.mDirectory->GetPath()));
    ResourceFramer::Destroy();
}
