#pragma once
// A stream over a caller's block of memory of known size, read and written in place. The
// block belongs to the caller, who keeps it alive while the stream lives. Requests never
// reach outside the block.
#include "resource/streams/base/DataStream.h"
#include "resource/streams/support/SizeClassPooled.h"

class DataStreamBuffer final : public DataStream {
    KV_SIZE_CLASS_POOLED(DataStreamBuffer, "DataStreamBuffer")
public:
    DataStreamBuffer(const ResourceAddress& address, void* data, uint64_t size)
        : DataStream(address), mpData(static_cast<uint8_t*>(data)), mSize(size) {}

    // A buffer stream over the block; a null stream for a null block or size 0.
    static Ptr<DataStream> Create(const ResourceAddress& address, void* data, uint64_t size);
    // The same under the "memory" scheme with `name`.
    static Ptr<DataStream> CreateNamed(const Symbol& name, void* data, uint64_t size);

    bool Read(DataStreamOp& op) override { return ExecuteRead(op); }
    bool Write(DataStreamOp& op) override { return ExecuteWrite(op); }
    // min(request, size - offset) bytes; 0 at or past the end. Always succeeds.
    bool ExecuteRead(DataStreamOp& op) override;
    bool ExecuteWrite(DataStreamOp& op) override;
    void GetInfo(DataStreamInfo& info, int32_t flags) override;
    // A buffer stream over the window's part of the block.
    Ptr<DataStream> GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size) override;

private:
    uint32_t Limit(const DataStreamOp& op) const;

    uint8_t* mpData;
    uint64_t mSize;
};
