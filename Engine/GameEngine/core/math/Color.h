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
    // Channel by channel (r, g, b, a): the order of a sorted set of colours.
    constexpr bool operator<(const Color& o) const {
        if (r != o.r) return r < o.r;
        if (g != o.g) return g < o.g;
        if (b != o.b) return b < o.b;
        return a < o.a;
    }

    // Converts r, g and b from gamma space to linear space in place (each raised to the
    // power 2.2); alpha is unchanged.
    void GammaToLinear();
};
