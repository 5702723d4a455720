/*
 * Checks how transition maps reshape the share that a playing controller gives to a mixer. The
 * tests place generated maps and property sets in the handle cache, then pass a map handle to
 * AddValue, which binds it to the value. Binding copies group priorities out of the opened group
 * set, and the pose mixer later uses those priorities to pick one curve per bone. The fixture
 * supplies the type registration, handle cache and deferred call queue that this needs, and the
 * pose test adds thread scratch memory.
 */
#include <gtest/gtest.h>

#include "acting/TransitionMap.h"
#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationMixerSkeletonPose.h"
#include "animation/mixers/ResourceGroupInfo.h"
#include "animation/values/interface/SingleValue.h"
#include "app/prefs/ModulePropertySets.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/handles/ResourceOperations.h"

namespace {

// Sets up the process-wide services by hand instead of starting the engine, so whatever SetUp
// creates has to be taken down again before the next test creates it anew.
class TransitionMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes first, since the objects that the tests put into the cache are
        // described by these type descriptions.
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        Acting_RegisterTypeOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        ASSERT_TRUE(DeferredCallQueue::Create());
    }
    void TearDown() override {
        // Holders go before what they hold: the module sets keep handles, and pending callbacks
        // and running controllers may still refer to cached objects, so they are dealt with while
        // the cache and the queue exist.
        GameEngine::ReleaseModulePropertySets();
        PropertySet::FlushPendingCallbacks();
        PlaybackController::StopAll();
        HandleObjectCache::Destroy();
        DeferredCallQueue::Destroy();
    }
    template <class T>
    static Handle<T> Generated(T* object, const char* name) {
        // Puts the object in the cache under the given name and returns a handle to it. The name
        // matters where engine code looks the object up itself, as it does for
        // anim_group_properties.prop.
        return Handle<T>(HandleObjectCache::Get()->AddGeneratedObject(object, GetTypeDescription<T>(), Symbol(name), false));
    }
    static void SetGroup(PropertySet& set, const char* group, int32_t priority) {
        ResourceGroupInfo info;
        info.mPriority = priority;
        set.SetKeyValue(Symbol(group), info);
    }
};

// A whole pose that reports, per joint, the weight it is handed as its contribution.
class WeightProbe : public AnimationValueInterfaceBase {
public:
    MetaClassDescription* GetValueDescription() const override { return GetTypeDescription<SkeletonPose>(); }
    void ComputeValue(void* pOut, PlaybackController*, float, const float* weights) override {
        auto& out = *static_cast<SkeletonPoseBuffer*>(pOut);
        for (int32_t j = 0; j < out.mpSkeleton->mEntries.GetSize(); ++j) {
            // The transform is the same for every joint, so the contributions are the one thing
            // that can differ between the cases.
            out.SetBone(j, Transform(Quaternion(), Vector3(1, 0, 0)));
            out.mpBoneContributions[j] = weights[j];
        }
        // The contributions were written directly, so the coverage has to be derived from them
        // afterwards; computed earlier it would describe the old values.
        out.mCoverage = ComputePoseCoverage(out.mpBoneContributions, out.mBoneSlotCount);
    }
};

// A linear remap curve from (0, 0) to (1, `end`).
void SetLinearCurve(TransitionMap& map, const char* group, float end, int32_t priority) {
    // Indexing creates the entry when the group is new, so one helper serves for both adding and
    // changing a curve.
    TransitionMap::TransitionMapInfo& info = map.mTransitionRemappers[String(group)];
    info.mRuntimePriority = priority;
    // A new remapper already has a curve from 0 to 1. Without clearing it, the old samples would
    // mix with the two added here.
    info.mRemapper.mRemapKeys.mSamples.ClearElements();
    info.mRemapper.mRemapKeys.AddSample(0.0f, 0.0f, 0);
    info.mRemapper.mRemapKeys.AddSample(1.0f, end, 0);
}

}  // namespace

// Each bone's share of an entry follows the curve of the highest-priority map group it belongs
// to by at least half; other bones, and every bone without a loaded map, take the controller's
// contribution as it is.
TEST_F(TransitionMapTest, PoseMixersShapeEachBonesShareThroughItsGroup) {
    ThreadRegistry::Initialize();
    // The scratch block belongs to the thread and can outlive a test, so it is created just when
    // none exists yet.
    if (!ThreadScratch::HasBlock()) {
        ASSERT_TRUE(ThreadScratch::Create(1 << 20));
    }
    Skeleton skeleton;
    const struct {
        const char* name;
        std::vector<std::pair<const char*, float>> groups;
    } joints[] = {
        {"Root", {}},
        {"jaw", {{"AG_Face", 1.0f}}},
        {"head", {{"AG_Face", 1.0f}, {"AG_Head", 0.5f}}},  // both: the higher priority decides
        {"neck", {{"AG_Head", 0.4f}}},                      // below half: not a member
        {"tail", {{"AG_Tail", 1.0f}}},                      // its group is not in the map
    };
    // Fills the skeleton in table order, so joint j of the pose, row j of the table and
    // expected[j] all describe the same bone.
    for (const auto& joint : joints) {
        Skeleton::Entry* entry = skeleton.mEntries.AddElement();
        entry->mJointName = Symbol(joint.name);
        for (const auto& [group, weight] : joint.groups)
            entry->mResourceGroupMembership[String(group)] = weight;
    }
    auto* map = new TransitionMap();
    // With a contribution of 0.5, the AG_Face curve gives 0.5 * 0.4 = 0.2 and the AG_Head curve
    // 0.5 * 1.6 = 0.8. The head joint is in both groups and takes 0.8, because priority 5 beats 2
    // and a membership of exactly 0.5 still counts.
    SetLinearCurve(*map, "AG_Face", 0.4f, 2);
    SetLinearCurve(*map, "AG_Head", 1.6f, 5);
    Handle<TransitionMap> handle = Generated(map, "pose_groups.tmap");

    struct Case {
        const char* what;
        bool withMap;
        PoseMixKernel kernel;
        float expected[5];
    };
    // Both kernels must give the same shares with the map. Without it every bone keeps the plain
    // 0.5, the grouped ones included.
    const Case cases[] = {
        {"map, SSE2", true, PoseMixKernel::eSse2, {0.5f, 0.2f, 0.8f, 0.5f, 0.5f}},
        {"map, scalar", true, PoseMixKernel::eScalar, {0.5f, 0.2f, 0.8f, 0.5f, 0.5f}},
        {"no map", false, PoseMixKernel::eSse2, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The kernel is a static setting of the mixer type, not of one mixer, so it is chosen
        // before the mixer runs and put back after the loop for later tests.
        AnimationMixer<SkeletonPose>::SetKernel(c.kernel);
        AnimationMixer<SkeletonPose> mixer;
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetLength(1.0f);
        controller->SetContribution(0.5f);
        controller->Play();
        Ptr<AnimationValueInterfaceBase> probe(new WeightProbe());
        probe->mFlags = eOwnedByHolder;
        // An empty handle is the case without a map; the value is still added and mixed, just
        // without any curve.
        mixer.AddValue(controller.Get(), probe, c.withMap ? HandleBase(handle) : HandleBase(), kFullContributionScale);
        ScratchMark mark;
        SkeletonPoseBuffer out;
        out.Init(&skeleton);
        ASSERT_TRUE(out.AllocateAll(mark));
        mixer.ComputeValue(&out, nullptr, 0.0f, kFullContributionScale);
        for (int32_t j = 0; j < 5; ++j)
            EXPECT_NEAR(out.mpBoneContributions[j], c.expected[j], 1e-5f) << joints[j].name;
        // Takes the probe out while both the mixer and its controller are alive, since both are
        // locals of this iteration.
        mixer.RemoveValues(controller.Get());
        controller->Stop();
    }
    // Undoes the scalar choice made by the second case, should the table ever end with it.
    AnimationMixer<SkeletonPose>::SetKernel(PoseMixKernel::eSse2);
}

TEST_F(TransitionMapTest, NewRemappersRunFromZeroToOne) {
    TransitionRemapper remapper;
    EXPECT_FLOAT_EQ(remapper.Remap(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(remapper.Remap(1.0f), 1.0f);
    // The ends of the default curve are pinned exactly, but the middle just has to lie strictly
    // between them, so the curve's shape is left open.
    const float middle = remapper.Remap(0.5f);
    EXPECT_GT(middle, 0.0f);
    EXPECT_LT(middle, 1.0f);
    EXPECT_EQ(remapper.mRemapKeys.mName, Symbol("transition map"));
    EXPECT_EQ(remapper.mRemapKeys.GetType(), 2);
    EXPECT_STREQ(GetTypeDescription<TransitionMap>()->mpExt, "tmap");
}

TEST_F(TransitionMapTest, BindingAMapGivesItsGroupsTheirPriorities) {
    // The group set: AG_Face its own, AG_Head from a parent, AG_Odd an int, AG_None absent.
    Handle<PropertySet> parent = Generated(new PropertySet(), "groups_parent.prop");
    SetGroup(*parent.GetObject(), "AG_Head", 3);
    Handle<PropertySet> groups = Generated(new PropertySet(), "anim_group_properties.prop");
    SetGroup(*groups.GetObject(), "AG_Face", 4);
    // An entry that exists but holds an int instead of group info. It has to count like an absent
    // one, giving 0 and not 7.
    const int32_t odd = 7;
    groups->SetKeyValue(Symbol("AG_Odd"), odd);
    // AG_Head is in the parent alone, so its priority of 3 can arrive only if the lookup follows
    // parents.
    groups->AddParent(parent, false, false, false, false);
    // Opening finds the group set by its name, so the set must already be in the cache at this
    // point.
    GameEngine::OpenModulePropertySets();

    // Every group starts at 9, a value that the group set does not contain, so a priority that
    // binding failed to touch stands out.
    auto* map = new TransitionMap();
    for (const char* group : {"AG_Face", "AG_Head", "AG_Odd", "AG_None"})
        map->mTransitionRemappers[String(group)].mRuntimePriority = 9;
    Handle<TransitionMap> handle = Generated(map, "faces.tmap");

    AnimationMixer<float> mixer;
    Ptr<PlaybackController> controller(new PlaybackController());
    Ptr<AnimationValueInterfaceBase> value(new SingleValue<float>(1.0f));
    value->mFlags = eOwnedByHolder;
    // The binding happens inside this call: 9 becomes 4 for AG_Face and 3 for AG_Head, and 0 for
    // the two groups without usable info.
    mixer.AddValue(controller.Get(), value, handle, kFullContributionScale);
    EXPECT_EQ(map->mTransitionRemappers[String("AG_Face")].mRuntimePriority, 4);
    EXPECT_EQ(map->mTransitionRemappers[String("AG_Head")].mRuntimePriority, 3);
    EXPECT_EQ(map->mTransitionRemappers[String("AG_Odd")].mRuntimePriority, 0);
    EXPECT_EQ(map->mTransitionRemappers[String("AG_None")].mRuntimePriority, 0);
    EXPECT_EQ(GameEngine::GetAnimGroupPropertySet().GetObject(), groups.GetObject());

    // Without the group set the priorities stay as they are.
    GameEngine::ReleaseModulePropertySets();
    map->mTransitionRemappers[String("AG_Face")].mRuntimePriority = 9;
    Ptr<AnimationValueInterfaceBase> second(new SingleValue<float>(2.0f));
    second->mFlags = eOwnedByHolder;
    mixer.AddValue(controller.Get(), second, handle, kFullContributionScale);
    EXPECT_EQ(map->mTransitionRemappers[String("AG_Face")].mRuntimePriority, 9);
    mixer.RemoveValues(controller.Get());
}
