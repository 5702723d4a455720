#pragma once
// RGBA colour of four floats; the default is opaque black.

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}

    constexpr bool operator==(const Color&) const = default;

    // Converts r, g and b from gamma space to linear space in place (each raised to the
    // power 2.2); alpha is unchanged.
    void GammaToLinear();
};
