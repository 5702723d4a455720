// Movie files of the game's archives through FFmpeg (the decoder reads them from memory): any
// bytes either open and decode into whole RGBA frames of the movie's size, end, or fail with a
// reason. A few frames are decoded, then the movie is sought back to its start and decoded once
// more.
#include <cstdlib>
#include <vector>

#include "movie/MovieDecoder.h"

namespace {

constexpr int kMovieFuzzFrames = 8;

// False once the decoder stops giving frames; a frame must fill the movie's size.
bool DecodeMovieFuzzFrame(MovieDecoder& decoder) {
    const MovieDecodeResult result = decoder.DecodeNextFrame();
    if (result == MovieDecodeResult::eError && decoder.GetError().empty())
        std::abort();  // a failure says why
    if (result != MovieDecodeResult::eFrame)
        return false;
    const size_t expected = static_cast<size_t>(decoder.GetWidth()) * static_cast<size_t>(decoder.GetHeight()) * 4;
    if (decoder.GetWidth() <= 0 || decoder.GetHeight() <= 0 || decoder.GetPixels().size() != expected)
        std::abort();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MovieDecoder decoder;
    if (!decoder.OpenBytes("fuzz.mkv", std::vector<uint8_t>(data, data + size))) {
        if (decoder.GetError().empty() || decoder.IsOpen())
            std::abort();
        return 0;
    }
    for (int frame = 0; frame < kMovieFuzzFrames && DecodeMovieFuzzFrame(decoder); ++frame) {
    }
    if (decoder.Seek(0.0))
        DecodeMovieFuzzFrame(decoder);
    decoder.Close();
    return 0;
}
