#include <gtest/gtest.h>

#include <string>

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
    EXPECT_EQ(GetMaterialBlendMode(&built), 3);
    EXPECT_EQ(GetMaterialLightModel(&built), 3);

    // Through the stream and back, as a game reads it: the data is checked and attached.
    const StreamImage image = WriteImage(built);
    PropertySet read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    K3MaterialData* data = GetMaterialData(&read);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetOwnerSet(), &read);
    EXPECT_EQ(data->mBlendMode, 3);
    EXPECT_EQ(data->mLightModel, 3);
    const K3MaterialCompiledData& v0 = data->mCompiledData[0];
    const K3MaterialCompiledData& v1 = data->mCompiledData[1];
    ASSERT_EQ(v0.mParameters.GetSize(), 2);
    EXPECT_EQ(v0.mParameters[1].mName, Symbol("Tint"));
    EXPECT_EQ(v0.mParameters[1].mFlags, 1u);
    EXPECT_EQ(v0.mParameters[1].mPreShaderScalarOffset, 0);
    EXPECT_EQ(v0.GetParameterIndexByType(2), 0);
    EXPECT_EQ(v0.mParameterBufferScalarSize[1], 15u);  // the pre-shader's result at 14
    EXPECT_EQ(v0.mPreShaderParameterBufferScalarSize, 4u);
    EXPECT_TRUE(v0.mFlags.Test(0x2));
    ASSERT_EQ(v0.mTextures.GetSize(), 1);
    EXPECT_TRUE(v0.mTextures[0].mTextureTypes.IsSet(0));
    EXPECT_EQ(v0.mTextures[0].mTextureName, Symbol("rock.d3dtx"));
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
    };
    for (const Case& c : cases) {
        PropertySet set;
        std::string error;
        EXPECT_FALSE(BuildMaterialFromText(c.text, "bad", set, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
    }
}

}  // namespace material_source_test
