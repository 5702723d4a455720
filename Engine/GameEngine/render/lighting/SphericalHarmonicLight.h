#pragma once
// Nine-coefficient (bands 0-2) spherical-harmonic irradiance sets of ambient and per-object
// lighting: folding a directional light into a set, with a wrap factor that softens its
// falloff (0 lambertian, 1 fully wrapped), and taking the dominant light back out.
// Coefficient order: 1; y; z; x; xy; yz; 3z^2 - 1; xz; x^2 - y^2.
#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

constexpr int kSHCoefficientCount = 9;

// Adds a light of colour `colour` (every RGBA channel, alpha included) from the unit
// `direction` (not normalised here) to the colour set `sh` (x, y, z, w = r, g, b, a).
void AddSHDirectionalLight(Vector4 (&sh)[kSHCoefficientCount], const Vector3& direction, const Color& colour, float wrap);
// The same for a scalar set and an amount.
void AddSHDirectionalLightScalar(float (&sh)[kSHCoefficientCount], const Vector3& direction, float amount, float wrap);
// The dominant direction of the set (from the luminance of its band-1 coefficients; (0, 0, 1)
// with a black colour when those are all zero) and the colour of a light from there that
// best matches the set: the set projected onto that direction's basis, times 867 / (316 pi).
void ExtractDominantSHLight(const Vector4 (&sh)[kSHCoefficientCount], Vector3& pOutDirection, Color& pOutColour);
