// The 32 bucket classes: vertex layouts and their hashes, KillParticles, and AddParticles per
// mask group against entries worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/Ptr.h"
#include "particles/affectors/ParticleAffector.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/buckets/ParticleSpawnRecord.h"
#include "particles/properties/ParticleProperties.h"
#include "render/mesh/vertex/VertexLayoutHash.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/base/Node.h"

namespace particle_bucket_impl_test {

template <int N>
std::unique_ptr<ParticleBucketImpl<N>> Bucket(bool instanced = false) {
    return std::make_unique<ParticleBucketImpl<N>>(nullptr, instanced);
}

// The element count and vertex bytes of the family table for a non-instanced mask.
struct LayoutRow {
    uint32_t mElements;
    uint32_t mBytes;
};
LayoutRow ExpectedLayout(int32_t mask) {
    LayoutRow row{5, 60};
    if (mask & 2) { row.mElements += 1; row.mBytes += 16; }
    if (mask & 4) { row.mElements += 1; row.mBytes += 16; }
    if (mask & 8) { row.mElements += 1; row.mBytes += 4; }
    if (mask & 16) { row.mElements += 1; row.mBytes += 4; }
    return row;
}

}  // namespace particle_bucket_impl_test

TEST(ParticleBucketImpl, VertexLayoutsOfEveryMask) {
    for (int32_t mask = 0; mask < 32; ++mask) {
        std::unique_ptr<ParticleBucket> bucket(CreateParticleBucketImpl(mask, nullptr, false));
        const particle_bucket_impl_test::LayoutRow row = particle_bucket_impl_test::ExpectedLayout(mask);
        EXPECT_EQ(bucket->GetAttributeMask(), mask);
        EXPECT_EQ(bucket->GetVertexElementCount(), row.mElements) << mask;
        EXPECT_EQ(bucket->GetVertexSize(), row.mBytes) << mask;
        EXPECT_EQ(bucket->GetVertexLayoutHash(),
                  HashVertexElements(bucket->GetVertexElements(), int32_t(bucket->GetVertexElementCount())));
        // The corner comes last; free slots hold {0, -1, 0}.
        EXPECT_EQ(bucket->GetVertexElements()[row.mElements - 1], (ParticleVertexElement{2, 6, 0}));
        EXPECT_EQ(bucket->GetVertexElements()[row.mElements], (ParticleVertexElement{0, -1, 0}));
    }
    { // Mask 31, not instanced: nine elements, 100 bytes, in bit order.
      std::unique_ptr<ParticleBucket> bucket(CreateParticleBucketImpl(31, nullptr, false));
      const ParticleVertexElement expected[] = {{4, 0, 0}, {4, 2, 0}, {4, 5, 1}, {38, 5, 0}, {4, 1, 0},
                                                {4, 1, 1}, {1, 6, 1}, {1, 6, 2}, {2, 6, 0}};
      ASSERT_EQ(bucket->GetVertexElementCount(), 9u);
      EXPECT_EQ(bucket->GetVertexSize(), 100u);
      for (int i = 0; i < 9; ++i)
          EXPECT_EQ(bucket->GetVertexElements()[i], expected[i]) << i;
    }
    { // Mask 0 instanced: four elements, 52 bytes, another hash.
      std::unique_ptr<ParticleBucket> instanced(CreateParticleBucketImpl(0, nullptr, true));
      std::unique_ptr<ParticleBucket> plain(CreateParticleBucketImpl(0, nullptr, false));
      EXPECT_EQ(instanced->GetVertexElementCount(), 4u);
      EXPECT_EQ(instanced->GetVertexSize(), 52u);
      EXPECT_NE(instanced->GetVertexLayoutHash(), plain->GetVertexLayoutHash());
    }
    { // Masks 2 and 3 share their elements; 3 stores integer animation rows.
      std::unique_ptr<ParticleBucket> two(CreateParticleBucketImpl(2, nullptr, false));
      std::unique_ptr<ParticleBucket> three(CreateParticleBucketImpl(3, nullptr, false));
      EXPECT_EQ(two->GetVertexLayoutHash(), three->GetVertexLayoutHash());
      static_assert(std::is_same_v<decltype(ParticleBucketImpl<3>::ParticleEntry::mPropertyAnimation), int32_t>);
      static_assert(std::is_same_v<decltype(ParticleBucketImpl<2>::ParticleEntry::mPropertyAnimation), float>);
    }
}

TEST(ParticleBucketImpl, HashAndProjectedSizeReferenceValues) {
    EXPECT_EQ(HashVertexElements(nullptr, 0), 0x811C9DC5u);
    const uint32_t zero[3] = {0, 0, 0};
    EXPECT_EQ(HashVertexElements(zero, 1), 0x4AB0F7B7u);
    const uint32_t oneTwoThree[3] = {1, 2, 3};
    EXPECT_EQ(HashVertexElements(oneTwoThree, 1), 0x22AE7A2Bu);

    const float sixtyDegrees = float(M_PI) / 3.0f;
    EXPECT_NEAR(GetProjectedSize(0.5f, InitProjectedSize(1.0f, sixtyDegrees, 720)), 720.0f, 0.01f);
    EXPECT_EQ(GetProjectedSize(2.0f, InitProjectedSize(1.0f, sixtyDegrees, 720)), 720.0f);
    EXPECT_EQ(GetProjectedSize(0.0f, InitProjectedSize(1.0f, sixtyDegrees, 720)), 0.0f);
    EXPECT_EQ(GetProjectedSize(0.001f, InitProjectedSize(0.0f, sixtyDegrees, 720)), 720.0f);
}

namespace particle_bucket_impl_test {

// Emitter states for a test: the caller's Ptr is the only reference besides the entries.
struct States {
    Ptr<ParticleEmitterState> Make() { return Ptr<ParticleEmitterState>(ParticleEmitterState::Create()); }
};

template <int N>
void Spawn(ParticleBucketImpl<N>& bucket, ParticleEmitterState* state, int count) {
    std::vector<ParticleSpawnRecord> records(static_cast<size_t>(count));
    for (ParticleSpawnRecord& record : records)
        record.mpEmitterState = state;
    state->AddParticles(count);
    bucket.AddParticles(records.data(), count);
}

}  // namespace particle_bucket_impl_test

TEST(ParticleBucketImpl, KillParticles) {
    using particle_bucket_impl_test::Spawn;
    particle_bucket_impl_test::States states;
    Ptr<ParticleEmitterState> a = states.Make();
    Ptr<ParticleEmitterState> b = states.Make();
    Ptr<ParticleEmitterState> idle = states.Make();
    auto bucket = particle_bucket_impl_test::Bucket<0>();
    Spawn(*bucket, a.Get(), 2);
    Spawn(*bucket, b.Get(), 1);
    Spawn(*bucket, a.Get(), 3);  // three of a end the array
    bucket->AddReserved(10);
    EXPECT_EQ(a->GetRefCount(), 6);

    bucket->KillParticles(idle.Get());  // a state with no particles: nothing
    EXPECT_EQ(bucket->GetParticleCount(), 6);
    EXPECT_EQ(bucket->GetReservedCount(), 10);

    bucket->KillParticles(a.Get());
    ASSERT_EQ(bucket->GetParticleCount(), 1);
    EXPECT_EQ(bucket->GetParticles()[0].mpEmitterState.Get(), b.Get());
    EXPECT_EQ(a->GetParticleCount(), 0);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(bucket->GetReservedCount(), 5);

    // A state owning only the last entry.
    Spawn(*bucket, a.Get(), 1);
    bucket->KillParticles(a.Get());
    ASSERT_EQ(bucket->GetParticleCount(), 1);
    EXPECT_EQ(bucket->GetParticles()[0].mpEmitterState.Get(), b.Get());

    // Null kills all; the reserved count is clamped at 0: 2 reserved, 5 killed gives 0.
    Spawn(*bucket, a.Get(), 4);
    bucket->AddReserved(2 - bucket->GetReservedCount());
    bucket->KillParticles(nullptr);
    EXPECT_EQ(bucket->GetParticleCount(), 0);
    EXPECT_EQ(bucket->GetReservedCount(), 0);
    EXPECT_EQ(a->GetParticleCount(), 0);
    EXPECT_EQ(b->GetParticleCount(), 0);
    EXPECT_EQ(b->GetRefCount(), 1);
}

namespace particle_bucket_impl_test {

// A record of the given age and motion from `state`.
ParticleSpawnRecord Record(ParticleEmitterState* state, float age, const Vector3& position, const Vector3& velocity) {
    ParticleSpawnRecord record;
    record.mpEmitterState = state;
    record.mAge = age;
    record.mPosition = position;
    record.mVelocity = velocity;
    record.mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    record.mScale = Vector2(2.0f, 1.0f);
    record.mRotation = 1.0f;
    record.mRotationSpeed = 2.0f;
    record.mOrientation = Quaternion(0.0f, 0.0f, 0.0f, 2.0f);  // not normalised
    record.mOrientation2 = Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
    record.mScaleBySpeed = 0.75f;
    record.mPropertyAnimation = 3;
    record.mSpriteAnimation = -4;
    record.mLifetime = 7.0f;
    record.mBounce = 0.5f;
    return record;
}

// A bucket of mask N with sprite size (3, 3) bound to a group whose force is (0, -10, 0).
template <int N>
struct AddFixture {
    AddFixture() {
        mpNode = Node::Create();
        mpNode->AddListener(&mForce);
        // +z turned onto -y: a quarter turn about x.
        Quaternion turn;
        turn.SetEuler(float(M_PI) / 2.0f, 0.0f, 0.0f);
        mpNode->SetLocalRotation(turn);
        EnumParticleAffectorType force;
        force.mVal = EnumParticleAffectorType::eForce;
        mForce.SetType(force);
        mForce.SetEnabled(true);
        mForce.SetForceStrength(10.0f);
        mForce.Update();
        mGroup.AddAffector(&mForce);
        mGroup.Rebuild();
    }
    ~AddFixture() { mForce.Detach(); }

    std::unique_ptr<ParticleBucketImpl<N>> Make(bool withGroup) {
        struct Access : ParticleBucketImpl<N> {
            using ParticleBucketImpl<N>::ParticleBucketImpl;
            void Set(ParticleAffectorGroup* group) {
                this->mSpriteSize = Vector2(3.0f, 3.0f);
                this->mpAffectorGroup = group;
            }
        };
        auto bucket = std::make_unique<Access>(nullptr, false);
        bucket->Set(withGroup ? &mGroup : nullptr);
        return std::unique_ptr<ParticleBucketImpl<N>>(bucket.release());
    }

    Ptr<Node> mpNode;
    ParticleAffector mForce;
    ParticleAffectorGroup mGroup{nullptr, Symbol("gravity")};
};

}  // namespace particle_bucket_impl_test

TEST(ParticleBucketImpl, AddParticlesPlainMasks) {
    using particle_bucket_impl_test::Record;
    particle_bucket_impl_test::States states;
    Ptr<ParticleEmitterState> state = states.Make();
    particle_bucket_impl_test::AddFixture<0> fixture;
    ASSERT_NEAR(fixture.mGroup.GetForce().y, -10.0f, 1e-4f);

    { // No group: age 0.5 at velocity (1, 0, 0) moves by (0.5, 0, 0); velocity unchanged.
      auto bucket = fixture.Make(false);
      bucket->GetParticles().AddElement();  // an entry already there stays unchanged
      const ParticleSpawnRecord records[] = {Record(state.Get(), 0.5f, Vector3(1, 2, 3), Vector3(1, 0, 0)),
                                           Record(state.Get(), 0.0f, Vector3(4, 5, 6), Vector3(1, 0, 0))};
      bucket->AddParticles(records, 2);
      ASSERT_EQ(bucket->GetParticleCount(), 3);
      EXPECT_EQ(bucket->GetParticles()[0].mpEmitterState.Get(), nullptr);
      const auto& moved = bucket->GetParticles()[1];
      EXPECT_EQ(moved.mPosition, Vector3(1.5f, 2, 3));
      EXPECT_EQ(moved.mVelocity, Vector3(1, 0, 0));
      EXPECT_EQ(moved.mColor.r, 0.5f);
      EXPECT_EQ(moved.mColor.a, 0.5f);
      EXPECT_EQ(moved.mScale, Vector2(6.0f, 3.0f));
      EXPECT_EQ(moved.mRadius, 6.0f);
      EXPECT_EQ(moved.mRotation, 2.0f);  // 1 + 0.5 x 2
      EXPECT_EQ(moved.mLifetime, 7.0f);
      EXPECT_EQ(moved.mSpriteAnimation, -4);
      const auto& fresh = bucket->GetParticles()[2];  // age 0: as copied
      EXPECT_EQ(fresh.mPosition, Vector3(4, 5, 6));
      EXPECT_EQ(fresh.mRotation, 1.0f);
      EXPECT_EQ(state->GetRefCount(), 3);
    }
    { // With the group: acceleration (0, -10, 0), age 0.1, velocity 0.
      auto bucket = fixture.Make(true);
      ParticleSpawnRecord record = Record(state.Get(), 0.1f, Vector3(0, 1, 0), Vector3());
      record.mScale = Vector2(1.0f, 2.0f);
      bucket->AddParticles(&record, 1);
      const auto& entry = bucket->GetParticles()[0];
      EXPECT_NEAR(entry.mPosition.y, 0.95f, 1e-5f);
      EXPECT_NEAR(entry.mVelocity.y, -1.0f, 1e-5f);
      EXPECT_EQ(entry.mScale, Vector2(3.0f, 6.0f));
      EXPECT_EQ(entry.mRadius, 6.0f);
      EXPECT_EQ(bucket->GetTimeEmpty(), 0.0f);
      // Speed weight 0: no drop, but the velocity still changes.
      state->mGlobalSpeedWeight = 0.0f;
      bucket->AddParticles(&record, 1);
      EXPECT_NEAR(bucket->GetParticles()[1].mPosition.y, 1.0f, 1e-6f);
      EXPECT_NEAR(bucket->GetParticles()[1].mVelocity.y, -1.0f, 1e-5f);
      state->mGlobalSpeedWeight = 1.0f;
    }
    { // Ages of exactly 1e-6 or below, and NaN, leave the record's motion.
      auto bucket = fixture.Make(true);
      for (float age : {1e-6f, -1.0f, std::nanf("")}) {
          const ParticleSpawnRecord record = Record(state.Get(), age, Vector3(1, 1, 1), Vector3(3, 0, 0));
          bucket->AddParticles(&record, 1);
          EXPECT_EQ(bucket->GetParticles()[bucket->GetParticleCount() - 1].mPosition, Vector3(1, 1, 1));
          EXPECT_EQ(bucket->GetParticles()[bucket->GetParticleCount() - 1].mVelocity, Vector3(3, 0, 0));
      }
    }
}

TEST(ParticleBucketImpl, AddParticlesAnimationRowsAndMaskGroups) {
    using particle_bucket_impl_test::Record;
    particle_bucket_impl_test::States states;
    Ptr<ParticleEmitterState> state = states.Make();
    ParticleSpawnRecord record = Record(state.Get(), 0.5f, Vector3(), Vector3());

    { // Bit 0 set: the index as an integer; facing: the scale by speed.
      particle_bucket_impl_test::AddFixture<3> fixture;
      auto bucket = fixture.Make(false);
      bucket->AddParticles(&record, 1);
      EXPECT_EQ(bucket->GetParticles()[0].mPropertyAnimation, 3);
      EXPECT_EQ(bucket->GetParticles()[0].mScaleBySpeed, 0.75f);
    }
    { // Bit 0 clear: the texture row (index + 0.5) / 4 of the properties' four animations.
      ASSERT_TRUE(HandleObjectCache::Create());
      ParticleProperties properties;  // the test's own: taken back from the cache below
      for (int i = 0; i < 4; ++i)
          properties.mAnimations.AddElement();
      {
          const HandleBase cached = HandleObjectCache::Get()->SetCachedObject(
              ResourceAddress(Symbol("rows.particle")), &properties, GetTypeDescription<ParticleProperties>());
          struct Rows : ParticleBucketImpl<0> {
              using ParticleBucketImpl<0>::ParticleBucketImpl;
              void Set() {
                  mKey.mhProperties.SetObject(ResourceAddress(Symbol("rows.particle")),
                                              GetTypeDescription<ParticleProperties>());
              }
          };
          Rows bucket(nullptr, false);
          bucket.Set();
          for (int32_t index : {0, 3}) {
              ParticleSpawnRecord row = record;
              row.mPropertyAnimation = index;
              bucket.AddParticles(&row, 1);
          }
          EXPECT_EQ(bucket.GetParticles()[0].mPropertyAnimation, 0.125f);
          EXPECT_EQ(bucket.GetParticles()[1].mPropertyAnimation, 0.875f);
          cached.GetHandleObjectInfo()->SetHandleObjectPointer(nullptr);
      }
      HandleObjectCache::Destroy();
    }
    { // Oriented: orientations copied, the first turned by nothing and normalised.
      particle_bucket_impl_test::AddFixture<4> fixture;
      auto bucket = fixture.Make(false);
      bucket->AddParticles(&record, 1);
      const auto& entry = bucket->GetParticles()[0];
      EXPECT_NEAR(entry.mOrientation.w, 1.0f, 1e-6f);
      EXPECT_EQ(entry.mOrientation2.x, 0.5f);
    }
    { // Masks differing in bits 3 and 4 make identical entries.
      particle_bucket_impl_test::AddFixture<6> six;
      particle_bucket_impl_test::AddFixture<30> thirty;
      auto a = six.Make(true);
      auto b = thirty.Make(true);
      a->AddParticles(&record, 1);
      b->AddParticles(&record, 1);
      EXPECT_EQ(std::memcmp(static_cast<const void*>(&a->GetParticles()[0]),
                            static_cast<const void*>(&b->GetParticles()[0]), sizeof(a->GetParticles()[0])),
                0);
    }
}

TEST(ParticleBucketImpl, AddParticlesReservesOnceAndBoundsTheBatch) {
    using particle_bucket_impl_test::Record;
    particle_bucket_impl_test::States states;
    Ptr<ParticleEmitterState> state = states.Make();
    particle_bucket_impl_test::AddFixture<0> fixture;
    const ParticleSpawnRecord record = Record(state.Get(), 0.0f, Vector3(), Vector3());

    { // Reserved 500 and 10 entries: one record leaves a capacity of at least 500.
      auto bucket = fixture.Make(false);
      std::vector<ParticleSpawnRecord> ten(10, record);
      bucket->AddParticles(ten.data(), 10);
      bucket->AddReserved(500);
      bucket->AddParticles(&record, 1);
      EXPECT_GE(bucket->GetParticles().GetCapacity(), 500);
      EXPECT_EQ(bucket->GetParticleCount(), 11);
    }
    { // An empty batch still resets the empty time.
      auto bucket = fixture.Make(false);
      ParticleFrameContext frame;
      frame.mFrameTime = 1.5f;
      bucket->PrepareFrame(frame);
      EXPECT_EQ(bucket->GetTimeEmpty(), 1.5f);
      bucket->AddParticles(&record, 0);
      EXPECT_EQ(bucket->GetTimeEmpty(), 0.0f);
      EXPECT_EQ(bucket->GetParticleCount(), 0);
    }
    { // Every record goes in, also past the emitter's "Max Particles" (which the emitter
      // has already applied when it counted them as live).
      auto bucket = fixture.Make(false);
      state->mMaxParticles = 3;
      std::vector<ParticleSpawnRecord> many(8, record);
      bucket->AddParticles(many.data(), 8);
      EXPECT_EQ(bucket->GetParticleCount(), 8);
      EXPECT_EQ(state->GetRefCount(), 9);
      state->mMaxParticles = 0;
    }
    { // With or without a maximum, the batch stops at the ceiling.
      for (int32_t maximum : {0, 3, kParticleBatchCeiling + 100}) {
          auto bucket = fixture.Make(false);
          state->mMaxParticles = maximum;
          std::vector<ParticleSpawnRecord> huge(size_t(kParticleBatchCeiling) + 5, record);
          bucket->AddParticles(huge.data(), int32_t(huge.size()));
          EXPECT_EQ(bucket->GetParticleCount(), kParticleBatchCeiling) << maximum;
      }
      state->mMaxParticles = 0;
    }
    { // A reservation the heap cannot serve: the records still go in, each within capacity.
      auto bucket = fixture.Make(false);
      bucket->AddReserved(0x7FFFFFF0);
      std::vector<ParticleSpawnRecord> five(5, record);
      bucket->AddParticles(five.data(), 5);
      EXPECT_EQ(bucket->GetParticleCount(), 5);
      EXPECT_LE(bucket->GetParticleCount(), bucket->GetParticles().GetCapacity());
    }
}
