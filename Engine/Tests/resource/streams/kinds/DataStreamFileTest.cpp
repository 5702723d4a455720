#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "resource/StreamTestEnvironment.h"
#include "os/files/PlatformFolder.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "support/host/TempFolder.h"

namespace {

class DataStreamFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mFolder.IsValid()); }
    TempFolder mFolder{"stream"};
    const std::string mDir = mFolder.GetPath();
    const std::string mPath = mFolder.File("x.bin");
};

}  // namespace

TEST_F(DataStreamFileTest, OpensReadsWritesAndWindows) {
    { // Missing file, open-existing; unknown creation mode.
        EXPECT_FALSE(DataStreamFile::Open(mPath.c_str(), ePlatformFile_Read, ePlatformFile_OpenExisting));
        EXPECT_FALSE(DataStreamFile::Open(mPath.c_str(), ePlatformFile_Read, 7));
    }
    Ptr<DataStream> file = DataStreamFile::Open(mPath.c_str(), ePlatformFile_Read | ePlatformFile_Write,
                                                ePlatformFile_CreateAlways);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetSize(), 0u);
    EXPECT_EQ(file->GetAddress(), ResourceAddress(mPath.c_str()));
    const std::vector<uint8_t> bytes = CountingBytes(100);
    DataStreamOp write;
    write.mpBuffer = const_cast<uint8_t*>(bytes.data());
    write.mSize = 100;
    ASSERT_TRUE(file->Write(write));
    EXPECT_EQ(write.mDone, 100u);

    bool ok = false;
    EXPECT_EQ(ReadRange(file, 60, 100, &ok).size(), 40u);
    EXPECT_TRUE(ReadRange(file, 100, 10, &ok).empty());
    EXPECT_TRUE(ok);

    // Windows share the open file; reads alternate cleanly.
    Ptr<DataStream> a = file->GetSubStreamRange(10, 20);
    Ptr<DataStream> b = file->GetSubStreamRange(50, 0);
    EXPECT_EQ(a->GetSize(), 20u);
    EXPECT_EQ(b->GetSize(), 50u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadRange(a, uint64_t(i), 1)[0], 10 + i);
        EXPECT_EQ(ReadRange(b, uint64_t(i), 1)[0], 50 + i);
    }
    EXPECT_EQ(ReadAll(a), CountingBytes(20, 10));
    { // Nothing at or past a window's end.
        EXPECT_TRUE(ReadRange(a, 20, 4, &ok).empty());
        EXPECT_TRUE(ok);
    }
    // Position keys follow the file position.
    DataStreamInfo info;
    a->GetInfo(info, 0);
    EXPECT_EQ(info.mPositionBase, 10u);
    EXPECT_EQ(info.mDeviceKind, eDataStreamDevice_File);
    EXPECT_EQ(info.mSize, 0u);  // not asked for

    EXPECT_TRUE(a->SetSize(0));
    EXPECT_EQ(file->GetSize(), 0u);

    // A new file with mode 0, then opened again with mode 2.
    file = nullptr;
    a = b = nullptr;
    Ptr<DataStream> reopened = DataStreamFile::Open(mPath.c_str(), ePlatformFile_Read, ePlatformFile_OpenExisting);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetSize(), 0u);
}

TEST_F(DataStreamFileTest, DispositionsAndFilesOfAFolder) {
    // Open-always makes a missing file and keeps an existing one's bytes; create-always empties it.
    Ptr<DataStream> made = DataStreamFile::Open(mPath.c_str(), ePlatformFile_Write, ePlatformFile_OpenAlways);
    ASSERT_TRUE(made);
    const std::vector<uint8_t> bytes = CountingBytes(10);
    EXPECT_EQ(MemoryStreamOf(bytes)->CopyTo(made, 0, 0, 0), 10u);
    made = nullptr;
    EXPECT_EQ(DataStreamFile::Open(mPath.c_str(), ePlatformFile_Read, ePlatformFile_OpenAlways)->GetSize(), 10u);
    EXPECT_EQ(DataStreamFile::Open(mPath.c_str(), ePlatformFile_Read, ePlatformFile_CreateAlways)->GetSize(), 0u);

    // Files of an open folder: addressed by the folder's path and the name; links and names
    // of more than one component are refused.
    PlatformFolder folder;
    ASSERT_TRUE(folder.Open(mDir.c_str()));
    const String path((mDir + "/x.bin").c_str());
    const ResourceAddress address(path);
    Ptr<DataStream> inFolder =
        DataStreamFile::OpenIn(folder, address, path, String("x.bin"), ePlatformFile_Read, ePlatformFile_OpenExisting);
    ASSERT_TRUE(inFolder);
    EXPECT_EQ(inFolder->GetAddress(), address);
    ASSERT_EQ(::symlink(mPath.c_str(), mFolder.File("link.bin").c_str()), 0);
    EXPECT_FALSE(DataStreamFile::OpenIn(folder, address, path, String("link.bin"), ePlatformFile_Read,
                                        ePlatformFile_OpenExisting));
    EXPECT_FALSE(DataStreamFile::OpenIn(folder, address, path, String("../x.bin"), ePlatformFile_Read,
                                        ePlatformFile_OpenExisting));
    EXPECT_FALSE(DataStreamFile::OpenIn(folder, address, path, String(".."), ePlatformFile_Read,
                                        ePlatformFile_OpenExisting));
}
