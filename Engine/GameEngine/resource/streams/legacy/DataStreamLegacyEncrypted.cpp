/*
 * Serves plain bytes from a source whose blocks are stored in three ways. Read and ExecuteRead
 * both end in ReadPlain, which passes the bytes before the base offset through, then walks the
 * blocks, fetching each into mBlock, restoring it there and copying out the wanted part. The
 * restored block stays cached with its number and length, so small reads in sequence fetch it
 * once. That cache is changed without a lock.
 */
#include "resource/streams/legacy/DataStreamLegacyEncrypted.h"

#include <algorithm>
#include <cstring>

#include "resource/streams/support/BlowfishCipher.h"

namespace {

// Settings of the three variants (block size, cipher period, scramble period).
constexpr DataStreamLegacyEncrypted::Variant kVariants[3] = {
    {64, 64, 100},  // variant 1
    {128, 32, 80},  // variant 2
    {256, 8, 24},   // any other
};

}  // namespace

const DataStreamLegacyEncrypted::Variant& DataStreamLegacyEncrypted::GetVariant(int32_t variant) {
    // A variant's block size must not exceed kMaxBlockSize, since blocks are fetched into the
    // fixed mBlock array.
    return kVariants[variant == 1 ? 0 : variant == 2 ? 1 : 2];
}

DataStreamLegacyEncrypted::DataStreamLegacyEncrypted(const Ptr<DataStream>& source, const ResourceAddress& address,
                                                     const Ptr<BlowfishCipher>& cipher, int32_t variant,
                                                     uint64_t baseOffset)
    : DataStream(address),
      mpSource(source),
      mpCipher(cipher ? cipher : BlowfishCipher::GetDefault()),
      mBaseOffset(baseOffset),
      mVariant(GetVariant(variant)) {}

DataStreamLegacyEncrypted::~DataStreamLegacyEncrypted() = default;

bool DataStreamLegacyEncrypted::Read(DataStreamOp& op) {
    return ReadPlain(op, false);
}

bool DataStreamLegacyEncrypted::ExecuteRead(DataStreamOp& op) {
    return ReadPlain(op, true);
}

bool DataStreamLegacyEncrypted::ExecuteWrite(DataStreamOp& op) {
    op.mDone = 0;
    return false;
}

bool DataStreamLegacyEncrypted::Write(DataStreamOp& op) {
    op.mDone = 0;
    return false;
}

void DataStreamLegacyEncrypted::GetInfo(DataStreamInfo& info, int32_t flags) {
    // Size and positions pass on unadjusted, as the bytes before the base offset belong to this
    // stream as well.
    if (mpSource)
        mpSource->GetInfo(info, flags);
}

bool DataStreamLegacyEncrypted::ReadSource(DataStreamOp& op, bool execute) {
    return execute ? mpSource->ExecuteRead(op) : mpSource->Read(op);
}

bool DataStreamLegacyEncrypted::ReadPlain(DataStreamOp& op, bool execute) {
    const uint32_t wanted = op.GetCount();
    op.mDone = 0;
    if (wanted == 0)
        return true;
    if (!mpSource || op.mpBuffer == nullptr)
        return false;
    auto* out = static_cast<uint8_t*>(op.mpBuffer);
    uint64_t pos = op.mOffset;
    uint32_t copied = 0;

    // Bytes before the block area read through unchanged.
    if (pos < mBaseOffset) {
        DataStreamOp head = op;
        head.mpAllocator = nullptr;
        // With base offset 100, a read of 50 bytes at 90 takes 10 bytes here and the other 40 from
        // block 0 on.
        head.mSize = std::min<uint64_t>(wanted, mBaseOffset - pos);
        head.mDone = 0;
        const bool ok = ReadSource(head, execute);
        op.mDone = head.mDone;
        // A short head means the source has ended, so the blocks are not tried; the result is
        // still true if the source answered true.
        if (!ok || head.mDone < head.mSize)
            return ok;
        copied = head.mDone;
        pos += copied;
    }

    const uint32_t blockSize = mVariant.mBlockSize;
    while (copied < wanted) {
        // Cannot wrap, because the head step has brought pos up to at least mBaseOffset.
        const uint64_t relative = pos - mBaseOffset;
        const int64_t block = static_cast<int64_t>(relative / blockSize);
        const uint32_t inBlock = static_cast<uint32_t>(relative % blockSize);
        if (block != mCachedBlock) {
            DataStreamOp fetch = op;
            fetch.mpAllocator = nullptr;
            fetch.mpBuffer = mBlock;
            fetch.mSize = blockSize;
            // Goes back to the block's start, as a block can only be restored whole. With 64-byte
            // blocks and base offset 100, position 250 is byte 22 of block 2, fetched from 228.
            fetch.mOffset = pos - inBlock;
            fetch.mDone = 0;
            // Forgotten before the fetch overwrites mBlock; otherwise a failed read would leave
            // the old number on changed bytes.
            mCachedBlock = -1;
            if (!ReadSource(fetch, execute)) {
                op.mDone = copied;
                return false;
            }
            mCachedLength = std::min(fetch.mDone, blockSize);
            if (mCachedLength == blockSize) {
                // The cipher period is tested first and wins when both match. In variant 1, blocks
                // 0 and 64 are deciphered, block 100 is left plain, blocks 1 to 63 are inverted,
                // and block 1600, a multiple of both 64 and 100, is deciphered.
                if (block % mVariant.mCipherPeriod == 0) {
                    if (mpCipher)
                        mpCipher->Decrypt(mBlock, blockSize);
                } else if (block % mVariant.mScramblePeriod != 0) {
                    for (uint32_t i = 0; i < blockSize; ++i)
                        mBlock[i] = static_cast<uint8_t>(~mBlock[i]);
                }
            }
            // Set only once the bytes are restored, so a later hit copies them without decoding
            // them a second time.
            mCachedBlock = block;
        }
        // Never past what the source delivered.
        if (inBlock >= mCachedLength)
            break;
        const uint32_t chunk = std::min(mCachedLength - inBlock, wanted - copied);
        std::memcpy(out + copied, mBlock + inBlock, chunk);
        copied += chunk;
        pos += chunk;
        // A short block is taken as the end of the data: the read stops and succeeds with fewer
        // bytes than wanted.
        if (mCachedLength < blockSize)
            break;
    }
    op.mDone = copied;
    return true;
}
