/*
 * Runs ResourceDirectory against real files in a temporary folder: finding names whatever their
 * case, creating, copying, renaming and deleting, and keeping names inside the folder. Files are
 * often written straight to disk first, so a directory made earlier has to be told with Refresh
 * before it can be expected to know them. Later tests put two locations over one shared directory
 * and use deferred streams, which open the file anew for each operation. Directories and locations
 * are registered globally, so the fixture clears both after each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resource/StreamTestEnvironment.h"
#include "core/jobs/JobScheduler.h"
#include "resource/streams/kinds/DataStreamDeferred.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceDirectory.h"
#include "resource/locations/ResourceDirectory_Local.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Dir = ResourceDirectory;

class ResourceDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mFolder.IsValid()); }
    void TearDown() override {
        // Locations go first, because a directory location refers to a ResourceDirectory; the
        // directories are released after their users.
        ResourceLogicalLocation::DestroyAll();
        ResourceDirectory::ReleaseAll();
    }
    std::string Path(const std::string& name) const { return mFolder.File(name); }
    static void WriteFile(const std::string& path, const std::string& text) {
        // Opening for output empties an existing file, so this helper replaces the content and
        // never appends. Binary mode keeps the byte counts exact.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // An empty argument means the temporary folder itself. The true asks for missing folders to be
    // created, so tests that need a missing folder call CreateForPath directly.
    Ptr<Dir> Directory(const std::string& folder = "") {
        return Dir::CreateForPath(String((folder.empty() ? mFolder.GetPath() : Path(folder)).c_str()), true);
    }
    // Keeps the order of the set, so the expected lists below must be written in that order:
    // capitals come before small letters.
    static std::vector<std::string> List(const Set<String>& names) {
        std::vector<std::string> out;
        for (const String& name : names)
            out.emplace_back(name.c_str());
        return out;
    }
    static std::string Text(const Ptr<DataStream>& stream) {
        const Bytes bytes = ReadAll(stream);
        return std::string(bytes.begin(), bytes.end());
    }

    // A member, so it is destroyed after TearDown has run and the folder still exists while
    // directories are being released.
    TempFolder mFolder{"directories"};
};

}  // namespace

TEST_F(ResourceDirectoryTest, OneDirectoryPerFolderPath) {
    // Neither "game" nor "save" exists yet; both levels are created in one call.
    Ptr<Dir> first = Directory("game/save");
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::filesystem::is_directory(Path("game/save")));
    EXPECT_EQ(first->GetPath(), String((Path("game/save") + "/").c_str()));
    // Written with a trailing separator or backslashes, the path names the same folder.
    EXPECT_EQ(Dir::CreateForPath(String((Path("game/save") + "/").c_str()), false).Get(), first.Get());
    std::string backslashed = Path("game\\save\\");
    EXPECT_EQ(Dir::CreateForPath(String(backslashed.c_str()), false).Get(), first.Get());
    EXPECT_EQ(Dir::FindRegistered(first->GetAddress()).Get(), first.Get());
    // Too long for any folder: no directory.
    EXPECT_FALSE(Dir::CreateForPath(String(std::string(ResourceDirectory_Local::kMaxPathLength + 1, 'a').c_str()), false));
    // The longest path that fits: one slash and kMaxPathLength - 2 letters make kMaxPathLength - 1
    // characters, and the trailing slash that a directory path gets fills the last place.
    EXPECT_TRUE(Dir::CreateForPath(String(("/" + std::string(ResourceDirectory_Local::kMaxPathLength - 2, 'a')).c_str()), false));
    // A missing folder gives a directory without resources.
    Ptr<Dir> missing = Dir::CreateForPath(String(Path("none").c_str()), false);
    ASSERT_TRUE(missing);
    Set<String> names;
    // A missing folder is not a failure: the call succeeds and leaves the set empty.
    EXPECT_TRUE(missing->GetResourceNames(&names, nullptr));
    EXPECT_TRUE(names.empty());
}

TEST_F(ResourceDirectoryTest, NamesAreFoundWhateverTheirCase) {
    WriteFile(Path("Intro.Bik"), "movie");
    WriteFile(Path("ABC.txt"), "upper");
    WriteFile(Path("abc.txt"), "lower");
    std::filesystem::create_directories(Path("Sub/deeper"));
    std::filesystem::create_directories(Path(".hidden"));
    // Has to start before the directory is made, because the message about the two names is
    // printed at that point.
    ConsoleCapture console;
    Ptr<Dir> directory = Directory();
    // Two files that fold to one name: the first in byte order serves it, with a message.
    EXPECT_TRUE(console.Contains("differ only in case"));
    // 'A' (65) comes before 'a' (97) in byte order, so ABC.txt wins, whatever spelling is asked
    // for.
    EXPECT_EQ(directory->GetResourceName(Symbol("Abc.TXT")), String("ABC.txt"));
    // Asking for exactly "abc.txt" still opens ABC.txt, so the content of the other file cannot be
    // reached through this directory.
    EXPECT_EQ(Text(directory->OpenResource(Symbol("abc.txt"), Dir::eAccess_Read, 0)), "upper");

    String stored;
    EXPECT_TRUE(directory->HasResource(Symbol("intro.bik"), &stored));
    EXPECT_EQ(stored, String("Intro.Bik"));
    Set<String> names;
    directory->GetResourceNames(&names, nullptr);
    EXPECT_EQ(List(names), (std::vector<std::string>{"ABC.txt", "Intro.Bik"}));
    // Subfolders are not resources; hidden ones are not listed at all.
    EXPECT_FALSE(directory->HasResource(Symbol("sub"), nullptr));
    Set<String> folders;
    EXPECT_TRUE(directory->GetSubdirectoryNames(&folders, nullptr));
    // Folders are reported as full paths with a trailing slash, not as bare names like files.
    EXPECT_EQ(List(folders), (std::vector<std::string>{Path("Sub") + "/"}));
    Set<String> all;
    // This variant also goes into subfolders. The nested folder can afterwards be found in the
    // registry by its address.
    EXPECT_TRUE(directory->GetAllSubdirectoryNames(&all, nullptr));
    EXPECT_EQ(List(all), (std::vector<std::string>{Path("Sub") + "/", Path("Sub/deeper") + "/"}));
    EXPECT_TRUE(Dir::FindRegistered(ResourceAddress(String((Path("Sub/deeper") + "/").c_str()),
                                                    ResourceAddress::eScheme_File)));
}

TEST_F(ResourceDirectoryTest, CreatesCopiesRenamesAndDeletes) {
    Ptr<Dir> directory = Directory();
    // Creating needs write access; with read access alone the call fails and leaves no empty file
    // behind.
    EXPECT_FALSE(directory->CreateResource(String("read.only"), Dir::eAccess_Read));
    EXPECT_FALSE(std::filesystem::exists(Path("read.only")));
    Ptr<DataStream> made = directory->CreateResource(String("Notes.txt"), Dir::eAccess_Write);
    ASSERT_TRUE(made);
    EXPECT_EQ(MemoryStreamOf(Bytes{'h', 'i'})->CopyTo(made, 0, 0, 0), 2u);
    // Dropping the reference lets go of the stream before the file is read back from disk.
    made = nullptr;
    EXPECT_EQ(ReadFile(Path("Notes.txt")), "hi");
    // Creating a name that folds onto a stored one rewrites the stored file.
    made = directory->CreateResource(String("NOTES.TXT"), Dir::eAccess_Write);
    made = nullptr;
    EXPECT_FALSE(std::filesystem::exists(Path("NOTES.TXT")));
    EXPECT_EQ(ReadFile(Path("Notes.txt")), "");
    WriteFile(Path("Notes.txt"), "hi");
    // The file was rewritten behind the directory's back, so its view of the folder is renewed
    // before the copies.
    directory->Refresh();

    // Copies.
    EXPECT_TRUE(directory->CopyResource(Symbol("notes.txt"), String("NOTES.txt"), false)) << "its own name";
    EXPECT_TRUE(directory->CopyResource(Symbol("notes.txt"), String("Copy.txt"), false));
    EXPECT_EQ(ReadFile(Path("Copy.txt")), "hi");
    // The false forbids replacing. "copy.TXT" folds onto Copy.txt and counts as existing, even
    // where the file system would allow both names.
    EXPECT_FALSE(directory->CopyResource(Symbol("notes.txt"), String("copy.TXT"), false)) << "exists";
    // A copy of zero bytes must still create its target and report success.
    WriteFile(Path("Empty.txt"), "");
    directory->Refresh();
    EXPECT_TRUE(directory->CopyResource(Symbol("empty.txt"), String("Empty2.txt"), false));
    EXPECT_TRUE(std::filesystem::exists(Path("Empty2.txt")));

    // Modes: a read-only file is mode 1 and can still be deleted.
    EXPECT_EQ(directory->GetResourceMode(Symbol("copy.txt")), 3);
    EXPECT_TRUE(directory->SetResourceMode(Symbol("copy.txt"), Dir::eAccess_Read));
    EXPECT_EQ(directory->GetResourceMode(Symbol("copy.txt")), 1);
    // 0 stands for a file that does not exist, which keeps it apart from the 3 and 1 seen above.
    EXPECT_EQ(directory->GetResourceMode(Symbol("none.txt")), 0);
    ResourceFileInfo info;
    ASSERT_TRUE(directory->GetResourceInfo(Symbol("copy.txt"), &info));
    EXPECT_EQ(info.mSize, 2u);
    EXPECT_TRUE(directory->DeleteResource(Symbol("copy.txt")));
    EXPECT_FALSE(std::filesystem::exists(Path("Copy.txt")));
    EXPECT_FALSE(directory->DeleteResource(Symbol("copy.txt")));

    // Renaming onto an existing name replaces it, whatever its case.
    EXPECT_TRUE(directory->RenameResource(Symbol("notes.txt"), String("empty.TXT")));
    // On a file system that tells case apart, a plain rename would leave Empty.txt beside
    // empty.TXT. The old file has to be removed, and the new one takes the spelling asked for.
    EXPECT_FALSE(std::filesystem::exists(Path("Empty.txt")));
    EXPECT_FALSE(std::filesystem::exists(Path("Notes.txt")));
    EXPECT_EQ(ReadFile(Path("empty.TXT")), "hi");
    Set<String> names;
    directory->GetResourceNames(&names, nullptr);
    // The '2' does not decide the order: 'E' sorts before 'e', so Empty2.txt comes first.
    EXPECT_EQ(List(names), (std::vector<std::string>{"Empty2.txt", "empty.TXT"}));

    EXPECT_TRUE(directory->DeleteAllResources());
    names.clear();
    directory->GetResourceNames(&names, nullptr);
    EXPECT_TRUE(names.empty());
}

TEST_F(ResourceDirectoryTest, NamesCannotLeaveTheFolder) {
    std::filesystem::create_directories(Path("inner"));
    WriteFile(Path("secret.txt"), "secret");
    // A link inside the folder that points out of it is neither listed nor followed.
    ASSERT_EQ(::symlink(Path("secret.txt").c_str(), Path("inner/link.txt").c_str()), 0);
    Ptr<Dir> directory = Directory("inner");
    EXPECT_FALSE(directory->HasResource(Symbol("link.txt"), nullptr));
    // Opening this name for writing would follow the link and empty secret.txt outside the folder.
    // The next line checks that its content survived.
    EXPECT_FALSE(directory->CreateResource(String("link.txt"), Dir::eAccess_Write));
    EXPECT_EQ(ReadFile(Path("secret.txt")), "secret");
    // Four ways to name something other than a file directly in the folder: a path upwards, a path
    // downwards, the parent itself and no name at all. Each must fail and also print a message.
    for (const char* name : {"../secret.txt", "a/b", "..", ""}) {
        SCOPED_TRACE(name);
        ConsoleCapture console;
        EXPECT_FALSE(directory->CreateResource(String(name), Dir::eAccess_Write));
        EXPECT_GT(console.GetLineCount(), 0u);
    }
    WriteFile(Path("inner/x.txt"), "x");
    directory->Refresh();
    // The target of a rename is checked like a new name, and a refused rename leaves the source
    // where it was.
    EXPECT_FALSE(directory->RenameResource(Symbol("x.txt"), String("../x.txt")));
    EXPECT_TRUE(std::filesystem::exists(Path("inner/x.txt")));
}

TEST_F(ResourceDirectoryTest, LocationsOverOneDirectoryShareIt) {
    WriteFile(Path("a.txt"), "a");
    Ptr<ResourceConcreteLocation> first =
        ResourceConcreteLocation_Directory::Create(Symbol("<One>/"), String(mFolder.GetPath().c_str()), false);
    Ptr<ResourceConcreteLocation> second =
        ResourceConcreteLocation_Directory::Create(Symbol("<Two>/"), String(mFolder.GetPath().c_str()), false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(static_cast<ResourceConcreteLocation_Directory*>(first.Get())->GetDirectory().Get(),
              static_cast<ResourceConcreteLocation_Directory*>(second.Get())->GetDirectory().Get());
    // The names <One>/ and <Two>/ do not enter the address; it comes from the folder, so the two
    // are equal.
    EXPECT_EQ(first->GetAddress(), second->GetAddress());
    EXPECT_EQ(first->LocateAddress(Symbol("a.txt")), first->GetAddress().GetChildAddress(Symbol("a.txt")));
    EXPECT_TRUE(first->DeleteResource(Symbol("A.TXT")));
    // The second location sees the deletion without a Refresh, because both use the same directory
    // object.
    EXPECT_FALSE(second->HasResource(Symbol("a.txt")));
    EXPECT_FALSE(first->MakeWritable(Symbol("a.txt")));
    EXPECT_FALSE(first->Create(Symbol("b.txt"), ResourceConcreteLocation::eStreamMode_Read));
}

TEST_F(ResourceDirectoryTest, DeferredStreamsOpenTheFileForEachOperation) {
    Ptr<Dir> directory = Directory();
    // Opening needs an existing resource, even in deferred form; only CreateResourceDeferred
    // accepts a name that is not there yet.
    EXPECT_FALSE(Dir::OpenResourceDeferred(directory, true, Symbol("later.bin"), Dir::eAccess_ReadWrite));
    Ptr<DataStream> deferred = Dir::CreateResourceDeferred(directory, true, String("Later.bin"), Dir::eAccess_ReadWrite);
    ASSERT_TRUE(deferred);
    EXPECT_FALSE(std::filesystem::exists(Path("Later.bin"))) << "created at the first operation";
    EXPECT_EQ(deferred->GetSize(), 0u);
    const Bytes first = {1, 2, 3, 4};
    EXPECT_EQ(MemoryStreamOf(first)->CopyTo(deferred, 0, 0, 0), 4u);
    // Written at offset 10 after four bytes, the single byte makes the size 10 + 1 = 11. Had the
    // reopen emptied the file, the first four bytes checked below would be gone.
    EXPECT_EQ(MemoryStreamOf(Bytes{9})->CopyTo(deferred, 10, 0, 0), 1u);  // not truncated by the reopen
    EXPECT_EQ(deferred->GetSize(), 11u);
    EXPECT_EQ(ReadRange(deferred, 0, 4), first);
    EXPECT_EQ(std::filesystem::file_size(Path("Later.bin")), 11u);
    // A copy out of it leaves its size alone.
    Ptr<DataStream> target = MemoryStreamOf({});
    EXPECT_EQ(deferred->CopyTo(target, 0, 0, 4), 4u);
    EXPECT_EQ(deferred->GetSize(), 11u);

    Ptr<DataStream> existing = Dir::OpenResourceDeferred(directory, true, Symbol("later.bin"), Dir::eAccess_Read);
    ASSERT_TRUE(existing);
    EXPECT_EQ(existing->GetSize(), 11u);
    // The information value recorded when the stream was made (a directory leaves it at -1)
    // comes back as the access mode.
    DataStreamInfo info;
    existing->GetInfo(info, 0);
    EXPECT_EQ(info.mAccessMode, -1);
    // Deleted behind its back: every operation fails, the reported size stays.
    ASSERT_TRUE(directory->DeleteResource(Symbol("later.bin")));
    // The size comes from what the stream remembers, so it says nothing about whether the file
    // still exists.
    EXPECT_EQ(existing->GetSize(), 11u);
    // Starts as true, so the false expected below can only have been set by the failed read.
    bool ok = true;
    ReadRange(existing, 0, 4, &ok);
    EXPECT_FALSE(ok);
    DataStreamOp op;
    Bytes buffer(4);
    op.mpBuffer = buffer.data();
    op.mSize = 4;
    JobHandle<DataStreamOp> job = existing->AsyncRead(op);
    // An asynchronous read reports failure through the status of its job. Waiting also ensures
    // that the job has finished before the buffer goes out of scope.
    EXPECT_EQ(JobScheduler::Get()->Wait(job), eDataStreamStatus_Failed);
}
