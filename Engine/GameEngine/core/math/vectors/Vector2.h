/*
 * A plain value type usable in constant expressions: its arithmetic returns new vectors and leaves
 * the operands unchanged, and equality compares components exactly, without a tolerance.
 */
#pragma once
// Two-component float vector (screen positions, sizes, texture coordinates).

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x, float y) : x(x), y(y) {}

    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vector2&) const = default;
};
