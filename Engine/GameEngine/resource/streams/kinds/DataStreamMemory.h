#pragma once
// A growable in-memory stream kept in pages of a fixed power-of-two size. Reads and writes
// are plain copies on the caller's thread. Pages that were never written read as zeros.
#include "containers/DCArray.h"
#include "resource/streams/base/DataStream.h"
#include "resource/streams/support/SizeClassPooled.h"

class KVAllocator;

class DataStreamMemory final : public DataStream {
    KV_SIZE_CLASS_POOLED(DataStreamMemory, "DataStreamMemory")
public:
    static constexpr uint64_t kDefaultPageSize = 0x10000;
    static constexpr uint64_t kLoadPageSize = 0x80000;

    // Pages of `pageSize` bytes (rounded up to a power of two, at least 16) from `allocator`,
    // the asynchronous heap's allocator when null.
    DataStreamMemory(const ResourceAddress& address, uint64_t pageSize, KVAllocator* allocator);
    // Every page goes back through the allocator.
    ~DataStreamMemory() override;

    static Ptr<DataStream> Create(const ResourceAddress& address, uint64_t pageSize = kDefaultPageSize,
                                  KVAllocator* allocator = nullptr);
    static Ptr<DataStream> CreateNamed(const Symbol& name, uint64_t pageSize = kDefaultPageSize,
                                       KVAllocator* allocator = nullptr);
    // The whole source copied into a new memory stream under the source's address, in 512 KiB
    // pages of the global cache page allocator; a null stream for an empty source. Null when
    // the copy fails.
    static Ptr<DataStream> LoadStream(const Ptr<DataStream>& source);

    bool Read(DataStreamOp& op) override { return ExecuteRead(op); }
    bool Write(DataStreamOp& op) override { return ExecuteWrite(op); }
    bool ExecuteRead(DataStreamOp& op) override;
    // Grows the page table and allocates the pages the write touches; false (with the bytes
    // written so far) when memory runs out.
    bool ExecuteWrite(DataStreamOp& op) override;
    void GetInfo(DataStreamInfo& info, int32_t flags) override;
    // Writes each existing page's part of the range to the destination; missing pages are
    // skipped but counted. Stops at the first failed or short write.
    bool Copy(DataStreamCopyOp& op) override;

    uint64_t GetPageSize() const { return mPageSize; }
    int GetPageCount() const { return mPages.GetSize(); }
    const void* GetPage(int index) const { return mPages[index]; }

private:
    bool EnsurePageSlots(uint64_t pageIndex);

    DCArray<void*> mPages;
    KVAllocator* mpAllocator;
    uint64_t mPageSize;
    uint64_t mSize = 0;
};
