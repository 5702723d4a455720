#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "containers/Map.h"
#include "containers/Set.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectPackage.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectTypes.h"
#include "render/material/K3MaterialData.h"
#include "render/material/K3MaterialInstance.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/streams/kinds/DataStreamBuffer.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

int CountScriptErrors(const ConsoleCapture& console) {
    int reports = 0;
    for (const ConsoleCapture::Line& line : console.GetLines())
        reports += line.mChannel == "ScriptError" ? 1 : 0;
    return reports;
}

// The scene "studio": "lamp" without a mesh, "statue" with the mesh module (no mesh data, so
// its mesh render object has no materials); the texture "brick.d3dtx" is in the cache.
class ScriptShaderFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        CachedSet("module_scene.prop");
        RenderObject_Mesh::InstallModule();
        RenderObject_Mesh::WriteDefaultProperties(CachedSet(RenderObject_Mesh::kModuleFile));
        Scene studio;
        studio.mName = "studio";
        AddRecord(studio, "studio", {"module_scene.prop"});
        AddRecord(studio, "lamp", {});
        AddRecord(studio, "statue", {RenderObject_Mesh::kModuleFile});
        WriteScene(studio, "studio.scene");
        Scene::RequestOpen(ResourceAddress(String("studio.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        ASSERT_NE(Find("lamp"), nullptr);
        ASSERT_NE(Statue(), nullptr);
        auto* brick = new K3Texture;
        brick->mName = "brick.d3dtx";
        mBrick = Handle<K3Texture>(HandleObjectCache::Get()->AddGeneratedObject(
            brick, GetTypeDescription<K3Texture>(), Symbol("brick.d3dtx"), false));
    }
    void TearDown() override {
        mBrick.Clear();
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(RenderObject_Mesh::kModuleFile, AgentModuleAttachStep::eRoutine_Attach, nullptr);
        AgentModuleAttach::SetRoutine(RenderObject_Mesh::kModuleFile,
                                      AgentModuleAttachStep::eRoutine_RenderableCompletion, nullptr);
        AgentModuleAttach::SetRenderablePreparation(nullptr, nullptr);
        AgentModuleAttach::SetRenderableRelease(nullptr);
    }
    static RenderObject_Mesh* Statue() { return Find("statue")->GetNode()->GetObjData<RenderObject_Mesh>(Symbol()); }
    static PropertySet* SceneSet(const char* agent) { return Find(agent)->GetSceneProperties().GetObject(); }
    // Keys written into the agent's own properties land in its own set or its runtime set.
    static bool OwnHas(const char* agent, const Symbol& key) {
        return Find(agent)->GetAgentProperties()->HasKey(key, false) ||
               Find(agent)->GetRuntimeProperties()->HasKey(key, false);
    }

    Handle<K3Texture> mBrick;
};

// Texture keys are the Symbol of the texture name and the suffix: ".d3dtx" is dropped only
// when it runs from the first "." to the end; a texture that does not load names nothing; a
// name too long for a key is ignored with a report.
TEST_F(ScriptShaderFunctions, TextureKeysFollowTheTextureName) {
    PropertySet* lamp = Find("lamp")->GetAgentProperties();
    struct Case {
        const char* mpChunk;
        const char* mpKey;
        float mValue;
        int mReports;
    };
    const Case cases[] = {
        {"ShaderSetMoveU('lamp', 'wall.d3dtx', 0.25)", "wall - Move U", 0.25f, 0},
        {"ShaderSetMoveU('lamp', 'wall', 0.5)", "wall - Move U", 0.5f, 0},
        {"ShaderSetMoveU('lamp', 'wall.png', 0.75)", "wall.png - Move U", 0.75f, 0},
        {"ShaderSetMoveV('lamp', 'wall', 1.5)", "wall - Move V", 1.5f, 0},
        {"ShaderSetScaleU('lamp', 'wall', 2)", "wall - Scale U", 2.0f, 0},
        {"ShaderSetScaleV('lamp', 'wall', 3)", "wall - Scale V", 3.0f, 0},
        {"ShaderSetRotate('lamp', 'a.b.d3dtx', 90)", "a.b.d3dtx - Rotate", 90.0f, 0},
        {"ShaderSetRotate('lamp', 'wall', 'x')", "wall - Rotate", 0.0f, 0},
        {"ShaderSetMoveU('lamp', 7, 4)", " - Move U", 4.0f, 0},  // names 7.d3dtx, which does not load
        {"ShaderSetMoveU('lamp', string.rep('x', 1023), 5)", nullptr, 5.0f, 0},
        {"ShaderSetMoveU('lamp', string.rep('x', 1024), 6)", nullptr, 0.0f, 1},
        {"ShaderSetMoveU('nobody', 'wall', 9) ShaderSetMoveU()", "wall - Move U", 0.5f, 0},
    };
    for (const Case& test : cases) {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk(test.mpChunk), "nil") << test.mpChunk;
        EXPECT_EQ(CountScriptErrors(console), test.mReports) << test.mpChunk;
        if (test.mpKey == nullptr)
            continue;
        const float* value = lamp->GetKeyValue<float>(Symbol(test.mpKey), true);
        ASSERT_NE(value, nullptr) << test.mpChunk;
        EXPECT_EQ(*value, test.mValue) << test.mpChunk;
    }
    const float* kept = lamp->GetKeyValue<float>(Symbol((std::string(1023, 'x') + " - Move U").c_str()), true);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, 5.0f);
    EXPECT_FALSE(lamp->HasKey(Symbol((std::string(1024, 'x') + " - Move U").c_str()), true));

    struct Visibility {
        const char* mpChunk;
        bool mbVisible;
    };
    const Visibility hides[] = {
        {"ShaderHideTexture('lamp', 'wall.d3dtx', true)", false},
        {"ShaderHideTexture('lamp', 'wall', nil)", true},
        {"ShaderHideTexture('lamp', 'wall', 0)", false},  // Lua truth
        {"ShaderHideTexture('lamp', 'wall', false)", true},
    };
    for (const Visibility& test : hides) {
        RunChunk(test.mpChunk);
        const bool* visible = lamp->GetKeyValue<bool>(Symbol("wall - Visible"), true);
        ASSERT_NE(visible, nullptr) << test.mpChunk;
        EXPECT_EQ(*visible, test.mbVisible) << test.mpChunk;
    }
}

// Light groups live in the agent's scene properties; the set is written only when it changes.
TEST_F(ScriptShaderFunctions, LightGroupsAreASetInTheSceneProperties) {
    PropertySet* scene = SceneSet("lamp");
    ASSERT_NE(scene, nullptr);
    const Symbol key("Light Groups");
    RunChunk("LightRemoveGroup('lamp', 'Absent')");
    EXPECT_FALSE(scene->HasKey(key, false));
    struct Case {
        const char* mpChunk;
        std::vector<const char*> mGroups;
    };
    const Case cases[] = {
        {"LightAddGroup('lamp', 'Harbour')", {"Harbour"}},
        {"LightAddGroup('lamp', 'harbour')", {"Harbour"}},  // one Symbol, case folded
        {"LightAddGroup('lamp', 'Dock')", {"Harbour", "Dock"}},
        {"LightRemoveGroup('lamp', 'Absent')", {"Harbour", "Dock"}},
        {"LightRemoveGroup('lamp', 'Harbour')", {"Dock"}},
        {"LightAddGroup('nobody', 'Dock') LightAddGroup() LightRemoveGroup()", {"Dock"}},
        // nil and a table both name the empty group, not their tostring text.
        {"LightAddGroup('lamp', nil)", {"Dock", ""}},
        {"LightRemoveGroup('lamp', {})", {"Dock"}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(RunChunk(test.mpChunk), "nil") << test.mpChunk;
        const Set<Symbol>* groups = scene->GetKeyValue<Set<Symbol>>(key, false);
        ASSERT_NE(groups, nullptr) << test.mpChunk;
        EXPECT_EQ(groups->size(), test.mGroups.size()) << test.mpChunk;
        for (const char* group : test.mGroups)
            EXPECT_TRUE(groups->find(Symbol(group)) != groups->end()) << test.mpChunk << " " << group;
    }
    EXPECT_FALSE(OwnHas("lamp", key));
}

// The material map goes to the scene properties unless exactly three arguments end in false;
// an agent without a mesh render object gets none.
TEST_F(ScriptShaderFunctions, MaterialLightGroupsPickTheirSetByArgumentCount) {
    const Symbol key("Render Lighting Groups");
    struct Case {
        const char* mpChunk;
        bool mbInScene;
        bool mbInOwn;
    };
    const Case cases[] = {
        {"ShaderSetLightGroup('statue', 'Harbour')", true, false},
        {"ShaderSetLightGroup('statue', 'Harbour', true)", true, false},
        {"ShaderSetLightGroup('statue', 'Harbour', false)", false, true},
        {"ShaderSetLightGroup('statue', 'Harbour', false, 1)", true, false},  // the fourth makes it ignored
        {"ShaderSetLightGroup('lamp', 'Harbour') ShaderSetLightGroup()", false, false},
    };
    for (const Case& test : cases) {
        for (const char* agent : {"statue", "lamp"}) {
            Find(agent)->GetAgentProperties()->RemoveKey(key);
            Find(agent)->GetRuntimeProperties()->RemoveKey(key);
            SceneSet(agent)->RemoveKey(key);
        }
        EXPECT_EQ(RunChunk(test.mpChunk), "nil") << test.mpChunk;
        EXPECT_EQ(SceneSet("statue")->HasKey(key, false), test.mbInScene) << test.mpChunk;
        EXPECT_EQ(OwnHas("statue", key), test.mbInOwn) << test.mpChunk;
        EXPECT_FALSE(SceneSet("lamp")->HasKey(key, false)) << test.mpChunk;
        EXPECT_FALSE(OwnHas("lamp", key)) << test.mpChunk;
    }
    // With no materials the map written is empty.
    RunChunk("ShaderSetLightGroup('statue', 'Harbour')");
    const Map<Symbol, Symbol>* groups = SceneSet("statue")->GetKeyValue<Map<Symbol, Symbol>>(key, false);
    ASSERT_NE(groups, nullptr);
    EXPECT_TRUE(groups->empty());
}

// With materials on the statue's mesh: every material's name maps to the group, entries of
// other names are kept; hiding a texture one material uses leaves that material out of the
// draw, the other drawn.
TEST_F(ScriptShaderFunctions, TheMeshsMaterialsTakeTheGroupAndHideWithTheirTexture) {
    RenderObject_Mesh* mesh = Statue();
    mesh->PrepareToDraw();  // nothing to prepare: the materials below stay
    K3MaterialData wallData;
    K3MaterialTexture wall;
    wall.mName = Symbol("Diffuse");
    wall.mTextureName = Symbol("wall.d3dtx");
    wall.mTextureNameWithoutExtension = Symbol("wall");
    wallData.mCompiledData[0].mTextures.AddElement(wall);
    for (const char* name : {"stone.prop", "moss.prop"}) {
        mesh->mMaterials.push_back(std::make_unique<K3MaterialInstance>());
        mesh->mMaterials.back()->mName = Symbol(name);
        mesh->mMaterials.back()->mVariant = 0;
    }
    mesh->mMaterials[0]->mpMaterialData = &wallData;

    const Symbol key("Render Lighting Groups");
    Map<Symbol, Symbol> before;
    before[Symbol("gold.prop")] = Symbol("Vault");
    SceneSet("statue")->SetKeyValue(key, before);
    RunChunk("ShaderSetLightGroup('statue', 'Harbour')");
    const Map<Symbol, Symbol>* groups = SceneSet("statue")->GetKeyValue<Map<Symbol, Symbol>>(key, false);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->size(), 3u);
    for (const char* name : {"stone.prop", "moss.prop"}) {
        const auto found = groups->find(Symbol(name));
        ASSERT_NE(found, groups->end()) << name;
        EXPECT_EQ(found->second, Symbol("Harbour")) << name;
    }
    EXPECT_EQ(groups->find(Symbol("gold.prop"))->second, Symbol("Vault"));

    RunChunk("ShaderHideTexture('statue', 'wall.d3dtx', true)");
    EXPECT_TRUE(mesh->mMaterials[0]->mbHiddenByTexture);
    EXPECT_FALSE(mesh->mMaterials[1]->mbHiddenByTexture);
    RunChunk("ShaderHideTexture('statue', 'wall', false)");
    EXPECT_FALSE(mesh->mMaterials[0]->mbHiddenByTexture);
    mesh->mMaterials[0]->mpMaterialData = nullptr;
    mesh->mMaterials.clear();
}

// Texture replacement goes to the mesh render object: by the old texture's resource name,
// for slot 0, and all dropped by the restore; a replacement that does not load changes nothing.
TEST_F(ScriptShaderFunctions, TextureOverridesReachTheMesh) {
    RenderObject_Mesh* statue = Statue();
    struct Case {
        const char* mpChunk;
        size_t mByName;
        size_t mByType;
    };
    const Case cases[] = {
        {"ShaderSwapTexture('statue', 'wall', 'missing')", 0, 0},
        {"ShaderSwapTexture('statue', 'wall', 'brick')", 1, 0},
        {"ShaderOverrideTexture('statue', 'floor.d3dtx', 'brick.d3dtx')", 2, 0},
        {"ShaderOverrideAllTextures('statue', 'missing') ShaderOverrideAllTextures('lamp', 'brick')", 2, 0},
        {"ShaderOverrideAllTextures('statue', 'brick')", 2, 1},
        {"ShaderRestoreAllTextures('lamp') ShaderRestoreAllTextures()", 2, 1},
        {"ShaderRestoreAllTextures('statue')", 0, 0},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(RunChunk(test.mpChunk), "nil") << test.mpChunk;
        EXPECT_EQ(statue->mTextureOverridesByName.size(), test.mByName) << test.mpChunk;
        EXPECT_EQ(statue->mTextureOverridesByType.size(), test.mByType) << test.mpChunk;
        if (test.mByName > 0) {
            auto found = statue->mTextureOverridesByName.find(Symbol("wall.d3dtx"));
            ASSERT_TRUE(found != statue->mTextureOverridesByName.end()) << test.mpChunk;
            EXPECT_EQ(found->second.GetObject(), mBrick.GetObject()) << test.mpChunk;
        }
    }
}

// The constant alpha is written only for an agent with a mesh; the functions kept for other
// platforms answer as their rows say and read their arguments without failing.
TEST_F(ScriptShaderFunctions, AlphaAndTheFunctionsKeptForOtherPlatforms) {
    const Symbol key("Render Constant Alpha");
    RunChunk("ShaderSetAlphaBuffer('statue', 0.5) ShaderSetAlphaBuffer('lamp', 0.5) ShaderSetAlphaBuffer()");
    const float* alpha = Find("statue")->GetAgentProperties()->GetKeyValue<float>(key, true);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(*alpha, 0.5f);
    EXPECT_FALSE(Find("lamp")->GetAgentProperties()->HasKey(key, true));
    struct Case {
        const char* mpChunk;
        const char* mpResult;
    };
    const Case cases[] = {
        {"return ShaderGetAverageAlphaBuffer('statue')", "1"},
        {"return ShaderGetAverageAlphaBuffer()", "1"},
        {"return ShaderAdjustAlphaBuffer('statue', 0.2)", "nil"},
        {"return ShaderSetRenderScale('statue', 'wall', Vector(1, 2, 3))", "nil"},
        {"return ShaderSetToonOutlineColor('statue', 'wall', Color(1, 0, 0, 1))", "nil"},
        {"return ShaderSetToonOutlineColor('statue', 'wall', 'red')", "nil"},
        {"return ShaderOverrideAllToonOutlineColors('statue', {})", "nil"},
        {"return ShaderRestoreAllToonOutlineColorsFromTable('statue')", "nil"},
        {"return ShaderOverrideLightMapTexture('statue', 'a', 'b')", "nil"},
        {"return ShaderOverrideLightMapTextures('statue', 'a', 'b', true)", "nil"},
        {"return ShaderOverrideLightMapTexturesInScene('studio')", "nil"},
        {"return ShaderRestoreAllTexturesFromTable({})", "nil"},
        {"return DbgSceneDumpLightInfo()", "nil"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(RunChunk(test.mpChunk), test.mpResult) << test.mpChunk;
    EXPECT_EQ(Statue()->mTextureOverridesByName.size(), 0u);
}

void PutWord(std::vector<uint8_t>& bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(word >> (8 * i)));
}

// A plain container around a package of two shaders and one single-pass program of each of
// `types` (features, material key and quality 0), word by word in the stored layout.
std::vector<uint8_t> ShaderListPackage(const std::vector<uint32_t>& types) {
    std::vector<uint8_t> table;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t words[7] = {i, 1u << i, 0, 0, i == 0 ? 0x8000u : 0, 0, 16};  // offset patched below
        for (uint32_t word : words)
            PutWord(table, word);
    }
    for (uint32_t type : types) {
        const uint32_t words[] = {type, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 4, 5, 6, 0, 1, 0xFFFFFFFF};
        for (uint32_t word : words)
            PutWord(table, word);
    }
    const uint32_t tableEnd = uint32_t(20 + table.size());
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t offset = tableEnd + 16 * i;
        std::memcpy(&table[28 * i + 20], &offset, 4);
    }
    std::vector<uint8_t> content;
    for (uint32_t word : {kK3EffectPackageMagic, uint32_t(EffectCacheVersion()), uint32_t(types.size()), 2u, tableEnd})
        PutWord(content, word);
    content.insert(content.end(), table.begin(), table.end());
    content.resize(content.size() + 32, 0);
    std::vector<uint8_t> container;
    for (uint32_t word : {0x4B56434Eu, uint32_t(content.size()), 0u})
        PutWord(container, word);
    container.insert(container.end(), content.begin(), content.end());
    return container;
}

// The listing names the programs whose full names match the filter in any case; without the
// effect cache nothing is printed.
TEST(ScriptShaderListing, ProgramsAreListedByWildcardFilter) {
    ScriptApi_Register();
    ScopedScriptState state;
    {
        ConsoleCapture console;
        RunChunk("DbgListShaders('*glow*')");
        EXPECT_FALSE(console.Contains("Cache Status:"));
    }
    K3EffectTypes::Build();
    K3EffectParameterTables::Initialize();
    K3EffectCache::Initialize();
    std::vector<uint8_t> package = ShaderListPackage({3, 11});  // SceneSimple, SceneGlow
    ASSERT_TRUE(K3EffectCache::LoadPackage(
        DataStreamBuffer::CreateNamed(Symbol("listing.k3fxpack"), package.data(), package.size())));
    struct Case {
        const char* mpChunk;
        const char* mpFilterLine;
        bool mbSimple;
        bool mbGlow;
    };
    const Case cases[] = {
        {"DbgListShaders('*glow*')", "Using filter: *glow*", false, true},
        {"DbgListShaders('*GLOW*')", "Using filter: *GLOW*", false, true},
        {"DbgListShaders('glow')", "Using filter: glow", false, false},  // the whole name must match
        {"DbgListShaders()", "Using filter:", true, true},
        {"DbgListShaders('Scene?imple*')", "Using filter: Scene?imple*", true, false},
    };
    for (const Case& test : cases) {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk(test.mpChunk), "nil") << test.mpChunk;
        EXPECT_TRUE(console.Contains("Cache Status:")) << test.mpChunk;
        EXPECT_TRUE(console.Contains(test.mpFilterLine)) << test.mpChunk;
        EXPECT_EQ(console.Contains("\tSceneSimple"), test.mbSimple) << test.mpChunk;
        EXPECT_EQ(console.Contains("\tSceneGlow"), test.mbGlow) << test.mpChunk;
    }
    K3EffectCache::Shutdown();
}

}  // namespace
