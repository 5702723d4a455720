/*
 * Runs the raw deflate pair and the FastCodec pair over generated pages and checks the bytes that
 * come back. TextPage supplies data that compresses well and RandomBytes data that does not, both
 * the same on every run. The two zlib helpers act as an independent partner, so a fault shared by
 * Deflate_Compress and Deflate_Decompress cannot cancel itself out. In the compress calls the size
 * argument carries the buffer's capacity in and the packed length out, so it has to be set before
 * each call.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/threads/ThreadScratch.h"
#include "resource/container/Compression.h"

namespace {

// Steps through the 45-character text three at a time, which repeats every 15 bytes, and shifts
// the phase by one every 97 bytes. Index 96 takes character 18, index 97 takes 292 % 45 = 22
// instead of 21. Matches are therefore plentiful but the page is not one single run.
std::vector<uint8_t> TextPage(uint32_t size) {
    std::vector<uint8_t> page(size);
    const char* text = "the quick brown fox jumps over the lazy dog; ";
    const size_t length = std::strlen(text);
    for (uint32_t i = 0; i < size; ++i)
        page[i] = uint8_t(text[(i * 3 + i / 97) % length]);
    return page;
}

// An xorshift generator that restarts from the same seed on each call, so a shorter result is a
// prefix of a longer one. The seed must not be zero, because zero would stay zero forever.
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

// A second deflate implementation: zlib, raw streams, one call each way.
bool ZlibRawDeflate(const std::vector<uint8_t>& plain, std::vector<uint8_t>* pPacked) {
    // Negative window bits select a raw stream with a 32 KiB window, without zlib header or
    // checksum.
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound gives the worst case for these settings, so a single Z_FINISH call can
    // complete.
    pPacked->resize(deflateBound(&stream, uLong(plain.size())));
    stream.next_in = const_cast<Bytef*>(plain.data());
    stream.avail_in = uInt(plain.size());
    stream.next_out = pPacked->data();
    stream.avail_out = uInt(pPacked->size());
    const bool ok = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    pPacked->resize(stream.total_out);
    // deflateEnd stands first so that it releases the stream even when deflate failed.
    return deflateEnd(&stream) == Z_OK && ok;
}

// The size of pPlain on entry is the expected length. Success needs exactly that many bytes and no
// input left over after the final block.
bool ZlibRawInflate(const std::vector<uint8_t>& packed, std::vector<uint8_t>* pPlain) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    // One byte of spare room: zlib wants some, and a stream that runs on is caught.
    std::vector<uint8_t> out(pPlain->size() + 1);
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = uInt(packed.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const bool ok = inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.total_out == pPlain->size() &&
                    stream.avail_in == 0;
    // Leaves the spare byte behind. The copy happens on failure too, so the caller's comparison
    // shows what was decoded.
    std::copy(out.begin(), out.end() - 1, pPlain->begin());
    return inflateEnd(&stream) == Z_OK && ok;
}

}  // namespace

// Pages we write are plain raw deflate that any inflater reads, and pages written by another
// deflater (such as bundles saved by earlier builds, written by zlib) still load.
TEST(Compression, RawDeflatePagesCrossAnotherImplementation) {
    struct Case {
        const char* name;
        std::vector<uint8_t> page;
    };
    std::vector<uint8_t> mixed = TextPage(65536);
    const std::vector<uint8_t> noise = RandomBytes(8192);
    // Noise covers bytes 20000 to 28191, so a single page holds both compressible and
    // incompressible stretches.
    std::copy(noise.begin(), noise.end(), mixed.begin() + 20000);
    const Case cases[] = {{"empty", {}}, {"one byte", {0x41}}, {"text", TextPage(65536)}, {"text with noise", mixed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 64 extra bytes are needed by pages that grow: even an empty page packs to a few bits
        // of block header and end code.
        std::vector<uint8_t> packed(c.page.size() + 64);
        uint32_t packedSize = uint32_t(packed.size());
        ASSERT_TRUE(Deflate_Compress(c.page.data(), uint32_t(c.page.size()), packed.data(), &packedSize));
        packed.resize(packedSize);
        std::vector<uint8_t> plain(c.page.size());
        EXPECT_TRUE(ZlibRawInflate(packed, &plain));
        EXPECT_EQ(plain, c.page);

        std::vector<uint8_t> foreign;
        ASSERT_TRUE(ZlibRawDeflate(c.page, &foreign));
        // Clears zlib's result, or the next comparison could pass on bytes left from it.
        std::fill(plain.begin(), plain.end(), uint8_t(0));
        EXPECT_TRUE(Deflate_Decompress(foreign.data(), uint32_t(foreign.size()), plain.data(), uint32_t(plain.size())));
        EXPECT_EQ(plain, c.page);
    }
}

TEST(Compression, RawDeflateRoundTrip) {
    const std::vector<uint8_t> page = TextPage(65536);
    std::vector<uint8_t> packed(page.size());
    uint32_t packedSize = uint32_t(packed.size());
    ASSERT_TRUE(Deflate_Compress(page.data(), uint32_t(page.size()), packed.data(), &packedSize));
    // The limit is 65536 / 4 = 16384 bytes, which a merely stored page would miss.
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
    // Larger than every size asked for below, so the refusals come from the stream's length and
    // not from a lack of memory.
    std::vector<uint8_t> plain(8192);
    { // A page that inflates to more than expected.
        EXPECT_FALSE(Deflate_Decompress(packed.data(), packedSize, plain.data(), 4095));
    }
    { // A page that inflates to less than expected.
        // The stream ends after 4096 bytes, one short of the request.
        EXPECT_FALSE(Deflate_Decompress(packed.data(), packedSize, plain.data(), 4097));
    }
    { // A stream cut short.
        // Half the stream lacks the end of its final block.
        EXPECT_FALSE(Deflate_Decompress(packed.data(), packedSize / 2, plain.data(), 4096));
    }
    { // Bytes that are no deflate stream.
        const std::vector<uint8_t> noise = RandomBytes(512);
        EXPECT_FALSE(Deflate_Decompress(noise.data(), 512, plain.data(), 4096));
    }
}

TEST(Compression, FastCodecRoundTripAndForeignData) {
    const std::vector<uint8_t> page = TextPage(65536);
    // The codec names its own worst-case size here, whereas the deflate tests choose their
    // capacity themselves.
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
