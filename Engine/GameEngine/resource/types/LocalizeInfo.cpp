/*
 * Builds the reflection description of LocalizeInfo and routes its value conversion through a
 * replaceable function pointer. SetLanguageNameConverter stores the pointer, and
 * LocalizeInfoConvert, registered as the convert operation, loads it anew at each conversion, so a
 * converter installed after the description was built still takes effect.
 */
#include "resource/types/LocalizeInfo.h"

#include <atomic>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

std::atomic<LocalizeInfo::LanguageNameConverter> sLocalizeInfoNameConverter{nullptr};

// 6: from a Symbol, the installed language-name conversion; anything else by default.
int LocalizeInfoConvert(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const auto* data = static_cast<const MetaConvertValueData*>(pUserData);
    // Loaded once into a local, so that the null test and the call below use the same pointer even
    // if another thread replaces it in between.
    LocalizeInfo::LanguageNameConverter converter = sLocalizeInfoNameConverter.load(std::memory_order_acquire);
    // The source type is compared before mpFromObj is cast to Symbol; a null source also goes to
    // the default conversion, with the arguments unchanged.
    if (converter == nullptr || data == nullptr || data->mpFromObjDesc != GetTypeDescription<Symbol>() ||
        data->mpFromObj == nullptr)
        return MetaOperation_ConvertValue(pObj, pClassDesc, pMember, pUserData);
    converter(*static_cast<LocalizeInfo*>(pObj), *static_cast<const Symbol*>(data->mpFromObj));
    return eMetaOp_Succeed;
}

void DescribeLocalizeInfo(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaStandardLifecycle<LocalizeInfo>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFlags", KV_META_OFFSET_OF(LocalizeInfo, mFlags), GetTypeDescription<Flags>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_ConvertValue, &LocalizeInfoConvert);
}

}  // namespace

void LocalizeInfo::SetLanguageNameConverter(LanguageNameConverter converter) {
    sLocalizeInfoNameConverter.store(converter, std::memory_order_release);
}

MetaClassDescription* MetaTypeDescriptor<LocalizeInfo>::Get() {
    return MetaBuildDescription<LocalizeInfo>(&DescribeLocalizeInfo);
}
