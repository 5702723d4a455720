/*
 * Builds the reflection descriptions of the save record and of its per-agent entry, so that
 * generic meta operations can work on both. Each Get hands a describe function to
 * MetaBuildDescription, and that function fills in the lifecycle table, operations and member
 * list. The save record supplies its own serialise and set-name entries, while the agent entry
 * adds no operations. A field added to the class is not described until it is also added here.
 */
#include "scene/records/SaveGame.h"

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"

namespace {

// Naming a save game does nothing.
int SaveGameSetName(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

void DescribeSaveGame(MetaClassDescription* desc) {
    // Records and operation entries are handed over by reference, so they are static to outlive
    // this call. Each array has exactly one element per Add below.
    static MetaMemberRecord sMembers[4];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<SaveGame>::kTable;
    desc->mpExt = "save";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SetName, &SaveGameSetName);
    MetaMemberList members(desc);
    // The type given must be that of the field at the offset, since the offset alone carries no
    // type.
    members.Add(sMembers[0], "mLuaDoFile", KV_META_OFFSET_OF(SaveGame, mLuaDoFile), GetTypeDescription<String>());
    members.Add(sMembers[1], "mAgentInfo", KV_META_OFFSET_OF(SaveGame, mAgentInfo),
                GetTypeDescription<DCArray<SaveGame::AgentInfo>>());
    members.Add(sMembers[2], "mRuntimePropNames", KV_META_OFFSET_OF(SaveGame, mRuntimePropNames),
                GetTypeDescription<Set<Symbol>>());
    members.Add(sMembers[3], "mEnabledDynamicSets", KV_META_OFFSET_OF(SaveGame, mEnabledDynamicSets),
                GetTypeDescription<Set<Symbol>>());
}

void DescribeAgentInfo(MetaClassDescription* desc) {
    using Info = SaveGame::AgentInfo;
    // Seven records for indices 0 to 6; a further member needs a larger array as well as its own
    // Add.
    static MetaMemberRecord sMembers[7];
    desc->mpLifecycle = &MetaStandardLifecycle<Info>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mAgentName", KV_META_OFFSET_OF(Info, mAgentName), GetTypeDescription<Symbol>());
    members.Add(sMembers[1], "mSceneName", KV_META_OFFSET_OF(Info, mSceneName), GetTypeDescription<Symbol>());
    members.Add(sMembers[2], "mPosition", KV_META_OFFSET_OF(Info, mPosition), GetTypeDescription<Vector3>());
    members.Add(sMembers[3], "mQuaternion", KV_META_OFFSET_OF(Info, mQuaternion), GetTypeDescription<Quaternion>());
    members.Add(sMembers[4], "mbAttached", KV_META_OFFSET_OF(Info, mbAttached), GetTypeDescription<bool>());
    members.Add(sMembers[5], "mAttachedToAgent", KV_META_OFFSET_OF(Info, mAttachedToAgent),
                GetTypeDescription<Symbol>());
    members.Add(sMembers[6], "mAttachedToNode", KV_META_OFFSET_OF(Info, mAttachedToNode),
                GetTypeDescription<Symbol>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SaveGame>::Get() {
    return MetaBuildDescription<SaveGame>(&DescribeSaveGame);
}
MetaClassDescription* MetaTypeDescriptor<SaveGame::AgentInfo>::Get() {
    return MetaBuildDescription<SaveGame::AgentInfo>(&DescribeAgentInfo);
}
