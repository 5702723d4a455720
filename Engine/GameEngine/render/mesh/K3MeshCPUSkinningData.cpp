/*
 * Copies a mesh's CPU-skinning data and describes its members to the reflection system. Both
 * halves list the members by hand, so a new member has to be added to the copy constructor and to
 * the description alike.
 */
#include "render/mesh/K3MeshCPUSkinningData.h"

#include "meta/types/BinaryBufferDescription.h"
#include "meta/containers/BitSetBaseDescription.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/IntrinsicTypes.h"

// A member left out of this list would be default-initialised in the copy without any compile
// error.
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
        // Static, so the records outlive the lambda that links them into the description. The size
        // has to match the Add calls below, which use m[0] to m[7].
        static MetaMemberRecord m[8];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        const auto Int = GetTypeDescription<int>();
        const auto UInt = GetTypeDescription<uint32_t>();
        l.Add(m[0], "mEntries", KV_META_OFFSET_OF(T, mEntries), GetTypeDescription<DCArray<K3MeshCPUSkinningEntry>>());
        // The three formats are described as int and carry the enum-values flag; the count and
        // size below are plain uint32_t without it.
        l.Add(m[1], "mPositionFormat", KV_META_OFFSET_OF(T, mPositionFormat), Int, kMetaMember_EnumValues);
        l.Add(m[2], "mWeightFormat", KV_META_OFFSET_OF(T, mWeightFormat), Int, kMetaMember_EnumValues);
        l.Add(m[3], "mNormalFormat", KV_META_OFFSET_OF(T, mNormalFormat), Int, kMetaMember_EnumValues);
        l.Add(m[4], "mVertexStreams", KV_META_OFFSET_OF(T, mVertexStreams), GetTypeDescription<BitSetBase<1>>());
        l.Add(m[5], "mNormalCount", KV_META_OFFSET_OF(T, mNormalCount), UInt);
        l.Add(m[6], "mVertexSize", KV_META_OFFSET_OF(T, mVertexSize), UInt);
        l.Add(m[7], "mData", KV_META_OFFSET_OF(T, mData), GetTypeDescription<BinaryBuffer>());
    });
}
