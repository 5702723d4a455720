#include <gtest/gtest.h>

#include <vector>

#include "animation/walking/WalkAnimator.h"
#include "core/time/EngineFrameCounters.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/HandleObjectInfoSet.h"
#include "support/ConsoleCapture.h"
#include "support/LayoutTestSupport.h"

namespace walk_animator_test {

using namespace layouttest;

namespace {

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
    static Handle<Animation> Missing(const char* name) {
        Handle<Animation> handle;
        handle.SetObject(Symbol(name));
        return handle;
    }

    ConsoleCapture mConsole;  // failed loads stay off the output
};

}  // namespace

TEST_F(WalkAnimatorLayout, MembersInDescriptionOrder) {
    MetaClassDescription* type = GetTypeDescription<WalkAnimator>();
    EXPECT_EQ(MemberNames(type),
              (std::vector<String>{"mpAgent", "mpIdleController", "mpFaceIdleController", "mpEyeController",
                                   "mpTalkController", "mpForwardController", "mPrevPos", "mPrevQuat",
                                   "mIdleScaleRange", "mIdleForceStart"}));
    EXPECT_EQ(OperationIds(type), (std::vector<int32_t>{54, 62}));
    // Only the motion and the idle settings are stored; the pointers never are.
    WalkAnimator animator;
    animator.mPrevPos = Vector3(1.0f, 0.0f, 2.0f);
    animator.mIdleScaleRange = {0.85f, 1.15f};
    const StreamImage image = WriteImage(animator);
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
    EXPECT_NE(ReadBytes(read, image.Truncated(20)), eMetaOp_Succeed);
}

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
    EngineFrameCounters::AdvanceFrame();
    HandleObjectInfoSet infos;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_CollectObjectInfos, &animator, GetTypeDescription<WalkAnimator>(),
                                nullptr, &infos),
              eMetaOp_Succeed);
    EXPECT_EQ(infos, (HandleObjectInfoSet{idle.GetHandleObjectInfo(), wave.GetHandleObjectInfo()}));
    EXPECT_EQ(idle.GetHandleObjectInfo()->mLastUsedFrame, EngineFrameCounters::GetFrameNumber());
}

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
    float priority = 2.0f;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Preload, &animator, GetTypeDescription<WalkAnimator>(), nullptr,
                                &priority),
              eMetaOp_Succeed);
    EXPECT_EQ(animator.mForwardAnim.mhAnim.GetHandleObjectInfo()->mpObject, nullptr);
    EXPECT_FALSE(animator.mForwardAnim.mhAnim.GetHandleObjectInfo()->HasFlags(eHandleLoadFailed));  // never tried
}

}  // namespace walk_animator_test
