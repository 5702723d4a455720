/*
 * Keeps a mixer's contributions in two linked lists, active and inactive, with the active ones in
 * descending order of controller priority. Entries listen to their controllers, and a change that
 * could alter the order or the derived flags sets eNeedsRefresh on the mixer and its ancestors
 * instead of sorting at once. SortValues later clears that flag, refreshes nested values, re-files
 * the entries and derives the mixer's own eAdditive and eDisabled flags, which a parent mixer
 * reads in its own sort. Transition maps are reached through one installed set of callbacks, which
 * also feeds the group priorities looked up in a property set.
 */
#include "animation/mixers/AnimationMixerBase.h"

#include <algorithm>

#include "core/console/ConsoleBase.h"
#include "core/memory/EngineHeap.h"
#include "animation/mixers/ResourceGroupInfo.h"
#include "app/prefs/ModulePropertySets.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "core/memory/EngineHeap.h"

namespace {

// The threshold itself counts as active. SortValues and ContributionChanged both use this test; if
// they differed, a contribution could cross the sort's limit without marking the mixer dirty.
bool IsActiveContribution(float contribution) {
    return contribution >= kMixActiveThreshold;
}

// Shared by all mixers. The functions below test the members they need for null and do nothing
// while those are unset.
TransitionMapGroups sTransitionMapGroups;

// Parent chains deeper than this are taken for cycles.
constexpr int kMaxParentDepth = 64;

// Accepts the exact type, or any pair of types that both carry the script enum flag. Otherwise
// returns null, so callers need no type check of their own.
const ResourceGroupInfo* AsGroupInfo(PropertyValue& value) {
    MetaClassDescription* wanted = GetTypeDescription<ResourceGroupInfo>();
    MetaClassDescription* type = value.GetType();
    const bool matches = type == wanted || (type != nullptr && (type->GetFlags() & kMetaClass_ScriptEnum) != 0 &&
                                            (wanted->GetFlags() & kMetaClass_ScriptEnum) != 0);
    return matches ? static_cast<const ResourceGroupInfo*>(value.GetData()) : nullptr;
}

// The first ResourceGroupInfo under `key` in the parents of `set`, each parent's own keys
// before its parents.
const ResourceGroupInfo* FindInParents(PropertySet& set, const Symbol& key, int depth) {
    // The first call passes depth 0, so levels 0 to 64 are searched and level 65 ends the
    // recursion.
    if (depth > kMaxParentDepth)
        return nullptr;
    for (const PropertySet::ParentInfo& parent : set.GetParentList()) {
        PropertySet* parentSet = parent.mhParent.GetObject();
        if (parentSet == nullptr)
            continue;
        PropertySet::KeyInfo* info = nullptr;
        parentSet->FindKeyInfo(key, &info, nullptr, 0);
        // A key that holds another type does not end the search; it goes on into this parent's own
        // parents.
        if (info != nullptr)
            if (const ResourceGroupInfo* found = AsGroupInfo(info->mValue))
                return found;
        if (const ResourceGroupInfo* found = FindInParents(*parentSet, key, depth + 1))
            return found;
    }
    return nullptr;
}

// Callback for mpForEachGroup. The context must be the PropertySet that
// AssignResourceGroupPriorities passes, and the result goes out through the priority reference.
void AssignGroupPriority(const String& group, int32_t& priority, void* context) {
    auto& groups = *static_cast<PropertySet*>(context);
    const Symbol key(group);
    PropertySet::KeyInfo* info = nullptr;
    groups.FindKeyInfo(key, &info, nullptr, 0);
    // The set's own key hides its parents even when its value has the wrong type: the group then
    // gets 0, the same as a group found nowhere.
    const ResourceGroupInfo* found = info != nullptr ? AsGroupInfo(info->mValue) : FindInParents(groups, key, 0);
    priority = found != nullptr ? found->mPriority : 0;
}

}  // namespace

// Recognised by address, not by content: a caller's own array filled with 1.0 still counts as a
// partial scale. Eight groups of 64 give the 512 slots.
const float kFullContributionScale[512] = {
#define KV_ONE8 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f
#define KV_ONE64 KV_ONE8, KV_ONE8, KV_ONE8, KV_ONE8, KV_ONE8, KV_ONE8, KV_ONE8, KV_ONE8
    KV_ONE64, KV_ONE64, KV_ONE64, KV_ONE64, KV_ONE64, KV_ONE64, KV_ONE64, KV_ONE64,
#undef KV_ONE64
#undef KV_ONE8
};

void InstallTransitionMapGroups(const TransitionMapGroups& groups) {
    sTransitionMapGroups = groups;
}

// A non-null result is of the installed map type, because handles of any other type are turned
// away before the object is asked for.
void* GetTransitionMapObject(const AnimationMixerValueInfo& entry) {
    const HandleBase& map = entry.mhTransitionMap;
    if (map.GetHandleObjectInfo() == nullptr || sTransitionMapGroups.mpMapType == nullptr ||
        map.GetHandleMetaClassDescription() != sTransitionMapGroups.mpMapType)
        return nullptr;
    return map.GetHandleObjectPointer();
}

// The map's type is not checked here, so pass what GetTransitionMapObject returns; its null result
// is accepted and visits nothing.
void ForEachTransitionGroupRemap(void* map, float input, TransitionMapGroups::RemapVisitor visit, void* context) {
    if (map != nullptr && sTransitionMapGroups.mpForEachGroupRemap != nullptr)
        sTransitionMapGroups.mpForEachGroupRemap(map, input, visit, context);
}

// Reads the entry's map, so SetTransitionMap has to come first. If the map object or the group set
// is unavailable, the map's priorities stay as they are.
void AssignResourceGroupPriorities(AnimationMixerValueInfo& entry) {
    const HandleBase& map = entry.mhTransitionMap;
    if (map.GetHandleObjectInfo() == nullptr || sTransitionMapGroups.mpForEachGroup == nullptr ||
        map.GetHandleMetaClassDescription() != sTransitionMapGroups.mpMapType)
        return;
    void* object = map.GetHandleObjectPointer();
    if (object == nullptr)
        return;
    // The one held handle of the group set: opened at start-up, never reopened here.
    PropertySet* groups = GameEngine::GetAnimGroupPropertySet().GetObject();
    if (groups == nullptr)
        return;
    sTransitionMapGroups.mpForEachGroup(object, &AssignGroupPriority, groups);
}

// ---- Hierarchy nodes ------------------------------------------------------------------------

void MixerHierarchyNode::MarkDirty() {
    // Goes all the way to the root, since a parent's sort refreshes only those values whose own
    // flag is set.
    for (MixerHierarchyNode* node = this; node != nullptr; node = node->mpParent)
        node->mFlags |= eNeedsRefresh;
}

void MixerHierarchyNode::SetFlagState(int32_t bit, bool set) {
    // Settles a pending refresh first, so that the comparison below is made against up-to-date
    // flags.
    if ((mFlags & eNeedsRefresh) != 0)
        Refresh();
    if (((mFlags & bit) != 0) == set)
        return;
    mFlags = set ? (mFlags | bit) : (mFlags & ~bit);
    // Marking starts at the parent: this node's own content is unchanged, but the parent files it
    // by these flags.
    if (mpParent != nullptr)
        mpParent->MarkDirty();
}

void MixerHierarchyNode::SetAdditive(bool additive) {
    SetFlagState(eAdditive, additive);
}

void MixerHierarchyNode::SetEnabled(bool enabled) {
    // Inverted, because the stored bit means disabled.
    SetFlagState(eDisabled, !enabled);
}

// Deletes the value only if eOwnedByHolder is set, and only then clears the caller's pointer. A
// value that is not owned is merely detached, which is why Release clears mpValue itself.
void ReleaseOwnedValue(AnimationValueInterfaceBase*& value) {
    if (value == nullptr)
        return;
    // Cuts the upward link so that later changes in a value that lives on cannot mark a mixer it
    // has left.
    if (MixerHierarchyNode* node = value->QueryMixerNode())
        node->mpParent = nullptr;
    if ((value->mFlags & eOwnedByHolder) != 0) {
        AnimationValueInterfaceBase* owned = value;
        // Cleared before the delete, so the holder never shows a dying object while the destructor
        // runs.
        value = nullptr;
        delete owned;
    }
}

// An inactive controller counts as 0, whatever contribution it still reports.
float GetActiveContribution(const PlaybackController& controller) {
    return controller.IsActive() ? controller.GetEffectiveContribution() : 0.0f;
}

// ---- Entries --------------------------------------------------------------------------------

AnimationMixerValueInfo::~AnimationMixerValueInfo() {
    Release();
}

// The entry holds one lock on its map: the old map's lock is given back and the new one's is
// taken, so every change of mhTransitionMap has to go through here.
void AnimationMixerValueInfo::SetTransitionMap(const HandleBase& map) {
    if (HandleObjectInfo* info = mhTransitionMap.GetHandleObjectInfo())
        info->ModifyLockCount(-1);
    mhTransitionMap = map;
    if (HandleObjectInfo* info = mhTransitionMap.GetHandleObjectInfo()) {
        info->ModifyLockCount(1);
        // The returned pointer is dropped; the call is made for its effect on an object that is
        // not loaded yet. A load that has failed is not asked for again.
        if (!mhTransitionMap.IsLoaded() && !mhTransitionMap.HasLoadFailed())
            static_cast<void>(mhTransitionMap.GetHandleObjectPointer());
    }
}

// May run twice, as the destructor calls it as well: each pointer is cleared after its release.
void AnimationMixerValueInfo::Release() {
    if (mpRemappedScale != nullptr) {
        EngineHeap::Free(mpRemappedScale);
        mpRemappedScale = nullptr;
    }
    mRemappedScaleSerial = 0;
    ReleaseOwnedValue(mpValue);
    mpValue = nullptr;
    // Assigning an empty handle gives back the lock on the current map.
    SetTransitionMap(HandleBase());
    mpController = nullptr;
}

// Returns the scale in the order of the skeleton's bones. A remapped array belongs to the entry
// and lasts until the next rebuild or Release; null means the allocation failed.
const float* AnimationMixerValueInfo::GetRemappedScale(const int32_t* boneIndices, int32_t boneCount,
                                                       int32_t skeletonSerial) {
    if (mpContributionScale == kFullContributionScale || boneIndices == nullptr || boneCount <= 0)
        return mpContributionScale;
    // Only the serial is compared, not boneIndices or boneCount, so a different bone mapping must
    // come with a different serial.
    if (mpRemappedScale != nullptr && mRemappedScaleSerial == skeletonSerial)
        return mpRemappedScale;
    if (mpRemappedScale != nullptr)
        EngineHeap::Free(mpRemappedScale);
    // Rounds up to a multiple of four: 5 bones take 8 slots, 8 bones stay at 8.
    const int32_t slots = (boneCount + 3) & ~3;
    mpRemappedScale = static_cast<float*>(EngineHeap::Alloc(sizeof(float) * size_t(slots), 32));
    mRemappedScaleSerial = 0;
    if (mpRemappedScale == nullptr)
        return nullptr;
    // Bones with a negative index and the padding slots get 0. With indices {2, -1, 0} the four
    // slots hold scale[2], 0, scale[0], 0.
    for (int32_t i = 0; i < slots; ++i)
        mpRemappedScale[i] = i < boneCount && boneIndices[i] >= 0 ? mpContributionScale[boneIndices[i]] : 0.0f;
    mRemappedScaleSerial = skeletonSerial;
    return mpRemappedScale;
}

void AnimationMixerValueInfo::MarkMixerDirty() {
    if (mpMixer != nullptr)
        mpMixer->MarkSelfDirty();
}

// The sort stores no weights, so only a crossing of the active threshold calls for a new one.
void AnimationMixerValueInfo::ContributionChanged(float oldValue, float newValue) {
    if (IsActiveContribution(oldValue) != IsActiveContribution(newValue))
        MarkMixerDirty();
}

void AnimationMixerValueInfo::PriorityChanged(int32_t, int32_t) {
    MarkMixerDirty();
}

void AnimationMixerValueInfo::AdditiveMixChanged(float oldValue, float newValue) {
    // SortValues only asks whether the mix is below 1, so 0.3 to 0.7 changes nothing, while 0.7 to
    // 1.0 does.
    if ((oldValue < 1.0f) != (newValue < 1.0f))
        MarkMixerDirty();
}

void AnimationMixerValueInfo::SetSource(const HandleBase& source) {
    SetTransitionMap(source);
    MarkMixerDirty();
}

// ---- Entry lists ------------------------------------------------------------------------------

void AnimationMixerValueList::PushFront(AnimationMixerValueInfo* entry) {
    InsertBefore(entry, mpHead);
}

// A null `before` appends at the tail, which also covers the empty list. The entry must not be in
// a list already, as its links are overwritten.
void AnimationMixerValueList::InsertBefore(AnimationMixerValueInfo* entry, AnimationMixerValueInfo* before) {
    AnimationMixerValueInfo* after = before != nullptr ? before->mpPrev : mpTail;
    entry->mpPrev = after;
    entry->mpNext = before;
    (after != nullptr ? after->mpNext : mpHead) = entry;
    (before != nullptr ? before->mpPrev : mpTail) = entry;
    ++mCount;
}

// The entry must belong to this list, since the head, tail and count are adjusted without a check.
// It is unlinked but not deleted.
void AnimationMixerValueList::Remove(AnimationMixerValueInfo* entry) {
    (entry->mpPrev != nullptr ? entry->mpPrev->mpNext : mpHead) = entry->mpNext;
    (entry->mpNext != nullptr ? entry->mpNext->mpPrev : mpTail) = entry->mpPrev;
    entry->mpPrev = entry->mpNext = nullptr;
    --mCount;
}

// ---- The mixer ------------------------------------------------------------------------------

AnimationMixerBase::AnimationMixerBase(const AnimationMixerBase& other) : MixerHierarchyNode() {
    // Entries are not copied: they stay with the other mixer, which deletes them in its
    // destructor. The parent link is not taken over either.
    mName = other.mName;
    mFlags = other.mFlags;
}

AnimationMixerBase::~AnimationMixerBase() {
    for (AnimationMixerValueList* list : {&mActiveValues, &mInactiveValues}) {
        while (AnimationMixerValueInfo* entry = list->mpHead) {
            list->Remove(entry);
            DestroyEntry(entry);
        }
    }
    mpParent = nullptr;
}

void AnimationMixerBase::DestroyEntry(AnimationMixerValueInfo* entry) {
    // Has to precede the delete, or the controller would go on notifying a freed entry. The delete
    // then releases the value and map through the entry's destructor.
    if (entry->mpController)
        entry->mpController->RemoveListener(entry);
    delete entry;
}

void AnimationMixerBase::MarkSelfDirty() {
    MarkDirty();
}

// On success the mixer takes over the value and the caller's pointer becomes null; on failure it
// is left untouched. The new entry waits among the inactive ones until the next sort, even if its
// controller is already playing.
void AnimationMixerBase::AddValue(PlaybackController* controller, Ptr<AnimationValueInterfaceBase>& value,
                                  const HandleBase& transitionMap, const float* scale) {
    if (value == nullptr || controller == nullptr) {
        ConsolePrintf("AnimationMixer: a contribution needs a value and a controller\n");
        return;
    }
    auto* entry = new AnimationMixerValueInfo();
    if (entry == nullptr) {
        ConsolePrintf("AnimationMixer: out of mixer entries\n");
        return;
    }
    entry->mpMixer = this;
    entry->mpController = controller;
    entry->mpValue = value.Get();
    // The pointer is stored, not the array, so a caller's scale must outlive the entry.
    entry->mpContributionScale = scale != nullptr ? scale : kFullContributionScale;
    entry->SetTransitionMap(transitionMap);
    AssignResourceGroupPriorities(*entry);
    // At the front: the next sort re-files the inactive list from its head, so entries of one
    // priority added before that sort become active newest first, and the oldest of them ends
    // last in its layer, where the values that are picked rather than blended come from.
    mInactiveValues.PushFront(entry);
    MarkDirty();
    controller->AddListener(entry);
    if (MixerHierarchyNode* node = entry->mpValue->QueryMixerNode())
        node->mpParent = this;
    value = nullptr;
}

// Removes every entry of the controller, from both lists, and returns whether there was one. The
// mixer is marked dirty only if an active entry went, as inactive ones affect neither order nor
// flags.
bool AnimationMixerBase::RemoveValues(PlaybackController* controller) {
    bool removedActive = false;
    bool removed = false;
    for (AnimationMixerValueList* list : {&mActiveValues, &mInactiveValues}) {
        for (AnimationMixerValueInfo* entry = list->mpHead; entry != nullptr;) {
            // Read before the removal, which clears the links and deletes the entry.
            AnimationMixerValueInfo* next = entry->mpNext;
            if (entry->mpController.Get() == controller) {
                list->Remove(entry);
                DestroyEntry(entry);
                removed = true;
                removedActive = removedActive || list == &mActiveValues;
            }
            entry = next;
        }
    }
    if (removedActive)
        MarkDirty();
    return removed;
}

void AnimationMixerBase::InsertByPriority(AnimationMixerValueInfo* entry) {
    const int32_t priority = entry->mpController->GetPriority();
    AnimationMixerValueInfo* before = mActiveValues.mpHead;
    // Passing equal priorities keeps them in order of insertion: a new 3 put into 5, 3, 3, 1 lands
    // just before the 1.
    while (before != nullptr && before->mpController->GetPriority() >= priority)
        before = before->mpNext;
    mActiveValues.InsertBefore(entry, before);
}

void AnimationMixerBase::SortValues() {
    // Cleared first, so a MarkDirty that arrives during the loop survives and causes another sort.
    mFlags &= ~eNeedsRefresh;
    // The active entries in their order, then the inactive ones, re-filed one by one.
    AnimationMixerValueInfo* sequence = mActiveValues.mpHead;
    // Joins both lists through mpNext alone, which is all the loop follows. The list heads can
    // then be reset without losing an entry.
    if (mActiveValues.mpTail != nullptr)
        mActiveValues.mpTail->mpNext = mInactiveValues.mpHead;
    else
        sequence = mInactiveValues.mpHead;
    mActiveValues = AnimationMixerValueList();
    mInactiveValues = AnimationMixerValueList();

    int32_t lowestAdditive = kNoAdditivePriority;
    bool anyAdditive = false;
    for (AnimationMixerValueInfo* entry = sequence; entry != nullptr;) {
        AnimationMixerValueInfo* next = entry->mpNext;
        entry->mpPrev = entry->mpNext = nullptr;
        AnimationValueInterfaceBase* value = entry->mpValue;
        // Refreshed before its flags are read: a nested mixer sets eDisabled and eAdditive on
        // itself in its own sort, and stale flags would file it wrongly.
        if ((value->mFlags & eNeedsRefresh) != 0)
            value->Refresh();
        const PlaybackController& controller = *entry->mpController;
        if ((value->mFlags & eDisabled) != 0 || !IsActiveContribution(GetActiveContribution(controller))) {
            mInactiveValues.PushFront(entry);
        } else {
            InsertByPriority(entry);
            if ((value->mFlags & eAdditive) != 0 || controller.GetAdditiveMix() < 1.0f) {
                anyAdditive = true;
                // With active priorities 5, 3 and 1, of which 5 and 3 are additive, this ends at
                // 3.
                lowestAdditive = std::min(lowestAdditive, controller.GetPriority());
            }
        }
        entry = next;
    }
    mLowestAdditivePriority = lowestAdditive;
    // Must follow the assignment above, because it compares against mLowestAdditivePriority.
    NoteActiveEntries();
    mFlags = anyAdditive ? (mFlags | eAdditive) : (mFlags & ~eAdditive);
    // A mixer without active entries disables itself, so a parent mixer files it as inactive.
    mFlags = mActiveValues.mCount == 0 ? (mFlags | eDisabled) : (mFlags & ~eDisabled);
}

// Sums up the active list in three flags. With no active entry, mbOneActivePriority is false and
// mbFullActiveScales is true.
void AnimationMixerBase::NoteActiveEntries() {
    AnimationMixerValueInfo* head = mActiveValues.mpHead;
    const int32_t priority = head != nullptr ? head->mpController->GetPriority() : 0;
    bool onePriority = head != nullptr;
    bool fullScales = true;
    for (AnimationMixerValueInfo* entry = head; entry != nullptr; entry = entry->mpNext) {
        onePriority = onePriority && entry->mpController->GetPriority() == priority;
        fullScales = fullScales && entry->mpContributionScale == kFullContributionScale;
    }
    mbOneActivePriority = onePriority;
    // If all active entries share priority 4 and one of them is additive, the lowest additive
    // priority is 4 and this is true.
    mbOnePriorityAdditive = onePriority && priority >= mLowestAdditivePriority;
    mbFullActiveScales = fullScales;
}

// Returns the first match, active entries before inactive ones, or null. Both flags must match
// exactly, so passing false excludes values that have the bit set.
AnimationMixerValueInfo* AnimationMixerBase::FindValueInfo(PlaybackController* controller, bool additive, bool kind) {
    for (AnimationMixerValueList* list : {&mActiveValues, &mInactiveValues}) {
        for (AnimationMixerValueInfo* entry = list->mpHead; entry != nullptr; entry = entry->mpNext) {
            if (entry->mpController.Get() != controller)
                continue;
            AnimationValueInterfaceBase* value = entry->mpValue;
            // Flags may be out of date until the value is refreshed. The entry stays in its
            // current list either way.
            if ((value->mFlags & eNeedsRefresh) != 0)
                value->Refresh();
            if (((value->mFlags & eAdditive) != 0) == additive && ((value->mFlags & eBehaviour2) != 0) == kind)
                return entry;
        }
    }
    return nullptr;
}

FixedSizePool& AnimationMixerBase::GetClassPool() {
    constexpr const ClassPoolDesc& kDesc = kClassPools[ClassPool::FindIndex("AnimationMixerBase")];
    // Created on first use and never destroyed, so mixers freed during static destruction still
    // find their pool.
    static NeverDestroyed<FixedSizePool> sPool(false, kDesc.mpName, static_cast<int32_t>(sizeof(AnimationMixerBase)),
                                               kDesc.mInitialCount, kDesc.mGrowCount, kDesc.mHeapId);
    return sPool.Get();
}

// Being noexcept, it may return null, and the new expression then yields null without running the
// constructor.
void* AnimationMixerBase::operator new(std::size_t size) noexcept {
    FixedSizePool& pool = GetClassPool();
    // A larger derived class that inherits this operator does not fit a pool element, so it is
    // allocated straight from the pool's heap.
    if (size > static_cast<std::size_t>(pool.GetElementSize()))
        return EngineHeap::AllocInHeap(size, pool.GetHeapId());
    return pool.Alloc("AnimationMixer");
}
