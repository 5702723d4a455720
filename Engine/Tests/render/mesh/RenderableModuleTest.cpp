// The renderable module: its default keys, the mesh object an inheriting agent gets through the
// agent set-up, and the staged preparation that serves one key-callback target per step.
#include <gtest/gtest.h>

#include <vector>

#include "meta/containers/ContainerDescriptions.h"
#include "render/lighting/modules/LightModulesTestSupport.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/data/K3MeshRecords.h"

namespace renderable_module_test {

namespace {

// Three tests share a fixture that registers the mesh module, fills its property set with defaults
// and hangs a class set under it. The first test writes the defaults into a bare set and compares
// key count, types and a sample of values. The other two open a small scene, so the module reaches
// agents through their property parents, and then change agent keys to watch the mesh object
// follow. The last one drives the preparation by hand, carrying one state object from call to
// call. Registration has to come before a scene is opened, because agents are set up from the
// module then.
struct DefaultKey {
    const char* mpKey;
    MetaClassDescription* mpType;
};

// Holds no data of its own: what it sets up lives in the cached property sets and the static
// attach registrations, which is why the tear-down has to undo the latter by hand.
class RenderableModule : public LightModuleGame {
protected:
    // The order matters: the base fixture comes up first, and the module's set has its keys and
    // its child class set before a test opens a scene. An agent opened earlier would be set up
    // without these defaults.
    void SetUp() override {
        LightModuleGame::SetUp();
        RenderObject_Mesh::InstallModule();
        RenderObject_Mesh::WriteDefaultProperties(CachedSet(RenderObject_Mesh::kModuleFile));
        // A class set that inherits the module: its agents get the module through it.
        CachedSet("lighthouse_class.prop").AddParent(SetHandle(RenderObject_Mesh::kModuleFile), false, true, false, false);
    }
    // The attach routines are registered through static calls, two of them under the module's file
    // name, so they outlive the fixture object. Each is set back to null here so that a later test
    // in the same process does not run this module's routines. The base goes down first, while
    // they are still registered.
    void TearDown() override {
        LightModuleGame::TearDown();
        AgentModuleAttach::SetRoutine(RenderObject_Mesh::kModuleFile, AgentModuleAttachStep::eRoutine_Attach, nullptr);
        AgentModuleAttach::SetRoutine(RenderObject_Mesh::kModuleFile,
                                      AgentModuleAttachStep::eRoutine_RenderableCompletion, nullptr);
        AgentModuleAttach::SetRenderablePreparation(nullptr, nullptr);
        AgentModuleAttach::SetRenderableRelease(nullptr);
    }
    // Covers the three ways an agent can stand to the module: lighthouse inherits it through a
    // class set, buoy names it as a direct parent, and rock has no parent at all. A failed
    // assertion here returns from this helper only, not from the calling test.
    void OpenHarbour() {
        Scene harbour;
        AddRecord(harbour, "lighthouse", {"lighthouse_class.prop"});
        AddRecord(harbour, "buoy", {RenderObject_Mesh::kModuleFile});
        AddRecord(harbour, "rock", {});
        Open(harbour, "harbour");
        ASSERT_NE(Opened("harbour"), nullptr);
    }
};

}  // namespace

TEST_F(RenderableModule, DefaultKeysWithTheirTypesAndValues) {
    PropertySet set;
    RenderObject_Mesh::WriteDefaultProperties(set);
    // Its parent, the chore recorder's module set, is named and not loaded.
    Handle<PropertySet> chorecorder;
    // Setting the object by name gives a handle to compare with, without asking for a load. The
    // load check comes after the parent check, so it also covers that lookup.
    chorecorder.SetObjectByName("module_chorecorder.prop");
    EXPECT_TRUE(set.HasParent(chorecorder, false));
    EXPECT_FALSE(chorecorder.IsLoaded());
    const auto Bool = GetTypeDescription<bool>();
    const auto Float = GetTypeDescription<float>();
    const auto Int = GetTypeDescription<int32_t>();
    const auto ColorType = GetTypeDescription<Color>();
    const auto SymbolType = GetTypeDescription<Symbol>();
    // Each row pairs a key's exact spelling with the description its value must have. Types are
    // compared as description pointers, so a key stored as another type fails even if its value
    // would look equal. A new default needs a row here and a higher count in both checks below.
    const DefaultKey keys[] = {
        {"D3D Mesh", GetTypeDescription<Handle<D3DMesh>>()},
        {"D3D Mesh List", GetTypeDescription<DCArray<Handle<D3DMesh>>>()},
        {"Camera Facing", Bool},
        {"Camera Facing Type", GetTypeDescription<CameraFacingTypes>()},
        {"Render Global Scale", Float},
        {"Render Axis Scale", GetTypeDescription<Vector3>()},
        {"Render Layer", Int},
        {"Render Depth Test", Bool},
        {"Render Depth Write", Bool},
        {"Render Depth Write Alpha", Bool},
        {"Render 3D Alpha", Bool},
        {"Render Texture Overrides", GetTypeDescription<Map<String, String>>()},
        {"Render Constant Alpha", Float},
        {"Render Color Write", Bool},
        {"Render Force As Alpha", Bool},
        {"Render Depth Test Function", GetTypeDescription<ZTestFunction>()},
        {"Render Cull", Bool},
        {"Render Toon Outline", Bool},
        {"Toon Outline Color", ColorType},
        {"Override Toon Outline Color", Bool},
        {"Render NPR Line Falloff", Float},
        {"Render NPR Line Bias", Float},
        {"Render NPR Line Falloff Override", Float},
        {"Motion Blur Enabled", Bool},
        {"Render FX Color Enabled", Bool},
        {"Render Emission Color", ColorType},
        {"Render Color Correction", Float},
        {"Render Constant Alpha Multiply", Float},
        {"Render Static", Bool},
        {"Render Mask Write", GetTypeDescription<EnumRenderMaskWrite>()},
        {"Render Mask Test", GetTypeDescription<EnumRenderMaskTest>()},
        {"Render Disable Light Bake", Bool},
        {"Render Brush Scale", Float},
        {"Render Brush Near Detail Bias", Float},
        {"Render Brush Far Detail Bias", Float},
        {"Render Brush Scale By Vertex", Bool},
        {"Render Brush Force Enable", Bool},
        {"Render LightEnv Reflection Enable", Bool},
        {"Render LightEnv Enable", Bool},
        {"Render LightEnv Intensity", Float},
        {"Render LightEnv Reflection Intensity", Float},
        {"Render LightEnv Node", SymbolType},
        {"Force Write Linear Depth", Bool},
        {"Render After Post-Effects", Bool},
        {"Render Auto Focus Enable", Bool},
        {"Render Material Time", Float},
        {"Render LOD Scale", Float},
        {"Render LOD Bias", Int},
        {"Render Diffuse Color", ColorType},
        {"Render LightEnv Bake Enable", Bool},
        {"Render Lightmap Scale", Float},
        {"Render Lightmap UV Generation", GetTypeDescription<EnumRenderLightmapUVGenerationType>()},
        {"Render EnvLight Group", GetTypeDescription<EnumK3LightEnvGroup>()},
        {"Render EnvLight Shadow Cast Groups", GetTypeDescription<FlagsK3LightEnvGroupSet>()},
        {"Render EnvLight Shadow Cast Enable", Bool},
        {"Render Scene Lightmap Data", GetTypeDescription<MeshSceneLightmapData>()},
        {"Render CinLight Rig", SymbolType},
    };
    ASSERT_EQ(std::size(keys), 57u);
    // The loop below would not notice a key missing from the table, so the count catches extras:
    // 58 keys in the set would pass every row and fail here.
    EXPECT_EQ(set.GetNumKeys(false), 57);
    for (const DefaultKey& key : keys)
        EXPECT_EQ(set.GetKeyValueType(Symbol(key.mpKey)), key.mpType) << key.mpKey;

    // The node name and the depth test value 4 are expected again on the mesh object in the
    // inheriting test, so a change to either default has to be made in both places.
    EXPECT_EQ(*set.GetKeyValue<Symbol>(Symbol("Render LightEnv Node")), Symbol("Head"));
    EXPECT_EQ(*set.GetKeyValue<float>(Symbol("Render Constant Alpha")), -1.0f);
    EXPECT_EQ(set.GetKeyValue<ZTestFunction>(Symbol("Render Depth Test Function"))->mZTestType, 4);
    EXPECT_EQ(set.GetKeyValue<EnumRenderMaskWrite>(Symbol("Render Mask Write"))->mVal, 1);
    EXPECT_EQ(set.GetKeyValue<EnumRenderMaskTest>(Symbol("Render Mask Test"))->mVal, 1);
    EXPECT_EQ(set.GetKeyValue<EnumK3LightEnvGroup>(Symbol("Render EnvLight Group"))->mVal, 0);
    EXPECT_EQ(set.GetKeyValue<FlagsK3LightEnvGroupSet>(Symbol("Render EnvLight Shadow Cast Groups"))->mFlags, 0u);
    EXPECT_EQ(*set.GetKeyValue<Color>(Symbol("Toon Outline Color")), Color(0, 0, 0, 1));
    EXPECT_EQ(*set.GetKeyValue<Color>(Symbol("Render Emission Color")), Color(0, 0, 0, 0));
    EXPECT_EQ(*set.GetKeyValue<float>(Symbol("Render NPR Line Falloff")), 25.0f);
    EXPECT_TRUE(*set.GetKeyValue<bool>(Symbol("Render LightEnv Bake Enable")));
    EXPECT_EQ(*set.GetKeyValue<Vector3>(Symbol("Render Axis Scale")), Vector3(1, 1, 1));
}

// Shows that the defaults travel from the module's set into the mesh object, and that a key set on
// one agent stays with that agent.
TEST_F(RenderableModule, InheritingAgentsGetAMeshOthersNone) {
    OpenHarbour();
    RenderObject_Mesh* lighthouse = ModuleOf<RenderObject_Mesh>("lighthouse");  // through a parent's parent
    RenderObject_Mesh* buoy = ModuleOf<RenderObject_Mesh>("buoy");
    // These stop the test on a missing module, since both pointers are dereferenced below.
    ASSERT_NE(lighthouse, nullptr);
    ASSERT_NE(buoy, nullptr);
    EXPECT_EQ(ModuleOf<RenderObject_Mesh>("rock"), nullptr);
    EXPECT_EQ(lighthouse->GetAgent(), Find("lighthouse"));
    EXPECT_EQ(lighthouse->mLightEnvNodeName, Symbol("Head"));  // the module's keys were read
    EXPECT_EQ(lighthouse->mZFunc.mZTestType, 4);
    Set("lighthouse", "Render Global Scale", 2.0f);
    // The new scale reaches the live object without reopening the scene. The buoy still reads 1,
    // so the write went to the lighthouse's own properties and not to the module set both inherit.
    EXPECT_EQ(lighthouse->mObjectScale, 2.0f);
    EXPECT_EQ(buoy->mObjectScale, 1.0f);
    EXPECT_TRUE(lighthouse->mbPreparedToDraw);  // prepared at once by the synchronous set-up
}

// One instance, one material and the object itself: three targets. The first step prepares,
// each later one serves one target; the fourth completes.
TEST_F(RenderableModule, StagedPreparationCompletesOnTheFourthStep) {
    OpenHarbour();
    auto* hull = new D3DMesh;
    hull->mName = "beacon.d3dmesh";
    // This base is the prefix of the per-mesh key set further down: "beacon" gives "beacon -
    // Visible".
    hull->mMeshData.mPropertyKeyBase = Symbol("beacon");
    hull->mMeshData.mLODs.AddElement();
    hull->mMeshData.mMaterials.AddElement()->mhMaterial.SetObject(Symbol("lamp.prop"));
    Handle<D3DMesh> handle(HandleObjectCache::Get()->AddGeneratedObject(hull, GetTypeDescription<D3DMesh>(),
                                                                         Symbol("beacon.d3dmesh"), false));
    Agent* agent = Find("lighthouse");
    RenderObject_Mesh* mesh = ModuleOf<RenderObject_Mesh>("lighthouse");
    ASSERT_NE(mesh, nullptr);
    // Assigning a mesh clears the prepared flag that the synchronous set-up had left true, which
    // puts the object back at the start for the manual steps.
    Set("lighthouse", "D3D Mesh", handle);
    // Set while the object is unprepared, so the value waits in the agent's properties until a
    // step serves the instance.
    Set("lighthouse", "beacon - Visible", false);
    ASSERT_FALSE(mesh->mbPreparedToDraw);

    // Keeps the targets still to be served between calls, so the same object must be passed to
    // every step of one preparation.
    AgentModuleSetupState state;
    const PropertySet& props = *agent->GetAgentProperties();
    // False means more work remains. This call builds the instance list and queues the three
    // targets, but serves none of them.
    EXPECT_FALSE(AgentModuleAttach::StepRenderable(agent, props, state));
    EXPECT_TRUE(mesh->mbPreparedToDraw);
    // Guards the indexing of element 0 below.
    ASSERT_EQ(mesh->mMeshInstanceList.GetSize(), 1);
    EXPECT_EQ(state.mPendingTargets.size(), 3u);
    EXPECT_TRUE(mesh->mMeshInstanceList[0].mbVisible);  // its key not fired yet
    // With three targets queued, this call and the next leave one, and the call after that serves
    // it and returns true. The visibility key is checked only then, so the test does not depend on
    // which target is served first.
    EXPECT_FALSE(AgentModuleAttach::StepRenderable(agent, props, state));
    EXPECT_FALSE(AgentModuleAttach::StepRenderable(agent, props, state));
    EXPECT_TRUE(AgentModuleAttach::StepRenderable(agent, props, state));
    EXPECT_FALSE(mesh->mMeshInstanceList[0].mbVisible);
    EXPECT_TRUE(AgentModuleAttach::StepRenderable(agent, props, state));  // stays complete

    // An agent without the module completes on its first step.
    AgentModuleSetupState other;
    // Uses a fresh state, because the first one already belongs to a finished preparation. With no
    // mesh object there is nothing to queue, so completion comes at once and the list stays empty.
    EXPECT_TRUE(AgentModuleAttach::StepRenderable(Find("rock"), *Find("rock")->GetAgentProperties(), other));
    EXPECT_TRUE(other.mPendingTargets.empty());
}

}  // namespace renderable_module_test
