#include "resource/container/ContainerPageDecoder.h"

#include <cstring>

#include "resource/container/Compression.h"
#include "resource/container/DataStream_Container.h"
#include "resource/streams/base/DataStream.h"

int32_t ContainerPageDecoder::DecodeRun(uint32_t firstPage, uint32_t pageCount, uint8_t* output, uint8_t* runBytes,
                                        uint64_t runSize) {
    const uint32_t pageSize = mState.GetPageSize();
    const uint64_t runStart = mState.GetStoredOffset(firstPage);
    if (runBytes && runSize < mState.GetStoredOffset(firstPage + pageCount) - runStart)
        return eDataStreamStatus_Failed;
    for (uint32_t page = firstPage; page < firstPage + pageCount; ++page, output += pageSize) {
        int32_t status = eDataStreamStatus_Ok;
        uint8_t* stored =
            runBytes ? runBytes + (mState.GetStoredOffset(page) - runStart) : ReadStored(page, output, &status);
        if (!stored)
            return status;
        if (!DecodeStored(page, stored, output))
            return eDataStreamStatus_Failed;
    }
    return eDataStreamStatus_Ok;
}

uint32_t ContainerPageDecoder::StoredSize(uint32_t page) const {
    return static_cast<uint32_t>(mState.GetStoredSize(page));
}

// A file of this engine is read positionlessly (pread), so page jobs read their stored bytes
// from it side by side, each on its own thread. Through the stream's read job every page
// would queue on the one transfer lane and be handed from worker to worker, one at a time.
bool ContainerPageDecoder::ReadFromSource(DataStreamOp& read) {
    if (mSourceKind == kKindUnknown) {
        DataStreamInfo info;
        mpSource->GetInfo(info, eDataStreamInfo_ForJobs);
        mSourceKind = info.mDeviceKind;
    }
    if (mSourceKind != eDataStreamDevice_File)
        return mpSource->Read(read);
    read.mDone = 0;
    return mpSource->ExecuteRead(read);
}

uint8_t* ContainerPageDecoder::ReadStored(uint32_t page, uint8_t* output, int32_t* pOutStatus) {
    const uint32_t size = StoredSize(page);
    void* target = output;
    if (size != mState.GetPageSize()) {
        if (!mScratch.GetData() && !mScratch.Allocate(int32_t(mState.GetPageSize()), 16)) {
            *pOutStatus = eDataStreamStatus_NoMemory;
            return nullptr;
        }
        target = mScratch.GetData();
    }
    DataStreamOp read;
    read.mpBuffer = target;
    read.mSize = size;
    read.mOffset = mState.GetBaseOffset() + mState.GetStoredOffset(page);
    read.mPriority = mPriority;
    read.mDeadline = mDeadline;
    read.mpCallingWorker = mpWorker;
    if (!ReadFromSource(read) || read.mDone != size) {
        *pOutStatus = eDataStreamStatus_Failed;
        return nullptr;
    }
    return static_cast<uint8_t*>(target);
}

bool ContainerPageDecoder::DecodeStored(uint32_t page, uint8_t* stored, uint8_t* output) const {
    const uint32_t size = StoredSize(page);
    if (mState.IsEnciphered()) {
        // The container took its cipher when it was made: no lock or count per page.
        BlowfishCipher* cipher = mState.GetCipher();
        if (cipher == nullptr)
            return false;
        cipher->Decrypt(stored, size & ~uint32_t(BlowfishCipher::kBlockBytes - 1));
    }
    if (size == mState.GetPageSize()) {
        if (stored != output)
            std::memcpy(output, stored, size);
        return true;
    }
    // Quietly: a read-ahead or another resource's read may be the one decoding the page; the
    // read that needs it names it (DataStream_Container).
    if (DecodePage(mState.GetMethod(), stored, size, output, mState.GetPageSize()))
        return true;
    mState.NoteUndecodablePage(page);
    return false;
}
