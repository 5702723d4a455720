#pragma once
// AnimOrChore: an animation or a chore (walk-animator slots, blend-graph entries and idles name
// what they play this way). It holds one handle of each kind; the animation wins whenever its
// object can be had, the chore otherwise. Setters clear the other handle.
//
// It may hold a lock on both handles so that they stay loaded while something plays them: a
// copy of a locked value takes locks of its own (never shares the source's), assignment gives
// the target's locks back first, and destruction or Clear gives them back before the handles
// go. The lock flag is true exactly while the value holds one lock on each non-null handle.
//
// Animated like a text: a blend switches to the second value at the middle (handles and lock
// state together), and a curve answers P1 or P2 by the same test.
//
// Description: members "mhAnim" (Handle<Animation>) and "mhChore" (Handle<Chore>); the lock
// flag is not a member. Operations: 6 (from Handle<Animation> or Handle<Chore>, else the
// default conversion), 9 (equal object addresses), 10 (SetFromText), 13 (the named handle's
// dependants, with a console line when they fail) and 54 (Preload).
#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/values/ValueDerivative.h"
#include "animation/values/interface/ValueInterpolation.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/locations/ResourceAddress.h"

class PropertySet;
class PropertyValue;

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

    // Gives back the locks and empties both handles.
    void Clear();
    // Adds one lock on each non-null handle's record, unless locked already.
    void Lock();
    // Removes the locks that Lock added.
    void Unlock();
    bool IsLocked() const { return mbLocked; }

    // mhAnim's object is present (loaded on demand), or else mhChore's.
    bool IsValid() const;
    // False when mhAnim's object is present (loaded on demand); else whether mhChore is null
    // or its object cannot be had.
    bool IsUnavailable() const;
    // The resource name of mhAnim when it has one, else mhChore's, else the empty name.
    Symbol GetObjectName() const;
    // The address of the named handle (mhAnim first). A resource that no location holds yet
    // is addressed by its name through the locator, so that two such resources differ.
    ResourceAddress GetObjectAddress() const;
    // The preferred object's length: the animation's, else the chore's, else 0.
    float GetLength() const;
    // The preferred object (an Animation or a Chore), loaded on demand; null when neither is.
    void* GetObject() const;
    // Animation's description when mhAnim's object is present, otherwise Chore's.
    MetaClassDescription* GetObjectType() const;
    // The animation when it is the preferred object, else null (and the same for the chore).
    Animation* GetAnimation() const;
    Chore* GetChore() const;
    // The record of the handle in use: mhAnim's when its object is present (loaded on demand
    // when it names a resource), else mhChore's; null when that one is empty too.
    HandleObjectInfo* GetHandleObjectInfo() const;

    // Clears mhChore, then points mhAnim at the handle's record (the lock flag is untouched).
    void SetAnimation(const HandleBase& handle);
    // Clears mhAnim, then points mhChore at the handle's record.
    void SetChore(const HandleBase& handle);
    // Clear, then the cache's handle of `address` and `type`: mhChore for Chore's
    // description, mhAnim for Animation's; any other type (or none) leaves the value empty.
    void SetFromAddress(const ResourceAddress& address, MetaClassDescription* type);
    // The text as a resource address (locator scheme by default), typed by its extension.
    void SetFromText(const String& text);

    // Hands a preload to the handle that will be used: mhAnim when its object is present, it
    // is loaded, or it has not failed and its resource exists; else mhChore. False when that
    // handle is empty.
    bool Preload(float priority) const;

    // Equal when both object addresses are.
    bool operator==(const AnimOrChore& other) const { return GetObjectAddress() == other.GetObjectAddress(); }
    bool operator!=(const AnimOrChore& other) const { return !(*this == other); }

    Handle<Animation> mhAnim;
    Handle<Chore> mhChore;

private:
    bool mbLocked = false;
};

// The AnimOrChore a property value holds, when it holds one (or a type read as one); null
// otherwise.
AnimOrChore* GetAnimOrChore(PropertyValue& value);
// The AnimOrChore of `key` in `set`; when the set lacks the key and `searchParents` is true,
// each loadable parent in order, depth first. Null when none holds one.
AnimOrChore* FindAnimOrChoreKey(PropertySet& set, const Symbol& key, bool searchParents);

KV_META_CLASS_NAME(AnimOrChore)
KV_META_DECLARE_TYPE(AnimOrChore)

template <>
struct ValueInterpolation<AnimOrChore> : SteppedInterpolation<AnimOrChore> {};

// Its rate of change is the next key's value between knots, P1 in a curve.
template <>
struct ValueDerivative<AnimOrChore> : PickedDerivative<AnimOrChore, 1> {};
