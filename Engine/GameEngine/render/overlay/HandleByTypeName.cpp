#include "render/overlay/HandleByTypeName.h"

#include <atomic>
#include <thread>

#include "core/console/ErrorMacros.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

// Runs operation `id` of the listed description when there is one; otherwise `fallback`.
template <int32_t kId, MetaOperation kFallback>
int HandOver(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    if (MetaClassDescription* listed = HandleByTypeNameDescription::FindListed(pClassDesc)) {
        if (MetaOperation op = listed->FindOperation(kId))
            return op(pObj, listed, pMember, pUserData);
    }
    return kFallback(pObj, pClassDesc, pMember, pUserData);
}

// Without the typed description: the stored name is read past and the handle stays empty;
// writing stores the name of the handle's record as the typed handle does.
int SerializeUnresolved(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    KV_FAIL_COND_V_MSG(stream == nullptr, eMetaOp_Fail, "Handle serialised without a stream");
    auto& handle = *static_cast<HandleBase*>(pObj);
    if (stream->IsWriting()) {
        // A local copy, because SerializeSymbol takes a pointer it may write through.
        Symbol name = handle.GetObjectName();
        return stream->SerializeSymbol(&name) ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // The stored form depends on the stream: version 5 holds a symbol, version 4 a string unless
    // the stream type is 1. The right form must be consumed even though the name is dropped, or
    // the next member would be read from the wrong position.
    if (stream->GetStreamVersion() > 4 || stream->GetStreamType() == 1) {
        Symbol name;
        return stream->SerializeSymbol(&name) ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    String text;
    return stream->SerializeString(&text) ? eMetaOp_Succeed : eMetaOp_Fail;
}

int ConvertUnresolved(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    return MetaOperation_ConvertValue(pObj, pClassDesc, pMember, pUserData);
}

// Reports "not handled" rather than a failure, so the caller can tell a missing typed description
// from an operation that went wrong.
int NotHandled(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_NotHandled;
}

void DescribeStandIn(MetaClassDescription* desc, HandleByTypeNameDescription::Records* records) {
    // HandleBase's own lifecycle fits because HandleByTypeName adds no data. The table is static
    // since the description keeps its address.
    static constexpr MetaLifecycleTable kLifecycle = MetaStandardLifecycle<HandleBase>::kTable;
    desc->AddFlags(kMetaClass_Handle | kMetaClass_Marker4);
    desc->mpLifecycle = &kLifecycle;
    MetaMemberList members(desc);
    members.Add(records->mBase, "Baseclass_HandleBase", 0, GetTypeDescription<HandleBase>(), kMetaMember_BaseClass);
    MetaOperationEntry* ops = records->mOps;
    // The id given to HandOver must equal the id registered beside it; otherwise the listed
    // description would be asked for a different operation.
    MetaAddOperation(desc, ops[0], eMetaOperation_Serialize, &HandOver<eMetaOperation_Serialize, &SerializeUnresolved>);
    MetaAddOperation(desc, ops[1], eMetaOperation_StateCrc, &HandleBase::MetaOperation_StateCrc);
    MetaAddOperation(desc, ops[2], eMetaOperation_AreEqual, &HandleBase::MetaOperation_Equivalence);
    MetaAddOperation(desc, ops[3], eMetaOperation_ConvertValue,
                     &HandOver<eMetaOperation_ConvertValue, &ConvertUnresolved>);
    MetaAddOperation(desc, ops[4], eMetaOperation_LoadDependants, &HandleBase::MetaOperation_LoadDependants);
    MetaAddOperation(desc, ops[5], eMetaOperation_GetName, &HandleBase::MetaOperation_GetName);
    MetaAddOperation(desc, ops[6], eMetaOperation_MakeComputedValue,
                     &HandOver<eMetaOperation_MakeComputedValue, &NotHandled>);
    MetaAddOperation(desc, ops[7], eMetaOperation_FromString,
                     &HandOver<eMetaOperation_FromString, &HandleBase::MetaOperation_FromString>);
    MetaAddOperation(desc, ops[8], eMetaOperation_Preload, &HandleBase::MetaOperation_Preload);
}

}  // namespace

MetaClassDescription* HandleByTypeNameDescription::Build(MetaClassDescription& storage, Records& records,
                                                         const char* rawName) {
    static std::atomic<int32_t> sLock{0};
    while (sLock.exchange(1, std::memory_order_acquire) == 1)
        std::this_thread::yield();
    // Tested again under the lock, because a thread that waited here may find the description
    // finished by the previous holder.
    if (!storage.IsRegistered()) {
        storage.Setup(rawName);
        storage.mClassSize = static_cast<uint32_t>(sizeof(HandleBase));
        DescribeStandIn(&storage, &records);
        // Built, but never listed: the listed description of this name is the higher area's.
        storage.AddFlags(kMetaClass_Registered);
    }
    sLock.store(0, std::memory_order_release);
    return &storage;
}

MetaClassDescription* HandleByTypeNameDescription::FindListed(const MetaClassDescription* standIn) {
    if (standIn == nullptr)
        return nullptr;
    MetaClassDescription* listed = MetaClassDescription::FindByTypeNameCrc(standIn->mHash.GetCRC());
    return listed != standIn ? listed : nullptr;
}
