/*
 * Checks the stored byte layout of the mesh records against bytes written out by hand. A typical
 * test fills a record, writes it with WriteImage, compares the main section with a ByteWriter
 * sequence, then hands the same bytes to ReadBytes through image.With and checks a fresh record.
 * The expected bytes share a pattern: a block opens with a 32-bit length that counts its own four
 * bytes, and an array has a 32-bit count after that length. Cut-off and oversized input is read
 * too, and has to fail.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/mesh/data/K3MeshRecords.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace k3_mesh_records_test {

using namespace layouttest;

namespace {

class K3MeshRecordsLayout : public StoredLayoutTest {};

}  // namespace

TEST_F(K3MeshRecordsLayout, TextureIndicesAreStoredSparsely) {
    K3MeshTextureIndices second;
    second.mIndex[1] = 7;
    // Slot 1 is written as the pair (1, 7) and -1 ends the list. Slot 0 still has its default of
    // -1, so it gets no pair; a record with nothing set is just the end marker.
    const StreamImage image = WriteImage(second);
    EXPECT_EQ(image.mMain, ByteWriter().U32(1).I32(7).I32(-1).Get());
    K3MeshTextureIndices none;
    EXPECT_EQ(WriteImage(none).mMain, ByteWriter().I32(-1).Get());

    // Slot 5 is read and dropped; slot 0 is kept; slot 1 stays unset.
    K3MeshTextureIndices read;
    // Two pairs and the end marker: (5, 3), then (0, 2). When slot 5 is dropped its value 3 must
    // still be consumed, or the following pairs would be read out of step.
    const Bytes sparse = ByteWriter().I32(5).I32(3).I32(0).I32(2).I32(-1).Get();
    ASSERT_EQ(ReadBytes(read, image.With(sparse)), eMetaOp_Succeed);
    EXPECT_EQ(read.mIndex[0], 2);
    EXPECT_EQ(read.mIndex[1], -1);

    // A list without its end marker fails.
    K3MeshTextureIndices cut;
    EXPECT_NE(ReadBytes(cut, image.With(ByteWriter().I32(0).I32(2).Get())), eMetaOp_Succeed);
}

TEST_F(K3MeshRecordsLayout, PaletteAndSkinningEntriesMatchTheTables) {
    K3MeshBonePaletteEntry bone;
    bone.mBoneName = Symbol("spine");
    bone.mBoundingBox.mMin = Vector3(-1.0f, -2.0f, -3.0f);
    bone.mBoundingBox.mMax = Vector3(1.0f, 2.0f, 3.0f);
    bone.mBoundingSphere.mRadius = 4.0f;
    bone.mNumVerts = 12;
    // The name is stored as its 64-bit CRC and the box as six bare floats, while the sphere has a
    // length: 4 for the length itself plus 16 for centre and radius. The centre was not set and is
    // written as zeros.
    const Bytes boneBytes = ByteWriter()
                                .U64(Symbol("spine").GetCRC())
                                .F32(-1.0f).F32(-2.0f).F32(-3.0f).F32(1.0f).F32(2.0f).F32(3.0f)  // box
                                .I32(4 + 16).F32(0.0f).F32(0.0f).F32(0.0f).F32(4.0f)            // sphere block
                                .I32(12)
                                .Get();
    const StreamImage boneImage = WriteImage(bone);
    EXPECT_EQ(boneImage.mMain, boneBytes);
    K3MeshBonePaletteEntry boneRead;
    ASSERT_EQ(ReadBytes(boneRead, boneImage.With(boneBytes)), eMetaOp_Succeed);
    EXPECT_EQ(boneRead.mBoneName, Symbol("spine"));
    EXPECT_EQ(boneRead.mBoundingBox.mMax, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(boneRead.mNumVerts, 12);

    K3MeshLocalTransformEntry local;
    local.mTransform.mTrans = Vector3(0.0f, 1.0f, 0.0f);
    local.mCameraFacingType = 2;
    // The transform's length is 4 + 28 = 32, for four rotation floats and three of translation.
    // The rotation was left at its default, which is written as (0, 0, 0, 1).
    const Bytes localBytes = ByteWriter()
                                 .I32(4 + 28).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f)  // transform block: rotation,
                                 .F32(0.0f).F32(1.0f).F32(0.0f)                       //   translation
                                 .I32(2)
                                 .Get();
    EXPECT_EQ(WriteImage(local).mMain, localBytes);

    K3MeshCPUSkinningEntry skin;
    skin.mNumVerts = 30;
    skin.mBoneCount = 2;
    skin.mBoneIndices[0] = 4;
    skin.mBoneIndices[1] = 9;
    // The four bone slots are written in full although mBoneCount is 2, the unset ones as 0. They
    // are 16 bits wide with the low byte first, so 9 becomes 09 00, and the record takes 4 + 4 + 8
    // = 16 bytes.
    ByteWriter skinBytes;
    skinBytes.U32(30).U32(2);
    const uint16_t bones[4] = {4, 9, 0, 0};
    for (uint16_t b : bones)
        skinBytes.U8(uint8_t(b)).U8(uint8_t(b >> 8));
    const StreamImage skinImage = WriteImage(skin);
    EXPECT_EQ(skinImage.mMain, skinBytes.Get());
    K3MeshCPUSkinningEntry skinRead;
    ASSERT_EQ(ReadBytes(skinRead, skinImage.With(skinBytes.Get())), eMetaOp_Succeed);
    EXPECT_EQ(skinRead.mBoneIndices[1], 9);
    EXPECT_EQ(skinRead.mBoneCount, 2u);
}

namespace {

// A batch of 10 triangles over vertices 0-20, sampling texture 3 in slot 0, material 1.
K3MeshBatch OneBatch() {
    // Fields not set here keep their defaults, and OneBatchBytes spells those out, such as -1 for
    // both palette indices. A change to this batch needs the same change there.
    K3MeshBatch batch;
    batch.mBoundingSphere.mRadius = 2.0f;
    batch.mBatchUsage.mFlags = 0x4;
    batch.mMaxVertIndex = 20;
    batch.mNumPrimitives = 10;
    batch.mTextureIndices.mIndex[0] = 3;
    batch.mMaterialIndex = 1;
    return batch;
}

// The stored form of OneBatch, 96 bytes: 24 for the box, 20 for the sphere block, 4 for the usage,
// 16 for the ranges, 16 for the texture block and 16 for the last four fields. The texture block
// is 4 + 12 because slot 0 is the one slot stored: its number, its value and the -1 marker.
Bytes OneBatchBytes() {
    return ByteWriter()
        .F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f)  // mBoundingBox
        .I32(4 + 16).F32(0.0f).F32(0.0f).F32(0.0f).F32(2.0f)          // mBoundingSphere in its block
        .U32(0x4)                                                     // mBatchUsage
        .U32(0).U32(20).U32(0).U32(10)                                // vertex range, start, primitives
        .I32(4 + 12).U32(0).I32(3).I32(-1)                            // mTextureIndices in its block
        .I32(1).I32(-1).I32(-1)                                       // material, palettes
        .U32(0)                                                       // mAdjacencyStartIndex
        .Get();
}

}  // namespace

TEST_F(K3MeshRecordsLayout, LevelOfDetailWithItsBatchesMatchesTheTables) {
    K3MeshLOD lod;
    *lod.mBatches[0].AddElement() = OneBatch();
    lod.mVertexStreams.Set(0);
    lod.mVertexStateIndex = 1;
    lod.mNumPrimitives = 10;
    lod.mNumBatches = 1;
    lod.mPixelSize = 64.0f;
    lod.mBones.AddElement(Symbol("root"));
    const Bytes batch = OneBatchBytes();
    // The first batch array holds one 96-byte batch, so its length is 8 + 96 = 104; the empty
    // second array still takes a length of 8 and a count of 0. The unlabelled rows are the bounds,
    // left at zero, then the state index, primitive count, batch count and pixel size.
    const Bytes expected = ByteWriter()
                               .I32(int32_t(8 + batch.size())).I32(1).Append(batch)  // mBatches[0]
                               .I32(8).I32(0)                                        // mBatches[1]
                               .I32(8).U32(1)                                        // mVertexStreams
                               .F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f)
                               .I32(4 + 16).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f)
                               .U32(1).U32(10).U32(1).F32(64.0f)
                               .I32(8 + 8).I32(1).U64(Symbol("root").GetCRC())  // mBones
                               .Get();
    const StreamImage image = WriteImage(lod);
    EXPECT_EQ(image.mMain, expected);

    K3MeshLOD read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.mBatches[0].GetSize(), 1);
    EXPECT_EQ(read.mBatches[0][0].mTextureIndices, OneBatch().mTextureIndices);
    EXPECT_EQ(read.mBatches[0][0].mMaxVertIndex, 20u);
    EXPECT_EQ(read.mBatches[1].GetSize(), 0);
    EXPECT_TRUE(read.mVertexStreams.IsSet(0));
    EXPECT_EQ(read.mPixelSize, 64.0f);
    ASSERT_EQ(read.mBones.GetSize(), 1);
    EXPECT_EQ(read.mBones[0], Symbol("root"));

    // A batch count beyond the data fails with a message, before the batches are made.
    Bytes hostile = expected;
    const int32_t huge = 1 << 28;
    // Offset 4 skips the block length and lands on the element count of mBatches[0]. The length
    // stays at 104 while the count becomes 268,435,456, which at 96 bytes a batch would need more
    // than 25 GB.
    std::memcpy(hostile.data() + 4, &huge, 4);
    ConsoleCapture console;
    K3MeshLOD refused;
    EXPECT_NE(ReadBytes(refused, image.With(hostile)), eMetaOp_Succeed);
    EXPECT_GT(console.GetLineCount(), 0u);
    EXPECT_EQ(refused.mBatches[0].GetSize(), 0);
}

TEST_F(K3MeshRecordsLayout, MaterialRequirementsAreThreeBitSets) {
    K3MaterialRequirements requirements;
    requirements.mPasses.Set(2);
    requirements.mChannels.Set(33);
    requirements.mInputs.Set(1);
    // A bit set is stored as a length and whole 32-bit words, with bit n in word n / 32 at
    // position n % 32. Pass 2 gives 0x4 in a single word, while channel 33 falls in word 1 at bit
    // 1, hence 0 and then 0x2. The lengths are 4 + 4 = 8 for one word and 4 + 8 = 12 for two.
    const Bytes expected = ByteWriter().I32(8).U32(0x4).I32(12).U32(0).U32(0x2).I32(12).U32(0x2).U32(0).Get();
    const StreamImage image = WriteImage(requirements);
    EXPECT_EQ(image.mMain, expected);
    K3MaterialRequirements read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_TRUE(read.mChannels.IsSet(33));
    EXPECT_TRUE(read.mInputs.IsSet(1));
}

TEST_F(K3MeshRecordsLayout, TexturesMaterialsAndOverridesHoldHandlesByName) {
    K3MeshTexture texture;
    texture.mTextureType = 3;
    // The conversion from text adds the type's extension: "crate_nm" becomes "crate_nm.d3dtx", and
    // the CRC stored below is that of the full name.
    String textureName("crate_nm");
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_FromString, &texture.mhTexture,
                                GetTypeDescription<Handle<K3Texture>>(), nullptr, &textureName),
              eMetaOp_Succeed);
    texture.mNameSymbol = Symbol("normal");
    texture.mMaxObjAreaPerUVArea = 2.0f;
    texture.mAverageObjAreaPerUVArea = 1.5f;
    const Bytes textureBytes = ByteWriter()
                                   .I32(3)
                                   .I32(4 + 8).U64(Symbol("crate_nm.d3dtx").GetCRC())  // the handle in its block: its name
                                   .U64(Symbol("normal").GetCRC())
                                   .F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f)
                                   .I32(4 + 16).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f)
                                   .F32(2.0f).F32(1.5f)
                                   .Get();
    const StreamImage textureImage = WriteImage(texture);
    EXPECT_EQ(textureImage.mMain, textureBytes);
    K3MeshTexture textureRead;
    ASSERT_EQ(ReadBytes(textureRead, textureImage.With(textureBytes)), eMetaOp_Succeed);
    EXPECT_EQ(textureRead.mhTexture.GetObjectName(), Symbol("crate_nm.d3dtx"));
    EXPECT_EQ(textureRead.mAverageObjAreaPerUVArea, 1.5f);

    K3MeshMaterialOverride override;
    String materialName("rust");
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_FromString, &override.mhOverrideMaterial,
                                GetTypeDescription<Handle<PropertySet>>(), nullptr, &materialName),
              eMetaOp_Succeed);
    override.mMaterialIndex = 2;
    const Bytes overrideBytes = ByteWriter().I32(4 + 8).U64(Symbol("rust.prop").GetCRC()).U32(2).Get();
    EXPECT_EQ(WriteImage(override).mMain, overrideBytes);

    K3MeshMaterial material;
    material.mBaseMaterialName = Symbol("metal");
    material.mFlags.mFlags = 0x10;
    // A handle that was not set still takes its full 12-byte block, holding the CRC of a default
    // Symbol. The CRC after the base name belongs to another name left at its default.
    const Bytes materialBytes = ByteWriter()
                                    .I32(4 + 8).U64(Symbol().GetCRC())  // no material
                                    .U64(Symbol("metal").GetCRC())
                                    .U64(Symbol().GetCRC())
                                    .F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f)
                                    .I32(4 + 16).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f)
                                    .U32(0x10)
                                    .Get();
    const StreamImage materialImage = WriteImage(material);
    EXPECT_EQ(materialImage.mMain, materialBytes);
    K3MeshMaterial materialRead;
    ASSERT_EQ(ReadBytes(materialRead, materialImage.With(materialBytes)), eMetaOp_Succeed);
    EXPECT_EQ(materialRead.mBaseMaterialName, Symbol("metal"));
    EXPECT_EQ(materialRead.mFlags.mFlags, 0x10u);
}

// Both keep the default passes as their own operations, so that tools listing a type's
// operations see them.
TEST_F(K3MeshRecordsLayout, MaterialsAndLevelsOfDetailListBothSerialisationPasses) {
    for (MetaClassDescription* type : {GetTypeDescription<K3MeshMaterial>(), GetTypeDescription<K3MeshLOD>()}) {
        EXPECT_NE(type->FindOperation(eMetaOperation_Serialize), nullptr) << type->mpTypeInfoName;
        EXPECT_NE(type->FindOperation(eMetaOperation_SerializeFinish), nullptr) << type->mpTypeInfoName;
    }
}

}  // namespace k3_mesh_records_test
