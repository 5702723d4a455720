#pragma once
// The mixer of one animated property: it collects one entry per contributing value (the value
// an animation or chore supplies, the controller that plays it, a scale for its weight and a
// transition map) and keeps them in two intrusive lists: the active entries in descending
// controller priority, and the inactive ones that cannot contribute at the moment. The typed
// mixers (AnimationMixer<T>) evaluate the active list into one ComputedValue<T>.
//
// A mixer is itself an animated value, so mixers nest into trees (MixerHierarchyNode): any
// change in a node marks it and all its ancestors eNeedsRefresh, and a mixer re-sorts its
// lists lazily when it is next refreshed or evaluated. Entries follow their controllers as
// listeners: a change of active contribution across the activity threshold, of priority, of
// additive mix across 1.0 or of transition map marks the mixer dirty.
//
// Ordering: an entry becomes active behind the active entries of its own priority; entries
// that become active in one sort keep the inactive list's order, and a new entry goes to the
// front of that list (so several added before one sort line up newest first). Main thread
// only, no locks; entries
// come from the "AnimationMixerValueInfo" pool, mixers from the "AnimationMixerBase" pool (tag "AnimationMixer").
#include <cstdint>

#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "core/memory/ClassPool.h"
#include "core/base/Ptr.h"
#include "resource/handles/Handle.h"
#include "script/runtime/PlaybackController.h"

// Shared mixing thresholds.
inline constexpr float kMixActiveThreshold = 0.00001f;   // a contribution counts above this
inline constexpr float kMixFullLayer = 0.99999f;         // a layer above this hides the rest
inline constexpr float kMixWeightFloor = 0.000001f;      // floor of divisions by a total weight
inline constexpr int32_t kNoAdditivePriority = 9999999;  // lowest additive priority of none

// Bits of a mixer's mFlags beyond the common ones.
enum AnimationMixerFlags : int32_t {
    eMixerSumLayers = 0x800000,  // layer contributions are summed instead of taking the largest
};

// 512 weights of 1.0: the scale of every caller without a per-bone scale.
extern const float kFullContributionScale[512];

// Whether a per-joint weight array is 1.0 everywhere: null or the full-contribution table.
inline bool IsFullContribution(const float* weights) { return weights == nullptr || weights == kFullContributionScale; }

// Joint `joint`'s weight in a per-joint weight array; the full-contribution table stands for
// 1.0 everywhere, however large the skeleton.
inline float JointWeight(const float* weights, int32_t joint) {
    return IsFullContribution(weights) ? 1.0f : weights[joint];
}

// A value that can sit in a mixer tree.
class MixerHierarchyNode : public AnimationValueInterfaceBase {
public:
    MixerHierarchyNode() = default;
    ~MixerHierarchyNode() override { mpParent = nullptr; }

    MixerHierarchyNode* QueryMixerNode() override { return this; }
    // Sets eNeedsRefresh on this node and every ancestor.
    void MarkDirty();
    // Sets or clears eAdditive (SetAdditive) or eDisabled (SetEnabled, inverted) after a
    // refresh; a change dirties the parent and its ancestors.
    void SetAdditive(bool additive);
    void SetEnabled(bool enabled);

    MixerHierarchyNode* mpParent = nullptr;

private:
    void SetFlagState(int32_t bit, bool set);
};

class AnimationMixerBase;

// One contribution of a controller's value to a mixer. Holds one reference on the controller
// and one lock on its transition map while it lives.
class AnimationMixerValueInfo : public PlaybackControllerListener {
    KV_POOLED_CLASS(AnimationMixerValueInfo, "AnimationMixerValueInfo")
public:
    AnimationMixerValueInfo() = default;
    ~AnimationMixerValueInfo() override;
    AnimationMixerValueInfo(const AnimationMixerValueInfo&) = delete;
    AnimationMixerValueInfo& operator=(const AnimationMixerValueInfo&) = delete;

    // Points the entry at `map`, moving its lock, and loads it when it is not.
    void SetTransitionMap(const HandleBase& map);
    // Frees the remap buffer, lets go of the value (ReleaseOwnedValue), the map lock and the
    // controller reference.
    void Release();
    // The per-bone scale in the slot order of a skeleton whose slot i takes source bone
    // boneIndices[i] (`boneCount` of them; null: the source order itself). The full scale and
    // unremapped scales are answered as they are; a remapped one is built once per skeleton
    // serial on the heap (slots past the list, or naming no bone, 0). Null when no memory.
    const float* GetRemappedScale(const int32_t* boneIndices, int32_t boneCount, int32_t skeletonSerial);

    // Controller notifications: each that can change the entry's place dirties the mixer.
    void ContributionChanged(float oldValue, float newValue) override;
    void PriorityChanged(int32_t oldValue, int32_t newValue) override;
    void AdditiveMixChanged(float oldValue, float newValue) override;
    void SetSource(const HandleBase& source) override;

    AnimationMixerValueInfo* mpPrev = nullptr;
    AnimationMixerValueInfo* mpNext = nullptr;
    AnimationMixerBase* mpMixer = nullptr;
    Ptr<PlaybackController> mpController;
    AnimationValueInterfaceBase* mpValue = nullptr;
    HandleBase mhTransitionMap;
    const float* mpContributionScale = kFullContributionScale;
    float* mpRemappedScale = nullptr;
    int32_t mRemappedScaleSerial = 0;

private:
    void MarkMixerDirty();
};

// An intrusive list of entries: count, head, tail.
struct AnimationMixerValueList {
    int32_t mCount = 0;
    AnimationMixerValueInfo* mpHead = nullptr;
    AnimationMixerValueInfo* mpTail = nullptr;

    void PushFront(AnimationMixerValueInfo* entry);
    // Links `entry` before `before` (at the tail when null).
    void InsertBefore(AnimationMixerValueInfo* entry, AnimationMixerValueInfo* before);
    void Remove(AnimationMixerValueInfo* entry);
};

// How a mixer reaches the resource groups of a transition map. The map type lives with the
// acting code, above this area, and installs this once at start-up; before that, maps keep the
// priorities they have.
struct TransitionMapGroups {
    MetaClassDescription* mpMapType = nullptr;
    // Calls `visit` for every group of the map object `map`, in key order, with the group's
    // name and its run-time priority.
    using Visitor = void (*)(const String& group, int32_t& priority, void* context);
    void (*mpForEachGroup)(void* map, Visitor visit, void* context) = nullptr;
    // Calls `visit` for every group of the map object, in key order, with the group's name, its
    // run-time priority and its curve's value at `input` (value and additive part summed).
    using RemapVisitor = void (*)(const String& group, int32_t priority, float remapped, void* context);
    void (*mpForEachGroupRemap)(void* map, float input, RemapVisitor visit, void* context) = nullptr;
};
void InstallTransitionMapGroups(const TransitionMapGroups& groups);

// Gives each group of the entry's transition map the mPriority of the ResourceGroupInfo kept
// under the group's name in "anim_group_properties.prop" (the set's own key, else the first
// such value met depth-first in its parents); 0 when there is none. Nothing happens without
// a loadable map or without that property set.
void AssignResourceGroupPriorities(AnimationMixerValueInfo& entry);

// The entry's transition map object when the map is loaded (loading it on demand) and of the
// installed map type; null otherwise, also before the map type is installed.
void* GetTransitionMapObject(const AnimationMixerValueInfo& entry);
// The installed group walk with curves (TransitionMapGroups::mpForEachGroupRemap); nothing
// happens before it is installed.
void ForEachTransitionGroupRemap(void* map, float input, TransitionMapGroups::RemapVisitor visit, void* context);

// Lets a holder go of an owned animated value: a hierarchy node loses its parent; a value
// with eOwnedByHolder is destroyed and the holder's pointer cleared. Others stay.
void ReleaseOwnedValue(AnimationValueInterfaceBase*& value);

// A controller's active contribution: its effective contribution while active, else 0.
float GetActiveContribution(const PlaybackController& controller);

class AnimationMixerBase : public MixerHierarchyNode {
public:
    // Every mixer comes from the class pool "AnimationMixerBase", its blocks tagged
    // "AnimationMixer" (larger derived mixers from the engine heap with the pool's heap id).
    static FixedSizePool& GetClassPool();
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* block) noexcept { ClassPool::Free(GetClassPool(), block); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
    static void operator delete(void*, void*) noexcept {}

    AnimationMixerBase() = default;
    // Releases every entry (active first) without marking anything dirty.
    ~AnimationMixerBase() override;
    // A copy keeps the name and flags of the source and none of its entries: the entries are
    // owned and cannot be shared.
    AnimationMixerBase(const AnimationMixerBase& other);
    AnimationMixerBase& operator=(const AnimationMixerBase&) = delete;

    AnimationMixerBase* QueryMixer() override { return this; }
    void Refresh() override { SortValues(); }
    // Files a new inactive entry for `value` (taken from the caller's pointer) under
    // `controller`; the next sort places it. A null value or controller is refused with a
    // console message and the caller's pointer is left as it was.
    void AddValue(PlaybackController* controller, Ptr<AnimationValueInterfaceBase>& value, const HandleBase& transitionMap,
                  const float* scale) override;
    // Removes every entry of `controller`; dirties the mixer only when an active one went.
    bool RemoveValues(PlaybackController* controller) override;

    // Re-files every entry as active (by priority) or inactive and recomputes the additive
    // state; clears eNeedsRefresh.
    void SortValues();
    // The first entry (active list, then inactive) of `controller` whose value's eAdditive
    // and eBehaviour2 bits equal `additive` and `kind`.
    AnimationMixerValueInfo* FindValueInfo(PlaybackController* controller, bool additive, bool kind);
    // Sets eNeedsRefresh and dirties the ancestors.
    void MarkSelfDirty();

    AnimationMixerValueList mInactiveValues;
    AnimationMixerValueList mActiveValues;
    int32_t mLowestAdditivePriority = kNoAdditivePriority;
    // Kept by SortValues for the float mixers' one-layer walk, so that it need not look at
    // every entry for them on every evaluation: whether there are active entries and all
    // share one priority, whether that priority is at or above mLowestAdditivePriority, and
    // whether every active entry has the full contribution scale. Every change of the active
    // list or of a priority marks the mixer for a sort first (scales are set when an entry is
    // added, inactive).
    bool mbOneActivePriority = false;
    bool mbOnePriorityAdditive = false;
    bool mbFullActiveScales = false;

private:
    void InsertByPriority(AnimationMixerValueInfo* entry);
    // Sets mbOneActivePriority, mbOnePriorityAdditive and mbFullActiveScales from the sorted
    // active list.
    void NoteActiveEntries();
    void DestroyEntry(AnimationMixerValueInfo* entry);
};
