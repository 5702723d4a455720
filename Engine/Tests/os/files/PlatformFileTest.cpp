#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "os/files/PlatformFile.h"
#include "support/host/TempFolder.h"

namespace {

class PlatformFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mFolder.IsValid()); }
    TempFolder mFolder{"file"};
    const std::string mDir = mFolder.GetPath();
    const std::string mPath = mFolder.File("data.bin");
};

}  // namespace

TEST_F(PlatformFileTest, PositionalReadsAndWrites) {
    PlatformFile file;
    { // A missing file with open-existing.
        EXPECT_FALSE(file.Open(mPath.c_str(), ePlatformFile_Read, ePlatformFile_OpenExisting));
        EXPECT_FALSE(file.IsOpen());
    }
    ASSERT_TRUE(file.Open(mPath.c_str(), ePlatformFile_Read | ePlatformFile_Write, ePlatformFile_CreateAlways));
    uint64_t size = 1, done = 0;
    ASSERT_TRUE(file.GetSize(&size));
    EXPECT_EQ(size, 0u);

    char bytes[100];
    for (int i = 0; i < 100; ++i)
        bytes[i] = char(i);
    ASSERT_TRUE(file.WriteAt(0, bytes, 100, &done));
    EXPECT_EQ(done, 100u);

    char in[100] = {};
    ASSERT_TRUE(file.ReadAt(60, in, 100, &done));
    EXPECT_EQ(done, 40u);
    EXPECT_EQ(std::memcmp(in, bytes + 60, 40), 0);
    ASSERT_TRUE(file.ReadAt(100, in, 10, &done));
    EXPECT_EQ(done, 0u);

    ASSERT_TRUE(file.SetSize(0));
    ASSERT_TRUE(file.GetSize(&size));
    EXPECT_EQ(size, 0u);
    file.Close();

    { // Bad modes and paths.
        EXPECT_FALSE(file.Open(mPath.c_str(), 0, ePlatformFile_OpenExisting));
        EXPECT_FALSE(file.Open(mPath.c_str(), ePlatformFile_Read, 3));
        EXPECT_FALSE(file.Open("", ePlatformFile_Read, ePlatformFile_OpenExisting));
        EXPECT_FALSE(file.Open(mDir.c_str(), ePlatformFile_Read, ePlatformFile_OpenExisting));
    }
    { // Read-only files refuse writes.
        ASSERT_TRUE(file.Open(mPath.c_str(), ePlatformFile_Read, ePlatformFile_OpenExisting));
        EXPECT_FALSE(file.WriteAt(0, bytes, 10, &done));
    }
}
