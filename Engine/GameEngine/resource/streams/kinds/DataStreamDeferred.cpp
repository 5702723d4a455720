/*
 * Forwards reads, writes and copies to a stream that is opened for that one call and let go when
 * the call returns. OpenTarget is the single way to that stream: its first call creates the
 * resource if a name is pending, later calls open it by mName. GetInfo answers from values
 * recorded here, which is why Write has to keep mSize up to date.
 */
#include "resource/streams/kinds/DataStreamDeferred.h"

#include <algorithm>

#include "core/jobs/JobScheduler.h"

DataStreamDeferred::DataStreamDeferred(const Ptr<ResourceDirectory>& directory, const Symbol& name,
                                       const String& pendingName, int32_t mode, const ResourceFileInfo& info)
    : DataStream(directory->GetAddress().GetChildAddress(name)),
      mpDirectory(directory),
      mName(name),
      mPendingName(pendingName),
      mMode(mode),
      mInfoValue(info.mValue),
      mSize(info.mSize) {}

Ptr<DataStream> DataStreamDeferred::OpenTarget() {
    if (!mPendingName.empty()) {
        // A failed creation is not retried: later operations open the name, and fail while
        // no such resource exists.
        const String name = mPendingName;
        // Cleared before the creation is tried, so even a null result sends later calls down the
        // open path; creating again could empty a resource that already holds data.
        mPendingName.clear();
        return mpDirectory->CreateResource(name, mMode);
    }
    return mpDirectory->OpenResource(mName, mMode, 0);
}

bool DataStreamDeferred::Read(DataStreamOp& op) {
    Ptr<DataStream> target = OpenTarget();
    return target && target->Read(op);
}

bool DataStreamDeferred::Write(DataStreamOp& op) {
    Ptr<DataStream> target = OpenTarget();
    if (!target || !target->Write(op))
        return false;
    // The size only grows: with 100 recorded, 20 bytes written at 90 raise it to 110, while 20
    // bytes at 10 leave it alone.
    mSize = std::max<uint64_t>(mSize, op.mOffset + op.mDone);
    return true;
}

bool DataStreamDeferred::ExecuteRead(DataStreamOp&) {
    return false;
}

bool DataStreamDeferred::ExecuteWrite(DataStreamOp&) {
    return false;
}

void DataStreamDeferred::GetInfo(DataStreamInfo& info, int32_t) {
    info.mSize = mSize;
    info.mAccessMode = mInfoValue;
}

bool DataStreamDeferred::Copy(DataStreamCopyOp& op) {
    Ptr<DataStream> target = OpenTarget();
    return target && target->Copy(op);
}

JobHandle<DataStreamOp> DataStreamDeferred::AsyncRead(const DataStreamOp& op) {
    Ptr<DataStream> target = OpenTarget();
    if (!target)
        return JobScheduler::GetCompletedJob(eDataStreamStatus_Failed);
    return target->AsyncRead(op);
}

JobHandle<DataStreamOp> DataStreamDeferred::AsyncWrite(const DataStreamOp& op) {
    Ptr<DataStream> target = OpenTarget();
    if (!target)
        return JobScheduler::GetCompletedJob(eDataStreamStatus_Failed);
    return target->AsyncWrite(op);
}
