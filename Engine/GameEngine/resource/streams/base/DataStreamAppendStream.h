#pragma once
// Several streams read as one, in order. Read-only. The list never holds an append stream:
// adding one adds its elements instead.
#include "containers/DCArray.h"
#include "resource/streams/base/DataStream.h"
#include "resource/streams/support/SizeClassPooled.h"

class DataStreamAppendStream final : public DataStream {
    KV_SIZE_CLASS_POOLED(DataStreamAppendStream, "DataStreamAppendStream")
public:
    explicit DataStreamAppendStream(const ResourceAddress& address) : DataStream(address) {}

    // Appends `stream`, or each of its elements when it is an append stream itself. False
    // when the list cannot grow; a null stream adds nothing.
    bool AddStream(const Ptr<DataStream>& stream);

    // Reads across the elements from the one holding the op's offset (the last element takes
    // any offset past the others). Fails when an element fails or returns fewer bytes than
    // asked; running out of elements ends the read successfully with fewer bytes.
    bool ExecuteRead(DataStreamOp& op) override;
    // False: append streams are read-only.
    bool ExecuteWrite(DataStreamOp& op) override;
    // The size of all elements added to the record's size; composed device kind.
    void GetInfo(DataStreamInfo& info, int32_t flags) override;
    // Each element's Copy for its part, to the running destination offset; a failed or short
    // part fails the copy.
    bool Copy(DataStreamCopyOp& op) override;

    int GetStreamCount() const { return mStreams.GetSize(); }
    const Ptr<DataStream>& GetStream(int index) const { return mStreams[index]; }

private:
    // The element holding `offset` and the offset inside it.
    int FindElement(uint64_t offset, uint64_t* pOutLocal, uint64_t* pOutElementSize);

    DCArray<Ptr<DataStream>> mStreams;
};
