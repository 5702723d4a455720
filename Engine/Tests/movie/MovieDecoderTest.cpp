// The movie decoder on a short clip encoded by the test itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "movie/MovieDecoder.h"
#include "movie/TestMovie.h"

namespace {

// Eight frames at 25 per second last 0.32 seconds, with a new frame each 0.04 seconds.
constexpr int kFrames = 8;
constexpr int kWidth = 32;
constexpr int kHeight = 16;
constexpr int kFps = 25;

class MovieDecoderTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without its
    // clip.
    void SetUp() override { ASSERT_EQ(mMovie.GetError(), ""); }

    // Must stay declared before mPath, whose initializer calls it; members are initialized in
    // declaration order. Each test gets a new fixture, and so a folder and clip of its own.
    TestMovieFolder mMovie{kFrames, kWidth, kHeight, kFps};
    const std::string mPath = mMovie.GetClipPath();
};

void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, const TestMovieColor& color) {
    // Four bytes a pixel and no padding between rows. For x 31 and y 15 this is (15 * 32 + 31) * 4
    // = 2044, the last pixel of a 2048-byte frame. The width is fixed to kWidth, so the helper
    // suits only the fixture's clip.
    const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
    EXPECT_EQ(pixels[at + 0], color.r) << "x " << x << " y " << y;
    EXPECT_EQ(pixels[at + 1], color.g);
    EXPECT_EQ(pixels[at + 2], color.b);
    EXPECT_EQ(pixels[at + 3], 255);
}

TEST_F(MovieDecoderTest, DecodesEveryFrameInOrderThenEnds) {
    MovieDecoder decoder;
    ASSERT_TRUE(decoder.Open(mPath)) << decoder.GetError();
    EXPECT_EQ(decoder.GetWidth(), kWidth);
    EXPECT_EQ(decoder.GetHeight(), kHeight);
    EXPECT_NEAR(decoder.GetDuration(), static_cast<double>(kFrames) / kFps, 0.05);
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(decoder.DecodeNextFrame(), MovieDecodeResult::eFrame) << decoder.GetError();
        // Frame 3, for example, is due at 0.12 seconds.
        EXPECT_NEAR(decoder.GetFrameTime(), static_cast<double>(i) / kFps, 1e-3);
        ASSERT_EQ(decoder.GetPixels().size(), static_cast<size_t>(kWidth * kHeight * 4));
        // The opposite corners lie in different halves, so a mirrored or shifted picture fails as
        // well as a wrong frame.
        ExpectPixel(decoder.GetPixels(), 0, 0, TestMovieColor(i, 0));
        ExpectPixel(decoder.GetPixels(), kWidth - 1, kHeight - 1, TestMovieColor(i, 1));
    }
    EXPECT_EQ(decoder.DecodeNextFrame(), MovieDecodeResult::eEnd);
    // The end is lasting: asking again must not restart the clip or turn into an error.
    EXPECT_EQ(decoder.DecodeNextFrame(), MovieDecodeResult::eEnd);

    { // Seeking back replays from the frame there.
        // Seeking has to work after the end was reached. 4.0 / 25 is 0.16 seconds, the start of
        // frame 4, whose left half has red 80, green 160 and blue 30.
        ASSERT_TRUE(decoder.Seek(4.0 / kFps));
        ASSERT_EQ(decoder.DecodeNextFrame(), MovieDecodeResult::eFrame);
        EXPECT_NEAR(decoder.GetFrameTime(), 4.0 / kFps, 1e-3);
        ExpectPixel(decoder.GetPixels(), 0, 0, TestMovieColor(4, 0));
    }
}

// The scaler writes whole blocks past the end of a row of odd width; the decoder's frames must
// hold them (AddressSanitizer watches the buffers) and still come out tightly packed.
TEST(MovieDecoderSizes, OddSizesDecodeIntoTightlyPackedFrames) {
    struct Case {
        int width, height;
        AVPixelFormat format;
    };
    const Case cases[] = {
        {1, 1, AV_PIX_FMT_0RGB32},   {33, 17, AV_PIX_FMT_0RGB32}, {7, 3, AV_PIX_FMT_0RGB32},
        {33, 17, AV_PIX_FMT_YUV420P}, {7, 5, AV_PIX_FMT_YUV420P}, {65, 3, AV_PIX_FMT_YUV420P},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " format " << c.format);
        TestMovieFolder movie(2, c.width, c.height, kFps, c.format);
        ASSERT_EQ(movie.GetError(), "");
        MovieDecoder decoder;
        ASSERT_TRUE(decoder.Open(movie.GetClipPath())) << decoder.GetError();
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(decoder.DecodeNextFrame(), MovieDecodeResult::eFrame) << decoder.GetError();
            const std::vector<uint8_t>& pixels = decoder.GetPixels();
            // A 33 x 17 frame must hold exactly 2244 bytes; row padding left in the result would
            // make it larger.
            ASSERT_EQ(pixels.size(), static_cast<size_t>(c.width * c.height * 4));
            // Exact colours are compared for RGB sources only, as going through YUV with shared
            // chroma does not return the same values.
            if (c.format != AV_PIX_FMT_0RGB32)
                continue;
            // The last pixel of the frame is the right half's colour: rows are not shifted.
            const TestMovieColor right(i, 1);
            // Counted from the end, the last pixel's red is at 4, blue at 2 and alpha at 1, so
            // swapped red and blue are noticed.
            EXPECT_EQ(pixels[pixels.size() - 4], right.r);
            EXPECT_EQ(pixels[pixels.size() - 2], right.b);
            EXPECT_EQ(pixels[pixels.size() - 1], 255);
        }
        EXPECT_EQ(decoder.DecodeNextFrame(), MovieDecodeResult::eEnd);
    }
}

TEST_F(MovieDecoderTest, BadSourcesFailCleanly) {
    MovieDecoder decoder;
    { // A file that does not exist.
        EXPECT_FALSE(decoder.Open(mMovie.GetPath("missing.mkv")));
        EXPECT_NE(decoder.GetError().find("cannot open"), std::string::npos);
        // After a failed Open the answer is an error, not the end of a movie.
        EXPECT_EQ(decoder.DecodeNextFrame(), MovieDecodeResult::eError);
    }
    { // A protocol a movie may not use.
        // The path inside the address is the valid clip, so the refusal is due to the protocol and
        // not to a missing file.
        EXPECT_FALSE(decoder.Open("subfile,,start,0,end,0,,:" + mPath));
        EXPECT_FALSE(decoder.IsOpen());
    }
    std::ifstream in(mPath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string damaged = mMovie.GetPath("damaged.mkv");
    { // Only the first bytes of the header.
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before Open reads it.
        std::ofstream(damaged, std::ios::binary).write(bytes.data(), 24);
        EXPECT_FALSE(decoder.Open(damaged));
        EXPECT_FALSE(decoder.GetError().empty());
    }
    { // The header intact, the frames overwritten: decoding ends or fails, never crashes.
        std::vector<char> broken = bytes;
        // The first third is kept and the rest replaced by a repeatable pattern, so each run meets
        // the same damage.
        for (size_t i = broken.size() / 3; i < broken.size(); ++i)
            broken[i] = static_cast<char>(i * 37);
        std::ofstream(damaged, std::ios::binary).write(broken.data(), static_cast<std::streamsize>(broken.size()));
        // Either result of Open is accepted; the loop matters only if the damaged file still
        // opens.
        if (decoder.Open(damaged)) {
            MovieDecodeResult result = MovieDecodeResult::eFrame;
            int frames = 0;
            // The bound allows nine calls, one more than the clip has frames, so a decoder that
            // never stops cannot hang the test.
            while (result == MovieDecodeResult::eFrame && frames <= kFrames)
                result = decoder.DecodeNextFrame(), ++frames;
            EXPECT_LE(frames, kFrames + 1);
            // If all eight frames still decode, the ninth call has to report the end or an error.
            EXPECT_NE(result, MovieDecodeResult::eFrame);
        }
    }
}

}  // namespace
