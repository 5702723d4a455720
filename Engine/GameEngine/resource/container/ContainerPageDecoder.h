#pragma once
// Turns stored pages of one container into plain pages: for each page, the stored bytes are
// read from a memory-speed source or a file (into scratch memory reused page after page, or straight
// into the output when the page is stored raw) or taken from a read of the run's stored
// bytes; deciphered in place when the container is enciphered; and decoded or copied into the
// output. One decoder serves one thread.
#include <cstdint>

#include "core/base/Ptr.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/support/ScratchBuffer.h"

class DataStream;
class DataStreamContainerImpl;
struct DataStreamOp;
class JobWorker;

class ContainerPageDecoder {
public:
    // `source` null: the stored bytes come from a read (DecodeRun's `runBytes`).
    ContainerPageDecoder(const DataStreamContainerImpl& state, DataStream* source, int32_t priority, float deadline,
                         JobWorker* worker)
        : mState(state), mpSource(source), mPriority(priority), mDeadline(deadline), mpWorker(worker) {}
    ContainerPageDecoder(const ContainerPageDecoder&) = delete;
    ContainerPageDecoder& operator=(const ContainerPageDecoder&) = delete;

    // Decodes `pageCount` pages from `firstPage` into `output`, one after the other. `runBytes`
    // holds the run's stored bytes (`runSize` of them) when there is no source. Status 2 for a
    // failed or short read or a page that does not decode to its size (noted on the state, for
    // the failed read's message), 3 without memory.
    int32_t DecodeRun(uint32_t firstPage, uint32_t pageCount, uint8_t* output, uint8_t* runBytes = nullptr,
                      uint64_t runSize = 0);

private:
    uint32_t StoredSize(uint32_t page) const;
    uint8_t* ReadStored(uint32_t page, uint8_t* output, int32_t* pOutStatus);
    bool ReadFromSource(DataStreamOp& read);
    bool DecodeStored(uint32_t page, uint8_t* stored, uint8_t* output) const;

    const DataStreamContainerImpl& mState;
    DataStream* mpSource;
    int32_t mPriority;
    float mDeadline;
    JobWorker* mpWorker;
    static constexpr int32_t kKindUnknown = -2;
    int32_t mSourceKind = kKindUnknown;  // the source's device kind, asked once
    ScratchBuffer mScratch;
};
