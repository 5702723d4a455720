/*
 * Exercises directory-backed and logical resource locations against real files in a temporary
 * folder. A typical test mounts folders as concrete locations, writes files, rescans so that the
 * locations know them, links the locations under a logical root, and then searches by name through
 * the tree or the finder. Locations are also reachable through registries by name, which outlast a
 * single call, so links and lookups are undone before the objects behind them go away. The mask
 * test at the end needs no folder.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "resource/StreamTestEnvironment.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A fresh folder per test, removed with everything in it afterwards.
class ResourceLocationTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs on a
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(mFolder.IsValid()); }
    // The lookup is shared by the whole process. Removing it after a test lets the next one start
    // without it, which the address test relies on for its first check.
    void TearDown() override { ResourceConcreteLocation::RemoveAddressLookup(); }

    // Makes the folder `folder` under the root and returns its path.
    std::string Folder(const std::string& folder) {
        const std::string path = mRoot + "/" + folder;
        // Missing parents are made too and an existing folder is accepted, so a path can be asked
        // for again, as "data" and then "data/sub".
        std::filesystem::create_directories(path);
        return path;
    }
    static void WriteFile(const std::string& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary);
        // Opening for output empties an existing file first, and the stream closes on return, so
        // the bytes are in the file before a later rescan or read.
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes ReadFile(const std::string& path) {
        // A file that cannot be opened gives an empty result, not an error.
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A directory location named `name` over the folder `folder` under the root, which the
    // test deletes.
    ResourceConcreteLocation_Directory* Mount(const char* name, const std::string& folder) {
        auto* location = new ResourceConcreteLocation_Directory(Symbol(name), String(Folder(folder).c_str()));
        // The fixture owns the location; the returned raw pointer stays valid until the fixture is
        // destroyed, after the test body and TearDown.
        mMounted.emplace_back(location);
        return location;
    }

    // Member order matters: mRoot is initialised from mFolder, and mMounted, declared last, is
    // destroyed first, so the locations are gone before their folder is removed.
    TempFolder mFolder{"locations"};
    const std::string mRoot = mFolder.GetPath();
    std::vector<std::unique_ptr<ResourceConcreteLocation_Directory>> mMounted;
};

// The order is case-sensitive: "Readme.TXT" comes before "new.bin" because 'R' sorts before 'n' by
// character code. Expected lists have to be written in that order.
std::vector<std::string> Sorted(const Set<String>& names) {
    std::vector<std::string> out;
    for (const String& name : names)
        out.emplace_back(name.c_str());
    return out;  // Set<String> is ordered already
}

}  // namespace

TEST_F(ResourceLocationTest, DirectoryCreatesOpensListsAndDeletesResources) {
    const std::string path = Folder("data");
    // Written before the location is created, so it is found below without a Rescan.
    WriteFile(path + "/Readme.TXT", Bytes{1, 2, 3});
    Folder("data/sub");
    Ptr<ResourceConcreteLocation> location =
        ResourceConcreteLocation_Directory::Create(Symbol("<Data>/"), String(path.c_str()), false);
    ASSERT_TRUE(location);
    // A Ptr counts references but deletes nothing when the count drops, so the location is handed
    // to mMounted for deletion.
    mMounted.emplace_back(static_cast<ResourceConcreteLocation_Directory*>(location.Get()));
    // "/nowhere" with the create flag off would be refused for a new name; the registered name is
    // found before the folder matters.
    EXPECT_EQ(ResourceConcreteLocation_Directory::Create(Symbol("<Data>/"), String("/nowhere"), false).Get(),
              location.Get())
        << "a registered name gives the registered location";

    // Names fold case; subfolders are no resources.
    EXPECT_TRUE(location->HasResource(Symbol("readme.txt")));
    EXPECT_FALSE(location->HasResource(Symbol("sub")));
    // The answer is the spelling on disk, whatever case the question used.
    EXPECT_EQ(location->GetResourceName(Symbol("README.txt")), String("Readme.TXT"));
    EXPECT_EQ(ReadAll(location->OpenStream(Symbol("readme.txt"), ResourceConcreteLocation::eStreamMode_Read, 0)),
              (Bytes{1, 2, 3}));
    ResourceFileInfo info;
    ASSERT_TRUE(location->GetResourceInfo(Symbol("readme.txt"), &info));
    EXPECT_EQ(info.mSize, 3u);
    // The file's times as local calendar stamps.
    struct stat status {};
    ASSERT_EQ(stat((path + "/Readme.TXT").c_str(), &status), 0);
    EXPECT_FALSE(info.mLastWriteTime.IsUnset());
    EXPECT_EQ(info.mLastWriteTime, DateStamp::FromTime(status.st_mtime));
    // On POSIX systems st_ctime is the time of the last status change, and that is the value
    // mCreationTime carries.
    EXPECT_EQ(info.mCreationTime, DateStamp::FromTime(status.st_ctime));

    // Create, write, list by mask.
    Ptr<DataStream> created = location->Create(String("new.bin"), ResourceConcreteLocation::eStreamMode_Write);
    ASSERT_TRUE(created);
    EXPECT_EQ(MemoryStreamOf(Bytes{9, 8, 7, 6})->CopyTo(created, 0, 0, 0), 4u);
    // The reference is dropped before the file is read back, so the writing stream is finished
    // with it.
    created = nullptr;
    EXPECT_EQ(ReadFile(path + "/new.bin"), (Bytes{9, 8, 7, 6}));
    Set<String> all, binaries;
    location->GetResourceNameStrings(&all, nullptr);
    // Masks fold case as names do: "*.BIN" picks "new.bin". A null mask, as in the call above,
    // lists everything.
    const String mask("*.BIN");
    location->GetResourceNameStrings(&binaries, &mask);
    EXPECT_EQ(Sorted(all), (std::vector<std::string>{"Readme.TXT", "new.bin"}));
    EXPECT_EQ(Sorted(binaries), (std::vector<std::string>{"new.bin"}));

    // Access, rename, delete.
    EXPECT_EQ(location->GetResourceAccess(Symbol("new.bin")), 3);
    EXPECT_TRUE(location->SetResourceAccess(Symbol("new.bin"), ResourceConcreteLocation::eAccess_Readable));
    // Asks the file system itself, so the change is proven on disk and not just in what the
    // location remembers.
    EXPECT_EQ(std::filesystem::status(path + "/new.bin").permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    EXPECT_TRUE(location->MakeWritable(Symbol("new.bin")));
    EXPECT_EQ(location->GetResourceAccess(Symbol("new.bin")), 3);
    EXPECT_EQ(location->GetResourceAccess(Symbol("missing")), 0);
    EXPECT_TRUE(location->RenameResource(Symbol("new.bin"), String("Renamed.bin")));
    EXPECT_TRUE(std::filesystem::exists(path + "/Renamed.bin"));
    EXPECT_FALSE(location->HasResource(Symbol("new.bin")));
    // The file was renamed to "Renamed.bin"; deleting through the lower-case name shows that the
    // new name folds case as well. The second delete below fails because the entry is already
    // gone.
    EXPECT_TRUE(location->DeleteResource(Symbol("renamed.bin")));
    EXPECT_FALSE(std::filesystem::exists(path + "/Renamed.bin"));
    EXPECT_FALSE(location->HasResource(Symbol("renamed.bin")));
    EXPECT_FALSE(location->DeleteResource(Symbol("renamed.bin")));

    { // A name the location has no file name for cannot be created from its Symbol alone.
        ConsoleCapture console;
        EXPECT_FALSE(location->Create(Symbol("unknown.bin"), ResourceConcreteLocation::eStreamMode_Write));
        EXPECT_TRUE(console.Contains("No file name known"));
    }
    { // Missing folder without the create flag.
        ConsoleCapture console;
        EXPECT_FALSE(ResourceConcreteLocation_Directory::Create(Symbol("<Missing>/"),
                                                                String((mRoot + "/missing").c_str()), false));
        EXPECT_TRUE(console.Contains("No folder"));
    }
    // With the create flag on, the missing parent "made" is created along with "deep".
    Ptr<ResourceConcreteLocation> made = ResourceConcreteLocation_Directory::Create(
        Symbol("<Made>/"), String((mRoot + "/made/deep").c_str()), true);
    ASSERT_TRUE(made);
    mMounted.emplace_back(static_cast<ResourceConcreteLocation_Directory*>(made.Get()));
    EXPECT_TRUE(std::filesystem::is_directory(mRoot + "/made/deep"));
}

TEST_F(ResourceLocationTest, LogicalLocationsSearchChildrenByPriority) {
    // The finder calls below are given no root, so they reach this tree through the location
    // registered as "<>".
    ResourceLogicalLocation root(Symbol("<>"));
    ResourceLogicalLocation project(Symbol("<Project>/"));
    ResourceConcreteLocation_Directory* one = Mount("one", "one");
    ResourceConcreteLocation_Directory* two = Mount("two", "two");
    ResourceConcreteLocation_Directory* three = Mount("three", "three");
    WriteFile(mRoot + "/one/shared.txt", Bytes{1});
    WriteFile(mRoot + "/two/shared.txt", Bytes{2});
    WriteFile(mRoot + "/three/only3.txt", Bytes{3});
    WriteFile(mRoot + "/one/only1.txt", Bytes{4});
    // The files were written after mounting, so the locations have to read their folders again
    // before they can answer for them.
    for (ResourceConcreteLocation_Directory* location : {one, two, three})
        location->Rescan();
    root.AddChild(Symbol("Project"), 100, &project);
    project.AddChild(Symbol("one"), 500, one);
    project.AddChild(Symbol("two"), 10000, two);
    project.AddChild(Symbol("three"), 500, three);

    DCArray<Symbol> children, entries;
    DCArray<int> priorities;
    // The three arrays run in parallel by index and come back in search order: the higher number
    // first, equal numbers in the order added. So "two" (10000) leads, and "one" stays ahead of
    // "three" at 500.
    project.GetChildren(&children, &entries, &priorities);
    ASSERT_EQ(children.GetSize(), 3);
    EXPECT_EQ(children[0], Symbol("two"));
    EXPECT_EQ(children[1], Symbol("one"));
    EXPECT_EQ(children[2], Symbol("three"));
    EXPECT_EQ(priorities[0], 10000);

    // The first holder in search order wins everywhere.
    EXPECT_EQ(ResourceFinder::LocateConcrete(Symbol("shared.txt")).Get(), two);
    EXPECT_EQ(ResourceFinder::LocateConcrete(Symbol("only3.txt")).Get(), three);
    EXPECT_FALSE(ResourceFinder::LocateConcrete(Symbol("absent.txt")));
    // The address is that of the winning location extended by the resource name; a name found
    // nowhere gives a default address.
    EXPECT_EQ(root.LocateAddress(Symbol("shared.txt")), two->GetAddress().GetChildAddress(Symbol("shared.txt")));
    EXPECT_EQ(root.LocateAddress(Symbol("absent.txt")), ResourceAddress());
    Map<Symbol, Ptr<ResourceConcreteLocation>> locations;
    EXPECT_TRUE(root.GetResourceLocations(&locations, nullptr));
    // Four files make three names: "shared.txt" lies in two folders but gets a single entry, that
    // of the first holder.
    EXPECT_EQ(locations.size(), 3u);
    EXPECT_EQ(locations[Symbol("shared.txt")].Get(), two);
    EXPECT_EQ(locations[Symbol("only1.txt")].Get(), one);
    Map<Symbol, ResourceAddress> addresses;
    EXPECT_TRUE(root.GetResourceAddresses(&addresses, nullptr));
    EXPECT_EQ(addresses[Symbol("shared.txt")], two->GetAddress().GetChildAddress(Symbol("shared.txt")));
    Set<Symbol> names;
    EXPECT_TRUE(root.GetResourceNames(&names, nullptr));
    EXPECT_EQ(names.GetNumElements(), 3);

    // A concrete location's name strings are its own, not its children's.
    one->AddChild(Symbol("three"), 1, three);
    Set<String> own;
    one->GetResourceNameStrings(&own, nullptr);
    EXPECT_EQ(Sorted(own), (std::vector<std::string>{"only1.txt", "shared.txt"}));
    // The search does go through the child, although the child's names were left out of the list
    // above.
    EXPECT_EQ(one->LocateConcrete(Symbol("only3.txt")).Get(), three) << "children before own resources";
    one->ClearChildren();

    // One child under two entry names goes one entry at a time.
    project.AddChild(Symbol("again"), 1, two);
    project.RemoveChild(Symbol("two"), two);
    EXPECT_EQ(ResourceFinder::LocateConcrete(Symbol("shared.txt")).Get(), one);
    project.RemoveChild(Symbol("again"), two);
    project.RemoveChild(Symbol("again"), two);  // no entry left: nothing happens
    // The array still holds the three children of the earlier call; it is emptied so that the
    // count of 2 comes from this call alone.
    children.Truncate(0);
    project.GetChildren(&children, nullptr, nullptr);
    EXPECT_EQ(children.GetSize(), 2);
    // Links are dropped while both ends still exist: project is destroyed before root at the end
    // of the scope, and the mounted locations later still, with the fixture.
    root.ClearChildren();
    project.ClearChildren();
}

TEST_F(ResourceLocationTest, AddressesResolveThroughTheLocations) {
    ResourceLogicalLocation root(Symbol("<>"));
    ResourceConcreteLocation_Directory* data = Mount("<Data>/", "data");
    WriteFile(mRoot + "/data/hero.scene", Bytes{5});
    data->Rescan();
    root.AddChild(Symbol("Data"), 1, data);
    const ResourceAddress expected = data->GetAddress().GetChildAddress(Symbol("hero.scene"));
    EXPECT_EQ(ResourceAddress(data->GetAddress()).GetScheme(), ResourceAddress::eScheme_File);
    EXPECT_EQ(ResourceConcreteLocation::FindByAddress(data->GetAddress()).Get(), data);

    // Without the lookups, searched addresses do not resolve.
    EXPECT_EQ(ResourceAddress("hero.scene").ResolveConcrete(), ResourceAddress());
    ResourceConcreteLocation::InstallAddressLookup();
    // A bare name is searched from the root, while the "logical:" form below names its location
    // first; both end at the same concrete address. The same bare name failed just before the
    // lookup was installed.
    EXPECT_EQ(ResourceAddress("hero.scene").ResolveConcrete(), expected);
    EXPECT_EQ(ResourceAddress("logical:<Data>/hero.scene").ResolveConcrete(), expected);
    EXPECT_EQ(ResourceAddress("absent.scene").ResolveConcrete(), ResourceAddress());
    EXPECT_EQ(*ResourceAddress("hero.scene").GetLocationAddress(), data->GetAddress());
    // root is a local and dies before data, which the fixture deletes later, so the link is cut
    // here.
    root.ClearChildren();
}

TEST_F(ResourceLocationTest, NamesThatLeaveTheFolderAreRefused) {
    ResourceConcreteLocation_Directory* data = Mount("<Data>/", "data");
    WriteFile(mRoot + "/data/kept.txt", Bytes{1});
    data->Rescan();
    // Covers empty and dot names, paths that climb out, start at the root or enter a subfolder,
    // and then a backslash, a colon, a line break and a wildcard. POSIX would accept the last four
    // in a file name, yet they are refused too.
    const char* const kBadNames[] = {"", ".", "..", "../escape.txt", "/tmp/escape.txt", "a/b.txt",
                                     "..\\escape.txt", "C:escape.txt", "bad\nname.txt", "what?.txt"};
    for (const char* name : kBadNames) {
        SCOPED_TRACE(name);
        { // Creating under a name that is no plain file name.
            ConsoleCapture console;
            EXPECT_FALSE(data->Create(String(name), ResourceConcreteLocation::eStreamMode_Write));
            EXPECT_TRUE(console.Contains("Refused"));
        }
        { // Renaming to one.
            ConsoleCapture console;
            // A refused rename must leave "kept.txt" in place, since the next round of the loop
            // renames from it again.
            EXPECT_FALSE(data->RenameResource(Symbol("kept.txt"), String(name)));
            EXPECT_TRUE(console.Contains("Refused"));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(mRoot + "/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/escape.txt"));
    EXPECT_TRUE(data->HasResource(Symbol("kept.txt")));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(mRoot + "/data"))
        ++entries;
    // Counting what is in the folder also catches a file created under some altered name, which
    // the checks for fixed paths would miss.
    EXPECT_EQ(entries, 1u);
}

TEST_F(ResourceLocationTest, CopyAllFromCopiesEveryResourceAndDeletesTheRest) {
    ResourceConcreteLocation_Directory* source = Mount("source", "source");
    ResourceConcreteLocation_Directory* target = Mount("target", "target");
    WriteFile(mRoot + "/source/Big.bin", CountingBytes(70000));
    WriteFile(mRoot + "/source/empty.txt", Bytes{});
    WriteFile(mRoot + "/target/stale.txt", Bytes{1});
    // Differs from the source's "Big.bin" in case alone, so it is the same resource and is
    // overwritten, not deleted as stale.
    WriteFile(mRoot + "/target/big.BIN", Bytes{1, 2});
    source->Rescan();
    target->Rescan();
    // The count of 2 is "Big.bin" and the zero-length "empty.txt"; the deleted "stale.txt" is not
    // counted.
    EXPECT_EQ(target->CopyAllFrom(source, true), 2);
    // An existing resource keeps its stored name and gets the new content.
    EXPECT_EQ(ReadFile(mRoot + "/target/big.BIN"), CountingBytes(70000));
    EXPECT_TRUE(std::filesystem::exists(mRoot + "/target/empty.txt"));
    EXPECT_FALSE(std::filesystem::exists(mRoot + "/target/stale.txt"));
    Set<String> names;
    target->GetResourceNameStrings(&names, nullptr);
    EXPECT_EQ(Sorted(names), (std::vector<std::string>{"big.BIN", "empty.txt"}));
    { // The location itself is no source.
        ConsoleCapture console;
        EXPECT_EQ(target->CopyAllFrom(target, false), 0);
        EXPECT_TRUE(console.Contains("another location"));
    }
}

TEST_F(ResourceLocationTest, RegistriesCollectDumpAndDestroyAll) {
    // These two are not put into mMounted, because DestroyAll below deletes them; a second owner
    // would delete them twice. Neither pointer may be followed after that call.
    auto* root = new ResourceLogicalLocation(Symbol("<>"));
    auto* user = new ResourceConcreteLocation_Directory(Symbol("<User>/"), String(Folder("user").c_str()));
    root->AddChild(Symbol("User"), 10000, user);
    Set<Symbol> logical, concrete;
    ResourceLogicalLocation::CollectNames(&logical);
    ResourceConcreteLocation::CollectNames(&concrete);
    // A directory location is registered in both lists, so the logical one holds "<>" and
    // "<User>/" and the concrete one just "<User>/".
    EXPECT_EQ(logical.GetNumElements(), 2);
    EXPECT_TRUE(logical.contains(Symbol("<User>/")));
    EXPECT_EQ(concrete.GetNumElements(), 1);
    EXPECT_TRUE(concrete.contains(Symbol("<User>/")));
    EXPECT_EQ(ResourceConcreteLocation::Find(Symbol("<User>/")).Get(), user);
    {
        // Counts only: dropping the last reference deletes nothing.
        Ptr<ResourceLogicalLocation> found = ResourceLogicalLocation::Find(Symbol("<>"));
        // The one reference is found itself; being registered adds none.
        EXPECT_EQ(found->GetRefCount(), 1);
    }
    EXPECT_EQ(root->GetRefCount(), 0);
    EXPECT_EQ(ResourceLogicalLocation::Find(Symbol("<>")).Get(), root);
    {
        ConsoleCapture console;
        root->DumpTree();
        // The expected text comes from the same Symbol call, so the check does not depend on how a
        // symbol is spelled out. The entry name "User" and the location name "<User>/" are looked
        // for separately.
        EXPECT_TRUE(console.Contains(Symbol("<>").AsCString()));
        EXPECT_TRUE(console.Contains(Symbol("User").AsCString()));
        EXPECT_TRUE(console.Contains(Symbol("<User>/").AsCString()));
    }
    // Called on the logical class, it takes the concrete location along and empties both
    // registries.
    ResourceLogicalLocation::DestroyAll();
    EXPECT_FALSE(ResourceLogicalLocation::Find(Symbol("<>")));
    EXPECT_FALSE(ResourceConcreteLocation::Find(Symbol("<User>/")));
    Set<Symbol> after;
    ResourceLogicalLocation::CollectNames(&after);
    EXPECT_EQ(after.GetNumElements(), 0);
}

TEST(ResourceLocationMask, QuestionMarkNeverMatchesADot) {
    struct Case {
        const char* mpMask;
        const char* mpName;
        bool mbMatches;
    };
    // In "h*o.n?te" against "hello.note" the star takes "ell" and the question mark takes "o".
    // "?.note" fails on ".note" because the mark needs a character and meets a dot. The star may
    // match nothing, so "*" accepts an empty name and "?" does not.
    const Case kCases[] = {
        {"hero?note", "hero.note", false}, {"hero?note", "heroXnote", true}, {"*.?", "a.b", true},
        {"?.note", ".note", false},        {"*.NOTE", "Hero.note", true},   {"h*o.n?te", "hello.note", true},
        {"*", "", true},                   {"?", "", false},
    };
    for (const Case& test : kCases) {
        const String mask(test.mpMask);
        EXPECT_EQ(ResourceLogicalLocation::MatchesMask(String(test.mpName), &mask), test.mbMatches)
            << test.mpMask << " / " << test.mpName;
    }
    // The mask is passed by pointer so that null can stand for no mask, which accepts any name.
    EXPECT_TRUE(ResourceLogicalLocation::MatchesMask(String("any"), nullptr));
}
