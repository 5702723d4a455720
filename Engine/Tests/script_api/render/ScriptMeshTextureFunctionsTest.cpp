#include <gtest/gtest.h>

#include <string>

#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/BlendMode.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// "rock.d3dmesh": 36 vertices and three materials, the first two with blend modes 2 and 5,
// the third a set without the key. "flat.d3dtx" has one mip level, "tiled.d3dtx" four.
class ScriptMeshTextureFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        BlendMode mode;
        mode.mVal = BlendMode::eBlendMode_AlphaAlphaTest;
        CachedSet("glass.prop").SetKeyValue<BlendMode>(Symbol("Material - Blend Mode"), mode);
        mode.mVal = BlendMode::eBlendMode_Add;
        CachedSet("water.prop").SetKeyValue<BlendMode>(Symbol("Material - Blend Mode"), mode);
        CachedSet("stone.prop");
        auto* rock = new D3DMesh();
        rock->mMeshData.mVertexCount = 36;
        for (const char* material : {"glass.prop", "water.prop", "stone.prop"}) {
            K3MeshMaterial entry;
            entry.mhMaterial = SetHandle(material);
            rock->mMeshData.mMaterials.AddElement(entry);
        }
        Cache("rock.d3dmesh", rock);
        mpFlat = new K3Texture();
        mpFlat->mNumMipLevels = 1;
        Cache("flat.d3dtx", mpFlat);
        mpTiled = new K3Texture();
        mpTiled->mNumMipLevels = 4;
        Cache("tiled.d3dtx", mpTiled);
    }

    template <class T>
    static void Cache(const char* name, T* object) {
        HandleBase handle =
            HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), object, GetTypeDescription<T>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
    }

    static int ScriptErrors(const ConsoleCapture& console) {
        int reports = 0;
        for (const ConsoleCapture::Line& line : console.GetLines())
            reports += line.mChannel == "ScriptError" ? 1 : 0;
        return reports;
    }

    K3Texture* mpFlat = nullptr;   // owned by the cache
    K3Texture* mpTiled = nullptr;
};

// Vertex counts and blend modes: the material index is bounded by the material list, and a
// mesh that cannot be found answers 0 or nil without a report.
TEST_F(ScriptMeshTextureFunctions, MeshQueriesReadTheMeshData) {
    struct Case {
        const char* mpChunk;
        const char* mpResult;
    };
    const Case cases[] = {
        {"return MeshGetVertCount('rock')", "36"},
        {"return MeshGetVertCount('rock.d3dmesh')", "36"},
        {"return MeshGetVertCount('missing')", "0"},
        {"return MeshGetVertCount()", "0"},
        {"return MeshGetAlphaMode('rock', 0)", "2"},
        {"return MeshGetAlphaMode('rock', 1)", "5"},
        {"return MeshGetAlphaMode('rock', 2)", "0"},  // a material without the key
        {"return MeshGetAlphaMode('rock', 3)", "nil"},  // the material count
        {"return MeshGetAlphaMode('rock', -1)", "nil"},
        {"return MeshGetAlphaMode('rock', 1.75)", "5"},  // an integer: the fraction is dropped
        {"return MeshGetAlphaMode('rock', -0.5)", "2"},
        {"return MeshGetAlphaMode('rock', 2.5)", "0"},
        {"return MeshGetAlphaMode('rock', 2^40)", "nil"},
        {"return MeshGetAlphaMode('rock', 0/0)", "nil"},
        {"return MeshGetAlphaMode('rock')", "2"},  // an index that is not a number is 0
        {"return MeshGetAlphaMode('rock', 'x')", "2"},
        {"return MeshGetAlphaMode('missing', 0)", "nil"},
        {"return MeshGetDiffuseTexture('rock')", "nil"},
        {"MeshSetAlphaMode('rock', 0, 3) return MeshGetAlphaMode('rock', 0)", "2"},
        {"MeshSetDiffuseTexture('rock', 'flat') return MeshGetVertCount('rock')", "36"},
    };
    for (const Case& test : cases) {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk(test.mpChunk), test.mpResult) << test.mpChunk;
        EXPECT_EQ(ScriptErrors(console), 0) << test.mpChunk;
    }
}

// Mip mapping and filtering read and write the texture itself; pixels, collisions and the
// photo album have fixed answers; a name of 1,024 bytes or more is refused with a report.
TEST_F(ScriptMeshTextureFunctions, TextureAndPhotoFunctions) {
    const std::string longName = "string.rep('a', 1024)";
    const std::string longer = "return TextureGetMipMapping(" + longName + ")";
    const std::string justUnder = "return TextureGetMipMapping(string.rep('a', 1023))";
    struct Case {
        std::string mChunk;
        const char* mpResult;
        int mReports;
    };
    const Case cases[] = {
        {"return TextureGetMipMapping('flat')", "false", 0},
        {"return TextureGetMipMapping('tiled.d3dtx')", "true", 0},
        {"return TextureGetMipMapping('missing')", "nil", 0},
        {"return TextureGetMipMapping({})", "nil", 1},  // a plain table names no texture: reported
        {justUnder, "nil", 0},
        {longer, "nil", 1},
        {"TextureSetFiltering(" + longName + ", false) return 1", "1", 1},
        {"local c = TextureGetPixel('flat', 3, 4) return c.r .. c.g .. c.b .. c.a", "0001", 0},
        {"local c = TextureGetPixel() return c.r .. c.g .. c.b .. c.a", "0001", 0},
        {"return TextureTestCollision('flat', Vector(0, 0, 0), Vector(1, 1, 0), 'tiled', Vector(0, 0, 0), "
         "Vector(1, 1, 0))",
         "0", 0},
        {"return TextureTestCollision()", "0", 0},
        {"return TextureTestCollision2('flat', 'tiled', Vector(0, 0, 0), 0.5)", "0", 0},
        {"return tostring(Photo_IsSlotUsed(0)) .. tostring(Photo_IsPhotoReady(0))", "falsefalse", 0},
        {"return Photo_GetPhotoTexture(0)", "nil", 0},
        {"Photo_CapturePhoto(0) Photo_SavePhotos() Photo_LoadPhotos() return 1", "1", 0},
    };
    for (const Case& test : cases) {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk(test.mChunk.c_str()), test.mpResult) << test.mChunk.substr(0, 80);
        EXPECT_EQ(ScriptErrors(console), test.mReports) << test.mChunk.substr(0, 80);
    }

    struct Filter {
        const char* mpChunk;
        uint32_t mFiltered;
    };
    const Filter filters[] = {
        {"TextureSetFiltering('flat', false)", 0u},
        {"TextureSetFiltering('flat', true)", 1u},
        {"TextureSetFiltering('flat')", 0u},
        {"TextureSetFiltering('flat', 1)", 1u},  // Lua truth
        {"TextureSetFiltering('missing', false)", 1u},
    };
    for (const Filter& test : filters) {
        RunChunk(test.mpChunk);
        EXPECT_EQ(mpFlat->mSamplerState.GetValue(eSSF_Filtered), test.mFiltered) << test.mpChunk;
        EXPECT_EQ(mpFlat->mSamplerState.GetValue(eSSF_AddressU), 1u) << test.mpChunk;  // the rest stays
    }
    EXPECT_EQ(mpTiled->mSamplerState.mData, K3SamplerStateBlock::kDefault);
}

}  // namespace
