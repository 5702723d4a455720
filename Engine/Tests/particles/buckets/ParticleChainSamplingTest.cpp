// The two chain queries of a bucket, SampleNearest and GetPointAlongParticles, against
// values worked out by hand, on the three entry layouts (masks 0, 4 and 6), and the base
// class's answer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/buckets/ParticleChainSampling.h"

namespace chain_sampling_test {

constexpr Vector3 kUntouched(-7.0f, -7.0f, -7.0f);

// A bucket of mask N with particles at (i, 2i, 0) moving along `velocity(i)`.
template <int N>
std::unique_ptr<ParticleBucketImpl<N>> MakeChainBucket() {
    ParticleBucketKey key;
    key.mGeometry = (N & ParticleBucket::kMaskOriented) != 0 ? 2 : 1;  // Quad or Sprite
    key.mbFaceDirection = (N & ParticleBucket::kMaskFacing) != 0;
    key.mEnvLightGroup = -2;
    std::unique_ptr<ParticleBucketImpl<N>> bucket(static_cast<ParticleBucketImpl<N>*>(
        ParticleBucket::Create(key, nullptr, 1u << ParticleBucket::kCapVertexTextures, true)));
    EXPECT_EQ(bucket->GetAttributeMask(), N);
    return bucket;
}

template <int N>
std::unique_ptr<ParticleBucketImpl<N>> Chain(int count, Vector3 (*velocity)(int)) {
    std::unique_ptr<ParticleBucketImpl<N>> bucket = MakeChainBucket<N>();
    for (int i = 0; i < count; ++i) {
        ParticleEntryLayout<N>* entry = bucket->GetParticles().AddElement();
        entry->mPosition = Vector3(float(i), float(2 * i), 0.0f);
        entry->mVelocity = velocity(i);
    }
    return bucket;
}

Vector3 AlongX(int) { return Vector3(2.0f, 0.0f, 0.0f); }
Vector3 Turning(int i) { return i % 2 == 0 ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 1.0f, 0.0f); }
Vector3 AtRest(int) { return Vector3(); }

template <int N>
void CheckLayout() {
    {  // Empty: both false, outputs untouched.
        auto bucket = Chain<N>(0, AlongX);
        Vector3 p = kUntouched, d = kUntouched;
        EXPECT_FALSE(bucket->SampleNearest(0.5f, &p, &d));
        EXPECT_FALSE(bucket->GetPointAlongParticles(0.5f, &p, &d));
        EXPECT_EQ(p, kUntouched);
        EXPECT_EQ(d, kUntouched);
    }
    {  // One particle: nearest always it, no segment anywhere.
        auto bucket = Chain<N>(1, AlongX);
        for (float t : {0.0f, 0.5f, 1.0f}) {
            Vector3 p = kUntouched, d = kUntouched;
            EXPECT_TRUE(bucket->SampleNearest(t, &p, &d));
            EXPECT_EQ(d, Vector3(1, 0, 0));
            p = kUntouched;
            EXPECT_FALSE(bucket->GetPointAlongParticles(t, &p, &d));
            EXPECT_EQ(p, kUntouched);
        }
    }
    {  // Two particles.
        auto bucket = Chain<N>(2, Turning);
        Vector3 p, d;
        ASSERT_TRUE(bucket->GetPointAlongParticles(0.0f, &p, &d));
        EXPECT_EQ(p, Vector3(0, 0, 0));
        EXPECT_EQ(d, Vector3(1, 0, 0));
        ASSERT_TRUE(bucket->GetPointAlongParticles(0.5f, &p, &d));
        EXPECT_EQ(p, Vector3(0.5f, 1.0f, 0));
        EXPECT_FLOAT_EQ(d.x, std::sqrt(0.5f));
        EXPECT_FLOAT_EQ(d.y, std::sqrt(0.5f));
        ASSERT_TRUE(bucket->GetPointAlongParticles(0.99f, &p, &d));
        EXPECT_LT(p.x, 1.0f);
        EXPECT_TRUE(bucket->SampleNearest(0.49f, &p, &d));
        EXPECT_EQ(p, Vector3(0, 0, 0));
        EXPECT_TRUE(bucket->SampleNearest(0.5f, &p, &d));
        EXPECT_EQ(p, Vector3(1, 2, 0));
    }
    {  // Five particles: segments, nearest entries, the ends and damaged fractions.
        auto bucket = Chain<N>(5, AlongX);
        Vector3 p, d;
        ASSERT_TRUE(bucket->GetPointAlongParticles(0.6f, &p, &d));  // x = 2.4: entries 2, 3 at 0.4
        EXPECT_NEAR(p.x, 2.4f, 1e-6f);
        EXPECT_NEAR(p.y, 4.8f, 1e-6f);
        for (float t : {1.0f, -0.1f, NAN, INFINITY, 3e9f}) {
            p = d = kUntouched;
            EXPECT_FALSE(bucket->GetPointAlongParticles(t, &p, &d)) << t;
            EXPECT_EQ(p, kUntouched);
            EXPECT_EQ(d, kUntouched);
        }
        const struct {
            float mT;
            int mEntry;
        } nearest[] = {{0.375f, 2}, {0.3f, 1}, {0.0f, 0}, {1.0f, 4}, {1.5f, 4}, {-2.0f, 0}, {NAN, 0}, {INFINITY, 4}};
        for (const auto& c : nearest) {
            ASSERT_TRUE(bucket->SampleNearest(c.mT, &p, &d)) << c.mT;
            EXPECT_EQ(p, Vector3(float(c.mEntry), float(2 * c.mEntry), 0)) << c.mT;
        }
    }
    {  // At rest: zero directions, still true.
        auto bucket = Chain<N>(3, AtRest);
        Vector3 p, d = kUntouched;
        EXPECT_TRUE(bucket->GetPointAlongParticles(0.25f, &p, &d));
        EXPECT_EQ(d, Vector3());
        d = kUntouched;
        EXPECT_TRUE(bucket->SampleNearest(0.25f, &p, &d));
        EXPECT_EQ(d, Vector3());
    }
}

}  // namespace chain_sampling_test

TEST(ParticleChainSampling, EveryEntryLayout) {
    chain_sampling_test::CheckLayout<0>();
    chain_sampling_test::CheckLayout<4>();
    chain_sampling_test::CheckLayout<6>();
}

TEST(ParticleChainSampling, Directions) {
    // (0, 3, 4) is normalised; below 1e-20 squared length the velocity comes back as stored.
    EXPECT_EQ(ChainUnitDirection(Vector3(0, 3, 4)), Vector3(0, 0.6f, 0.8f));
    EXPECT_EQ(ChainUnitDirection(Vector3(1e-11f, 0, 0)), Vector3(1e-11f, 0, 0));
    // Scaled by the reciprocal of the length: 6 / sqrt(37) would end in ...869.
    EXPECT_EQ(ChainUnitDirection(Vector3(0, 1, 6)).z, 0.986393929f);
    std::unique_ptr<ParticleBucketImpl<0>> bucket = chain_sampling_test::MakeChainBucket<0>();
    bucket->GetParticles().AddElement()->mVelocity = Vector3(0, 3, 4);
    Vector3 p, d;
    ASSERT_TRUE(bucket->SampleNearest(0.0f, &p, &d));
    EXPECT_EQ(d, Vector3(0, 0.6f, 0.8f));
    // The base class holds no particles.
    const ParticleBucket& base = *bucket;
    EXPECT_TRUE(base.SampleNearest(0.0f, &p, &d));
    bucket->GetParticles().Truncate(0);
    EXPECT_FALSE(base.ParticleBucket::SampleNearest(0.0f, &p, &d));
    EXPECT_FALSE(base.ParticleBucket::GetPointAlongParticles(0.0f, &p, &d));
}
