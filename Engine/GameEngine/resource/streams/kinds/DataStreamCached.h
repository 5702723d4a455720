#pragma once
// A view of a source stream that serves reads from a faster cache stream (a copy of the
// source's start, typically in memory) while the cache stream lives and holds the bytes
// asked for; other reads go to the source. The first successful write, which goes to the
// source, drops the cache for good, as does the cache stream's death.
#include "core/base/WeakPtr.h"
#include "resource/streams/base/DataStream.h"
#include "resource/streams/support/SizeClassPooled.h"

class DataStreamCached final : public DataStream {
    KV_SIZE_CLASS_POOLED(DataStreamCached, "DataStreamCached")
public:
    // A cached view of the whole source when `cache` points at a live stream; else the
    // source itself.
    static Ptr<DataStream> Create(const WeakPtr<DataStream>& cache, const Ptr<DataStream>& source);

    DataStreamCached(const Ptr<DataStream>& source, const WeakPtr<DataStream>& cache, uint64_t cachedSize,
                     uint64_t start, uint64_t size);

    bool Read(DataStreamOp& op) override;
    bool Write(DataStreamOp& op) override;
    bool ExecuteRead(DataStreamOp& op) override;
    // Writes through to the source; a successful write drops the cache.
    bool ExecuteWrite(DataStreamOp& op) override;
    // The source's information, its size cut to the window.
    void GetInfo(DataStreamInfo& info, int32_t flags) override;
    // A cached view of the window while the cache lives, else the source's own window.
    Ptr<DataStream> GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size) override;
    JobHandle<DataStreamOp> AsyncRead(const DataStreamOp& op) override;
    JobHandle<DataStreamOp> AsyncWrite(const DataStreamOp& op) override;
    JobHandle<DataStreamOp> AsyncCopy(const DataStreamCopyOp& op) override;

    // Whether reads may still come from the cache.
    bool IsCacheAlive() const { return mCache.Get() != nullptr; }

private:
    // The request moved into source coordinates and cut to the window (nothing past its end).
    void ApplyWindow(DataStreamOp& op) const;
    // The cache stream when it lives and holds [position, position + count).
    Ptr<DataStream> CacheFor(uint64_t position, uint64_t count) const;
    bool ReadVia(DataStreamOp& op, bool primitive);

    Ptr<DataStream> mpSource;
    WeakPtr<DataStream> mCache;
    uint64_t mCachedSize;
    uint64_t mStart;
    uint64_t mSize;
};
