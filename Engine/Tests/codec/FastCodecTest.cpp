/*
 * Packs a repetitive page and unpacks it again, then gives the decoder inputs it has to refuse.
 * Both tests take the page from MakePage and size the packed buffer with
 * GetCompressedBufferSizeNeeded before calling Compress, which reports the bytes it really used.
 * Decompress is then given that reported size, not the buffer's, together with the exact plain
 * size the caller expects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/FastCodec.h"

namespace {

// A 64 KiB page of text-like data that compresses well.
std::vector<unsigned char> MakePage() {
    std::vector<unsigned char> page;
    page.reserve(65536);
    const char* words[] = {"scene ", "agent ", "chore ", "dialog ", "walkbox ", "light "};
    // Since 7 % 6 is 1, (i * 7) % 6 walks the words in listed order, 39 bytes a round. The inner
    // size check cuts the last word: 1680 rounds give 65520 bytes, and the last 16 are "scene
    // agent chor".
    for (uint32_t i = 0; page.size() < 65536; ++i)
        for (const char* c = words[(i * 7) % 6]; *c && page.size() < 65536; ++c)
            page.push_back(static_cast<unsigned char>(*c));
    return page;
}

}  // namespace

TEST(FastCodec, PagesRoundTrip) {
    const std::vector<unsigned char> page = MakePage();
    std::vector<unsigned char> packed;
    packed.resize(FastCodec::GetCompressedBufferSizeNeeded(page.size()));
    uint64_t packedSize = 0;
    ASSERT_TRUE(FastCodec::Compress(page.data(), page.size(), packed.data(), packed.size(), &packedSize));
    EXPECT_GT(packedSize, 0u);
    EXPECT_LT(packedSize, page.size() / 4);

    std::vector<unsigned char> plain;
    // The buffer is sized by the codec's own rule, while the expected size passed to Decompress
    // stays that of the page.
    plain.resize(FastCodec::GetDecodeBufferSize(page.size()));
    EXPECT_EQ(FastCodec::Decompress(packed.data(), packedSize, plain.data(), page.size()), FastCodecStatus::eOk);
    EXPECT_EQ(std::memcmp(plain.data(), page.data(), page.size()), 0);
}

TEST(FastCodec, RefusesWhatItCannotRead) {
    const std::vector<unsigned char> page = MakePage();
    std::vector<unsigned char> packed;
    packed.resize(FastCodec::GetCompressedBufferSizeNeeded(page.size()));
    uint64_t packedSize = 0;
    ASSERT_TRUE(FastCodec::Compress(page.data(), page.size(), packed.data(), packed.size(), &packedSize));
    std::vector<unsigned char> plain;
    // Twice the page, so the call that expects one byte more than the page still has room behind
    // its pointer.
    plain.resize(page.size() * 2);

    { // Bytes of another codec (no frame magic).
        const unsigned char foreign[] = {0x8C, 0x06, 0x40, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
        EXPECT_EQ(FastCodec::Decompress(foreign, sizeof(foreign), plain.data(), 4096), FastCodecStatus::eNotAFrame);
        EXPECT_STREQ(FastCodec::StatusText(FastCodecStatus::eNotAFrame), "not a frame of this codec");
    }
    { // Fewer bytes than a frame header.
        EXPECT_EQ(FastCodec::Decompress(packed.data(), 3, plain.data(), page.size()), FastCodecStatus::eNotAFrame);
    }
    { // A frame that records another size than the page.
        EXPECT_EQ(FastCodec::Decompress(packed.data(), packedSize, plain.data(), page.size() - 1),
                  FastCodecStatus::eWrongSize);
        EXPECT_EQ(FastCodec::Decompress(packed.data(), packedSize, plain.data(), page.size() + 1),
                  FastCodecStatus::eWrongSize);
    }
    { // A frame cut short.
        const FastCodecStatus status = FastCodec::Decompress(packed.data(), packedSize / 2, plain.data(), page.size());
        EXPECT_NE(status, FastCodecStatus::eOk);
    }
    { // A damaged frame body.
        std::vector<unsigned char> damaged(packed.begin(), packed.begin() + packedSize);
        // The first twelve bytes stay intact, so the damage falls behind the start of the frame.
        // XOR with a non-zero value changes each byte it touches.
        for (size_t i = 12; i < damaged.size(); i += 3)
            damaged[i] ^= 0x5A;
        EXPECT_NE(FastCodec::Decompress(damaged.data(), damaged.size(), plain.data(), page.size()),
                  FastCodecStatus::eOk);
    }
    { // An output too small for the compressed form.
        // Starts at 1 so that the check for 0 proves a failed Compress writes the size.
        uint64_t size = 1;
        EXPECT_FALSE(FastCodec::Compress(page.data(), page.size(), packed.data(), 8, &size));
        EXPECT_EQ(size, 0u);
    }
}
