#pragma once
// A window [start, start + size) of another stream (size 0: to the base's end), under an
// address of its own. Requests are limited to the window and forwarded to the base; a request
// that begins at or past the end of a sized window transfers nothing. An empty window (taken at
// or past the end of a sized one) transfers nothing at all.
#include "resource/streams/base/DataStream.h"
#include "resource/streams/support/SizeClassPooled.h"

class DataStreamSubStream final : public DataStream {
    KV_SIZE_CLASS_POOLED(DataStreamSubStream, "DataStreamSubStream")
public:
    DataStreamSubStream(const Ptr<DataStream>& base, const ResourceAddress& address, uint64_t start, uint64_t size,
                        bool empty = false);

    bool Read(DataStreamOp& op) override;
    bool Write(DataStreamOp& op) override;
    bool ExecuteRead(DataStreamOp& op) override;
    bool ExecuteWrite(DataStreamOp& op) override;
    // The base's information with the size cut to the window.
    void GetInfo(DataStreamInfo& info, int32_t flags) override;
    bool Copy(DataStreamCopyOp& op) override;
    // A new window of the same base (windows never nest).
    Ptr<DataStream> GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size) override;
    JobHandle<DataStreamOp> AsyncRead(const DataStreamOp& op) override;
    JobHandle<DataStreamOp> AsyncWrite(const DataStreamOp& op) override;
    JobHandle<DataStreamOp> AsyncCopy(const DataStreamCopyOp& op) override;

    const Ptr<DataStream>& GetBase() const { return mpBase; }
    uint64_t GetStart() const { return mStart; }
    uint64_t GetWindowSize() const { return mSize; }
    bool IsEmpty() const { return mbEmpty; }

private:
    // The op moved into the base's coordinates; false when it lies outside the window.
    bool ToBase(const DataStreamOp& op, DataStreamOp* pOut) const;
    bool ToBase(const DataStreamCopyOp& op, DataStreamCopyOp* pOut) const;

    Ptr<DataStream> mpBase;
    uint64_t mStart;
    uint64_t mSize;
    bool mbEmpty;
};
