/*
 * Translates requests from window coordinates into source coordinates, then picks the stream that
 * carries them out. Synchronous reads may use the cache, while writes and the asynchronous calls
 * go to the source. The window start, the cached size and the cache stream's own offsets all count
 * from the start of the source, so one translated offset fits either stream.
 */
#include "resource/streams/kinds/DataStreamCached.h"

#include <algorithm>

#include "resource/streams/kinds/DataStreamNull.h"

Ptr<DataStream> DataStreamCached::Create(const WeakPtr<DataStream>& cache, const Ptr<DataStream>& source) {
    DataStream* cacheStream = cache.Get();
    if (!source || cacheStream == nullptr)
        return source;
    // Taken once here and handed on to windows, so later growth of the cache stream goes
    // unnoticed. The window 0, 0 starts at the source's beginning and has no end of its own.
    const uint64_t cachedSize = cacheStream->GetSize();
    return Ptr<DataStream>(new DataStreamCached(source, cache, cachedSize, 0, 0));
}

DataStreamCached::DataStreamCached(const Ptr<DataStream>& source, const WeakPtr<DataStream>& cache,
                                   uint64_t cachedSize, uint64_t start, uint64_t size)
    : DataStream(source->GetAddress()),
      mpSource(source),
      mCache(cache),
      mCachedSize(cachedSize),
      mStart(start),
      mSize(size) {}

void DataStreamCached::ApplyWindow(DataStreamOp& op) const {
    // The cut must come before the shift, since it compares the offset with the window's size. In
    // a window of 50 bytes starting at 100, a request for 20 bytes at 40 becomes 10 bytes at 140.
    op.mSize = LimitToWindow(op.GetCount(), op.mOffset, mSize);
    op.mOffset += mStart;
}

Ptr<DataStream> DataStreamCached::CacheFor(uint64_t position, uint64_t count) const {
    DataStream* cache = mCache.Get();
    // A read is never split: with 1000 bytes cached, 20 bytes at 990 come wholly from the source.
    if (cache == nullptr || mCachedSize < position + count)
        return nullptr;
    return Ptr<DataStream>(cache);
}

bool DataStreamCached::ReadVia(DataStreamOp& op, bool primitive) {
    DataStreamOp inner = op;
    ApplyWindow(inner);
    Ptr<DataStream> from = CacheFor(inner.mOffset, inner.mSize);
    if (!from)
        from = mpSource;
    const bool ok = primitive ? from->ExecuteRead(inner) : from->Read(inner);
    // Only the done count goes back, so the caller's op keeps its own offset and size.
    op.mDone = inner.mDone;
    return ok;
}

bool DataStreamCached::Read(DataStreamOp& op) {
    return ReadVia(op, false);
}

bool DataStreamCached::ExecuteRead(DataStreamOp& op) {
    return ReadVia(op, true);
}

bool DataStreamCached::Write(DataStreamOp& op) {
    return ExecuteWrite(op);
}

bool DataStreamCached::ExecuteWrite(DataStreamOp& op) {
    DataStreamOp inner = op;
    ApplyWindow(inner);
    const bool ok = mpSource->ExecuteWrite(inner);
    op.mDone = inner.mDone;
    if (ok) {
        // The cache no longer matches the source.
        mCachedSize = 0;
        mCache.Reset();
    }
    return ok;
}

void DataStreamCached::GetInfo(DataStreamInfo& info, int32_t flags) {
    mpSource->GetInfo(info, flags);
    if (flags & eDataStreamInfo_Size)
        info.mSize = WindowedSize(info.mSize, mStart, mSize);
}

Ptr<DataStream> DataStreamCached::GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size) {
    uint64_t start = 0;
    uint64_t windowSize = 0;
    if (!ComputeWindow(mStart, mSize, offset, size, &start, &windowSize))
        return DataStreamNull::Create(address);
    // The computed start is already in source coordinates, so it suits a new view and the source
    // alike, and the cached size carries over unchanged.
    if (mCache.Get() != nullptr)
        return Ptr<DataStream>(new DataStreamCached(mpSource, mCache, mCachedSize, start, windowSize));
    return mpSource->GetSubStream(address, start, windowSize);
}

JobHandle<DataStreamOp> DataStreamCached::AsyncRead(const DataStreamOp& op) {
    DataStreamOp inner = op;
    ApplyWindow(inner);
    return mpSource->AsyncRead(inner);
}

JobHandle<DataStreamOp> DataStreamCached::AsyncWrite(const DataStreamOp& op) {
    DataStreamOp inner = op;
    ApplyWindow(inner);
    return mpSource->AsyncWrite(inner);
}

JobHandle<DataStreamOp> DataStreamCached::AsyncCopy(const DataStreamCopyOp& op) {
    DataStreamCopyOp inner = op;
    // Size 0 means no limit. The offset is compared before the subtraction, which would otherwise
    // wrap past the window's end.
    if (mSize != 0)
        inner.mSize = op.mSourceOffset >= mSize ? 0 : std::min(op.mSize, mSize - op.mSourceOffset);
    inner.mSourceOffset += mStart;
    return mpSource->AsyncCopy(inner);
}
