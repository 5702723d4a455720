#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "os/files/PlatformFileSystem.h"
#include "support/host/TempFolder.h"

namespace {

class PlatformFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mFolder.IsValid()); }
    TempFolder mFolder{"fs"};
    const std::string mRoot = mFolder.GetPath();
};

using Entries = std::vector<std::pair<std::string, bool>>;

void Collect(const char* name, bool isFolder, void* user) {
    static_cast<Entries*>(user)->emplace_back(name, isFolder);
}

}  // namespace

TEST_F(PlatformFileSystemTest, ListsCreatesRenamesAndDeletes) {
    const std::string deep = mRoot + "/a/b/c";
    ASSERT_TRUE(PlatformCreateFolder(deep.c_str()));
    EXPECT_TRUE(PlatformCreateFolder(deep.c_str())) << "an existing folder is fine";
    std::ofstream(mRoot + "/a/file.txt") << "hello";

    Entries entries;
    ASSERT_TRUE(PlatformListFolder((mRoot + "/a").c_str(), &Collect, &entries));
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (Entries{{"b", true}, {"file.txt", false}}));

    PlatformFileInfo info;
    ASSERT_TRUE(PlatformGetFileInfo((mRoot + "/a/file.txt").c_str(), &info));
    EXPECT_EQ(info.mSize, 5u);
    EXPECT_FALSE(info.mbFolder);
    EXPECT_TRUE(info.mbWritable);
    EXPECT_TRUE(PlatformSetFileWritable((mRoot + "/a/file.txt").c_str(), false));
    ASSERT_TRUE(PlatformGetFileInfo((mRoot + "/a/file.txt").c_str(), &info));
    EXPECT_FALSE(info.mbWritable);

    EXPECT_TRUE(PlatformRenameFile((mRoot + "/a/file.txt").c_str(), (mRoot + "/a/moved.txt").c_str()));
    EXPECT_TRUE(PlatformDeleteFile((mRoot + "/a/moved.txt").c_str()));
    EXPECT_FALSE(PlatformGetFileInfo((mRoot + "/a/moved.txt").c_str(), &info));

    { // Folders are not files, and a folder that is not empty stays.
        EXPECT_FALSE(PlatformDeleteFile(deep.c_str()));
        EXPECT_FALSE(PlatformRenameFile(deep.c_str(), (mRoot + "/x").c_str()));
        EXPECT_FALSE(PlatformDeleteFolder((mRoot + "/a").c_str()));
    }
    EXPECT_TRUE(PlatformDeleteFolder(deep.c_str()));
    { // Missing paths and null arguments.
        EXPECT_FALSE(PlatformListFolder((mRoot + "/none").c_str(), &Collect, &entries));
        EXPECT_FALSE(PlatformListFolder(nullptr, &Collect, &entries));
        EXPECT_FALSE(PlatformCreateFolder(""));
        EXPECT_FALSE(PlatformGetFileInfo(nullptr, &info));
    }
}
