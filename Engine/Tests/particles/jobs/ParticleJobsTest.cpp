// A bucket's frame jobs: the vertex job's forms (sprites, twisted quads, instanced, strips with
// their subdivision rounding), turbulence and pull, its bounds (view capacity, no scratch),
// the simulation job's step and its counts on the frame counter with 0 to 3 views (on the
// engine's job scheduler, vertex jobs held until released), and the draw of a record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/jobs/JobCompletionCounter.h"
#include "core/jobs/JobScheduler.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/geometry/ParticleVertex.h"
#include "particles/jobs/SimulationJob.h"
#include "particles/jobs/VertexJob.h"

namespace particle_jobs_test {

constexpr uint32_t kCapabilities = 1u << ParticleBucket::kCapVertexTextures;

struct JobRig {
    Ptr<ParticleEmitterState> mpState{ParticleEmitterState::Create()};
    std::unique_ptr<ParticleBucket> mpBucket;
    std::vector<unsigned char> mVertices;
    ParticleDrawRecord mRecord;
    VertexJobContext mContext;

    // A bucket of `geometry` owned by the state (unshared, as turbulence and pull need).
    explicit JobRig(int32_t geometry, bool twist = false, uint32_t capabilities = kCapabilities) {
        mpState->SetFadeNear(1.0f, 0.0f);
        mpState->SetFadeFar(1000.0f, 1001.0f);
        mpState->mGlobalAlpha = 1.0f;
        ParticleBucketKey key;
        key.mGeometry = geometry;
        key.mbTwist = twist;
        key.mSortMode = 1;  // None: array order
        key.mEnvLightGroup = -2;
        key.mpUniqueOwner = mpState;
        mpBucket.reset(ParticleBucket::Create(key, nullptr, capabilities, true));
        mContext.mpBucket = mpBucket.get();
        mContext.mpDrawRecord = &mRecord;
        // The camera looks down -z from the origin: particles at z = -10 are 10 deep.
    }

    template <int N>
    ParticleEntryLayout<N>& Add(const Vector3& position) {
        auto* entry = static_cast<ParticleBucketImpl<N>&>(*mpBucket).GetParticles().AddElement();
        entry->mpEmitterState = mpState;
        entry->mPosition = position;
        entry->mColor = Color(1, 1, 1, 1);
        entry->mScale = Vector2(1.0f, 2.0f);
        entry->mLifetime = 2.0f;
        entry->mSpriteAnimation = -1;
        return *entry;
    }

    void Run(uint32_t capacity) {
        mVertices.assign(size_t(capacity) * mpBucket->GetVertexSize() + 64, 0xCD);
        mContext.mpVertices = mVertices.data();
        mContext.mVertexCapacity = capacity;
        mRecord.mCount = 12345;
        GetVertexJob(mpBucket->GetAttributeMask())(&mContext);
    }

    template <int N>
    ParticleVertex<N> Vertex(size_t i) const {
        ParticleVertex<N> v;
        std::memcpy(&v, mVertices.data() + i * mpBucket->GetVertexSize(), sizeof(v));
        return v;
    }
};

}  // namespace particle_jobs_test

class ParticleFrameJobs : public ::testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);
    }
};

using particle_jobs_test::JobRig;

TEST_F(ParticleFrameJobs, SpritesTurbulenceAndPull) {
    JobRig rig(1);
    ASSERT_EQ(rig.mpBucket->GetAttributeMask(), 0);
    rig.Add<0>(Vector3(0, 0, -10));
    rig.Add<0>(Vector3(1, 0, -10)).mAge = 1.0f;  // half its life
    rig.Add<0>(Vector3(2, 0, -10));
    rig.Run(12);
    EXPECT_EQ(rig.mRecord.mCount, 3u);
    for (int c = 0; c < 4; ++c) {
        float corner[2];
        std::memcpy(corner, rig.mVertices.data() + size_t(4 + c) * rig.mpBucket->GetVertexSize() + 52, 8);
        EXPECT_EQ(corner[0], kParticleQuadCorners[c][0]);
        EXPECT_EQ(corner[1], kParticleQuadCorners[c][1]);
        EXPECT_EQ(rig.Vertex<0>(size_t(4 + c)).mPosition, Vector3(1, 0, -10));
    }
    // A seed of 0 draws 0 every time: every offset is -G. A pull of 1 takes the particle at
    // half its life half way to the target (the emitter position, the origin here).
    rig.mpState->mGeometryTurbulence = 0.5f;
    rig.mpState->mGeometryTurbulenceSeed = 0;
    rig.mpState->mTargetRenderLerp = 1.0f;
    rig.Run(12);
    EXPECT_EQ(rig.Vertex<0>(0).mPosition, Vector3(-0.5f, -0.5f, -10.5f));
    EXPECT_EQ(rig.Vertex<0>(4).mPosition, Vector3(0.25f, -0.25f, -5.25f));
    // Room for two particles only: two are written and reported.
    rig.Run(9);
    EXPECT_EQ(rig.mRecord.mCount, 2u);
    EXPECT_EQ(rig.mVertices[9 * size_t(rig.mpBucket->GetVertexSize())], 0xCD);
}

// The camera-angle fade sees the emitter from the camera its state holds (the scene's active
// camera, copied by the emitter): looking along the emitter's z axis with an angle alpha of 1
// and a falloff of 0.5 the factor is 0, side-on it is 1.
TEST_F(ParticleFrameJobs, CameraAngleFadeFromTheStatesCamera) {
    JobRig rig(1);
    rig.Add<0>(Vector3(0, 0, -10));
    rig.mpState->mCameraAngleAlpha = 1.0f;
    rig.mpState->mCameraAngleAlphaFalloff = 0.5f;
    const struct {
        Vector3 mCamera;
        uint32_t mAlpha;
    } cases[] = {{Vector3(0, 0, -10), 0u}, {Vector3(10, 0, 0), 255u}};
    for (const auto& c : cases) {
        rig.mpState->mCameraTransform.mTrans = c.mCamera;
        rig.Run(4);
        EXPECT_EQ(rig.Vertex<0>(0).mColor >> 24, c.mAlpha) << c.mCamera.x;
    }
}

TEST_F(ParticleFrameJobs, TwistedQuadsAndInstancedSprites) {
    JobRig rig(2, true);
    ASSERT_EQ(rig.mpBucket->GetAttributeMask(), 4);
    rig.Add<4>(Vector3(0, 0, -10));
    rig.Run(4);
    ASSERT_EQ(rig.mRecord.mCount, 1u);
    const Vector3 flat[4] = {{-1, -2, 0}, {1, -2, 0}, {1, 2, 0}, {-1, 2, 0}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(rig.Vertex<4>(size_t(c)).mPosition, flat[c] + Vector3(0, 0, -10)) << c;
        // The corners are in the positions: no corner matrix spreads them a second time.
        for (float m : rig.Vertex<4>(size_t(c)).mCornerTransform)
            EXPECT_EQ(m, 0.0f) << c;
    }
    static_cast<ParticleBucketImpl<4>&>(*rig.mpBucket).GetParticles()[0].mTwist = 0.5f;
    rig.Run(4);
    EXPECT_EQ(rig.Vertex<4>(1).mPosition, Vector3(0.5f, -1.0f, 0.5f - 10.0f));

    JobRig instanced(1, false, particle_jobs_test::kCapabilities | (1u << ParticleBucket::kCapInstancedQuads));
    ASSERT_TRUE(instanced.mpBucket->IsInstanced());
    instanced.Add<0>(Vector3(0, 0, -10));
    instanced.Add<0>(Vector3(3, 0, -10));
    instanced.Run(2);
    EXPECT_EQ(instanced.mRecord.mCount, 2u);
    EXPECT_EQ(instanced.Vertex<0>(1).mPosition, Vector3(3, 0, -10));
}

TEST_F(ParticleFrameJobs, StripsAndTheirSubdivisions) {
    const struct {
        int32_t mSubdivisions;
        float mScale;
        uint32_t mVertices;  // for four points
    } cases[] = {{3, 0.5f, 2 * (3 * 3 + 1)}, {1, 0.49f, 8}, {-2, 1.0f, 8}, {3, -1.0f, 8}};
    for (const auto& c : cases) {
        JobRig rig(5);  // StripFacing
        ASSERT_EQ(rig.mpBucket->GetAttributeMask(), 10);
        rig.mpState->mStripSubdivisions = c.mSubdivisions;
        rig.mpState->mLODKeys[0].mDivisionScale = c.mScale;
        for (int i = 0; i < 4; ++i)
            rig.Add<10>(Vector3(float(i), 0, -10));
        rig.Run(c.mVertices);
        EXPECT_EQ(rig.mRecord.mCount, 4u) << c.mScale;
        EXPECT_EQ(rig.Vertex<10>(c.mVertices - 2).mPosition, Vector3(3, 0, -10)) << c.mScale;
        EXPECT_EQ(rig.mVertices[size_t(c.mVertices) * rig.mpBucket->GetVertexSize()], 0xCD);
        // One vertex short: the ribbon is not drawn.
        rig.Run(c.mVertices - 1);
        EXPECT_EQ(rig.mRecord.mCount, 0u);
    }
    JobRig single(5);
    single.Add<10>(Vector3(0, 0, -10));
    single.Run(8);
    EXPECT_EQ(single.mRecord.mCount, 0u);
}

TEST_F(ParticleFrameJobs, NoScratchWritesNothing) {
    JobRig rig(1);
    rig.Add<0>(Vector3(0, 0, -10));
    rig.mVertices.assign(size_t(4) * rig.mpBucket->GetVertexSize(), 0xCD);
    rig.mContext.mpVertices = rig.mVertices.data();
    rig.mContext.mVertexCapacity = 4;
    JobCompletionCounter counter;
    counter.AddPending();
    rig.mContext.mpJobCounter = &counter;
    rig.mRecord.mCount = 9;
    // A thread of its own, without scratch.
    std::thread([&] { VertexJob<0>(&rig.mContext); }).join();
    EXPECT_EQ(rig.mRecord.mCount, 0u);
    EXPECT_EQ(rig.mVertices[0], 0xCD);
    EXPECT_EQ(counter.GetPending(), 0);
}

namespace particle_jobs_test {

// Vertex jobs that wait for the test's go (at most 5 s) before they run.
std::atomic<bool> gRelease{false};
std::atomic<int> gStarted{0};
void HeldVertexJob(void* context) {
    ++gStarted;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!gRelease.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    VertexJob<0>(static_cast<VertexJobContext*>(context));
}

}  // namespace particle_jobs_test

TEST_F(ParticleFrameJobs, SimulationJobCountsItsVertexJobs) {
    ASSERT_TRUE(JobScheduler::Initialize(2));
    for (int views = 0; views <= 3; ++views) {
        JobRig rig(1);
        rig.Add<0>(Vector3(0, 0, -10)).mVelocity = Vector3(1, 0, 0);
        rig.mpState->mGlobalLifeUpdate = 0.0f;
        JobCompletionCounter counter;
        std::vector<std::vector<unsigned char>> memory(3, std::vector<unsigned char>(4 * 64));
        std::vector<ParticleDrawRecord> records(3);
        std::vector<VertexJobContext> contexts(3);
        std::vector<VertexJobContext*> list;
        for (int v = 0; v < 3; ++v) {
            contexts[size_t(v)].mpBucket = rig.mpBucket.get();
            contexts[size_t(v)].mpVertices = memory[size_t(v)].data();
            contexts[size_t(v)].mVertexCapacity = 4;
            contexts[size_t(v)].mpDrawRecord = &records[size_t(v)];
            contexts[size_t(v)].mpJobCounter = &counter;
        }
        for (int v = 0; v < views; ++v)
            list.push_back(&contexts[size_t(v)]);
        list.push_back(nullptr);  // a view without vertex memory: no job, no count
        SimulationJobContext job;
        job.mpBucket = rig.mpBucket.get();
        job.mpJobCounter = &counter;
        job.mDeltaTime = 0.5f;
        job.mpVertexJob = &particle_jobs_test::HeldVertexJob;
        job.mViewCount = int32_t(list.size());
        job.mpVertexJobs = list.data();
        particle_jobs_test::gRelease = false;
        counter.AddPending();  // the dispatch's count for the simulation job
        GetSimulationJob(0)(&job);
        // The step ran before any vertex job; each view's job is counted, the simulation's gone.
        EXPECT_EQ(static_cast<ParticleBucketImpl<0>&>(*rig.mpBucket).GetParticles()[0].mPosition.x, 0.5f);
        EXPECT_EQ(counter.GetPending(), views);
        particle_jobs_test::gRelease = true;
        EXPECT_TRUE(counter.Wait(5000));
        for (int v = 0; v < views; ++v)
            EXPECT_EQ(records[size_t(v)].mCount, 1u) << views;
    }
    JobScheduler::Shutdown();
}

TEST(ParticleJobSteps, StepTimesAndDrawPrimitives) {
    const struct {
        float mFrame, mScale;
        bool mbActive;
        float mStep;
    } steps[] = {{0.5f, 1.0f, true, 0.5f}, {3.0f, 2.0f, true, 2.0f}, {0.25f, 0.5f, true, 0.125f}, {0.5f, 1.0f, false, 0.0f}};
    for (const auto& s : steps)
        EXPECT_EQ(ComputeParticleStepTime(s.mFrame, s.mScale, s.mbActive), s.mStep);

    const struct {
        bool mbStrip, mbInstanced, mbQuadPrimitive;
        uint32_t mSubdivisions, mCount;
        int32_t mType;
        uint64_t mPrimitives, mInstances, mVertices;
    } draws[] = {
        {false, false, false, 0, 3, 4, 6, 1, 12},   // three quads: a list over vertices 0..11
        {false, false, true, 0, 3, 7, 3, 1, 12},    // the quad primitive
        {false, true, false, 0, 5, 4, 2, 5, 4},     // instanced
        {true, false, false, 2, 4, 5, 18, 1, 20},   // 2 (a - 1)(d + 1)
        {true, false, false, 0, 4, 5, 6, 1, 8},     // 2a - 2
        {true, false, false, 3, 1, 0, 0, 0, 0},     // one point draws nothing
        {false, false, false, 0, 0, 0, 0, 0, 0},    // nothing written
    };
    for (const auto& d : draws) {
        const ParticleDrawPrimitives p =
            ComputeParticleDrawPrimitives(d.mbStrip, d.mbInstanced, d.mbQuadPrimitive, d.mSubdivisions, d.mCount);
        EXPECT_EQ(p.mPrimitiveType, d.mType) << d.mCount;
        EXPECT_EQ(p.mPrimitiveCount, d.mPrimitives) << d.mCount;
        EXPECT_EQ(p.mInstanceCount, d.mInstances) << d.mCount;
        EXPECT_EQ(p.mVertexCount, d.mVertices) << d.mCount;
    }
}
