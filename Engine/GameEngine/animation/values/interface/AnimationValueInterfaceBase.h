#pragma once
// AnimationValueInterfaceBase: the one interface behind which every animated value lives (a
// keyframed track, a compressed track, a constant, a mixer, a procedural value). Its users
// (mixers, animations, chores, the animation manager) never know the concrete class: they
// ask a value for its name, flags and kind, its value at a time under a weight, its keys,
// its start and length, and serialise it through the reflection system.
//
// Names. The animation code has grown two vocabularies for the same things; these are the
// names used in code, with the other name each thing is known by:
//
//   in code                          also known as
//   AnimationValueInterfaceBase::    GetFirstKeyTime
//     GetStartTime
//   IsConstant                       HasAtMostOneKey
//   IsEmpty                          HasNoKeys
//   QueryMixer / QueryMixerNode      AsMixer / AsMixerHierarchyNode
//   CollectValueNames                CollectNames
//   Serialize                        SerializeInAnimation
//   ComputeDerivativeValue           ComputeDerivative
//   GetDescription                   GetMetaClassDescription
//   AnimationValueSerializeContext   AnimationLoadContext
//   ComputedValue<T> (the record     AnimatedValueOutput<T>
//     ComputeValue fills)
//   ComputedValue<T>::mAdditiveMix   mPassThrough
//   Lerp<T>                          Interp<T>
//   CatmullRomCurve<T>               CurveSegment<T>
//
// Ownership follows the flags, not the pointer: Ptr<AnimationValueInterfaceBase> counts
// nothing. An Animation destroys the values it lists unless they carry eExternallyOwned (a
// value inside the animation's in-place block is destroyed without being freed); a mixer
// entry or compound value destroys a value it lets go of only when it carries
// eOwnedByHolder. Main thread only, no locks.
#include <cstdint>

#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "render/text/BumpBuffer.h"

class AnimationMixerBase;
class HandleBase;
class MetaClassDescription;
class MetaStream;
class MixerHierarchyNode;
class PlaybackController;
template <class T>
struct ComputedValue;

// Bits of AnimationValueInterfaceBase::mFlags. Bits 24 to 31 hold the value kind.
enum AnimationValueFlags : int32_t {
    eDisabled = 0x1,                 // contributes nothing (a switched-off node, an idle mixer)
    eHomogeneousPose = 0x200,        // a skeleton pose of one kind throughout
    eOwnedByHolder = 0x4000,         // the mixer entry or compound value holding it destroys it
    eNeedsRefresh = 0x8000,          // Refresh before reading the output or eAdditive/eDisabled
    eAdditive = 0x10000,             // delivers an additive offset instead of a value
    eExternallyOwned = 0x20000,      // the animation that lists it does not destroy it
    eSkipPausedControllers = 0x40000,  // (a mixer) skips entries of paused controllers
    eBehaviour1 = 0x80000,           // the two exclusive behaviour bits
    eBehaviour2 = 0x100000,
    eBoundByChoreScript = 0x400000,  // property values made by the chore script bindings
};

// Value kinds, the top byte of mFlags (0: none).
enum AnimationValueKind : int32_t {
    eValueKind_None = 0,
    eValueKind_ChoreTime = 1,        // a chore resource's "time" curve
    eValueKind_Contribution = 2,     // a chore resource's "contribution" curve, transition maps
    eValueKind_LookAt = 3,           // look-at and inverse-kinematics values
    eValueKind_PathMover = 4,        // navigation-camera and path-mover values
    eValueKind_Property = 5,         // navigation-camera values, chore-bound property values
    eValueKind_AbsoluteNode = 7,     // authored only; a chore's "absoluteNode" transform
    eValueKind_SkeletonPose = 8,     // skeleton-pose values
    eValueKind_RootClone = 9,        // a controller's clone of a "root" value
};

// What Serialize is handed: the stream, and the in-place storage (key data) of the animation
// being read, from which compressed values take their arrays.
struct AnimationValueSerializeContext : BumpBuffer {
    MetaStream* mpStream = nullptr;
};

class AnimationValueInterfaceBase {
public:
    AnimationValueInterfaceBase() = default;
    AnimationValueInterfaceBase(const AnimationValueInterfaceBase&) = default;
    AnimationValueInterfaceBase& operator=(const AnimationValueInterfaceBase&) = default;
    virtual ~AnimationValueInterfaceBase() = default;

    // A new heap copy of the value, owned by the caller; null for classes that cannot copy
    // themselves (the base).
    virtual AnimationValueInterfaceBase* Clone() const { return nullptr; }
    // Time of the first key in seconds (10000.0 in the base).
    virtual float GetStartTime() const { return 10000.0f; }
    // Time of the last key in seconds (0.0 in the base).
    virtual float GetLength() const { return 0.0f; }
    // The mixer, or the mixer-tree node, that this value is; null for plain values.
    virtual AnimationMixerBase* QueryMixer() { return nullptr; }
    virtual MixerHierarchyNode* QueryMixerNode() { return nullptr; }
    // Inserts the names this value animates: mName, unless it is a homogeneous pose.
    virtual void CollectValueNames(Set<Symbol>& names);
    // The description of the value type T (null while T is not described).
    virtual MetaClassDescription* GetValueDescription() const = 0;
    // Reads or writes the value through operation 74 of its own description (or the default
    // serialiser) with the context's stream. The 16-bit word is the animation reader's; the
    // base ignores it. Answers the meta result; 0 with a console message when the value's
    // class has no description or the context no stream.
    virtual int Serialize(AnimationValueSerializeContext& context, uint16_t typeGroupWord);
    // The 16-bit word the animation writer stores in the type entry of this value and hands
    // back to Serialize, on writing and on reading (0 in the base).
    virtual uint16_t GetStoredTypeWord() const { return 0; }
    // Brings eAdditive and eDisabled up to date and clears eNeedsRefresh (nothing here).
    virtual void Refresh() {}
    // Writes the value at `time` (seconds on the controller's timeline) into `pOut`, a
    // ComputedValue<T> of the value's own T, weighted by *contribution.
    virtual void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) = 0;
    // ComputeValue into a float's record, only when this is a float value: false, nothing
    // written, for a value of another type, which would write past the record.
    bool ComputeFloatValue(ComputedValue<float>* pOut, PlaybackController* controller, float time,
                           const float* contribution);
    // The same for the rate of change (nothing in the base).
    virtual void ComputeDerivativeValue(void* pOut, PlaybackController* controller, float time,
                                        const float* contribution);
    // Offers `value` to this value for `controller`: mixers take it and clear the caller's
    // pointer; the base drops it (clears the pointer and keeps nothing).
    virtual void AddValue(PlaybackController* controller, Ptr<AnimationValueInterfaceBase>& value,
                          const HandleBase& source, const float* weight);
    // Removes what `controller` added; answers whether anything went (false in the base).
    virtual bool RemoveValues(PlaybackController* controller);
    // At most one key (false in the base).
    virtual bool IsConstant() const { return false; }
    // No keys at all (false in the base).
    virtual bool IsEmpty() const { return false; }
    // Copies the keys into the arrays that are not null (times, tangent modes, values as T)
    // and answers the key count; ask with three nulls first for the count (0 in the base).
    virtual int GetKeys(float* times, int* tangentModes, void* values) const;
    // The description of this object's own class (null while it is not described).
    virtual MetaClassDescription* GetDescription() const;
    // The complete object.
    virtual void* GetObject() { return this; }

    // Sets the kind byte (bits 24 to 31) to the low 8 bits of `kind`.
    void SetType(int kind) {
        mFlags = static_cast<int32_t>((static_cast<uint32_t>(mFlags) & 0x00FFFFFFu) |
                                      ((static_cast<uint32_t>(kind) & 0xFFu) << 24));
    }
    // The kind byte, sign-extended (0xFF answers -1).
    int GetType() const { return static_cast<int8_t>(static_cast<uint32_t>(mFlags) >> 24); }
    // Whether the value is additive, refreshing it first when it needs it.
    bool IsAdditive() {
        if ((mFlags & eNeedsRefresh) != 0)
            Refresh();
        return (mFlags & eAdditive) != 0;
    }

    Symbol mName;
    int32_t mFlags = 0;
};

KV_META_CLASS_NAME(AnimationValueInterfaceBase)
