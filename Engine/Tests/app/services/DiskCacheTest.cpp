#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/services/DiskCache.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/container/DataStream_Container.h"
#include "resource/streams/base/DataStream.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourcePatchSet.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

Ptr<DataStream> SourceOf(const Bytes& bytes) {
    Ptr<DataStream> stream = DataStreamMemory::Create(ResourceAddress(Symbol("source.bin")));
    DataStreamOp op;
    op.mpBuffer = const_cast<uint8_t*>(bytes.data());
    op.mSize = bytes.size();
    EXPECT_TRUE(bytes.empty() || stream->Write(op));
    return stream;
}

Bytes ReadStream(const Ptr<DataStream>& stream) {
    Bytes bytes(stream->GetSize());
    DataStreamOp op;
    op.mpBuffer = bytes.data();
    op.mSize = bytes.size();
    EXPECT_TRUE(bytes.empty() || stream->Read(op));
    return bytes;
}

class Requester final : public DiskCacheRequester {
public:
    bool UseCachedStream(const Ptr<DataStream>& stream) override {
        mpCached = stream;
        return true;
    }
    void RestoreSourceStream() override { ++mRestored; }

    Ptr<DataStream> mpCached;
    int mRestored = 0;
};

class DiskCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        Meta_RegisterAllTypes();
        DiskCache::Create();
        mpCache = DiskCache::Get();
    }
    void TearDown() override {
        DiskCache::Destroy();
        Unmount();
    }
    // Registers the folder as "<DiskCache>/".
    void Mount() {
        mpLocation = new ResourceConcreteLocation_Directory(Symbol(DiskCache::kLocationName),
                                                            String(mFolder.GetPath().c_str()));
    }
    // A location's last reference does not free it: the test takes its own away, or the next
    // test would find it still registered.
    void Unmount() {
        delete mpLocation;
        mpLocation = nullptr;
    }
    void WriteFile(const char* name, size_t size) {
        std::ofstream file(mFolder.File(name), std::ios::binary);
        const Bytes bytes = Pattern(size);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(mFolder.File(name)); }
    DiskCacheRequest RequestFor(uint64_t key, const Bytes& bytes, int32_t priority = 0) {
        DiskCacheRequest request;
        request.mNameKey = key;
        request.mpSource = SourceOf(bytes);
        request.mPriority = priority;
        return request;
    }

    TempFolder mFolder{"diskcache"};
    ResourceConcreteLocation_Directory* mpLocation = nullptr;
    DiskCache* mpCache = nullptr;
};

}  // namespace

TEST_F(DiskCacheTest, NamesCopiesByKeyAndSize) {
    EXPECT_EQ(std::string(DiskCache::MakeFileName(0xAB12ull, 524289).c_str()), "ab12_524289");
    EXPECT_EQ(std::string(DiskCache::MakeFileName(0x1ull, 0).c_str()), "1_0");
}

TEST_F(DiskCacheTest, WithoutALocationRequestsWaitUntilCancelled) {
    Requester requester;
    mpCache->Request(&requester, RequestFor(0x10, Pattern(100)));
    for (int i = 0; i < 3; ++i)
        mpCache->Update();
    EXPECT_FALSE(mpCache->HasLocation());
    EXPECT_TRUE(mpCache->IsQueued(&requester));
    EXPECT_EQ(requester.mpCached, nullptr);
    mpCache->CancelFor(&requester);
    EXPECT_FALSE(mpCache->IsQueued(&requester));
    EXPECT_EQ(requester.mRestored, 1);
    EXPECT_TRUE(std::filesystem::is_empty(mFolder.GetPath()));
}

TEST_F(DiskCacheTest, CopiesBlockByBlockThroughATemporaryFile) {
    for (size_t size : {size_t(DiskCache::kBlockSize), size_t(DiskCache::kBlockSize + 1)}) {
        SCOPED_TRACE(size);
        Mount();
        const Bytes bytes = Pattern(size);
        Requester requester;
        const uint64_t key = 0xC0FFEEull + size;
        mpCache->Request(&requester, RequestFor(key, bytes));
        const std::string name(DiskCache::MakeFileName(key, int64_t(size)).c_str());
        mpCache->Update();  // finds the location, starts the copy
        EXPECT_TRUE(Exists(name + ".temp"));
        int updates = 1;
        while (requester.mpCached == nullptr && updates < 10) {
            mpCache->Update();
            ++updates;
        }
        // One update per block, then the hand-over.
        EXPECT_EQ(updates, size == DiskCache::kBlockSize ? 2 : 3);
        ASSERT_NE(requester.mpCached, nullptr);
        EXPECT_TRUE(Exists(name));
        EXPECT_FALSE(Exists(name + ".temp"));
        EXPECT_EQ(ReadStream(requester.mpCached), bytes);
        mpCache->CancelFor(&requester);
        requester.mpCached = nullptr;
        DiskCache::Destroy();
        DiskCache::Create();
        mpCache = DiskCache::Get();
        Unmount();
    }
}

TEST_F(DiskCacheTest, ScanDeletesLeftoversAndHandsOverExistingCopies) {
    WriteFile("5_40.temp", 10);
    WriteFile("5_40", 40);
    Mount();
    Requester requester;
    mpCache->Request(&requester, RequestFor(5, Pattern(40), 1));
    mpCache->Update();
    EXPECT_FALSE(Exists("5_40.temp"));
    ASSERT_NE(requester.mpCached, nullptr);
    EXPECT_EQ(ReadStream(requester.mpCached), Pattern(40));
    // The request and the scan share one record: the file is counted once.
    EXPECT_EQ(mpCache->GetRecordCount(), 1);
    EXPECT_EQ(mpCache->GetTotalSize(), 40);
}

TEST_F(DiskCacheTest, SharedNamesCountOnceAndUrgentCopiesFinishAtOnce) {
    Mount();
    Requester first, second;
    mpCache->Request(&first, RequestFor(9, Pattern(64)));
    mpCache->Request(&second, RequestFor(9, Pattern(64)));
    EXPECT_EQ(mpCache->GetTotalSize(), 64);
    mpCache->Promote(nullptr);  // no entry with that source: nothing moves
    Requester urgent;
    DiskCacheRequest request = RequestFor(0x77, Pattern(DiskCache::kBlockSize * 2 + 5));
    mpCache->Request(&urgent, request);
    mpCache->Promote(request.mpSource);
    mpCache->Update();
    ASSERT_NE(urgent.mpCached, nullptr);
    EXPECT_EQ(ReadStream(urgent.mpCached), Pattern(DiskCache::kBlockSize * 2 + 5));
    mpCache->CancelFor(&first);
    mpCache->CancelFor(&second);
    mpCache->CancelFor(&urgent);
}

TEST_F(DiskCacheTest, EvictsTheLargestFilesFirst) {
    WriteFile("a_100", 100);
    WriteFile("b_300", 300);
    WriteFile("c_250", 250);
    WriteFile("d_50", 50);
    Mount();
    Requester requester;
    // 1.5 x 400 = 600 bytes to free with no free space reported: 300, then 250, then 100.
    mpCache->Request(&requester, RequestFor(0xe, Pattern(400)));
    mpCache->Update();
    EXPECT_FALSE(Exists("b_300"));
    EXPECT_FALSE(Exists("c_250"));
    EXPECT_FALSE(Exists("a_100"));
    EXPECT_TRUE(Exists("d_50"));
    mpCache->Update();
    ASSERT_NE(requester.mpCached, nullptr);
    EXPECT_EQ(mpCache->GetTotalSize(), 450);
}

TEST_F(DiskCacheTest, CancellingTheCurrentCopyStartsTheNext) {
    Mount();
    Requester first, second;
    mpCache->Request(&first, RequestFor(1, Pattern(DiskCache::kBlockSize * 3)));
    mpCache->Request(&second, RequestFor(2, Pattern(10)));
    mpCache->Update();
    mpCache->Update();
    EXPECT_TRUE(mpCache->IsQueued(&second));
    mpCache->CancelFor(&first);
    EXPECT_EQ(first.mRestored, 1);
    mpCache->Update();  // the second starts
    EXPECT_FALSE(mpCache->IsQueued(&second));
    mpCache->Update();
    EXPECT_NE(second.mpCached, nullptr);
    EXPECT_EQ(first.mpCached, nullptr);
}

// Enabling a resource set runs the cache's queued work before it returns (an urgent copy is
// finished), and the hook leaves the sound system's hook in place; destroying the cache takes
// only its own hook away.
TEST_F(DiskCacheTest, EnablingAResourceSetRunsTheQueuedWork) {
    static int sReloads = 0;
    sReloads = 0;
    ResourcePatchSet::Hooks hooks = ResourcePatchSet::GetHooks();
    hooks.mpReloadSoundBankMaps = [](bool) { ++sReloads; };
    ResourcePatchSet::InstallHooks(&hooks);
    ASSERT_NE(ResourcePatchSet::GetHooks().mpUpdateDiskCache, nullptr);

    Mount();
    Requester urgent;
    DiskCacheRequest request = RequestFor(0x51, Pattern(DiskCache::kBlockSize + 3));
    mpCache->Request(&urgent, request);
    mpCache->Promote(request.mpSource);
    ResourcePatchSet* set = ResourcePatchSet::Create(Symbol("diskcache_set"), 10, 0);
    ASSERT_TRUE(set->Enable(false, true));
    ASSERT_NE(urgent.mpCached, nullptr);
    EXPECT_EQ(ReadStream(urgent.mpCached), Pattern(DiskCache::kBlockSize + 3));
    EXPECT_EQ(sReloads, 1);
    mpCache->CancelFor(&urgent);
    ResourcePatchSet::DestroyAll();

    DiskCache::Destroy();
    EXPECT_EQ(ResourcePatchSet::GetHooks().mpUpdateDiskCache, nullptr);
    EXPECT_NE(ResourcePatchSet::GetHooks().mpReloadSoundBankMaps, nullptr);
    ResourcePatchSet::InstallHooks(nullptr);
    DiskCache::Create();  // the fixture destroys it again
    mpCache = DiskCache::Get();
}

// A container stream's disk modes reach the cache once a location is registered: the copy is
// then what the container reads. Without one the request is refused, so no archive waits for a
// copy that can never be made.
TEST_F(DiskCacheTest, ContainerStreamsAskForCopiesOnceALocationExists) {
    const Bytes bytes = Pattern(1000);
    Ptr<DataStream> source = SourceOf(bytes);
    Ptr<DataStreamContainerImpl> state(new DataStreamContainerImpl(source, 0, bytes.size()));
    EXPECT_FALSE(state->SetCacheMode(1));
    EXPECT_EQ(state->GetCacheMode(), DataStreamContainerImpl::kNoCacheMode);

    Mount();
    ASSERT_TRUE(state->SetCacheMode(2));
    EXPECT_NE(state->QueryDiskCacheState(), 0);  // waiting in the normal queue
    state->SwitchDiskCacheToSynchronous();
    mpCache->Update();  // urgent now: copied at once
    EXPECT_EQ(state->QueryDiskCacheState(), 0);
    Ptr<DataStream> current = state->GetCurrentSource();
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current.Get(), source.Get());
    EXPECT_EQ(ReadStream(current), bytes);

    state->ResetSource();  // the container leaves disk caching
    EXPECT_EQ(state->GetCurrentSource().Get(), source.Get());
    EXPECT_EQ(mpCache->GetRecordCount(), 1);  // the copy stays in the cache
}
