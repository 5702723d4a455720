// The pose blend's slerp (PoseSlerpKernels) against Quaternion::Slerp, which it stands in for
// on the skeleton-pose path: within a stated bound of each component once both are
// normalised, on unit rotations of every kind of pair; the same bits where no series is
// involved (the linear weights near a zero angle, rotations longer than 1, non-numbers); and
// the SSE2 kernels the same bits as the scalar ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "animation/PoseSlerpKernels.h"

namespace pose_slerp_kernels_test {

namespace {

// The largest difference of a component allowed between the normalised blends (a little
// above the largest seen, 1.8e-7, over these cases).
constexpr float kBound = 2.5e-7f;

using Random = std::mt19937;

Quaternion Unit(Quaternion q) {
    q.Normalize();
    return q;
}

Quaternion RandomUnit(Random& random) {
    std::normal_distribution<float> normal;
    return Unit(Quaternion(normal(random), normal(random), normal(random), normal(random)));
}

// `q` moved by up to `size` in each component, normalised.
Quaternion Nudged(const Quaternion& q, float size, Random& random) {
    std::uniform_real_distribution<float> nudge(-size, size);
    return Unit(Quaternion(q.x + nudge(random), q.y + nudge(random), q.z + nudge(random), q.w + nudge(random)));
}

Quaternion Negated(const Quaternion& q) { return Quaternion(-q.x, -q.y, -q.z, -q.w); }

float LargestDifference(const Quaternion& a, const Quaternion& b) {
    return std::fmax(std::fmax(std::fabs(a.x - b.x), std::fabs(a.y - b.y)),
                     std::fmax(std::fabs(a.z - b.z), std::fabs(a.w - b.w)));
}

bool SameBits(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

Quaternion ScalarSlerp(const Quaternion& from, const Quaternion& to, float t) {
    Quaternion out;
    QuatSlerp(from, to, t, out);
    return out;
}

struct PairKind {
    const char* mName;
    std::function<Quaternion(const Quaternion&, Random&)> mMakeTo;  // the second rotation from the first
};

}  // namespace

TEST(PoseSlerpKernels, StaysWithinTheBoundOfQuaternionSlerp) {
    const PairKind kinds[] = {
        {"any two", [](const Quaternion&, Random& r) { return RandomUnit(r); }},
        {"equal", [](const Quaternion& a, Random&) { return a; }},
        {"opposite", [](const Quaternion& a, Random&) { return Negated(a); }},
        {"a small angle apart", [](const Quaternion& a, Random& r) { return Nudged(a, 5e-3f, r); }},
        {"about the linear threshold apart", [](const Quaternion& a, Random& r) { return Nudged(a, 1.5e-3f, r); }},
        {"very close (linear weights)", [](const Quaternion& a, Random& r) { return Nudged(a, 1e-5f, r); }},
        {"a tenth apart", [](const Quaternion& a, Random& r) { return Nudged(a, 0.1f, r); }},
        {"across the hemisphere", [](const Quaternion& a, Random& r) { return Negated(Nudged(a, 0.3f, r)); }},
        {"nearly opposite", [](const Quaternion& a, Random& r) { return Negated(Nudged(a, 1e-3f, r)); }},
        {"at right angles", [](const Quaternion& a, Random&) { return Quaternion(-a.y, a.x, -a.w, a.z); }},
    };
    Random random(41);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    for (const PairKind& kind : kinds) {
        SCOPED_TRACE(kind.mName);
        float largest = 0.0f;
        for (int i = 0; i < 1500; ++i) {
            const Quaternion from = RandomUnit(random);
            const Quaternion to = kind.mMakeTo(from, random);
            const float t = i % 5 == 0 ? 0.0f : (i % 5 == 1 ? 1.0f : fraction(random));
            const float difference = LargestDifference(Unit(PoseSlerp(from, to, t)), Unit(ScalarSlerp(from, to, t)));
            largest = std::fmax(largest, difference);
        }
        EXPECT_LE(largest, kBound);
    }
}

TEST(PoseSlerpKernels, LinearWeightsGiveQuaternionSlerpsBits) {
    Random random(43);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    std::uniform_real_distribution<float> component(-2.0f, 2.0f);
    for (int i = 0; i < 2000; ++i) {
        const float t = fraction(random);
        const Quaternion from = RandomUnit(random);
        { // Within 1e-6 of a zero angle (the same rotation or its negation, or a hair apart).
          const Quaternion near = i % 3 == 0 ? from : (i % 3 == 1 ? Negated(from) : Nudged(from, 1e-7f, random));
          const Quaternion a = PoseSlerp(from, near, t), b = ScalarSlerp(from, near, t);
          EXPECT_TRUE(SameBits(&a, &b, sizeof a)) << i; }
        { // Longer than unit rotations whose dot product passes 1.
          const Quaternion big(component(random) * 4.0f, 3.0f, 3.0f, 3.0f);
          const Quaternion bigger(big.x, 3.5f, 3.5f, 3.5f);
          const Quaternion a = PoseSlerp(big, bigger, t), b = ScalarSlerp(big, bigger, t);
          EXPECT_TRUE(SameBits(&a, &b, sizeof a)) << i; }
    }
    { // A non-number stays one (and normalises to the identity).
      const float nan = std::numeric_limits<float>::quiet_NaN();
      Quaternion q = PoseSlerp(Quaternion(nan, 0, 0, 1), Quaternion::kIdentity, 0.5f);
      EXPECT_TRUE(std::isnan(q.x));
      q.Normalize();
      EXPECT_EQ(q, Quaternion::kIdentity); }
}

TEST(PoseSlerpKernels, SeriesStayWithinAFewUlp) {
    using Kernels = PoseSlerpKernels<ScalarFloat4>;
    float acosError = 0.0f, sinError = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        const float x = static_cast<float>(i) / 100000.0f;
        const double acos = std::acos(static_cast<double>(x));
        const double acosGot = Kernels::Acos(ScalarFloat4::Set1(x)).v[0];
        acosError = std::fmax(acosError, static_cast<float>(std::fabs(acosGot - acos) / acos));
        const float y = x * 1.5707964f;
        const double sin = std::sin(static_cast<double>(y));
        const double sinGot = Kernels::Sin(ScalarFloat4::Set1(y)).v[0];
        if (y > 0.0f)
            sinError = std::fmax(sinError, static_cast<float>(std::fabs(sinGot - sin) / sin));
    }
    EXPECT_LE(acosError, 3e-7f);  // a little over 2 ulp of the angle
    EXPECT_LE(sinError, 2e-7f);
    EXPECT_EQ(Kernels::Sin(ScalarFloat4::Set1(0.0f)).v[0], 0.0f);
}

TEST(PoseSlerpKernels, VectorAndScalarKernelsAgreeBitForBit) {
    using Vector = PoseSlerpKernels<Sse2Float4>;
    using Scalar = PoseSlerpKernels<ScalarFloat4>;
    Random random(47);
    std::uniform_real_distribution<float> component(-1.5f, 1.5f);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int round = 0; round < 500; ++round) {
        // Four lanes of all kinds: random transforms (rotations of any length), a rotation and
        // its neighbour, a rotation and its negation, a non-number, a rotation too short to
        // normalise.
        Transform from[4], to[4];
        for (int k = 0; k < 4; ++k) {
            from[k] = Transform(Quaternion(component(random), component(random), component(random), component(random)),
                                Vector3(component(random), component(random), component(random)));
            to[k] = Transform(Quaternion(component(random), component(random), component(random), component(random)),
                              Vector3(component(random), component(random), component(random)));
        }
        const int kind = round % 5;
        if (kind == 1)
            to[1].mRot = Nudged(Unit(from[1].mRot), 1e-4f, random);
        if (kind == 2)
            to[2].mRot = Negated(from[2].mRot);
        if (kind == 3)
            from[3].mRot.y = nan;
        if (kind == 4)
            to[0].mRot = from[0].mRot = Quaternion(1e-12f, 0, 0, 0);
        const float t = fraction(random);
        const float sign = round % 2 == 0 ? 1.0f : -1.0f;
        const Transform* fromLanes[4] = {&from[0], &from[1], &from[2], &from[3]};
        const Transform* toLanes[4] = {&to[0], &to[1], &to[2], &to[3]};

        Sse2Float4::F va[7], vb[7], vOut[7];
        Vector::Load(fromLanes, va);
        Vector::Load(toLanes, vb);
        Vector::Blend(va, vb, Sse2Float4::Set1(t), vOut);
        Vector::NormalizeAndMirror(vOut, sign);
        ScalarFloat4::F sa[7], sb[7], sOut[7];
        Scalar::Load(fromLanes, sa);
        Scalar::Load(toLanes, sb);
        Scalar::Blend(sa, sb, ScalarFloat4::Set1(t), sOut);
        Scalar::NormalizeAndMirror(sOut, sign);

        Transform vector[4], scalar[4];
        Transform* vectorLanes[4] = {&vector[0], &vector[1], &vector[2], &vector[3]};
        Transform* scalarLanes[4] = {&scalar[0], &scalar[1], &scalar[2], &scalar[3]};
        Vector::Store(vOut, vectorLanes);
        Scalar::Store(sOut, scalarLanes);
        EXPECT_TRUE(SameBits(vector, scalar, sizeof vector)) << round;
        // Loads and stores only move the lanes.
        Transform copied[4];
        Transform* copiedLanes[4] = {&copied[0], &copied[1], &copied[2], &copied[3]};
        Vector::Load(fromLanes, va);
        Vector::Store(va, copiedLanes);
        EXPECT_TRUE(SameBits(copied, from, sizeof copied)) << round;
    }
}

}  // namespace pose_slerp_kernels_test
