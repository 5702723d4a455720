/*
 * Builds the reflection descriptions that let the meta system create, store and read the mix and
 * sound bank resources. Each Get passes a describe function to MetaBuildDescription, and that
 * function fills in the lifecycle table, the file extension where the type has one, the operations
 * and the members. Member and operation records are static because the description refers to them
 * and does not own them. The bus type contains a map of itself, so its description is finished in
 * two steps, with a file-level record array shared between the builder and Get.
 */
#include "sound/SoundBusResources.h"

#include <atomic>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "core/digest/CRC.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/SerializedVersionInfo.h"
#include "sound/system/SoundSystem.h"

namespace {

// 22: any name is accepted and nothing is stored.
int BusResAcceptName(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

// 21 of the bus holder: the default schema, then one byte of 1 folded into its version CRC,
// so that files of the holder carry a version of their own.
int BusResHolderVersion(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    // The default schema must run first: it fills the version info whose CRC is extended below. If
    // it fails, its answer is passed on and the CRC is left alone.
    const int answer = MetaOperation_BuildVersionInfo(pObj, pClassDesc, pMember, pUserData);
    if (answer != eMetaOp_Succeed)
        return answer;
    auto* info = static_cast<SerializedVersionInfo*>(pUserData);
    const uint8_t one = 1;
    // The old CRC is the seed, so the result still changes with the members and also differs from
    // the plain default schema. Changing this byte or its length changes the version of the holder
    // type.
    info->mVersionCrc = CRC32(info->mVersionCrc, &one, 1);
    return answer;
}

// The order of the Add calls is the stored member order, so moving a line changes the layout and
// not just the look of the code.
void BusResDescribeAssetCollection(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<AssetCollection>::kTable;
    desc->mpExt = "acol";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mIncludeMasks", KV_META_OFFSET_OF(AssetCollection, mIncludeMasks),
                GetTypeDescription<DCArray<String>>());
    members.Add(sMembers[1], "mExcludeMasks", KV_META_OFFSET_OF(AssetCollection, mExcludeMasks),
                GetTypeDescription<DCArray<String>>());
    members.Add(sMembers[2], "mPreFilter", KV_META_OFFSET_OF(AssetCollection, mPreFilter), GetTypeDescription<String>());
    // The flag is set on the static record after Add, and with |= so that flags already there are
    // kept. Only mPreFilter carries it; the two mask lists do not.
    sMembers[2].mFlags |= 0x20;
}

// The bus's members; "children" gets its type after the bus is built, since the map of
// children is described through the bus itself and a builder may not reach its own type.
MetaMemberRecord sBusResBusMembers[8];

// Describes one bus. There is no extension here, because a bus is stored inside a holder or
// another bus and not as a file of its own.
void BusResDescribeBus(MetaClassDescription* desc) {
    using SoundBusSystem::BusDescription;
    // A local name for the file-level array, which is not a function static like the others
    // because Get must reach record 6 later. The reference type fixes the size at 8, so a
    // different array size fails to compile.
    MetaMemberRecord (&sMembers)[8] = sBusResBusMembers;
    desc->mpLifecycle = &MetaStandardLifecycle<BusDescription>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "fVolumedB", KV_META_OFFSET_OF(BusDescription, fVolumedB), GetTypeDescription<float>());
    members.Add(sMembers[1], "fReverbWetLeveldB", KV_META_OFFSET_OF(BusDescription, fReverbWetLeveldB),
                GetTypeDescription<float>());
    members.Add(sMembers[2], "fLowPassFrequencyCutoff", KV_META_OFFSET_OF(BusDescription, fLowPassFrequencyCutoff),
                GetTypeDescription<float>());
    members.Add(sMembers[3], "fHighPassFrequencyCutoff", KV_META_OFFSET_OF(BusDescription, fHighPassFrequencyCutoff),
                GetTypeDescription<float>());
    members.Add(sMembers[4], "bEnableLowPass", KV_META_OFFSET_OF(BusDescription, bEnableLowPass),
                GetTypeDescription<bool>());
    members.Add(sMembers[5], "bEnableHighPass", KV_META_OFFSET_OF(BusDescription, bEnableHighPass),
                GetTypeDescription<bool>());
    // Asking for the map's type here would lead back to the bus type while it is still being
    // built. The null is replaced in Get, which finds this record by its index: if a member is
    // inserted before it, the 6 there must change too.
    members.Add(sMembers[6], "children", KV_META_OFFSET_OF(BusDescription, children), nullptr);
    members.Add(sMembers[7], "autoAssignPatternCollection",
                KV_META_OFFSET_OF(BusDescription, autoAssignPatternCollection), GetTypeDescription<AssetCollection>());
}

// Describes the resource that owns the whole tree. Its masterBus member asks for the bus type, so
// the bus description and its children type are set up from here when nothing asked for them
// before.
void BusResDescribeHolder(MetaClassDescription* desc) {
    using SoundBusSystem::BusHolder;
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<BusHolder>::kTable;
    desc->mpExt = "audiobus";
    MetaAddOperation(desc, sOps[0], eMetaOperation_SetName, &BusResAcceptName);
    // Replaces the plain version schema for this type alone; the other types here register no
    // version operation.
    MetaAddOperation(desc, sOps[1], eMetaOperation_BuildVersionInfo, &BusResHolderVersion);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "masterBus", KV_META_OFFSET_OF(BusHolder, masterBus),
                GetTypeDescription<SoundBusSystem::BusDescription>());
    members.Add(sMembers[1], "assetMap", KV_META_OFFSET_OF(BusHolder, assetMap), GetTypeDescription<Map<Symbol, Symbol>>());
    // Marks assetMap with the same flag bit as mPreFilter above; masterBus stays without it.
    sMembers[1].mFlags |= 0x20;
}

// A value of the wave map and not a file: it has neither an extension nor a name operation, only
// its two members.
void BusResDescribeWaveEntry(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<SoundBankWaveMapEntry>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "fLengthSeconds", KV_META_OFFSET_OF(SoundBankWaveMapEntry, fLengthSeconds),
                GetTypeDescription<float>());
    members.Add(sMembers[1], "strFileName", KV_META_OFFSET_OF(SoundBankWaveMapEntry, strFileName),
                GetTypeDescription<String>());
}

void BusResDescribeWaveMap(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<SoundBankWaveMap>::kTable;
    desc->mpExt = "bankwavemap";
    // The name is accepted and dropped because the type has no member to keep it in.
    MetaAddOperation(desc, sOps[0], eMetaOperation_SetName, &BusResAcceptName);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mWaveMap", KV_META_OFFSET_OF(SoundBankWaveMap, mWaveMap),
                GetTypeDescription<Map<Symbol, SoundBankWaveMapEntry>>());
}

// The outer map goes from a key to a list of bank names, so one key can stand for several banks.
// The bool follows it in the stored order.
void BusResDescribeBankMap(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<SoundEventBankMap>::kTable;
    desc->mpExt = "soundeventbankmap";
    MetaAddOperation(desc, sOps[0], eMetaOperation_SetName, &BusResAcceptName);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mBankMap", KV_META_OFFSET_OF(SoundEventBankMap, mBankMap),
                GetTypeDescription<Map<String, DCArray<String>>>());
    members.Add(sMembers[1], "mbLoadAllBanksGlobally", KV_META_OFFSET_OF(SoundEventBankMap, mbLoadAllBanksGlobally),
                GetTypeDescription<bool>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<AssetCollection>::Get() {
    return MetaBuildDescription<AssetCollection>(&BusResDescribeAssetCollection);
}
MetaClassDescription* MetaTypeDescriptor<SoundBusSystem::BusDescription>::Get() {
    MetaClassDescription* desc = MetaBuildDescription<SoundBusSystem::BusDescription>(&BusResDescribeBus);
    // The map's own build comes back here: the flag is raised before it starts.
    static std::atomic<bool> sbChildrenTyped{false};
    // exchange returns the old value, so just one call gets false and enters. That call sets the
    // flag, then asks for the map type, which asks for the bus again; the inner call gets true,
    // skips this step and returns the description already built. Setting the flag after the
    // assignment would make the two types call each other without end.
    if (!sbChildrenTyped.exchange(true))
        sBusResBusMembers[6].mpMemberDesc = GetTypeDescription<Map<String, SoundBusSystem::BusDescription>>();
    return desc;
}
MetaClassDescription* MetaTypeDescriptor<SoundBusSystem::BusHolder>::Get() {
    return MetaBuildDescription<SoundBusSystem::BusHolder>(&BusResDescribeHolder);
}
MetaClassDescription* MetaTypeDescriptor<SoundBankWaveMapEntry>::Get() {
    return MetaBuildDescription<SoundBankWaveMapEntry>(&BusResDescribeWaveEntry);
}
MetaClassDescription* MetaTypeDescriptor<SoundBankWaveMap>::Get() {
    return MetaBuildDescription<SoundBankWaveMap>(&BusResDescribeWaveMap);
}
MetaClassDescription* MetaTypeDescriptor<SoundSystem::ChannelHolder>::Get() {
    // Only the lifecycle is given, so the type can be created and destroyed through the meta
    // system but has no described members. The lambda captures nothing, which lets it stand in for
    // a plain describe function.
    return MetaBuildDescription<SoundSystem::ChannelHolder>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<SoundSystem::ChannelHolder>::kTable;
    });
}
MetaClassDescription* MetaTypeDescriptor<SoundEventBankMap>::Get() {
    return MetaBuildDescription<SoundEventBankMap>(&BusResDescribeBankMap);
}
