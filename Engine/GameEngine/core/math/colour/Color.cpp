/*
 * Converts colours between gamma, linear, RGBM, XYZ and Lab forms, and adjusts or packs them, by
 * arithmetic on the four floats alone with no shared state. The power curves go through ColorPow,
 * so a negative channel does not become a not-a-number there. Lab takes two steps: SRGBToXYZ gives
 * linear values on a 0 to 100 scale, then SRGBToLab divides by the white point. DecodeRGBM undoes
 * EncodeRGBM only with the same gamma and range.
 */
#include "core/math/colour/Color.h"

#include <cmath>
#include <initializer_list>

namespace {

// A channel raised to a power; channels at or below 0 (and not-a-number) give 0, where pow
// would give a not-a-number.
float ColorPow(float channel, float exponent) {
    return channel > 0.0f ? std::pow(channel, exponent) : 0.0f;
}

float ColorSRGBToLinear100(float c) {
    // Near black the curve is a straight line, so a negative channel stays negative here. An input
    // of 0.5 takes the power branch and gives about 21.4 after the scaling.
    const float linear = c > 0.04045f ? ColorPow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
    return linear * 100.0f;
}

float ColorLabF(float t) {
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f;
}

// The low eight bits of channel * 255 truncated toward zero, without undefined conversions.
uint32_t ColorByte(float channel) {
    // Values wrap instead of saturating: 2.0 gives 510, whose low byte is 254, and -0.5 gives
    // -127, whose low byte is 129.
    const float scaled = channel * 255.0f;
    if (scaled > -2147483648.0f && scaled < 2147483648.0f)  // false for a not-a-number
        return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
    if (!std::isfinite(scaled))
        return 0;
    // Beyond int32: the low eight bits of the (whole) number, without an overflowing cast.
    return static_cast<uint32_t>(static_cast<int32_t>(std::fmod(static_cast<double>(scaled), 256.0))) & 0xFFu;
}

}  // namespace

void Color::GammaToLinear() {
    constexpr float kGamma = 2.2f;
    r = ColorPow(r, kGamma);
    g = ColorPow(g, kGamma);
    b = ColorPow(b, kGamma);
}

void Color::LinearToGamma() {
    constexpr float kInverseGamma = 0.45454544f;
    r = ColorPow(r, kInverseGamma);
    g = ColorPow(g, kInverseGamma);
    b = ColorPow(b, kInverseGamma);
}

void Color::GetGammaToLinear(const Color& in, Color& out) {
    out = in;
    out.GammaToLinear();
}

void Color::GetPow1_1(const Color& in, Color& out) {
    out = Color(ColorPow(in.r, 1.1f), ColorPow(in.g, 1.1f), ColorPow(in.b, 1.1f), in.a);
}

void Color::EncodeRGBM(const Color& in, Color& out, float gamma, float range) {
    out = Color(0.0f, 0.0f, 0.0f, 1.0f);
    // The negated comparisons turn away a not-a-number gamma or range too.
    if (!(gamma > 0.0f) || !(range > 0.0f))
        return;
    const float maximum = std::pow(range, gamma);
    float channels[3] = {in.r, in.g, in.b};
    // Starting at 1/range keeps the divisor m above 0 even for black.
    float m = 1.0f / range;
    for (float& c : channels) {
        c = std::fmin(maximum, std::fmax(0.0f, c));
        c = ColorPow(c, 1.0f / gamma) / range;
        m = std::fmax(m, c);
    }
    // Rounding down would leave m below the largest channel and push that channel past 1 in the
    // division. A largest channel of 0.5 gives m = 128/255 and a stored value of about 0.996.
    m = std::ceil(std::fmin(m, 1.0f) * 255.0f) / 255.0f;
    out = Color(channels[0] / m, channels[1] / m, channels[2] / m, m);
}

void Color::DecodeRGBM(const Color& in, Color& out, float gamma, float range) {
    out = Color(ColorPow(in.a * in.r * range, gamma), ColorPow(in.a * in.g * range, gamma),
                ColorPow(in.a * in.b * range, gamma), 1.0f);
}

void Color::SRGBToXYZ(const Color& in, Color& out) {
    const float rl = ColorSRGBToLinear100(in.r);
    const float gl = ColorSRGBToLinear100(in.g);
    const float bl = ColorSRGBToLinear100(in.b);
    out = Color(0.4124f * rl + 0.3576f * gl + 0.1805f * bl, 0.2126f * rl + 0.7152f * gl + 0.0722f * bl,
                0.0193f * rl + 0.1192f * gl + 0.9505f * bl, in.a);
}

void Color::SRGBToLab(const Color& in, Color& out) {
    Color xyz;
    SRGBToXYZ(in, xyz);
    const float fx = ColorLabF(xyz.r * 0.010521111f);
    const float fy = ColorLabF(xyz.g * 0.01f);
    const float fz = ColorLabF(xyz.b * 0.00918417f);
    out = Color(116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz), in.a);
}

void Color::Desaturate(float amount) {
    // The weights add up to 1, so the blend keeps this grey: (1, 0, 0) with amount 0.5 has grey
    // 0.3 and becomes (0.65, 0.15, 0.15).
    const float grey = 0.3f * r + 0.59f * g + 0.11f * b;
    r = grey + (r - grey) * amount;
    g = grey + (g - grey) * amount;
    b = grey + (b - grey) * amount;
}

uint32_t Color::ToRGBA8() const {
    return ColorByte(r) | ColorByte(g) << 8 | ColorByte(b) << 16 | ColorByte(a) << 24;
}

void Color::NormalizeToUnit() {
    const float largest = std::fmax(r, std::fmax(g, b));
    if (largest > 1.0f) {
        r /= largest;
        g /= largest;
        b /= largest;
    }
    a = std::fmin(a, 1.0f);
}

bool Color::IsValid() const {
    for (float c : {r, g, b, a})
        if (!std::isfinite(c) || !(std::fabs(c) < 1e30f))
            return false;
    return true;
}

void Color::MakeBroadcastSafe() {
    constexpr float kCos33 = 0.83867055f;
    constexpr float kSin33 = 0.54463905f;
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    const float u = 0.492f * (b - y);
    const float v = 0.877f * (r - y);
    float i = v * kCos33 - u * kSin33;
    float q = v * kSin33 + u * kCos33;
    const float chroma = std::sqrt(i * i + q * q);
    float excess = 0.0f;
    if (y + chroma > 1.2f)
        excess = y + chroma;
    else if (y - chroma < -0.2f)
        excess = y - chroma;
    // A grey has no chroma to give up: scaling it would divide by zero.
    if (excess == 0.0f || !(chroma > 0.0f))
        return;
    // The sign of excess tells which limit was passed, and k scales the chroma to end 0.001 inside
    // it. Yellow (1, 1, 0) has y = 0.886 and chroma of about 0.447, a peak of 1.333, so k is about
    // 0.7.
    const float k = excess > 0.0f ? (1.199f - y) / chroma : (y + 0.2f - 0.001f) / chroma;
    i *= k;
    q *= k;
    r = y + 0.956f * i + 0.62f * q;
    g = y - 0.272f * i - 0.647f * q;
    b = y - 1.108f * i + 1.705f * q;
}
