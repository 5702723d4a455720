/*
 * Copies palette classes from one style guide into another and describes the two kinds of merge
 * request to the meta system. Both ways build each class in the target first and then fill it from
 * its source, with the target's overrides as the new parent. A full copy puts the source's
 * identifiers back afterwards, while a merge keeps the fresh ones, because the target may already
 * use the source's numbers.
 */
#include "acting/style/StyleGuideMerge.h"

#include "meta/containers/MapDescription.h"
#include "meta/containers/SetDescription.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

void DescribeMergeInGuideInfo(MetaClassDescription* desc) {
    using T = MergeInGuideInfo;
    static MetaMemberRecord sMembers[7];
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberList m(desc);
    m.Add(sMembers[0], "mhSrcGuide", KV_META_OFFSET_OF(T, mhSrcGuide), GetTypeDescription<Handle<StyleGuide>>());
    m.Add(sMembers[1], "mbRenameChoresAndAgents", KV_META_OFFSET_OF(T, mbRenameChoresAndAgents),
          GetTypeDescription<bool>());
    m.Add(sMembers[2], "mbRenameJoints", KV_META_OFFSET_OF(T, mbRenameJoints), GetTypeDescription<bool>());
    m.Add(sMembers[3], "mCurrentAgentName", KV_META_OFFSET_OF(T, mCurrentAgentName), GetTypeDescription<String>());
    m.Add(sMembers[4], "mNewAgentName", KV_META_OFFSET_OF(T, mNewAgentName), GetTypeDescription<String>());
    m.Add(sMembers[5], "mRemapInChoreName", KV_META_OFFSET_OF(T, mRemapInChoreName),
          GetTypeDescription<Map<String, String>>());
    m.Add(sMembers[6], "mRemapInJointName", KV_META_OFFSET_OF(T, mRemapInJointName),
          GetTypeDescription<Map<String, String>>());
}

void DescribeMergeInMoodInfo(MetaClassDescription* desc) {
    using T = MergeInMoodInfo;
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberList m(desc);
    // The base is stored as one member through its own description, so a mood request carries the
    // seven guide members ahead of its names.
    m.Add(sMembers[0], "Baseclass_MergeInGuideInfo", MetaBaseClassOffset<T, MergeInGuideInfo>(),
          GetTypeDescription<MergeInGuideInfo>(), kMetaMember_BaseClass);
    m.Add(sMembers[1], "mMoodNames", KV_META_OFFSET_OF(T, mMoodNames), GetTypeDescription<Set<String>>());
}

// Appends a copy of `source` to `guide` as a class of its own (a fresh id from the guide).
void MergeInClass(StyleGuide& guide, const StyleGuide& sourceGuide, StyleGuide& mutableSource,
                  const ActingPaletteClass& source) {
    // Compared by address: `source` has to be the object held in the source guide's own list, as a
    // copy of it would never count as the default.
    const bool wasDefault = sourceGuide.GetDefaultPaletteClass() == &source;
    // The flag counts only when the new class is the guide's only one, so merging a source's
    // default into a guide that has classes already leaves their default alone.
    ActingPaletteClass* merged = guide.AddPaletteClass(wasDefault);
    merged->CopyFrom(source, guide, mutableSource.GetOverridePropsHandle());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<MergeInGuideInfo>::Get() {
    return MetaBuildDescription<MergeInGuideInfo>(&DescribeMergeInGuideInfo);
}
MetaClassDescription* MetaTypeDescriptor<MergeInMoodInfo>::Get() {
    return MetaBuildDescription<MergeInMoodInfo>(&DescribeMergeInMoodInfo);
}

MetaClassDescription* MergeInGuideInfo::GetMetaClassDescription() const { return GetTypeDescription<MergeInGuideInfo>(); }
MetaClassDescription* MergeInMoodInfo::GetMetaClassDescription() const { return GetTypeDescription<MergeInMoodInfo>(); }

void StyleGuide::CopyFrom(const StyleGuide& source) {
    source.CopyOverridesTo(*this, Handle<PropertySet>());
    while (!mPaletteClassPtrs.IsEmpty()) {
        // The raw pointer is taken before the element goes, and the class is deleted only once the
        // list no longer names it.
        ActingPaletteClass* first = mPaletteClassPtrs[0].Get();
        mPaletteClassPtrs.RemoveElement(0);
        delete first;
    }
    for (const Ptr<ActingPaletteClass>& sourceClass : source.mPaletteClassPtrs) {
        ActingPaletteClass* copy = AppendClass();
        copy->CopyFrom(*sourceClass, *this, GetOverridePropsHandle());
        // Written over the id that the class got in this guide, so that ids stored elsewhere, such
        // as in a StyleGuideRef, name the same class in the copy.
        copy->miUniqueID = sourceClass->miUniqueID;
    }
    // Set after the loop, so ids drawn while appending do not count: a source with classes 0 and 3
    // and next id 4 gives a copy whose next new class is 4 as well.
    miNextUniqueID = source.miNextUniqueID;
    mDefPaletteClassID = source.mDefPaletteClassID;
    mbGeneratesLookAts = source.mbGeneratesLookAts;
}

void StyleGuide::MergeIn(const MergeInGuideInfo& request) {
    StyleGuide* source = request.mhSrcGuide.GetObject();
    // A guide merged into itself would append to the class list it walks, without end.
    if (source == nullptr || source == this)
        return;
    // The type is matched exactly through the virtual description, not by inheritance. Every
    // request of another type is treated as a merge of the whole guide.
    const MergeInMoodInfo* moods = request.GetMetaClassDescription() == GetTypeDescription<MergeInMoodInfo>()
                                       ? static_cast<const MergeInMoodInfo*>(&request)
                                       : nullptr;
    if (moods == nullptr) {
        source->CopyOverridesTo(*this, Handle<PropertySet>());
        mDefPaletteClassID = source->mDefPaletteClassID;
        mbGeneratesLookAts = source->mbGeneratesLookAts;
    }
    for (const Ptr<ActingPaletteClass>& sourceClass : source->mPaletteClassPtrs) {
        // A mood request with an empty name set merges nothing.
        if (moods != nullptr && moods->mMoodNames.find(sourceClass->mName) == moods->mMoodNames.end())
            continue;
        MergeInClass(*this, *source, *source, *sourceClass);
    }
}
