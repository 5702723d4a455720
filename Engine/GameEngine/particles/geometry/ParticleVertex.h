#pragma once
// ParticleVertex<N>: the leading part (the "template") of one vertex of a bucket whose
// attribute mask is N, byte for byte the elements ParticleBucket declares for N up to the
// corner code: POSITION0 (position, colour correction), TANGENT0 (corner matrix), COLOR1
// (normalised age, property row, sprite frame and next frame), COLOR0 (packed colour), then
// by the bits of N NORMAL0 (velocity, scale by speed; bit 1), NORMAL1 (orientation; bit 2),
// TEXCOORD1 (strip coordinate; bit 3) and TEXCOORD2 (lighting contribution; bit 4). Bit 0
// changes only what the fill writes. Buckets that are not instanced append the corner code
// (TEXCOORD0, two floats) after each copy of the record: WriteParticleVertex does both.
//
// Every member is four bytes wide and aligned to four, so the parts follow one another
// without padding; the static_asserts below and the layout test hold that.
#include <cstdint>
#include <cstring>

#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"

// The four always-present elements: 52 bytes.
struct ParticleVertexCommon {
    Vector3 mPosition;
    float mColorCorrection = 0.0f;
    float mCornerTransform[4] = {};  // m00, m01, m10, m11: corner offset to the quad
    float mLifeFraction = 0.0f;      // age over lifespan (bit 0 clear)
    uint32_t mPropertyRow = 0;       // the entry's float row, bit for bit (bit 0 clear)
    float mFrame = 0.0f;             // first frame + position in the animation
    float mNextFrame = 0.0f;         // first frame + index of the frame after it
    uint32_t mColor = 0xFF000000u;   // red in the lowest byte
};

template <bool Facing>
struct ParticleVertexFacingPart : ParticleVertexCommon {};
template <>
struct ParticleVertexFacingPart<true> : ParticleVertexCommon {
    Vector3 mVelocity;
    float mScaleBySpeed = 0.0f;
};

template <int N, bool Oriented = (N & 4) != 0>
struct ParticleVertexOrientedPart : ParticleVertexFacingPart<(N & 2) != 0> {};
template <int N>
struct ParticleVertexOrientedPart<N, true> : ParticleVertexFacingPart<(N & 2) != 0> {
    Quaternion mOrientation{0.0f, 0.0f, 0.0f, 0.0f};
};

template <int N, bool Strip = (N & 8) != 0>
struct ParticleVertexStripPart : ParticleVertexOrientedPart<N> {};
template <int N>
struct ParticleVertexStripPart<N, true> : ParticleVertexOrientedPart<N> {
    float mStripU = 0.0f;
};

template <int N, bool Lit = (N & 16) != 0>
struct ParticleVertexLitPart : ParticleVertexStripPart<N> {};
template <int N>
struct ParticleVertexLitPart<N, true> : ParticleVertexStripPart<N> {
    float mLightingContribution = 0.0f;
};

template <int N>
struct ParticleVertex : ParticleVertexLitPart<N> {
    static_assert(N >= 0 && N < 32, "the attribute mask has five bits");
    static constexpr uint32_t kTemplateSize =
        52u + 16u * ((N >> 1) & 1) + 16u * ((N >> 2) & 1) + 4u * ((N >> 3) & 1) + 4u * ((N >> 4) & 1);
    static constexpr uint32_t kCornerSize = 8;
};

static_assert(sizeof(ParticleVertexCommon) == 52);
static_assert(sizeof(ParticleVertex<0>) == ParticleVertex<0>::kTemplateSize);
static_assert(sizeof(ParticleVertex<2>) == ParticleVertex<2>::kTemplateSize);
static_assert(sizeof(ParticleVertex<4>) == ParticleVertex<4>::kTemplateSize);
static_assert(sizeof(ParticleVertex<14>) == ParticleVertex<14>::kTemplateSize);
static_assert(sizeof(ParticleVertex<31>) == ParticleVertex<31>::kTemplateSize && sizeof(ParticleVertex<31>) == 92);

// The corner codes: the four vertices of a quad in drawing order, and the two edges of a strip
// point.
inline constexpr float kParticleQuadCorners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
inline constexpr float kParticleStripCorners[2][2] = {{0.0f, -1.0f}, {0.0f, 1.0f}};

// Copies `vertex` to `pOut` and, when `corner` is given, the corner code after it. Returns the
// bytes written (the bucket's vertex size).
template <int N>
uint32_t WriteParticleVertex(void* pOut, const ParticleVertex<N>& vertex, const float* corner) {
    auto* bytes = static_cast<unsigned char*>(pOut);
    std::memcpy(bytes, &vertex, sizeof(vertex));
    if (corner == nullptr)
        return uint32_t(sizeof(vertex));
    std::memcpy(bytes + sizeof(vertex), corner, ParticleVertex<N>::kCornerSize);
    return uint32_t(sizeof(vertex)) + ParticleVertex<N>::kCornerSize;
}
