// The demo's meshes, materials and texture, built by the game-data tool's sources and read from
// a game folder through the engine's readers, go through the mesh preparation whole: every
// batch keeps its material (with its compiled data) and its texture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "GameData/MaterialSource.h"
#include "GameData/MeshSource.h"
#include "GameData/OverlaySource.h"
#include "render/lighting/modules/LightModulesTestSupport.h"
#include "render/lighting/EnumK3LightEnvGroup.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/texture/RenderTexture.h"

namespace demo_mesh_preparation_test {

namespace {

std::string GameSource(const std::string& file) {
    std::ifstream in(std::string(PLAYHOST_GAME_DATA_SOURCES) + "/" + file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DemoMeshPreparation : public LightModuleGame {
protected:
    void SetUp() override {
        LightModuleGame::SetUp();
        for (const char* material : {"lighthouse", "lighthouse_roof", "quay", "crab", "monitor"}) {
            PropertySet set;
            std::string error;
            ASSERT_TRUE(BuildMaterialFromText(GameSource(std::string(material) + ".material.txt"), material, set, &error))
                << material << ": " << error;
            WriteObject(set, std::string(material) + ".prop");
        }
        K3Texture texture;
        std::string error;
        ASSERT_TRUE(BuildTextureFromPng(std::string(PLAYHOST_GAME_DATA_SOURCES) + "/lighthouse_checker.png",
                                        "lighthouse_checker.d3dtx", texture, &error))
            << error;
        WriteObject(texture, "lighthouse_checker.d3dtx");
        const std::string skeleton = GameSource("crab.skl.json");
        for (const char* name : {"lighthouse", "quay", "crab", "monitor"}) {
            D3DMesh mesh;
            ASSERT_TRUE(BuildMeshFromJson(GameSource(std::string(name) + ".mesh.json"), std::string(name) + ".d3dmesh",
                                          &skeleton, mesh, &error))
                << name << ": " << error;
            WriteObject(mesh, std::string(name) + ".d3dmesh");
        }
        Scene harbour;
        for (const char* agent : {"lighthouse", "quay", "crab", "monitor"})
            AddRecord(harbour, agent, {});
        Open(harbour, "harbour");
        mpScene = Opened("harbour");
        ASSERT_NE(mpScene, nullptr);
    }

    template <class T>
    void WriteObject(T& object, const std::string& file) {
        const layouttest::StreamImage image = layouttest::WriteImage(object);
        WriteBytes(file, image.With(image.mMain));
    }

    // A mesh object on `agent` showing the mesh file `mesh`, prepared.
    RenderObject_Mesh* Prepared(const char* agent, const char* mesh) {
        auto* object = new RenderObject_Mesh(mpScene);
        Find(agent)->GetNode()->AddObjData(object, Symbol());
        object->SetAgent(Ptr<Agent>(Find(agent)));
        Handle<D3DMesh> handle;
        handle.SetObject(ResourceAddress(Symbol(mesh)), GetTypeDescription<D3DMesh>());
        Set(agent, "D3D Mesh", handle);
        object->mTechniqueLevel = 3;
        object->PrepareToDraw();
        return object;
    }

    Scene* mpScene = nullptr;
};

}  // namespace

TEST_F(DemoMeshPreparation, EveryBatchKeepsItsMaterialAndTexture) {
    struct Case {
        const char* mpAgent;
        const char* mpMesh;
        size_t mMaterials;
        int32_t mTextures;
    };
    const Case cases[] = {
        {"lighthouse", "lighthouse.d3dmesh", 2, 1},
        {"quay", "quay.d3dmesh", 1, 0},
        {"crab", "crab.d3dmesh", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpMesh);
        RenderObject_Mesh* object = Prepared(c.mpAgent, c.mpMesh);
        ASSERT_EQ(object->mMeshInstanceList.GetSize(), 1);
        const auto& instance = object->mMeshInstanceList[0];
        EXPECT_TRUE(instance.mbInitialized);
        ASSERT_EQ(object->mMaterials.size(), c.mMaterials);
        for (const auto& material : object->mMaterials)
            EXPECT_NE(material->mpMaterialData, nullptr) << material->mName.AsCString();
        ASSERT_EQ(object->mTextureInstances.GetSize(), c.mTextures);
        for (const auto& texture : object->mTextureInstances)
            EXPECT_NE(texture.mhTexture.GetObject(), nullptr);
        ASSERT_EQ(instance.mLODs.GetSize(), 1);
        const D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        ASSERT_NE(mesh, nullptr);
        const auto& sets = instance.mLODs[0].mTriangleSets[0];
        ASSERT_EQ(sets.GetSize(), mesh->mMeshData.mLODs[0].mBatches[0].GetSize());
        for (int32_t b = 0; b < sets.GetSize(); ++b)
            EXPECT_FALSE(sets[b].mbLeftOut) << "batch " << b;
        // The mesh's bounds reach the object.
        EXPECT_EQ(object->mBoundingBox.mMax, mesh->mMeshData.mBoundingBox.mMax);
    }
}

// A material's per-object keys are those the mesh's own set gives it, under the mesh's material
// name ("monitor", not the set's file name): naming a camera in "monitor - Render Camera" makes
// the screen's render texture, in the monitor's scene.
TEST_F(DemoMeshPreparation, AMaterialAnswersTheKeysItsMeshNames) {
    RenderObject_Mesh* object = Prepared("monitor", "monitor.d3dmesh");
    ASSERT_EQ(object->mMaterials.size(), 1u);
    const K3MaterialInstance& material = *object->mMaterials[0];
    EXPECT_EQ(material.mName, Symbol("monitor"));
    EXPECT_EQ(material.mpRenderTexture, nullptr);
    Set("monitor", "monitor - Render Camera", Symbol("monitor_cam"));
    ASSERT_NE(material.mpRenderTexture, nullptr);
    EXPECT_EQ(material.mpRenderTexture->mCameraName, Symbol("monitor_cam"));
    EXPECT_EQ(RenderTexture::GetFirst(mpScene), material.mpRenderTexture);
}

// A material's "<name> - LightEnv Group" key tells its mesh, which sets its lighting up again
// before the next draw.
TEST_F(DemoMeshPreparation, AMaterialsLightEnvGroupPreparesItsMeshAgain) {
    RenderObject_Mesh* object = Prepared("quay", "quay.d3dmesh");
    ASSERT_EQ(object->mMaterials.size(), 1u);
    ASSERT_TRUE(object->mbPreparedToDraw);
    EnumK3LightEnvGroup group;
    group.mVal = 2;
    ASSERT_EQ(object->mMaterials[0]->mName, Symbol("quay"));
    Set("quay", "quay - LightEnv Group", group);
    EXPECT_FALSE(object->mbPreparedToDraw);
}

}  // namespace demo_mesh_preparation_test
