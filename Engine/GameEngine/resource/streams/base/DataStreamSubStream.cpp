/*
 * Forwards each request to the base stream after ToBase has cut it to the window and moved its
 * offset; only the transferred count comes back into the caller's op. Forwarding goes method to
 * method, so the window makes no job of its own for a synchronous request, and asynchronous ones
 * are submitted by the base.
 */
#include "resource/streams/base/DataStreamSubStream.h"

#include <algorithm>

#include "resource/streams/base/IOJobs.h"

DataStreamSubStream::DataStreamSubStream(const Ptr<DataStream>& base, const ResourceAddress& address, uint64_t start,
                                         uint64_t size, bool empty)
    : DataStream(address), mpBase(base), mStart(start), mSize(size), mbEmpty(empty) {}

// For a window at 100 of size 50, 20 bytes asked at 40 become 10 bytes at base offset 140. On
// false the output is an unmoved copy of the op, which must not be forwarded with a size.
bool DataStreamSubStream::ToBase(const DataStreamOp& op, DataStreamOp* pOut) const {
    *pOut = op;
    // mbEmpty is needed beside mSize, because a size of 0 already stands for a window without an
    // end of its own.
    if (mbEmpty || (mSize != 0 && op.mOffset >= mSize))
        return false;
    pOut->mSize = LimitToWindow(op.GetCount(), op.mOffset, mSize);
    pOut->mOffset = op.mOffset + mStart;
    return true;
}

bool DataStreamSubStream::ToBase(const DataStreamCopyOp& op, DataStreamCopyOp* pOut) const {
    *pOut = op;
    if (mbEmpty)
        return false;
    if (mSize != 0) {
        if (op.mSourceOffset >= mSize)
            return false;
        pOut->mSize = std::min(op.mSize, mSize - op.mSourceOffset);
    }
    pOut->mSourceOffset = op.mSourceOffset + mStart;
    return true;
}

bool DataStreamSubStream::Read(DataStreamOp& op) {
    DataStreamOp forwarded;
    op.mDone = 0;
    if (!ToBase(op, &forwarded))
        return true;
    const bool ok = mpBase->Read(forwarded);
    op.mDone = forwarded.mDone;
    return ok;
}

bool DataStreamSubStream::Write(DataStreamOp& op) {
    DataStreamOp forwarded;
    op.mDone = 0;
    if (!ToBase(op, &forwarded))
        return true;
    const bool ok = mpBase->Write(forwarded);
    op.mDone = forwarded.mDone;
    return ok;
}

bool DataStreamSubStream::ExecuteRead(DataStreamOp& op) {
    DataStreamOp forwarded;
    op.mDone = 0;
    if (!ToBase(op, &forwarded))
        return true;
    const bool ok = mpBase->ExecuteRead(forwarded);
    op.mDone = forwarded.mDone;
    return ok;
}

bool DataStreamSubStream::ExecuteWrite(DataStreamOp& op) {
    DataStreamOp forwarded;
    op.mDone = 0;
    if (!ToBase(op, &forwarded))
        return true;
    const bool ok = mpBase->ExecuteWrite(forwarded);
    op.mDone = forwarded.mDone;
    return ok;
}

void DataStreamSubStream::GetInfo(DataStreamInfo& info, int32_t flags) {
    mpBase->GetInfo(info, flags);
    info.mSize = mbEmpty ? 0 : WindowedSize(info.mSize, mStart, mSize);
}

bool DataStreamSubStream::Copy(DataStreamCopyOp& op) {
    DataStreamCopyOp forwarded;
    op.mCopied = 0;
    if (!ToBase(op, &forwarded))
        return true;
    const bool ok = mpBase->Copy(forwarded);
    op.mCopied = forwarded.mCopied;
    return ok;
}

Ptr<DataStream> DataStreamSubStream::GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size) {
    uint64_t start = 0;
    uint64_t windowSize = 0;
    // Offset 20 and size 0 in a window at 100 of size 50 give a window at 120 of size 30. An empty
    // window yields only empty windows, whatever is asked of it.
    const bool inside = !mbEmpty && ComputeWindow(mStart, mSize, offset, size, &start, &windowSize);
    return Ptr<DataStream>(new DataStreamSubStream(mpBase, address, start, windowSize, !inside));
}

JobHandle<DataStreamOp> DataStreamSubStream::AsyncRead(const DataStreamOp& op) {
    DataStreamOp forwarded;
    if (!ToBase(op, &forwarded))
        forwarded.mSize = 0;  // nothing to read: the job succeeds with 0 bytes
    return mpBase->AsyncRead(forwarded);
}

JobHandle<DataStreamOp> DataStreamSubStream::AsyncWrite(const DataStreamOp& op) {
    DataStreamOp forwarded;
    // A job with size 0 is still submitted, so the caller gets a handle to wait on as for any
    // other write.
    if (!ToBase(op, &forwarded))
        forwarded.mSize = 0;
    return mpBase->AsyncWrite(forwarded);
}

JobHandle<DataStreamOp> DataStreamSubStream::AsyncCopy(const DataStreamCopyOp& op) {
    DataStreamCopyOp forwarded;
    if (!ToBase(op, &forwarded))
        forwarded.mSize = 0;
    return mpBase->AsyncCopy(forwarded);
}
