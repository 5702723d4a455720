#pragma once
// Small numeric routines shared by the lighting set-up, the animation code, the particle code
// and the vertex packing: integer powers, root finding, dequantisation, spherical directions
// and the float-to-half conversion. Plain functions without state.
#include <cstdint>

#include "core/math/vectors/Vector3.h"

// x to the integer power n by repeated squaring over the bits of |n| (starting from 1); a
// negative n gives the reciprocal; n = 0 gives 1.
float PowInt(float x, int32_t n);

// The two roots of a x^2 + b x + c = 0 in the stable form: x1 = q / a, x2 = c / q with
// q = -(b + sign(b) sqrt(D)) / 2 (a zero b takes the positive sign). False, outputs untouched,
// when the discriminant D is not above 0 (a double root counts as none). With a = 0, x1 is
// not finite.
bool SolveQuadratic(float a, float b, float c, float& x1, float& x2);

// The real roots of d x^3 + c x^2 + b x + a = 0 by Cardano's method (the trigonometric form
// for three real roots): returns the count (1, 2 for a double root, or 3) and writes the roots
// to x1..x3, 0 beyond the count. A discriminant of magnitude below 1e-6 counts as zero. d must
// not be 0 (the roots are then not numbers).
int32_t SolveCubic(float a, float b, float c, float d, float& x1, float& x2, float& x3);

// The low `bits` bits of `value` mapped linearly onto lo..hi (swapped when lo > hi), clamped
// to that range. Bit counts outside 1..32 count as 32.
float DequantizeFloat(uint32_t value, uint32_t bits, float lo, float hi);

// (cos azimuth sin polar, sin azimuth sin polar, cos polar).
Vector3 DirectionFromSpherical(float azimuth, float polar);

// IEEE 754 binary16 of `value` (the packed 16-bit float form of light and vertex data). The
// sign is kept; magnitudes above 65504 give infinity (0x7C00), a NaN 0x7FFF; magnitudes below
// 2^-14 become denormals; rounding is to nearest, ties to even.
uint16_t FloatToHalf(float value);
// The float of an IEEE 754 binary16 `half`, exactly (denormals, infinities and NaNs kept).
float HalfToFloat(uint16_t half);
