/*
 * Describes sound event names to the reflection system so that they are stored and compared by the
 * event identifier. The base type's description lists the identifier as its member, and each
 * numbered kind adds the base as a base-class record. Both use the same equality operation.
 */
#include "resource/types/SoundEventName.h"

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

void DescribeSoundEventNameBase(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sEqual;
    desc->mpLifecycle = &MetaStandardLifecycle<SoundEventNameBase>::kTable;
    MetaAddOperation(desc, sEqual, eMetaOperation_AreEqual, &SoundEventNameAreEqual);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mEventGuid", KV_META_OFFSET_OF(SoundEventNameBase, mEventGuid), GetTypeDescription<Symbol>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SoundEventNameBase>::Get() {
    return MetaBuildDescription<SoundEventNameBase>(&DescribeSoundEventNameBase);
}

int SoundEventNameAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    // Narrower than operator==, which also compares mEventName. The casts serve the derived kinds
    // too, because the base is their only base and sits at their start. The answer goes to
    // mbEqual, not to the return value.
    data->mbEqual = static_cast<const SoundEventNameBase*>(pObj)->mEventGuid ==
                    static_cast<const SoundEventNameBase*>(data->mpOther)->mEventGuid;
    return eMetaOp_Succeed;
}

// The caller supplies the records so that each kind's instantiation has its own static storage.
void DescribeSoundEventName(MetaClassDescription* desc, const MetaLifecycleTable* lifecycle, MetaMemberRecord& base,
                            MetaOperationEntry& equal, int64_t baseOffset) {
    desc->mpLifecycle = lifecycle;
    MetaAddOperation(desc, equal, eMetaOperation_AreEqual, &SoundEventNameAreEqual);
    MetaMemberList members(desc);
    members.Add(base, "Baseclass_SoundEventNameBase", baseOffset, GetTypeDescription<SoundEventNameBase>(),
                kMetaMember_BaseClass);
}
