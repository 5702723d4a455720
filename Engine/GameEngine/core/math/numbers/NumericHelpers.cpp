/*
 * Evaluates closed formulas on floats and guards the steps where the arithmetic would break down:
 * cancellation between near-equal terms, an acos argument rounded out of range, and shifts as wide
 * as the word. Each function depends on its arguments alone. The root finders hand their results
 * back through references, and the half conversions work on the float's bit pattern, copied with
 * memcpy.
 */
#include "core/math/numbers/NumericHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

float PowInt(float x, int32_t n) {
    // The magnitude in 64 bits: the lowest int32 has no positive twin.
    uint64_t bits = n < 0 ? uint64_t(-int64_t(n)) : uint64_t(n);
    float result = 1.0f;
    float square = x;
    while (bits != 0) {
        // For n = 5, binary 101, the factors x and x^4 are multiplied in and the x^2 between them
        // is skipped.
        if ((bits & 1u) != 0)
            result *= square;
        square *= square;
        bits >>= 1;
    }
    return n < 0 ? 1.0f / result : result;
}

bool SolveQuadratic(float a, float b, float c, float& x1, float& x2) {
    const float discriminant = b * b - 4.0f * a * c;
    if (!(discriminant > 0.0f))
        return false;
    // Giving the root the sign of b makes the two terms add up instead of cancelling, and with a
    // positive discriminant it keeps q away from 0 for the division below. For x^2 - 3x + 2 the
    // sign is -1, q is 2, and the roots are 2 and 1.
    const float sign = b >= 0.0f ? 1.0f : -1.0f;
    const float q = -0.5f * (b + sign * std::sqrt(discriminant));
    x1 = q / a;
    x2 = c / q;
    return true;
}

namespace {

constexpr float kOneThird = 0.33333334f;
constexpr float kThirdOfPi = 1.0471976f;

// The real cube root with the sign of x.
float SignedCubeRoot(float x) {
    return x < 0.0f ? -std::pow(-x, kOneThird) : std::pow(x, kOneThird);
}

}  // namespace

int32_t SolveCubic(float a, float b, float c, float d, float& x1, float& x2, float& x3) {
    const float c1 = c / d, b1 = b / d, a1 = a / d;
    const float shift = c1 / 3.0f;
    // Half the depressed constant term, and a third of the depressed linear term.
    const float f = (2.0f / 27.0f) * c1 * c1 * c1 * 0.5f - (b1 * c1 / 3.0f) * 0.5f + a1 * 0.5f;
    const float g = b1 / 3.0f - c1 * c1 / 9.0f;
    // With x = t - shift the equation becomes t^3 + 3g t + 2f = 0. A positive h means one real
    // root, a negative h three, and an h near 0 a repeated one: x^3 - 3x + 2 gives f = 1, g = -1,
    // h = 0 and the roots -2 and 1.
    const float h = f * f + g * g * g;
    float t[3] = {0.0f, 0.0f, 0.0f};
    int32_t count = 1;
    if (std::fabs(h) >= 1e-6f) {
        if (h >= 0.0f) {
            // Both terms are non-negative, so nothing cancels and m stays above 0 for the
            // division.
            const float m = std::pow(std::sqrt(h) + std::fabs(f), kOneThird);
            t[0] = f > 0.0f ? g / m - m : m - g / m;
        } else {
            // The quotient is within -1..1 in exact arithmetic; rounding may step past it.
            const float cosine = std::clamp(-f / std::sqrt(-g * g * g), -1.0f, 1.0f);
            const float phi = std::acos(cosine) / 3.0f;
            const float r = 2.0f * std::sqrt(-g);
            t[0] = r * std::cos(phi);
            t[1] = -r * std::cos(phi + kThirdOfPi);
            t[2] = -r * std::cos(phi - kThirdOfPi);
            count = 3;
        }
    } else if (std::fabs(f) >= 1e-6f) {
        const float m = SignedCubeRoot(-f);
        t[0] = 2.0f * m;
        t[1] = -m;
        count = 2;
    }
    float* out[3] = {&x1, &x2, &x3};
    for (int32_t i = 0; i < 3; ++i)
        *out[i] = i < count ? t[i] - shift : 0.0f;
    return count;
}

float DequantizeFloat(uint32_t value, uint32_t bits, float lo, float hi) {
    if (lo > hi)
        std::swap(lo, hi);
    // Shifting a 32-bit value by 32 is undefined, so the full mask needs its own branch.
    const uint32_t mask = bits == 0 || bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    const float r = static_cast<float>(value & mask) * (hi - lo) / static_cast<float>(mask) + lo;
    return std::clamp(r, lo, hi);
}

Vector3 DirectionFromSpherical(float azimuth, float polar) {
    const float s = std::sin(polar);
    return {std::cos(azimuth) * s, std::sin(azimuth) * s, std::cos(polar)};
}

uint16_t FloatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t sign = (bits >> 16) & 0x8000u;
    uint32_t v = bits & 0x7FFFFFFFu;
    if (v > 0x477FE000u)
        return static_cast<uint16_t>(sign | (v > 0x7F800000u ? 0x7FFFu : 0x7C00u));
    if (v < 0x38800000u) {
        // A denormal half: the mantissa with its implicit bit, shifted by the missing exponent.
        const uint32_t shift = 113u - (v >> 23);
        v = shift < 32u ? ((v & 0x7FFFFFu) | 0x800000u) >> shift : 0u;
    } else {
        v -= 0x38000000u;
    }
    // The 13 dropped bits are exactly half at 0x1000. Adding 0xFFF carries only above half, and
    // the extra lowest kept bit makes a tie carry when that bit is odd. A carry out of the
    // mantissa correctly raises the exponent.
    v = (v + 0xFFFu + ((v >> 13) & 1u)) >> 13;
    return static_cast<uint16_t>(sign | (v & 0x7FFFu));
}

float HalfToFloat(uint16_t half) {
    const uint32_t sign = (half & 0x8000u) << 16, exponent = (half >> 10) & 0x1Fu, mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {  // a denormal: 2^-24 steps
            const float value = float(mantissa) * (1.0f / 16777216.0f);
            std::memcpy(&bits, &value, 4);
            bits |= sign;
        }
    } else if (exponent == 31) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
