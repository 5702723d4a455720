/*
 * Converts pixel data between surface formats on the CPU, one texel at a time. Decode turns the
 * bytes of a texel into four floats in red, green, blue, alpha order, and Encode packs those into
 * the target format, so each format needs one reader and one writer rather than a routine per
 * pair. ConvertSurfaceRows steps through rows by their pitch and hands each to
 * ConvertSurfaceTexels. BytesPerTexel gives the step sizes and also decides which formats are
 * supported; nothing here keeps state between calls.
 */
#include "render/device/SurfaceConversion.h"

#include <cmath>
#include <cstring>

#include "core/math/numbers/NumericHelpers.h"
#include "render/device/SurfaceFormat.h"

namespace {

// The defaults stand for channels a format lacks: colour 0, alpha 1. An RG8 texel written as RGBA8
// thus gets blue 0 and alpha 255.
struct Texel {
    float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// Zero means the format cannot be converted. A format added here needs a case in Decode and in
// Encode too, or it reads as opaque black and leaves the output bytes unwritten.
uint32_t BytesPerTexel(int32_t format) {
    switch (format) {
        case eSurface_A8: case eSurface_L8: return 1;
        case eSurface_RGB565: case eSurface_ARGB1555: case eSurface_ARGB4: case eSurface_R16: case eSurface_RG8:
        case eSurface_AL8: case eSurface_L16: case eSurface_R16F: return 2;
        case eSurface_ARGB8: case eSurface_ARGB2101010: case eSurface_RG16: case eSurface_RGBA8: case eSurface_RG16F:
        case eSurface_R32F: return 4;
        case eSurface_ARGB16: case eSurface_RGBA16: case eSurface_RGBA16F: case eSurface_RG32F: return 8;
        case eSurface_RGBA32F: return 16;
        default: return 0;
    }
}

float Unorm(uint32_t value, uint32_t max) { return float(value) / float(max); }

// Clamps before the cast, since converting a float outside the integer's range is undefined. The
// 0.5 rounds to nearest: 0.5 with max 255 gives 127.5 + 0.5 = 128.
uint32_t ToUnorm(float value, uint32_t max) {
    if (!(value > 0.0f))  // NaN too
        return 0;
    if (value >= 1.0f)
        return max;
    return uint32_t(value * float(max) + 0.5f);
}

// Words and dwords are put together from single bytes, low byte first, so the data needs no
// alignment and the host's byte order does not matter. `i` counts words, not bytes.
uint16_t Word(const uint8_t* p, uint32_t i) { return uint16_t(p[2 * i] | (p[2 * i + 1] << 8)); }
void PutWord(uint8_t* p, uint32_t i, uint32_t v) {
    p[2 * i] = uint8_t(v);
    p[2 * i + 1] = uint8_t(v >> 8);
}
// The casts come before the shifts: a byte of 128 or more shifted by 24 would not fit a signed
// int.
uint32_t Dword(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutDword(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
float Single(const uint8_t* p, uint32_t i) {
    const uint32_t bits = Dword(p + 4 * i);
    float value;
    // Copies the bits; reading the integer through a float pointer would break the aliasing rules.
    std::memcpy(&value, &bits, 4);
    return value;
}
void PutSingle(uint8_t* p, uint32_t i, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutDword(p + 4 * i, bits);
}

Texel Decode(int32_t format, const uint8_t* p) {
    Texel t;
    float* c = t.c;
    switch (format) {
        // The bytes lie in memory as blue, green, red, alpha, hence the swapped indices; RGBA8
        // below is stored in channel order.
        case eSurface_ARGB8: c[0] = Unorm(p[2], 255); c[1] = Unorm(p[1], 255); c[2] = Unorm(p[0], 255); c[3] = Unorm(p[3], 255); break;
        case eSurface_RGBA8: for (int i = 0; i < 4; ++i) c[i] = Unorm(p[i], 255); break;
        case eSurface_RG8: c[0] = Unorm(p[0], 255); c[1] = Unorm(p[1], 255); break;
        // Only alpha is stored, so the colour stays black.
        case eSurface_A8: c[3] = Unorm(p[0], 255); break;
        case eSurface_L8: c[0] = c[1] = c[2] = Unorm(p[0], 255); break;
        case eSurface_AL8: c[0] = c[1] = c[2] = Unorm(p[0], 255); c[3] = Unorm(p[1], 255); break;
        case eSurface_L16: c[0] = c[1] = c[2] = Unorm(Word(p, 0), 65535); break;
        case eSurface_RGB565: {
            const uint32_t w = Word(p, 0);
            // Green has six bits and its own maximum: 0x07E0 gives 63 / 63 = 1, with red and blue
            // 0.
            c[0] = Unorm(w >> 11, 31); c[1] = Unorm((w >> 5) & 63, 63); c[2] = Unorm(w & 31, 31);
            break;
        }
        case eSurface_ARGB1555: {
            const uint32_t w = Word(p, 0);
            c[0] = Unorm((w >> 10) & 31, 31); c[1] = Unorm((w >> 5) & 31, 31); c[2] = Unorm(w & 31, 31); c[3] = float(w >> 15);
            break;
        }
        case eSurface_ARGB4: {
            const uint32_t w = Word(p, 0);
            c[0] = Unorm((w >> 8) & 15, 15); c[1] = Unorm((w >> 4) & 15, 15); c[2] = Unorm(w & 15, 15); c[3] = Unorm(w >> 12, 15);
            break;
        }
        case eSurface_ARGB2101010: {
            const uint32_t d = Dword(p);
            // Red sits in the lowest ten bits here, unlike in the 16-bit packed formats, where
            // blue does. The two alpha bits give 0, 1/3, 2/3 or 1.
            c[0] = Unorm(d & 1023, 1023); c[1] = Unorm((d >> 10) & 1023, 1023); c[2] = Unorm((d >> 20) & 1023, 1023);
            c[3] = Unorm(d >> 30, 3);
            break;
        }
        case eSurface_R16: c[0] = Unorm(Word(p, 0), 65535); break;
        case eSurface_RG16: c[0] = Unorm(Word(p, 0), 65535); c[1] = Unorm(Word(p, 1), 65535); break;
        // Both names share one layout, with red in the first word.
        case eSurface_ARGB16: case eSurface_RGBA16: for (uint32_t i = 0; i < 4; ++i) c[i] = Unorm(Word(p, i), 65535); break;
        case eSurface_R16F: c[0] = HalfToFloat(Word(p, 0)); break;
        case eSurface_RG16F: c[0] = HalfToFloat(Word(p, 0)); c[1] = HalfToFloat(Word(p, 1)); break;
        case eSurface_RGBA16F: for (uint32_t i = 0; i < 4; ++i) c[i] = HalfToFloat(Word(p, i)); break;
        case eSurface_R32F: c[0] = Single(p, 0); break;
        case eSurface_RG32F: c[0] = Single(p, 0); c[1] = Single(p, 1); break;
        case eSurface_RGBA32F: for (uint32_t i = 0; i < 4; ++i) c[i] = Single(p, i); break;
        default: break;
    }
    return t;
}

void Encode(int32_t format, const Texel& t, uint8_t* p) {
    const float* c = t.c;
    // Brightness for the L formats. The weights add up to 1, so white stays white; pure green in
    // L8 becomes 0.59 * 255 + 0.5, cut to 150. The R formats take the red channel alone instead.
    const float l = 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
    switch (format) {
        case eSurface_ARGB8: p[0] = uint8_t(ToUnorm(c[2], 255)); p[1] = uint8_t(ToUnorm(c[1], 255)); p[2] = uint8_t(ToUnorm(c[0], 255)); p[3] = uint8_t(ToUnorm(c[3], 255)); break;
        case eSurface_RGBA8: for (int i = 0; i < 4; ++i) p[i] = uint8_t(ToUnorm(c[i], 255)); break;
        case eSurface_RG8: p[0] = uint8_t(ToUnorm(c[0], 255)); p[1] = uint8_t(ToUnorm(c[1], 255)); break;
        case eSurface_A8: p[0] = uint8_t(ToUnorm(c[3], 255)); break;
        case eSurface_L8: p[0] = uint8_t(ToUnorm(l, 255)); break;
        case eSurface_AL8: p[0] = uint8_t(ToUnorm(l, 255)); p[1] = uint8_t(ToUnorm(c[3], 255)); break;
        case eSurface_L16: PutWord(p, 0, ToUnorm(l, 65535)); break;
        case eSurface_RGB565: PutWord(p, 0, ToUnorm(c[0], 31) << 11 | ToUnorm(c[1], 63) << 5 | ToUnorm(c[2], 31)); break;
        case eSurface_ARGB1555:
            // One alpha bit, set from 0.5 upwards: an 8-bit alpha of 128 gives 1, and 127 gives 0.
            PutWord(p, 0, ToUnorm(c[3], 1) << 15 | ToUnorm(c[0], 31) << 10 | ToUnorm(c[1], 31) << 5 | ToUnorm(c[2], 31));
            break;
        case eSurface_ARGB4:
            PutWord(p, 0, ToUnorm(c[3], 15) << 12 | ToUnorm(c[0], 15) << 8 | ToUnorm(c[1], 15) << 4 | ToUnorm(c[2], 15));
            break;
        case eSurface_ARGB2101010:
            PutDword(p, ToUnorm(c[3], 3) << 30 | ToUnorm(c[2], 1023) << 20 | ToUnorm(c[1], 1023) << 10 | ToUnorm(c[0], 1023));
            break;
        case eSurface_R16: PutWord(p, 0, ToUnorm(c[0], 65535)); break;
        case eSurface_RG16: PutWord(p, 0, ToUnorm(c[0], 65535)); PutWord(p, 1, ToUnorm(c[1], 65535)); break;
        case eSurface_ARGB16: case eSurface_RGBA16: for (uint32_t i = 0; i < 4; ++i) PutWord(p, i, ToUnorm(c[i], 65535)); break;
        // The float formats skip ToUnorm, so values below 0 or above 1 are not clamped to that
        // range.
        case eSurface_R16F: PutWord(p, 0, FloatToHalf(c[0])); break;
        case eSurface_RG16F: PutWord(p, 0, FloatToHalf(c[0])); PutWord(p, 1, FloatToHalf(c[1])); break;
        case eSurface_RGBA16F: for (uint32_t i = 0; i < 4; ++i) PutWord(p, i, FloatToHalf(c[i])); break;
        case eSurface_R32F: PutSingle(p, 0, c[0]); break;
        case eSurface_RG32F: PutSingle(p, 0, c[0]); PutSingle(p, 1, c[1]); break;
        case eSurface_RGBA32F: for (uint32_t i = 0; i < 4; ++i) PutSingle(p, i, c[i]); break;
        default: break;
    }
}

}  // namespace

// Worth asking first: ConvertSurfaceTexels returns without writing or reporting anything when
// either format is unsupported.
bool CanConvertSurfaceFormat(int32_t from, int32_t to) { return BytesPerTexel(from) != 0 && BytesPerTexel(to) != 0; }

// `count` is in texels: 16 texels from ARGB8 to RGB565 read 64 bytes and write 32. The caller
// provides buffers of those sizes.
void ConvertSurfaceTexels(int32_t from, const void* src, int32_t to, void* dst, uint32_t count) {
    const uint32_t inStep = BytesPerTexel(from), outStep = BytesPerTexel(to);
    if (inStep == 0 || outStep == 0)
        return;
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);
    if (from == to) {
        // Equal formats are copied bit for bit, with no rounding or clamping. Source and
        // destination must not overlap, as memcpy requires.
        std::memcpy(out, in, size_t(count) * inStep);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        Encode(to, Decode(from, in + size_t(i) * inStep), out + size_t(i) * outStep);
}

// Pitches are in bytes and `width` in texels. Three ARGB8 texels in a row of pitch 16 use 12
// bytes; the last 4 are skipped in the source and left untouched in a destination.
void ConvertSurfaceRows(int32_t from, const void* src, uint32_t srcPitch, int32_t to, void* dst, uint32_t dstPitch,
                        uint32_t width, uint32_t rows) {
    for (uint32_t row = 0; row < rows; ++row)
        ConvertSurfaceTexels(from, static_cast<const uint8_t*>(src) + size_t(row) * srcPitch, to,
                             static_cast<uint8_t*>(dst) + size_t(row) * dstPitch, width);
}
