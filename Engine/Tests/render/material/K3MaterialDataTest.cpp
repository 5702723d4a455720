/*
 * Exercises a material's compiled data in two ways: as stored bytes and as values attached to
 * property sets. The storage tests write a record to a stream image, compare it with bytes laid
 * out by hand or patch it, and read it into a fresh object, so a field moved in the layout or a
 * check dropped from the reader shows up here. ValidMaterial supplies the accepted starting point
 * that the damage cases then break one record at a time. The remaining tests build small parent
 * chains or nesting loops of sets, attach data to them and check what is cached, inherited,
 * renamed or collected.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "render/material/K3MaterialData.h"
#include "render/material/K3MaterialImportTypes.h"
#include "render/material/MaterialPropertyAccessors.h"
#include "render/material/MaterialSystemTables.h"
#include "render/material/MaterialTestSupport.h"
#include "core/text/SymbolTable.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace material_data_test {

using namespace layouttest;
using namespace materialtest;

namespace {

class MaterialData : public StoredLayoutTest {};

// A material with one parameter, a texture slot, a transform, a pre-shader and buffers that
// hold them; variant 1 is the same with a nested material.
K3MaterialData ValidMaterial() {
    // Both variants get identical records, and each offset is chosen to fit the sizes set here.
    // Change a size or an offset and the numbers in DamagedRecordsRefuseTheMaterial have to be
    // worked out again, because each of them is meant to fall just outside what is accepted here.
    K3MaterialData data;
    data.mMaterialName = Symbol("rock");
    for (K3MaterialCompiledData& variant : data.mCompiledData) {
        // Buffer 1 holds 16 scalars, so scalar offsets into it run from 0 to 15, less the room a
        // wider value needs behind its first scalar.
        variant.mParameterBufferScalarSize[1] = 16;
        variant.mPreShaderParameterBufferScalarSize = 4;
        AddParameter(variant, "Material - Specular Power", 2, 0, 0)->mPreShaderScalarOffset = 0;
        K3MaterialTexture* texture = variant.mTextures.AddElement();
        texture->mName = Symbol("Diffuse Texture");
        // 15 is the highest texture index the reader takes; the damage case with 16 is refused.
        texture->mTextureIndex = 15;
        // First index and count name a range in mTextureParams. Here 0 and 1 cover the single
        // parameter added below; a count of 2 would run past the end of the array.
        texture->mFirstParamIndex = 0;
        texture->mParamCount = 1;
        K3MaterialTextureParam* param = variant.mTextureParams.AddElement();
        param->mValueType = 3;
        // Four scalars starting at 12 end exactly at the buffer's 16. At 13 they would need 17,
        // which is why 13 is the damaged value for this offset and for the transform's.
        param->mScalarOffset[1] = 12;
        K3MaterialTransform2D* transform = variant.mTransforms.AddElement();
        transform->mScalarOffset0[1] = 4;
        transform->mScalarOffset1[1] = 8;
        K3MaterialPreShader* pre = variant.mPreShaders.AddElement();
        pre->mValueType = 0;
        pre->mPreShaderOffset = 0;
        pre->mScalarParameterOffset[1] = 10;
        const uint8_t program[] = {6, 0, 12, 1};
        // The pre-shader's offset has to lie inside these 4 bytes: 0 is good, 4 is already past
        // the end.
        variant.mPreShaderBuffer.SetData(int32_t(sizeof(program)), program, 8);
    }
    // The nested index has to name an entry of its own variant's list, so the entry is added
    // before the parameter points at it. With one entry, 0 is valid and 1 is refused.
    data.mCompiledData[1].mNestedMaterials.AddElement();
    data.mCompiledData[1].mParameters[0].mNestedMaterialIndex = 0;
    return data;
}

}  // namespace

TEST_F(MaterialData, ALaterParameterOfOneTypeWins) {
    K3MaterialCompiledData variant;
    AddParameter(variant, "first", 2, 0, 0);
    // Type 77 has no place in the lookup: the parameter stays in the array, but asking for its
    // type answers -1, the same as for type 1, which no parameter has.
    AddParameter(variant, "plain", 77, 0, 1);
    AddParameter(variant, "second", 2, 0, 2);
    K3MaterialTexture* toon = variant.mTextures.AddElement();
    toon->mPropertyType = 0;
    // The type lookup and the toon texture index are derived from the arrays, so a variant filled
    // by hand needs this call before they are asked for. Parameters are taken in order and a later
    // one replaces an earlier one: type 2 is at 0 and at 2, and the answer is 2.
    variant.RebuildLookups();
    EXPECT_EQ(variant.GetParameterIndexByType(2), 2);
    EXPECT_EQ(variant.FindParameterByType(2)->mName, Symbol("second"));
    EXPECT_EQ(variant.GetParameterIndexByType(1), -1);
    EXPECT_EQ(variant.GetParameterIndexByType(77), -1);
    EXPECT_EQ(variant.mToonTextureIndex, 0);
}

TEST_F(MaterialData, RecordsAreStoredFieldByField) {
    K3MaterialPreShader pre;
    pre.mValueType = 2;
    pre.mPreShaderOffset = 5;
    pre.mScalarParameterOffset[0] = -1;
    pre.mScalarParameterOffset[2] = 8;
    // Six words: the value type, the pre-shader offset, then one scalar offset for each of four
    // buffers. The entries not set above are written as -1, so the default is part of the stored
    // form.
    EXPECT_EQ(WriteImage(pre).mMain, ByteWriter().I32(2).I32(5).I32(-1).I32(-1).I32(8).I32(-1).Get());
    K3MaterialPassData pass;
    pass.mPassType = 3;
    pass.mBlendMode = 1;
    pass.mMaterialCrc = 0x1122334455667788ull;
    EXPECT_EQ(WriteImage(pass).mMain, ByteWriter().I32(3).I32(1).U64(0x1122334455667788ull).Get());
    K3MaterialRuntimeProperty property{Symbol("Material - Visible"), Symbol("rock Visible")};
    // A symbol is stored as its 64-bit CRC without its text, so a property is 16 bytes: the
    // material's key first, the runtime name second.
    const Bytes propertyBytes =
        ByteWriter().U64(Symbol("Material - Visible").GetCRC()).U64(Symbol("rock Visible").GetCRC()).Get();
    EXPECT_EQ(WriteImage(property).mMain, propertyBytes);
    K3MaterialRuntimeProperty read;
    ASSERT_EQ(ReadBytes(read, WriteImage(property).With(propertyBytes)), eMetaOp_Succeed);
    EXPECT_EQ(read.mRuntimeName, Symbol("rock Visible"));
}

TEST_F(MaterialData, ReadsBothVariantsBack) {
    K3MaterialData data = ValidMaterial();
    data.mRuntimeProperties.AddElement(K3MaterialRuntimeProperty{Symbol("a"), Symbol("b")});
    // A version that must not survive the round trip: the material read back below reports 1
    // whatever was set here.
    data.mVersion = 7;
    int answer = 0;
    const StreamImage image = WriteImage(data, &answer);
    ASSERT_EQ(answer, eMetaOp_Succeed);
    // The tail: the count 2, then each index before its variant.
    const size_t variantSize = WriteImage(data.mCompiledData[0]).mMain.size();
    // Measured separately from variant 0, since the nested material makes this variant longer.
    const size_t variant1Size = WriteImage(data.mCompiledData[1]).mMain.size();
    // The 12 bytes are three words: the count and the two indices. From the tail on the order is
    // count, index 0, variant 0, index 1, variant 1, so the first two words read below are 2 and
    // 0.
    const size_t tail = image.mMain.size() - variant1Size - variantSize - 12;
    uint32_t words[2];
    std::memcpy(words, image.mMain.data() + tail, 8);
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], 0u);

    K3MaterialData read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.mVersion, 1);
    EXPECT_EQ(read.mMaterialName, Symbol("rock"));
    ASSERT_EQ(read.mRuntimeProperties.GetSize(), 1);
    EXPECT_EQ(read.mCompiledData[1].mNestedMaterials.GetSize(), 1);
    // Nothing in the test rebuilds the lookups of the read material, so this answer shows that
    // reading leaves them ready for use.
    EXPECT_EQ(read.mCompiledData[0].GetParameterIndexByType(2), 0);
    EXPECT_EQ(read.mCompiledData[0].mPreShaderBuffer.mDataSize, 4);

    // A variant index outside 0-1 refuses the material.
    Bytes damaged = image.mMain;
    const uint32_t two = 2;
    // Variant 1 ends the image, so the word directly before it is its index; this turns the 1
    // there into 2 and leaves every size as it was.
    std::memcpy(damaged.data() + image.mMain.size() - variant1Size - 4, &two, 4);
    // The message can show the name only if a symbol table knows it, as the stream holds just the
    // CRC. A table that already exists is used and left alone; one made here is destroyed at the
    // end, so that later tests find the state they expect.
    const bool made = !SymbolTable::Exists() && SymbolTable::Create();
    SymbolTable::RegisterName("rock");  // the material named as its name is known
    ConsoleCapture console;
    K3MaterialData refused;
    EXPECT_NE(ReadBytes(refused, image.With(damaged)), eMetaOp_Succeed);
    EXPECT_TRUE(console.Contains("Material 'rock' refused: compiled variant index 2 outside 0-1"));
    if (made)
        SymbolTable::Destroy();
}

TEST_F(MaterialData, TheValueIsStoredAsItsTablesSayWithBothVariantsAfterIt) {
    // The stored members in table order, then the variant count 2 and each variant after its
    // index; an empty variant is its eight arrays, five bit sets, the pre-shader buffer, the
    // flag word and the five scalar sizes. Arrays, bit sets and buffers are blocks whose size
    // word counts itself; symbols, flag words and numbers are stored bare.
    K3MaterialData data;
    data.mMaterialName = Symbol("rock");
    data.mRuntimePropertiesName = Symbol("rock runtime");
    data.mLegacyBlendModeRuntimeProperty = Symbol("rock Blend");
    data.mRuntimeProperties.AddElement(K3MaterialRuntimeProperty{Symbol("Material - Visible"), Symbol("rock Visible")});
    data.mFlags.mFlags = 0x2;
    data.mCompiledData[1].mParameterBufferScalarSize[2] = 12;
    // Channel 33 is 32 + 1: bit 1 of the second word, hence the value 2 in the bytes below.
    data.mCompiledData[1].mMaterialChannels.Set(33);
    ByteWriter hand;
    hand.U64(Symbol("rock").GetCRC()).U64(Symbol("rock runtime").GetCRC()).U64(0).U64(Symbol("rock Blend").GetCRC());
    // The block's size of 24 is its own size word (4), the count (4) and one property of two
    // symbols (16).
    hand.U32(24).I32(1).U64(Symbol("Material - Visible").GetCRC()).U64(Symbol("rock Visible").GetCRC());
    hand.U32(0x2).I32(1);
    hand.U32(2);
    for (uint32_t v = 0; v < 2; ++v) {
        hand.U32(v);
        for (int array = 0; array < 8; ++array)
            hand.U32(8).I32(0);                    // a block: its size word, the count
        hand.U32(8).U32(0).U32(8).U32(0);          // blend modes, passes: a block of one word
        hand.U32(12).U32(0).U32(v == 1 ? 2u : 0u);  // channels: two words, bit 33 in the second
        hand.U32(12).U32(0).U32(0);                // inputs
        hand.U32(8).U32(0);                        // optional property types
        hand.U32(8).I32(0);                        // pre-shader buffer: a block, its byte count
        hand.U32(0);                               // flags
        // The third of these five words is mParameterBufferScalarSize[2], set to 12 in variant 1
        // alone, which shows that the two variants are not mixed up.
        hand.U32(0).U32(0).U32(v == 1 ? 12u : 0u).U32(0).U32(0);
    }
    const StreamImage image = WriteImage(data);
    EXPECT_EQ(image.mMain, hand.Get());

    K3MaterialData read;
    // Reads the hand-made bytes, so the reader is held to the written-out layout and not merely to
    // whatever the writer produces.
    ASSERT_EQ(ReadBytes(read, image.With(hand.Get())), eMetaOp_Succeed);
    EXPECT_EQ(read.mLegacyBlendModeRuntimeProperty, Symbol("rock Blend"));
    EXPECT_EQ(read.mRuntimeProperties[0].mRuntimeName, Symbol("rock Visible"));
    EXPECT_TRUE(read.mFlags.Test(0x2));
    EXPECT_EQ(read.mCompiledData[1].mParameterBufferScalarSize[2], 12u);
    EXPECT_TRUE(read.mCompiledData[1].mMaterialChannels.IsSet(33));
    EXPECT_FALSE(read.mCompiledData[0].mMaterialChannels.IsSet(33));
}

TEST_F(MaterialData, DamagedRecordsRefuseTheMaterial) {
    // Each entry breaks one rule: an index or value type out of range, an offset whose value no
    // longer fits its buffer, a nested index or parameter range past its array, or a size too
    // large. For the wrapping case, 0xFFFFFFF0 + 16 is 0 in 32 bits. A new check in the reader
    // needs an entry here.
    const std::function<void(K3MaterialCompiledData&)> damages[] = {
        [](K3MaterialCompiledData& v) { v.mTextures[0].mTextureIndex = 16; },
        [](K3MaterialCompiledData& v) { v.mParameters[0].mValueType = 5; },
        [](K3MaterialCompiledData& v) { v.mParameters[0].mValueType = -1; },
        [](K3MaterialCompiledData& v) { v.mTextureParams[0].mValueType = 9; },
        [](K3MaterialCompiledData& v) { v.mPreShaders[0].mValueType = 5; },
        [](K3MaterialCompiledData& v) { v.mParameters[0].mScalarOffset[1] = 16; },
        [](K3MaterialCompiledData& v) { v.mParameters[0].mPreShaderScalarOffset = 4; },
        [](K3MaterialCompiledData& v) { v.mTransforms[0].mScalarOffset0[1] = 13; },
        [](K3MaterialCompiledData& v) { v.mTextureParams[0].mScalarOffset[1] = 13; },
        [](K3MaterialCompiledData& v) { v.mPreShaders[0].mPreShaderOffset = 4; },
        [](K3MaterialCompiledData& v) { v.mPreShaders[0].mScalarParameterOffset[1] = 16; },
        [](K3MaterialCompiledData& v) { v.mParameters[0].mNestedMaterialIndex = 1; },
        [](K3MaterialCompiledData& v) { v.mTextures[0].mNestedMaterialIndex = -2; },
        [](K3MaterialCompiledData& v) { v.mTextures[0].mParamCount = 2; },
        // Sizes whose sums wrap: the mesh would lay the buffers out in too little storage.
        [](K3MaterialCompiledData& v) { v.mParameterBufferScalarSize[1] = 0xFFFFFFF0u; },
        [](K3MaterialCompiledData& v) { v.mParameterBufferScalarSize[3] = 4097; },
        [](K3MaterialCompiledData& v) { v.mPreShaderParameterBufferScalarSize = 0x80000000u; },
    };
    for (size_t i = 0; i < std::size(damages); ++i) {
        // A fresh material for each case, so a refusal can come from that case's damage alone.
        K3MaterialData data = ValidMaterial();
        // The damage goes into the variant stored last, so variant 0 reads well first and a check
        // made on the first variant alone would miss it. Variant 1 is also the one with a nested
        // material, which the index cases need.
        damages[i](data.mCompiledData[1]);
        const StreamImage image = WriteImage(data);
        ConsoleCapture console;
        K3MaterialData read;
        EXPECT_NE(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed) << "case " << i;
        EXPECT_GT(console.GetLineCount(), 0u) << "case " << i;
        // A refused variant must not keep its records: the parameter array is empty afterwards,
        // not half filled.
        EXPECT_EQ(read.mCompiledData[1].mParameters.GetSize(), 0) << "case " << i;
    }
}

TEST_F(MaterialData, CachedSettingsComeFromTheSetAndItsParents) {
    Handle<PropertySet> module = MakeSet("module_material.prop");
    module.GetObject()->SetKeyValue(Symbol("Material - Blend Mode"), Blend(1));
    Handle<PropertySet> rock = MakeSet("rock.prop");
    AddParent(rock, module);
    EnumK3MaterialLightModelType phong;
    phong.mVal = 3;
    rock.GetObject()->SetKeyValue(Symbol("Material - Light Model"), phong);
    rock.GetObject()->SetKeyValue(Symbol("Material - Double Sided Normals"), true);
    // The normal space as material files store it: its enumeration, found in a parent.
    EnumK3MaterialNormalSpaceType world;
    world.mVal = EnumK3MaterialNormalSpaceType::eWorld;
    module.GetObject()->SetKeyValue(Symbol("Material - Normal Space"), world);
    // The data attached is a default one, so the light model, blend mode and normal space expected
    // below can come only from the sets: 3 from rock itself, the two 1s from its parent.
    K3MaterialData* data = AttachMaterial(rock, K3MaterialData());
    EXPECT_EQ(data->GetOwnerSet(), rock.GetObject());
    EXPECT_EQ(data->mLightModel, 3);
    EXPECT_EQ(data->mBlendMode, 1);
    EXPECT_EQ(data->mNormalSpace, 1);
    // A plain number is not the enumeration: the default 0.
    Handle<PropertySet> slate = MakeSet("slate.prop");
    slate.GetObject()->SetKeyValue(Symbol("Material - Normal Space"), int32_t(1));
    EXPECT_EQ(AttachMaterial(slate, K3MaterialData())->mNormalSpace, 0);
    EXPECT_TRUE(data->mFlags.Test(K3MaterialData::kDoubleSidedNormalsFlag));
    // Without the flag no runtime set is built.
    EXPECT_EQ(data->GetRuntimeSet().GetHandleObjectInfo(), nullptr);

    // The accessors: the parent's "Alpha" answers 1; a key of another type answers 0.
    EXPECT_EQ(GetMaterialBlendMode(rock.GetObject()), 1);
    EXPECT_EQ(GetMaterialLightModel(rock.GetObject()), 3);
    Handle<PropertySet> stone = MakeSet("stone.prop");
    stone.GetObject()->SetKeyValue(Symbol("Material - Blend Mode"), int32_t(1));
    EXPECT_EQ(GetMaterialBlendMode(stone.GetObject()), 0);
    // No set at all and a key that is absent both answer the default, so callers get 0 without
    // checking first.
    EXPECT_EQ(GetMaterialBlendMode(Handle<PropertySet>()), 0);
    EXPECT_EQ(GetMaterialGlossExponent(stone.GetObject()), 0.0f);
}

TEST_F(MaterialData, AValueOfAnotherTypeStopsTheSearch) {
    Handle<PropertySet> parent = MakeSet("parent.prop");
    K3MaterialData* parentData = AttachMaterial(parent, K3MaterialData());
    Handle<PropertySet> child = MakeSet("child.prop");
    AddParent(child, parent);
    // The two lookups differ in reach: FindMaterialData goes on to the parents, while
    // GetMaterialDataValue looks for a value held by the child itself and finds none yet.
    EXPECT_EQ(FindMaterialData(child.GetObject()), parentData);
    EXPECT_EQ(GetMaterialDataValue(child.GetObject()), nullptr);
    // The child's own key now hides the parent's. The search ends at the first set that has the
    // key, and as its value is a number and not material data, the answer is null and not the
    // parent's data. The untyped lookup still finds the value.
    child.GetObject()->SetKeyValue(Symbol("__K3MaterialData__"), int32_t(5));
    EXPECT_EQ(FindMaterialData(child.GetObject()), nullptr);
    EXPECT_EQ(GetMaterialData(child.GetObject()), nullptr);
    EXPECT_NE(GetMaterialDataValue(child.GetObject()), nullptr);
    EXPECT_EQ(FindParentByName(child.GetObject(), Symbol("parent.prop")), parent);
    EXPECT_EQ(FindParentByName(child.GetObject(), Symbol("other.prop")).GetHandleObjectInfo(), nullptr);
}

TEST_F(MaterialData, RuntimeSetsRenameKeysForAgents) {
    // grand <- parent <- child; each builds its runtime set.
    Handle<PropertySet> grand = MakeSet("grand.prop");
    Handle<PropertySet> parent = MakeSet("parent.prop");
    Handle<PropertySet> child = MakeSet("child.prop");
    AddParent(parent, grand);
    AddParent(child, parent);
    // The flag is set on all three sets before any data is attached, and the data is then attached
    // from the grand-parent down, so each set's ancestors are complete by the time its own data
    // arrives.
    for (const Handle<PropertySet>& set : {grand, parent, child})
        set.GetObject()->mPropertyFlags.Set(kMaterialSetBuildsRuntimeSet);
    grand.GetObject()->SetKeyValue(Symbol("Material - Glow Intensity"), 0.5f);
    grand.GetObject()->SetKeyValue(Symbol("Material - Gloss Exponent"), 2.0f);

    K3MaterialData grandData;
    grandData.mRuntimePropertiesName = Symbol("grand runtime");
    grandData.mRuntimeProperties.AddElement(K3MaterialRuntimeProperty{Symbol("Material - Glow Intensity"), Symbol("Glow")});
    AttachMaterial(grand, grandData);
    K3MaterialData parentData;
    parentData.mRuntimePropertiesName = Symbol("parent runtime");
    parentData.mRuntimeProperties.AddElement(K3MaterialRuntimeProperty{Symbol("Material - Gloss Exponent"), Symbol("Gloss")});
    K3MaterialData* parentStored = AttachMaterial(parent, parentData);
    K3MaterialData childData;
    childData.mRuntimePropertiesName = Symbol("child runtime");
    childData.mLegacyBlendModeRuntimeProperty = Symbol("rock Blend");
    K3MaterialData* childStored = AttachMaterial(child, childData);

    // The parent's own property is found in the grand-parent's set and copied; the child has
    // no properties but still gets a runtime set, parented to its parent's.
    PropertySet* parentRuntime = parentStored->GetRuntimeSet().GetObject();
    ASSERT_NE(parentRuntime, nullptr);
    ASSERT_NE(parentRuntime->GetKeyValue<float>(Symbol("Gloss"), false), nullptr);
    EXPECT_EQ(*parentRuntime->GetKeyValue<float>(Symbol("Gloss"), false), 2.0f);
    // The inherited grand-parent entry has its key only in the grand-parent: not copied.
    EXPECT_EQ(parentRuntime->GetKeyValue<float>(Symbol("Glow"), false), nullptr);
    PropertySet* childRuntime = childStored->GetRuntimeSet().GetObject();
    ASSERT_NE(childRuntime, nullptr);
    EXPECT_TRUE(childRuntime->HasParent(parentStored->GetRuntimeSet(), false));
    // Naming the legacy property is enough to give the runtime set this key. No set in the chain
    // has a blend mode, and the value stored is -1.
    const BlendMode* legacy = childRuntime->GetKeyValue<BlendMode>(Symbol("rock Blend"), false);
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->mVal, -1);

    // With true the search climbs the ancestors and finds the grand-parent's entry two levels up;
    // with false it stays with the child, which has none. A key that nobody maps gives an empty
    // symbol either way.
    EXPECT_EQ(childStored->FindRuntimeProperty(Symbol("Material - Glow Intensity"), true), Symbol("Glow"));
    EXPECT_TRUE(childStored->FindRuntimeProperty(Symbol("Material - Glow Intensity"), false).IsEmpty());
    EXPECT_TRUE(childStored->FindRuntimeProperty(Symbol("Material - Visible"), true).IsEmpty());
}

TEST_F(MaterialData, NestedCyclesAreWalkedOnce) {
    Handle<PropertySet> a = MakeSet("a.prop");
    Handle<PropertySet> b = MakeSet("b.prop");
    a.GetObject()->mPropertyFlags.Set(kMaterialSetBuildsRuntimeSet);
    b.GetObject()->mPropertyFlags.Set(kMaterialSetBuildsRuntimeSet);
    K3MaterialData aData;
    aData.mRuntimePropertiesName = Symbol("a runtime");
    aData.mCompiledData[0].mNestedMaterials.AddElement()->mhMaterial = b;
    K3MaterialTexture* texture = aData.mCompiledData[0].mTextures.AddElement();
    texture->mTextureName = Symbol("bark.d3dtx");
    K3MaterialData bData;
    bData.mRuntimePropertiesName = Symbol("b runtime");
    // Closes the loop, a to b and back to a. A walk that did not remember the sets it had visited
    // would never end.
    bData.mCompiledData[0].mNestedMaterials.AddElement()->mhMaterial = a;
    K3MaterialData* aStored = AttachMaterial(a, aData);
    K3MaterialData* bStored = AttachMaterial(b, bData);

    Set<Handle<PropertySet>> sets;
    aStored->CollectMaterialSets(sets, 0);
    EXPECT_EQ(sets.size(), 2u);
    K3MaterialData* data = aStored;
    PropertySet* set = a.GetObject();
    // Data and set are passed by reference and moved on to the nested material, so the next call
    // starts from b, whose one nested entry makes index 3 fail.
    EXPECT_TRUE(ResolveNestedMaterial(data, set, 0, 0));
    EXPECT_EQ(data, bStored);
    EXPECT_FALSE(ResolveNestedMaterial(data, set, 3, 0));
    EXPECT_NE(aStored->FindTextureByName(Symbol("bark.d3dtx"), 0), nullptr);
    EXPECT_EQ(aStored->FindTextureByName(Symbol("bark.d3dtx"), 1), nullptr);

    Set<Symbol> names;
    CollectMaterialDependencies(names, a.GetObject(), 0);
    EXPECT_TRUE(names.empty());
    aStored->mCompiledData[0].mTextures[0].mName = Symbol("Bark Texture");
    CollectMaterialDependencies(names, a.GetObject(), 2);
    EXPECT_EQ(names.size(), 1u);
    uint32_t mask[5] = {};
    // The two bits are put in different variants, so both must be visited for both to arrive: with
    // a last argument of 0 the mask stays clear, with 3 it gets the bits of variant 0 and variant
    // 1.
    aStored->mCompiledData[1].mMaterialPasses.Set(3);
    aStored->mCompiledData[0].mMaterialChannels.Set(38);
    AccumulateMaterialPassMasks(mask, a, 0);
    EXPECT_EQ(mask[0] | mask[2], 0u);
    AccumulateMaterialPassMasks(mask, a, 3);
    EXPECT_EQ(mask[0], 8u);
    // The channel words follow the pass word, so channel 38 = 32 + 6 lands in the second channel
    // word, mask[2], at bit 6. Pass 3 is 1 << 3 = 8 in mask[0].
    EXPECT_EQ(mask[2], 1u << 6);
}

}  // namespace material_data_test
