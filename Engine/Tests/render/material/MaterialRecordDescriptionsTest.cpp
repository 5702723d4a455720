// The descriptions of the material, light-environment and scene-lightmap records: every
// member's name, type and flags in stored order, the class marks, the value names of the
// material enum wrappers and the flag words, and two records against bytes written by hand
// (a material transform in a meta stream, a baked light record in a ".prop" file).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/lighting/EnumK3LightEnvGroup.h"
#include "render/lighting/modules/LightEnvTypes.h"
#include "render/material/K3MaterialCompiledData.h"
#include "render/material/K3MaterialData.h"
#include "render/material/K3MaterialImportTypes.h"
#include "render/material/MaterialSystemTables.h"
#include "render/mesh/MeshSceneLightmapData.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/LayoutTestSupport.h"

namespace material_record_descriptions_test {

using layouttest::Bytes;
using layouttest::ByteWriter;

// "name:type" per member, "#40" after a member with flag 0x40, ", " between members.
std::string DescribedMembers(MetaClassDescription* type) {
    // Members are linked through mpNextMember, so the text shows them in list order and a member
    // that moves changes it as surely as one that is renamed. A type without members gives an
    // empty string.
    std::string text;
    for (const MetaMemberRecord* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember) {
        if (!text.empty())
            text += ", ";
        // The first operand is made a std::string so that + joins text rather than adding to a
        // pointer. Clean type names hold no spaces, which is why an array of uint16_t appears as
        // DCArray<unsignedshort> in the expected rows.
        text += std::string(m->mpName) + ":" + m->mpMemberDesc->GetCleanTypeName().c_str();
        if ((m->mFlags & kMetaMember_EnumValues) != 0)
            text += "#40";
        // Every flag bit other than 0x40 falls into this one marker. No expected row contains
        // "#other", so a listed member that gains another flag fails the comparison even though
        // its name and type still match.
        if ((m->mFlags & ~uint32_t(kMetaMember_EnumValues)) != 0)
            text += "#other";
        // No expected row contains "(named)" either, so value names attached directly to a listed
        // record member show up as a difference. Names belong on the enum and flag wrappers, which
        // WalkedNames reads.
        if (m->mpFirstValueName != nullptr)
            text += "(named)";
    }
    return text;
}

// The value names of a type's first member, as a walk from the head meets them.
std::string WalkedNames(MetaClassDescription* type) {
    // The type must have at least one member, because the first one is dereferenced without a
    // check. A first member without value names gives an empty string.
    std::string text;
    for (const MetaValueName* v = type->mpFirstMember->mpFirstValueName; v != nullptr; v = v->mpNext)
        text += std::string(text.empty() ? "" : ", ") + v->mpName + "=" + std::to_string(v->mValue);
    return text;
}

class MaterialRecordDescriptions : public layouttest::StoredLayoutTest {};

// Each type is flattened into one string by DescribedMembers and compared whole, so a missing,
// extra, renamed, retyped or reordered member fails its row. The stored form follows this order,
// as the byte tests further down show for three of the records.
TEST_F(MaterialRecordDescriptions, MembersInStoredOrder) {
    struct Row {
        MetaClassDescription* mpType;
        bool mbMarked;  // class flag 0x20
        // The exact text DescribedMembers must return for mpType.
        const char* mpMembers;
    };
    // An array member is described once per element, with the index as part of its name. The
    // elements therefore need not be neighbours: K3MaterialTransform2D alternates between its two
    // offset arrays, while K3MaterialParameter lists mScalarOffset[0] to [3] in a run.
    const Row rows[] = {
        {GetTypeDescription<MeshSceneLightmapData::Entry>(), false,
         "mMeshName:Symbol, mLightQuality:int32#40, mhTexture[0]:Handle<K3Texture>, "
         "mhTexture[1]:Handle<K3Texture>, mhTexture[2]:Handle<K3Texture>"},
        {GetTypeDescription<MeshSceneLightmapData>(), false,
         "mEntries:DCArray<MeshSceneLightmapData::Entry>, mStationaryLightIndices:DCArray<unsignedshort>, "
         "mFlags:Flags"},
        {GetTypeDescription<K3LightEnvInternalData::QualityEntry>(), false,
         "mhStaticShadowTexture:Handle<K3Texture>, mShadowLayer:uint32, mStaticShadowMapIndex:uint32"},
        {GetTypeDescription<K3LightEnvInternalData>(), true,
         "mEntryForQuality[0]:K3LightEnvInternalData::QualityEntry, "
         "mEntryForQuality[1]:K3LightEnvInternalData::QualityEntry, "
         "mEntryForQuality[2]:K3LightEnvInternalData::QualityEntry, mStationaryLightIndex:int32"},
        {GetTypeDescription<K3LightSceneInternalData::QualityEntry>(), false,
         "mhStaticShadowTextureAtlas:Handle<K3Texture>"},
        {GetTypeDescription<K3LightSceneInternalData>(), true,
         "mEntryForQuality[0]:K3LightSceneInternalData::QualityEntry, "
         "mEntryForQuality[1]:K3LightSceneInternalData::QualityEntry, "
         "mEntryForQuality[2]:K3LightSceneInternalData::QualityEntry, mStationaryLightCount:uint32, "
         "mBakeVersion:uint32"},
        {GetTypeDescription<K3MaterialData>(), true,
         "mMaterialName:Symbol, mRuntimePropertiesName:Symbol, mLegacyRenderTextureProperty:Symbol, "
         "mLegacyBlendModeRuntimeProperty:Symbol, mRuntimeProperties:DCArray<K3MaterialRuntimeProperty>, "
         "mFlags:Flags, mVersion:int32"},
        {GetTypeDescription<K3MaterialRuntimeProperty>(), false, "mName:Symbol, mRuntimeName:Symbol"},
        {GetTypeDescription<K3MaterialParameter>(), false,
         "mName:Symbol, mPropertyType:int32#40, mValueType:int32#40, mFlags:uint32, mScalarOffset[0]:int32, "
         "mScalarOffset[1]:int32, mScalarOffset[2]:int32, mScalarOffset[3]:int32, mPreShaderScalarOffset:int32, "
         "mNestedMaterialIndex:int32"},
        {GetTypeDescription<K3MaterialPassData>(), false,
         "mPassType:int32#40, mBlendMode:int32#40, mMaterialCrc:uint64"},
        {GetTypeDescription<K3MaterialPreShader>(), false,
         "mValueType:int32#40, mPreShaderOffset:int32, mScalarParameterOffset[0]:int32, "
         "mScalarParameterOffset[1]:int32, mScalarParameterOffset[2]:int32, mScalarParameterOffset[3]:int32"},
        {GetTypeDescription<K3MaterialStaticParameter>(), false, "mName:Symbol, mNestedMaterialIndex:int32"},
        {GetTypeDescription<K3MaterialSwizzleParams>(), false,
         "mSwizzle[0]:EnumK3MaterialSwizzleType, mSwizzle[1]:EnumK3MaterialSwizzleType, "
         "mSwizzle[2]:EnumK3MaterialSwizzleType, mSwizzle[3]:EnumK3MaterialSwizzleType"},
        {GetTypeDescription<K3MaterialTexture>(), false,
         "mName:Symbol, mTextureName:Symbol, mTextureNameWithoutExtension:Symbol, mPropertyType:int32#40, "
         "mTextureTypes:BitSetBase<1>, mFirstParamIndex:uint32, mParamCount:uint32, mTextureIndex:int32, "
         "mNestedMaterialIndex:int32"},
        {GetTypeDescription<K3MaterialBrushNormalImportParams>(), false,
         "mBrushRegionTexture:Symbol, mBrushIntensityTexture:Symbol, mBrushNormalTexture:Symbol, "
         "mBrushIntensityMin:float, mBrushIntensityMax:float"},
        {GetTypeDescription<K3MaterialTextureImport>(), false,
         "mImportType:int32#40, mTextureName:String, mImportPath:String, mSolidColor:Color, "
         "mhTexture:Handle<K3Texture>, mFlags:Flags, mScale:float, mBrushParams:K3MaterialBrushNormalImportParams"},
        {GetTypeDescription<K3MaterialTextureParam>(), false,
         "mParamType:int32#40, mValueType:int32#40, mScalarOffset[0]:int32, mScalarOffset[1]:int32, "
         "mScalarOffset[2]:int32, mScalarOffset[3]:int32"},
        {GetTypeDescription<K3MaterialTransform2D>(), false,
         "mParameterPrefix:Symbol, mScalarOffset0[0]:int32, mScalarOffset1[0]:int32, mScalarOffset0[1]:int32, "
         "mScalarOffset1[1]:int32, mScalarOffset0[2]:int32, mScalarOffset1[2]:int32, mScalarOffset0[3]:int32, "
         "mScalarOffset1[3]:int32, mPreShaderScalarOffset0:int32, mPreShaderScalarOffset1:int32, "
         "mNestedMaterialIndex:int32"},
        {GetTypeDescription<K3MaterialNestedMaterial>(), false, "mhMaterial:Handle<PropertySet>"},
    };
    for (const Row& row : rows) {
        // Kept as a std::string so that both checks below can name the failing type.
        const std::string name = row.mpType->GetCleanTypeName().c_str();
        EXPECT_EQ(DescribedMembers(row.mpType), row.mpMembers) << name;
        // Compared in both directions: a marked row must carry the class flag and an unmarked row
        // must not, so setting it on one type too many fails as well.
        EXPECT_EQ((row.mpType->mFlags.load() & kMetaClass_Marker20) != 0, row.mbMarked) << name;
    }
    // The arrays of the records are containers of their element descriptions.
    for (MetaClassDescription* array :
         {GetTypeDescription<DCArray<uint16_t>>(), GetTypeDescription<DCArray<MeshSceneLightmapData::Entry>>(),
          GetTypeDescription<DCArray<K3MaterialParameter>>(), GetTypeDescription<DCArray<K3MaterialTransform2D>>()})
        EXPECT_NE(array->mFlags.load() & kMetaClass_Container, 0u) << array->GetCleanTypeName().c_str();
}

// The expected texts follow the linked list, newest registration first, and not the numeric order.
// In the light models VertexDiffuse=1 comes before Diffuse=2, and in the light groups Ambient=16
// stands between Default=-1 and None=-2. Sorting these strings by value would break the test.
TEST_F(MaterialRecordDescriptions, ValueNamesWalkFromTheLastRegistered) {
    struct Row {
        MetaClassDescription* mpType;
        const char* mpWalk;
    };
    // The group set holds one bit per group number: Group5 is 1 << 5 = 32, and Ambient, number 16
    // in EnumK3LightEnvGroup, is 1 << 16 = 65536. The three quality bits of K3LightEnvLOD likewise
    // start at 1 << 16, with High the lowest and Low the highest.
    const Row rows[] = {
        {GetTypeDescription<EnumK3MaterialNormalSpaceType>(),
         "eMaterialNormalSpace_World=1, eMaterialNormalSpace_Tangent=0"},
        {GetTypeDescription<EnumK3NPRSpecularType>(),
         "K3NPRSpecularType_Anisotropic=2, K3NPRSpecularType_Isotropic=1, K3NPRSpecularType_None=0"},
        {GetTypeDescription<EnumK3DetailShadingType>(),
         "K3DetailShadingType_Animated_Detail=6, K3DetailShadingType_Single_Channel_Detail=5, "
         "K3DetailShadingType_Packed_Detail=4, K3DetailShadingType_Packed_Detail_And_Tiled_Packed_Detail=3, "
         "K3DetailShadingType_Sharp_Detail=2, K3DetailShadingType_Old_Toon=1, K3DetailShadingType_No_Detail_Map=0"},
        {GetTypeDescription<EnumK3MaterialSwizzleType>(),
         "eMaterialSwizzle_One=6, eMaterialSwizzle_Zero=5, eMaterialSwizzle_W=4, eMaterialSwizzle_Z=3, "
         "eMaterialSwizzle_Y=2, eMaterialSwizzle_X=1, eMaterialSwizzle_None=0"},
        {GetTypeDescription<EnumK3MaterialLightModelType>(),
         "eMaterialLightModel_PBS=7, eMaterialLightModel_NPR=6, eMaterialLightModel_Toon=5, "
         "eMaterialLightModel_PhongGloss=4, eMaterialLightModel_Phong=3, eMaterialLightModel_VertexDiffuse=1, "
         "eMaterialLightModel_Diffuse=2, eMaterialLightModel_Unlit=0, eMaterialLightModel_Default=-1"},
        {GetTypeDescription<EnumK3LightEnvGroup>(),
         "eLightEnvGroup_Group5=5, eLightEnvGroup_Group4=4, eLightEnvGroup_Group3=3, eLightEnvGroup_Group2=2, "
         "eLightEnvGroup_Group1=1, eLightEnvGroup_Group0=0, eLightEnvGroup_Default=-1, eLightEnvGroup_Ambient=16, "
         "eLightEnvGroup_None=-2"},
        {GetTypeDescription<FlagsK3LightEnvGroupSet>(),
         "Ambient=65536, Group5=32, Group4=16, Group3=8, Group2=4, Group1=2, Group0=1"},
        {GetTypeDescription<K3LightEnvLOD>(),
         "LOD on Low Quality=262144, LOD on Medium Quality=131072, LOD on High Quality=65536"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WalkedNames(row.mpType), row.mpWalk) << row.mpType->GetCleanTypeName().c_str();
    // The new wrappers are wrappers; the flag words name bits.
    EXPECT_EQ(GetTypeDescription<EnumK3MaterialSwizzleType>()->mFlags.load() & 0x8008u, 0x8008u);
    // Tested for equality and not with a mask, so the member may carry this flag and no other.
    // DescribedMembers would print it as "#other".
    EXPECT_EQ(GetTypeDescription<K3LightEnvLOD>()->mpFirstMember->mFlags, uint32_t(kMetaMember_FlagBitNames));
    EXPECT_EQ(GetTypeDescription<FlagsK3LightEnvGroupSet>()->mpFirstMember->mFlags,
              uint32_t(kMetaMember_FlagBitNames));
    // Stored defaults of the records that start as -1 or with a light quality of 2.
    EXPECT_EQ(MeshSceneLightmapData::Entry{}.mQualityGroup, 2);
    // These members need their own initialisers: with plain zero-initialisation the braces would
    // give 0, which is a usable offset or enum value and could not be told from a real one.
    EXPECT_EQ(K3MaterialPreShader{}.mPreShaderOffset, -1);
    EXPECT_EQ(K3MaterialTextureParam{}.mParamType, -1);
    EXPECT_EQ(K3MaterialParameter{}.mValueType, -1);
    // Scale and alpha start at 1 rather than 0, so an import that sets neither keeps its size and
    // an opaque colour.
    EXPECT_EQ(K3MaterialTextureImport{}.mScale, 1.0f);
    EXPECT_EQ(K3MaterialTextureImport{}.mSolidColor.a, 1.0f);
}

// The record is written and compared with bytes built by hand, then those bytes are read into a
// fresh record. Writer and reader are thus each held to the layout, and an error they shared could
// not cancel out. The record is 8 + 8 * 4 + 3 * 4 = 52 bytes with no block sizes in it.
TEST_F(MaterialRecordDescriptions, ATransformStoresItsTwoOffsetArraysInterleaved) {
    ByteWriter hand;
    // A Symbol is stored as its 64-bit CRC and not as text.
    hand.U64(Symbol("Material - Detail").GetCRC());
    hand.I32(10).I32(20).I32(11).I32(21).I32(12).I32(22).I32(13).I32(23);  // 0[0], 1[0], 0[1], ...
    hand.I32(30).I32(31).I32(2);                                           // pre-shader offsets, nested
    K3MaterialTransform2D transform;
    transform.mParameterPrefix = Symbol("Material - Detail");
    // Every slot gets a different number, so any exchange of two slots shows in the bytes. For i =
    // 1 the values are 11 and 21, the third and fourth offset words above.
    for (int i = 0; i < 4; ++i) {
        transform.mScalarOffset0[i] = 10 + i;
        transform.mScalarOffset1[i] = 20 + i;
    }
    transform.mPreShaderScalarOffset0 = 30;
    transform.mPreShaderScalarOffset1 = 31;
    transform.mNestedMaterialIndex = 2;
    const layouttest::StreamImage image = layouttest::WriteImage(transform);
    EXPECT_EQ(image.mMain, hand.Get());

    K3MaterialTransform2D read;
    // The input is the hand-written image. A failed read ends the test here, since the record's
    // contents would mean nothing.
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(hand.Get())), eMetaOp_Succeed);
    // A reader that took the arrays one after the other would find 20 here instead of 11, and 22
    // instead of 21 on the next line.
    EXPECT_EQ(read.mScalarOffset0[1], 11);
    EXPECT_EQ(read.mScalarOffset1[1], 21);
    EXPECT_EQ(read.mScalarOffset1[3], 23);
    EXPECT_EQ(read.mNestedMaterialIndex, 2);
}

// Follows one record through every kind of member it has: enum, strings, colour, handle, flag
// word, float and nested record. The whole is 105 bytes, and nothing is padded: after 4 + 12 + 17
// bytes the colour starts at offset 33.
TEST_F(MaterialRecordDescriptions, ATextureImportStoresItsBrushParametersAsABlock) {
    // The strings (a length and their bytes), the handle and the brush parameters are each in
    // a block whose size word counts itself; the colour and the flag word are stored bare.
    ByteWriter hand;
    hand.I32(2);
    // The first block is 4 (size) + 4 (length) + 4 characters = 12, the second 4 + 4 + 9 = 17. The
    // length counts the characters alone, without a terminator.
    hand.U32(12).U32(4).Raw("rock", 4).U32(17).U32(9).Raw("art/rock/", 9);
    hand.F32(0.5f).F32(0.25f).F32(0.0f).F32(1.0f);
    // A handle is stored as the CRC of its object's name: 4 + 8 = 12.
    hand.U32(12).U64(Symbol("rock.d3dtx").GetCRC());
    hand.I32(0x3).F32(2.0f);
    // Three symbols and two floats after the size word: 4 + 3 * 8 + 2 * 4 = 36. The middle symbol
    // is mBrushIntensityTexture, which is left unset below and is written as 0.
    hand.U32(36).U64(Symbol("region").GetCRC()).U64(0).U64(Symbol("normal").GetCRC()).F32(0.1f).F32(0.9f);
    K3MaterialTextureImport import;
    import.mImportType = 2;
    import.mTextureName = "rock";
    import.mImportPath = "art/rock/";
    import.mSolidColor = Color(0.5f, 0.25f, 0.0f, 1.0f);
    import.mhTexture.SetObject(Symbol("rock.d3dtx"));
    import.mFlags.mFlags = 0x3;
    import.mScale = 2.0f;
    import.mBrushParams.mBrushRegionTexture = Symbol("region");
    import.mBrushParams.mBrushNormalTexture = Symbol("normal");
    import.mBrushParams.mBrushIntensityMin = 0.1f;
    import.mBrushParams.mBrushIntensityMax = 0.9f;
    const layouttest::StreamImage image = layouttest::WriteImage(import);
    EXPECT_EQ(image.mMain, hand.Get());

    K3MaterialTextureImport read;
    // Again the hand-made bytes are the input, so the reader is checked without relying on the
    // writer.
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(hand.Get())), eMetaOp_Succeed);
    EXPECT_EQ(read.mImportPath, String("art/rock/"));
    EXPECT_EQ(read.mSolidColor.g, 0.25f);
    EXPECT_EQ(read.mhTexture.GetObjectName(), Symbol("rock.d3dtx"));
    EXPECT_EQ(read.mBrushParams.mBrushNormalTexture, Symbol("normal"));
    // This is the last word of the record, so a wrong length taken for any earlier string, handle
    // or block would most likely spoil it.
    EXPECT_EQ(read.mBrushParams.mBrushIntensityMax, 0.9f);
}

// The record is checked as the value of a key in a PropertySet, not on its own. One fixed key name
// has to agree in three places: the hand-built file, SetKeyValue and GetKeyValue.
TEST_F(MaterialRecordDescriptions, ABakedLightRecordTravelsInAPropertyFile) {
    // Each quality entry is a block (its size word counted) around the texture handle's block
    // and the two words; the stationary light index follows the three entries.
    ByteWriter value;
    // The outer size is 4 + 12 + 4 + 4 = 24 and includes the handle's own block of 4 + 8 = 12. The
    // last two words are mShadowLayer and mStaticShadowMapIndex.
    value.U32(24).U32(12).U64(Symbol("lamp_shadow.d3dtx").GetCRC()).U32(1).U32(5);
    // Entries 1 and 2 are never assigned below, so these are the defaults: no texture, and both
    // unsigned words with all bits set, the unsigned form of -1.
    value.U32(24).U32(12).U64(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    value.U32(24).U32(12).U64(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    value.I32(3);
    // The 3 * 24 + 4 = 76 value bytes are wrapped with the type and the key name to form the
    // complete file that the written set must equal.
    const Bytes main = layouttest::OneKeyPropertyFile(GetTypeDescription<K3LightEnvInternalData>(),
                                                      "__K3LightEnvInternalData__", value.Get());
    // Only entry 0 and the light index are filled in; the other two entries must keep the values
    // they were constructed with.
    K3LightEnvInternalData light;
    light.mEntryForQuality[0].mhStaticShadowTexture.SetObject(Symbol("lamp_shadow.d3dtx"));
    light.mEntryForQuality[0].mShadowLayer = 1;
    light.mEntryForQuality[0].mStaticShadowMapIndex = 5;
    light.mStationaryLightIndex = 3;
    PropertySet set;
    set.SetKeyValue(Symbol("__K3LightEnvInternalData__"), light);
    const layouttest::StreamImage image = layouttest::WriteImage(set);
    EXPECT_EQ(image.mMain, main);

    PropertySet readSet;
    ASSERT_EQ(layouttest::ReadBytes(readSet, image.With(main)), eMetaOp_Succeed);
    const K3LightEnvInternalData* back =
        readSet.GetKeyValue<K3LightEnvInternalData>(Symbol("__K3LightEnvInternalData__"));
    // Ends the test before a null result is dereferenced below.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mEntryForQuality[0].mhStaticShadowTexture.GetObjectName(), Symbol("lamp_shadow.d3dtx"));
    EXPECT_EQ(back->mEntryForQuality[0].mStaticShadowMapIndex, 5u);
    // An entry nobody assigned comes back with its all-ones default rather than 0, so it stays
    // distinct from a real layer 0.
    EXPECT_EQ(back->mEntryForQuality[2].mShadowLayer, 0xFFFFFFFFu);
    EXPECT_EQ(back->mStationaryLightIndex, 3);
}

}  // namespace material_record_descriptions_test
