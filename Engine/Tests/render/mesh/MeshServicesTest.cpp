// What the mesh object serves besides drawing, on an agent of an open scene: texture overrides
// and their dirty bit, the shadow-caster group mask from its materials, the light-environment
// sample and when it is taken again, light membership and lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "render/lighting/modules/LightModulesTestSupport.h"
#include "render/material/K3MaterialData.h"
#include "resource/handles/HandleObjectCache.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/SkeletonAnimationJob.h"
#include "scene/lighting/LightProbeData.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/ContainerDescriptions.h"
#include "render/mesh/data/D3DMesh.h"

namespace meshservicestest {

class MeshServices : public LightModuleGame {
protected:
    void SetUp() override {
        LightModuleGame::SetUp();
        Scene harbour;
        AddRecord(harbour, "crab", {});
        Open(harbour, "harbour");
        mpScene = Opened("harbour");
        ASSERT_NE(mpScene, nullptr);
        mpMesh = new RenderObject_Mesh(mpScene);
        Find("crab")->GetNode()->AddObjData(mpMesh, Symbol());
        mpMesh->SetAgent(Ptr<Agent>(Find("crab")));
    }
    void TearDown() override {
        MeshSkeletonServices::Install(MeshSkeletonServices());
        LightModuleGame::TearDown();
    }

    Handle<K3Texture> Texture(const char* name) {
        Handle<K3Texture> handle;
        handle.SetObject(ResourceAddress(String(name)), GetTypeDescription<K3Texture>());
        return handle;
    }

    Scene* mpScene = nullptr;
    RenderObject_Mesh* mpMesh = nullptr;
};

int gSamples = 0;
Vector3 gSampledAt;

void RecordSample(const LightProbeData*, const Vector3& position, float* record) {
    ++gSamples;
    gSampledAt = position;
    record[0] = 1.0f;
}

// A stand-in for the animation area's mixers: the last value added decides what it mixes.
struct FakeValue {
    float mValue = 0.0f;
    float mContribution = 1.0f;
    float mAdditive = 0.0f;
    const char* mpText = "";
    bool mbFlag = false;
};
struct FakeMixer {
    FakeValue mMix;
    std::vector<void*> mControllers;
};
int gMixersMade = 0;
int gMixersDeleted = 0;

RenderObject_Mesh::TextureAnimationHooks FakeHooks() {
    RenderObject_Mesh::TextureAnimationHooks hooks;
    hooks.mpMakeMixer = [](void*) -> void* {
        ++gMixersMade;
        return new FakeMixer();
    };
    hooks.mpAddValue = [](void* mixer, void* controller, void* value) {
        static_cast<FakeMixer*>(mixer)->mControllers.push_back(controller);
        static_cast<FakeMixer*>(mixer)->mMix = *static_cast<FakeValue*>(value);
    };
    hooks.mpMixFloat = [](void* mixer, float* value, float* contribution, float* additive) {
        const FakeValue& mix = static_cast<FakeMixer*>(mixer)->mMix;
        *value = mix.mValue, *contribution = mix.mContribution, *additive = mix.mAdditive;
    };
    hooks.mpMixString = [](void* mixer, String* value) { *value = String(static_cast<FakeMixer*>(mixer)->mMix.mpText); };
    hooks.mpMixBool = [](void* mixer, bool* value, float* contribution) {
        *value = static_cast<FakeMixer*>(mixer)->mMix.mbFlag;
        *contribution = static_cast<FakeMixer*>(mixer)->mMix.mContribution;
    };
    hooks.mpRemoveController = [](void* mixer, void* controller) {
        std::vector<void*>& controllers = static_cast<FakeMixer*>(mixer)->mControllers;
        controllers.erase(std::remove(controllers.begin(), controllers.end(), controller), controllers.end());
    };
    hooks.mpDeleteMixer = [](void* mixer) {
        ++gMixersDeleted;
        delete static_cast<FakeMixer*>(mixer);
    };
    return hooks;
}

}  // namespace meshservicestest

using meshservicestest::MeshServices;

// Every change of the overrides dirties 256; the key sets or adds its pairs and never removes
// one; clearing empties both maps.
TEST_F(MeshServices, TextureOverridesByNameAndTypeDirtyTheObject) {
    RenderObject_Mesh& mesh = *mpMesh;
    mesh.ClearAllDirty();
    mesh.SetTextureOverrideByType(3, Texture("sand.d3dtx"));
    EXPECT_EQ(mesh.mRenderDirty, RenderObject_Mesh::kTextureOverrideDirty);
    mesh.ClearAllDirty();
    mesh.SetTextureOverrideByName(Symbol("shell"), Texture("shell_red.d3dtx"));
    EXPECT_EQ(mesh.mRenderDirty, RenderObject_Mesh::kTextureOverrideDirty);
    EXPECT_EQ(mesh.mTextureOverridesByType.find(3)->second.GetObjectName(), Symbol("sand.d3dtx"));
    EXPECT_EQ(mesh.mTextureOverridesByName.find(Symbol("shell"))->second.GetObjectName(), Symbol("shell_red.d3dtx"));

    Map<String, String> overrides;
    overrides[String("eye")] = String("eye_blue.d3dtx");
    overrides[String("shell")] = String("shell_green.d3dtx");
    mesh.ClearAllDirty();
    Set("crab", "Render Texture Overrides", overrides);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(mesh.mRenderDirty, RenderObject_Mesh::kTextureOverrideDirty);
    EXPECT_EQ(mesh.mTextureOverridesByName.size(), 2u);
    EXPECT_EQ(mesh.mTextureOverridesByName.find(Symbol("shell"))->second.GetObjectName(), Symbol("shell_green.d3dtx"));
    Map<String, String> fewer;
    fewer[String("eye")] = String("eye_black.d3dtx");
    Set("crab", "Render Texture Overrides", fewer);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(mesh.mTextureOverridesByName.size(), 2u);  // "shell" stays
    EXPECT_EQ(mesh.mTextureOverridesByName.find(Symbol("eye"))->second.GetObjectName(), Symbol("eye_black.d3dtx"));

    mesh.ClearAllDirty();
    mesh.ClearTextureOverrides();
    EXPECT_EQ(mesh.mRenderDirty, RenderObject_Mesh::kTextureOverrideDirty);
    EXPECT_TRUE(mesh.mTextureOverridesByName.empty());
    EXPECT_TRUE(mesh.mTextureOverridesByType.empty());
}

// Shadow-casting materials add their group to the caster mask: -1 takes the object's group
// (nothing for None, -2), groups are clamped to 0..16; materials that cast no shadow add
// nothing. A later change of the object's group keeps the material groups in the mask.
TEST_F(MeshServices, ShadowMaskTakesTheGroupsOfShadowCastingMaterials) {
    RenderObject_Mesh& mesh = *mpMesh;
    struct Case {
        int32_t mObjectGroup;
        int32_t mMaterialGroup;
        bool mbCasts;
        uint32_t mMask;
    };
    const Case cases[] = {
        {-2, -1, true, 0},           {3, -1, true, 1u << 3},      {-2, 16, true, 1u << 16},
        {-2, 20, true, 1u << 16},    {-2, -5, true, 1u << 0},     {-2, -2, true, 0},
        {-2, 4, false, 0},           {0, 2, true, 1u << 2},
    };
    for (const Case& c : cases) {
        mesh.mMaterials.clear();
        mesh.mMaterials.push_back(std::make_unique<K3MaterialInstance>());
        mesh.mMaterials[0]->mLightEnvGroup = c.mMaterialGroup;
        mesh.mMaterials[0]->mFlags = c.mbCasts ? uint32_t(K3MaterialInstance::eCastsShadows) : 0u;
        mesh.mEnvLightGroup = RenderObject_Mesh::MakeEnvLightGroup(c.mObjectGroup);
        mesh.UpdateEnvLightShadowMask();
        EXPECT_EQ(mesh.mEnvLightShadowMask, c.mMask) << c.mObjectGroup << " " << c.mMaterialGroup;
    }
    mesh.mMaterials[0]->mLightEnvGroup = 5;
    FlagsK3LightEnvGroupSet casters;
    casters.mFlags = 1u << 9;
    Set("crab", "Render EnvLight Shadow Cast Groups", casters);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(mesh.mEnvLightShadowMask, (1u << 9) | (1u << 5));
    Set("crab", "Render EnvLight Group", RenderObject_Mesh::MakeEnvLightGroup(1));
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(mesh.mEnvLightShadowMask, (1u << 9) | (1u << 5));
    mesh.mMaterials.clear();
}

// The sample is taken at the first update (dirty 0x80 is set at construction), then again
// only after the node moved more than 0.001 (squared) from it, or when 0x80 asks; each new
// sample sets dirty 8. Without probe data nothing is sampled.
TEST_F(MeshServices, TheLightEnvironmentIsSampledAgainAfterAMoveOfFourHundredths) {
    using meshservicestest::gSamples;
    RenderObject_Mesh& mesh = *mpMesh;
    LightProbeData probes;
    Node* node = Find("crab")->GetNode();
    node->SetLocalPosition({1, 0, 0});
    gSamples = 0;
    EXPECT_FALSE(mesh.UpdateLightEnvProbe(nullptr, &meshservicestest::RecordSample));
    EXPECT_EQ(gSamples, 0);
    ASSERT_TRUE(mesh.UpdateLightEnvProbe(&probes, &meshservicestest::RecordSample));
    EXPECT_EQ(mesh.mpLightEnvNode.Get(), node);
    EXPECT_EQ(meshservicestest::gSampledAt, Vector3(1, 0, 0));
    ASSERT_NE(mesh.mpLightEnvSample, nullptr);
    EXPECT_EQ(mesh.mpLightEnvSample[0], 1.0f);
    struct Step {
        float mX;
        bool mbForce;
        bool mbSampled;
    };
    const Step steps[] = {
        {1.03f, false, false},  // 0.0009: kept
        {1.0f, false, false},
        {1.04f, false, true},   // 0.0016 from the sample at 1
        {1.07f, false, false},  // 0.0009 from the sample at 1.04
        {1.07f, true, true},    // asked for by dirty 0x80
        {0.97f, false, true},   // 0.01 back
    };
    int expectedSamples = 1;
    for (const Step& step : steps) {
        mesh.ClearAllDirty();
        if (step.mbForce)
            mesh.SetDirty(RenderObject_Mesh::kLightEnvForceDirty, 2);
        node->SetLocalPosition({step.mX, 0, 0});
        EXPECT_EQ(mesh.UpdateLightEnvProbe(&probes, &meshservicestest::RecordSample), step.mbSampled) << step.mX;
        expectedSamples += step.mbSampled ? 1 : 0;
        EXPECT_EQ(gSamples, expectedSamples) << step.mX;
        EXPECT_EQ((mesh.mRenderDirty & RenderObject_Mesh::kLightEnvSampleDirty) != 0, step.mbSampled) << step.mX;
        if (step.mbSampled) {
            EXPECT_EQ(mesh.mLightEnvSamplePos, Vector3(step.mX, 0, 0));
        }
    }
}

namespace meshservicestest {
Node* gHeadJoint = nullptr;
Node* HeadJoint(Agent&, const Symbol& joint) {
    return joint == Symbol("Head") ? gHeadJoint : nullptr;
}
}  // namespace meshservicestest

// The light is sampled where the skeleton's joint named by "Render LightEnv Node" is, and at
// the agent's own node when there is no such joint.
TEST_F(MeshServices, TheLightEnvironmentIsSampledAtItsJoint) {
    Ptr<Node> head = Node::Create();
    head->AttachTo(Find("crab")->GetNode(), false, true);
    head->SetLocalPosition({0, 1.5f, 0}, true);
    meshservicestest::gHeadJoint = head.Get();
    Agent::SetJointNodeLookup(&meshservicestest::HeadJoint);
    LightProbeData probes;
    RenderObject_Mesh& mesh = *mpMesh;
    mesh.mLightEnvNodeName = Symbol("Head");
    ASSERT_TRUE(mesh.UpdateLightEnvProbe(&probes, &meshservicestest::RecordSample));
    EXPECT_EQ(mesh.mpLightEnvNode.Get(), head.Get());
    EXPECT_EQ(meshservicestest::gSampledAt, Vector3(0, 1.5f, 0));
    // Another name, no such joint: the agent's node.
    mesh.SetLightEnvNode(Symbol("Tail"));
    ASSERT_TRUE(mesh.UpdateLightEnvProbe(&probes, &meshservicestest::RecordSample));
    EXPECT_EQ(mesh.mpLightEnvNode.Get(), Find("crab")->GetNode());
    Agent::SetJointNodeLookup(nullptr);
    meshservicestest::gHeadJoint = nullptr;
}

// No light lights the mesh through a group of it; lookups by mesh name and the main mesh of an
// object without instances; the world centre turns and moves with the node, unscaled.
// The probes' light at the object: one cell over the points (1, 0, 0), (0, 1, 0), (0, 0, 1) and
// the origin whose four probes all hold coefficient k of colour c = 10 c + k + 1, so that any
// point inside gets those terms (the weights sum to 1); they reach the object's BufferLights
// block at its SH members, one float4 a term with a zero fourth component, the rest zero.
TEST_F(MeshServices, TheProbesLightAtTheObjectFillsItsLightsBlock) {
    RenderObject_Mesh& mesh = *mpMesh;
    float block[RenderObject_Mesh::kLightsBlockWords];
    std::fill(std::begin(block), std::end(block), 7.0f);
    EXPECT_FALSE(mesh.FillLightProbeBlock(block));  // no sample yet: untouched
    EXPECT_EQ(block[0], 7.0f);

    LightProbeData probes;
    TetrahedralMeshData& cells = probes.mTetrahedralMeshData;
    cells.mTetrahedraCount = 1;
    cells.mVertexCount = 4;
    ASSERT_TRUE(cells.mRaw.Allocate(cells.GetRawSize()));
    // The cell: its weight rows (x, y, z), neighbours (itself) and points.
    const float rows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const int32_t neighbours[4] = {0, 0, 0, 0};
    const uint16_t points[4] = {0, 1, 2, 3};
    unsigned char* raw = cells.mRaw.GetData();
    std::memcpy(raw, rows, sizeof(rows));
    std::memcpy(raw + 48, neighbours, sizeof(neighbours));
    std::memcpy(raw + 64, points, sizeof(points));
    const float positions[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(raw + 72, positions, sizeof(positions));
    ASSERT_TRUE(probes.mProbeData.Allocate(4 * LightProbeData::kProbeBytes));
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 9; ++k) {
                const int16_t value = static_cast<int16_t>(10 * c + k + 1);
                std::memcpy(probes.mProbeData.GetData() + 56 * p + 18 * c + 2 * k, &value, 2);
            }

    Find("crab")->GetNode()->SetLocalPosition({0.2f, 0.3f, 0.1f});
    ASSERT_TRUE(mesh.UpdateLightEnvProbe(&probes, &RenderObject_Mesh::SampleLightProbes));
    ASSERT_TRUE(mesh.FillLightProbeBlock(block));
    for (int32_t word = 0; word < RenderObject_Mesh::kLightsBlockWords; ++word) {
        const int32_t term = (word - RenderObject_Mesh::kLightsSHWord) / 4;
        const int32_t colour = (word - RenderObject_Mesh::kLightsSHWord) % 4;
        const bool sh = word >= RenderObject_Mesh::kLightsSHWord && term < 9 && colour < 3;
        const float expected = sh ? float(10 * colour + term + 1) * LightProbeData::kCoefficientScale : 0.0f;
        EXPECT_NEAR(block[word], expected, 1e-5f) << word;
    }
}

TEST_F(MeshServices, LightMembershipAndLookups) {
    RenderObject_Mesh& mesh = *mpMesh;
    EXPECT_FALSE(mesh.IsLitByLight(nullptr));
    EXPECT_FALSE(mesh.CastsShadowFromLight(nullptr));
    EXPECT_FALSE(mesh.ReceivesShadowFromLight(nullptr));
    EXPECT_EQ(mesh.FindMeshInstance(Symbol("crab.d3dmesh")), nullptr);
    EXPECT_FALSE(mesh.GetMainMesh().GetHandleObjectInfo() != nullptr);
    EXPECT_EQ(mesh.GetNumMaterials(nullptr), 0);

    mesh.mMeshInstanceList.SetSize(2);
    mesh.mMeshInstanceList[0].mhD3DMesh.SetObject(ResourceAddress(String("shell.d3dmesh")), GetTypeDescription<D3DMesh>());
    mesh.mMeshInstanceList[1].mhD3DMesh.SetObject(ResourceAddress(String("claw.d3dmesh")), GetTypeDescription<D3DMesh>());
    EXPECT_EQ(mesh.FindMeshInstance(Symbol("claw.d3dmesh")), &mesh.mMeshInstanceList[1]);
    EXPECT_EQ(mesh.FindMeshInstance(Symbol("eye.d3dmesh")), nullptr);
    EXPECT_EQ(mesh.GetMainMesh().GetObjectName(), Symbol("shell.d3dmesh"));
    mesh.mMeshInstanceList.SetSize(0);

    mesh.mBoundingSphere.mCenter = {1, 0, 0};
    mesh.mBoundingSphere.mRadius = 2.0f;
    Node* node = Find("crab")->GetNode();
    Transform transform;
    transform.mRot = Quaternion(Vector3(0, 0, 1), 3.14159265f / 2.0f);
    transform.mTrans = {0, 0, 5};
    node->SetLocalTransform(transform);
    Set("crab", "Render Global Scale", 3.0f);
    PropertySet::FlushPendingCallbacks();
    float radius = 0.0f;
    const Vector3 centre = mesh.GetWorldCenter(&radius);
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 1.0f, 1e-5f);
    EXPECT_NEAR(centre.z, 5.0f, 1e-5f);
    EXPECT_EQ(radius, 2.0f);
}

// The world bounds turn and move with the node and scale with the mesh: the animated box's
// corners, their mean, and the sphere whose radius takes the largest scale component as a
// signed value (an axis scale of -3 does not count).
TEST_F(MeshServices, WorldBoundsFollowTheNodeAndTheScale) {
    RenderObject_Mesh& mesh = *mpMesh;
    mesh.mbPreparedToDraw = true;
    mesh.mAnimatedBoundingBox = BoundingBox{Vector3(-1.0f, 0.0f, -1.0f), Vector3(1.0f, 2.0f, 1.0f)};
    mesh.mBoundingSphere.mCenter = {1, 0, 0};
    mesh.mBoundingSphere.mRadius = 1.5f;
    Transform transform;
    transform.mRot = Quaternion(Vector3(0, 0, 1), 3.14159265f / 2.0f);
    transform.mTrans = {0, 0, 5};
    Find("crab")->GetNode()->SetLocalTransform(transform);
    Set("crab", "Render Global Scale", 2.0f);
    Set("crab", "Render Axis Scale", Vector3(1.0f, -3.0f, 1.0f));
    PropertySet::FlushPendingCallbacks();
    ASSERT_EQ(mesh.mScale, Vector3(2.0f, -6.0f, 2.0f));
    Vector3 centre, corners[8];
    Sphere sphere;
    mesh.GetWorldBounds(nullptr, centre, corners, &sphere);
    // Corner 7 (1, 2, 1) scaled to (2, -12, 2), turned a quarter about z to (12, 2, 2), moved up 5.
    EXPECT_NEAR(corners[7].x, 12.0f, 1e-4f);
    EXPECT_NEAR(corners[7].y, 2.0f, 1e-4f);
    EXPECT_NEAR(corners[7].z, 7.0f, 1e-4f);
    EXPECT_NEAR(corners[0].x, 0.0f, 1e-4f);  // (-1, 0, -1) -> (-2, 0, -2) -> (0, -2, -2)
    EXPECT_NEAR(corners[0].y, -2.0f, 1e-4f);
    EXPECT_NEAR(centre.x, 6.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.z, 5.0f, 1e-4f);
    EXPECT_NEAR(sphere.mCenter.x, 0.0f, 1e-4f);
    EXPECT_NEAR(sphere.mCenter.y, 2.0f, 1e-4f);
    EXPECT_NEAR(sphere.mCenter.z, 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(sphere.mRadius, 3.0f);
}

// An override material is taken only when every slot of a loaded mesh that maps to the
// material lists it, and at least one slot does.
TEST_F(MeshServices, MaterialOverridesAreTakenOnlyWhereTheMeshDataListsThem) {
    RenderObject_Mesh& mesh = *mpMesh;
    mesh.mbPreparedToDraw = true;
    Handle<PropertySet> rust, moss;
    rust.SetObject(Symbol("rust.prop"));
    moss.SetObject(Symbol("moss.prop"));
    auto makeMesh = [](const char* name, std::initializer_list<uint32_t> rustSlots, const Handle<PropertySet>& rust) {
        auto* data = new D3DMesh;
        data->mName = name;
        for (uint32_t slot : rustSlots) {
            K3MeshMaterialOverride* entry = data->mMeshData.mMaterialOverrides.AddElement();
            entry->mhOverrideMaterial = rust;
            entry->mMaterialIndex = slot;
        }
        return Handle<D3DMesh>(HandleObjectCache::Get()->AddGeneratedObject(data, GetTypeDescription<D3DMesh>(),
                                                                             Symbol(name), false));
    };
    for (int i = 0; i < 3; ++i)
        mesh.mMaterials.push_back(std::make_unique<K3MaterialInstance>());
    // Shell: slots 0 and 1 take materials 0 and 1, rust listed for slot 1. Claw: its slot 0
    // takes material 1 too, and lists rust only when `clawListsRust`.
    mesh.mMeshInstanceList.SetSize(2);
    mesh.mMeshInstanceList[0].mhD3DMesh = makeMesh("shell.d3dmesh", {1}, rust);
    mesh.mMeshInstanceList[0].mMaterialIndices.AddElement(0);
    mesh.mMeshInstanceList[0].mMaterialIndices.AddElement(1);
    mesh.mMeshInstanceList[1].mMaterialIndices.AddElement(1);
    struct Case {
        const char* mpName;
        bool mbClawLoaded;
        bool mbClawListsRust;
        int mMaterial;
        const Handle<PropertySet>* mpOverride;
        bool mbAccepted;
    };
    const Case cases[] = {
        {"listed for its one slot", false, false, 1, &rust, true},
        {"its slot lists no override", false, false, 0, &rust, false},
        {"another override", false, false, 1, &moss, false},
        {"no slot maps to it", false, false, 2, &rust, false},
        {"a second mesh's slot lacks it", true, false, 1, &rust, false},
        {"both meshes list it", true, true, 1, &rust, true},
    };
    for (const Case& c : cases) {
        mesh.mMeshInstanceList[1].mhD3DMesh =
            c.mbClawLoaded ? makeMesh(c.mbClawListsRust ? "claw_rust.d3dmesh" : "claw.d3dmesh",
                                      c.mbClawListsRust ? std::initializer_list<uint32_t>{0} : std::initializer_list<uint32_t>{},
                                      rust)
                           : Handle<D3DMesh>();
        EXPECT_EQ(mesh.AcceptsMaterialOverride(mesh.mMaterials[size_t(c.mMaterial)].get(), *c.mpOverride), c.mbAccepted)
            << c.mpName;
    }
    mesh.mMeshInstanceList.SetSize(0);
    mesh.mMaterials.clear();
}

// The shared level-of-detail scale outside scripts: the same clamping.
TEST_F(MeshServices, GlobalLODScaleIsKeptWithinItsRange) {
    const struct {
        float mIn;
        float mStored;
    } cases[] = {{-3.0f, 0.0f}, {5000.0f, 1000.0f}, {std::nanf(""), 0.0f}, {0.25f, 0.25f}, {999.5f, 999.5f}};
    for (const auto& c : cases) {
        EXPECT_EQ(RenderObject_Mesh::SetGlobalLODScale(c.mIn), c.mStored) << c.mIn;
        EXPECT_EQ(RenderObject_Mesh::GetGlobalLODScale(), c.mStored) << c.mIn;
    }
    RenderObject_Mesh::SetGlobalLODScale(1.0f);
    EXPECT_EQ(RenderObject_Mesh::GetGlobalLODScale(), 1.0f);
}

// Values are taken only for the texture codes and for textures a material names; values of one
// texture share its element, one mixer per slot. Publishing moves each channel toward its mix
// by the contribution plus the additive part, names the mixed texture, and keeps the visible
// flag below half contribution while still writing it.
TEST_F(MeshServices, AnimatedTextureValuesShareTheirTexturesElementAndArePublished) {
    using namespace meshservicestest;
    RenderObject_Mesh& mesh = *mpMesh;
    RenderObject_Mesh::SetTextureAnimationHooks(FakeHooks());
    gMixersMade = gMixersDeleted = 0;
    K3MaterialData data;
    K3MaterialTexture texture;
    texture.mName = Symbol("shell");
    texture.mTextureName = Symbol("shell_tex");
    *data.mCompiledData[0].mTextures.AddElement() = texture;
    mesh.mbPreparedToDraw = true;  // the hand-made material stays
    mesh.mMaterials.push_back(std::make_unique<K3MaterialInstance>());
    mesh.mMaterials[0]->mpMaterialData = &data;
    mesh.mMaterials[0]->mVariant = 0;

    int controller = 0;
    FakeValue moveU{0.5f, 0.5f, 0.1f}, moveV{1.0f, 1.0f, 0.0f}, name{0, 1.0f, 0, "shell_blue.d3dtx"};
    FakeValue hidden{0, 0.4f, 0, "", false};
    struct Case {
        int32_t mCode;
        const char* mpTarget;
        FakeValue* mpValue;
        bool mbTaken;
        int mElements;
        int mMixers;
    };
    const Case cases[] = {
        {40, "shell_tex", &moveU, false, 0, 0},       // not a texture code
        {17, "eye_tex", &moveU, false, 0, 0},         // no material names it
        {17, "shell_tex", &moveU, true, 1, 1},        // "Move U"
        {18, "shell_tex", &moveV, true, 1, 2},        // "Move V": the same element
        {18, "shell_tex", &moveV, true, 1, 2},        // the same mixer again
        {22, "shell_tex", &name, true, 1, 3},         // "Texture"
        {23, "shell_tex", &hidden, true, 1, 4},       // "Visible"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mesh.ApplyTextureAnimation(&controller, c.mCode, Symbol(c.mpTarget), c.mpValue), c.mbTaken)
            << c.mCode << " " << c.mpTarget;
        EXPECT_EQ(mesh.mLegacyTextureAnimatedValues.GetSize(), c.mElements) << c.mCode;
        EXPECT_EQ(gMixersMade, c.mMixers) << c.mCode;
    }
    EXPECT_EQ(mesh.mLegacyTextureAnimatedValues[0].mName, Symbol("shell"));
    const struct {
        int32_t mCode;
        int32_t mSlot;
    } slots[] = {{17, 0}, {20, 3}, {30, 4}, {31, 5}, {24, 6}, {29, 11}, {21, 12}, {22, 13}, {23, 14}, {16, -1}, {32, -1}};
    for (const auto& slot : slots)
        EXPECT_EQ(RenderObject_Mesh::TextureAnimationSlot(slot.mCode), slot.mSlot) << slot.mCode;

    PropertySet* runtime = Find("crab")->GetRuntimeProperties();
    mesh.PublishAnimatedTextureValues();
    EXPECT_FLOAT_EQ(*runtime->GetKeyValue<float>(Symbol("shell - Move U")), 0.35f);
    EXPECT_FLOAT_EQ(*runtime->GetKeyValue<float>(Symbol("shell - Move V")), 1.0f);
    EXPECT_EQ(runtime->GetKeyValue<Handle<K3Texture>>(Symbol("shell - Texture"))->GetObjectName(),
              Symbol("shell_blue.d3dtx"));
    EXPECT_TRUE(*runtime->GetKeyValue<bool>(Symbol("shell - Visible")));  // 0.4: unchanged
    hidden.mContribution = 0.5f;
    ASSERT_TRUE(mesh.ApplyTextureAnimation(&controller, 23, Symbol("shell_tex"), &hidden));
    mesh.PublishAnimatedTextureValues();
    EXPECT_FALSE(*runtime->GetKeyValue<bool>(Symbol("shell - Visible")));
    EXPECT_FLOAT_EQ(*runtime->GetKeyValue<float>(Symbol("shell - Move U")), 0.525f);  // 0.35 + 0.075 + 0.1

    mesh.RemovePlaybackController(&controller);
    for (void* mixer : mesh.mLegacyTextureAnimatedValues[0].mpScalarMixers) {
        if (mixer != nullptr) {
            EXPECT_TRUE(static_cast<FakeMixer*>(mixer)->mControllers.empty());
        }
    }
    mesh.ReleaseTextureAnimation();
    EXPECT_EQ(gMixersDeleted, 4);
    EXPECT_EQ(mesh.mLegacyTextureAnimatedValues.GetSize(), 0);
    mesh.mMaterials[0]->mpMaterialData = nullptr;
    mesh.mMaterials.clear();
    RenderObject_Mesh::SetTextureAnimationHooks(RenderObject_Mesh::TextureAnimationHooks());
}
