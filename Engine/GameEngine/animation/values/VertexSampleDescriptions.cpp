/*
 * Describes the vertex block to the meta system and moves it to and from a stream. Describe lists
 * the two counts as members and installs Serialize for the raw elements behind them. Serialize
 * runs the default member serialiser first, then handles the elements itself. SerializeSample is
 * the way in for samples and reaches Serialize through the block's description, so both share one
 * stored form.
 */
#include "animation/values/VertexSampleDescriptions.h"

#include "core/console/ErrorMacros.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "core/text/SymbolTable.h"

void K3VertexSampleDataMeta::Describe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sSerialize;
    desc->mpLifecycle = &MetaOwnerMadeLifecycle::kTable;  // blocks are made by the samples
    MetaAddOperation(desc, sSerialize, eMetaOperation_Serialize, &Serialize);
    MetaMemberList members(desc);
    // Only the two counts are members, so the default serialiser called in Serialize covers just
    // them and the elements need a step of their own.
    members.Add(sMembers[0], "mNumVerts", KV_META_OFFSET_OF(K3VertexSampleDataBase, mNumVerts), GetTypeDescription<int>());
    members.Add(sMembers[1], "mVertSize", KV_META_OFFSET_OF(K3VertexSampleDataBase, mVertSize), GetTypeDescription<int>());
}

int K3VertexSampleDataMeta::Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                      void* pUserData) {
    auto& block = *static_cast<K3VertexSampleDataBase*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (!stream->IsReading()) {
        const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
        // An empty block ends after its counts; no element bytes follow them.
        if (result != eMetaOp_Succeed || block.mNumVerts <= 0 || block.mpData == nullptr)
            return result;
        const uint32_t bytes = static_cast<uint32_t>(block.mNumVerts) * K3VertexSampleDataBase::kElementSize;
        return stream->SerializeBytes(block.mpData, bytes) ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // The counts are read over the block's own, then checked before the elements are read;
    // a refused block gets its counts back.
    const int32_t heldVerts = block.mNumVerts;
    const int32_t heldSize = block.mVertSize;
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    const int32_t count = block.mNumVerts;
    const int32_t size = block.mVertSize;
    // Put back before the result is tested, so that every early return, and Resize too, sees
    // counts that match the array still held.
    block.mNumVerts = heldVerts;
    block.mVertSize = heldSize;
    if (result != eMetaOp_Succeed)
        return result;
    // Either zero is enough to empty the block, so a count of 5 with size 0 also ends here, before
    // the size check.
    if (count == 0 || size == 0)
        return block.Resize(0) ? eMetaOp_Succeed : eMetaOp_Fail;
    KV_FAIL_COND_V_MSG(size != K3VertexSampleDataBase::kElementSize || count < 0, eMetaOp_Fail,
                       "Meta stream '%s': vertex block of %d elements of %d bytes refused (elements are 12 bytes)",
                       SymbolTable::NameOf(stream->GetName()).c_str(), count, size);
    // Must stay ahead of Resize, so that a count the stream cannot back never leads to an
    // allocation.
    if (!MetaCountFits(stream, count, static_cast<uint64_t>(size), "vertex element"))
        return eMetaOp_Fail;
    if (!block.Resize(count))
        return eMetaOp_OutOfMemory;
    // The count is known to be positive here, so the cast keeps its value: 100 elements give 1200
    // bytes.
    const uint32_t bytes = static_cast<uint32_t>(count) * K3VertexSampleDataBase::kElementSize;
    return stream->SerializeBytes(block.mpData, bytes) ? eMetaOp_Succeed : eMetaOp_Fail;
}

int K3VertexSampleDataMeta::SerializeSample(K3VertexSampleDataBase* block, void* pUserData) {
    if (block == nullptr)
        return eMetaOp_Fail;
    MetaClassDescription* desc = GetTypeDescription<K3VertexSampleDataBase>();
    // Any other result, eMetaOp_OutOfMemory included, reaches the sample's caller as eMetaOp_Fail.
    return Meta_RunOperation(eMetaOperation_Serialize, block, desc, nullptr, pUserData) == eMetaOp_Succeed
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

MetaClassDescription* MetaTypeDescriptor<K3VertexSampleDataBase>::Get() {
    return MetaBuildDescription<K3VertexSampleDataBase>(&K3VertexSampleDataMeta::Describe);
}
