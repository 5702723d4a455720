/*
 * Packs a point into one word and back by running the same two routines over a small layout table,
 * one table entry per format. Packing and unpacking must be given the same box, since the word
 * holds only fractions of it. Truncation means a restored coordinate lies up to one step nearer
 * the box minimum.
 */
#include "core/math/vectors/PackedVector3.h"

#include <cmath>

namespace {

struct PackedVector3Layout {
    // Each count is a power of two minus one, so it serves both as the scale of a field and as its
    // bit mask.
    uint32_t mLevels[3];
    uint32_t mShift[3];
};

constexpr PackedVector3Layout kPacked10_11_11{{1023u, 2047u, 2047u}, {0u, 10u, 21u}};
constexpr PackedVector3Layout kPacked888{{255u, 255u, 255u}, {0u, 8u, 16u}};
constexpr PackedVector3Layout kPacked565{{31u, 63u, 31u}, {0u, 5u, 11u}};

uint32_t PackedVector3Field(float v, float lo, float hi, uint32_t levels) {
    const float extent = hi - lo;
    const float unit = extent > 0.0f ? (v - lo) / extent : 0.0f;
    // For v = 0.5 in a box from 0 to 1 with 1023 levels this is trunc(511.5) = 511, which unpacks
    // to about 0.4995.
    const float scaled = std::trunc(unit * static_cast<float>(levels));
    if (!(scaled > 0.0f))
        return 0;  // below the box, or not a number
    // The top face itself (unit = 1) lands here too. The bound is tested before the conversion
    // because a float too large for uint32_t has no defined result.
    return scaled >= static_cast<float>(levels) ? levels : static_cast<uint32_t>(scaled);
}

float PackedVector3Coordinate(uint32_t field, float lo, float hi, uint32_t levels) {
    const float extent = hi - lo;
    return extent > 0.0f ? lo + static_cast<float>(field) * (1.0f / static_cast<float>(levels)) * extent : lo;
}

uint32_t PackedVector3Pack(const PackedVector3Layout& layout, const Vector3& p, const Vector3& lo, const Vector3& hi) {
    return PackedVector3Field(p.x, lo.x, hi.x, layout.mLevels[0]) << layout.mShift[0] |
           PackedVector3Field(p.y, lo.y, hi.y, layout.mLevels[1]) << layout.mShift[1] |
           PackedVector3Field(p.z, lo.z, hi.z, layout.mLevels[2]) << layout.mShift[2];
}

Vector3 PackedVector3Unpack(const PackedVector3Layout& layout, uint32_t word, const Vector3& lo, const Vector3& hi) {
    // The mask removes the higher fields that the shift leaves above this one.
    auto field = [&](int axis) { return (word >> layout.mShift[axis]) & layout.mLevels[axis]; };
    return {PackedVector3Coordinate(field(0), lo.x, hi.x, layout.mLevels[0]),
            PackedVector3Coordinate(field(1), lo.y, hi.y, layout.mLevels[1]),
            PackedVector3Coordinate(field(2), lo.z, hi.z, layout.mLevels[2])};
}

}  // namespace

uint32_t PackVector3_10_11_11(const Vector3& point, const Vector3& boxMin, const Vector3& boxMax) {
    return PackedVector3Pack(kPacked10_11_11, point, boxMin, boxMax);
}

Vector3 UnpackVector3_10_11_11(uint32_t word, const Vector3& boxMin, const Vector3& boxMax) {
    return PackedVector3Unpack(kPacked10_11_11, word, boxMin, boxMax);
}

uint32_t PackVector3_888(const Vector3& point, const Vector3& boxMin, const Vector3& boxMax) {
    return PackedVector3Pack(kPacked888, point, boxMin, boxMax);
}

Vector3 UnpackVector3_888(uint32_t word, const Vector3& boxMin, const Vector3& boxMax) {
    return PackedVector3Unpack(kPacked888, word, boxMin, boxMax);
}

uint16_t PackVector3_565(const Vector3& point, const Vector3& boxMin, const Vector3& boxMax) {
    // The highest 5/6/5 word is 31 + (63 << 5) + (31 << 11) = 65535, so the narrowing loses
    // nothing.
    return static_cast<uint16_t>(PackedVector3Pack(kPacked565, point, boxMin, boxMax));
}

Vector3 UnpackVector3_565(uint16_t word, const Vector3& boxMin, const Vector3& boxMax) {
    return PackedVector3Unpack(kPacked565, word, boxMin, boxMax);
}
