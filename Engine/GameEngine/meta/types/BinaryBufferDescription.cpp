/*
 * Registers BinaryBuffer with the meta system and gives it a serialize operation that runs in both
 * directions. The stream's mode decides whether the size and bytes are stored or loaded. The
 * member list carries just mDataSize, so the payload itself travels through the operation.
 */
#include "meta/types/BinaryBufferDescription.h"

#include <cstddef>

#include "core/console/ErrorMacros.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

int SerializeBinaryBuffer(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* buffer = static_cast<BinaryBuffer*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // A local copy takes the stored size, so a failed read leaves the buffer's own size and block
    // matching.
    int32_t size = buffer->mDataSize;
    if (!stream->SerializeInt(&size))
        return eMetaOp_Fail;
    if (stream->IsWriting())
        return size == 0 || stream->SerializeBytes(buffer->mpData, uint32_t(size)) ? eMetaOp_Succeed : eMetaOp_Fail;
    // With 60 bytes left, a stored size of 100 stops here, before SetData touches the old
    // contents.
    KV_FAIL_COND_V_MSG(size < 0 || uint64_t(size) > stream->GetBytesLeft(), eMetaOp_Fail,
                       "Binary buffer of %d bytes where %llu remain", size,
                       static_cast<unsigned long long>(stream->GetBytesLeft()));
    if (!buffer->SetData(size, nullptr, 8))
        return eMetaOp_OutOfMemory;
    // Size 0 succeeds without a byte call, so the data pointer is not used for an empty buffer.
    return size == 0 || stream->SerializeBytes(buffer->mpData, uint32_t(size)) ? eMetaOp_Succeed : eMetaOp_Fail;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<BinaryBuffer>::Get() {
    return MetaBuildDescription<BinaryBuffer>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMember;
        static MetaOperationEntry sOp;
        desc->mpLifecycle = &MetaStandardLifecycle<BinaryBuffer>::kTable;
        MetaAddOperation(desc, sOp, eMetaOperation_Serialize, &SerializeBinaryBuffer);
        MetaMemberList members(desc);
        members.Add(sMember, "mDataSize", KV_META_OFFSET_OF(BinaryBuffer, mDataSize), GetTypeDescription<int>());
    });
}
