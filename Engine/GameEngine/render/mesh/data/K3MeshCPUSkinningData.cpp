/*
 * Checks and describes the source data for CPU skinning. The description lists the members in
 * stored order and installs a serialize operation that runs the default member pass and then, on
 * reading, lets CheckRuns judge the result. A refusal travels back as eMetaOp_Fail. The checks
 * cover what the data can show by itself; bone slots are not compared with a palette here.
 */
#include "render/mesh/data/K3MeshCPUSkinningData.h"

#include "meta/types/BinaryBufferDescription.h"
#include "meta/containers/BitSetBaseDescription.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "core/console/ConsoleBase.h"

namespace {

// Read data is refused when a run uses more than four bones or the runs reach past the
// source vertices: the skinning kernels index bone slots and vertices by these numbers.
int SkinningDataSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    // Only data just read is checked, and a failed member pass returns first, so CheckRuns never
    // judges half-filled members.
    if (result != eMetaOp_Succeed || !static_cast<MetaStream*>(pUserData)->IsReading())
        return result;
    return static_cast<K3MeshCPUSkinningData*>(pObj)->CheckRuns() ? eMetaOp_Succeed : eMetaOp_Fail;
}

}  // namespace

bool K3MeshCPUSkinningData::CheckRuns() const {
    uint64_t vertices = 0;
    for (int32_t i = 0; i < mEntries.GetSize(); ++i) {
        if (mEntries[i].mBoneCount > 4) {
            ConsolePrintf("CPU skinning run %d uses %u bones, more than 4\n", i, mEntries[i].mBoneCount);
            return false;
        }
        // Summed in 64 bits: two runs of 0x80000000 vertices would wrap a 32-bit total to 0 and
        // pass the size test.
        vertices += mEntries[i].mNumVerts;
    }
    const uint64_t bytes = vertices * mVertexSize;
    // A negative data size counts as 0 bytes, where a plain cast would turn it into a huge limit.
    // With mVertexSize 24, 100 vertices need 2400 bytes; spare bytes at the end are accepted.
    if (mNormalCount > 3 || bytes > uint64_t(mData.mDataSize > 0 ? mData.mDataSize : 0)) {
        ConsolePrintf("CPU skinning data of %llu vertices of %u bytes (%u vectors) holds %d bytes\n",
                      static_cast<unsigned long long>(vertices), mVertexSize, mNormalCount, mData.mDataSize);
        return false;
    }
    return true;
}

// mRefCount is not in the list and so starts at 0; carrying over the source's count would keep the
// copy from being deleted.
K3MeshCPUSkinningData::K3MeshCPUSkinningData(const K3MeshCPUSkinningData& other)
    : mEntries(other.mEntries),
      mPositionFormat(other.mPositionFormat),
      mWeightFormat(other.mWeightFormat),
      mNormalFormat(other.mNormalFormat),
      mVertexStreams(other.mVertexStreams),
      mNormalCount(other.mNormalCount),
      mVertexSize(other.mVertexSize),
      mData(other.mData) {}

MetaClassDescription* MetaTypeDescriptor<K3MeshCPUSkinningData>::Get() {
    using T = K3MeshCPUSkinningData;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[8];
        static MetaOperationEntry sSerialize;
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaAddOperation(desc, sSerialize, eMetaOperation_Serialize, &SkinningDataSerialize);
        MetaMemberList l(desc);
        const auto Int = GetTypeDescription<int>();
        const auto UInt = GetTypeDescription<uint32_t>();
        // The order of these calls is the stored order, so moving or inserting one changes the
        // format.
        l.Add(m[0], "mEntries", KV_META_OFFSET_OF(T, mEntries), GetTypeDescription<DCArray<K3MeshCPUSkinningEntry>>());
        l.Add(m[1], "mPositionFormat", KV_META_OFFSET_OF(T, mPositionFormat), Int, kMetaMember_EnumValues);
        l.Add(m[2], "mWeightFormat", KV_META_OFFSET_OF(T, mWeightFormat), Int, kMetaMember_EnumValues);
        l.Add(m[3], "mNormalFormat", KV_META_OFFSET_OF(T, mNormalFormat), Int, kMetaMember_EnumValues);
        l.Add(m[4], "mVertexStreams", KV_META_OFFSET_OF(T, mVertexStreams), GetTypeDescription<BitSetBase<1>>());
        l.Add(m[5], "mNormalCount", KV_META_OFFSET_OF(T, mNormalCount), UInt);
        l.Add(m[6], "mVertexSize", KV_META_OFFSET_OF(T, mVertexSize), UInt);
        l.Add(m[7], "mData", KV_META_OFFSET_OF(T, mData), GetTypeDescription<BinaryBuffer>());
    });
}
