/*
 * Checks the walk animator at three levels, each with a fixture of its own. Animators without an
 * agent cover the stored layout and the meta operations. A crab agent in a small beach scene
 * covers the module: keys are set on the agent's properties, the pending callbacks are flushed,
 * and the resulting controllers, priorities and locks are read back. The last fixture plants a
 * hand-made locomotion instance in that animator and drives steering, graph binding and
 * cross-fades with fixed time steps. Priorities, the agent hooks and the look-at preference are
 * static state, so the fixtures or tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "animation/chores/AnimationManager.h"
#include "animation/chores/ChoreInst.h"
#include "animation/values/KeyframedValue.h"
#include "animation/values/interface/SingleValue.h"
#include "animation/blending/BlendGraphInst.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/walking/WalkAnimator.h"
#include "animation/blending/BlendGraphManagerInst.h"
#include "scene/world/Mover.h"
#include "animation/BeachSceneTest.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "scene/base/Node.h"
#include "core/time/EngineFrameCounters.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/HandleObjectInfoSet.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"
#include "script/runtime/ScriptManager.h"
#include <lua.hpp>
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include <memory>

namespace walk_animator_test {

using namespace layouttest;

// Gives the test thread a scratch block for pose records.
void EnsureCacheScratch() {
    ThreadRegistry::Initialize();
    // The check makes the helper repeatable: a thread that already has a block keeps it, and with
    // it whatever scratch memory is in use.
    if (!ThreadScratch::HasBlock())
        ThreadScratch::Create(1 << 20);
}

namespace {

// Fixture for tests that need no scene: the animators are plain local objects, and the handles
// come from the object cache or name something it does not hold.
class WalkAnimatorLayout : public StoredLayoutTest {
protected:
    // An animation the cache holds under `name`.
    static Handle<Animation> CachedAnimation(const char* name) {
        return Handle<Animation>(HandleObjectCache::Get()->AddGeneratedObject(
            new Animation, GetTypeDescription<Animation>(), Symbol(name), false));
    }
    // A chore record with an object (chores are only named here, so a property set stands in).
    static Handle<Chore> CachedChore(const char* name) {
        return Handle<Chore>(HandleObjectCache::Get()->AddGeneratedObject(
            new PropertySet, GetTypeDescription<PropertySet>(), Symbol(name), false));
    }
    // Builds a handle that has a name but no object behind it. The tests use it for a resource
    // that cannot be loaded, as opposed to an empty handle, which has no name either.
    static Handle<Animation> Missing(const char* name) {
        Handle<Animation> handle;
        handle.SetObject(Symbol(name));
        return handle;
    }

    ConsoleCapture mConsole;  // failed loads stay off the output
};

}  // namespace

// Pins the reflected members, the operation ids and the bytes of the stored form, so a reordered
// or newly stored member shows up here before it breaks existing data.
TEST_F(WalkAnimatorLayout, MembersInDescriptionOrder) {
    MetaClassDescription* type = GetTypeDescription<WalkAnimator>();
    EXPECT_EQ(MemberNames(type),
              (std::vector<String>{"mpAgent", "mpIdleController", "mpFaceIdleController", "mpEyeController",
                                   "mpTalkController", "mpForwardController", "mPrevPos", "mPrevQuat",
                                   "mIdleScaleRange", "mIdleForceStart"}));
    // The comparison is exact: adding or dropping an operation on the type fails here as well as
    // changing an id.
    EXPECT_EQ(OperationIds(type), (std::vector<int32_t>{54, 62}));
    // Only the motion and the idle settings are stored; the pointers never are.
    WalkAnimator animator;
    // Position and scale range get values of their own, while rotation and force start keep their
    // defaults, so the expected bytes also pin those defaults: the identity rotation and -1.
    animator.mPrevPos = Vector3(1.0f, 0.0f, 2.0f);
    animator.mIdleScaleRange = {0.85f, 1.15f};
    const StreamImage image = WriteImage(animator);
    // Ten floats, 40 bytes in all. The controllers and the agent pointer from the member list add
    // nothing, not even a placeholder.
    const Bytes expected = ByteWriter()
                               .F32(1.0f).F32(0).F32(2.0f)        // mPrevPos
                               .F32(0).F32(0).F32(0).F32(1.0f)    // mPrevQuat
                               .F32(0.85f).F32(1.15f)             // mIdleScaleRange
                               .F32(-1.0f)                        // mIdleForceStart
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    WalkAnimator read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mIdleScaleRange.max, 1.15f);
    // A shortened image has to be reported as a failure; success here would let a half-read
    // animator pass as a complete one.
    EXPECT_NE(ReadBytes(read, image.Truncated(20)), eMetaOp_Succeed);
}

// Each slot contributes at most one handle: its animation if that can be had, otherwise its chore,
// otherwise nothing. The four slots filled below cover these outcomes.
TEST_F(WalkAnimatorLayout, CollectsTheHandleEachSlotPlays) {
    WalkAnimator animator;
    Handle<Animation> idle = CachedAnimation("idle.anm");
    Handle<Chore> wave = CachedChore("wave.chore");
    Handle<Chore> unused = CachedChore("unused.chore");
    animator.mIdleAnim.mhAnim = idle;                        // an animation
    animator.mIdleFaceAnim.mhAnim = Missing("face.anm");     // cannot load: its chore instead
    animator.mIdleFaceAnim.mhChore = wave;
    animator.mEyesAnim.mhAnim = idle;                        // the animation wins over the chore
    animator.mEyesAnim.mhChore = unused;
    animator.mTalkingIdleAnim.mhAnim = Missing("talk.anm");  // nothing to fall back to
    // Moves to a new frame number before collecting, so the stamp compared at the end can come
    // from the collection and not from creating the handles.
    EngineFrameCounters::AdvanceFrame();
    HandleObjectInfoSet infos;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_CollectObjectInfos, &animator, GetTypeDescription<WalkAnimator>(),
                                nullptr, &infos),
              eMetaOp_Succeed);
    // Two records from four slots: the idle animation is named by both the idle and the eyes slot
    // but the set keeps it once, the face slot yields the chore, and the talking slot yields
    // nothing. The chore hidden behind the eyes animation must be absent.
    EXPECT_EQ(infos, (HandleObjectInfoSet{idle.GetHandleObjectInfo(), wave.GetHandleObjectInfo()}));
    EXPECT_EQ(idle.GetHandleObjectInfo()->mLastUsedFrame, EngineFrameCounters::GetFrameNumber());
}

// Covers the result of a slot's own preload first, then the operation run on a whole animator. A
// slot answers true when it has something to play, whether animation or chore.
TEST_F(WalkAnimatorLayout, PreloadPassesToTheSlotsAndLoadsNothing) {
    AnimOrChore value;
    EXPECT_FALSE(value.Preload(0.0f));  // empty
    value.mhAnim = Missing("walk.anm");
    EXPECT_FALSE(value.Preload(0.0f));  // no such animation and no chore
    value.mhChore = CachedChore("walk.chore");
    EXPECT_TRUE(value.Preload(0.0f));   // the chore
    value.mhChore.Clear();
    value.mhAnim = CachedAnimation("walk2.anm");
    EXPECT_TRUE(value.Preload(0.0f));   // a present animation

    WalkAnimator animator;
    animator.mForwardAnim.mhAnim = Missing("forward.anm");
    // The operation takes its priority through the untyped user-data pointer, so this has to be a
    // float variable whose address can be passed.
    float priority = 2.0f;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Preload, &animator, GetTypeDescription<WalkAnimator>(), nullptr,
                                &priority),
              eMetaOp_Succeed);
    // The operation succeeds although the forward animation is missing. The record still has no
    // object and no failure mark, which together show that no load was attempted.
    EXPECT_EQ(animator.mForwardAnim.mhAnim.GetHandleObjectInfo()->mpObject, nullptr);
    EXPECT_FALSE(animator.mForwardAnim.mhAnim.GetHandleObjectInfo()->HasFlags(eHandleLoadFailed));  // never tried
}


namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kCycleSpeed = 1.2f;  // the walk cycle's forward velocity (units per second)

// The beach with a crab that inherits "module_walk_animator.prop" through its class set, and
// a rock that does not. The idle plays "crab_idle.anm" (4 s), the forward slot "crab_walk.anm"
// (1 s, its "relativeNode" moving 1.2 units per second forward).
class WalkAnimatorModule : public BeachSceneTest {
protected:
    // The order matters: the set-up routine, the hidden hook and the module's property set must be
    // in place before a test opens the beach, because the agents are set up from them at that
    // moment.
    void SetUp() override {
        BeachSceneTest::SetUp();
        // Priorities are static and one test below switches them, so each test starts from the
        // first mode whatever ran before it.
        WalkAnimator::ResetPriorities();
        WalkAnimator::SetNoMoverDataInIdles(false);
        AgentModuleAttach::SetRoutine(WalkAnimator::kModuleFile, 0, &WalkAnimator::SetupAgent);
        Agent::SetHiddenChangedHook(&WalkAnimator::OnHiddenChanged);
        WalkAnimator::CreateModuleProps(CachedSet(WalkAnimator::kModuleFile));
        // The crab names only "crab_class.prop", so it reaches the module through a parent of a
        // parent. This link is what makes the set-up routine apply to the crab and not to the
        // rock.
        CachedSet("crab_class.prop").AddParent(SetHandle(WalkAnimator::kModuleFile), false, true, false, false);
        mIdle = CachedAnimation("crab_idle.anm", 4.0f, false);
        mOtherIdle = CachedAnimation("crab_rest.anm", 2.0f, false);
        mWalk = CachedAnimation("crab_walk.anm", 1.0f, true);
        mRun = CachedAnimation("crab_run.anm", 0.5f, true);
    }
    void TearDown() override {
        // Playback ends first, while the animations are still held by the fixture; then the
        // fixture's handles go, then the scene.
        PlaybackController::StopAll();
        for (Handle<Animation>* handle : {&mIdle, &mOtherIdle, &mWalk, &mRun})
            handle->Clear();
        BeachSceneTest::TearDown();
        // The routine and the hook come off after the base class has taken the scene down, so they
        // are still installed while its agents go. Leaving them in would carry them into later
        // tests.
        AgentModuleAttach::SetRoutine(WalkAnimator::kModuleFile, 0, nullptr);
        Agent::SetHiddenChangedHook(nullptr);
        WalkAnimator::ResetPriorities();
    }
    // Puts an animation of the given length in the cache. With `forward` set it also carries a
    // constant "relativeNode" value whose translation is the velocity itself, not a position, so
    // the cycle has the same speed at every time.
    static Handle<Animation> CachedAnimation(const char* name, float length, bool forward) {
        auto* animation = new Animation;
        animation->mLength = length;
        if (forward) {
            Transform step;
            step.mTrans = Vector3(0.0f, 0.0f, kCycleSpeed);
            auto* value = new SingleValue<Transform>(step);
            value->mName = Symbol("relativeNode");
            animation->mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
        }
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), animation,
                                                                      GetTypeDescription<Animation>());
        // Keeps the cache from purging the object while a test still expects to find it under its
        // name.
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        return Handle<Animation>(handle);
    }
    // A chore of one agent, "default", that the resource cache keeps under `name`.
    static HandleBase CachedChore(const char* name, float length) {
        auto* chore = new Chore;
        chore->mName = name;
        // The agent name "default" is the one the idle remap later turns into the crab's own name,
        // so the remap test depends on it.
        chore->AddAgent(String("default"));
        chore->SetLength(length);
        HandleBase handle =
            HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), chore, GetTypeDescription<Chore>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        return handle;
    }
    static AnimOrChore Value(const Handle<Animation>& animation) {
        AnimOrChore value;
        value.SetAnimation(animation);
        return value;
    }
    // Opens the beach; `keys` sets the crab's scene keys.
    void OpenWith(const std::function<void(PropertySet&)>& keys) {
        // The keys go into the crab's record while the beach is being built, so the module's
        // set-up reads them as initial values. SetKey, in contrast, tests a change on a live
        // agent.
        OpenBeach([&](Scene& beach) {
            keys(AddRecord(beach, "crab", {"crab_class.prop"})->mAgentSceneProps);
            AddRecord(beach, "rock", {});
        });
        mpCrab = Find("crab");
        ASSERT_NE(mpCrab, nullptr);
        // The animator is looked up on the agent rather than created here; finding one is itself
        // the proof that the module routine ran for the crab.
        mpAnimator = WalkAnimator::Find(mpCrab);
        ASSERT_NE(mpAnimator, nullptr);
    }
    void SetKey(const char* key, const AnimOrChore& value) {
        mpCrab->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        // Property changes queue their callbacks. Without the flush the animator would still hold
        // the old value when the next assertion reads it.
        PropertySet::FlushPendingCallbacks();
    }
    // Takes keys of all other types; for an AnimOrChore the plain overload above wins. Both flush,
    // so a test can treat setting a key and its effect as one step.
    template <class T>
    void SetKey(const char* key, const T& value) {
        mpCrab->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }

    Handle<Animation> mIdle, mOtherIdle, mWalk, mRun;
    // Plain pointers filled by OpenWith and null until then. They belong to the scene and must not
    // be used once the agent or the beach is gone.
    Agent* mpCrab = nullptr;
    WalkAnimator* mpAnimator = nullptr;
};

}  // namespace

// Follows settings on their three ways into the animator: keys in the scene record, defaults from
// the module set, and changes made after set-up.
TEST_F(WalkAnimatorModule, AgentsInheritingTheModuleThroughAGrandparentGetOne) {
    OpenWith([](PropertySet& keys) {
        keys.SetKeyValue(Symbol("Walk Animator - Max Angular Velocity"), 90.0f);
        keys.SetKeyValue(Symbol("Look-at Buffer Angle"), 3.0f);
        keys.SetKeyValue(Symbol("Turn Dampen"), 7.0f);
        keys.SetKeyValue(Symbol("Walk Animator - WalkSpeed"), 2.0f);
    });
    EXPECT_EQ(WalkAnimator::Find(Find("rock")), nullptr);
    // Angular settings are written in degrees and kept in radians: 90 degrees per second becomes
    // 1.5707963. The look-at buffer angle below stays at 3, so not every angle is converted.
    EXPECT_NEAR(mpAnimator->mMaxAngularVelocity, 1.5707963f, 1e-6f);
    EXPECT_EQ(mpAnimator->mLookAtBufferAngle, 3.0f);
    EXPECT_EQ(mpAnimator->mTurnDampen, 7.0f);
    EXPECT_EQ(mpAnimator->mWalkSpeed, 2.0f);
    // Module defaults arrive too: degrees become radians per second.
    EXPECT_NEAR(mpAnimator->mMaxManualSteeringAngularVelocity, 12.217305f, 1e-5f);
    // The two steering defaults correspond to 100 degrees per second (1.7453292) here and 700
    // degrees per second (12.217305) above.
    EXPECT_NEAR(mpAnimator->mMinManualSteeringAngularVelocity, 1.7453292f, 1e-6f);
    EXPECT_EQ(mpAnimator->mIdleScaleRange.min, 0.85f);
    EXPECT_EQ(mpAnimator->mFadeOutTime, 0.1f);
    // The last sample is the node's world transform: the first frame reads no motion.
    EXPECT_EQ(mpAnimator->mPrevPos, mpCrab->GetNode()->GetWorldPosition());
    // Later changes arrive through the callbacks.
    SetKey("Walk Speed Scale", 0.5f);
    EXPECT_EQ(mpAnimator->mWalkSpeedScale, 0.5f);
    // The module file holds every key.
    PropertySet defaults;
    WalkAnimator::CreateModuleProps(defaults);
    // Ties the constant to the set that is really built, so a key added to one without the other
    // fails here.
    EXPECT_EQ(defaults.GetNumKeys(false), WalkAnimator::kModuleKeyCount);
}

// The automatic look-at settings are a property set stored as a value inside the module set. It
// inherits the look-at module and carries its own limits.
TEST_F(WalkAnimatorModule, TheAutomaticLookAtSettingsInheritTheLookAtModule) {
    // The look-at module's set is filled in the cache first, because the nested settings name it
    // as their parent.
    Procedural_LookAt::CreateModuleProperties(CachedSet(Procedural_LookAt::kModuleFile));
    PropertySet defaults;
    WalkAnimator::CreateModuleProps(defaults);
    PropertySet* lookAt = defaults.GetKeyValue<PropertySet>(Symbol("Walk Animation - Auto Act Lookat"), false);
    ASSERT_NE(lookAt, nullptr);
    EXPECT_TRUE(lookAt->HasParent(SetHandle(Procedural_LookAt::kModuleFile), false));
    EXPECT_EQ(*lookAt->GetKeyValue<bool>(Symbol("Rotate Host Node"), false), false);
    const auto* window = lookAt->GetKeyValue<DCArray<Procedural_LookAt::Constraint>>(Symbol("Constraints"), false);
    ASSERT_NE(window, nullptr);
    // Exactly one constraint, symmetric about straight ahead: 170 degrees to either side and 80 up
    // or down, with no fixed offsets.
    ASSERT_EQ(window->GetSize(), 1);
    const Procedural_LookAt::Constraint& wide = (*window)[0];
    EXPECT_EQ(wide.mMaxLeftRight, 170.0f);
    EXPECT_EQ(wide.mMinLeftRight, -170.0f);
    EXPECT_EQ(wide.mMaxUp, 80.0f);
    EXPECT_EQ(wide.mMinUp, -80.0f);
    EXPECT_EQ(wide.mLeftRightFixedOffsset, 0.0f);
    EXPECT_EQ(wide.mUpDownFixedOffsset, 0.0f);
}

// Covers how an idle picks its start time and speed, then when a slot restarts, and what happens
// to the resource locks across these changes.
TEST_F(WalkAnimatorModule, IdleStartTimesAndScales) {
    struct Case {
        const char* mName;
        float mForceStart;
        TRange<float> mRange;
        bool mRandom;
        float mTime, mScale;
    };
    // A force start of 0 or more fixes the time and keeps the scale at 1 in spite of the range:
    // 6.5 in a 4 second idle wraps to 6.5 - 4 = 2.5. With -1 the range decides: equal ends start
    // at 0 with scale 1, different ends pick time and scale at random. The last row's time and
    // scale are therefore not compared.
    const Case cases[] = {
        {"forced start", 2.5f, {0.85f, 1.15f}, false, 2.5f, 1.0f},
        {"forced past the end wraps", 6.5f, {0.85f, 1.15f}, false, 2.5f, 1.0f},
        {"no range", -1.0f, {1.0f, 1.0f}, false, 0.0f, 1.0f},
        {"random", -1.0f, {0.85f, 1.15f}, true, 0.0f, 0.0f},
    };
    OpenWith([](PropertySet&) {});
    for (const Case& c : cases) {
        // Empties the slot before each case, since setting the same animation again would keep the
        // running controller. Force start and range have to be set before the idle, because they
        // take effect when it starts.
        SetKey("Walk Animation - Idle", AnimOrChore());
        SetKey("Idle Force Start", c.mForceStart);
        SetKey("Idle Scale Range", c.mRange);
        SetKey("Walk Animation - Idle", Value(mIdle));
        ASSERT_TRUE(mpAnimator->mpIdleController) << c.mName;
        const PlaybackController& idle = *mpAnimator->mpIdleController;
        EXPECT_EQ(idle.GetPriority(), WalkAnimator::kIdlePriority) << c.mName;
        EXPECT_TRUE(idle.IsPlaying()) << c.mName;
        EXPECT_EQ(idle.GetName(), Symbol("crab_idle.anm")) << c.mName;
        if (c.mRandom) {
            // The random scale may equal the lower end of the range but not the upper one, and the
            // random time stays below the idle's 4 seconds.
            EXPECT_GE(idle.GetTimeScale(), 0.85f) << c.mName;
            EXPECT_LT(idle.GetTimeScale(), 1.15f) << c.mName;
            EXPECT_LT(idle.GetTime(), 4.0f) << c.mName;
        } else {
            EXPECT_FLOAT_EQ(idle.GetTime(), c.mTime) << c.mName;
            EXPECT_EQ(idle.GetTimeScale(), c.mScale) << c.mName;
        }
    }
    // The same resource again keeps the controller and its time; another restarts. Locks:
    // the slot's own and the playing controller's (gone with the controller).
    PlaybackController::ProcessPendingAll();  // the earlier cases' finished controllers
    // Holding a reference keeps the old controller alive, so the pointer comparisons below cannot
    // be fooled by a new controller at the same address, and its stopped state can still be read.
    Ptr<PlaybackController> playing = mpAnimator->mpIdleController;
    // The count with one idle playing serves as the measure for later: an unchanged slot must keep
    // it, and the next idle must reach the same number.
    const int32_t locks = mIdle.GetHandleObjectInfo()->GetLockCount();
    EXPECT_TRUE(mpAnimator->mIdleAnim.IsLocked());
    // A new AnimOrChore with the same animation: equality is judged by the resource, not by the
    // value object, so neither the controller nor the lock count moves.
    SetKey("Walk Animation - Idle", Value(Handle<Animation>(mIdle)));
    EXPECT_EQ(mpAnimator->mpIdleController.Get(), playing.Get());
    EXPECT_EQ(mIdle.GetHandleObjectInfo()->GetLockCount(), locks);
    SetKey("Walk Animation - Idle", Value(mOtherIdle));
    EXPECT_NE(mpAnimator->mpIdleController.Get(), playing.Get());
    EXPECT_TRUE(playing->IsStopped());
    // Drops the last reference held here. The pending pass can then delete the stopped controller,
    // and its lock on the old idle goes with it, which brings the count to 0.
    playing = nullptr;
    PlaybackController::ProcessPendingAll();
    EXPECT_EQ(mIdle.GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_EQ(mOtherIdle.GetHandleObjectInfo()->GetLockCount(), locks);
    // A missing resource empties the slot.
    AnimOrChore missing;
    // Names an animation that is not there. The slot must let go of the running idle rather than
    // keep playing the previous one.
    missing.mhAnim.SetObject(Symbol("gone.anm"));
    SetKey("Walk Animation - Idle", missing);
    EXPECT_FALSE(mpAnimator->mpIdleController);
}

// Priorities are taken when a slot starts, from static settings shared by all animators. The test
// checks the first mode, switches mode, and then checks that the switch reaches slots started
// afterwards.
TEST_F(WalkAnimatorModule, PrioritiesBeforeAndAfterVersion2) {
    OpenWith([this](PropertySet& keys) {
        keys.SetKeyValue(Symbol("Walk Animation - Forward"), Value(mWalk));
        keys.SetKeyValue(Symbol("Walk Animation - Eyes"), Value(mOtherIdle));
        keys.SetKeyValue(Symbol("Walk Animation - Idle Face"), Value(mIdle));
    });
    ASSERT_TRUE(mpAnimator->mpForwardController);
    EXPECT_EQ(mpAnimator->mpForwardController->GetPriority(), -599);
    // The forward cycle is prepared but silent and not playing; it waits for the agent to move.
    // Its value must already be found, because the drive takes the cycle's velocity from it.
    EXPECT_EQ(mpAnimator->mpForwardController->GetContribution(), 0.0f);
    EXPECT_FALSE(mpAnimator->mpForwardController->IsPlaying());  // the drive plays it
    EXPECT_NE(mpAnimator->GetForwardValue(), nullptr);
    EXPECT_EQ(mpAnimator->mpEyeController->GetPriority(), -1000);  // bit 1 not set
    EXPECT_EQ(mpAnimator->mpFaceIdleController->GetPriority(), -1001);

    WalkAnimator::UseCurrentPriorities();
    // Both flag bits are set now, yet the forward priority is still -599: raising the flags does
    // not by itself bring in the version 2 numbers.
    EXPECT_EQ(WalkAnimator::GetPriorityFlags(), 3u);
    EXPECT_EQ(WalkAnimator::GetForwardPriority(), -599);
    WalkAnimator::UsePrioritiesVer2();
    WalkAnimator::UseCurrentPriorities();  // keeps them
    // After the version 2 call the forward priority is -549 and the eyes sit one above it at -548.
    // The second UseCurrentPriorities must not put the old numbers back.
    EXPECT_EQ(WalkAnimator::GetForwardPriority(), -549);
    EXPECT_EQ(WalkAnimator::GetEyePriority(), -548);
    // Playing slots keep theirs; new ones take the new ones.
    EXPECT_EQ(mpAnimator->mpForwardController->GetPriority(), -599);
    // New resources force these two slots to restart and so to pick up the new priorities. The
    // face slot is left alone and keeps its -1001.
    SetKey("Walk Animation - Forward", Value(mRun));
    SetKey("Walk Animation - Eyes", Value(mIdle));
    EXPECT_EQ(mpAnimator->mpForwardController->GetPriority(), -549);
    EXPECT_EQ(mpAnimator->mpEyeController->GetPriority(), -548);
    EXPECT_EQ(mpAnimator->mpFaceIdleController->GetPriority(), -1001);
}

// When a slot plays a chore, its controller is that of a chore instance, and the priority can
// differ from the one an animation gets: the eyes have -598 here and -1000 with an animation, the
// idle face -1000 and -1001.
TEST_F(WalkAnimatorModule, AChoreSlotsControllerTakesTheChoreInstancePriority) {
    HandleBase choreHandle = CachedChore("crab_blink.chore", 2.0f);
    AnimOrChore blink;
    blink.SetChore(choreHandle);
    struct Case {
        const char* mKey;
        // A pointer to member, so one loop can check whichever controller belongs to the key just
        // set.
        Ptr<PlaybackController> WalkAnimator::*mpController;
        int32_t mPriority;  // the chore instance's, in the first priority mode
    };
    const Case cases[] = {
        {"Walk Animation - Eyes", &WalkAnimator::mpEyeController, -598},
        {"Walk Animation - Idle Face", &WalkAnimator::mpFaceIdleController, -1000},
        {"Walk Animation - Idle", &WalkAnimator::mpIdleController, -1000},
        {"Walk Animation - Forward", &WalkAnimator::mpForwardController, -599},
    };
    OpenWith([](PropertySet&) {});
    for (const Case& c : cases) {
        SetKey(c.mKey, blink);
        const Ptr<PlaybackController>& controller = mpAnimator->*c.mpController;
        ASSERT_TRUE(controller) << c.mKey;
        // Finding the chore instance on the controller shows that the chore is really being played
        // and that the priority below is not that of an animation slot.
        EXPECT_NE(controller->GetObjData<ChoreInst>(Symbol()), nullptr) << c.mKey;
        EXPECT_EQ(controller->GetPriority(), c.mPriority) << c.mKey;
    }
    // Ends the chore instances while the chore is still held, then lets the handle go.
    PlaybackController::StopAll();
    choreHandle.Clear();
}

// Hiding an agent halts its running slots but keeps their controllers. A slot changed meanwhile
// becomes empty, and the new value waits in the properties until the agent is shown.
TEST_F(WalkAnimatorModule, SlotsChangedWhileHiddenStartWhenShown) {
    OpenWith([this](PropertySet& keys) { keys.SetKeyValue(Symbol("Walk Animation - Idle"), Value(mIdle)); });
    ASSERT_TRUE(mpAnimator->mpIdleController);
    mpCrab->SetHidden(true);
    EXPECT_FALSE(mpAnimator->mpIdleController->IsActive());  // halted
    SetKey("Walk Animation - Idle", Value(mOtherIdle));
    EXPECT_FALSE(mpAnimator->mpIdleController);
    // The slot does not remember the new idle while hidden. The key set above is the one place
    // that holds it, which is why showing the agent has to run the callbacks again.
    EXPECT_TRUE(mpAnimator->mIdleAnim.mhAnim.GetHandleObjectInfo() == nullptr);
    // A marker value written past the properties. It can turn back into -1 only if the callbacks
    // are fired again, so the later check detects exactly that.
    mpAnimator->mIdleForceStart = 99.0f;  // the callbacks put the key's value back
    mpCrab->SetHidden(false);
    ASSERT_TRUE(mpAnimator->mpIdleController);
    EXPECT_EQ(mpAnimator->mpIdleController->GetName(), Symbol("crab_rest.anm"));
    EXPECT_TRUE(mpAnimator->mpIdleController->IsActive());
    EXPECT_EQ(mpAnimator->mIdleForceStart, -1.0f);
    // The flag marks a refire in progress; left set, it would make the animator look as if it were
    // still inside one.
    EXPECT_FALSE(mpAnimator->mbFiringCallbacks);
}

// Changing the remap affects an idle that is already set, so all callbacks run again. The chore's
// agent name "default" has to keep leading to the crab throughout.
TEST_F(WalkAnimatorModule, TheRemapRefiresTheCallbacksOnceAndReachesTheIdleChore) {
    HandleBase choreHandle = CachedChore("crab_fidget.chore", 3.0f);
    AnimOrChore fidget;
    fidget.SetChore(choreHandle);
    OpenWith([&](PropertySet& keys) { keys.SetKeyValue(Symbol("Walk Animation - Idle"), fidget); });
    ASSERT_TRUE(mpAnimator->mpIdleController);
    auto* instance = mpAnimator->mpIdleController->GetObjData<ChoreInst>(Symbol());
    ASSERT_NE(instance, nullptr);
    // The chore's single agent is called "default", so the instance can know the crab only through
    // the remap entry checked on the next line.
    EXPECT_NE(instance->FindAgentInst(mpCrab), nullptr);
    EXPECT_EQ(mpAnimator->mIdleAgentRemap[String("default")], String("crab"));

    // The same marker as in the hidden test: it returns to -1 when the callbacks are refired.
    mpAnimator->mIdleForceStart = 99.0f;
    Map<String, String> remap;
    remap[String("default")] = String("rock");  // the agent's own name wins
    remap[String("claw")] = String("rock");
    SetKey("Idle Agent Remap", remap);
    EXPECT_EQ(mpAnimator->mIdleForceStart, -1.0f);  // fired again
    // The key asked for "rock", but "default" still leads to the crab, while the other entry is
    // taken over as given. A remap can thus add names but not redirect the idle to another agent.
    EXPECT_EQ(mpAnimator->mIdleAgentRemap[String("default")], String("crab"));
    EXPECT_EQ(mpAnimator->mIdleAgentRemap[String("claw")], String("rock"));
    EXPECT_FALSE(mpAnimator->mbFiringCallbacks);
    choreHandle.Clear();
}

// Talking and the talking idle can arrive in either order. The controller exists just while both
// are there: the flag alone starts nothing, and clearing it drops the controller but leaves the
// idle set.
TEST_F(WalkAnimatorModule, TalkingIdleFadesInWhenItArrivesWhileTalking) {
    OpenWith([](PropertySet& keys) { keys.SetKeyValue(Symbol("Talking"), true); });
    EXPECT_FALSE(mpAnimator->mpTalkController);  // nothing to play
    EXPECT_FALSE(mpAnimator->HasTalkingIdle());
    SetKey("Talking Idle", Value(mIdle));
    ASSERT_TRUE(mpAnimator->mpTalkController);
    EXPECT_TRUE(mpAnimator->HasTalkingIdle());
    EXPECT_EQ(mpAnimator->mpTalkController->GetPriority(), WalkAnimator::kTalkPriority);
    EXPECT_TRUE(mpAnimator->mpTalkController->IsPlaying());
    // Keeps the first controller alive so that its address cannot be reused, which makes the later
    // inequality a real proof of a new controller.
    Ptr<PlaybackController> talk = mpAnimator->mpTalkController;
    SetKey("Talking", false);
    EXPECT_FALSE(mpAnimator->mpTalkController);
    SetKey("Talking", true);
    EXPECT_TRUE(mpAnimator->mpTalkController);
    EXPECT_NE(mpAnimator->mpTalkController.Get(), talk.Get());
}

// Follows a locomotion manager from being set, through being set again, to being cleared, and
// checks that nothing outlives it.
TEST_F(WalkAnimatorModule, ALocomotionManagerStartsSilentAndKeepsItsController) {
    OpenWith([](PropertySet&) {});
    // The baseline for the last line. It is taken after the beach is open, so the scene's own
    // controllers do not count as leaks.
    const int32_t controllers = PlaybackController::GetLiveCount();
    auto* manager = new BlendGraphManager;
    Handle<BlendGraphManager> handle(HandleObjectCache::Get()->SetCachedObject(
        ResourceAddress(Symbol("crab_moves.bgm")), manager, GetTypeDescription<BlendGraphManager>()));
    SetKey("Locomotion Blend Graph Manager", handle);
    ASSERT_TRUE(mpAnimator->mpLocomotionController);
    Ptr<PlaybackController> locomotion = mpAnimator->mpLocomotionController;
    // The manager's set-up raises its controller; the walk animator then silences it, so the
    // first move fades the locomotion in.
    EXPECT_EQ(locomotion->GetContribution(), 0.0f);
    EXPECT_EQ(locomotion->GetLength(), 1.0f);
    EXPECT_TRUE(locomotion->IsActive());
    EXPECT_EQ(locomotion->GetPriority(), WalkAnimator::kLocomotionPriority);
    EXPECT_NE(mpAnimator->GetLocomotion(), nullptr);
    SetKey("Locomotion Blend Graph Manager", handle);  // the same manager: nothing changes
    EXPECT_EQ(mpAnimator->mpLocomotionController.Get(), locomotion.Get());
    // An empty handle takes the manager away and the animator lets go of its controller; the local
    // reference keeps the object alive a little longer.
    SetKey("Locomotion Blend Graph Manager", Handle<BlendGraphManager>());
    EXPECT_FALSE(mpAnimator->mpLocomotionController);
    // Finished and let go, the controller goes with the manager instance it owns.
    locomotion = nullptr;
    PlaybackController::UpdateAll(0.0f, 0.0f);  // deletes the controllers nothing holds
    EXPECT_EQ(PlaybackController::GetLiveCount(), controllers);
}

namespace {

// One frame of movement and what the forward cycle must show after it. Each case starts from time
// 0 and contribution 0, so the results do not depend on the order of the rows.
struct DriveCase {
    const char* mName;
    Vector3 mMove;        // in one frame, in the crab's own frame (it faces +z)
    float mFrameTime;
    float mMaxWalkSpeed;
    bool mMinClamp;
    bool mBlend;
    bool mWalks;
    float mTime;          // the forward time after the frame
    float mContribution;  // after the frame, from 0
};

}  // namespace

// One update per case: the animator divides the node's movement since the last sample by the frame
// time and decides from that speed whether to walk and how fast the cycle runs.
TEST_F(WalkAnimatorModule, ForwardDrive) {
    // In the first row 0.005 units in 1/60 s is 0.3 units per second, a quarter of the cycle's
    // 1.2, so the cycle advances a quarter frame; the clamp raises that to 0.5 in the fourth row.
    // One unit per frame is 60 per second, over the limit of 5. Sideways movement has no forward
    // speed to scale by, so time runs plainly. Blending adds 1/60 over 0.1, about 0.167, per
    // frame.
    const DriveCase cases[] = {
        {"walks at 0.3 u/s", {0, 0, 0.005f}, kFrame, 1e6f, false, true, true, 0.3f / kCycleSpeed * kFrame, kFrame / 0.1f},
        {"0.006 u/s stands", {0, 0, 0.0001f}, kFrame, 1e6f, false, true, false, 0.0f, 0.0f},
        {"beyond the max speed", {0, 0, 1.0f}, kFrame, 5.0f, false, true, false, 0.0f, 0.0f},
        {"min clamp at a quarter speed", {0, 0, 0.005f}, kFrame, 1e6f, true, true, true, 0.5f * kFrame, kFrame / 0.1f},
        {"sideways: plain time", {0.005f, 0, 0}, kFrame, 1e6f, false, true, true, kFrame, kFrame / 0.1f},
        {"no blending: at once", {0, 0, 0.005f}, kFrame, 1e6f, false, false, true, 0.3f / kCycleSpeed * kFrame, 1.0f},
        {"zero time step", {0, 0, 0.005f}, 0.0f, 1e6f, false, true, false, 0.0f, 0.0f},
    };
    OpenWith([this](PropertySet& keys) { keys.SetKeyValue(Symbol("Walk Animation - Forward"), Value(mWalk)); });
    ASSERT_TRUE(mpAnimator->mpForwardController);
    PlaybackController& forward = *mpAnimator->mpForwardController;
    Node* node = mpCrab->GetNode();
    for (const DriveCase& c : cases) {
        // Node and last sample are put back together. Resetting the node alone would make the way
        // back count as movement in the next update.
        node->SetLocalPosition(Vector3(0, 0, 0));
        mpAnimator->mPrevPos = node->GetWorldPosition();
        forward.SetTime(0.0f);
        forward.SetContribution(0.0f);
        forward.Deactivate();
        mpAnimator->mMaxWalkSpeed = c.mMaxWalkSpeed;
        mpAnimator->mbUseForwardScaleMinClamp = c.mMinClamp;
        mpAnimator->mForwardScaleMinClamp = 0.5f;
        mpAnimator->mbBlendAnimations = c.mBlend;
        node->SetLocalPosition(c.mMove);
        // The movement is made directly on the node before this call, and the animator learns of
        // it just by comparing positions.
        mpAnimator->Update(c.mFrameTime, 1.0f);
        EXPECT_EQ(forward.IsActive(), c.mWalks) << c.mName;
        EXPECT_NEAR(forward.GetTime(), c.mTime, 1e-6f) << c.mName;
        EXPECT_NEAR(forward.GetContribution(), c.mContribution, 1e-5f) << c.mName;
        // The sample is renewed in the standing and rejected cases too; otherwise a jump over the
        // speed limit would still be measured in the following frame.
        EXPECT_EQ(mpAnimator->mPrevPos, node->GetWorldPosition()) << c.mName;
    }
    // The cycle's velocity, scaled.
    mpAnimator->mWalkSpeedScale = 2.0f;
    // The scale multiplies the velocity read from the animation: 1.2 times 2 is 2.4.
    EXPECT_NEAR(mpAnimator->GetForwardAnimVelocity().z, 2.4f, 1e-6f);
}

// Follows the fade over several frames, then a teleport that is announced with SkipNextSample.
TEST_F(WalkAnimatorModule, StoppingFadesOutAndASkippedSampleNeverWalks) {
    OpenWith([this](PropertySet& keys) { keys.SetKeyValue(Symbol("Walk Animation - Forward"), Value(mWalk)); });
    PlaybackController& forward = *mpAnimator->mpForwardController;
    Node* node = mpCrab->GetNode();
    Vector3 at = node->GetWorldPosition();
    // Each frame moves 0.01 units, which is 0.6 per second. The contribution grows by about 0.167
    // per frame, reaches 1 after six frames and must stay there for the other six.
    for (int i = 0; i < 12; ++i) {  // 0.2 s of walking: fully in
        at = at + Vector3(0, 0, 0.01f);
        node->SetLocalPosition(at);
        mpAnimator->Update(kFrame, 1.0f);
    }
    EXPECT_EQ(forward.GetContribution(), 1.0f);
    // No movement since the last sample, so one frame takes the contribution from 1 to about
    // 0.833.
    mpAnimator->Update(kFrame, 1.0f);  // standing: fades by dt / 0.1
    EXPECT_NEAR(forward.GetContribution(), 1.0f - kFrame / 0.1f, 1e-5f);
    // A jump after SkipNextSample is not walking; the time goes back to 0, the contribution stays.
    const float contribution = forward.GetContribution();
    // The next step is as long as the walking steps above, so without the skip it would count as
    // walking. The skip covers one update, after which the flag is down again.
    mpAnimator->SkipNextSample();
    node->SetLocalPosition(at + Vector3(0, 0, 0.01f));
    mpAnimator->Update(kFrame, 1.0f);
    EXPECT_EQ(forward.GetTime(), 0.0f);
    EXPECT_EQ(forward.GetContribution(), contribution);
    EXPECT_FALSE(forward.IsActive());
    EXPECT_FALSE(mpAnimator->mbSkipNextSample);
}

// The animator holds one lock each on its walk boxes and its locomotion manager. The lock counts
// must return to 0 when the agent is destroyed, or the resources could not be unloaded.
TEST_F(WalkAnimatorModule, TheHandlesItLocksAreUnlockedWhenTheAgentGoes) {
    Handle<WalkBoxes> boxes(HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("crab_sand.wbox")),
                                                                      new WalkBoxes, GetTypeDescription<WalkBoxes>()));
    Handle<BlendGraphManager> moves(HandleObjectCache::Get()->SetCachedObject(
        ResourceAddress(Symbol("crab_moves.bgm")), new BlendGraphManager, GetTypeDescription<BlendGraphManager>()));
    OpenWith([&](PropertySet& keys) {
        keys.SetKeyValue(Symbol("Walk Animator - Walk Boxes"), boxes);
        keys.SetKeyValue(Symbol("Locomotion Blend Graph Manager"), moves);
    });
    const struct {
        const char* mName;
        const HandleBase* mpHandle;
    } held[] = {{"walk boxes", &boxes}, {"manager", &moves}};
    for (const auto& h : held)
        EXPECT_EQ(h.mpHandle->GetHandleObjectInfo()->GetLockCount(), 1) << h.mName;
    // Destruction takes effect at once here, so the counts can be read on the next lines. The
    // fixture's agent pointer is not to be used after this.
    Ptr<Agent> crab(mpCrab);
    Agent::DestroyNow(crab);
    for (const auto& h : held)
        EXPECT_EQ(h.mpHandle->GetHandleObjectInfo()->GetLockCount(), 0) << h.mName;
}

// Covers the two helper agents made from property sets: a shadow attached to the agent's node and
// a look-at target for the eyes.
TEST_F(WalkAnimatorModule, CompanionAgentsAreMadeOnceOnTheAgent) {
    CachedSet("crab_shadow.prop");
    CachedSet("crab_eyes.prop");
    OpenWith([](PropertySet& keys) {
        // Both keys are set before the companions exist, so they have to be applied when the
        // companions are made: the shadow takes over the visibility, the target takes the
        // position.
        keys.SetKeyValue(Symbol("Runtime: Visible"), false);
        keys.SetKeyValue(Symbol("Eye Look-At Position"), Vector3(0.0f, 0.5f, 2.0f));
    });
    const Vector3 at = mpCrab->GetNode()->GetWorldPosition();
    SetKey("Shadow Properties", SetHandle("crab_shadow.prop"));
    SetKey("Shadow Properties", SetHandle("crab_shadow.prop"));  // the second time finds it
    Ptr<Agent> shadow = mpAnimator->FindShadowAgent();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetName(), String("crab_shadow"));
    EXPECT_EQ(shadow->GetNode()->GetParent(), mpCrab->GetNode());
    // The shadow sits 0.001 above the agent's own position.
    EXPECT_EQ(shadow->GetNode()->GetWorldPosition(), at + Vector3(0.0f, 0.001f, 0.0f));
    EXPECT_EQ(*shadow->GetAgentProperties()->GetKeyValue<bool>(Symbol("Runtime: Visible")), false);
    int shadows = 0;
    // Goes through all agents by name, because a second shadow would not be noticed by a lookup
    // that returns one agent.
    for (Agent* agent = Agent::GetFirst(); agent != nullptr; agent = agent->GetNext())
        shadows += agent->GetName() == String("crab_shadow");
    EXPECT_EQ(shadows, 1);

    SetKey("Eye Look-At Properties", SetHandle("crab_eyes.prop"));
    // The target's name is "obj_lookAt" followed by the agent's name, which ties it to this crab
    // within the scene.
    Ptr<Agent> target = Agent::FindAgentInScene(Symbol("obj_lookAtcrab"), mpCrab->GetScene(), false);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetNode()->GetLocalTransform().mTrans, Vector3(0.0f, 0.5f, 2.0f));
    // An agent without a skeleton has no look-at target node to place.
    SetKey("Look-at Target Node Position", Vector3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(mpAnimator->mLookAtTargetNodePosition, Vector3(0.0f, 2.0f, 0.0f));
}

// A project that makes its own look-at targets gets the agent and the set through its global
// "GenerateLookAtTargets" while the preference is on; without the function the engine makes the
// target as usual.
TEST_F(WalkAnimatorModule, ProjectsMayMakeTheirOwnLookAtTargets) {
    CachedSet("crab_eyes.prop");
    OpenWith([](PropertySet&) {});
    WalkAnimator::SetProjectGeneratesLookAtTargets(true);
    // Looks the target up anew at each call, so the same check serves before and after the target
    // is made.
    const auto target = [this] { return Agent::FindAgentInScene(Symbol("obj_lookAtcrab"), mpCrab->GetScene(), false); };
    // The script function stores its two arguments in globals and makes nothing, so the test can
    // see both what was passed and that the engine left the target out.
    ScriptManager::RunString("function GenerateLookAtTargets(agent, props) madeFor, madeWith = agent, props end");
    lua_State* L = ScriptManager::GetState();
    SetKey("Eye Look-At Properties", SetHandle("crab_eyes.prop"));
    EXPECT_EQ(target(), nullptr);
    lua_getglobal(L, "madeFor");
    // Each getglobal pushes one value, so index -1 is the one just fetched. The pop of two below
    // leaves the Lua stack as it was.
    EXPECT_EQ(ScriptManager::GetAgent(L, -1), mpCrab);
    lua_getglobal(L, "madeWith");
    EXPECT_EQ(ScriptManager::GetHandle(L, -1).GetHandleObjectInfo(), SetHandle("crab_eyes.prop").GetHandleObjectInfo());
    lua_pop(L, 2);
    // With the function gone and the preference still on, setting the same key again must fall
    // back to the engine's own target.
    ScriptManager::RunString("GenerateLookAtTargets = nil");
    SetKey("Eye Look-At Properties", SetHandle("crab_eyes.prop"));
    EXPECT_NE(target(), nullptr);
    // The preference is static, so it has to be switched off again or later tests would look for
    // the script function too.
    WalkAnimator::SetProjectGeneratesLookAtTargets(false);
}

// A pose made on a reduced skeleton is cached on the whole one: bones are matched by name, so
// their indices change on the way.
TEST_F(WalkAnimatorModule, PoseCacheKeepsTheBonesOfItsSkeleton) {
    OpenWith([](PropertySet&) {});
    Skeleton whole;
    for (const char* name : {"Root", "spine", "neck", "head", "jaw"})
        whole.mEntries.AddElement()->mJointName = Symbol(name);
    Set<Symbol> names;
    names.insert(Symbol("Root"));
    names.insert(Symbol("head"));
    // The subset holds Root and head, so the head is bone 1 there and bone 3 in the whole
    // skeleton. The indices below rest on this.
    std::unique_ptr<Skeleton> subset(Skeleton::CreateSubset(whole, names));
    EXPECT_EQ(mpAnimator->GetCachedPose(), nullptr);

    EnsureCacheScratch();
    // The pose's memory comes from the thread's scratch block under this mark, which is why the
    // block has to exist first and why the cache needs storage of its own.
    ScratchMark mark;
    SkeletonPoseBuffer pose;
    pose.Init(subset.get());
    ASSERT_TRUE(pose.AllocateAll(mark));
    pose.SetBone(1, Transform(Quaternion(), Vector3(0, 3, 0)));
    SkeletonPose::SetBoneTransform(pose.mAdditiveValue.mpData, 1, Transform(Quaternion(), Vector3(1, 0, 0)));
    mpAnimator->CachePose(pose);
    const SkeletonPoseBuffer* cached = mpAnimator->GetCachedPose();
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->mpSkeleton->mEntries.GetSize(), 5);  // the whole skeleton
    // Written as bone 1 of the subset, read back as bone 3, for both the pose and its additive
    // part.
    EXPECT_EQ(cached->GetBone(3).mTrans, Vector3(0, 3, 0));
    EXPECT_EQ(SkeletonPose::GetBoneTransform(cached->mAdditiveValue.mpData, 3).mTrans, Vector3(1, 0, 0));
    const Transform missing = cached->GetBone(2);
    EXPECT_EQ(missing.mRot.w, 0.0f);  // bones the subset lacks: the all-zero transform
    // The additive part treats a lacking bone differently from the pose: it gets the identity
    // rotation, with w 1, so adding it changes nothing.
    EXPECT_EQ(SkeletonPose::GetBoneTransform(cached->mAdditiveValue.mpData, 2).mRot.w, 1.0f);
    mpAnimator->InvalidateCachedPose();
    EXPECT_EQ(mpAnimator->GetCachedPose(), nullptr);
    // The cache keeps a skeleton of its own: the source may go first.
    pose = SkeletonPoseBuffer();
    subset.reset();
    // Read through the pointer taken before the invalidation, so this counts on invalidating to
    // hide the pose from GetCachedPose without releasing its buffer.
    EXPECT_EQ(cached->mpSkeleton->mEntries[4].mJointName, Symbol("jaw"));
}

namespace {

// The crab's walk animator with a locomotion manager of no graphs, in `state` with a current
// record of `kind`.
class WalkAnimatorLocomotion : public WalkAnimatorModule {
protected:
    // Opens the beach and replaces the animator's locomotion controller by a new one that carries
    // the manager instance. The instance's current record is the fixture's own member, so state
    // and kind can be set without any graph.
    void Steer(int32_t state, int32_t kind) {
        OpenWith([](PropertySet&) {});
        mpAnimator->mpLocomotionController = new PlaybackController();
        mpAnimator->mpLocomotionController->SetLength(1.0f);
        mpLocomotion = mpAnimator->mpLocomotionController->AddObjData(new BlendGraphManagerInst(), Symbol());
        mCurrent.mKind = kind;
        mpLocomotion->mpCurrent = &mCurrent;
        mpLocomotion->mState = state;
    }
    void Input(float speed, float direction) {
        // The steering input goes into the runtime properties, from which the animator reads speed
        // and direction.
        PropertySet* runtime = mpCrab->GetRuntimeProperties();
        runtime->SetKeyValue(Symbol("Player - Current Speed"), speed);
        runtime->SetKeyValue(Symbol("Player - Current Direction"), direction);
    }
    float Output(const char* key) const {
        const float* value = mpCrab->GetRuntimeProperties()->GetKeyValue<float>(Symbol(key));
        // The marker -999 stands for a key that was not published, so a missing output cannot pass
        // for a correct 0.
        return value != nullptr ? *value : -999.0f;
    }
    float Distance(const char* key) const {
        // The angular distance is published in the agent's own properties and not in the runtime
        // ones, hence a second reader.
        const float* value = mpCrab->GetAgentProperties()->GetKeyValue<float>(Symbol(key));
        return value != nullptr ? *value : -999.0f;
    }
    void TearDown() override {
        // The current record is a member of the fixture, not of the instance. The pointer is
        // cleared before the scene goes down so that the instance does not touch it while being
        // released.
        if (mpLocomotion != nullptr)
            mpLocomotion->mpCurrent = nullptr;
        WalkAnimatorModule::TearDown();
    }

    BlendGraphManagerInst* mpLocomotion = nullptr;
    BlendGraphManagerInst::PlaybackData mCurrent;
};

}  // namespace

// Feeds speed and direction in degrees, and checks the published velocities in radians and the
// pending manual rotation.
TEST_F(WalkAnimatorLocomotion, SteeringInputsBecomePublishedVelocities) {
    struct Case {
        bool mManual;
        float mSpeed, mDirection, mDt;
        float mAngularVelocity, mAngularDistance, mYaw, mForward;
    };
    // A direction of 90 gives a distance of -1.5707963, so the sign flips, and the turn rate stops
    // at 50 degrees per second (0.87266463). The manual yaw of 0.11635528 in 1/60 s is 400 degrees
    // per second, midway between the defaults of 100 and 700. At 3 degrees even the minimum of 100
    // would step 3.33 in 1/30 s, past the input, so no turn is made.
    const Case cases[] = {
        {false, 0.0f, 5.0f, 1.0f / 30.0f, 0.0f, 0.0f, 0.0f, 0.0f},                 // inside the dead zone
        {false, 0.0f, 90.0f, 1.0f / 30.0f, -0.87266463f, -1.5707963f, 0.0f, 0.0f},  // the turn rate limit
        {true, 0.0f, 90.0f, 1.0f / 60.0f, 0.0f, 0.0f, -0.11635528f, 0.0f},          // manual steering step
        {true, 0.0f, 3.0f, 1.0f / 30.0f, 0.0f, 0.0f, 0.0f, 0.0f},                   // step past the input
        {false, 0.5f, 0.0f, 1.0f / 30.0f, 0.0f, 0.0f, 0.0f, 0.54025125f},           // half the walk speed
    };
    for (const Case& c : cases) {
        Steer(BlendGraphManagerInst::eLooping, BlendGraphManagerInst::eLoop);
        mpAnimator->mbManualSteering = c.mManual;
        Input(c.mSpeed, c.mDirection);
        ASSERT_TRUE(mpAnimator->IsSpeedDriven());
        EXPECT_TRUE(mpAnimator->IsLocomotionLooping());
        mpAnimator->UpdateLocomotion(c.mDt);
        EXPECT_NEAR(Output("Walk Animator - Angular Velocity"), c.mAngularVelocity, 1e-5f) << c.mDirection;
        EXPECT_NEAR(Distance("Walk Animator - Angular Distance"), c.mAngularDistance, 1e-5f) << c.mDirection;
        EXPECT_NEAR(Output("Walk Animator - Forward Velocity"), c.mForward, 1e-6f) << c.mSpeed;
        EXPECT_NEAR(Output("Walk Animator - Desired Forward Velocity"), c.mForward, 1e-6f) << c.mSpeed;
        EXPECT_EQ(Output("Walk Animator - Lateral Velocity"), 0.0f);
        // The rotation counts as pending in both manual cases, also in the one whose yaw is 0; the
        // flag tells that manual steering ran, not that the agent turned.
        EXPECT_EQ(mpAnimator->mbManualSteeringRotationPending, c.mManual);
        EXPECT_NEAR(mpAnimator->mManualSteeringRotation.GetEuler().y, c.mYaw, 1e-5f) << c.mDirection;
        // Each case needs a new beach, so the fixture is taken down and set up by hand. Clearing
        // both pointers first keeps a later TearDown from reaching an instance that is already
        // gone. The closing SetUp leaves a live fixture for the framework's own TearDown.
        mpLocomotion->mpCurrent = nullptr;
        mpLocomotion = nullptr;
        TearDown();
        SetUp();
    }
}

// Walking by the node's motion hands the agent back to the walk cycle: the locomotion stops
// contributing and its manager starts afresh.
TEST_F(WalkAnimatorLocomotion, WalkingByMotionResetsTheLocomotion) {
    Steer(BlendGraphManagerInst::eLooping, BlendGraphManagerInst::eLoop);
    SetKey("Walk Animation - Forward", Value(mWalk));
    ASSERT_TRUE(mpAnimator->mpForwardController);
    mpAnimator->mpLocomotionController->SetContribution(1.0f);
    Node* node = mpCrab->GetNode();
    // The step of 0.005 starts from the node's present position and gives 0.3 units per second,
    // enough to walk, as in the forward drive cases.
    node->SetLocalPosition(node->GetLocalTransform().mTrans + Vector3(0, 0, 0.005f));
    mpAnimator->Update(kFrame, 1.0f);
    EXPECT_TRUE(mpAnimator->mpForwardController->IsActive());  // walking
    EXPECT_EQ(mpAnimator->mpLocomotionController->GetContribution(), 0.0f);
    EXPECT_EQ(mpLocomotion->mState, BlendGraphManagerInst::eInactive);
    EXPECT_EQ(mpLocomotion->mpCurrent, nullptr);
}

// The mover asks the animator how far the agent may turn. An animation wants 0.2 radians in a
// single 0.1 s step, but the limit of 0.87266463 per second allows just 0.087266463.
TEST_F(WalkAnimatorLocomotion, TheMoverLimitsTheYawWhileTheLocomotionLoops) {
    Steer(BlendGraphManagerInst::eLooping, BlendGraphManagerInst::eLoop);
    mpAnimator->mbManualSteering = false;  // on by default
    Node* node = mpCrab->GetNode();
    // Starting from the identity transform, the yaw read at the end is the turn of this one
    // update.
    node->SetLocalTransform(Transform());
    auto* mover = new Mover();
    node->AddObjData(mover, Symbol());
    mover->SetAgent(Ptr<Agent>(mpCrab));
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(10.0f);
    controller->Play();
    mover->AddController(controller.Get());
    Quaternion turn;
    turn.SetEuler(0.0f, 0.2f, 0.0f);
    SingleValue<Transform> value(Transform(turn, Vector3()));
    value.mName = Symbol("relativeNode");
    value.SetType(eValueKind_PathMover);
    mover->AddValue(controller.Get(), &value);
    // Checks the limit the expected yaw is computed from, so a changed default fails here and not
    // as a puzzling angle.
    ASSERT_NEAR(mpAnimator->mMaxAngularVelocity, 0.87266463f, 1e-6f);
    mover->Update(0.1f);
    EXPECT_NEAR(node->GetLocalTransform().mRot.GetEuler().y, 0.087266463f, 1e-5f);
    // The mover was given the address of a value on this function's stack, so the controller and
    // its values are removed before that value goes out of scope.
    mover->RemoveController(controller.Get());
    controller->Stop();
}

namespace {

// A one-parameter graph of one entry playing `animation` with points at `times` carrying
// `flags`; looping or not.
void OneEntryGraph(BlendGraph& graph, const Handle<Animation>& animation, bool looping,
                   std::initializer_list<std::pair<float, uint32_t>> points) {
    graph.mNumDimensions = 1;
    graph.mNumGeometryDimensions = 1;
    graph.mParameters.AddElement(Symbol("Walk Blend"));
    graph.mBlendGraphType.mVal = looping ? BlendGraph::EnumBlendGraphType::eBlendgraph_Looping
                                         : BlendGraph::EnumBlendGraphType::eBlendgraph_NonLooping;
    auto* line = new KeyframedValue<int>();
    line->AddSample(0.0f, 0, 0);
    graph.SetGeometry(1, line);
    BlendEntry* entry = graph.mEntries.AddElement();
    entry->mAnimOrChore.SetAnimation(animation);
    // A length of 1 makes the point times fractions of the entry as well, which the phase numbers
    // in the cross-fade test rely on.
    entry->mfAnimOrChoreLength = 1.0f;
    for (const auto& [time, flags] : points) {
        CorrespondencePoint* point = entry->mCorrespondencePoints.AddElement();
        point->mfTime = time;
        point->mFlags = static_cast<int32_t>(flags);
    }
}

}  // namespace

// A graph reaches the agent only when every entry's animation can be had: one that cannot
// ends the set-up there and nothing is bound. Stopping the graph's controller releases the
// instance's hold on it either way.
TEST_F(WalkAnimatorLocomotion, AGraphIsBoundToTheAgentOnlyWhenEveryEntryCanPlay) {
    OpenWith([](PropertySet&) {});
    struct Case {
        bool mSecondAvailable;
        int32_t mEntries;
        bool mBound;
    };
    // Without an animation for the second entry the set-up stops after the first: one entry is
    // made, and the graph's controller is not found on the agent.
    const Case cases[] = {{true, 2, true}, {false, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mSecondAvailable);
        BlendGraph graph;
        OneEntryGraph(graph, mWalk, true, {{0.0f, 0}, {1.0f, 0}});
        // The element is added first and copied from entry 0 afterwards, so the copy reads the
        // array as it is after growing.
        BlendEntry* second = graph.mEntries.AddElement();
        *second = graph.mEntries[0];
        if (!c.mSecondAvailable)
            second->mAnimOrChore = AnimOrChore();
        const Symbol name("crab walk graph");
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetName(name);
        // An instance comes back in both cases. Whether the graph can play has to be read from its
        // entries and the binding, not from a null result.
        BlendGraphInst* instance = BlendGraphInst::Create(graph, mpCrab, controller.Get());
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->mEntries.GetSize(), c.mEntries);
        AnimationManager* manager = AnimationManager::Find(mpCrab->GetNode());
        // A node without an animation manager counts as not bound, so the check also works when
        // nothing has created one.
        const bool bound = manager != nullptr && manager->FindController(name) != nullptr;
        EXPECT_EQ(bound, c.mBound);
        controller->Stop();
        EXPECT_EQ(instance->mpController.Get(), nullptr);
    }
}

// A playing graph instance holds a lock on its graph and on its entries' animations, so a
// reclaim of the heap cannot unload them under it.
TEST_F(WalkAnimatorLocomotion, AGraphInstanceKeepsItsGraphLockedWhileItLives) {
    OpenWith([](PropertySet&) {});
    BlendGraph graph;
    OneEntryGraph(graph, mWalk, true, {{0.0f, 0}, {1.0f, 0}});
    auto* info = new HandleObjectInfo(ResourceAddress("crab_walk.bgh"), GetTypeDescription<BlendGraph>(), nullptr, true);
    // The graph lives on the stack, so it is given a handle record by hand; the lock the instance
    // takes can then be counted on that record.
    graph.SetOwnHandle(HandleBase(info));
    // Its entries' animations too: its mixers hold their values.
    const int walkLocks = mWalk.GetHandleObjectInfo()->GetLockCount();
    Ptr<PlaybackController> controller(new PlaybackController());
    ASSERT_NE(BlendGraphInst::Create(graph, mpCrab, controller.Get()), nullptr);
    EXPECT_EQ(info->GetLockCount(), 1);
    EXPECT_EQ(mWalk.GetHandleObjectInfo()->GetLockCount(), walkLocks + 1);
    controller->Stop();
}

// A stop requested while the loop plays waits for the loop's "Ease Out" span, then cross-fades
// over the transition time into the stop graph started at the same phase; when the fade ends
// the mover recaptures its reference, and when the stop graph ends the movement is no longer
// animation driven.
TEST_F(WalkAnimatorLocomotion, AStopCrossFadesOverTheTransitionTimeAndEndsTheMovement) {
    Steer(BlendGraphManagerInst::eLooping, BlendGraphManagerInst::eLoop);
    uint32_t ease[4];
    CorrespondencePoint::GetEaseMasks(1, ease);
    BlendGraph loop, stop;
    // In the loop the first two masks enclose 0 to 0.5 as its "Ease Out" span; in the stop graph
    // the other two enclose the same stretch as "Ease In". Spans of equal length make matching
    // phases easy to read: 0.2 into one is time 0.1 in the other.
    OneEntryGraph(loop, mWalk, true, {{0.0f, ease[0]}, {0.5f, ease[1]}, {1.0f, 0}});
    OneEntryGraph(stop, mWalk, false, {{0.0f, ease[2]}, {0.5f, ease[3]}, {1.0f, 0}});
    auto* mover = new Mover();
    mpCrab->GetNode()->AddObjData(mover, Symbol());
    mover->SetAgent(Ptr<Agent>(mpCrab));
    mpLocomotion->mpAgent = Ptr<Agent>(mpCrab);
    mpLocomotion->mTransitionTime = 0.4f;
    BlendGraphInst* graphs[2] = {};
    const char* keys[2] = {"Freewalk Loop", "Freewalk Stop"};
    for (int i = 0; i < 2; ++i) {
        Ptr<PlaybackController> controller(new PlaybackController());
        graphs[i] = BlendGraphInst::Create(i == 0 ? loop : stop, mpCrab, controller.Get());
        ASSERT_EQ(graphs[i]->mEntries.GetSize(), 1);
        controller->Play();
        graphs[i]->mEntries[0]->mpController->Play();
        // The manager finds its graphs by these names, and the last number is the kind of the
        // record: 2 for the loop, 3 for the stop.
        mpLocomotion->mPlaybackData[Symbol(keys[i])] = {controller, graphs[i], i == 0 ? 2 : 3};
    }
    BlendGraphManagerInst::PlaybackData* looping = mpLocomotion->Find("Freewalk Loop");
    BlendGraphManagerInst::PlaybackData* stopping = mpLocomotion->Find("Freewalk Stop");
    // From here the current record is the loop's entry in the map and no longer the fixture's own
    // one that Steer put in.
    mpLocomotion->mpCurrent = looping;
    looping->mpController->SetContribution(1.0f);
    stopping->mpController->SetContribution(0.0f);
    // Set to true so that the false found at the end must come from the finished stop.
    mpCrab->GetAgentProperties()->SetKeyValue(Symbol("Walk Animator - Animation Driven Movement"), true);

    mpLocomotion->RequestStop(true);
    ASSERT_EQ(mpLocomotion->mQueue.size(), 1u);
    // This update advances the loop by 0.1, which is 0.2 of its 0.5 long span, and starts the
    // fade. Its time does not count towards the fade: the next update is the one that reaches a
    // quarter.
    EXPECT_FALSE(mpLocomotion->Update(0.1f));  // the loop is 0.2 into its "Ease Out" span: the fade starts
    EXPECT_EQ(graphs[0]->mPhaseKind, 1);
    EXPECT_NEAR(graphs[0]->mPhaseFraction, 0.2f, 1e-5f);
    ASSERT_TRUE(mpLocomotion->mbTransitioning);
    EXPECT_EQ(mpLocomotion->mpNext, stopping);
    EXPECT_EQ(mpLocomotion->mState, BlendGraphManagerInst::eStopScheduled);
    EXPECT_NEAR(graphs[1]->mBlendedTime, 0.1f, 1e-5f);  // the same point of its "Ease In" span
    struct Step {
        float mDt, mOut, mIn;
    };
    // Each step is 0.1 of the 0.4 transition time, so a quarter of the contribution changes hands
    // and the two add up to 1.
    const Step steps[] = {{0.1f, 0.75f, 0.25f}, {0.1f, 0.5f, 0.5f}, {0.1f, 0.25f, 0.75f}};
    for (const Step& step : steps) {
        mpLocomotion->Update(step.mDt);
        EXPECT_TRUE(mpLocomotion->mbTransitioning);
        EXPECT_NEAR(looping->mpController->GetContribution(), step.mOut, 1e-5f);
        EXPECT_NEAR(stopping->mpController->GetContribution(), step.mIn, 1e-5f);
        // the incoming graph stays in step with the outgoing one
        EXPECT_NEAR(graphs[1]->mBlendedTime, 0.5f * graphs[0]->mPhaseFraction, 1e-5f);
    }
    EXPECT_EQ(mover->mFlags & Mover::kRecaptureRelative, 0);
    // The fade has run for 0.3 of 0.4, so 0.2 more passes its end; the contributions must stop at
    // exactly 1 and 0 instead of overshooting.
    mpLocomotion->Update(0.2f);  // past the transition time: the stop takes over
    EXPECT_FALSE(mpLocomotion->mbTransitioning);
    EXPECT_EQ(mpLocomotion->mpCurrent, stopping);
    EXPECT_FLOAT_EQ(stopping->mpController->GetContribution(), 1.0f);
    EXPECT_FLOAT_EQ(looping->mpController->GetContribution(), 0.0f);
    EXPECT_EQ(graphs[0]->mPhaseKind, 0);  // the outgoing graph was reset
    EXPECT_EQ(graphs[1]->mFlags & BlendGraphInst::kInTransition, 0);
    EXPECT_NE(mover->mFlags & Mover::kRecaptureRelative, 0);
    EXPECT_EQ(mpLocomotion->mState, BlendGraphManagerInst::eStopping);

    bool ended = false;
    // Twenty steps are 2 seconds, ample for a graph of length 1. The bound turns a stop that does
    // not end into a failure instead of an endless loop.
    for (int i = 0; i < 20 && !ended; ++i)
        ended = mpLocomotion->Update(0.1f);
    EXPECT_TRUE(ended);  // the stop graph reached its last point
    EXPECT_FALSE(*mpCrab->GetAgentProperties()->GetKeyValue<bool>(Symbol("Walk Animator - Animation Driven Movement")));
    // The current record lies inside the map, so the pointer is cleared before the map. Emptying
    // the map here also lets go of the controllers while the two local graphs they play still
    // exist.
    mpLocomotion->mpCurrent = nullptr;
    mpLocomotion->mPlaybackData.clear();
}

}  // namespace walk_animator_test
