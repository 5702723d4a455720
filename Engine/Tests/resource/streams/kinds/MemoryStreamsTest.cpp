/*
 * Checks the streams that live in memory: the null stream, the paged stream, the stream over a
 * caller's block, and the view that reads through a cache. Most checks compare bytes read back
 * with the pattern written, and look at the success flag and the byte count separately, because a
 * read or write at the end succeeds with fewer bytes or none. Offsets are chosen to fall on or
 * across page, block, window and cache ends.
 */
#include <gtest/gtest.h>

#include "resource/StreamTestEnvironment.h"
#include "resource/streams/support/CachePageAllocator.h"
#include <algorithm>

#include "resource/streams/kinds/DataStreamBuffer.h"
#include "resource/streams/kinds/DataStreamCached.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/streams/kinds/DataStreamNull.h"

namespace {

// Several streams here share this address and still hold separate bytes; it names a stream and
// does not select its storage.
const ResourceAddress kAddress(Symbol("mem"), ResourceAddress::eScheme_Memory);

// Stores the byte count whatever the outcome, so a caller can tell a short write that succeeded
// from a full one. The cast is needed because the op has one mutable buffer pointer for both
// directions; a write takes its bytes from there.
bool WriteAt(const Ptr<DataStream>& stream, uint64_t offset, const std::vector<uint8_t>& bytes, uint32_t* pDone) {
    DataStreamOp op;
    op.mpBuffer = const_cast<uint8_t*>(bytes.data());
    op.mSize = bytes.size();
    op.mOffset = offset;
    const bool ok = stream->Write(op);
    *pDone = op.mDone;
    return ok;
}

}  // namespace

TEST(MemoryStreams, NullStream) {
    Ptr<DataStream> null = DataStreamNull::CreateNamed(Symbol("nothing"));
    EXPECT_EQ(null->GetAddress(), ResourceAddress(Symbol("nothing"), ResourceAddress::eScheme_Memory));
    EXPECT_EQ(null->GetSize(), 0u);
    bool ok = false;
    EXPECT_TRUE(ReadRange(null, 0, 100, &ok).empty());
    EXPECT_TRUE(ok);
    // Starts at 1 so that the 0 below must come from the write, which succeeds yet accepts
    // nothing.
    uint32_t done = 1;
    EXPECT_TRUE(WriteAt(null, 0, CountingBytes(100), &done));
    EXPECT_EQ(done, 0u);
}

TEST(MemoryStreams, PagedMemoryStream) {
    Ptr<DataStream> stream = DataStreamMemory::Create(kAddress, 0x10000, nullptr);
    auto* memory = dynamic_cast<DataStreamMemory*>(stream.Get());
    uint32_t done = 0;
    // Pages hold 65,536 bytes, so offset 200,000 falls in page 3, which starts at 196,608. The
    // stream grows to four pages, and the skipped ones stay unallocated.
    ASSERT_TRUE(WriteAt(stream, 200000, CountingBytes(10, 1), &done));
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(stream->GetSize(), 200010u);
    ASSERT_EQ(memory->GetPageCount(), 4);
    EXPECT_EQ(memory->GetPage(0), nullptr);
    EXPECT_EQ(memory->GetPage(2), nullptr);
    EXPECT_NE(memory->GetPage(3), nullptr);
    // Missing pages count as read.
    std::vector<uint8_t> all = ReadRange(stream, 0, 200010);
    EXPECT_EQ(all.size(), 200010u);
    EXPECT_EQ(std::vector<uint8_t>(all.end() - 10, all.end()), CountingBytes(10, 1));
    bool ok = false;
    EXPECT_TRUE(ReadRange(stream, 200010, 4, &ok).empty());
    EXPECT_TRUE(ok);

    // A write across pages and a read across pages.
    const std::vector<uint8_t> bytes = NoiseBytes(70000);
    // Bytes 60,000 to 129,999 put 5,536 in page 0 and the other 64,464 in page 1.
    ASSERT_TRUE(WriteAt(stream, 60000, bytes, &done));
    EXPECT_EQ(ReadRange(stream, 60000, 70000), bytes);

    // Copy writes each page's part; the final flag rides on the last piece.
    Ptr<DataStream> target = DataStreamMemory::Create(kAddress, 4096, nullptr);
    // The arguments are target offset, source offset and size. The target's 4,096-byte pages and
    // its offset of 5 keep the page ends of the two streams from lining up.
    EXPECT_EQ(stream->CopyTo(target, 5, 60000, 70000), 70000u);
    EXPECT_EQ(ReadRange(target, 5, 70000), bytes);
}

TEST(MemoryStreams, BufferStream) {
    std::vector<uint8_t> block = CountingBytes(10);
    // The stream works on the caller's block without copying it, as the check of block[9] shows,
    // so the block must outlive the stream.
    Ptr<DataStream> stream = DataStreamBuffer::CreateNamed(Symbol("block"), block.data(), block.size());
    EXPECT_EQ(stream->GetSize(), 10u);
    EXPECT_EQ(ReadRange(stream, 6, 8), (std::vector<uint8_t>{6, 7, 8, 9}));
    uint32_t done = 0;
    // Two bytes are left from offset 8 of 10, so 50 and 51 are stored and 52 is dropped; the block
    // cannot grow.
    EXPECT_TRUE(WriteAt(stream, 8, {50, 51, 52}, &done));
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(block[9], 51);
    EXPECT_TRUE(WriteAt(stream, 40, {1}, &done));
    EXPECT_EQ(done, 0u);
    // Windows stay inside the block.
    EXPECT_EQ(ReadAll(stream->GetSubStreamRange(2, 3)), (std::vector<uint8_t>{2, 3, 4}));
    // The size is cut to what the block has left, 10 - 8 = 2; a start past the end gives an empty
    // window.
    EXPECT_EQ(stream->GetSubStreamRange(8, 100)->GetSize(), 2u);
    EXPECT_EQ(stream->GetSubStreamRange(20, 0)->GetSize(), 0u);
    { // An empty block gives a null stream.
        EXPECT_NE(dynamic_cast<DataStreamNull*>(DataStreamBuffer::Create(kAddress, block.data(), 0).Get()), nullptr);
        EXPECT_NE(dynamic_cast<DataStreamNull*>(DataStreamBuffer::Create(kAddress, nullptr, 10).Get()), nullptr);
    }
}

TEST(MemoryStreams, LoadStreamCopiesIntoCachePages) {
    const std::vector<uint8_t> bytes = NoiseBytes(600000);
    Ptr<DataStream> source = MemoryStreamOf(bytes);
    Ptr<DataStream> copy = DataStreamMemory::LoadStream(source);
    auto* memory = dynamic_cast<DataStreamMemory*>(copy.Get());
    ASSERT_NE(memory, nullptr);
    // 0x80000 is 524,288, so the 600,000 bytes take two pages. That is the 2 expected on the free
    // list below.
    EXPECT_EQ(memory->GetPageSize(), 0x80000u);
    EXPECT_EQ(copy->GetAddress(), source->GetAddress());
    EXPECT_EQ(ReadAll(copy), bytes);
    // Its pages return to the allocator's free list.
    const int32_t freeBefore = CachePageAllocator::GetGlobal()->GetFreePageCount();
    // Drops the last reference to the copy; memory must not be used after this.
    copy = nullptr;
    EXPECT_EQ(CachePageAllocator::GetGlobal()->GetFreePageCount(), freeBefore + 2);
    CachePageAllocator::GetGlobal()->Trim(1);
    EXPECT_EQ(CachePageAllocator::GetGlobal()->GetFreePageCount(), freeBefore + 1);

    Ptr<DataStream> empty = DataStreamMemory::LoadStream(DataStreamNull::Create(kAddress));
    EXPECT_NE(dynamic_cast<DataStreamNull*>(empty.Get()), nullptr);
    EXPECT_EQ(empty->GetAddress(), kAddress);
}

TEST(MemoryStreams, NeverWrittenPagesReadAsZeros) {
    Ptr<DataStream> stream = DataStreamMemory::Create(kAddress, 4096, nullptr);
    uint32_t done = 0;
    ASSERT_TRUE(WriteAt(stream, 3 * 4096, {7}, &done));
    // Filled with 0xAA so that the zeros must have been written by the read and were not there
    // before.
    std::vector<uint8_t> buffer(3 * 4096 + 1, 0xAA);
    DataStreamOp op;
    op.mpBuffer = buffer.data();
    op.mSize = buffer.size();
    ASSERT_TRUE(stream->Read(op));
    EXPECT_EQ(op.mDone, buffer.size());
    // Leaves out the last byte, the 7 written at the start of page 3.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end() - 1, 0), 3 * 4096);
    EXPECT_EQ(buffer.back(), 7);
}

TEST(MemoryStreams, CachedViewReadsFromItsCacheWhileItHoldsTheBytes) {
    const std::vector<uint8_t> sourceBytes = CountingBytes(2000, 0);
    const std::vector<uint8_t> cacheBytes = CountingBytes(1000, 100);  // told apart from the source
    Ptr<DataStream> source = MemoryStreamOf(sourceBytes);
    Ptr<DataStream> cache = MemoryStreamOf(cacheBytes);
    // The view gets a weak reference, so the cache variable alone decides how long the cache
    // lives.
    WeakPtr<DataStream> weakCache(cache.Get());
    { // Without a live cache the source itself comes back.
        WeakPtr<DataStream> none;
        EXPECT_EQ(DataStreamCached::Create(none, source).Get(), source.Get());
    }
    Ptr<DataStream> view = DataStreamCached::Create(weakCache, source);
    ASSERT_NE(view.Get(), source.Get());
    EXPECT_EQ(view->GetSize(), 2000u);
    EXPECT_EQ(ReadRange(view, 0, 1000), cacheBytes);
    // The cache ends at 1000 and this read at 1010, so the whole read goes to the source,
    // including the ten bytes the cache holds.
    EXPECT_EQ(ReadRange(view, 990, 20), std::vector<uint8_t>(sourceBytes.begin() + 990, sourceBytes.begin() + 1010));
    // A window keeps reading through the cache.
    Ptr<DataStream> window = view->GetSubStreamRange(100, 50);
    EXPECT_EQ(window->GetSize(), 50u);
    EXPECT_EQ(ReadAll(window), std::vector<uint8_t>(cacheBytes.begin() + 100, cacheBytes.begin() + 150));
    EXPECT_TRUE(ReadRange(window, 50, 10).empty()) << "nothing past the window";
    // One write, through to the source, ends the cache for this view.
    uint32_t done = 0;
    // Offset 1500 lies outside the cached 1000 bytes, yet the view stops using the cache even for
    // offset 0.
    ASSERT_TRUE(WriteAt(view, 1500, {1, 2}, &done));
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(ReadRange(source, 1500, 2), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(ReadRange(view, 0, 10), std::vector<uint8_t>(sourceBytes.begin(), sourceBytes.begin() + 10));
    // The cache's death sends the window to the source too.
    cache = nullptr;
    // Offset 0 of the window is still byte 100 of the source.
    EXPECT_EQ(ReadRange(window, 0, 10), std::vector<uint8_t>(sourceBytes.begin() + 100, sourceBytes.begin() + 110));
}
