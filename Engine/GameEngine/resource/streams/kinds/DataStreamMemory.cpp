/*
 * Keeps the stream's bytes in a table of equally sized pages, where a position splits into a page
 * index and an offset in the page. Writes grow the table and allocate just the pages they touch,
 * so a null slot marks a page never written; reads and copies rely on that meaning. mSize is the
 * end of the furthest write and bounds both. The allocator is held as a plain pointer and has to
 * outlive the stream, because the destructor returns the pages to it.
 */
#include "resource/streams/kinds/DataStreamMemory.h"

#include <algorithm>
#include <cstring>

#include "core/memory/KVAllocator.h"
#include "resource/streams/support/CachePageAllocator.h"
#include "resource/streams/kinds/DataStreamNull.h"
#include "resource/streams/base/IOJobs.h"

namespace {

constexpr uint32_t kMemoryPageAlignment = 32;
constexpr int kMinPageSlotGrowth = 8;

uint64_t RoundUpToPowerOfTwo(uint64_t value) {
    // Doubles from 16, so 100000 becomes 131072. It stops at 1 GiB, which keeps the page size
    // within the int32_t passed to Alloc; the power of two is what lets positions be masked with
    // mPageSize - 1.
    uint64_t size = 16;
    while (size < value && size < (1ull << 30))
        size <<= 1;
    return size;
}

}  // namespace

DataStreamMemory::DataStreamMemory(const ResourceAddress& address, uint64_t pageSize, KVAllocator* allocator)
    : DataStream(address),
      mpAllocator(allocator ? allocator : GetStreamBufferAllocator()),
      mPageSize(RoundUpToPowerOfTwo(pageSize)) {}

DataStreamMemory::~DataStreamMemory() {
    for (void* page : mPages) {
        if (page)
            mpAllocator->Free(page);
    }
}

Ptr<DataStream> DataStreamMemory::Create(const ResourceAddress& address, uint64_t pageSize, KVAllocator* allocator) {
    return Ptr<DataStream>(new DataStreamMemory(address, pageSize, allocator));
}

Ptr<DataStream> DataStreamMemory::CreateNamed(const Symbol& name, uint64_t pageSize, KVAllocator* allocator) {
    return Create(ResourceAddress(name, ResourceAddress::eScheme_Memory), pageSize, allocator);
}

Ptr<DataStream> DataStreamMemory::LoadStream(const Ptr<DataStream>& source) {
    if (!source)
        return Ptr<DataStream>();
    const uint64_t size = source->GetSize();
    if (size == 0)
        return DataStreamNull::Create(source->GetAddress());
    KVAllocator* pages = CachePageAllocator::GetGlobal();
    Ptr<DataStream> copy = Create(source->GetAddress(), kLoadPageSize, pages);
    // A short copy counts as a failure too; the partly filled stream is then released with its
    // pages.
    if (!copy || source->CopyTo(copy, 0, 0, size) != size)
        return Ptr<DataStream>();
    return copy;
}

bool DataStreamMemory::EnsurePageSlots(uint64_t pageIndex) {
    // Keeps pageIndex + 1 within an int, the type of the table's sizes.
    if (pageIndex >= uint64_t(INT32_MAX))
        return false;
    const int needed = static_cast<int>(pageIndex) + 1;
    if (needed > mPages.GetCapacity()) {
        // Growth is the amount added, not the new capacity: at least 8 slots, otherwise a
        // doubling, or more if the index lies further out. Capacity 8 with 9 needed grows by 8;
        // capacity 0 with 20 needed grows by 20.
        const int growth = std::max({kMinPageSlotGrowth, mPages.GetCapacity(), needed - mPages.GetCapacity()});
        if (!mPages.Resize(growth))
            return false;
    }
    // Fills up to the wanted index with null slots, so pages skipped by a write far ahead take no
    // page memory.
    while (mPages.GetSize() < needed) {
        if (!mPages.AddElement(nullptr))
            return false;
    }
    return true;
}

bool DataStreamMemory::ExecuteRead(DataStreamOp& op) {
    uint64_t position = op.mOffset;
    uint64_t remaining = op.GetCount();
    uint32_t done = 0;
    uint8_t* out = static_cast<uint8_t*>(op.mpBuffer);
    while (remaining > 0 && position < mSize && position / mPageSize < uint64_t(mPages.GetSize())) {
        const uint64_t index = position / mPageSize;
        const uint64_t inPage = position & (mPageSize - 1);
        // Cut at the request, the page end and the stream end. With 16-byte pages and size 40,
        // reading 50 bytes at 10 copies 6, 16 and 8 bytes, then ends successfully with 30 done.
        const uint64_t piece = std::min({remaining, mPageSize - inPage, mSize - position});
        if (const void* page = mPages[static_cast<int>(index)])
            std::memcpy(out + done, static_cast<const uint8_t*>(page) + inPage, piece);
        else
            std::memset(out + done, 0, piece);  // a page never written reads as zeros
        done += static_cast<uint32_t>(piece);
        position += piece;
        remaining -= piece;
    }
    op.mDone = done;
    return true;
}

bool DataStreamMemory::ExecuteWrite(DataStreamOp& op) {
    op.mDone = 0;
    uint64_t position = op.mOffset;
    uint64_t remaining = op.GetCount();
    const uint8_t* in = static_cast<const uint8_t*>(op.mpBuffer);
    while (remaining > 0) {
        const uint64_t index = position / mPageSize;
        if (!EnsurePageSlots(index))
            return false;
        // Taken anew for each page, after EnsurePageSlots, since growing the table may move its
        // slots.
        void*& page = mPages[static_cast<int>(index)];
        if (!page) {
            page = mpAllocator->Alloc(static_cast<int32_t>(mPageSize), kMemoryPageAlignment);
            if (!page)
                return false;
        }
        const uint64_t inPage = position & (mPageSize - 1);
        const uint64_t piece = std::min(remaining, mPageSize - inPage);
        std::memcpy(static_cast<uint8_t*>(page) + inPage, in + op.mDone, piece);
        op.mDone += static_cast<uint32_t>(piece);
        position += piece;
        remaining -= piece;
        // Raised piece by piece, so bytes stored before a later allocation failure remain readable
        // and match op.mDone.
        mSize = std::max(mSize, position);
    }
    return true;
}

void DataStreamMemory::GetInfo(DataStreamInfo& info, int32_t) {
    info.mSize = mSize;
    info.mDeviceKind = eDataStreamDevice_Memory;
}

bool DataStreamMemory::Copy(DataStreamCopyOp& op) {
    op.mCopied = 0;
    if (!op.mpDestination)
        return false;
    uint64_t position = op.mSourceOffset;
    // A source offset at or past the end gives 0 instead of wrapping below zero; the copy then
    // succeeds with nothing copied.
    uint64_t remaining = std::min(op.mSize, mSize > position ? mSize - position : 0);
    while (remaining > 0 && position / mPageSize < uint64_t(mPages.GetSize())) {
        const uint64_t index = position / mPageSize;
        const uint64_t inPage = position & (mPageSize - 1);
        const uint64_t piece = std::min(remaining, mPageSize - inPage);
        if (void* page = mPages[static_cast<int>(index)]) {
            DataStreamOp write;
            write.mpBuffer = static_cast<uint8_t*>(page) + inPage;
            write.mSize = piece;
            write.mOffset = op.mDestinationOffset + op.mCopied;
            // Only the piece that completes the range carries the caller's final mark; earlier
            // pieces must not announce the end.
            write.mbFinal = piece == remaining ? op.mbFinal : false;
            write.mPriority = op.mPriority;
            write.mDeadline = op.mDeadline;
            write.mpCallingWorker = op.mpCallingWorker;
            const bool ok = op.mpDestination->Write(write);
            op.mCopied += write.mDone;
            // A short but successful write returns true, so the caller has to compare mCopied with
            // the size it asked for, as LoadStream does with the result of CopyTo.
            if (!ok || write.mDone != piece)
                return ok;
        } else {
            // Counting the hole keeps later pieces at their right destination offset, although
            // nothing is written for it.
            op.mCopied += piece;
        }
        position += piece;
        remaining -= piece;
    }
    return true;
}
