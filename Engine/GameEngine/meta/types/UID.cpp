/*
 * Issues integer identifiers from a counter and describes both the generator and the identifier's
 * owner to the meta system. The owner's description carries a resolve entry that leads from an
 * Owner pointer to the most derived object and its class, using the owner's virtual methods.
 */
#include "meta/types/UID.h"

#include "meta/reflection/values/IntrinsicTypes.h"

int32_t UID::Generator::GetNextUniqueID(bool advance) {
    // The test comes before the read, so the increment below cannot overflow. At 2147483646 the
    // call returns that value and leaves the counter at 2147483647; the next call restarts and
    // returns 1.
    if (miNextUniqueID == kWrapValue)
        miNextUniqueID = 1;
    const int32_t id = miNextUniqueID;
    // Without advancing this is a peek: the following call returns the same identifier again.
    if (advance)
        ++miNextUniqueID;
    return id;
}

MetaClassDescription* UID::Owner::GetMetaClassDescription() const {
    return GetTypeDescription<UID::Owner>();
}

// Replaces both outputs in place. The incoming pointer must really address the Owner part of the
// object, since it is cast without a check; a null object leaves both outputs as they were.
void UID::Owner::MetaResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) {
    auto* owner = static_cast<UID::Owner*>(*ppObj);
    if (owner == nullptr)
        return;
    *ppClassDesc = owner->GetMetaClassDescription();
    *ppObj = owner->GetConcreteObject();
}

namespace {

void UIDDescribeGenerator(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<UID::Generator>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "miNextUniqueID", KV_META_OFFSET_OF(UID::Generator, miNextUniqueID),
                GetTypeDescription<int>());
}

// The standard lifecycle of an owner with its resolve entry.
using OwnerLifecycle = MetaStandardLifecycle<UID::Owner>;
constexpr MetaLifecycleTable kOwnerLifecycle{&OwnerLifecycle::Create,        &OwnerLifecycle::Delete,
                                             &OwnerLifecycle::Construct,     &OwnerLifecycle::CopyConstruct,
                                             &OwnerLifecycle::Destroy,       &UID::Owner::MetaResolveConcrete};

void UIDDescribeOwner(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &kOwnerLifecycle;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "miUniqueID", KV_META_OFFSET_OF(UID::Owner, miUniqueID), GetTypeDescription<int>(),
                kMetaMember_Marker20);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<UID::Generator>::Get() {
    return MetaBuildDescription<UID::Generator>(&UIDDescribeGenerator);
}
MetaClassDescription* MetaTypeDescriptor<UID::Owner>::Get() {
    return MetaBuildDescription<UID::Owner>(&UIDDescribeOwner);
}
