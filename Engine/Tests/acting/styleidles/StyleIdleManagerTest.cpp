// The style idle manager of the crab on a beach, frame by frame with fixed frame times: fades,
// priorities and cut-offs, idle-set entries from the project's agent map, and stops.
#include <gtest/gtest.h>

#include "acting/styleidles/StyleIdleManager.h"
#include "acting/styleidles/StyleIdleTransitions.h"
#include "acting/TransitionMap.h"
#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/values/KeyframedValue.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "animation/locomotion/AgentMap.h"
#include "animation/procedural/AnimOrChore.h"
#include "engine/GameEngine.h"

namespace style_idle_manager_test {

constexpr float kFrame = 0.1f;

class StyleIdleManagerTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        AgentMap::ResetGameAgentMapPin();
        mpPreferences = &CachedSet("prefs.prop");
        *GameEngine::GetPreferences() = SetHandle("prefs.prop");
        OpenBeach([](Scene& beach) { AddRecord(beach, "crab", {}); });
        for (const char* name : {"a.anm", "b.anm", "c.anm"})
            CacheAnimation(name, 2.0f);
        CacheAnimation("mood.anm", 4.0f);
        mManager.SetAgent(Find("crab"));
    }
    void TearDown() override {
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        AgentMap::ResetGameAgentMapPin();
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
    }
    static void CacheAnimation(const char* name, float length) {
        auto* animation = new Animation();
        animation->mLength = length;
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), animation,
                                                                      GetTypeDescription<Animation>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
    }
    // The crab's idle set "crab_idles.prop" with the entry "calm" (mood.anm, the override).
    void UseIdleSet(float transitionOverride, int32_t transitionKind = 0) {
        auto* map = new AgentMap();
        map->AddStyleIdle(String("crab_idles.prop"), String("crab"));
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("project.amap")), map,
                                                                      GetTypeDescription<AgentMap>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        mpPreferences->SetKeyValue(Symbol("Agent Map"), String("project.amap"));
        PropertySet& idles = CachedSet("crab_idles.prop");
        PropertySet calm;
        AnimOrChore mood;
        mood.SetFromText(String("mood.anm"));
        calm.SetKeyValue(Symbol("Style Idle- Mood Idle"), mood);
        AnimOrChore talking;
        talking.SetFromText(String("c.anm"));
        calm.SetKeyValue(Symbol("Style Idle- Talking Idle"), talking);
        calm.SetKeyValue(Symbol("Style Idle- Transition Time Override"), transitionOverride);
        if (transitionKind != 0)
            calm.SetKeyValue(Symbol("Style Idle- Transition Kind"), transitionKind);
        idles.SetKeyValue(Symbol("calm"), calm);
    }
    static void Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            PlaybackController::UpdateAll(kFrame, kFrame);
    }
    PlaybackController* Current() const { return mManager.GetCurrentController(StyleIdleManager::GuideKey(1)); }
    int32_t Outgoing() const { return mManager.GetOutgoingCount(StyleIdleManager::GuideKey(1)); }

    PropertySet* mpPreferences = nullptr;
    StyleIdleManager mManager;
};

TEST_F(StyleIdleManagerTest, QuickIdlesChainTheirPrioritiesAndAreCutOff) {
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("a.anm"), 2.0f));
    const Ptr<PlaybackController> a(Current());
    // Without an idle set the fade is 0.5 s and linear, whatever the caller asked.
    EXPECT_FLOAT_EQ(a->mFadeDuration, 0.5f);
    EXPECT_EQ(a->mFadeCurve, 0);
    EXPECT_EQ(a->GetPriority(), -600);
    EXPECT_TRUE(mManager.PlayStyleIdle(1, String("a.anm"), -1.0f));  // current already: nothing changes
    EXPECT_EQ(Current(), a.Get());
    EXPECT_EQ(Outgoing(), 0);

    Frame();
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("b.anm"), -1.0f));
    const Ptr<PlaybackController> b(Current());
    Frame();
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("c.anm"), -1.0f));
    const Ptr<PlaybackController> c(Current());
    EXPECT_EQ(b->GetPriority(), -599);
    EXPECT_EQ(c->GetPriority(), -598);
    Frame();  // a was cut off with a 0.01 s fade when c started
    EXPECT_TRUE(a->IsStopped());
    EXPECT_FALSE(b->IsStopped());
    EXPECT_EQ(Outgoing(), 1);
    Frame(6);  // c's fade-in completes: b is cut off, and c returns to the base priority
    EXPECT_TRUE(b->IsStopped());
    EXPECT_EQ(Outgoing(), 0);
    EXPECT_EQ(c->GetPriority(), -600);
    EXPECT_FLOAT_EQ(c->GetEffectiveContribution(), 1.0f);
}

TEST_F(StyleIdleManagerTest, BlankNamesStopEveryIdleOfTheKeyAtOnce) {
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("a.anm"), -1.0f));
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("b.anm"), -1.0f));
    const Ptr<PlaybackController> a = mManager.GetCurrentController(StyleIdleManager::GuideKey(1)) != nullptr
                                          ? Ptr<PlaybackController>(Current())
                                          : Ptr<PlaybackController>();
    for (const char* blank : {" ", ""}) {
        EXPECT_FALSE(mManager.PlayStyleIdle(1, String(blank), -1.0f)) << '"' << blank << '"';
        EXPECT_EQ(Current(), nullptr);
        EXPECT_EQ(Outgoing(), 0);
    }
    EXPECT_TRUE(a->IsStopped());
    // Kinds other than 1 and 2 share the empty key and play resources only.
    EXPECT_TRUE(mManager.PlayStyleIdle(3, String("a.anm"), -1.0f));
    EXPECT_NE(mManager.GetCurrentController(Symbol()), nullptr);
    EXPECT_TRUE(mManager.PlayStyleIdle(7, String("a.anm"), -1.0f));
    EXPECT_EQ(mManager.GetOutgoingCount(Symbol()), 0);
    EXPECT_FALSE(mManager.PlayStyleIdle(3, String("calm"), -1.0f));
}

TEST_F(StyleIdleManagerTest, IdleSetEntriesTakeTheirSettingsAndPhase) {
    mpPreferences->SetKeyValue(Symbol("Style Idle Transition Time"), 0.75f);
    UseIdleSet(-1.0f);
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("a.anm"), -1.0f));
    PlaybackController* a = Current();
    a->SetTime(0.5f);  // a quarter of its loop
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("calm"), -1.0f));
    PlaybackController* calm = Current();
    EXPECT_EQ(calm->GetName(), Symbol("mood.anm"));
    EXPECT_FLOAT_EQ(calm->mFadeDuration, 0.75f);  // -1: the preference
    EXPECT_FLOAT_EQ(calm->GetTime(), 1.0f);       // a quarter of mood.anm
    const AnimOrChore* talking =
        FindAnimOrChoreKey(*Find("crab")->GetAgentProperties(), Symbol("Talking Idle"), true);
    ASSERT_NE(talking, nullptr);
    EXPECT_EQ(talking->mhAnim.GetObjectName(), Symbol("c.anm"));
    // A resource idle after it starts at its beginning.
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("b.anm"), 0.2f));
    EXPECT_FLOAT_EQ(Current()->GetTime(), 0.0f);
    EXPECT_FLOAT_EQ(Current()->mFadeDuration, 0.2f);  // with an idle set, the caller's time
    EXPECT_FALSE(mManager.PlayStyleIdle(1, String("nothing in the set"), -1.0f));
}

TEST_F(StyleIdleManagerTest, AnOverrideOfZeroLeavesTheReplacedIdleOutgoing) {
    UseIdleSet(0.0f);
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("a.anm"), -1.0f));
    const Ptr<PlaybackController> a(Current());
    Frame(6);
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("calm"), -1.0f));
    Frame(3);
    EXPECT_FLOAT_EQ(Current()->GetEffectiveContribution(), 1.0f);
    EXPECT_EQ(Outgoing(), 1);  // no fade completed: it stays until the next change
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("b.anm"), -1.0f));
    Frame(2);  // a's 0.01 s cut-off ends, then it finishes
    EXPECT_TRUE(a->IsStopped());
    EXPECT_EQ(Outgoing(), 1);  // only calm now
}

// A chore idle blends through the idle's transition map, as an animation idle does.
TEST_F(StyleIdleManagerTest, AChoreIdleBlendsThroughTheTransitionMap) {
    Agent* crab = Find("crab");
    crab->GetAgentProperties()->SetKeyValue(Symbol("Wave Height"), 0.0f);
    auto* chore = new Chore();
    chore->mName = "wave.chore";
    chore->mLength = 2.0f;
    chore->AddAgent("crab");
    const int own = chore->AddResource(Symbol("crab"), nullptr, eAddResource_AgentResource);
    chore->GetResource(own)->mResLength = 2.0f;
    auto* track = new KeyframedValue<float>();
    track->mName = Symbol("Wave Height");
    track->SetType(eValueKind_Property);
    track->AddSample(0.0f, 1.0f, 0);
    chore->GetResource(own)->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(track));
    chore->GetAgent(0)->AddResourceIndex(own);
    HandleBase choreHandle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("wave.chore")), chore,
                                                                       GetTypeDescription<Chore>());
    choreHandle.GetHandleObjectInfo()->SetNonPurgable(true);
    HandleBase mapHandle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("crab.tmap")),
                                                                     new TransitionMap(),
                                                                     GetTypeDescription<TransitionMap>());
    mapHandle.GetHandleObjectInfo()->SetNonPurgable(true);
    Handle<TransitionMap> map;
    map.SetObjectByName("crab.tmap");
    AnimOrChore idle;
    idle.SetFromText(String("wave.chore"));
    const Ptr<PlaybackController> controller =
        mManager.PlayIdle(idle, -600, 0.5f, false, map, StyleIdleManager::GuideKey(1), false);
    ASSERT_TRUE(controller);
    AnimationManager* manager = AnimationManager::Find(crab->GetNode());
    ASSERT_NE(manager, nullptr);
    const auto record = manager->mRuntimeValues.find(Symbol("Wave Height"));
    ASSERT_NE(record, manager->mRuntimeValues.end());
    const AnimationMixerValueInfo* entry = record->second.mpMixer->FindValueInfo(controller.Get(), false, false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mhTransitionMap.GetObjectName(), Symbol("crab.tmap"));
}

// A transition chore drives the change: the eased idle-set entry's own 0.2 s fade does not
// run, and when that time has passed the replaced idle still plays under it, at the chore's
// outgoing contribution, until the chore's end marker finishes it.
TEST_F(StyleIdleManagerTest, AnIdleChangeUnderATransitionKeepsBothIdlesUntilItsEnd) {
    UseIdleSet(0.2f, 2);  // eased
    const Symbol key = StyleIdleManager::GuideKey(1);
    StyleIdleTransitionsRes res;
    res.mGuideName = "Style Guide";
    StyleIdleTransitionsResInst transition;
    transition.mpIdleTransRes = &res;
    transition.BindAgentKeys(Find("crab"));
    mManager.AddTransition(key, &transition);
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("a.anm"), -1.0f));
    const Ptr<PlaybackController> a(Current());
    Frame(6);
    transition.SetIncomingContribution(0.25f);
    transition.SetOutgoingContribution(0.75f);
    mManager.StartTransition(key, String("calm"));
    ASSERT_TRUE(transition.mTransitioning);
    const Ptr<PlaybackController> calm(Current());
    ASSERT_NE(calm.Get(), a.Get());
    EXPECT_EQ(transition.GetIncomingController(), calm.Get());
    EXPECT_EQ(transition.GetOutgoingController(), a.Get());
    EXPECT_FLOAT_EQ(calm->GetContribution(), 0.25f);  // from the chore, not a fade from 0
    EXPECT_FLOAT_EQ(a->GetContribution(), 0.75f);
    EXPECT_FALSE(calm->mFlags.Test(ePlaybackFadingIn));
    // While it runs no other change is taken.
    EXPECT_FALSE(mManager.PlayStyleIdle(1, String("b.anm"), -1.0f, &transition));
    Frame(10);  // well past the entry's 0.2 s
    mManager.Update();
    EXPECT_FALSE(a->IsStopped());
    EXPECT_EQ(Outgoing(), 1);
    EXPECT_EQ(Current(), calm.Get());
    mManager.EndTransition(key);  // the chore's end marker
    Frame();
    EXPECT_TRUE(a->IsStopped());
    EXPECT_EQ(Outgoing(), 0);
    EXPECT_FLOAT_EQ(calm->GetContribution(), 1.0f);
    transition.Detach();
}

}  // namespace style_idle_manager_test
