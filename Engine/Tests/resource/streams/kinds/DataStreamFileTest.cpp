#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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

// A file written on past a mebibyte hands the bytes before it to the device while it is being
// written; writes in order, through windows and back over earlier bytes give the same file.
TEST_F(DataStreamFileTest, LargeWritesGoToTheDeviceAsTheyAreWrittenAndStayExact) {
    std::mt19937 random(31);
    std::vector<uint8_t> expected(3 * 1024 * 1024 + 777);
    for (uint8_t& b : expected)
        b = uint8_t(random());
    Ptr<DataStream> file = DataStreamFile::Open(mPath.c_str(), ePlatformFile_Read | ePlatformFile_Write,
                                                ePlatformFile_CreateAlways);
    ASSERT_TRUE(file);
    Ptr<DataStream> tail = file->GetSubStreamRange(1024 * 1024, 0);
    auto write = [&](const Ptr<DataStream>& stream, uint64_t base, uint64_t offset, uint64_t size) {
        DataStreamOp op;
        op.mpBuffer = expected.data() + base + offset;
        op.mSize = size;
        op.mOffset = offset;
        ASSERT_TRUE(stream->Write(op));
        ASSERT_EQ(op.mDone, size);
    };
    uint64_t at = 0;
    while (at < expected.size()) {
        const uint64_t size = std::min<uint64_t>(1 + random() % 200000, expected.size() - at);
        if (at >= 1024 * 1024 && random() % 2 == 0)
            write(tail, 1024 * 1024, at - 1024 * 1024, size);  // through a window
        else
            write(file, 0, at, size);
        if (random() % 4 == 0 && at > 0) {
            const uint64_t back = random() % at;  // over earlier bytes again
            write(file, 0, back, std::min<uint64_t>(5000, at - back));
        }
        at += size;
    }
    EXPECT_EQ(static_cast<DataStreamFile*>(file.Get())->GetFile()->mWriteBackEnd.load(), 3u * 1024 * 1024);
    EXPECT_TRUE(file->Flush());
    EXPECT_EQ(ReadAll(file), expected);
}
