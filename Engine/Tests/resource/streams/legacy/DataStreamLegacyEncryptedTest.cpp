#include <gtest/gtest.h>

#include "resource/LegacyEncipher.h"
#include "resource/ProbeStream.h"
#include "resource/StreamTestEnvironment.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/legacy/DataStreamLegacyEncrypted.h"

namespace {

Ptr<DataStream> Legacy(const Ptr<DataStream>& source, int32_t variant, uint64_t base) {
    return Ptr<DataStream>(
        new DataStreamLegacyEncrypted(source, source->GetAddress(), Ptr<BlowfishCipher>(), variant, base));
}

}  // namespace

TEST(DataStreamLegacyEncrypted, EachVariantTurnsItsBlocksPlain) {
    for (int32_t variant : {1, 2, 3}) {
        SCOPED_TRACE(variant);
        const DataStreamLegacyEncrypted::Variant& settings = DataStreamLegacyEncrypted::GetVariant(variant);
        // Enough blocks for every rule, a final short block, and 5 plain bytes before the base.
        const size_t blocks = settings.mScramblePeriod + 2;
        const std::vector<uint8_t> plain = CountingBytes(5 + blocks * settings.mBlockSize + 13, 7);
        const std::vector<uint8_t> stored = LegacyEncipher(plain, *BlowfishCipher::GetDefault(), variant, 5);
        ASSERT_NE(stored, plain);
        EXPECT_NE(std::vector<uint8_t>(stored.begin() + 5, stored.begin() + 13),
                  std::vector<uint8_t>(plain.begin() + 5, plain.begin() + 13))
            << "block 0 is enciphered";
        Ptr<DataStream> stream = Legacy(MemoryStreamOf(stored), variant, 5);
        EXPECT_EQ(stream->GetSize(), plain.size());
        EXPECT_EQ(ReadAll(stream), plain);
        // A read across a block boundary, each block by its own rule.
        const uint64_t boundary = 5 + settings.mBlockSize;
        EXPECT_EQ(ReadRange(stream, boundary - 5, 10),
                  std::vector<uint8_t>(plain.begin() + boundary - 5, plain.begin() + boundary + 5));
    }
}

TEST(DataStreamLegacyEncrypted, ReadsTheSourceOnceABlock) {
    const DataStreamLegacyEncrypted::Variant& settings = DataStreamLegacyEncrypted::GetVariant(1);
    const std::vector<uint8_t> plain = CountingBytes(settings.mBlockSize * 3);
    auto* probe = new ProbeStream(LegacyEncipher(plain, *BlowfishCipher::GetDefault(), 1, 0));
    Ptr<DataStream> source(probe);
    Ptr<DataStream> stream = Legacy(source, 1, 0);
    EXPECT_EQ(ReadRange(stream, 2, 4), std::vector<uint8_t>(plain.begin() + 2, plain.begin() + 6));
    EXPECT_EQ(ReadRange(stream, 10, 4), std::vector<uint8_t>(plain.begin() + 10, plain.begin() + 14));
    EXPECT_EQ(probe->mReads.load(), 1);
    { // A read of nothing reads nothing.
      EXPECT_TRUE(ReadRange(stream, 0, 0).empty());
      EXPECT_EQ(probe->mReads.load(), 1); }
    { // Past the end: nothing, and no byte from outside what the source delivered.
      bool ok = false;
      EXPECT_TRUE(ReadRange(stream, plain.size() + 3, 8, &ok).empty());
      EXPECT_TRUE(ok); }
    { // A failed source read fails the read.
      probe->mbFailReads = true;
      bool ok = true;
      ReadRange(stream, settings.mBlockSize * 2, 4, &ok);
      EXPECT_FALSE(ok); }
    { // Writes fail.
      uint8_t byte = 0;
      DataStreamOp op;
      op.mpBuffer = &byte;
      op.mSize = 1;
      EXPECT_FALSE(stream->Write(op)); }
}
