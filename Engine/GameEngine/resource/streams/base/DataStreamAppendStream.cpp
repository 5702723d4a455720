/*
 * Serves a request over a list of streams by locating the element that holds its offset and then
 * walking on through the later ones, each from its own offset 0. Element sizes are not cached but
 * asked for again on each request. Reads call the elements' ExecuteRead directly, since they
 * already run inside a job, while Copy delegates to each element's own Copy.
 */
#include "resource/streams/base/DataStreamAppendStream.h"

#include <algorithm>

bool DataStreamAppendStream::AddStream(const Ptr<DataStream>& stream) {
    if (!stream)
        return true;
    if (DataStreamAppendStream* append = dynamic_cast<DataStreamAppendStream*>(stream.Get())) {
        // Copy the list first: `stream` may be this stream.
        DCArray<Ptr<DataStream>> elements(append->mStreams);
        if (elements.GetSize() != append->mStreams.GetSize())
            return false;
        for (const Ptr<DataStream>& element : elements) {
            if (!mStreams.AddElement(element))
                return false;
        }
        return true;
    }
    return mStreams.AddElement(stream) != nullptr;
}

// With element sizes 10, 20 and 5, offset 12 gives element 1 at local 2, and offset 40 gives
// element 2 at local 10, past its end. An empty list gives -1, which ends the callers' loops at
// once.
int DataStreamAppendStream::FindElement(uint64_t offset, uint64_t* pOutLocal, uint64_t* pOutElementSize) {
    const int count = mStreams.GetSize();
    for (int i = 0; i < count; ++i) {
        const uint64_t size = mStreams[i]->GetSize();
        if (offset < size || i + 1 == count) {
            *pOutLocal = offset;
            *pOutElementSize = size;
            return i;
        }
        offset -= size;
    }
    return -1;
}

bool DataStreamAppendStream::ExecuteRead(DataStreamOp& op) {
    op.mDone = 0;
    uint64_t local = 0;
    uint64_t elementSize = 0;
    uint64_t remaining = op.GetCount();
    for (int i = FindElement(op.mOffset, &local, &elementSize); i >= 0 && i < mStreams.GetSize() && remaining > 0;
         ++i) {
        // FindElement supplied the size of the starting element; later ones start at local 0 and
        // need theirs fetched.
        if (i > 0 && local == 0)
            elementSize = mStreams[i]->GetSize();
        // The comparison guards the unsigned subtraction when the offset lies past the last
        // element's end.
        const uint64_t want = local < elementSize ? std::min(remaining, elementSize - local) : 0;
        if (want > 0) {
            DataStreamOp part;
            part.mpBuffer = static_cast<uint8_t*>(op.mpBuffer) + op.mDone;
            part.mSize = want;
            part.mOffset = local;
            if (!mStreams[i]->ExecuteRead(part) || part.mDone < want)
                return false;
            op.mDone += part.mDone;
            remaining -= part.mDone;
        }
        local = 0;
    }
    return true;
}

bool DataStreamAppendStream::ExecuteWrite(DataStreamOp& op) {
    op.mDone = 0;
    return false;
}

void DataStreamAppendStream::GetInfo(DataStreamInfo& info, int32_t flags) {
    DataStreamInfo first;
    for (int i = 0; i < mStreams.GetSize(); ++i) {
        DataStreamInfo part;
        // The size is asked for even if the caller did not want it, and it is added to info, so
        // the caller must pass a fresh record.
        mStreams[i]->GetInfo(part, flags | eDataStreamInfo_Size);
        info.mSize += part.mSize;
        if (i == 0)
            first = part;
    }
    info.TakeFirstPartKind(first);
}

bool DataStreamAppendStream::Copy(DataStreamCopyOp& op) {
    op.mCopied = 0;
    uint64_t local = 0;
    uint64_t elementSize = 0;
    uint64_t remaining = op.mSize;
    for (int i = FindElement(op.mSourceOffset, &local, &elementSize); i >= 0 && i < mStreams.GetSize() && remaining > 0;
         ++i) {
        if (i > 0 && local == 0)
            elementSize = mStreams[i]->GetSize();
        const uint64_t want = local < elementSize ? std::min(remaining, elementSize - local) : 0;
        if (want > 0) {
            DataStreamCopyOp part;
            part.mpDestination = op.mpDestination;
            part.mDestinationOffset = op.mDestinationOffset + op.mCopied;
            part.mSourceOffset = local;
            part.mSize = want;
            part.mbFinal = want == remaining ? op.mbFinal : false;
            part.mPriority = op.mPriority;
            part.mDeadline = op.mDeadline;
            part.mpCallingWorker = op.mpCallingWorker;
            const bool ok = mStreams[i]->Copy(part);
            // Counted before the check, so the caller learns how many bytes arrived even when this
            // part failed.
            op.mCopied += part.mCopied;
            if (!ok || part.mCopied < want)
                return false;
            remaining -= want;
        }
        local = 0;
    }
    return true;
}
