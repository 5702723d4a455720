#pragma once
// Colour with an intensity that may exceed 1: r, g and b scaled by `intensity`. The default
// is black at intensity 1.
#include "core/math/colour/Color.h"

struct ColorHDR {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float intensity = 1.0f;

    constexpr ColorHDR() = default;
    constexpr ColorHDR(float r, float g, float b, float intensity) : r(r), g(g), b(b), intensity(intensity) {}
    // r, g and b copied, intensity 1.
    constexpr explicit ColorHDR(const Color& color) : r(color.r), g(color.g), b(color.b), intensity(1.0f) {}

    // r, g and b each times the intensity, alpha 1.
    constexpr Color ToColor() const { return Color(r * intensity, g * intensity, b * intensity, 1.0f); }

    constexpr bool operator==(const ColorHDR&) const = default;
};
