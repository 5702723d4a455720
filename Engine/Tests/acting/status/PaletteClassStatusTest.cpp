// Palette-class statuses on the crab of a beach scene, driven frame by frame with fixed frame
// times: fade times, priorities, the replaced status's end and the registry's refusals.
#include <gtest/gtest.h>

#include <memory>

#include "acting/status/PaletteClassStatus.h"
#include "acting/status/PlayIdleOnAgent.h"
#include "acting/style/StyleGuide.h"
#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/base/StartupGlobals.h"
#include "core/callbacks/MethodImpl.h"
#include "core/time/Periodic.h"
#include "resource/handles/HandleObjectCache.h"

namespace palette_class_status_test {

using Status = ActingPaletteClass::PaletteClassStatus;

constexpr float kFrame = 0.1f;

class PaletteClassStatusTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        mpPreferences = &CachedSet("prefs.prop");
        *GameEngine::GetPreferences() = SetHandle("prefs.prop");
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "crab", {});
            AddRecord(beach, "brindle", {});
        });
        mpCrab = Ptr<Agent>(Find("crab"));
        ASSERT_TRUE(mpCrab);
        mIdleA = Idle("idle_a.anm", 2.0f);
        mIdleB = Idle("idle_b.anm", 4.0f);
    }
    void TearDown() override {
        ActingPaletteClass::DeleteAllStatuses();
        mClasses.clear();
        mpCrab = nullptr;
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        GameEngine::SetGameName("");
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
    }
    // A cached animation of `length` seconds, as an idle.
    static AnimOrChore Idle(const char* name, float length) {
        auto* animation = new Animation();
        animation->mLength = length;
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), animation,
                                                                      GetTypeDescription<Animation>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        AnimOrChore idle;
        idle.SetAnimation(handle);
        return idle;
    }
    // A class whose default group plays `idle`, with the group's transition override.
    ActingPaletteClass* Class(const char* name, const AnimOrChore& idle, float transitionOverride = -1.0f) {
        mClasses.push_back(std::make_unique<ActingPaletteClass>());
        ActingPaletteClass* paletteClass = mClasses.back().get();
        paletteClass->mName = name;
        ActingPaletteGroup* group = paletteClass->GetDefaultPaletteGroup();
        group->mIdle = idle;
        group->mIdleTransitionTimeOverride = transitionOverride;
        return paletteClass;
    }
    bool Start(int slot, ActingPaletteClass* paletteClass, int32_t dialog = -1) {
        return ActingPaletteClass::StartPaletteClass(slot, mpCrab, Handle<StyleGuide>(), paletteClass, -1, dialog);
    }
    static bool StartOn(const char* agent, ActingPaletteClass* paletteClass) {
        return ActingPaletteClass::StartPaletteClass(1, Ptr<Agent>(Find(agent)), Handle<StyleGuide>(), paletteClass, -1,
                                                     -1);
    }
    Status* Latest(int slot = 1) const { return ActingPaletteClass::FindLatestStatus(slot, mpCrab.Get()); }
    int32_t Count(int slot = 1) const {
        return ActingPaletteClass::CountStatuses(slot, ActingPaletteClass::MakeStatusKey(mpCrab.Get()));
    }
    // One frame: controllers and statuses advance, then the monitor's purge.
    static void Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            ActingPaletteClass::AdvanceAllStatuses(kFrame);
            ActingPaletteClass::PurgeFinishedStatuses();
        }
    }
    static float FadeOf(const Status* status) { return status->mpController->mFadeDuration; }

    PropertySet* mpPreferences = nullptr;
    Ptr<Agent> mpCrab;
    AnimOrChore mIdleA;
    AnimOrChore mIdleB;
    std::vector<std::unique_ptr<ActingPaletteClass>> mClasses;
};

TEST_F(PaletteClassStatusTest, AFirstIdleFadesInAndReplacesCrossFade) {
    ActingPaletteClass* calm = Class("calm", mIdleA);
    ASSERT_TRUE(Start(1, calm));
    Status* first = Latest();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mState, Status::eFadingIn);
    EXPECT_FLOAT_EQ(FadeOf(first), 0.5f);
    EXPECT_EQ(first->mpController->GetPriority(), -600);
    EXPECT_TRUE(first->mpController->mFlags.Test(ePlaybackLooping));
    EXPECT_FALSE(Start(1, calm));  // the same class and group is playing already
    Frame(7);
    EXPECT_EQ(first->mState, Status::ePlaying);
    EXPECT_NE(FindAnimOrChoreKey(*mpCrab->GetAgentProperties(), Symbol("Talking Idle"), true), nullptr);

    // Half-way through its loop when the next idle takes over: the new one starts half-way.
    first->mpController->SetTime(1.0f);
    ActingPaletteClass* angry = Class("angry", mIdleB, 1.5f);
    ASSERT_TRUE(Start(1, angry));
    Status* second = Latest();
    EXPECT_EQ(second->mpPreviousStatus, first);
    EXPECT_FLOAT_EQ(second->mpController->GetTime(), 2.0f);
    EXPECT_FLOAT_EQ(FadeOf(second), 1.5f);
    EXPECT_EQ(second->mPriority, -599);

    // Until the new one is fully in both play; then the old one fades out in 0.01 s, finishes,
    // and is purged; the new one returns to the base priority.
    Frame(14);
    EXPECT_EQ(second->mState, Status::eFadingIn);
    EXPECT_EQ(first->mState, Status::ePlaying);
    Frame(3);
    EXPECT_EQ(second->mState, Status::ePlaying);
    EXPECT_EQ(second->mPriority, -600);
    EXPECT_EQ(second->mpController->GetPriority(), -600);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Latest(), second);
}

// A status keeps its style guide loaded while it holds one of the guide's classes, also when the
// class's idle does not play (no controller holds the guide then): the next request reads the
// class through it.
TEST_F(PaletteClassStatusTest, AStatusKeepsItsGuideLoadedWhileItHoldsItsClass) {
    auto* guide = new StyleGuide();
    ActingPaletteClass* silent = guide->AddPaletteClass(true);
    silent->mName = "silent";
    silent->GetDefaultPaletteGroup();  // its idle is empty: nothing plays
    const Handle<StyleGuide> handle(HandleObjectCache::Get()->AddGeneratedObject(
        guide, GetTypeDescription<StyleGuide>(), Symbol("crab.style"), false));
    ASSERT_TRUE(ActingPaletteClass::StartPaletteClass(1, mpCrab, handle, silent, -1, -1));
    ASSERT_NE(Latest(), nullptr);
    EXPECT_EQ(Latest()->mState, Status::ePlaying);
    EXPECT_FALSE(Latest()->mpController);
    EXPECT_FALSE(HandleObjectCache::Get()->UnloadInfo(handle.GetHandleObjectInfo()));
}

TEST_F(PaletteClassStatusTest, DrivingStatusesByHandStepsOnlyTheirControllers) {
    Ptr<PlaybackController> other(new PlaybackController());
    other->SetLength(10.0f);
    other->Play();
    ASSERT_TRUE(Start(1, Class("calm", mIdleA)));
    Frame(3);  // the first step of each only takes up its start
    EXPECT_FLOAT_EQ(Latest()->mpController->GetTime(), 0.2f);
    EXPECT_FLOAT_EQ(other->GetTime(), 0.0f);
    other->Stop();
}

TEST_F(PaletteClassStatusTest, TransitionTimesFollowOverridesPreferencesAndInstantChanges) {
    struct Case {
        const char* what;
        float fromOverride;  // -2: no previous status
        float toOverride;
        float inPreference;  // -2: not set
        bool instant;
        float expected;
    };
    const Case cases[] = {
        {"first idle, nothing set", -2.0f, -1.0f, -2.0f, false, 0.5f},
        {"first idle, group override 0", -2.0f, 0.0f, -2.0f, false, 0.00001f},
        {"first idle, in-time preference", -2.0f, -1.0f, 2.0f, false, 2.0f},
        {"first idle, in-time preference -1 ignored", -2.0f, -1.0f, -1.0f, false, 0.5f},
        {"in-time preference only for a first idle", 1.5f, -1.0f, 2.0f, false, 1.5f},
        {"from 1.5 to no override", 1.5f, -1.0f, -2.0f, false, 1.5f},
        {"from 1.5 to 0.25", 1.5f, 0.25f, -2.0f, false, 0.25f},
        {"instant change", 1.5f, 0.25f, -2.0f, true, 0.00001f},
    };
    for (const Case& c : cases) {
        ActingPaletteClass::DeleteAllStatuses();
        if (c.inPreference > -1.5f)
            mpPreferences->SetKeyValue(Symbol("Style Idle Transition In Time Override"), c.inPreference);
        else
            mpPreferences->RemoveKey(Symbol("Style Idle Transition In Time Override"));
        if (c.fromOverride > -1.5f) {
            ASSERT_TRUE(Start(1, Class("from", mIdleA, c.fromOverride))) << c.what;
        }
        ActingPaletteClass* to = Class("to", mIdleB, c.toOverride);
        to->mInstantChange = c.instant;
        ASSERT_TRUE(Start(1, to)) << c.what;
        EXPECT_FLOAT_EQ(FadeOf(Latest()), c.expected) << c.what;
    }
}

TEST_F(PaletteClassStatusTest, TheOneGamesShortChangeKeepsToItsNameAndCharacter) {
    struct Case {
        const char* game;
        const char* agent;
        const char* from;
        const char* to;
        float expected;
    };
    const Case cases[] = {
        {"Marrowdale101", "brindle", "bored", "calm", 0.05f}, {"Marrowdale1", "brindle", "calm", "bored", 0.05f},
        {"Marrowdale1", "brindle", "bored", "brisk", 0.5f},   {"Marrowdale1", "brindle", "Bored", "calm", 0.5f},
        {"Marrowdale1", "crab", "bored", "calm", 0.5f},       {"Marrowdale2", "brindle", "bored", "calm", 0.5f},
    };
    for (const Case& c : cases) {
        ActingPaletteClass::DeleteAllStatuses();
        GameEngine::SetGameName(c.game);
        ASSERT_TRUE(StartOn(c.agent, Class(c.from, mIdleA)));
        ASSERT_TRUE(StartOn(c.agent, Class(c.to, mIdleB)));
        EXPECT_FLOAT_EQ(FadeOf(ActingPaletteClass::FindLatestStatus(1, Find(c.agent))), c.expected)
            << c.game << " " << c.agent << " " << c.from << " " << c.to;
    }
}

TEST_F(PaletteClassStatusTest, QuickRequestsChainTheirPriorities) {
    ActingPaletteClass* a = Class("a", mIdleA);
    ActingPaletteClass* b = Class("b", mIdleB);
    ActingPaletteClass* c = Class("c", mIdleA);
    ASSERT_TRUE(Start(1, a));
    Status* first = Latest();
    ASSERT_TRUE(Start(1, b));
    Status* second = Latest();
    ASSERT_TRUE(Start(1, c));
    Status* third = Latest();
    EXPECT_EQ(first->mPriority, -600);
    EXPECT_EQ(second->mPriority, -599);
    EXPECT_EQ(third->mPriority, -598);
    Frame(12);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Latest(), third);
    EXPECT_EQ(third->mPriority, -600);
}

TEST_F(PaletteClassStatusTest, ThePopInFixChangesSlotsTwoToFour) {
    mpPreferences->SetKeyValue(Symbol("Fix Pop In Additive Idle Transitions"), true);
    struct Case {
        int slot;
        int32_t newPriority;
        int32_t oldPriority;
    };
    for (const Case& c : {Case{1, -599, -600}, Case{2, -600, -601}, Case{3, -600, -600}, Case{4, -600, -600}}) {
        ASSERT_TRUE(Start(c.slot, Class("a", mIdleA)));
        Status* old = Latest(c.slot);
        ASSERT_TRUE(Start(c.slot, Class("b", mIdleB)));
        EXPECT_EQ(Latest(c.slot)->mPriority, c.newPriority) << c.slot;
        EXPECT_EQ(old->mPriority, c.oldPriority) << c.slot;
        EXPECT_EQ(old->mpController->GetPriority(), c.oldPriority) << c.slot;
    }
}

TEST_F(PaletteClassStatusTest, RequestsTheRegistryCannotKeepAreRefused) {
    ActingPaletteClass* a = Class("a", mIdleA);
    EXPECT_FALSE(Start(5, a));
    EXPECT_FALSE(Start(0, a));
    EXPECT_FALSE(ActingPaletteClass::StartPaletteClass(1, mpCrab, Handle<StyleGuide>(), a, 12345, -1));
    EXPECT_EQ(Latest(), nullptr);
    EXPECT_FALSE(ActingPaletteClass::StartIdle(5, mpCrab, mIdleA, -1));
}

TEST_F(PaletteClassStatusTest, FadingOutAndStoppingForADialog) {
    ActingPaletteClass* a = Class("a", mIdleA);
    ASSERT_TRUE(Start(1, a, 7));
    ASSERT_TRUE(Start(2, Class("b", mIdleB), -1));
    Status* dialogStatus = Latest(1);
    Status* other = Latest(2);
    // Without a class the request only fades the latest out; a second fade ends it at once.
    ASSERT_TRUE(Start(3, Class("c", mIdleA)));
    Status* third = Latest(3);
    EXPECT_TRUE(Start(3, nullptr));
    EXPECT_EQ(third->mState, Status::eFadingOut);
    int finished = 0;
    struct Counter {
        int* mpCount;
        void OnFinished(Status*) { ++*mpCount; }
    } counter{&finished};
    using CounterCallback = MethodOptimizedImpl<Counter, void (*)(Status*)>;
    third->mFinishedCallbacks.AddCallback(new CounterCallback(&counter, &Counter::OnFinished));
    third->FadeOut(-1.0f);
    EXPECT_EQ(third->mState, Status::eFinished);
    EXPECT_EQ(finished, 1);

    PropertySet* props = mpCrab->GetAgentProperties();
    props->SetKeyValue(Symbol("Style Idle"), String("a"));
    ActingPaletteClass::StopForDialogInstance(7);
    EXPECT_EQ(Latest(1), nullptr);  // detached, then purged
    EXPECT_EQ(Latest(2), other);
    EXPECT_NE(other->mState, Status::eFinished);
    static_cast<void>(dialogStatus);
    for (const char* key : {"Style Idle", "Style Guide", "Style Idle3", "Style Guide5"}) {
        const String* value = props->GetKeyValue<String>(Symbol(key), true);
        ASSERT_NE(value, nullptr) << key;
        EXPECT_TRUE(value->empty()) << key;
    }
    const bool* on = props->GetKeyValue<bool>(Symbol("Style Idles On"), true);
    ASSERT_NE(on, nullptr);
    EXPECT_FALSE(*on);
}

TEST_F(PaletteClassStatusTest, IdlesPlayAsAnimationsOrChores) {
    // An animation: the agent's manager is made once and reused; the controller loops.
    const int32_t heldBefore = mIdleA.mhAnim.GetHandleObjectInfo()->GetLockCount();
    Ptr<PlaybackController> first = PlayIdleOnAgent(mIdleA, -600, mpCrab, mIdleA.mhAnim, 0.25f, true);
    ASSERT_TRUE(first);
    EXPECT_GT(mIdleA.mhAnim.GetHandleObjectInfo()->GetLockCount(), heldBefore);  // held while it plays
    AnimationManager* manager = AnimationManager::Find(mpCrab->GetNode());
    ASSERT_NE(manager, nullptr);
    Ptr<PlaybackController> second = PlayIdleOnAgent(mIdleA, -600, mpCrab, HandleBase(), 0.25f, false);
    EXPECT_EQ(AnimationManager::Find(mpCrab->GetNode()), manager);
    EXPECT_FLOAT_EQ(first->GetLength(), 2.0f);
    EXPECT_EQ(first->GetName(), Symbol("idle_a.anm"));
    EXPECT_EQ(first->mFadeCurve, 1);
    EXPECT_EQ(second->mFadeCurve, 0);
    for (int i = 0; i < 30; ++i)
        PlaybackController::UpdateAll(kFrame, kFrame);
    EXPECT_LT(first->GetTime(), 2.0f);  // wrapped
    EXPECT_FLOAT_EQ(first->GetEffectiveContribution(), 1.0f);
    first->Stop();
    second->Stop();
    first = nullptr;
    second = nullptr;
    PlaybackController::ProcessPendingAll();
    EXPECT_EQ(mIdleA.mhAnim.GetHandleObjectInfo()->GetLockCount(), heldBefore);

    // A chore: its "default" agent is the crab, which has no walk animator.
    auto* chore = new Chore();
    chore->mName = "idle.chore";
    chore->mLength = 3.0f;
    chore->AddAgent("default");
    HandleBase choreHandle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("idle.chore")), chore,
                                                                       GetTypeDescription<Chore>());
    choreHandle.GetHandleObjectInfo()->SetNonPurgable(true);
    AnimOrChore idle;
    idle.SetChore(choreHandle);
    Ptr<PlaybackController> played = PlayIdleOnAgent(idle, -600, mpCrab, HandleBase(), 0.5f, false);
    ASSERT_TRUE(played);
    const ChoreInst* instance = played->GetObjData<ChoreInst>(Symbol());
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance->FindAgentInst(mpCrab.Get()), nullptr);
    EXPECT_FLOAT_EQ(played->GetLength(), 3.0f);
    played->Stop();

    EXPECT_FALSE(PlayIdleOnAgent(AnimOrChore(), -600, mpCrab, HandleBase(), 0.5f, false));
}

TEST_F(PaletteClassStatusTest, TheMapsAndTheMonitorAreStartupGlobals) {
    StartupGlobals::DestroyAll();
    const int32_t periodic = Periodic::GetCount();
    Acting_RegisterStartupGlobals();
    StartupGlobals::ConstructAll();
    EXPECT_TRUE(StartupGlobals::IsBuilt("ActingPaletteClass status maps"));
    EXPECT_TRUE(ActingPaletteClass::IsMonitorRunning());
    EXPECT_EQ(Periodic::GetCount(), periodic + 1);

    // The monitor's turn in the frame's walk deletes what finished.
    ASSERT_TRUE(Start(1, Class("a", mIdleA)));
    Latest()->FadeOut(0.0f);
    EXPECT_EQ(Count(), 1);
    Periodic::UpdateAll();
    EXPECT_EQ(Count(), 0);
    // Removing every scene deletes every status first.
    ASSERT_TRUE(Start(2, Class("b", mIdleB)));
    const String key = ActingPaletteClass::MakeStatusKey(mpCrab.Get());
    mpCrab = nullptr;
    Scene::RemoveAll();  // the crab goes with its scene
    EXPECT_EQ(ActingPaletteClass::CountStatuses(2, key), 0);

    StartupGlobals::DestroyAll();
    EXPECT_FALSE(ActingPaletteClass::IsMonitorRunning());
    EXPECT_EQ(Periodic::GetCount(), periodic);
    EXPECT_EQ(ActingPaletteClass::CountStatuses(2, key), 0);
}

}  // namespace palette_class_status_test
