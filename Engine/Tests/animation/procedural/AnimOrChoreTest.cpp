#include <gtest/gtest.h>

#include "animation/procedural/AnimOrChore.h"
#include "animation/values/KeyframedValue.h"
#include "animation/values/ScriptEnum.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceAddress.h"

namespace {

// A detached record for an animation handle.
Handle<Animation> AnimationHandle(const char* name) {
    return Handle<Animation>(new HandleObjectInfo(ResourceAddress(name), GetTypeDescription<Animation>(), nullptr, true));
}

int32_t LockCount(const HandleBase& handle) {
    return handle.GetHandleObjectInfo()->ModifyLockCount(0);
}

}  // namespace

TEST(AnimOrChore, CopiesOfALockedValueHoldTheirOwnLocks) {
    AnimOrChore value;
    EXPECT_FALSE(value.IsLocked());
    value.mhAnim = AnimationHandle("walk.anm");
    value.Lock();
    value.Lock();  // once only
    EXPECT_EQ(LockCount(value.mhAnim), 1);
    {
        AnimOrChore copy(value);
        EXPECT_TRUE(copy.IsLocked());
        EXPECT_EQ(LockCount(value.mhAnim), 2);
        AnimOrChore assigned;
        assigned = copy;
        EXPECT_EQ(LockCount(value.mhAnim), 3);
        assigned = AnimOrChore();  // gives its lock back
        EXPECT_FALSE(assigned.IsLocked());
        EXPECT_EQ(LockCount(value.mhAnim), 2);
    }
    EXPECT_EQ(LockCount(value.mhAnim), 1);
    value.Unlock();
    EXPECT_EQ(LockCount(value.mhAnim), 0);
    AnimOrChore unlocked(value);
    EXPECT_FALSE(unlocked.IsLocked());
}

TEST(AnimOrChore, SwitchesAtTheMiddle) {
    AnimOrChore a, b;
    a.mhAnim = AnimationHandle("a.anm");
    b.mhAnim = AnimationHandle("b.anm");
    b.Lock();
    EXPECT_EQ(Lerp(a, b, 0.4999f).mhAnim.GetHandleObjectInfo(), a.mhAnim.GetHandleObjectInfo());
    const AnimOrChore taken = Lerp(a, b, 0.5f);
    EXPECT_EQ(taken.mhAnim.GetHandleObjectInfo(), b.mhAnim.GetHandleObjectInfo());
    EXPECT_TRUE(taken.IsLocked());
    EXPECT_EQ(CatmullRomValue(a, 0, a, 0, b, 0, b, 0, 0.5f).mhAnim.GetHandleObjectInfo(), b.mhAnim.GetHandleObjectInfo());

    KeyframedValue<ScriptEnum> states;
    states.AddSample(0.0f, ScriptEnum{String("idle")}, eTangentKnot);
    states.AddSample(1.0f, ScriptEnum{String("run")}, eTangentKnot);
    ComputedValue<ScriptEnum> out;
    const float weight = 1.0f;
    states.ComputeValue(&out, nullptr, 0.5f, &weight);
    EXPECT_EQ(out.mValue.mCurValue, String("run"));
    states.ComputeValue(&out, nullptr, 0.25f, &weight);
    EXPECT_EQ(out.mValue.mCurValue, String("idle"));
}
