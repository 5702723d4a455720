/*
 * Turns a stream addressed by offsets into a sequential one by keeping a position that moves on by
 * the bytes really transferred. The integer and string helpers all go through Read and Write, and
 * store numbers with the lowest byte first whatever the machine's byte order.
 */
#include "resource/streams/kinds/DataStreamCursor.h"

#include "resource/streams/base/DataStream.h"
#include "resource/streams/support/ScratchBuffer.h"

DataStreamCursor::DataStreamCursor(const Ptr<DataStream>& stream, uint64_t position, JobWorker* callingWorker)
    : mpStream(stream), mpCallingWorker(callingWorker), mPosition(position) {}

// A short read still returns true, so a caller that needs all the bytes must check the done count.
// When the stream reports failure, the position and the done count stay as they were.
bool DataStreamCursor::Read(void* buffer, uint64_t count, uint64_t* pOutDone) {
    if (!mpStream)
        return false;
    DataStreamOp op;
    op.mpBuffer = buffer;
    op.mSize = count;
    op.mOffset = mPosition;
    op.mpCallingWorker = mpCallingWorker;
    if (!mpStream->Read(op))
        return false;
    mPosition += op.mDone;
    if (pOutDone)
        *pOutDone = op.mDone;
    return true;
}

bool DataStreamCursor::Write(const void* buffer, uint64_t count, uint64_t* pOutDone) {
    if (!mpStream)
        return false;
    DataStreamOp op;
    // Reads and writes share the op's non-const buffer pointer, hence the cast.
    op.mpBuffer = const_cast<void*>(buffer);
    op.mSize = count;
    op.mOffset = mPosition;
    op.mpCallingWorker = mpCallingWorker;
    if (!mpStream->Write(op))
        return false;
    mPosition += op.mDone;
    if (pOutDone)
        *pOutDone = op.mDone;
    return true;
}

bool DataStreamCursor::ReadU32(uint32_t* pOut) {
    uint8_t bytes[4] = {};
    uint64_t done = 0;
    // After a short read the value is left unset, but the position has already moved past the
    // bytes that were read.
    if (!Read(bytes, sizeof(bytes), &done) || done != sizeof(bytes))
        return false;
    *pOut = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool DataStreamCursor::ReadU64(uint64_t* pOut) {
    uint8_t bytes[8] = {};
    uint64_t done = 0;
    if (!Read(bytes, sizeof(bytes), &done) || done != sizeof(bytes))
        return false;
    uint64_t value = 0;
    // Starts at the highest byte, so the first byte stored ends up lowest: 01 02 followed by six
    // zeros gives 513.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    *pOut = value;
    return true;
}

bool DataStreamCursor::WriteU32(uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    uint64_t done = 0;
    return Write(bytes, sizeof(bytes), &done) && done == sizeof(bytes);
}

bool DataStreamCursor::WriteU64(uint64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
    uint64_t done = 0;
    return Write(bytes, sizeof(bytes), &done) && done == sizeof(bytes);
}

bool DataStreamCursor::ReadString(String& out) {
    uint32_t length = 0;
    // The limit is checked before anything is allocated, so a damaged length cannot ask for a huge
    // buffer.
    if (!ReadU32(&length) || length > kMaxStringLength)
        return false;
    if (length == 0) {
        out.clear();
        return true;
    }
    ScratchBuffer scratch;
    char* text = static_cast<char*>(scratch.Allocate(static_cast<int32_t>(length), 1));
    if (!text)
        return false;
    uint64_t done = 0;
    if (!Read(text, length, &done) || done != length)
        return false;
    // The text is stored without a terminator, so the length must be passed. "abc" takes 7 bytes:
    // 03 00 00 00, then the letters. The output is assigned only once all of them have arrived.
    out.assign(text, length);
    return true;
}
