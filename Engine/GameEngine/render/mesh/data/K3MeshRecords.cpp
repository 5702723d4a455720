// Descriptions of the small mesh records, and the sparse layout of a batch's texture slots.
#include "render/mesh/data/K3MeshRecords.h"

#include <cstddef>

#include "meta/containers/BitSetBaseDescription.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

// Each slot in use becomes a pair of slot number and index, and a negative index is skipped. With
// mIndex {-1, 7} the stream receives 1, 7, -1; with both slots unset it receives only the closing
// -1. The first failed stream call ends the write with eMetaOp_Fail, leaving the pairs already
// written in the stream.
int WriteTextureIndices(MetaStream* stream, K3MeshTextureIndices* indices) {
    for (uint32_t slot = 0; slot < uint32_t(K3MeshTextureIndices::kSlotCount); ++slot) {
        if (indices->mIndex[slot] < 0)
            continue;
        if (!stream->SerializeUInt(&slot) || !stream->SerializeInt(&indices->mIndex[slot]))
            return eMetaOp_Fail;
    }
    // The end mark is written even when both slots are set, because ReadTextureIndices has no
    // count to go by and stops only at a negative slot number.
    int32_t end = -1;
    return stream->SerializeInt(&end) ? eMetaOp_Succeed : eMetaOp_Fail;
}

// Slots past the two a batch has are read and dropped; a list cut short by the end of the data
// fails rather than leaving the loop to the stream.
int ReadTextureIndices(MetaStream* stream, K3MeshTextureIndices* indices) {
    // Slots that the list doesn't name keep the value they had before the call. The record must
    // therefore arrive with its default of -1 in both slots for an absent slot to read as unset.
    int32_t slot = 0;
    if (!stream->SerializeInt(&slot))
        return eMetaOp_Fail;
    // Any negative number ends the list, not just -1. Reading 1, 7, -1 stores 7 in slot 1, then
    // leaves the loop and succeeds.
    while (slot >= 0) {
        // The value is read before the slot number is tested, so a pair that gets dropped is still
        // consumed and the next read starts on a slot number.
        int32_t value = -1;
        if (!stream->SerializeInt(&value))
            return eMetaOp_Fail;
        // The loop condition already rules out a negative slot, so the upper bound is the only
        // test needed before indexing the array. A repeated slot number overwrites the earlier
        // value.
        if (slot < K3MeshTextureIndices::kSlotCount)
            indices->mIndex[slot] = value;
        if (!stream->SerializeInt(&slot))
            return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

// Gives the two functions above the signature of a meta operation: pObj is the texture slots
// record and pUserData the stream. The stream's mode alone picks the direction, so one registered
// operation covers both writing and reading.
int TextureIndicesSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    auto* indices = static_cast<K3MeshTextureIndices*>(pObj);
    return stream->IsWriting() ? WriteTextureIndices(stream, indices) : ReadTextureIndices(stream, indices);
}

}  // namespace

// This description lists no members. The stored form comes entirely from TextureIndicesSerialize,
// so a field added to the struct isn't stored until both the write and read functions handle it.
MetaClassDescription* MetaTypeDescriptor<K3MeshTextureIndices>::Get() {
    return MetaBuildDescription<K3MeshTextureIndices>([](MetaClassDescription* desc) {
        // The entry is static so that it still exists after this lambda returns, while the
        // description stays in use. The member records in the descriptions below are static for
        // the same reason.
        static MetaOperationEntry sOp;
        desc->mpLifecycle = &MetaStandardLifecycle<K3MeshTextureIndices>::kTable;
        MetaAddOperation(desc, sOp, eMetaOperation_Serialize, &TextureIndicesSerialize);
    });
}

// The members are added in the order in which they are described, and stored mesh data follows
// description order. Reordering the Add calls here or in the descriptions below would change the
// layout that existing data is read with.
MetaClassDescription* MetaTypeDescriptor<K3MeshBonePaletteEntry>::Get() {
    using T = K3MeshBonePaletteEntry;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[4];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mBoneName", offsetof(T, mBoneName), GetTypeDescription<Symbol>());
        l.Add(m[1], "mBoundingBox", offsetof(T, mBoundingBox), GetTypeDescription<BoundingBox>());
        l.Add(m[2], "mBoundingSphere", offsetof(T, mBoundingSphere), GetTypeDescription<Sphere>());
        l.Add(m[3], "mNumVerts", offsetof(T, mNumVerts), GetTypeDescription<int>());
    });
}

// The camera facing type is described as a plain int carrying the enum-values flag; no enumerators
// are attached to it here.
MetaClassDescription* MetaTypeDescriptor<K3MeshLocalTransformEntry>::Get() {
    using T = K3MeshLocalTransformEntry;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mTransform", offsetof(T, mTransform), GetTypeDescription<Transform>());
        l.Add(m[1], "mCameraFacingType", offsetof(T, mCameraFacingType), GetTypeDescription<int>(),
              kMetaMember_EnumValues);
    });
}

// The four bone indices are described as four separate uint16_t members, not as one array member,
// so each needs its own name, offset and record.
MetaClassDescription* MetaTypeDescriptor<K3MeshCPUSkinningEntry>::Get() {
    using T = K3MeshCPUSkinningEntry;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // Two records for the counts plus four for the bone indices. A longer index array would
        // need more records, more names and a higher loop bound together.
        static MetaMemberRecord m[6];
        static const char* const kNames[] = {"mBoneIndices[0]", "mBoneIndices[1]", "mBoneIndices[2]",
                                             "mBoneIndices[3]"};
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mNumVerts", offsetof(T, mNumVerts), GetTypeDescription<uint32_t>());
        l.Add(m[1], "mBoneCount", offsetof(T, mBoneCount), GetTypeDescription<uint32_t>());
        // The indices begin after two 4-byte counts, at offset 8, and step by 2 bytes: i = 0 gives
        // m[2] at offset 8 and i = 3 gives m[5] at offset 14, which ends the 16-byte record.
        for (int i = 0; i < 4; ++i)
            l.Add(m[2 + i], kNames[i], int64_t(offsetof(T, mBoneIndices)) + i * int64_t(sizeof(uint16_t)),
                  GetTypeDescription<uint16_t>());
    });
}

// The template argument of each bit set description must match the field's own type, one for the
// passes and two for the channels and inputs, since the description reaches the field through a
// bare offset.
MetaClassDescription* MetaTypeDescriptor<K3MaterialRequirements>::Get() {
    using T = K3MaterialRequirements;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[3];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mPasses", offsetof(T, mPasses), GetTypeDescription<BitSetBase<1>>());
        l.Add(m[1], "mChannels", offsetof(T, mChannels), GetTypeDescription<BitSetBase<2>>());
        l.Add(m[2], "mInputs", offsetof(T, mInputs), GetTypeDescription<BitSetBase<2>>());
    });
}

// A batch has no fixed stored size, because its texture slots go through their own sparse
// operation. They take 4 bytes when both are unset, 12 with one set and 20 with both.
MetaClassDescription* MetaTypeDescriptor<K3MeshBatch>::Get() {
    using T = K3MeshBatch;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[12];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        const auto UInt = GetTypeDescription<uint32_t>();
        const auto Int = GetTypeDescription<int>();
        l.Add(m[0], "mBoundingBox", offsetof(T, mBoundingBox), GetTypeDescription<BoundingBox>());
        l.Add(m[1], "mBoundingSphere", offsetof(T, mBoundingSphere), GetTypeDescription<Sphere>());
        l.Add(m[2], "mBatchUsage", offsetof(T, mBatchUsage), GetTypeDescription<Flags>());
        l.Add(m[3], "mMinVertIndex", offsetof(T, mMinVertIndex), UInt);
        l.Add(m[4], "mMaxVertIndex", offsetof(T, mMaxVertIndex), UInt);
        l.Add(m[5], "mStartIndex", offsetof(T, mStartIndex), UInt);
        l.Add(m[6], "mNumPrimitives", offsetof(T, mNumPrimitives), UInt);
        l.Add(m[7], "mTextureIndices", offsetof(T, mTextureIndices), GetTypeDescription<K3MeshTextureIndices>());
        // The material, bone palette and local transform indices are described as signed, matching
        // their default of -1, while the vertex and index ranges are unsigned.
        l.Add(m[8], "mMaterialIndex", offsetof(T, mMaterialIndex), Int);
        l.Add(m[9], "mBonePaletteIndex", offsetof(T, mBonePaletteIndex), Int);
        l.Add(m[10], "mLocalTransformIndex", offsetof(T, mLocalTransformIndex), Int);
        l.Add(m[11], "mAdjacencyStartIndex", offsetof(T, mAdjacencyStartIndex), UInt);
    });
}

// The level registers its serialize and serialize-finish operations explicitly, each with its own
// static entry, and also lists its members. The two batch lists are described as separate members.
MetaClassDescription* MetaTypeDescriptor<K3MeshLOD>::Get() {
    using T = K3MeshLOD;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[10];
        static MetaOperationEntry ops[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaAddOperation(desc, ops[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
        MetaAddOperation(desc, ops[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
        MetaMemberList l(desc);
        const auto Batches = GetTypeDescription<DCArray<K3MeshBatch>>();
        const auto UInt = GetTypeDescription<uint32_t>();
        l.Add(m[0], "mBatches[0]", KV_META_OFFSET_OF(T, mBatches), Batches);
        // The second list has no field name of its own, so its offset is that of the array plus
        // the size of one DCArray. It holds the shadow batches; the default ones are at index 0.
        l.Add(m[1], "mBatches[1]", int64_t(KV_META_OFFSET_OF(T, mBatches)) + int64_t(sizeof(DCArray<K3MeshBatch>)), Batches);
        l.Add(m[2], "mVertexStreams", KV_META_OFFSET_OF(T, mVertexStreams), GetTypeDescription<BitSetBase<1>>());
        l.Add(m[3], "mBoundingBox", KV_META_OFFSET_OF(T, mBoundingBox), GetTypeDescription<BoundingBox>());
        l.Add(m[4], "mBoundingSphere", KV_META_OFFSET_OF(T, mBoundingSphere), GetTypeDescription<Sphere>());
        l.Add(m[5], "mVertexStateIndex", KV_META_OFFSET_OF(T, mVertexStateIndex), UInt);
        l.Add(m[6], "mNumPrimitives", KV_META_OFFSET_OF(T, mNumPrimitives), UInt);
        l.Add(m[7], "mNumBatches", KV_META_OFFSET_OF(T, mNumBatches), UInt);
        l.Add(m[8], "mPixelSize", KV_META_OFFSET_OF(T, mPixelSize), GetTypeDescription<float>());
        l.Add(m[9], "mBones", KV_META_OFFSET_OF(T, mBones), GetTypeDescription<DCArray<Symbol>>());
    });
}

// The texture type is an int with the enum-values flag, and the texture itself is described as a
// handle, so the record refers to a texture and doesn't contain its data.
MetaClassDescription* MetaTypeDescriptor<K3MeshTexture>::Get() {
    using T = K3MeshTexture;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[7];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mTextureType", KV_META_OFFSET_OF(T, mTextureType), GetTypeDescription<int>(),
              kMetaMember_EnumValues);
        l.Add(m[1], "mhTexture", KV_META_OFFSET_OF(T, mhTexture), GetTypeDescription<Handle<K3Texture>>());
        l.Add(m[2], "mNameSymbol", KV_META_OFFSET_OF(T, mNameSymbol), GetTypeDescription<Symbol>());
        l.Add(m[3], "mBoundingBox", KV_META_OFFSET_OF(T, mBoundingBox), GetTypeDescription<BoundingBox>());
        l.Add(m[4], "mBoundingSphere", KV_META_OFFSET_OF(T, mBoundingSphere), GetTypeDescription<Sphere>());
        l.Add(m[5], "mMaxObjAreaPerUVArea", KV_META_OFFSET_OF(T, mMaxObjAreaPerUVArea), GetTypeDescription<float>());
        l.Add(m[6], "mAverageObjAreaPerUVArea", KV_META_OFFSET_OF(T, mAverageObjAreaPerUVArea),
              GetTypeDescription<float>());
    });
}

// Like a level of detail, a material registers both serialize operations next to its member list.
// Batches refer to materials by position, so the order of the stored material array matters to
// them.
MetaClassDescription* MetaTypeDescriptor<K3MeshMaterial>::Get() {
    using T = K3MeshMaterial;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[6];
        static MetaOperationEntry ops[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaAddOperation(desc, ops[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
        MetaAddOperation(desc, ops[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
        MetaMemberList l(desc);
        l.Add(m[0], "mhMaterial", KV_META_OFFSET_OF(T, mhMaterial), GetTypeDescription<Handle<PropertySet>>());
        l.Add(m[1], "mBaseMaterialName", KV_META_OFFSET_OF(T, mBaseMaterialName), GetTypeDescription<Symbol>());
        l.Add(m[2], "mLegacyRenderTextureProperty", KV_META_OFFSET_OF(T, mLegacyRenderTextureProperty),
              GetTypeDescription<Symbol>());
        l.Add(m[3], "mBoundingBox", KV_META_OFFSET_OF(T, mBoundingBox), GetTypeDescription<BoundingBox>());
        l.Add(m[4], "mBoundingSphere", KV_META_OFFSET_OF(T, mBoundingSphere), GetTypeDescription<Sphere>());
        l.Add(m[5], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>());
    });
}

// The index is unsigned and defaults to 0, so an override has no unset state: a
// default-constructed one names the first material. A batch's material index, in contrast, can be
// -1.
MetaClassDescription* MetaTypeDescriptor<K3MeshMaterialOverride>::Get() {
    using T = K3MeshMaterialOverride;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mhOverrideMaterial", KV_META_OFFSET_OF(T, mhOverrideMaterial),
              GetTypeDescription<Handle<PropertySet>>());
        l.Add(m[1], "mMaterialIndex", KV_META_OFFSET_OF(T, mMaterialIndex), GetTypeDescription<uint32_t>());
    });
}
