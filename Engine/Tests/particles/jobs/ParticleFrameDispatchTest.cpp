// A bucket's frame call and its dispatch: the empty-time rule, the refusals (level of detail,
// a visible bucket without its sprite) that drop every particle, which views see the bucket
// (frustum, pass, a local-space bucket moved by its owner), the records each visible view gets,
// a vertex count over the bound, and the jobs run on the engine's scheduler through the
// frame's counter.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/jobs/FrameJobGroup.h"
#include "core/jobs/JobCompletionCounter.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/jobs/VertexJob.h"
#include "particles/registry/ParticleSceneDraw.h"
#include "particles/registry/SceneEffectsData.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/overlay/ParticleSprite.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "scene/world/Scene.h"

namespace particle_frame_dispatch_test {

constexpr uint32_t kCapabilities = 1u << ParticleBucket::kCapVertexTextures;

// Six planes of the box [low, high]: inside where every plane's value is not below 0.
struct BoxFrustum {
    Vector4 mPlanes[6];
    BoxFrustum(const Vector3& low, const Vector3& high) {
        mPlanes[0] = Vector4(1, 0, 0, -low.x);
        mPlanes[1] = Vector4(-1, 0, 0, high.x);
        mPlanes[2] = Vector4(0, 1, 0, -low.y);
        mPlanes[3] = Vector4(0, -1, 0, high.y);
        mPlanes[4] = Vector4(0, 0, 1, -low.z);
        mPlanes[5] = Vector4(0, 0, -1, high.z);
    }
};

class ParticleFrameDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        mhSprite = Handle<ParticleSprite>(HandleObjectCache::Get()->AddGeneratedObject(
            new ParticleSprite, GetTypeDescription<ParticleSprite>(), Symbol("frame.sprite"), false));
        ASSERT_NE(mhSprite.GetObject(), nullptr);
        mpState->SetFadeNear(1.0f, 0.0f);
        mpState->SetFadeFar(1000.0f, 1001.0f);
        mpState->mGlobalAlpha = 1.0f;
        mFrame.mpHeap = &mHeap;
        mFrame.mpJobCounter = &mCounter;
        mFrame.mFrameTime = 0.25f;
    }
    void TearDown() override {
        EXPECT_TRUE(mCounter.Wait(5000));
        mBuckets.clear();
        mhSprite = Handle<ParticleSprite>();
        HandleObjectCache::Destroy();
    }

    // A sprite bucket (mask 0) with particles at `positions`, each living 10 s at rest.
    ParticleBucketImpl<0>& Make(const std::vector<Vector3>& positions, bool sprite = true,
                                ParticleEmitterState* localSpace = nullptr, SceneEffectsData* manager = nullptr) {
        ParticleBucketKey key;
        key.mGeometry = 1;
        key.mSortMode = 1;
        key.mEnvLightGroup = -2;
        key.mpUniqueOwner = mpState;
        key.mpLocalSpaceOwner = localSpace;
        if (sprite)
            key.mhSprite = mhSprite;
        mBuckets.emplace_back(ParticleBucket::Create(key, manager, kCapabilities, true));
        auto& bucket = static_cast<ParticleBucketImpl<0>&>(*mBuckets.back());
        for (const Vector3& p : positions) {
            auto* entry = bucket.GetParticles().AddElement();
            entry->mpEmitterState = mpState;
            entry->mPosition = p;
            entry->mLifetime = 10.0f;
            entry->mScale = Vector2(1, 1);
            entry->mColor = Color(1, 1, 1, 1);
            entry->mSpriteAnimation = -1;
        }
        mpState->AddParticles(int32_t(positions.size()));
        // One step of no time stores the bounds the first dispatch culls with.
        bucket.Simulate(1e-6f);
        return bucket;
    }

    Ptr<ParticleEmitterState> mpState{ParticleEmitterState::Create()};
    Handle<ParticleSprite> mhSprite;
    LinearHeap mHeap;
    JobCompletionCounter mCounter;
    ParticleFrameContext mFrame;
    std::vector<std::unique_ptr<ParticleBucket>> mBuckets;
};

}  // namespace particle_frame_dispatch_test

using particle_frame_dispatch_test::BoxFrustum;
using particle_frame_dispatch_test::ParticleFrameDispatch;

TEST_F(ParticleFrameDispatch, EmptyBucketCountsItsTimeOnly) {
    auto& bucket = Make({});
    bucket.PrepareFrame(mFrame);
    bucket.PrepareFrame(mFrame);
    EXPECT_EQ(bucket.GetTimeEmpty(), 0.5f);
    EXPECT_EQ(bucket.GetFrameViewJobs().mViewCount, 0);
    EXPECT_EQ(mCounter.GetPending(), 0);
    // A level change means nothing to an empty bucket either.
    mFrame.mLODLevel = 2;
    bucket.PrepareFrame(mFrame);
    EXPECT_EQ(bucket.GetTimeEmpty(), 0.75f);
}

TEST_F(ParticleFrameDispatch, RefusedFramesDropEveryParticle) {
    const BoxFrustum around(Vector3(-5, -5, -5), Vector3(5, 5, 5));
    const BoxFrustum away(Vector3(50, 50, 50), Vector3(60, 60, 60));
    const struct {
        const char* mName;
        int32_t mLODLevel;
        bool mbSprite;
        const BoxFrustum* mpView;
        bool mbKept;
    } cases[] = {
        {"level of detail moved on", 1, true, nullptr, false},
        {"seen without a sprite", 0, false, &around, false},
        {"unseen without a sprite", 0, false, &away, true},
        {"seen with its sprite", 0, true, &around, true},
    };
    for (const auto& c : cases) {
        auto& bucket = Make({Vector3(0, 0, 0), Vector3(1, 0, 0)}, c.mbSprite);
        const int32_t before = mpState->GetParticleCount();
        ParticleFrameView view;
        view.mpFrustumPlanes = c.mpView != nullptr ? c.mpView->mPlanes : nullptr;
        mFrame.mLODLevel = c.mLODLevel;
        mFrame.mpViews = &view;
        mFrame.mViewCount = c.mpView != nullptr ? 1 : 0;
        bucket.PrepareFrame(mFrame);
        EXPECT_EQ(bucket.GetParticleCount(), c.mbKept ? 2 : 0) << c.mName;
        // The emitter counts dropped particles out, so its count still falls to 0.
        EXPECT_EQ(mpState->GetParticleCount(), c.mbKept ? before : before - 2) << c.mName;
        EXPECT_EQ(bucket.GetTimeEmpty(), 0.0f) << c.mName;
        if (c.mbKept) {  // simulated, drawn or not
            EXPECT_FLOAT_EQ(bucket.GetParticles()[0].mAge, 0.25f + 1e-6f) << c.mName;
        }
    }
}

TEST_F(ParticleFrameDispatch, ViewsThatSeeTheBucketGetItsRecords) {
    // The particles span x 0..1 at the origin; a local-space bucket is moved to x = 100.
    Ptr<ParticleEmitterState> owner(ParticleEmitterState::Create());
    owner->mWorldMatrix.SetTranslationScale(100, 0, 0, 1, 1, 1);
    owner->mInvWorldMatrix.SetTranslationScale(-100, 0, 0, 1, 1, 1);
    const BoxFrustum origin(Vector3(-5, -5, -5), Vector3(5, 5, 5));
    const BoxFrustum edge(Vector3(0.9f, -1, -1), Vector3(3, 1, 1));  // only the far edge is in
    const BoxFrustum moved(Vector3(95, -5, -5), Vector3(105, 5, 5));
    const struct {
        const char* mName;
        bool mbLocal;
        std::vector<const BoxFrustum*> mViews;
        std::vector<uint64_t> mPassMasks;
        std::vector<int32_t> mSeen;
    } cases[] = {
        {"inside, outside, edge", false, {&origin, &moved, &edge}, {~0ull, ~0ull, ~0ull}, {0, 2}},
        {"pass not drawn", false, {&origin, &origin}, {0, ~0ull}, {1}},
        {"no planes sees all", false, {nullptr}, {~0ull}, {0}},
        {"local space moved", true, {&origin, &moved}, {~0ull, ~0ull}, {1}},
        {"no view", false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        auto& bucket = Make({Vector3(0, 0, 0), Vector3(1, 0, 0)}, true, c.mbLocal ? owner.Get() : nullptr);
        std::vector<ParticleFrameView> views(c.mViews.size());
        for (size_t i = 0; i < views.size(); ++i) {
            views[i].mpFrustumPlanes = c.mViews[i] != nullptr ? c.mViews[i]->mPlanes : nullptr;
            views[i].mPassMask = c.mPassMasks[i];
            views[i].mViewMatrix.SetTranslationScale(0, 0, -10, 1, 1, 1);  // 10 deep: inside the fade
        }
        mFrame.mpViews = views.data();
        mFrame.mViewCount = int32_t(views.size());
        bucket.PrepareFrame(mFrame);
        ASSERT_TRUE(mCounter.Wait(5000)) << c.mName;
        const ParticleFrameViewJobs& jobs = bucket.GetFrameViewJobs();
        ASSERT_EQ(jobs.mViewCount, int32_t(c.mSeen.size())) << c.mName;
        for (size_t v = 0; v < c.mSeen.size(); ++v) {
            EXPECT_EQ(jobs.mpViewIndices[v], c.mSeen[v]) << c.mName;
            const VertexJobContext* job = jobs.mpVertexJobs[v];
            ASSERT_NE(job, nullptr) << c.mName;
            EXPECT_EQ(job->mVertexCapacity, bucket.GetVertexCount(2)) << c.mName;
            EXPECT_EQ(job->mVertexCapacity, 8u) << c.mName;
            EXPECT_EQ(job->mpSprite, mhSprite.GetObject()) << c.mName;
            ASSERT_NE(job->mpDrawRecord, nullptr);
            EXPECT_EQ(job->mpDrawRecord->mCount, 2u) << c.mName;  // the vertex job ran
        }
        EXPECT_EQ(bucket.GetParticleCount(), 2) << c.mName;
    }
}

TEST_F(ParticleFrameDispatch, VertexCountOverTheBoundDrawsNothingButSimulates) {
    auto& bucket = Make({Vector3(0, 0, 0)});
    bucket.AddReserved(int32_t(ParticleBucket::kMaxViewVertices));  // 4 x that is over the bound
    ASSERT_EQ(bucket.GetVertexCount(1), 0u);
    ParticleFrameView view;
    mFrame.mpViews = &view;
    mFrame.mViewCount = 1;
    mFrame.mFrameTime = 3.0f;  // simulated as one second
    bucket.PrepareFrame(mFrame);
    ASSERT_EQ(bucket.GetFrameViewJobs().mViewCount, 1);
    EXPECT_EQ(bucket.GetFrameViewJobs().mpVertexJobs[0], nullptr);
    EXPECT_FLOAT_EQ(bucket.GetParticles()[0].mAge, 1.0f + 1e-6f);
    EXPECT_EQ(mCounter.GetPending(), 0);
}

TEST_F(ParticleFrameDispatch, JobsRunOnTheSchedulerUntilTheCounterEnds) {
    ASSERT_TRUE(JobScheduler::Initialize(2));
    std::vector<ParticleFrameView> views(3);
    for (ParticleFrameView& view : views)
        view.mViewMatrix.SetTranslationScale(0, 0, -10, 1, 1, 1);
    mFrame.mpViews = views.data();
    mFrame.mViewCount = 3;
    std::vector<ParticleBucketImpl<0>*> buckets;
    for (int b = 0; b < 4; ++b)
        buckets.push_back(&Make({Vector3(0, 0, 0), Vector3(float(b), 1, 0), Vector3(2, 2, 2)}));
    mCounter.AddPending();  // the frame's own count, held while the buckets are handed out
    for (ParticleBucketImpl<0>* bucket : buckets)
        bucket->PrepareFrame(mFrame);
    mCounter.Complete(true);
    ASSERT_TRUE(mCounter.Wait(5000));
    EXPECT_EQ(mCounter.GetFailures(), 0);
    for (ParticleBucketImpl<0>* bucket : buckets) {
        const ParticleFrameViewJobs& jobs = bucket->GetFrameViewJobs();
        ASSERT_EQ(jobs.mViewCount, 3);
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(jobs.mpVertexJobs[v]->mpDrawRecord->mCount, 3u);
        EXPECT_FLOAT_EQ(bucket->GetParticles()[0].mAge, 0.25f + 1e-6f);
    }
    JobScheduler::Shutdown();
}

TEST_F(ParticleFrameDispatch, StepFollowsTheScenesTimeAndStillDraws) {
    const struct {
        bool mbActive;
        float mTimeScale, mFrameTime, mStep;
    } cases[] = {
        {true, 1.0f, 0.25f, 0.25f},
        {true, 0.5f, 3.0f, 0.5f},   // a long frame is one second, then scaled
        {true, 2.0f, 0.25f, 0.5f},
        {true, 0.0f, 0.25f, 0.0f},  // paused: nothing moves
        {false, 1.0f, 0.25f, 0.0f}, // an inactive scene does not step either
    };
    ParticleFrameView view;
    view.mViewMatrix.SetTranslationScale(0, 0, -10, 1, 1, 1);
    for (const auto& c : cases) {
        Scene scene;
        scene.mbActive = c.mbActive;
        scene.mTimeScale = c.mTimeScale;
        {
            SceneEffectsData registry(&scene);
            auto& bucket = Make({Vector3(0, 0, 0), Vector3(1, 0, 0)}, true, nullptr, &registry);
            bucket.GetParticles()[0].mVelocity = Vector3(1, 0, 0);
            mFrame.mpViews = &view;
            mFrame.mViewCount = 1;
            mFrame.mFrameTime = c.mFrameTime;
            bucket.PrepareFrame(mFrame);
            ASSERT_TRUE(mCounter.Wait(5000));
            EXPECT_FLOAT_EQ(bucket.GetParticles()[0].mAge, 1e-6f + c.mStep) << c.mTimeScale;
            EXPECT_NEAR(bucket.GetParticles()[0].mPosition.x, c.mStep, 1e-5f) << c.mTimeScale;
            ASSERT_EQ(bucket.GetFrameViewJobs().mViewCount, 1);
            EXPECT_EQ(bucket.GetFrameViewJobs().mpVertexJobs[0]->mpDrawRecord->mCount, 2u) << c.mTimeScale;
            mBuckets.clear();  // before the registry
        }
    }
}

// The draw frame a scene's render object runs: no step (the scene's update has stepped the
// particles), no idle time for an empty bucket, the views' vertices still written; a registry
// made with a scene lists that render object in it, and a draw frame without views does nothing.
TEST_F(ParticleFrameDispatch, DrawOnlyFramesNeitherStepNorCountIdleTime) {
    Scene scene;
    {
        SceneEffectsData registry(&scene);
        ASSERT_NE(registry.GetSceneDraw(), nullptr);
        EXPECT_EQ(registry.GetSceneDraw()->mRenderCategory & RenderObjectInterface::kCategoryParticles,
                  RenderObjectInterface::kCategoryParticles);
        EXPECT_EQ(registry.GetSceneDraw()->mpScene, &scene);
        registry.DrawFrame(RenderObjectViewList(), ~uint64_t(0));

        auto& bucket = Make({Vector3(0, 0, 0)}, true, nullptr, &registry);
        auto& empty = Make({}, true, nullptr, &registry);
        bucket.GetParticles()[0].mVelocity = Vector3(1, 0, 0);
        const float age = bucket.GetParticles()[0].mAge;
        ParticleFrameView view;
        view.mViewMatrix.SetTranslationScale(0, 0, -10, 1, 1, 1);
        mFrame.mpViews = &view;
        mFrame.mViewCount = 1;
        mFrame.mbDrawOnly = true;
        bucket.PrepareFrame(mFrame);
        empty.PrepareFrame(mFrame);
        ASSERT_TRUE(mCounter.Wait(5000));
        EXPECT_EQ(bucket.GetParticles()[0].mAge, age);
        EXPECT_EQ(bucket.GetParticles()[0].mPosition.x, 0.0f);
        EXPECT_EQ(empty.GetTimeEmpty(), 0.0f);
        ASSERT_EQ(bucket.GetFrameViewJobs().mViewCount, 1);
        EXPECT_EQ(bucket.GetFrameViewJobs().mpVertexJobs[0]->mpDrawRecord->mCount, 1u);
        mBuckets.clear();  // before the registry
    }
}

// A lit bucket seen by a render view takes its lights in the frame: its record chooses, from the
// scene's lights this frame, the one whose radius reaches its particles' bounding sphere (the
// particles at (-1, 0, 0) and (3, 0, 0): about (1, 0, 0), radius 2).
TEST_F(ParticleFrameDispatch, LitBucketsChooseTheirLightsInTheDrawFrame) {
    ParticleBucketKey key;
    key.mbLightingEnable = true;
    key.mEnvLightGroup = 2;
    key.mhSprite = mhSprite;
    mBuckets.emplace_back(ParticleBucket::Create(key, nullptr, particle_frame_dispatch_test::kCapabilities, true));
    ASSERT_EQ(mBuckets.back()->GetAttributeMask(), ParticleBucket::kMaskLit);
    auto& lit = static_cast<ParticleBucketImpl<16>&>(*mBuckets.back());
    for (const float x : {-1.0f, 3.0f}) {
        auto* entry = lit.GetParticles().AddElement();
        entry->mpEmitterState = mpState;
        entry->mPosition = Vector3(x, 0.0f, 0.0f);
        entry->mLifetime = 10.0f;
    }
    mpState->AddParticles(2);
    lit.Simulate(1e-6f);

    FrameLightingData lighting(2);
    LightEnvParams light;
    light.mMobility = LightEnvParams::eMoveable;
    light.mRadius = 1.5f;
    int lights[2] = {};
    light.mPosition = Vector3(4.6f, 0.0f, 0.0f);  // just out of reach
    lighting.AddLocalLight(&lights[0], light, 1u << 2, 20);
    light.mPosition = Vector3(4.5f, 0.0f, 0.0f);
    lighting.AddLocalLight(&lights[1], light, 1u << 2, 10);

    RenderFrameGraph graph(mHeap, 1, nullptr);
    ParticleFrameView view;
    view.mViewMatrix.SetTranslationScale(0, 0, -10, 1, 1, 1);
    view.mpRenderView = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
    ASSERT_NE(view.mpRenderView, nullptr);
    FrameJobGroup group;
    group.Init(&mHeap);
    mFrame.mpViews = &view;
    mFrame.mViewCount = 1;
    mFrame.mpJobGroup = &group;
    mFrame.mpLighting = &lighting;
    mFrame.mbDrawOnly = true;
    lit.PrepareFrame(mFrame);
    ASSERT_TRUE(group.Finish(5000));
    EXPECT_EQ(lit.GetParticleCount(), 2);
    const K3LightEnvGroupInstance* record = lit.GetLightEnvInstance();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->mEntryCount, 1u);
    EXPECT_EQ(record->mEntries[0].mpLight, &lights[1]);
    mBuckets.clear();
}
