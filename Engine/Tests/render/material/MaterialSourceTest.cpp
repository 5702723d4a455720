/*
 * Builds material property sets from a line-based text and checks the result, the error messages
 * and the list of shader programs the passes ask for. The first test sends a built set through a
 * stream and inspects the copy, so it covers the text parser and the stored form together. The
 * second feeds single faulty lines and expects the build to refuse them. The third looks only at
 * passes and how their keys are gathered across variants.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "MaterialSource.h"
#include "render/material/K3MaterialData.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/material/MaterialPropertyAccessors.h"
#include "render/material/MaterialTestSupport.h"
#include "support/engine/LayoutTestSupport.h"

namespace material_source_test {

using namespace layouttest;
using namespace materialtest;

namespace {

class MaterialSource : public StoredLayoutTest {};

// Covers most statements of the format. Underscores in property names stand for spaces, so
// Diffuse_Texture becomes the key "Diffuse Texture". Lines after "variant 1" go to the second
// compiled data, which is why only that one has the nested material. The numbers place values in a
// buffer: Tint puts 4 scalars at offset 4 of buffer 1.
const char* const kRock = R"(# a rock with a glowing vein
lightmodel Phong
blend Alpha Test
float Material_-_Specular_Power 10
texture Diffuse_Texture rock.d3dtx 0 main
param Material_-_Specular_Power 2 1 1 0
param Tint -1 4 1 4 gamma input 0
transform Diffuse 1 8 12
preshader 1 1 14 06000C01
runtime Tint rock_Tint
variant 1
pass 0 1
nested vein.prop
)";

}  // namespace

TEST_F(MaterialSource, SourcesBecomeMaterialSetsThatReadBack) {
    PropertySet built;
    std::string error;
    ASSERT_TRUE(BuildMaterialFromText(kRock, "rock", built, &error)) << error;
    // "Alpha Test" and "Phong" both happen to have the number 3, so a mix-up of these two values
    // would go unnoticed here.
    EXPECT_EQ(GetMaterialBlendMode(&built), 3);
    EXPECT_EQ(GetMaterialLightModel(&built), 3);

    // Through the stream and back, as a game reads it: the data is checked and attached.
    const StreamImage image = WriteImage(built);
    PropertySet read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    K3MaterialData* data = GetMaterialData(&read);
    ASSERT_NE(data, nullptr);
    // The data must point at the set it was read into, not at the one it was built in.
    EXPECT_EQ(data->GetOwnerSet(), &read);
    EXPECT_EQ(data->mBlendMode, 3);
    EXPECT_EQ(data->mLightModel, 3);
    const K3MaterialCompiledData& v0 = data->mCompiledData[0];
    const K3MaterialCompiledData& v1 = data->mCompiledData[1];
    // Stops here on a wrong count, because element 1 is indexed next.
    ASSERT_EQ(v0.mParameters.GetSize(), 2);
    EXPECT_EQ(v0.mParameters[1].mName, Symbol("Tint"));
    EXPECT_EQ(v0.mParameters[1].mFlags, 1u);
    EXPECT_EQ(v0.mParameters[1].mPreShaderScalarOffset, 0);
    EXPECT_EQ(v0.GetParameterIndexByType(2), 0);
    // Offset 14 plus one scalar makes 15, just beyond the other values placed in buffer 1.
    EXPECT_EQ(v0.mParameterBufferScalarSize[1], 15u);  // the pre-shader's result at 14
    // Tint's four scalars start at input offset 0, so the input buffer needs 0 + 4 = 4.
    EXPECT_EQ(v0.mPreShaderParameterBufferScalarSize, 4u);
    EXPECT_TRUE(v0.mFlags.Test(0x2));
    ASSERT_EQ(v0.mTextures.GetSize(), 1);
    EXPECT_TRUE(v0.mTextures[0].mTextureTypes.IsSet(0));
    EXPECT_EQ(v0.mTextures[0].mTextureName, Symbol("rock.d3dtx"));
    // The eight hex digits of the preshader line are four bytes.
    EXPECT_EQ(v0.mPreShaderBuffer.mDataSize, 4);
    EXPECT_EQ(v0.mNestedMaterials.GetSize(), 0);
    EXPECT_EQ(v1.mNestedMaterials.GetSize(), 1);
    EXPECT_TRUE(v1.mMaterialPasses.IsSet(0));
    EXPECT_EQ(data->FindRuntimeProperty(Symbol("Tint"), false), Symbol("rock Tint"));
    EXPECT_TRUE(read.mPropertyFlags.Test(kMaterialSetBuildsRuntimeSet));
    EXPECT_NE(data->GetRuntimeSet().GetHandleObjectInfo(), nullptr);
    const auto* texture = read.GetKeyValue<Handle<K3Texture>>(Symbol("Diffuse Texture"), false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetObjectName(), Symbol("rock.d3dtx"));
}

TEST_F(MaterialSource, FaultsNameTheirLine) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"lightmodel Shiny\n", "line 1"},
        {"\nblend Sparkle\n", "line 2"},
        {"texture Key rock.d3dtx 16\n", "line 1"},
        {"param Key 2 5 1 0\n", "line 1"},
        {"preshader 1 1 0 0G\n", "line 1"},
        {"frobnicate\n", "line 1"},
        {"pass 0 0 rock moss\n", "line 1"},
        // Offsets past a buffer's 4096 scalars (near the top of int32, their ends once overflowed).
        {"param Key 2 4 1 2147483647\n", "line 1"},
        {"param Key 2 1 1 4096\n", "line 1"},
        {"param Key 2 4 1 0 input 2147483646\n", "line 1"},
        {"transform Key 0 2147483645 0\n", "line 1"},
        {"transform Key 0 0 4095\n", "line 1"},
        {"preshader 4 0 2147483647 01\n", "line 1"},
    };
    for (const Case& c : cases) {
        PropertySet set;
        std::string error;
        EXPECT_FALSE(BuildMaterialFromText(c.text, "bad", set, &error)) << c.text;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
    }
}

// A pass may name a material key: its programs are looked up under the key's CRC-64, and the
// data build lists each (effect type, key) the passes ask for once.
TEST_F(MaterialSource, PassesNameTheirMaterialKeys) {
    PropertySet set;
    std::string error;
    ASSERT_TRUE(BuildMaterialFromText("pass 0 0 rock\npass 1 0 rock\npass 3 0\nvariant 1\npass 0 1 rock\n"
                                      "pass 14 0 rock\npass 6 0 rock_shadow\n",
                                      "rock", set, &error))
        << error;
    K3MaterialData* data = GetMaterialData(&set);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->mCompiledData[0].mPasses.GetSize(), 3);
    EXPECT_EQ(data->mCompiledData[0].mPasses[0].mMaterialCrc, Symbol("rock").GetCRC());
    EXPECT_EQ(data->mCompiledData[0].mPasses[2].mMaterialCrc, 0u);  // no key: the effect's own programs
    // Six passes give three keys: pass 3 has no key, pass 14 has no effect, and the second "pass 0
    // ... rock" repeats the first.
    const std::vector<MaterialProgramKey> keys = ListMaterialProgramKeys(set);
    struct Expected {
        int32_t mEffectType;
        const char* mpKey;
        const char* mpPass;
    };
    // Main (effect 0) and PreZ (8) of "rock" once for both variants; MayaShader (pass 14) has no
    // effect; ShadowMap (12) under its own key.
    const Expected expected[] = {{0, "rock", "Main"}, {8, "rock", "PreZ"}, {12, "rock_shadow", "ShadowMap"}};
    // The loop indexes both lists, so the sizes must agree first. The order of the keys is checked
    // too.
    ASSERT_EQ(keys.size(), std::size(expected));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].mEffectType, expected[i].mEffectType) << i;
        EXPECT_EQ(keys[i].mMaterialKey, Symbol(expected[i].mpKey).GetCRC()) << i;
        EXPECT_STREQ(keys[i].mpPassName, expected[i].mpPass) << i;
    }
    // A set without material data gives an empty list.
    PropertySet plain;
    EXPECT_TRUE(ListMaterialProgramKeys(plain).empty());
}

}  // namespace material_source_test
