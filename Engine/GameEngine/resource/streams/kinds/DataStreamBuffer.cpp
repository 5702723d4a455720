/*
 * Serves reads and writes on a memory block by cutting the request to the block and copying the
 * bytes before returning. Both directions share one limit, so a request that runs over the end is
 * shortened and still succeeds.
 */
#include "resource/streams/kinds/DataStreamBuffer.h"

#include <algorithm>
#include <cstring>

#include "resource/streams/kinds/DataStreamNull.h"

Ptr<DataStream> DataStreamBuffer::Create(const ResourceAddress& address, void* data, uint64_t size) {
    if (!data || size == 0)
        return DataStreamNull::Create(address);
    return Ptr<DataStream>(new DataStreamBuffer(address, data, size));
}

Ptr<DataStream> DataStreamBuffer::CreateNamed(const Symbol& name, void* data, uint64_t size) {
    return Create(ResourceAddress(name, ResourceAddress::eScheme_Memory), data, size);
}

uint32_t DataStreamBuffer::Limit(const DataStreamOp& op) const {
    // Tested first because the unsigned subtraction below would wrap for an offset past the end.
    // With a size of 100, a request for 32 bytes at offset 90 gives 10.
    if (op.mOffset >= mSize)
        return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(op.GetCount(), mSize - op.mOffset));
}

bool DataStreamBuffer::ExecuteRead(DataStreamOp& op) {
    op.mDone = Limit(op);
    if (op.mDone > 0)
        std::memcpy(op.mpBuffer, mpData + op.mOffset, op.mDone);
    return true;
}

bool DataStreamBuffer::ExecuteWrite(DataStreamOp& op) {
    op.mDone = Limit(op);
    if (op.mDone > 0)
        std::memcpy(mpData + op.mOffset, op.mpBuffer, op.mDone);
    return true;
}

void DataStreamBuffer::GetInfo(DataStreamInfo& info, int32_t) {
    info.mSize = mSize;
    info.mDeviceKind = eDataStreamDevice_Memory;
}

Ptr<DataStream> DataStreamBuffer::GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size) {
    if (address == mAddress && offset == 0 && size == 0)
        return Ptr<DataStream>(this);
    uint64_t start = 0;
    uint64_t windowSize = 0;
    if (!ComputeWindow(0, mSize, offset, size, &start, &windowSize))
        return DataStreamNull::Create(address);
    // The window points into the same block and holds no reference to this stream, so the block
    // must outlive the window too.
    return Ptr<DataStream>(new DataStreamBuffer(address, mpData + start, windowSize));
}
