/*
 * Describes Guide to the reflection system, with a conversion that lets a plain float stand for a
 * guide's time, and hands out the identifiers on which guide equality rests.
 */
#include "animation/blending/Guide.h"

#include <atomic>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

std::atomic<int32_t> sNextIdentifier{0};

// 6: a float source sets the time (a null source changes nothing); anything else by default.
int GuideConvert(void* pObj, MetaClassDescription* desc, MetaMemberRecord* member, void* pUserData) {
    const auto* data = static_cast<MetaConvertValueData*>(pUserData);
    // Descriptions are compared by address, so an int source, for example, takes the default
    // conversion.
    if (data->mpFromObjDesc != GetTypeDescription<float>())
        return MetaOperation_ConvertValue(pObj, desc, member, pUserData);
    // Assigns the time alone, so the guide keeps its identifier, bits and role. A null source
    // still reports success.
    if (data->mpFromObj != nullptr)
        static_cast<Guide*>(pObj)->m_Time = *static_cast<const float*>(data->mpFromObj);
    return eMetaOp_Succeed;
}

void DescribeGuide(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaStandardLifecycle<Guide>::kTable;
    MetaAddOperation(desc, sOperations[0], eMetaOperation_ConvertValue, &GuideConvert);
    MetaMemberList members(desc);
    // mIdentifier is left out of these members, because it is a number from this process's
    // counter.
    members.Add(sMembers[0], "m_Time", KV_META_OFFSET_OF(Guide, m_Time), GetTypeDescription<float>());
    members.Add(sMembers[1], "m_Bitfield", KV_META_OFFSET_OF(Guide, m_Bitfield), GetTypeDescription<int>());
    members.Add(sMembers[2], "m_AutoActRole", KV_META_OFFSET_OF(Guide, m_AutoActRole), GetTypeDescription<int>(),
                kMetaMember_EnumValues);
}

}  // namespace

int32_t Guide::TakeIdentifier() {
    // Returns the value before the increment, so the first caller gets 0. Relaxed ordering
    // suffices because the counter publishes no other data; atomicity alone keeps concurrent
    // callers from sharing a number.
    return sNextIdentifier.fetch_add(1, std::memory_order_relaxed);
}

MetaClassDescription* MetaTypeDescriptor<Guide>::Get() {
    return MetaBuildDescription<Guide>(&DescribeGuide);
}
