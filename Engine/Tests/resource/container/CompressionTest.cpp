#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/threads/ThreadScratch.h"
#include "resource/container/Compression.h"

namespace {

std::vector<uint8_t> TextPage(uint32_t size) {
    std::vector<uint8_t> page(size);
    const char* text = "the quick brown fox jumps over the lazy dog; ";
    const size_t length = std::strlen(text);
    for (uint32_t i = 0; i < size; ++i)
        page[i] = uint8_t(text[(i * 3 + i / 97) % length]);
    return page;
}

std::vector<uint8_t> RandomBytes(uint32_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = 2463534242u;
    for (uint32_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = uint8_t(x);
    }
    return bytes;
}

}  // namespace

TEST(Compression, RawDeflateRoundTrip) {
    const std::vector<uint8_t> page = TextPage(65536);
    std::vector<uint8_t> packed(page.size());
    uint32_t packedSize = uint32_t(packed.size());
    ASSERT_TRUE(Deflate_Compress(page.data(), uint32_t(page.size()), packed.data(), &packedSize));
    EXPECT_LT(packedSize, page.size() / 4);

    std::vector<uint8_t> plain(page.size());
    ASSERT_TRUE(Deflate_Decompress(packed.data(), packedSize, plain.data(), uint32_t(plain.size())));
    EXPECT_EQ(plain, page);
    // The scratch block is given back.
    EXPECT_EQ(ThreadScratch::GetMark(), 0);
}

TEST(Compression, RawDeflateRefusals) {
    { // Random bytes do not fit in their own size.
        const std::vector<uint8_t> noise = RandomBytes(1000);
        std::vector<uint8_t> out(1000);
        uint32_t size = 1000;
        EXPECT_FALSE(Deflate_Compress(noise.data(), 1000, out.data(), &size));
    }
    const std::vector<uint8_t> page = TextPage(4096);
    std::vector<uint8_t> packed(page.size());
    uint32_t packedSize = uint32_t(packed.size());
    ASSERT_TRUE(Deflate_Compress(page.data(), uint32_t(page.size()), packed.data(), &packedSize));
    std::vector<uint8_t> plain(8192);
    { // A page that inflates to more than expected.
        EXPECT_FALSE(Deflate_Decompress(packed.data(), packedSize, plain.data(), 4095));
    }
    { // A page that inflates to less than expected.
        EXPECT_FALSE(Deflate_Decompress(packed.data(), packedSize, plain.data(), 4097));
    }
    { // A stream cut short.
        EXPECT_FALSE(Deflate_Decompress(packed.data(), packedSize / 2, plain.data(), 4096));
    }
    { // Bytes that are no deflate stream.
        const std::vector<uint8_t> noise = RandomBytes(512);
        EXPECT_FALSE(Deflate_Decompress(noise.data(), 512, plain.data(), 4096));
    }
}

TEST(Compression, FastCodecRoundTripAndForeignData) {
    const std::vector<uint8_t> page = TextPage(65536);
    std::vector<uint8_t> packed(FastCodec_GetCompressedBufferSizeNeeded(65536));
    uint32_t packedSize = uint32_t(packed.size());
    ASSERT_TRUE(FastCodec_Compress(page.data(), 65536, packed.data(), &packedSize));
    std::vector<uint8_t> plain(65536);
    ASSERT_TRUE(FastCodec_Decompress(packed.data(), packedSize, plain.data(), 65536));
    EXPECT_EQ(plain, page);
    { // Data of another codec.
        const std::vector<uint8_t> foreign = RandomBytes(300);
        EXPECT_FALSE(FastCodec_Decompress(foreign.data(), 300, plain.data(), 65536));
    }
}
