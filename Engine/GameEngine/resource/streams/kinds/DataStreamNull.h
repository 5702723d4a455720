#pragma once
// A stream without data: reads give nothing and writes are swallowed, both successfully.
// Stands for empty resources.
#include "resource/streams/base/DataStream.h"
#include "resource/streams/support/SizeClassPooled.h"

class DataStreamNull final : public DataStream {
    KV_SIZE_CLASS_POOLED(DataStreamNull, "DataStreamNull")
public:
    explicit DataStreamNull(const ResourceAddress& address) : DataStream(address) {}

    static Ptr<DataStream> Create(const ResourceAddress& address);
    // Under the "memory" scheme with `name`.
    static Ptr<DataStream> CreateNamed(const Symbol& name);

    bool Read(DataStreamOp& op) override { return ExecuteRead(op); }
    bool Write(DataStreamOp& op) override { return ExecuteWrite(op); }
    bool ExecuteRead(DataStreamOp& op) override;
    bool ExecuteWrite(DataStreamOp& op) override;
    void GetInfo(DataStreamInfo& info, int32_t flags) override;
};
