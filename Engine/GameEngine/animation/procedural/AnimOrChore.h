#pragma once
// AnimOrChore: an animation or a chore (blend graphs and idles name what they play this way).
// It may hold a lock on both handles so that they stay loaded: a copy of a locked value takes
// locks of its own, and destruction gives its locks back before the handles go.
//
// Animated like a text: a blend switches to the second value at the middle (handles and lock
// state together), and a curve answers P1 or P2 by the same test.
//
// Description: members "mhAnim" (Handle<Animation>) and "mhChore" (Handle<Chore>), written
// inside a block; the lock flag is not a member. Operation 9: both handles equal.
#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/values/ValueDerivative.h"
#include "animation/values/ValueInterpolation.h"
#include "core/text/MetaTypeName.h"
#include "meta/TypeDescription.h"
#include "resource/handles/Handle.h"

class AnimOrChore {
public:
    // Both handles empty, not locked.
    AnimOrChore() = default;
    // Copies both handles; locks them itself when the source is locked.
    AnimOrChore(const AnimOrChore& other);
    // Gives back its own locks, takes the source's handles and, when the source is locked,
    // locks of its own on them.
    AnimOrChore& operator=(const AnimOrChore& other);
    // Gives back its locks, then releases both handles.
    ~AnimOrChore() { Unlock(); }

    // Adds one lock on each non-null handle's record, unless locked already.
    void Lock();
    // Removes the locks that Lock added.
    void Unlock();
    bool IsLocked() const { return mbLocked; }

    // The record of the handle in use: mhAnim's when its object is present (loaded on demand
    // when it names a resource), else mhChore's; null when that one is empty too.
    HandleObjectInfo* GetHandleObjectInfo() const;
    // Hands a preload to the handle that will be used: mhAnim when its object is present, it
    // is loaded, or it has not failed and its resource exists; else mhChore. False when that
    // handle is empty.
    bool Preload(float priority) const;

    bool operator==(const AnimOrChore& other) const { return mhAnim == other.mhAnim && mhChore == other.mhChore; }

    Handle<Animation> mhAnim;
    Handle<Chore> mhChore;

private:
    bool mbLocked = false;
};

KV_META_CLASS_NAME(AnimOrChore)
KV_META_DECLARE_TYPE(AnimOrChore)

template <>
struct ValueInterpolation<AnimOrChore> : SteppedInterpolation<AnimOrChore> {};

// Its rate of change is the next key's value between knots, P1 in a curve.
template <>
struct ValueDerivative<AnimOrChore> : PickedDerivative<AnimOrChore, 1> {};
