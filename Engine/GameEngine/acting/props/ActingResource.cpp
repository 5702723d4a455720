/*
 * Describes a palette entry to the reflection system and copies one entry onto another. The
 * description lists the base and two members, and a resolve hook turns a base-typed pointer into
 * the dynamic type and complete object.
 */
#include "acting/props/ActingResource.h"

#include "meta/reflection/values/CoreValueTypes.h"

namespace {

// Resources are deleted through their virtual destructor and resolved to their dynamic type.
void ResolveActingResource(void** ppObj, MetaClassDescription** ppClassDesc) {
    // The cast from void* is unchecked, so the caller must pass the address of an ActingResource
    // pointer. A null resource leaves both outputs as they were.
    auto* resource = static_cast<ActingResource*>(*ppObj);
    if (resource == nullptr)
        return;
    *ppClassDesc = resource->GetMetaClassDescription();
    *ppObj = resource->GetMostDerivedObject();
}

void DescribeActingResource(MetaClassDescription* desc) {
    using T = ActingResource;
    // Static because the records must outlive this call; one element is needed for each Add below.
    static MetaMemberRecord sMembers[3];
    static constexpr MetaLifecycleTable kLifecycle{&MetaStandardLifecycle<T>::Create, &MetaStandardLifecycle<T>::Delete,
                                                   &MetaStandardLifecycle<T>::Construct,
                                                   &MetaStandardLifecycle<T>::CopyConstruct,
                                                   &MetaStandardLifecycle<T>::Destroy, &ResolveActingResource};
    desc->mpLifecycle = &kLifecycle;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_ActingOverridablePropOwner", MetaBaseClassOffset<T, ActingOverridablePropOwner>(),
                GetTypeDescription<ActingOverridablePropOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mResource", KV_META_OFFSET_OF(T, mResource), GetTypeDescription<AnimOrChore>(),
                kMetaMember_Marker20);
    members.Add(sMembers[2], "mValidIntensityRange", KV_META_OFFSET_OF(T, mValidIntensityRange),
                GetTypeDescription<TRange<float>>());
}

}  // namespace

MetaClassDescription* ActingResource::GetMetaClassDescription() const { return GetTypeDescription<ActingResource>(); }

void ActingResource::CopyFrom(const ActingResource& source, const Handle<PropertySet>& parent) {
    // Plain assignment would also carry over mPickFlags and leave no way to choose the parent, so
    // the overrides go through CopyOverridesTo and the remaining stored members are copied one by
    // one.
    source.CopyOverridesTo(*this, parent);
    mResource = source.mResource;
    mValidIntensityRange = source.mValidIntensityRange;
}

MetaClassDescription* MetaTypeDescriptor<ActingResource>::Get() {
    return MetaBuildDescription<ActingResource>(&DescribeActingResource);
}
// A plain pointer value: the palettes write their resources themselves.
MetaClassDescription* MetaTypeDescriptor<ActingResource*>::Get() { return MetaBuildDescription<ActingResource*>(nullptr); }
