#pragma once
// The read-only stream through which older enciphered serialised files are read. The data
// from the base offset on is cut into fixed-size blocks; block k (counted from the base
// offset) was enciphered with the data cipher when k is a multiple of the variant's cipher
// period, stored plain when it is a multiple of its scramble period, and stored with every
// byte inverted otherwise. Bytes before the base offset and a final short block read as they
// are stored. Positions are those of the source.
//
// Reads go to the source one block at a time through a one-block cache; the stream serves
// one reader at a time (the meta stream that made it).
#include <cstdint>

#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/base/DataStream.h"

class DataStreamLegacyEncrypted final : public DataStream {
public:
    // Block size and periods of one variant of the scheme: settings that must match the data.
    struct Variant {
        uint32_t mBlockSize;
        uint32_t mCipherPeriod;
        uint32_t mScramblePeriod;
    };
    static constexpr uint32_t kMaxBlockSize = 256;
    // The settings of variant `variant` (1, 2, and every other number for the third).
    static const Variant& GetVariant(int32_t variant);

    // Reads `source` from `baseOffset` on through variant `variant` with `cipher` (null takes the
    // shared default schedule).
    DataStreamLegacyEncrypted(const Ptr<DataStream>& source, const ResourceAddress& address,
                              const Ptr<BlowfishCipher>& cipher, int32_t variant, uint64_t baseOffset);
    ~DataStreamLegacyEncrypted() override;

    // The plain bytes at the op's offset; false when a source read failed (with the bytes
    // delivered before it as the done count).
    bool Read(DataStreamOp& op) override;
    bool ExecuteRead(DataStreamOp& op) override;
    // False: the stream is read-only.
    bool ExecuteWrite(DataStreamOp& op) override;
    bool Write(DataStreamOp& op) override;
    // The source's information.
    void GetInfo(DataStreamInfo& info, int32_t flags) override;

private:
    // `execute`: the source is read through ExecuteRead (inside a job) rather than Read.
    bool ReadPlain(DataStreamOp& op, bool execute);
    bool ReadSource(DataStreamOp& op, bool execute);

    Ptr<DataStream> mpSource;
    Ptr<BlowfishCipher> mpCipher;
    uint64_t mBaseOffset;
    Variant mVariant;
    int64_t mCachedBlock = -1;
    uint32_t mCachedLength = 0;
    uint8_t mBlock[kMaxBlockSize];
};
