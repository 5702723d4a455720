/*
 * Answers each transfer with success and a done count of 0, so callers that need data must check
 * the count and not just the result. It reports size 0 as a memory device.
 */
#include "resource/streams/kinds/DataStreamNull.h"

Ptr<DataStream> DataStreamNull::Create(const ResourceAddress& address) {
    return Ptr<DataStream>(new DataStreamNull(address));
}

Ptr<DataStream> DataStreamNull::CreateNamed(const Symbol& name) {
    return Create(ResourceAddress(name, ResourceAddress::eScheme_Memory));
}

bool DataStreamNull::ExecuteRead(DataStreamOp& op) {
    op.mDone = 0;
    return true;
}

bool DataStreamNull::ExecuteWrite(DataStreamOp& op) {
    op.mDone = 0;
    return true;
}

void DataStreamNull::GetInfo(DataStreamInfo& info, int32_t) {
    info.mSize = 0;
    info.mDeviceKind = eDataStreamDevice_Memory;
}
