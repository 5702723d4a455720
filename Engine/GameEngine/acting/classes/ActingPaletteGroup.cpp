/*
 * Describes palette groups, their transitions and their cross-fade kind to the reflection system,
 * so that generic code can create, copy, destroy and walk them by member. Each Get at the end
 * hands a describe function, or for the enum a pair of name and number tables, to a shared builder
 * and returns the resulting description. The describe functions fill in the lifecycle first and
 * then list the members. The order of those lists is the stored layout, so moving, adding or
 * dropping an entry changes which data can be read back.
 */
#include "acting/classes/ActingPaletteGroup.h"

#include "acting/props/ActingEnumDescription.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// Paired by index with the numbers below. The numbers start at 1, so an index is not a value:
// "transitionEaseInOut" sits at index 1 and stands for 2, which is eTransitionEaseInOut.
constexpr const char* kIdleTransitionNames[] = {"transitionLinear", "transitionEaseInOut", "transitionUnused"};
constexpr int32_t kIdleTransitionNumbers[] = {1, 2, 3};

// Swaps a group pointer and its description for those of the object's real type, found through the
// group's virtual methods, so a class derived from the group is handled as itself. The pointer
// must address the ActingPaletteGroup part, as the cast from void* adjusts nothing. Null leaves
// both arguments as they were.
void ResolvePaletteGroup(void** ppObj, MetaClassDescription** ppClassDesc) {
    auto* group = static_cast<ActingPaletteGroup*>(*ppObj);
    if (group == nullptr)
        return;
    *ppClassDesc = group->GetMetaClassDescription();
    *ppObj = group->GetMostDerivedObject();
}

void DescribePaletteGroup(MetaClassDescription* desc) {
    using T = ActingPaletteGroup;
    // Static, so the records outlive this call. The size must cover the highest index used below:
    // 14 records for 0 to 13.
    static MetaMemberRecord sMembers[14];
    // Spelled out rather than taken from the standard table in order to add the resolver as the
    // last entry. Transitions have no virtual methods and use the standard table.
    static constexpr MetaLifecycleTable kLifecycle{&MetaStandardLifecycle<T>::Create, &MetaStandardLifecycle<T>::Delete,
                                                   &MetaStandardLifecycle<T>::Construct,
                                                   &MetaStandardLifecycle<T>::CopyConstruct,
                                                   &MetaStandardLifecycle<T>::Destroy, &ResolvePaletteGroup};
    desc->mpLifecycle = &kLifecycle;
    MetaClassDescription* clip = GetTypeDescription<AnimOrChore>();
    MetaClassDescription* number = GetTypeDescription<float>();
    MetaMemberList m(desc);
    m.Add(sMembers[0], "Baseclass_UID::Owner", MetaBaseClassOffset<T, UID::Owner>(), GetTypeDescription<UID::Owner>(),
          kMetaMember_BaseClass);
    m.Add(sMembers[1], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<String>());
    m.Add(sMembers[2], "mIdle", KV_META_OFFSET_OF(T, mIdle), clip);
    m.Add(sMembers[3], "mTalkingIdle", KV_META_OFFSET_OF(T, mTalkingIdle), clip);
    m.Add(sMembers[4], "mMumbleMouth", KV_META_OFFSET_OF(T, mMumbleMouth), clip);
    m.Add(sMembers[5], "mWeight", KV_META_OFFSET_OF(T, mWeight), number);
    m.Add(sMembers[6], "mTransitionIn", KV_META_OFFSET_OF(T, mTransitionIn), clip);
    m.Add(sMembers[7], "mTransitionOut", KV_META_OFFSET_OF(T, mTransitionOut), clip);
    m.Add(sMembers[8], "mTransitions", KV_META_OFFSET_OF(T, mTransitions),
          GetTypeDescription<List<T::ActingPaletteTransition>>());
    m.Add(sMembers[9], "mIdleTransitionTimeOverride", KV_META_OFFSET_OF(T, mIdleTransitionTimeOverride), number);
    m.Add(sMembers[10], "mhIdleTransitionMap", KV_META_OFFSET_OF(T, mhIdleTransitionMap),
          GetTypeDescription<Handle<TransitionMap>>());
    m.Add(sMembers[11], "mIdleTransitionKind", KV_META_OFFSET_OF(T, mIdleTransitionKind),
          GetTypeDescription<T::EnumIdleTransition>());
    m.Add(sMembers[12], "mRandomAutoMin", KV_META_OFFSET_OF(T, mRandomAutoMin), number);
    m.Add(sMembers[13], "mRandomAutoMax", KV_META_OFFSET_OF(T, mRandomAutoMax), number);
}

void DescribePaletteTransition(MetaClassDescription* desc) {
    using T = ActingPaletteGroup::ActingPaletteTransition;
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaClassDescription* number = GetTypeDescription<float>();
    MetaMemberList m(desc);
    // Stored first although the class declares mTransitionIn before it: the walk follows these
    // calls, not the declaration order.
    m.Add(sMembers[0], "mTransition", KV_META_OFFSET_OF(T, mTransition), GetTypeDescription<String>());
    m.Add(sMembers[1], "mTransitionIn", KV_META_OFFSET_OF(T, mTransitionIn), GetTypeDescription<AnimOrChore>());
    m.Add(sMembers[2], "mCenterOffset", KV_META_OFFSET_OF(T, mCenterOffset), number);
    m.Add(sMembers[3], "mPreDelay", KV_META_OFFSET_OF(T, mPreDelay), number);
    m.Add(sMembers[4], "mPostDelay", KV_META_OFFSET_OF(T, mPostDelay), number);
    m.Add(sMembers[5], "mFadeTime", KV_META_OFFSET_OF(T, mFadeTime), number);
}

}  // namespace

MetaClassDescription* ActingPaletteGroup::GetMetaClassDescription() const {
    return GetTypeDescription<ActingPaletteGroup>();
}

MetaClassDescription* MetaTypeDescriptor<ActingPaletteGroup>::Get() {
    return MetaBuildDescription<ActingPaletteGroup>(&DescribePaletteGroup);
}
MetaClassDescription* MetaTypeDescriptor<ActingPaletteGroup::ActingPaletteTransition>::Get() {
    return MetaBuildDescription<ActingPaletteGroup::ActingPaletteTransition>(&DescribePaletteTransition);
}
MetaClassDescription* MetaTypeDescriptor<ActingPaletteGroup::EnumIdleTransition>::Get() {
    // The 3 must match the length of both tables.
    return ActingEnumDescription<ActingPaletteGroup::EnumIdleTransition, 3>(kIdleTransitionNames,
                                                                           kIdleTransitionNumbers);
}
