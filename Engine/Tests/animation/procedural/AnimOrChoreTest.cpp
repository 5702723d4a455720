/*
 * Checks a value that holds an animation handle and a chore handle and answers through one of
 * them. The first tests use handles on detached records and follow the lock counts while the value
 * is copied, assigned, blended and unlocked. The fixture tests put real objects into the handle
 * cache, so that the value can report a length, type and object, be set from text or from another
 * handle, and be looked up in property sets. A lock belongs to the value that took it, so the
 * tests read the count on the shared record to see how many values still hold one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "animation/procedural/AnimOrChore.h"
#include "animation/values/KeyframedValue.h"
#include "animation/values/ScriptEnum.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceAddress.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace {

// A detached record for an animation handle.
Handle<Animation> AnimationHandle(const char* name) {
    // Each call makes a new record, so two handles made for the same name share no lock count and
    // have different record pointers.
    return Handle<Animation>(new HandleObjectInfo(ResourceAddress(name), GetTypeDescription<Animation>(), nullptr, true));
}

// Adding zero reads the count without changing it. The handle must already have a record, because
// the pointer is used directly.
int32_t LockCount(const HandleBase& handle) {
    return handle.GetHandleObjectInfo()->ModifyLockCount(0);
}

}  // namespace

// The count on the shared record runs 1 for the value, 2 with the copy, 3 with the assigned value,
// then back through 2 and 1 to 0 as the locks are returned.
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
        // The right side is empty and unlocked. The target takes over that state, so the lock it
        // held on the old record has to be returned as part of the assignment.
        assigned = AnimOrChore();  // gives its lock back
        EXPECT_FALSE(assigned.IsLocked());
        EXPECT_EQ(LockCount(value.mhAnim), 2);
    }
    // Leaving the block destroyed the copy, and its destructor returned the copy's lock. The
    // original's lock is the one left.
    EXPECT_EQ(LockCount(value.mhAnim), 1);
    value.Unlock();
    EXPECT_EQ(LockCount(value.mhAnim), 0);
    // Copying follows the state of the source: a copy of an unlocked value takes no lock.
    AnimOrChore unlocked(value);
    EXPECT_FALSE(unlocked.IsLocked());
}

// The description as the script glue reads it: marked like the handle types it holds, the
// two handles in order and its own five operations first (the animated-value registration may
// add more later).
TEST(AnimOrChore, DescriptionIsMarkedAndListsBothHandles) {
    MetaClassDescription* type = GetTypeDescription<AnimOrChore>();
    EXPECT_EQ(type->GetFlags() & 0x4u, 0x4u);
    EXPECT_EQ(layouttest::MemberNames(type), (std::vector<String>{"mhAnim", "mhChore"}));
    std::vector<int32_t> ids = layouttest::OperationIds(type);
    // The min keeps resize from padding a short list with zeros, so a missing operation shows up
    // as a shorter list. The order of the ids is compared too.
    ids.resize(std::min<size_t>(ids.size(), 5));
    EXPECT_EQ(ids, (std::vector<int32_t>{6, 10, 9, 13, 54}));
}

// Handles cannot be mixed, so blending picks one side: the first value below 0.5, the second from
// exactly 0.5 on. Only b is locked, which lets the test see that the result carries the lock state
// of the side it was taken from.
TEST(AnimOrChore, SwitchesAtTheMiddle) {
    AnimOrChore a, b;
    a.mhAnim = AnimationHandle("a.anm");
    b.mhAnim = AnimationHandle("b.anm");
    b.Lock();
    EXPECT_EQ(Lerp(a, b, 0.4999f).mhAnim.GetHandleObjectInfo(), a.mhAnim.GetHandleObjectInfo());
    const AnimOrChore taken = Lerp(a, b, 0.5f);
    EXPECT_EQ(taken.mhAnim.GetHandleObjectInfo(), b.mhAnim.GetHandleObjectInfo());
    EXPECT_TRUE(taken.IsLocked());
    // The four-value form obeys the same rule: with a, a, b, b at 0.5 the result is b.
    EXPECT_EQ(CatmullRomValue(a, 0, a, 0, b, 0, b, 0, 0.5f).mhAnim.GetHandleObjectInfo(), b.mhAnim.GetHandleObjectInfo());

    // Script enums switch the same way between keys. The samples lie at 0 and 1, so the time
    // equals the fraction between them: 0.5 gives "run" and 0.25 gives "idle".
    KeyframedValue<ScriptEnum> states;
    states.AddSample(0.0f, ScriptEnum{String("idle")}, eTangentKnot);
    states.AddSample(1.0f, ScriptEnum{String("run")}, eTangentKnot);
    ComputedValue<ScriptEnum> out;
    const float weight = 1.0f;
    states.ComputeValue(&out, nullptr, 0.5f, &weight);
    EXPECT_EQ(out.mValue.mCurValue, String("run"));
    // The same output is used again, so this call must replace the "run" left by the one before.
    states.ComputeValue(&out, nullptr, 0.25f, &weight);
    EXPECT_EQ(out.mValue.mCurValue, String("idle"));
}

namespace {

// A handle object cache with an animation and a chore held under their names.
class AnimOrChoreCache : public layouttest::StoredLayoutTest {
protected:
    void SetUp() override {
        layouttest::StoredLayoutTest::SetUp();
        // The calls are made for their effect, and the results are dropped. Setting a value from
        // text such as "walk.anm" depends on the extensions being known.
        GetTypeDescription<Animation>();  // their extensions become known
        GetTypeDescription<Chore>();
    }
    // The new object is handed to the cache and not deleted here. The length is set so that a test
    // can tell which object answered.
    static Handle<Animation> CachedAnimation(const char* name, float length) {
        auto* animation = new Animation;
        animation->mLength = length;
        return Handle<Animation>(HandleObjectCache::Get()->AddGeneratedObject(
            animation, GetTypeDescription<Animation>(), Symbol(name), false));
    }
    static Handle<Chore> CachedChore(const char* name, float length) {
        auto* chore = new Chore;
        chore->mLength = length;
        return Handle<Chore>(HandleObjectCache::Get()->AddGeneratedObject(chore, GetTypeDescription<Chore>(),
                                                                         Symbol(name), false));
    }
    // Names a resource that these tests never add to the cache. Unlike a default handle it does
    // name something, yet it leads to no object.
    template <class T>
    static Handle<T> Missing(const char* name) {
        Handle<T> handle;
        handle.SetObject(Symbol(name));
        return handle;
    }

    ConsoleCapture mConsole;  // failed loads stay off the output
};

}  // namespace

// An animation counts only if its object is there; otherwise the chore handle answers, even when
// it is missing or empty. That is why the last two cases report the chore type with length 0 and a
// null object.
TEST_F(AnimOrChoreCache, ThePresentAnimationWinsAndTheChoreStandsIn) {
    const Handle<Animation> walk = CachedAnimation("walk.anm", 2.0f);
    const Handle<Chore> wave = CachedChore("wave.chore", 3.0f);
    struct Case {
        const char* mName;
        Handle<Animation> mAnim;
        Handle<Chore> mChore;
        bool mValid, mUnavailable;
        float mLength;
        MetaClassDescription* mType;
        const void* mObject;
    };
    // The lengths differ, 2 for the animation and 3 for the chore, so the length alone shows which
    // handle was used.
    const Case cases[] = {
        {"both present", walk, wave, true, false, 2.0f, GetTypeDescription<Animation>(), walk.GetObject()},
        {"animation missing", Missing<Animation>("gone.anm"), wave, true, false, 3.0f, GetTypeDescription<Chore>(),
         wave.GetObject()},
        {"only a missing chore", Handle<Animation>(), Missing<Chore>("gone.chore"), false, true, 0.0f,
         GetTypeDescription<Chore>(), nullptr},
        {"empty", Handle<Animation>(), Handle<Chore>(), false, true, 0.0f, GetTypeDescription<Chore>(), nullptr},
    };
    for (const Case& c : cases) {
        AnimOrChore value;
        value.mhAnim = c.mAnim;
        value.mhChore = c.mChore;
        EXPECT_EQ(value.IsValid(), c.mValid) << c.mName;
        EXPECT_EQ(value.IsUnavailable(), c.mUnavailable) << c.mName;
        EXPECT_EQ(value.GetLength(), c.mLength) << c.mName;
        EXPECT_EQ(value.GetObjectType(), c.mType) << c.mName;
        EXPECT_EQ(value.GetObject(), c.mObject) << c.mName;
    }
    // The static check on a plain handle agrees: an empty handle is unavailable, one with a cached
    // object is not.
    EXPECT_TRUE(HandleBase::IsUnavailable(HandleBase()));
    EXPECT_FALSE(HandleBase::IsUnavailable(wave));
}

TEST_F(AnimOrChoreCache, LocksOncePerHandleAndClearGivesExactlyThoseBack) {
    AnimOrChore value;
    value.mhAnim = CachedAnimation("walk.anm", 1.0f);
    value.mhChore = CachedChore("wave.chore", 1.0f);
    // Clear empties the handles, so the records are fetched beforehand to read their counts
    // afterwards.
    HandleObjectInfo* anim = value.mhAnim.GetHandleObjectInfo();
    HandleObjectInfo* chore = value.mhChore.GetHandleObjectInfo();
    anim->ModifyLockCount(1);  // someone else's lock
    value.Lock();
    value.Lock();
    // One lock from outside plus one from the value makes 2; the second Lock call added nothing.
    EXPECT_EQ(anim->GetLockCount(), 2);
    EXPECT_EQ(chore->GetLockCount(), 1);
    value.Clear();
    EXPECT_FALSE(value.IsLocked());
    // Clear returned the value's own lock and left the outside one, so the count is 1 and not 0.
    EXPECT_EQ(anim->GetLockCount(), 1);
    EXPECT_EQ(chore->GetLockCount(), 0);
    EXPECT_EQ(value.mhAnim.GetHandleObjectInfo(), nullptr);
    // Returns the outside lock taken above, which brings the count back to 0.
    anim->ModifyLockCount(-1);
}

TEST_F(AnimOrChoreCache, SettersOnALockedValueMoveTheLock) {
    const Handle<Animation> walk = CachedAnimation("walk.anm", 1.0f);
    const Handle<Chore> wave = CachedChore("wave.chore", 1.0f);
    AnimOrChore value;
    value.SetAnimation(walk);
    value.Lock();
    // Setting one handle empties the other. The value stays locked, so the lock passes from the
    // animation's record to the chore's.
    value.SetChore(wave);  // the animation's lock must not stay behind
    EXPECT_EQ(walk.GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_EQ(wave.GetHandleObjectInfo()->GetLockCount(), 1);
    EXPECT_EQ(value.mhAnim.GetHandleObjectInfo(), nullptr);
    value.SetFromText(String("walk.anm"));  // clears the locks, takes none
    EXPECT_FALSE(value.IsLocked());
    EXPECT_EQ(wave.GetHandleObjectInfo()->GetLockCount(), 0);
    // The text led to the record already in the cache, not to a new one.
    EXPECT_EQ(value.mhAnim.GetHandleObjectInfo(), walk.GetHandleObjectInfo());
}

TEST_F(AnimOrChoreCache, TextPicksTheHandleByItsExtension) {
    struct Case {
        const char* mText;
        bool mAnim, mChore;
    };
    const Case cases[] = {
        {"walk.anm", true, false},
        {"wave.chore", false, true},
        {"walk.xyzzy", false, false},  // no type has the extension
        {"walk", false, false},
        {"", false, false},
    };
    const Handle<Chore> old = CachedChore("old.chore", 1.0f);
    for (const Case& c : cases) {
        AnimOrChore value;
        // Every case starts with a chore set, so the cases without a match also show that the old
        // handle is cleared.
        value.mhChore = old;
        String text(c.mText);
        // The operation reports success even for text that selects no handle, so the result code
        // does not tell whether anything was set.
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &value, GetTypeDescription<AnimOrChore>(), nullptr,
                                    &text),
                  eMetaOp_Succeed);
        EXPECT_EQ(value.mhAnim.GetHandleObjectInfo() != nullptr, c.mAnim) << c.mText;
        EXPECT_EQ(value.mhChore.GetHandleObjectInfo() != nullptr, c.mChore) << c.mText;
        if (c.mAnim) {
            EXPECT_EQ(value.GetObjectName(), Symbol(c.mText));
        }
    }
}

TEST_F(AnimOrChoreCache, ConvertsFromEitherHandleType) {
    Handle<Chore> wave = CachedChore("wave.chore", 1.0f);
    Handle<Animation> walk = CachedAnimation("walk.anm", 1.0f);
    AnimOrChore value;
    // An animation is set first so that converting from a chore handle has something to clear.
    value.mhAnim = walk;
    // The source is passed with its type description, since the bare pointer does not say which
    // kind of handle it is.
    MetaConvertValueData fromChore{&wave, GetTypeDescription<Handle<Chore>>()};
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &value, GetTypeDescription<AnimOrChore>(), nullptr,
                                &fromChore),
              eMetaOp_Succeed);
    EXPECT_EQ(value.mhAnim.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(value.mhChore.GetHandleObjectInfo(), wave.GetHandleObjectInfo());
    MetaConvertValueData fromAnim{&walk, GetTypeDescription<Handle<Animation>>()};
    Meta_RunOperation(eMetaOperation_ConvertValue, &value, GetTypeDescription<AnimOrChore>(), nullptr, &fromAnim);
    EXPECT_EQ(value.mhChore.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(value.mhAnim.GetHandleObjectInfo(), walk.GetHandleObjectInfo());
}

TEST_F(AnimOrChoreCache, EqualByTheAddressTheyName) {
    AnimOrChore a, b, c, empty;
    a.mhAnim = CachedAnimation("walk.anm", 1.0f);
    b.mhAnim = Handle<Animation>(new HandleObjectInfo(ResourceAddress("walk.anm"), GetTypeDescription<Animation>(),
                                                      nullptr, true));  // another record, same name
    // Same kind of handle but another name, so it must differ from a.
    c.mhAnim = Missing<Animation>("run.anm");
    EXPECT_TRUE(Meta_AreEqual(&a, &b, GetTypeDescription<AnimOrChore>()));
    EXPECT_FALSE(Meta_AreEqual(&a, &c, GetTypeDescription<AnimOrChore>()));
    // Two resources that no location holds still differ (they once shared the empty address).
    AnimOrChore d;
    d.mhAnim = Missing<Animation>("sit.anm");
    EXPECT_FALSE(c == d);
    // Two values that name nothing are equal, while an empty one differs from one that names a
    // resource.
    EXPECT_TRUE(empty == AnimOrChore());
    EXPECT_FALSE(empty == a);
}

// The sets form a chain from child to parent to grandparent, and the key is stored in the last one
// alone. The lookup therefore has to go through two levels.
TEST_F(AnimOrChoreCache, FindsTheKeyThroughTheParents) {
    const Symbol key("Walk Animation - Idle");
    auto* grandparent = new PropertySet;
    AnimOrChore idle;
    idle.mhAnim = CachedAnimation("idle.anm", 1.0f);
    grandparent->SetKeyValue(key, idle);
    Handle<PropertySet> hGrand(HandleObjectCache::Get()->AddGeneratedObject(grandparent, GetTypeDescription<PropertySet>(),
                                                                           Symbol("grand.prop"), false));
    auto* parent = new PropertySet;
    // The parent holds a different key, so the search must go on past a set that has entries but
    // no match.
    parent->SetKeyValue(Symbol("Other"), 1.0f);
    parent->AddParent(hGrand, false, false, false, false);
    Handle<PropertySet> hParent(HandleObjectCache::Get()->AddGeneratedObject(parent, GetTypeDescription<PropertySet>(),
                                                                            Symbol("parent.prop"), false));
    PropertySet child;
    child.AddParent(hParent, false, false, false, false);
    child.SetKeyValue(Symbol("Number"), 2.0f);
    // The last argument lets the search continue into the parents. With false the same key gives
    // null, because the child does not hold it.
    AnimOrChore* found = FindAnimOrChoreKey(child, key, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetObjectName(), Symbol("idle.anm"));
    EXPECT_EQ(FindAnimOrChoreKey(child, key, false), nullptr);
    EXPECT_EQ(FindAnimOrChoreKey(child, Symbol("Number"), true), nullptr);  // not an AnimOrChore
    EXPECT_FALSE(child.HasKey(key, false));  // the lookup made nothing local
}
