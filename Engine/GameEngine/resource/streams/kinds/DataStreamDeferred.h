#pragma once
// A stream over one resource of a resource directory that keeps no file open: every
// operation opens the resource through the directory, runs on the stream it gets and lets it
// go again. A stream made for a resource still to be created creates it at its first
// operation. It lets a caller hold many resource streams without as many open files.
//
// Failures: when the resource cannot be opened, reads, writes and copies answer false and the
// asynchronous operations return a finished job with result 2; the stream stays usable.
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "resource/streams/base/DataStream.h"
#include "resource/locations/ResourceDirectory.h"
#include "resource/streams/support/SizeClassPooled.h"

class DataStreamDeferred final : public DataStream {
    KV_SIZE_CLASS_POOLED(DataStreamDeferred, "DataStreamDeferred")
public:
    // Over `name` of `directory`, opened in `mode`. A non-empty `pendingName` is created (or
    // emptied) at the first operation. `info` gives the size reported until writes raise it.
    DataStreamDeferred(const Ptr<ResourceDirectory>& directory, const Symbol& name, const String& pendingName,
                       int32_t mode, const ResourceFileInfo& info);

    bool Read(DataStreamOp& op) override;
    // Raises the reported size to the end of what was written.
    bool Write(DataStreamOp& op) override;
    // Never called: the stream transfers only through the stream it opens.
    bool ExecuteRead(DataStreamOp& op) override;
    bool ExecuteWrite(DataStreamOp& op) override;
    // The recorded size, and the recorded information value as the access mode, without
    // opening anything.
    void GetInfo(DataStreamInfo& info, int32_t flags) override;
    bool Copy(DataStreamCopyOp& op) override;
    JobHandle<DataStreamOp> AsyncRead(const DataStreamOp& op) override;
    JobHandle<DataStreamOp> AsyncWrite(const DataStreamOp& op) override;

    // The 32-bit value of the resource's information when the stream was made.
    int32_t GetInfoValue() const { return mInfoValue; }

private:
    // The resource's stream for one operation; creates it first while a creation is pending.
    Ptr<DataStream> OpenTarget();

    Ptr<ResourceDirectory> mpDirectory;
    Symbol mName;
    String mPendingName;
    int32_t mMode;
    int32_t mInfoValue;
    uint64_t mSize;
};
