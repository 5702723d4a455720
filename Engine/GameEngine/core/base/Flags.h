#pragma once
// A 32-bit flag word, described to the meta system as its own type so that stored data and
// property values can tell it from a plain number.
#include <cstdint>

struct Flags {
    int32_t mFlags = 0;

    constexpr Flags() = default;
    constexpr explicit Flags(int32_t flags) : mFlags(flags) {}

    constexpr bool Test(int32_t mask) const { return (mFlags & mask) != 0; }
    constexpr void Set(int32_t mask) { mFlags |= mask; }
    constexpr void Clear(int32_t mask) { mFlags &= ~mask; }
    constexpr bool operator==(const Flags&) const = default;
};
