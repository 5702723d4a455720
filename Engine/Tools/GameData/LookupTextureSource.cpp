/*
 * Parses a few statements into a kind, a size and a seed, then fills a single RGBA8 mip level with
 * either generator noise or a map from directions to tetrahedral faces. Statements may come in any
 * order and a later one replaces an earlier one, because the kind and size are checked only after
 * the last line. The pixels grow in a local buffer and reach the texture at the very end, so a
 * refused source leaves the texture untouched.
 */
#include "LookupTextureSource.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "render/mesh/texture/K3Texture.h"

namespace {

constexpr int32_t kSurfaceRGBA8 = 10;
constexpr int32_t kLargestLookupSide = 1024;

// The inner normals of each tetrahedral face's three clip planes through the light (the
// shaders' face planes): a direction belongs to the face whose three planes it lies inside.
constexpr float kFacePlanes[12][3] = {
    {0.0f, -0.034773f, 0.999395f},      {-0.475109f, -0.706679f, 0.524286f}, {0.475109f, -0.706679f, 0.524286f},
    {0.0f, -0.034773f, -0.999395f},     {0.475109f, -0.706679f, -0.524286f}, {-0.475109f, -0.706679f, -0.524286f},
    {-0.524286f, 0.706679f, -0.475109f}, {-0.524286f, 0.706679f, 0.475109f}, {-0.999395f, 0.034773f, 0.0f},
    {0.524286f, 0.706679f, -0.475109f},  {0.999395f, 0.034773f, 0.0f},       {0.524286f, 0.706679f, 0.475109f}};

// The face a direction falls in; the nearest by its worst plane where rounding leaves none.
int32_t FaceOf(const float d[3]) {
    // Each face scores its smallest plane product and the largest score wins. For (0, 0, 1) face 0
    // scores 0.524 and the others are negative. For (0, 1, 0) faces 2 and 3 tie at 0.0348, and the
    // strict comparison keeps the lower index.
    int32_t best = 0;
    float bestWorst = -1e30f;
    for (int32_t f = 0; f < 4; ++f) {
        float worst = 1e30f;
        for (int32_t p = 0; p < 3; ++p) {
            const float* n = kFacePlanes[3 * f + p];
            worst = std::fmin(worst, n[0] * d[0] + n[1] * d[1] + n[2] * d[2]);
        }
        if (worst > bestWorst) {
            bestWorst = worst;
            best = f;
        }
    }
    return best;
}

// Maps -1..1 to 0..255, rounding to nearest: -1 gives 0, 0 gives 128, and 1 reaches 255.5 and is
// clamped, since converting an out-of-range float to a byte is undefined.
uint8_t UnitByte(float v) {
    const float scaled = (v * 0.5f + 0.5f) * 255.0f + 0.5f;
    return uint8_t(scaled < 0.0f ? 0.0f : (scaled > 255.0f ? 255.0f : scaled));
}

}  // namespace

bool BuildLookupTextureFromText(const std::string& text, const std::string& name, K3Texture& texture,
                                std::string* pError) {
    std::istringstream lines(text);
    std::string line, kind;
    // The zero sizes make a source without a size statement fail the range check below. The seed
    // is 64 bits wide so that its upper limit can be tested before it is narrowed.
    int64_t width = 0, height = 0, seed = 0x9E3779B9;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        // Stays false for an unknown word too, so that bad values, unknown statements and leftover
        // words share one error.
        bool ok = false;
        if (word == "kind")
            ok = static_cast<bool>(words >> kind) && (kind == "random" || kind == "tetrahedral");
        else if (word == "size")
            ok = static_cast<bool>(words >> width >> height);
        else if (word == "seed")
            ok = static_cast<bool>(words >> seed) && seed > 0 && seed <= 0xFFFFFFFFll;
        std::string rest;
        if (!ok || (words >> rest)) {
            *pError = "line " + std::to_string(lineNumber) + ": not a lookup statement: " + line;
            return false;
        }
    }
    if (kind.empty()) {
        *pError = "no \"kind random\" or \"kind tetrahedral\"";
        return false;
    }
    // This bound also keeps the buffer within 4 MiB, so the 32-bit pitch and size further down
    // cannot overflow.
    if (width < 1 || height < 1 || width > kLargestLookupSide || height > kLargestLookupSide) {
        *pError = "a size of " + std::to_string(width) + " x " + std::to_string(height) + " (1 to 1024 a side)";
        return false;
    }
    std::vector<uint8_t> pixels(size_t(width * height * 4));
    if (kind == "random") {
        // Must not be 0: the shifts and xors would then yield 0 forever, which is why the parser
        // refuses a zero seed.
        uint32_t state = uint32_t(seed);
        for (uint8_t& byte : pixels) {
            state ^= state << 13;  // xorshift32: the same bytes on every machine
            state ^= state >> 17;
            state ^= state << 5;
            byte = uint8_t(state >> 24);
        }
    } else {
        for (int64_t y = 0; y < height; ++y) {
            for (int64_t x = 0; x < width; ++x) {
                // Octahedral mapping: the texel's centre in -1..1 folded onto the unit sphere.
                float u = (float(x) + 0.5f) / float(width) * 2.0f - 1.0f;
                float v = (float(y) + 0.5f) / float(height) * 2.0f - 1.0f;
                float d[3] = {u, v, 1.0f - std::fabs(u) - std::fabs(v)};
                // Past |u| + |v| = 1 the corners fold over to the lower half: u = v = 0.75 gives
                // (0.25, 0.25, -0.5).
                if (d[2] < 0.0f) {
                    d[0] = (1.0f - std::fabs(v)) * (u < 0.0f ? -1.0f : 1.0f);
                    d[1] = (1.0f - std::fabs(u)) * (v < 0.0f ? -1.0f : 1.0f);
                }
                // Never zero: the absolute components sum to 1 on both halves, so the length is at
                // least about 0.577.
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                for (float& c : d)
                    c /= length;
                uint8_t* texel = &pixels[size_t((y * width + x) * 4)];
                texel[0] = uint8_t(FaceOf(d) * 85);
                texel[1] = UnitByte(d[0]);
                texel[2] = UnitByte(d[1]);
                texel[3] = 255;
            }
        }
    }
    const int32_t pitch = int32_t(width) * 4;
    const int32_t size = pitch * int32_t(height);
    texture.mName = String(name.c_str());
    texture.mWidth = uint32_t(width);
    texture.mHeight = uint32_t(height);
    texture.mNumMipLevels = 1;
    texture.mSurfaceFormat = kSurfaceRGBA8;
    texture.mSurfaceGamma = eSurfaceGamma_Linear;
    texture.mAlphaMode = 0;  // data, not a picture: no blending
    texture.mRegionHeaders.AddElement({0, 0, 1, size, pitch, size});
    texture.mPendingPixelData = std::move(pixels);
    return true;
}
