#include <gtest/gtest.h>

#include "acting/TransitionMap.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/ResourceGroupInfo.h"
#include "animation/values/SingleValue.h"
#include "app/prefs/ModulePropertySets.h"
#include "core/jobs/DeferredCallQueue.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/handles/ResourceOperations.h"

namespace {

class TransitionMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        Acting_RegisterTypeOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        ASSERT_TRUE(DeferredCallQueue::Create());
    }
    void TearDown() override {
        GameEngine::ReleaseModulePropertySets();
        PropertySet::FlushPendingCallbacks();
        PlaybackController::StopAll();
        HandleObjectCache::Destroy();
        DeferredCallQueue::Destroy();
    }
    template <class T>
    static Handle<T> Generated(T* object, const char* name) {
        return Handle<T>(HandleObjectCache::Get()->AddGeneratedObject(object, GetTypeDescription<T>(), Symbol(name), false));
    }
    static void SetGroup(PropertySet& set, const char* group, int32_t priority) {
        ResourceGroupInfo info;
        info.mPriority = priority;
        set.SetKeyValue(Symbol(group), info);
    }
};

}  // namespace

TEST_F(TransitionMapTest, NewRemappersRunFromZeroToOne) {
    TransitionRemapper remapper;
    EXPECT_FLOAT_EQ(remapper.Remap(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(remapper.Remap(1.0f), 1.0f);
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
    const int32_t odd = 7;
    groups->SetKeyValue(Symbol("AG_Odd"), odd);
    groups->AddParent(parent, false, false, false, false);
    GameEngine::OpenModulePropertySets();

    auto* map = new TransitionMap();
    for (const char* group : {"AG_Face", "AG_Head", "AG_Odd", "AG_None"})
        map->mTransitionRemappers[String(group)].mRuntimePriority = 9;
    Handle<TransitionMap> handle = Generated(map, "faces.tmap");

    AnimationMixer<float> mixer;
    Ptr<PlaybackController> controller(new PlaybackController());
    Ptr<AnimationValueInterfaceBase> value(new SingleValue<float>(1.0f));
    value->mFlags = eOwnedByHolder;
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
