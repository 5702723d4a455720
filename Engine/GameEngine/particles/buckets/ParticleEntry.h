#pragma once
// ParticleBucketImpl<N>::ParticleEntry: one live particle of a bucket whose five-bit attribute
// mask is N, held by value in the bucket's DCArray. Bits 1 (facing direction) and 2 (3D
// orientation) choose one of four layouts; bit 0 (properties animated on the processor) makes
// mPropertyAnimation an integer index instead of a texture row coordinate; bits 3 and 4 change
// nothing here.
//
//   2D plain (bits 1, 2 clear)    head, mPropertyAnimation, mRotation, mRotationSpeed
//   2D facing (bit 1)             head, mPropertyAnimation, mScaleBySpeed, mRotation, mRotationSpeed
//   3D (bit 2)                    head, mPropertyAnimation, mOrientation, mOrientation2, mAngularVelocity
//   3D facing (bits 1 and 2)      head, mPropertyAnimation, mScaleBySpeed, mOrientation, mOrientation2,
//                                 mAngularVelocity
//
// In the 3D layouts the property animation, the scale by speed and both quaternions start on a
// 16-byte boundary. The default entry has no state, colour (0, 0, 0, 1), identity quaternions
// and zero everywhere else.
//
// mpEmitterState is the only member that owns anything: a counted reference to the state of
// the emitter that spawned the particle. Entries are copied, never moved: a copy takes its own
// reference, and an assignment takes the new reference before it drops the old one, so
// assigning an entry to itself, or relocating the only entries of a state, never destroys the
// state.
#include <cstdint>
#include <type_traits>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "particles/emitter/ParticleEmitterState.h"

// The members every layout starts with.
struct ParticleEntryHead {
    ParticleEntryHead() = default;
    ParticleEntryHead(const ParticleEntryHead&) = default;
    ParticleEntryHead& operator=(const ParticleEntryHead&) = default;

    Ptr<ParticleEmitterState> mpEmitterState;
    Color mColor{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 mPosition;
    Vector3 mVelocity;
    Vector2 mScale;  // half-width and half-height
    float mRadius = 0.0f;
    float mBounce = 0.0f;
    float mLifetime = 0.0f;
    float mSpriteAnimationRate = 0.0f;
    float mAge = 0.0f;
    float mTwist = 0.0f;
    float mTwistSpeed = 0.0f;
    int32_t mSpriteAnimation = 0;  // >= 0: sprite animation index; < 0: fixed frame -(value + 1)
};

// The members after the head, by layout; Row is the type of mPropertyAnimation.
template <class Row, bool Facing, bool Oriented>
struct ParticleEntryTail;

// Padding is spelt out as reserved members (always zero), so that an entry has no byte that a
// copy leaves undefined: entries compare byte for byte.
template <class Row>
struct ParticleEntryTail<Row, false, false> : ParticleEntryHead {
    Row mPropertyAnimation = 0;
    float mRotation = 0.0f;
    float mRotationSpeed = 0.0f;
    uint32_t mReserved = 0;
};

template <class Row>
struct ParticleEntryTail<Row, true, false> : ParticleEntryHead {
    Row mPropertyAnimation = 0;
    float mScaleBySpeed = 0.0f;
    float mRotation = 0.0f;
    float mRotationSpeed = 0.0f;
};

template <class Row>
struct ParticleEntryTail<Row, false, true> : ParticleEntryHead {
    uint32_t mReserved0[2] = {};
    alignas(16) Row mPropertyAnimation = 0;
    uint32_t mReserved1[3] = {};
    alignas(16) Quaternion mOrientation;
    alignas(16) Quaternion mOrientation2;
    Vector3 mAngularVelocity;
    uint32_t mReserved2 = 0;
};

template <class Row>
struct ParticleEntryTail<Row, true, true> : ParticleEntryHead {
    uint32_t mReserved0[2] = {};
    alignas(16) Row mPropertyAnimation = 0;
    uint32_t mReserved1[3] = {};
    alignas(16) float mScaleBySpeed = 0.0f;
    uint32_t mReserved2[3] = {};
    alignas(16) Quaternion mOrientation;
    alignas(16) Quaternion mOrientation2;
    Vector3 mAngularVelocity;
    uint32_t mReserved3 = 0;
};

// The entry of mask N. Copy construction and assignment are the members' (one reference per
// copy); no move is declared, so relocations copy as well.
template <int N>
struct ParticleEntryLayout
    : ParticleEntryTail<std::conditional_t<(N & 1) != 0, int32_t, float>, (N & 2) != 0, (N & 4) != 0> {
    static_assert(N >= 0 && N < 32, "the attribute mask has five bits");
    static constexpr bool kIntegerAnimation = (N & 1) != 0;
    static constexpr bool kFacing = (N & 2) != 0;
    static constexpr bool kOriented = (N & 4) != 0;

    ParticleEntryLayout() = default;
    ParticleEntryLayout(const ParticleEntryLayout&) = default;
    ParticleEntryLayout& operator=(const ParticleEntryLayout&) = default;
    ~ParticleEntryLayout() = default;
};

static_assert(sizeof(ParticleEntryHead) == 88);
static_assert(sizeof(ParticleEntryLayout<0>) == 104 && sizeof(ParticleEntryLayout<2>) == 104);
static_assert(sizeof(ParticleEntryLayout<4>) == 160 && sizeof(ParticleEntryLayout<6>) == 176);

// The bucket family of mask N (particles/buckets/ParticleBucketImpl.h) names its entries
// ParticleBucketImpl<N>::ParticleEntry.
template <int N>
class ParticleBucketImpl;

// A particle array's new slots are default entries: an unconstructed state reference would be
// released as garbage.
template <int N>
struct DCArrayConstructsAllocatedSlots<ParticleEntryLayout<N>> : std::true_type {};

// "struct ParticleBucketImpl<N>::ParticleEntry"
template <int N>
struct MetaTypeName<ParticleEntryLayout<N>> {
    static constexpr auto kText =
        MetaNameNested("struct ", MetaNameTemplate("class ParticleBucketImpl", MetaNameNumber<N>()), "::ParticleEntry");
};
