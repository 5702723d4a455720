#pragma once
// RGBA colour of four floats; the default is opaque black. With the engine's colour transfer
// helpers: gamma, RGBM, sRGB to CIE XYZ and L*a*b*, broadcast-safe limits, 8-bit packing.
#include <cstdint>

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}

    constexpr bool operator==(const Color&) const = default;
    // Channel by channel (r, g, b, a): the order of a sorted set of colours.
    constexpr bool operator<(const Color& o) const {
        if (r != o.r) return r < o.r;
        if (g != o.g) return g < o.g;
        if (b != o.b) return b < o.b;
        return a < o.a;
    }

    // Converts r, g and b from gamma space to linear space in place (each raised to the
    // power 2.2); alpha is unchanged. Channels at or below 0 become 0.
    void GammaToLinear();
    // The inverse: r, g and b raised to 0.45454544.
    void LinearToGamma();
    // Copies of `in` with r, g and b raised to 2.2 (or 1.1); a copied.
    static void GetGammaToLinear(const Color& in, Color& out);
    static void GetPow1_1(const Color& in, Color& out);

    // RGBM: r, g and b over a shared multiplier m in a (a multiple of 1/255, at least
    // 1/range), with the channels clamped to [0, range^gamma] and raised to 1/gamma first.
    // A range or gamma that is not positive gives (0, 0, 0, 1).
    static void EncodeRGBM(const Color& in, Color& out, float gamma, float range);
    // (a * channel * range)^gamma for r, g and b; a = 1.
    static void DecodeRGBM(const Color& in, Color& out, float gamma, float range);

    // CIE XYZ (0..100, D65) of an sRGB colour in r, g and b of `out`; a copied.
    static void SRGBToXYZ(const Color& in, Color& out);
    // CIE L*a*b* of an sRGB colour (white point 95.047, 100, 108.883) in r, g, b; a copied.
    static void SRGBToLab(const Color& in, Color& out);

    // Blends r, g and b toward grey (0.3 r + 0.59 g + 0.11 b): `amount` 1 keeps the colour,
    // 0 gives the grey.
    void Desaturate(float amount);
    // r in bits 0-7, g in 8-15, b in 16-23, a in 24-31, each channel times 255 truncated;
    // each field keeps the low eight bits of its integer. A channel that is not a number gives 0.
    uint32_t ToRGBA8() const;
    // Divides r, g and b by the largest of them when one exceeds 1; then caps a at 1.
    void NormalizeToUnit();
    // True when all four channels are finite and of magnitude below 1e30.
    bool IsValid() const;
    // Limits the chroma of r, g and b so that the composite signal stays within -0.2 .. 1.2;
    // a colour within the range, or a grey, is left as it is.
    void MakeBroadcastSafe();
};
