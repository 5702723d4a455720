// The mesh render object's preparation on an agent of an open scene: distinct meshes and their
// instances, shared material and texture instances, batches left out for a missing material or
// texture, batch parameters and bounds, environment-light entries, reloads and lightmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/lighting/modules/LightModulesTestSupport.h"
#include "render/material/MaterialTestSupport.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/data/K3MeshRecords.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/ContainerDescriptions.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/material/K3MaterialData.h"
#include "app/prefs/ModulePropertySets.h"

namespace mesh_preparation_test {

namespace {

// All three draw numbers derive from `start`, so a wrong one shows which batch it came from: start
// 4 gives start index 4, 5 primitives and adjacency start 6. The material and texture values index
// the mesh's own arrays, with -1 for none, and only the first texture slot is set.
void AddPrepBatch(K3MeshLOD& lod, int list, int32_t material, int32_t texture, uint32_t start) {
    K3MeshBatch* batch = lod.mBatches[list].AddElement();
    batch->mMaterialIndex = material;
    batch->mTextureIndices.mIndex[0] = texture;
    batch->mStartIndex = start;
    batch->mNumPrimitives = start + 1;
    batch->mAdjacencyStartIndex = start + 2;
}

// Only names the material. Nothing is created under that name, so a test that needs the material
// to set up must attach one to a set of the same name itself. The order of the calls gives the
// indices that AddPrepBatch takes.
void AddPrepMaterial(K3MeshData& data, const char* name) {
    K3MeshMaterial* material = data.mMaterials.AddElement();
    material->mhMaterial.SetObject(Symbol(name));
}

// As with materials, the handle is only named; the texture resolves only if a test has put one in
// the cache.
void AddPrepTexture(K3MeshData& data, int32_t type, const char* name, float area) {
    K3MeshTexture* texture = data.mTextures.AddElement();
    texture->mTextureType = type;
    texture->mhTexture.SetObject(Symbol(name));
    texture->mMaxObjAreaPerUVArea = area;
}

// A mesh named `name` with one level of detail, key base `name`, and the box (0..extent).
D3DMesh* PrepMesh(const char* name, float extent) {
    // The tests keep this raw pointer after CachedMesh has registered the mesh, so that they can
    // call ReleaseData on it later.
    auto* mesh = new D3DMesh;
    mesh->mName = name;
    // Visibility keys start with this base, as in "mast.d3dmesh - Visible".
    mesh->mMeshData.mPropertyKeyBase = Symbol(name);
    mesh->mMeshData.mBoundingBox.mMax = Vector3(extent, extent, extent);
    mesh->mMeshData.mBoundingSphere.mRadius = extent;
    mesh->mMeshData.mLODs.AddElement();
    return mesh;
}

// Registers the mesh under its own name, which is what lets handles to it resolve. Fill the mesh
// before this call where a test depends on its content.
Handle<D3DMesh> CachedMesh(D3DMesh* mesh) {
    return Handle<D3DMesh>(HandleObjectCache::Get()->AddGeneratedObject(mesh, GetTypeDescription<D3DMesh>(),
                                                                         Symbol(mesh->mName), false));
}

// Opens a scene with two agents and puts a mesh object on "crate", which inherits nothing.
// "barrel" inherits the flagged "deck.prop" and gets no mesh object here; the tests that need a
// flagged parent set add one themselves.
class MeshPreparation : public LightModuleGame {
protected:
    void SetUp() override {
        // The base set-up comes first because it makes the handle object cache in which the sets
        // and meshes below are registered.
        LightModuleGame::SetUp();
        // "deck.prop" is flagged as the scene-properties set of the agents inheriting it.
        CachedSet("deck.prop").mPropertyFlags.Set(0x1);
        Scene harbour;
        AddRecord(harbour, "crate", {});
        AddRecord(harbour, "barrel", {"deck.prop"});
        Open(harbour, "harbour");
        mpScene = Opened("harbour");
        // A fatal failure here keeps the test body from running, so the tests can use mpScene and
        // mpMesh without checking them.
        ASSERT_NE(mpScene, nullptr);
        mpMesh = new RenderObject_Mesh(mpScene);
        // Both steps are needed to tie the object to the agent: it becomes data of the agent's
        // node, then learns which agent it draws. The tests on "barrel" repeat the same pair.
        Find("crate")->GetNode()->AddObjData(mpMesh, Symbol());
        mpMesh->SetAgent(Ptr<Agent>(Find("crate")));
    }

    Scene* mpScene = nullptr;
    RenderObject_Mesh* mpMesh = nullptr;
};

}  // namespace

// Four handles are given: hull in "D3D Mesh", then a missing mesh, mast and hull again in the
// list. Two instances must come out, with the single mesh ahead of the list's.
TEST_F(MeshPreparation, DistinctMeshesGiveOneInstanceEachAndSurviveAnUnchangedPreparation) {
    D3DMesh* hull = PrepMesh("hull.d3dmesh", 2.0f);
    D3DMesh* mast = PrepMesh("mast.d3dmesh", 5.0f);
    const Handle<D3DMesh> hHull = CachedMesh(hull);
    const Handle<D3DMesh> hMast = CachedMesh(mast);
    Handle<D3DMesh> missing;
    // No mesh is ever cached under this name, so the handle cannot resolve and must be passed over
    // without taking an instance slot.
    missing.SetObject(Symbol("gone.d3dmesh"));
    DCArray<Handle<D3DMesh>> list;
    list.AddElement(missing);
    list.AddElement(hMast);
    list.AddElement(hHull);
    Set("crate", "D3D Mesh", hHull);
    Set("crate", "D3D Mesh List", list);
    mpMesh->PrepareToDraw();
    ASSERT_EQ(mpMesh->mMeshInstanceList.GetSize(), 2);
    EXPECT_EQ(mpMesh->mMeshInstanceList[0].mhD3DMesh, hHull);
    EXPECT_EQ(mpMesh->mMeshInstanceList[1].mhD3DMesh, hMast);
    EXPECT_TRUE(mpMesh->mMeshInstanceList[1].mbInitialized);
    // The count goes up when instances are rebuilt, not with each PrepareToDraw call; the later
    // checks rely on that difference.
    EXPECT_EQ(mpMesh->mPreparationCount, 1);
    // The object's box encloses both meshes, so mast's extent of 5 wins over hull's 2.
    EXPECT_EQ(mpMesh->mBoundingBox.mMax, Vector3(5.0f, 5.0f, 5.0f));

    // The per-mesh visibility key reaches its instance.
    Set("crate", "mast.d3dmesh - Visible", false);
    // No PrepareToDraw lies between the Set and this check: the change must reach the existing
    // instance at once, and only the one whose key base matches.
    EXPECT_FALSE(mpMesh->mMeshInstanceList[1].mbVisible);
    EXPECT_TRUE(mpMesh->mMeshInstanceList[0].mbVisible);

    // The same meshes again: instances kept, the light entries rebuilt.
    mpMesh->InvalidateMeshes();
    mpMesh->PrepareToDraw();
    // The meshes found are again hull and mast, so the count stays at 1. The single light entry is
    // there although neither mesh has a material.
    EXPECT_EQ(mpMesh->mPreparationCount, 1);
    EXPECT_EQ(mpMesh->mLightEnvGroups.size(), 1u);
    // Another mesh set: rebuilt.
    Set("crate", "D3D Mesh List", DCArray<Handle<D3DMesh>>());
    // InvalidateMeshes is not called this time; changing the list property is enough for the next
    // preparation to look at the meshes again. Only hull, from "D3D Mesh", is left.
    mpMesh->PrepareToDraw();
    EXPECT_EQ(mpMesh->mPreparationCount, 2);
    ASSERT_EQ(mpMesh->mMeshInstanceList.GetSize(), 1);
    // The old instance's key is no longer bound.
    Set("crate", "mast.d3dmesh - Visible", true);
    EXPECT_EQ(mpMesh->mMeshInstanceList[0].mhD3DMesh, hHull);
}

// Materials are shared by name, textures by name and type together. None of the named materials or
// textures is in the cache, so instances are made from the names alone.
TEST_F(MeshPreparation, SharedMaterialsAndTexturesGiveOneInstanceEach) {
    D3DMesh* hull = PrepMesh("hull.d3dmesh", 1.0f);
    AddPrepMaterial(hull->mMeshData, "paint.prop");
    AddPrepMaterial(hull->mMeshData, "tar.prop");
    AddPrepTexture(hull->mMeshData, 1, "plank.d3dtx", 0.5f);
    D3DMesh* mast = PrepMesh("mast.d3dmesh", 1.0f);
    AddPrepMaterial(mast->mMeshData, "paint.prop");
    AddPrepTexture(mast->mMeshData, 1, "plank.d3dtx", 3.0f);
    AddPrepTexture(mast->mMeshData, 2, "plank.d3dtx", 1.0f);  // another type: its own instance
    DCArray<Handle<D3DMesh>> list;
    list.AddElement(CachedMesh(hull));
    list.AddElement(CachedMesh(mast));
    Set("crate", "D3D Mesh List", list);
    mpMesh->PrepareToDraw();
    // Three material entries give two instances. Hull's paint and tar become 0 and 1; mast's paint
    // finds 0 again, so its index list is {0}.
    ASSERT_EQ(mpMesh->mMaterials.size(), 2u);
    EXPECT_EQ(mpMesh->mMaterials[0]->mName, Symbol("paint.prop"));
    EXPECT_EQ(mpMesh->mMaterials[0]->mpOwner, mpMesh);
    const auto& first = mpMesh->mMeshInstanceList[0];
    const auto& second = mpMesh->mMeshInstanceList[1];
    EXPECT_EQ(std::vector<int>(first.mMaterialIndices.begin(), first.mMaterialIndices.end()), (std::vector<int>{0, 1}));
    EXPECT_EQ(std::vector<int>(second.mMaterialIndices.begin(), second.mMaterialIndices.end()), (std::vector<int>{0}));
    ASSERT_EQ(mpMesh->mTextureInstances.GetSize(), 2);
    // Hull asks for 0.5 and mast for 3.0 on the same type 1 texture, and the shared instance keeps
    // 3.0. The type 2 entry becomes instance 1, hence mast's indices {0, 1}.
    EXPECT_EQ(mpMesh->mTextureInstances[0].mMaxObjAreaPerUVArea, 3.0f);  // the larger area kept
    EXPECT_EQ(std::vector<int>(second.mTextureInstanceIndices.begin(), second.mTextureInstanceIndices.end()),
              (std::vector<int>{0, 1}));
}

// A material that cannot be set up or a texture that cannot be had leaves its batch out; the
// other batches and the mesh stay.
TEST_F(MeshPreparation, AFailedMaterialOrTextureLeavesOnlyItsBatchOut) {
    // Four batches in two lists cover each outcome: a failed material, a texture that loads, a
    // texture that fails, and a batch with neither, which has nothing that could fail.
    D3DMesh* hull = PrepMesh("hull.d3dmesh", 1.0f);
    K3MeshData& data = hull->mMeshData;
    // An empty texture is enough, since the preparation only needs the handle to resolve.
    // "missing.d3dtx" is deliberately not registered.
    HandleObjectCache::Get()->AddGeneratedObject(new K3Texture, GetTypeDescription<K3Texture>(), Symbol("plank.d3dtx"),
                                                 false);
    AddPrepMaterial(data, "missing.prop");
    AddPrepTexture(data, 1, "plank.d3dtx", 1.0f);
    AddPrepTexture(data, 1, "missing.d3dtx", 1.0f);
    AddPrepBatch(data.mLODs[0], 0, 0, -1, 0);   // the missing material
    AddPrepBatch(data.mLODs[0], 0, -1, 0, 10);  // the loaded texture
    AddPrepBatch(data.mLODs[0], 0, -1, 1, 20);  // the missing texture
    AddPrepBatch(data.mLODs[0], 1, -1, -1, 30);
    Set("crate", "D3D Mesh", CachedMesh(hull));
    mpMesh->PrepareToDraw();
    ASSERT_EQ(mpMesh->mMeshInstanceList.GetSize(), 1);
    const auto& lod = mpMesh->mMeshInstanceList[0].mLODs[0];
    // Left-out batches keep their triangle set and are only marked. The sets therefore stay index
    // for index with the mesh's batches, which the checks below depend on.
    ASSERT_EQ(lod.mTriangleSets[0].GetSize(), 3);
    EXPECT_TRUE(lod.mTriangleSets[0][0].mbLeftOut);
    EXPECT_FALSE(lod.mTriangleSets[0][1].mbLeftOut);
    EXPECT_TRUE(lod.mTriangleSets[0][2].mbLeftOut);
    EXPECT_FALSE(lod.mTriangleSets[1][0].mbLeftOut);
}

// A material that sets up keeps its batch; refreshing sets it up again and rebuilds the
// material parameters (their block dirty bits set anew).
TEST_F(MeshPreparation, MaterialsThatSetUpKeepTheirBatchesAndRefresh) {
    // Only "paint.prop" gets material data; "missing.prop" stays a bare name and so fails to set
    // up.
    materialtest::AttachMaterial(materialtest::MakeSet("paint.prop"), K3MaterialData());
    D3DMesh* hull = PrepMesh("hull.d3dmesh", 1.0f);
    AddPrepMaterial(hull->mMeshData, "paint.prop");
    AddPrepMaterial(hull->mMeshData, "missing.prop");
    AddPrepBatch(hull->mMeshData.mLODs[0], 0, 0, -1, 0);
    AddPrepBatch(hull->mMeshData.mLODs[0], 0, 1, -1, 5);
    Set("crate", "D3D Mesh", CachedMesh(hull));
    // Set before the preparation, because materials choose their variant from the technique level
    // while they are being set up.
    mpMesh->mTechniqueLevel = 0;
    mpMesh->PrepareToDraw();
    ASSERT_EQ(mpMesh->mMaterials.size(), 2u);
    ASSERT_NE(mpMesh->mMaterials[0]->mpMaterialData, nullptr);
    EXPECT_EQ(mpMesh->mMaterials[0]->mVariant, 0);  // technique level 0: variant 0
    // A material that failed keeps its place in the list with null data, so the indices of the
    // others hold. Code that walks mMaterials must expect the null.
    EXPECT_EQ(mpMesh->mMaterials[1]->mpMaterialData, nullptr);
    // This reference is used again after RefreshMaterials, so the refresh must work on the
    // existing instances and not rebuild them.
    const auto& sets = mpMesh->mMeshInstanceList[0].mLODs[0].mTriangleSets[0];
    EXPECT_FALSE(sets[0].mbLeftOut);
    EXPECT_TRUE(sets[1].mbLeftOut);

    // The eight bits 13 to 20 are cleared by hand first; otherwise the check after the refresh
    // could pass on bits left from the preparation.
    mpMesh->mMaterials[0]->mFlags &= ~0x1FE000u;
    mpMesh->mTechniqueLevel = 2;
    mpMesh->RefreshMaterials(nullptr, true);
    // Level 2 picks variant 1 where level 0 picked variant 0, so the refresh really chose again.
    EXPECT_EQ(mpMesh->mMaterials[0]->mVariant, 1);
    EXPECT_EQ(mpMesh->mMaterials[0]->mFlags & 0x1FE000u, 0x1FE000u);
    // Refreshing does not bring back a batch whose material still has no data.
    EXPECT_TRUE(sets[1].mbLeftOut);
}

// Materials already built hear of a fade at once: "Render Constant Alpha" below 1 (times its
// multiplier) switches their alpha variant on and asks for their blend mode again, 1 or more
// switches it off; "Render Material Time" runs their pre-shaders again.
TEST_F(MeshPreparation, BuiltMaterialsFollowTheFadeAndTheMaterialTime) {
    materialtest::AttachMaterial(materialtest::MakeSet("paint.prop"), K3MaterialData());
    D3DMesh* hull = PrepMesh("hull.d3dmesh", 1.0f);
    AddPrepMaterial(hull->mMeshData, "paint.prop");
    AddPrepBatch(hull->mMeshData.mLODs[0], 0, 0, -1, 0);
    Set("crate", "D3D Mesh", CachedMesh(hull));
    mpMesh->PrepareToDraw();
    ASSERT_EQ(mpMesh->mMaterials.size(), 1u);
    // The reference stays valid because nothing below prepares the mesh again; each change has to
    // reach this same instance.
    K3MaterialInstance& material = *mpMesh->mMaterials[0];
    ASSERT_NE(material.mpMaterialData, nullptr);
    constexpr uint32_t kAlpha = K3MaterialInstance::eAlphaVariant;
    constexpr uint32_t kBlendMode = K3MaterialInstance::eBlendModeChanged;
    constexpr uint32_t kPreShaders = K3MaterialInstance::ePreShaderInputsChanged;
    // A step sets one key and then gives the expected alpha variant state and whether a new blend
    // mode was asked for.
    struct Step {
        const char* mKey;
        float mValue;
        bool mbAlpha;
        bool mbChanged;
    };
    // The steps build on each other, since both keys keep their values. The third gives 0.5 x 1.5
    // = 0.75, so alpha is on again. In the fourth, -1 means no constant alpha: the product is
    // below 1, yet the variant goes off. The last leaves it off, so no blend mode change is asked
    // for.
    const Step steps[] = {
        {"Render Constant Alpha", 0.5f, true, true},
        {"Render Constant Alpha Multiply", 2.0f, false, true},  // 0.5 x 2 = 1: opaque
        {"Render Constant Alpha Multiply", 1.5f, true, true},
        {"Render Constant Alpha", -1.0f, false, true},
        {"Render Constant Alpha Multiply", 1.0f, false, false},  // no constant alpha: still off
    };
    for (const Step& step : steps) {
        // Cleared before the Set so that the bit seen afterwards can only come from this step. The
        // alpha bit is left alone because it carries state from step to step.
        material.mFlags &= ~kBlendMode;
        Set("crate", step.mKey, step.mValue);
        EXPECT_EQ((material.mFlags & kAlpha) != 0, step.mbAlpha) << step.mKey << " " << step.mValue;
        EXPECT_EQ((material.mFlags & kBlendMode) != 0, step.mbChanged) << step.mKey << " " << step.mValue;
    }
    material.mFlags &= ~kPreShaders;
    Set("crate", "Render Material Time", 2.5f);
    EXPECT_NE(material.mFlags & kPreShaders, 0u);
    // Cleared a second time, so that setting the same 2.5 again shows whether equal values are
    // filtered out.
    material.mFlags &= ~kPreShaders;
    Set("crate", "Render Material Time", 2.5f);  // unchanged: nothing asked
    EXPECT_EQ(material.mFlags & kPreShaders, 0u);
}

// A texture's "- Visible" key (by its name without extension, or by the texture's own name)
// leaves out the materials that use it: read when they are set up, and again on request;
// a texture without a key, or another texture's key, hides nothing.
TEST_F(MeshPreparation, AHiddenTextureLeavesItsMaterialsOutOfTheDraw) {
    K3MaterialData withTexture;
    // Every variant gets the texture, so the result does not depend on which one the technique
    // level selects.
    for (K3MaterialCompiledData& variant : withTexture.mCompiledData) {
        K3MaterialTexture texture;
        texture.mName = Symbol("Diffuse");
        texture.mTextureName = Symbol("plank.d3dtx");
        texture.mTextureNameWithoutExtension = Symbol("plank");
        variant.mTextures.AddElement(texture);
    }
    materialtest::AttachMaterial(materialtest::MakeSet("paint.prop"), withTexture);
    // This material has no texture and serves as the control: no visibility key may hide it,
    // whatever the cases below set.
    materialtest::AttachMaterial(materialtest::MakeSet("tar.prop"), K3MaterialData());
    D3DMesh* hull = PrepMesh("hull.d3dmesh", 1.0f);
    AddPrepMaterial(hull->mMeshData, "paint.prop");
    AddPrepMaterial(hull->mMeshData, "tar.prop");
    Set("crate", "plank - Visible", false);  // set before the mesh is prepared
    Set("crate", "D3D Mesh", CachedMesh(hull));
    mpMesh->PrepareToDraw();
    ASSERT_EQ(mpMesh->mMaterials.size(), 2u);
    ASSERT_NE(mpMesh->mMaterials[0]->mpMaterialData, nullptr);
    EXPECT_TRUE(mpMesh->mMaterials[0]->mbHiddenByTexture);
    EXPECT_FALSE(mpMesh->mMaterials[1]->mbHiddenByTexture);

    struct Case {
        const char* mKey;
        bool mbValue;
        bool mbHidden;
    };
    // The keys add up from case to case. Hiding "Diffuse" hides the material while "plank" is
    // already back to true, so one false key of the two is enough; it shows again only once both
    // are true.
    const Case cases[] = {{"plank - Visible", true, false},
                          {"Diffuse - Visible", false, true},
                          {"Diffuse - Visible", true, false},
                          {"rope - Visible", false, false}};
    for (const Case& c : cases) {
        Set("crate", c.mKey, c.mbValue);
        mpMesh->UpdateHiddenTextures();
        EXPECT_EQ(mpMesh->mMaterials[0]->mbHiddenByTexture, c.mbHidden) << c.mKey << c.mbValue;
        EXPECT_FALSE(mpMesh->mMaterials[1]->mbHiddenByTexture) << c.mKey;
    }
}

// One element of kBatchParameterStride words per batch of both lists: index in its list,
// start index, primitive count, adjacency start.
TEST_F(MeshPreparation, BatchParametersAndBounds) {
    // Hull supplies all the batches and the upper bound, mast only the lower bound. Mast has no
    // batches and must add no parameter elements.
    D3DMesh* hull = PrepMesh("hull.d3dmesh", 2.0f);
    hull->mMeshData.mFlags = Flags(0x1);
    AddPrepBatch(hull->mMeshData.mLODs[0], 0, -1, -1, 4);
    AddPrepBatch(hull->mMeshData.mLODs[0], 0, -1, -1, 8);
    AddPrepBatch(hull->mMeshData.mLODs[0], 1, -1, -1, 16);
    D3DMesh* mast = PrepMesh("mast.d3dmesh", 1.0f);
    // Mast now spans -3 to 1 in x and hull 0 to 2, so the joint box must take its minimum from one
    // mesh and its maximum from the other.
    mast->mMeshData.mBoundingBox.mMin = Vector3(-3.0f, 0.0f, 0.0f);
    Set("crate", "D3D Mesh", CachedMesh(hull));
    DCArray<Handle<D3DMesh>> list;
    list.AddElement(CachedMesh(mast));
    Set("crate", "D3D Mesh List", list);
    mpMesh->PrepareToDraw();
    const uint32_t stride = RenderObject_Mesh::kBatchParameterStride;
    ASSERT_EQ(mpMesh->mBatchParameters.size(), 3u * stride);
    // The first word restarts with each list: 0 and 1 for the first list's batches, then 0 for the
    // second's. The other three are AddPrepBatch's numbers, so start 8 gives 8, 9, 10.
    const std::vector<uint32_t> expected = {0, 4, 5, 6, 1, 8, 9, 10, 0, 16, 17, 18};
    // Only the first four words of an element are compared; the stride is used to step to the next
    // one, so it may be larger than four.
    for (size_t e = 0; e < 3; ++e)
        for (size_t w = 0; w < 4; ++w)
            EXPECT_EQ(mpMesh->mBatchParameters[e * stride + w], expected[e * 4 + w]) << e << "," << w;
    // The batch element counts across both lists, unlike the index stored in the element: this
    // batch is number 0 in its list but element 2 in the buffer.
    EXPECT_EQ(mpMesh->mMeshInstanceList[0].mLODs[0].mTriangleSets[1][0].mBatchElement, 2);
    EXPECT_EQ(mpMesh->mBoundingBox.mMin, Vector3(-3.0f, 0.0f, 0.0f));
    EXPECT_EQ(mpMesh->mBoundingBox.mMax, Vector3(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(mpMesh->mAnimatedBoundingBox.mMax, Vector3(2.0f, 2.0f, 2.0f));
    EXPECT_NE(mpMesh->mRenderCategory & 0x40000u, 0u);
}

// One object group with the groups of up to four materials, and the groups that should get an
// entry, in ascending order. Materials not listed are given -2 and so ask for nothing.
struct LightGroupCase {
    int32_t mObjectGroup;
    std::vector<int32_t> mMaterialGroups;
    std::vector<int32_t> mExpected;
};

TEST_F(MeshPreparation, EnvironmentLightEntriesFollowObjectAndMaterialGroups) {
    // In the fourth case the object's own group 2 gets an entry though no material follows it,
    // while 16 and 40 lie above 5 and get none. In the last, object group 9 gets none either, so
    // the material following it adds nothing and only the clamped 0 remains.
    const LightGroupCase cases[] = {
        {0, {-1}, {0}},
        {3, {-1, -2}, {3}},           // -1 follows the object, -2 uses none
        {-2, {-1, 7}, {}},            // 7 is clamped into range but only 0-5 get entries
        {2, {5, 16, 1, 40}, {1, 2, 5}},
        {9, {-1, -30}, {0}},          // -30 clamps to 0
    };
    D3DMesh* hull = PrepMesh("hull.d3dmesh", 1.0f);
    // These sets are never created. The material instances exist all the same, and their groups
    // are written directly below.
    for (const char* name : {"a.prop", "b.prop", "c.prop", "d.prop"})
        AddPrepMaterial(hull->mMeshData, name);
    Set("crate", "D3D Mesh", CachedMesh(hull));
    mpMesh->PrepareToDraw();
    ASSERT_EQ(mpMesh->mMaterials.size(), 4u);
    for (const LightGroupCase& c : cases) {
        mpMesh->mEnvLightGroup = RenderObject_Mesh::MakeEnvLightGroup(c.mObjectGroup);
        for (size_t i = 0; i < 4; ++i)
            mpMesh->mMaterials[i]->mLightEnvGroup = i < c.mMaterialGroups.size() ? c.mMaterialGroups[i] : -2;
        // Builds on the same object for every case, so entries and slots of the previous case must
        // be gone afterwards; a stale slot would show up as an extra group.
        mpMesh->BuildLightEnvGroups();
        std::vector<int32_t> groups;
        // A slot holds the group's position in mLightEnvGroups, or a negative value without an
        // entry. Positions follow group order: for {1, 2, 5}, slots 1, 2 and 5 hold 0, 1 and 2.
        for (int32_t g = 0; g < RenderObject_Mesh::kLightEnvGroupSlots; ++g)
            if (mpMesh->mLightEnvGroupSlot[g] >= 0) {
                groups.push_back(g);
                EXPECT_EQ(mpMesh->mLightEnvGroupSlot[g], static_cast<int32_t>(groups.size()) - 1);
            }
        EXPECT_EQ(groups, c.mExpected) << "object group " << c.mObjectGroup;
        ASSERT_EQ(mpMesh->mLightEnvGroups.size(), c.mExpected.size());
        for (const auto& entry : mpMesh->mLightEnvGroups)
            EXPECT_TRUE(entry->IsAttached());
    }
}

TEST_F(MeshPreparation, AReloadedMeshEmptiesItsInstancesAndTheNextPreparationRebuilds) {
    D3DMesh* hull = PrepMesh("hull.d3dmesh", 1.0f);
    AddPrepMaterial(hull->mMeshData, "paint.prop");
    D3DMesh* mast = PrepMesh("mast.d3dmesh", 1.0f);
    Set("crate", "D3D Mesh", CachedMesh(hull));
    DCArray<Handle<D3DMesh>> list;
    list.AddElement(CachedMesh(mast));
    Set("crate", "D3D Mesh List", list);
    mpMesh->PrepareToDraw();
    ASSERT_EQ(mpMesh->mMeshInstanceList.GetSize(), 2);
    // Cleared so that the dirty bits checked below can only come from the release.
    mpMesh->mRenderDirty = 0;
    mast->ReleaseData();  // as a reload does
    EXPECT_FALSE(mpMesh->mbPreparedToDraw);
    // The release alone, with no preparation in between, drops the instance of mast and keeps
    // hull's.
    ASSERT_EQ(mpMesh->mMeshInstanceList.GetSize(), 1);
    EXPECT_EQ(mpMesh->mMeshInstanceList[0].mhD3DMesh.GetObject(), hull);
    // All materials go, even though "paint.prop" belongs to hull, which was not released; the next
    // preparation makes them again.
    EXPECT_TRUE(mpMesh->mMaterials.empty());
    EXPECT_EQ(mpMesh->mRenderDirty & 511u, 511u);
    mpMesh->PrepareToDraw();
    // Mast is still in the cache after ReleaseData, so its handle resolves and it gets an instance
    // again.
    EXPECT_EQ(mpMesh->mMeshInstanceList.GetSize(), 2);
    EXPECT_EQ(mpMesh->mMaterials.size(), 1u);
    EXPECT_EQ(mpMesh->mPreparationCount, 2);
    // A release of a mesh the object does not use changes nothing.
    D3DMesh other;
    // Called directly with a mesh that was never cached or listed, so only the object's own check
    // of its instances can keep it prepared.
    mpMesh->OnMeshChanged(&other);
    EXPECT_TRUE(mpMesh->mbPreparedToDraw);
}

TEST_F(MeshPreparation, LightmapsFollowTheQualityGroupOfTheTechniqueLevel) {
    // Five technique levels map onto three groups: 0 alone, 1 with 2, and 3 with 4.
    EXPECT_EQ(RenderObject_Mesh::LightmapQualityGroup(0), 0);
    EXPECT_EQ(RenderObject_Mesh::LightmapQualityGroup(1), 1);
    EXPECT_EQ(RenderObject_Mesh::LightmapQualityGroup(2), 1);
    EXPECT_EQ(RenderObject_Mesh::LightmapQualityGroup(3), 2);
    EXPECT_EQ(RenderObject_Mesh::LightmapQualityGroup(4), 2);

    // Only the high-quality lightmap is put in the cache. The medium one stays a bare name, which
    // gives the default scale its own check.
    auto* lit = new K3Texture;
    lit->mHDRLightmapScale = 2.5f;
    HandleObjectCache::Get()->AddGeneratedObject(lit, GetTypeDescription<K3Texture>(), Symbol("hull_lm2.d3dtx"), false);
    DCArray<RenderObject_Mesh::SceneLightmapEntry> entries;
    // Each entry is filled before the next is added, so no pointer into the array is used after it
    // has grown.
    RenderObject_Mesh::SceneLightmapEntry* medium = entries.AddElement();
    medium->mMeshName = Symbol("hull.d3dmesh");
    medium->mQualityGroup = 1;
    medium->mhTextures[0].SetObject(Symbol("hull_lm1.d3dtx"));
    RenderObject_Mesh::SceneLightmapEntry* high = entries.AddElement();
    high->mMeshName = Symbol("hull.d3dmesh");
    high->mQualityGroup = 2;
    high->mhTextures[0].SetObject(Symbol("hull_lm2.d3dtx"));
    // Shares group 2 with the entry before it but names another mesh, so hull must not pick it up.
    RenderObject_Mesh::SceneLightmapEntry* other = entries.AddElement();
    other->mMeshName = Symbol("mast.d3dmesh");
    other->mQualityGroup = 2;

    Set("crate", "D3D Mesh", CachedMesh(PrepMesh("hull.d3dmesh", 1.0f)));
    mpMesh->mTechniqueLevel = 1;
    mpMesh->SetSceneLightmapData(entries);  // kept, applied once prepared
    EXPECT_FALSE(mpMesh->mbPreparedToDraw);
    mpMesh->PrepareToDraw();
    // Held across the later calls, which must change this instance in place.
    const auto& instance = mpMesh->mMeshInstanceList[0];
    EXPECT_TRUE(instance.mbHasLightmaps);
    EXPECT_EQ(instance.mhLightmaps[0].GetObjectName(), Symbol("hull_lm1.d3dtx"));
    EXPECT_EQ(instance.mLightmapScale, 6.0f);  // not loaded: the default scale

    mpMesh->mTechniqueLevel = 3;
    // Level 3 falls into group 2, so the second entry applies now. Its texture is loaded, and the
    // scale comes from it instead of the default.
    mpMesh->SetSceneLightmapData(entries);
    EXPECT_EQ(instance.mhLightmaps[0].GetObjectName(), Symbol("hull_lm2.d3dtx"));
    EXPECT_EQ(instance.mLightmapScale, 2.5f);

    // Data without an entry for the mesh takes the earlier lightmaps away, handles included.
    mpMesh->SetSceneLightmapData(DCArray<RenderObject_Mesh::SceneLightmapEntry>());
    EXPECT_FALSE(instance.mbHasLightmaps);
    EXPECT_TRUE(instance.mhLightmaps[0].GetObjectName().IsEmpty());
}

// The mesh's property set becomes a parent of the flagged set found above the agent's set, and
// leaves it with the instance.
TEST_F(MeshPreparation, MeshPropertiesJoinTheScenePropertySet) {
    // "barrel" is used because it inherits "deck.prop", which the fixture flagged; "crate" serves
    // for the other case at the end.
    auto* barrel = new RenderObject_Mesh(mpScene);
    Find("barrel")->GetNode()->AddObjData(barrel, Symbol());
    barrel->SetAgent(Ptr<Agent>(Find("barrel")));
    CachedSet("hoop props");
    D3DMesh* mesh = PrepMesh("hoop.d3dmesh", 1.0f);
    mesh->mhMeshProperties = SetHandle("hoop props");
    Set("barrel", "D3D Mesh", CachedMesh(mesh));
    barrel->PrepareToDraw();
    ASSERT_EQ(barrel->mMeshInstanceList.GetSize(), 1);
    EXPECT_EQ(barrel->mMeshInstanceList[0].mhSceneProperties, SetHandle("deck.prop"));
    PropertySet* deck = SetHandle("deck.prop").GetObject();
    ASSERT_NE(deck, nullptr);
    EXPECT_TRUE(deck->HasParent(SetHandle("hoop props"), false));
    // Releasing the mesh drops its instance, and the parent link must go at once, without another
    // preparation.
    mesh->ReleaseData();
    EXPECT_FALSE(deck->HasParent(SetHandle("hoop props"), false));
    // Otherwise the scene's own record set of the agent is the flagged set.
    Set("crate", "D3D Mesh", CachedMesh(PrepMesh("lid.d3dmesh", 1.0f)));
    // "crate" has no flagged parent, so the search ends at a flagged set that is not the agent's
    // own property set.
    mpMesh->PrepareToDraw();
    ASSERT_EQ(mpMesh->mMeshInstanceList.GetSize(), 1);
    const PropertySet* record = mpMesh->mMeshInstanceList[0].mhSceneProperties.GetObject();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->mPropertyFlags.Test(0x1));
    EXPECT_NE(record, Find("crate")->GetAgentProperties());
}

// A scene closing step by step releases a mesh agent's materials one step each: each step
// takes that material's runtime set out of the scene properties (a set a later material
// shares stays), the last destroys them all.
TEST_F(MeshPreparation, AStagedCloseReleasesOneMaterialPerStep) {
    auto* barrel = new RenderObject_Mesh(mpScene);
    Find("barrel")->GetNode()->AddObjData(barrel, Symbol());
    barrel->SetAgent(Ptr<Agent>(Find("barrel")));
    D3DMesh* mesh = PrepMesh("hoop.d3dmesh", 1.0f);
    std::vector<Handle<PropertySet>> runtime;
    for (const char* name : {"tar.prop", "rope.prop"}) {
        Handle<PropertySet> set = materialtest::MakeSet(name);
        // The flag and the runtime name are in place before AttachMaterial, because the runtime
        // set is taken from its result right away.
        set.GetObject()->mPropertyFlags.Set(kMaterialSetBuildsRuntimeSet);
        K3MaterialData data;
        data.mRuntimePropertiesName = Symbol((std::string(name) + " runtime").c_str());
        // The two runtime sets have different names, so neither material shares the other's and
        // each step has one parent to remove.
        runtime.push_back(Handle<PropertySet>(materialtest::AttachMaterial(set, data)->GetRuntimeSet()));
        AddPrepMaterial(mesh->mMeshData, name);
    }
    Set("barrel", "D3D Mesh", CachedMesh(mesh));
    barrel->PrepareToDraw();
    ASSERT_EQ(barrel->mMaterials.size(), 2u);
    PropertySet* deck = SetHandle("deck.prop").GetObject();
    ASSERT_NE(deck, nullptr);
    ASSERT_TRUE(deck->HasParent(runtime[0], false));
    ASSERT_TRUE(deck->HasParent(runtime[1], false));

    // The hook is static and would outlive this test, so it is reset at the end. The checks in
    // between are EXPECTs, which do not return early, so the reset is reached even if one fails.
    AgentModuleAttach::SetRenderableRelease(&RenderObject_Mesh::ReleaseStepForAgent);
    // False means steps remain, true that the release is finished. After step 0 both materials
    // still exist; only the first one's runtime set has left the scene properties.
    EXPECT_FALSE(Find("barrel")->ReleaseStep(0));
    EXPECT_FALSE(deck->HasParent(runtime[0], false));
    EXPECT_TRUE(deck->HasParent(runtime[1], false));
    EXPECT_EQ(barrel->mMaterials.size(), 2u);
    EXPECT_TRUE(Find("barrel")->ReleaseStep(1));
    EXPECT_FALSE(deck->HasParent(runtime[1], false));
    EXPECT_TRUE(barrel->mMaterials.empty());
    EXPECT_FALSE(barrel->mbPreparedToDraw);
    // Without materials the first step is the last.
    EXPECT_TRUE(barrel->ReleaseMaterialsStep(0));
    // The mesh object on "crate" was never prepared here and has no materials, so its first step
    // finishes too.
    EXPECT_TRUE(Find("crate")->ReleaseStep(0));
    AgentModuleAttach::SetRenderableRelease(nullptr);
}

}  // namespace mesh_preparation_test
