// The mesh render object on an agent of an open scene: attachment, the property keys it
// follows with their change rules and dirty bits, the scale and alpha rules, the static key,
// tiles, the skinned section of the scene's list, node moves and destruction.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "render/features/RenderFeatures.h"
#include "render/lighting/modules/LightModulesTestSupport.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/SkeletonAnimationJob.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/ContainerDescriptions.h"
#include "render/mesh/data/D3DMesh.h"

namespace render_object_mesh_keys_test {

namespace {

// NaN compares unequal to everything, itself included, so a setter that merely tested for
// inequality would take it as a change on each write.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Opens a scene of four agents in which "tile" alone is given a module. The other three start
// bare, so a test decides through Attach which of them gets a mesh object and which keys are
// already set when that happens.
class MeshKeys : public LightModuleGame {
protected:
    void SetUp() override {
        LightModuleGame::SetUp();
        // This local scene is just the material for Open. The tests work on the scene that Opened
        // returns, so pointers must come from mpScene or Find.
        Scene harbour;
        AddRecord(harbour, "tile", {EnvironmentTile::kModuleFile});
        AddRecord(harbour, "boat", {});
        AddRecord(harbour, "crate", {});
        AddRecord(harbour, "sailor", {});
        Open(harbour, "harbour");
        mpScene = Opened("harbour");
        // GoogleTest does not run a test body after a fatal failure in SetUp, so the bodies can
        // use mpScene without testing it.
        ASSERT_NE(mpScene, nullptr);
    }
    void TearDown() override {
        // Puts default services back before the game is torn down. Otherwise the skeleton lookup
        // installed by one test would stay in place for the next, still comparing against a node
        // of a closed scene.
        MeshSkeletonServices::Install(MeshSkeletonServices());
        LightModuleGame::TearDown();
    }

    // A mesh object attached to `agent` as its node's object data, like mesh set-up does.
    RenderObject_Mesh* Attach(const char* agent) {
        // The tests never delete the returned object: the node holds it as object data, and
        // RemoveAllObjData destroys it.
        auto* mesh = new RenderObject_Mesh(mpScene);
        // The empty symbol matters: FindAttachedMesh looks under that name and passes over a mesh
        // stored under another one.
        Find(agent)->GetNode()->AddObjData(mesh, Symbol());
        mesh->SetAgent(Ptr<Agent>(Find(agent)));
        return mesh;
    }

    // Taken from the opened scene in SetUp and not released here.
    Scene* mpScene = nullptr;
};

// The render-object list of the scene without the objects of other modules.
std::vector<RenderObjectInterface*> MeshesInList(Scene* scene) {
    // The order of the scene's list is kept, because the test of the skinned section compares
    // positions and not just membership.
    std::vector<RenderObjectInterface*> meshes;
    for (RenderObjectInterface* object : scene->GetRenderObjects())
        if (object->AsMesh() != nullptr)
            meshes.push_back(object);
    return meshes;
}

}  // namespace

// The position and the keys are set before Attach, so the expected values can only come from what
// attachment reads, not from a later change callback.
TEST_F(MeshKeys, AttachmentTakesTheAgentNodeAndCurrentKeyValues) {
    Agent* crate = Find("crate");
    crate->GetNode()->SetLocalPosition({1, 2, 3});
    Set("crate", "Render Global Scale", 3.0f);
    Set("crate", "Render Layer", 7);
    Set("crate", "Runtime: Visible", false);
    RenderObject_Mesh* mesh = Attach("crate");
    EXPECT_EQ(mesh->GetAgent(), crate);
    EXPECT_EQ(mesh->mName, Symbol("crate"));
    EXPECT_EQ(mesh->mTechniqueLevel, RenderFeatures::GetTechniqueLevel());  // -1 without a renderer
    EXPECT_EQ(mesh->mWorldTransform.mTrans, Vector3(1, 2, 3));
    // The translation sits in the fourth row of the matrix: m[3][0] is x, here 1. The inverse
    // moves back, so its m[3][2] is minus z, here -3.
    EXPECT_EQ(mesh->mWorldMatrix.m[3][0], 1.0f);
    EXPECT_EQ(mesh->mInverseWorldMatrix.m[3][2], -3.0f);
    EXPECT_EQ(mesh->GetNode(), crate->GetNode());
    // The keys fired once at attachment.
    EXPECT_EQ(mesh->mObjectScale, 3.0f);
    // The global scale 3 times the untouched axis scale of 1 on each axis gives a largest
    // component of 3.
    EXPECT_EQ(mesh->mMaxScale, 3.0f);
    EXPECT_EQ(mesh->mRenderLayer, 7);
    // The hidden state was read at attachment. Setting the key to true afterwards shows that the
    // object also keeps following it.
    EXPECT_FALSE(mesh->IsCategoryVisible());
    Set("crate", "Runtime: Visible", true);
    EXPECT_TRUE(mesh->IsCategoryVisible());
    EXPECT_EQ(crate->GetNode()->GetObjData<RenderObject_Mesh>(Symbol()), mesh);
    // The static search and the node's own lookup under the empty name must agree on the same
    // object.
    EXPECT_EQ(RenderObject_Mesh::FindAttachedMesh(Ptr<Node>(crate->GetNode())), mesh);
}

// Each key with a changed value, the dirty bits it sets (counting a change); the same value
// again changes nothing.
TEST_F(MeshKeys, KeysSetTheirDirtyBitsOnlyWhenTheyChange) {
    // One mesh serves the whole table, so a row starts from what the rows above it left behind.
    // Reordering rows, or using a value an earlier row has already set, can change the expected
    // bits.
    RenderObject_Mesh* mesh = Attach("crate");
    const auto flag = [](const char* key, bool value) {
        // The outer lambda captures nothing, so Set has to be callable without the fixture object.
        // The inner one copies the key pointer, which stays valid because the names are string
        // literals.
        return std::function<void()>([=] { Set("crate", key, value); });
    };
    const auto number = [](const char* key, float value) {
        return std::function<void()>([=] { Set("crate", key, value); });
    };
    FlagsK3LightEnvGroupSet shadowGroups;
    // Bits 0 and 2. The row that uses this expects no dirty bit and no counted change, so the
    // stored mask is checked after the loop instead.
    shadowGroups.mFlags = 0x5;
    EnumRenderMaskWrite maskWrite;
    maskWrite.mVal = EnumRenderMaskWrite::eSet;
    EnumRenderMaskTest maskTest;
    maskTest.mVal = EnumRenderMaskTest::eClear;
    ZTestFunction less;
    // An untouched object holds 4 here, as the stored-layout test of this class shows, so 2 is a
    // real change.
    less.mZTestType = 2;
    // The mask is compared as a whole, so a surplus bit fails a row just like a missing one.
    // Several rows expect a combination: 17 is 16 + 1 and 136 is 128 + 8.
    struct Case {
        const char* mName;
        std::function<void()> mSet;
        uint32_t mDirty;
        // Applies to both counters, which must rise by the same amount. It is separate from the
        // mask: "Render Material Time" sets bit 1 yet counts no change.
        int32_t mChanges;  // counted changes
    } cases[] = {
        // The scale update counts a change of its own.
        {"Render Global Scale", number("Render Global Scale", 2.0f), 17, 2},
        {"Render Axis Scale", [] { Set("crate", "Render Axis Scale", Vector3(1, 2, 1)); }, 17, 2},
        {"Render Depth Test", flag("Render Depth Test", false), 16, 1},
        {"Render Depth Write", flag("Render Depth Write", false), 16, 1},
        {"Render Color Write", flag("Render Color Write", false), 16, 1},
        {"Render Depth Test Function", [=] { Set("crate", "Render Depth Test Function", less); }, 16, 1},
        {"Render FX Color Enabled", flag("Render FX Color Enabled", true), 32, 1},
        {"Render Emission Color", [] { Set("crate", "Render Emission Color", Color(0.5f, 0, 0, 9)); }, 8, 1},
        {"Render Color Correction", number("Render Color Correction", 0.25f), 8, 1},
        {"Force Write Linear Depth", flag("Force Write Linear Depth", true), 16, 1},
        {"Render After Post-Effects", flag("Render After Post-Effects", true), 16, 1},
        {"Render Mask Write", [=] { Set("crate", "Render Mask Write", maskWrite); }, 16, 1},
        {"Render Mask Test", [=] { Set("crate", "Render Mask Test", maskTest); }, 16, 1},
        {"Render Disable Light Bake", flag("Render Disable Light Bake", true), 8, 1},
        {"Render Brush Scale", number("Render Brush Scale", 1.5f), 1, 1},
        {"Render Brush Near Detail Bias", number("Render Brush Near Detail Bias", 1.5f), 1, 1},
        {"Render Brush Far Detail Bias", number("Render Brush Far Detail Bias", 1.5f), 1, 1},
        {"Render Brush Scale By Vertex", flag("Render Brush Scale By Vertex", true), 1, 1},
        {"Render Brush Force Enable", flag("Render Brush Force Enable", true), 1, 1},
        {"Render LightEnv Enable", flag("Render LightEnv Enable", true), 136, 1},
        {"Render LightEnv Reflection Enable", flag("Render LightEnv Reflection Enable", true), 32, 1},
        {"Render LightEnv Intensity", number("Render LightEnv Intensity", 2.0f), 8, 1},
        {"Render LightEnv Reflection Intensity", number("Render LightEnv Reflection Intensity", 2.0f), 1, 1},
        {"Render Diffuse Color", [] { Set("crate", "Render Diffuse Color", Color(0, 0, 0, 0.5f)); }, 1, 1},
        {"Render Material Time", number("Render Material Time", 4.0f), 1, 0},
        {"Render Constant Alpha", number("Render Constant Alpha", 0.5f), 17, 1},
        {"Render Constant Alpha Multiply", number("Render Constant Alpha Multiply", 0.5f), 17, 1},
        {"Render EnvLight Shadow Cast Groups", [=] { Set("crate", "Render EnvLight Shadow Cast Groups", shadowGroups); },
         0, 0},
        {"Render Depth Write Alpha (stored only)", flag("Render Depth Write Alpha", true), 0, 0},
        {"Render LOD Scale (stored only)", number("Render LOD Scale", 0.5f), 0, 0},
    };
    for (const Case& c : cases) {
        // Round 0 brings the new value, round 1 writes the same value again and must leave the
        // mask at 0 and both counters where they were.
        for (int round = 0; round < 2; ++round) {
            // Dirty bits add up until they are cleared, so without this a row would also show the
            // bits of the row before.
            mesh->ClearAllDirty();
            // The counters are not reset between rows, so the difference across one write is what
            // gets compared.
            const int32_t changes = mesh->mRenderChangeCount, params = mesh->mRenderParamChangeCount;
            c.mSet();
            const bool expectChange = round == 0;
            EXPECT_EQ(mesh->mRenderDirty, expectChange ? c.mDirty : 0u) << c.mName << " round " << round;
            const int32_t counted = expectChange ? c.mChanges : 0;
            EXPECT_EQ(mesh->mRenderChangeCount - changes, counted) << c.mName << " round " << round;
            EXPECT_EQ(mesh->mRenderParamChangeCount - params, counted) << c.mName << " round " << round;
        }
    }
    // The loop looked at bits and counts. From here on the values left by the rows are checked,
    // among them those of keys that are stored without setting a bit.
    EXPECT_EQ(mesh->mbZTest, false);
    EXPECT_EQ(mesh->mZFunc.mZTestType, 2);
    EXPECT_EQ(mesh->mConstantEmission.r, 0.5f);
    // The 0.25 was written by the "Render Color Correction" row, which runs after the row with the
    // emission colour.
    EXPECT_EQ(mesh->mConstantEmission.a, 0.25f);  // the colour's own alpha is not taken
    EXPECT_EQ(mesh->mRenderMaskWrite.mVal, EnumRenderMaskWrite::eSet);
    EXPECT_EQ(mesh->mRenderMaskTest.mVal, EnumRenderMaskTest::eClear);
    EXPECT_EQ(mesh->mEnvLightShadowMask, 0x5u);
    EXPECT_TRUE(mesh->mbZWriteAlpha);
    EXPECT_EQ(mesh->mLODScale, 0.5f);
    EXPECT_EQ(mesh->mMaterialTime, 4.0f);
}

// A NaN is never a change: the stored value and the dirty bits stay.
TEST_F(MeshKeys, NaNValuesAreIgnored) {
    RenderObject_Mesh* mesh = Attach("crate");
    // Attachment applies the current key values and may leave bits set, so the mask is emptied
    // before the NaN writes.
    mesh->ClearAllDirty();
    for (const char* key : {"Render Global Scale", "Render Constant Alpha Multiply", "Render Brush Scale",
                            "Render LightEnv Intensity", "Render Color Correction", "Render Material Time"})
        Set("crate", key, kNaN);
    // One NaN component is enough to refuse the whole vector: the expected scale stays (1, 1, 1).
    Set("crate", "Render Axis Scale", Vector3(kNaN, 1, 1));
    Set("crate", "Render Diffuse Color", Color(kNaN, kNaN, kNaN, kNaN));
    Set("crate", "Render Emission Color", Color(kNaN, 0, 0, 1));
    // One check covers the nine writes above: nothing clears the mask in between, so a bit set by
    // any of them would still be there.
    EXPECT_EQ(mesh->mRenderDirty, 0u);
    EXPECT_EQ(mesh->mObjectScale, 1.0f);
    EXPECT_EQ(mesh->mAxisScale, Vector3(1, 1, 1));
    EXPECT_EQ(mesh->mAlphaMultiply, 1.0f);
    EXPECT_EQ(mesh->mDiffuseColor.r, 0.0f);
    EXPECT_EQ(mesh->mConstantEmission.r, 0.0f);
    // A NaN stream value means no constant alpha, the same as any negative value.
    Set("crate", "Render Constant Alpha", 0.5f);
    // The stream value was 0.5 just before, so the -1 expected next can only come from this write.
    // Unlike the keys above, this one does react to a NaN.
    Set("crate", "Render Constant Alpha", kNaN);
    EXPECT_EQ(mesh->mAlphaStreamValue, -1.0f);
    EXPECT_FALSE(mesh->mbConstantAlpha);
}

// The stored value is the one written, or -1 for a negative one, and constant alpha is on when the
// value is not negative. It is active only while value times multiplier is at least 0 and below 1:
// 0.4 x 2 = 0.8 is active, 0.5 x 2 = 1 is not.
TEST_F(MeshKeys, ConstantAlphaRules) {
    RenderObject_Mesh* mesh = Attach("crate");
    struct Case {
        float mValue, mMultiply, mStored;
        bool mConstant, mActive;
    } cases[] = {
        {-0.5f, 1.0f, -1.0f, false, false},
        {0.0f, 1.0f, 0.0f, true, true},
        {0.5f, 1.0f, 0.5f, true, true},
        {0.5f, 2.0f, 0.5f, true, false},  // the product is 1: opaque
        {0.4f, 2.0f, 0.4f, true, true},
        {1.0f, 1.0f, 1.0f, true, false},
        {0.5f, -1.0f, 0.5f, true, false},  // a negative product
    };
    // Both keys are written in every row, so no row depends on the multiplier or value of the one
    // before.
    for (const Case& c : cases) {
        Set("crate", "Render Constant Alpha Multiply", c.mMultiply);
        Set("crate", "Render Constant Alpha", c.mValue);
        EXPECT_EQ(mesh->mAlphaStreamValue, c.mStored) << c.mValue << " x " << c.mMultiply;
        EXPECT_EQ(mesh->mbConstantAlpha, c.mConstant) << c.mValue << " x " << c.mMultiply;
        EXPECT_EQ(mesh->IsConstantAlphaActive(), c.mActive) << c.mValue << " x " << c.mMultiply;
    }
    // Alpha geometry writes depth: with constant alpha, 3D alpha and depth writing and a product
    // of 0 or 1; otherwise as forced or as "Render Depth Write Alpha" says.
    Set("crate", "Render Constant Alpha Multiply", 1.0f);
    // The last row left the multiplier at -1, hence the reset to 1. The product is now 1 x 1 = 1,
    // one of the two values at which alpha geometry writes depth.
    Set("crate", "Render Constant Alpha", 1.0f);
    Set("crate", "Render 3D Alpha", true);
    EXPECT_TRUE(mesh->WritesAlphaDepth());
    // With 3D alpha still on, a product of 0.5 is neither 0 nor 1, so the first rule no longer
    // applies and neither forcing nor the key is on yet.
    Set("crate", "Render Constant Alpha", 0.5f);
    EXPECT_FALSE(mesh->WritesAlphaDepth());
    Set("crate", "Render Depth Write Alpha", true);
    EXPECT_TRUE(mesh->WritesAlphaDepth());
    Set("crate", "Render Force As Alpha", true);
    // Forcing and "Render Depth Write Alpha" are both on at this point, yet the answer must be
    // false: without depth writing there is no alpha depth either.
    Set("crate", "Render Depth Write", false);
    EXPECT_FALSE(mesh->WritesAlphaDepth());
}

// The scale is the global scale times the axis scale, component by component. The largest scale is
// the largest magnitude among the components, and the object counts as scaled up when that exceeds
// 1.
TEST_F(MeshKeys, ScaleRules) {
    RenderObject_Mesh* mesh = Attach("crate");
    Set("crate", "Render Axis Scale", Vector3(1, 1, 1.00001f));  // below 1e-8 squared: ignored
    EXPECT_EQ(mesh->mAxisScale, Vector3(1, 1, 1));
    // The difference of 0.001 squares to 1e-6, above the limit of 1e-8, while the 0.00001 before
    // it squares to 1e-10. The largest component is now 1.001, which is already enough to count as
    // scaled up.
    Set("crate", "Render Axis Scale", Vector3(1, 1, 1.001f));
    EXPECT_EQ(mesh->mAxisScale.z, 1.001f);
    EXPECT_TRUE(mesh->mbScaledUp);
    // Mixed signs and sizes show that magnitudes are compared. With a global scale of -8 the
    // components are -4, 2 and -4, so the largest scale is 4 and not 2.
    Set("crate", "Render Axis Scale", Vector3(0.5f, -0.25f, 0.5f));
    struct Case {
        float mGlobal;
        Vector3 mScale;
        float mMax;
        bool mScaledUp;
    } cases[] = {
        {-2.0f, {-1.0f, 0.5f, -1.0f}, 1.0f, false},
        {4.0f, {2.0f, -1.0f, 2.0f}, 2.0f, true},
        {-8.0f, {-4.0f, 2.0f, -4.0f}, 4.0f, true},
    };
    for (const Case& c : cases) {
        Set("crate", "Render Global Scale", c.mGlobal);
        EXPECT_EQ(mesh->mScale, c.mScale) << c.mGlobal;
        EXPECT_EQ(mesh->mMaxScale, c.mMax) << c.mGlobal;
        EXPECT_EQ(mesh->mbScaledUp, c.mScaledUp) << c.mGlobal;
    }
    Set("crate", "Render Axis Scale", Vector3(1, 1, 1));
    Set("crate", "Render Global Scale", -2.0f);
    // All three components are -2 here, so taking the signed maximum would give -2 instead of 2.
    EXPECT_EQ(mesh->mMaxScale, 2.0f);
    EXPECT_TRUE(mesh->mbScaledUp);
}

// Each of the three line keys fills two members, the plain one and its alpha counterpart, so a
// change to one of these setters has to keep the pair equal.
TEST_F(MeshKeys, StoredKeysAndTheDoubleLineKeys) {
    RenderObject_Mesh* mesh = Attach("crate");
    Set("crate", "Render NPR Line Falloff", 3.0f);
    Set("crate", "Render NPR Line Bias", 4.0f);
    Set("crate", "Render NPR Line Falloff Override", 5.0f);
    EXPECT_EQ(mesh->mNPRLineFalloff, 3.0f);
    EXPECT_EQ(mesh->mNPRLineAlphaFalloff, 3.0f);
    EXPECT_EQ(mesh->mNPRLineBias, 4.0f);
    EXPECT_EQ(mesh->mNPRLineAlphaBias, 4.0f);
    EXPECT_EQ(mesh->mNPRLineFalloffBiasOverride, 5.0f);
    EXPECT_EQ(mesh->mNPRLineAlphaFalloffBiasOverride, 5.0f);
    // An untouched object has camera facing off and culling on, so writing the opposite of each
    // shows that the key really reached its member.
    Set("crate", "Render LOD Bias", 2);
    Set("crate", "Camera Facing", true);
    Set("crate", "Render Cull", false);
    Set("crate", "Motion Blur Enabled", true);
    Set("crate", "Render EnvLight Shadow Cast Enable", false);
    EXPECT_EQ(mesh->mLODBias, 2);
    EXPECT_TRUE(mesh->mbCameraFacing);
    EXPECT_FALSE(mesh->mbCulling);
    EXPECT_TRUE(mesh->mbMotionBlurEnabled);
    EXPECT_FALSE(mesh->mbEnvLightShadowCastEnable);
    // A value of the wrong type is ignored.
    Set("crate", "Render LOD Bias", 5.0f);
    // The float 5 is not converted for a key that took the integer 2 before: the old value stays.
    EXPECT_EQ(mesh->mLODBias, 2);
}

// A setter does not rebuild anything itself. It clears mbPreparedToDraw, and the next
// PrepareToDraw builds the instances anew. The test raises the flag by hand, so no mesh has to be
// loaded.
TEST_F(MeshKeys, MeshKeysAndLightGroupsRebuildTheInstances) {
    RenderObject_Mesh* mesh = Attach("crate");
    Handle<D3DMesh> hull;
    // A name is enough for the handle. Nothing in this test prepares the object, so the named mesh
    // need not exist.
    hull.SetObject(Symbol("hull.d3dmesh"));
    Set("crate", "D3D Mesh", hull);
    EXPECT_FALSE(mesh->mbPreparedToDraw);
    mesh->mbPreparedToDraw = true;
    Set("crate", "D3D Mesh", hull);  // the handle already held
    EXPECT_TRUE(mesh->mbPreparedToDraw);
    Handle<D3DMesh> mast;
    mast.SetObject(Symbol("mast.d3dmesh"));
    Set("crate", "D3D Mesh", mast);
    EXPECT_FALSE(mesh->mbPreparedToDraw);
    EXPECT_EQ(mesh->mhMesh, mast);

    DCArray<Handle<D3DMesh>> list;
    list.AddElement(hull);
    mesh->mbPreparedToDraw = true;
    Set("crate", "D3D Mesh List", list);
    EXPECT_FALSE(mesh->mbPreparedToDraw);
    // An equal list is no change, just like the handle already held, so the flag must survive the
    // second write.
    mesh->mbPreparedToDraw = true;
    Set("crate", "D3D Mesh List", list);
    EXPECT_TRUE(mesh->mbPreparedToDraw);

    Set("crate", "Render EnvLight Group", RenderObject_Mesh::MakeEnvLightGroup(3));
    EXPECT_FALSE(mesh->mbPreparedToDraw);
    EXPECT_EQ(mesh->mEnvLightGroup.mVal, 3);
    mesh->mbPreparedToDraw = true;
    // A change of lighting clears the same flag as a change of mesh, so light groups are renewed
    // along with the mesh instances.
    mesh->InvalidateLighting();
    EXPECT_FALSE(mesh->mbPreparedToDraw);

    Set("crate", "Render LightEnv Node", Symbol("head"));
    EXPECT_EQ(mesh->mLightEnvNodeName, Symbol("head"));
    // The object's own address serves as a recognisable non-null pointer for the cached rig. The
    // test compares it and does not follow it. A new rig name must drop the cache, since it
    // belongs to the old name.
    mesh->mpCinLightRig = mesh;
    Set("crate", "Render CinLight Rig", Symbol("rig"));
    EXPECT_EQ(mesh->mpCinLightRig, nullptr);
    mesh->mpCinLightRig = mesh;
    Set("crate", "Render CinLight Rig", Symbol("rig"));
    EXPECT_EQ(mesh->mpCinLightRig, mesh);  // the same symbol: the cache stays
}

TEST_F(MeshKeys, RenderStaticLocksTheNode) {
    RenderObject_Mesh* mesh = Attach("crate");
    Node* node = Find("crate")->GetNode();
    // Other listeners may already be counted on the node, so the checks are relative to this start
    // value.
    const uint16_t locks = node->GetStaticListenerCount();
    Set("crate", "Render Static", true);
    EXPECT_EQ(node->GetStaticListenerCount(), locks + 1);
    EXPECT_NE(mesh->mRenderCategory & RenderObjectInterface::kCategoryStatic, 0u);
    // If the repeated write took a second lock, the single false further down would release just
    // one and leave the node static.
    Set("crate", "Render Static", true);
    EXPECT_EQ(node->GetStaticListenerCount(), locks + 1);  // once
    // A static node ignores ordinary re-parenting.
    node->AttachTo(Find("boat")->GetNode(), true, false);
    // The node had no parent before, so a refused attachment shows as a parent that is still null.
    EXPECT_EQ(node->GetParent(), nullptr);
    Set("crate", "Render Static", false);
    EXPECT_EQ(node->GetStaticListenerCount(), locks);
    EXPECT_EQ(mesh->mRenderCategory & RenderObjectInterface::kCategoryStatic, 0u);
}

TEST_F(MeshKeys, AgentsWithASkeletonGoToTheSkinnedSection) {
    // The lookup lambda captures nothing, so whatever it reads must have static storage.
    static Node* sSkinned = nullptr;
    static int sSkeleton = 0;
    // Assigned apart from the declaration, because a static initialiser runs once: a repeated run
    // in one process would keep the node of the first scene.
    sSkinned = Find("sailor")->GetNode();
    MeshSkeletonServices services;
    // The address of sSkeleton is merely a non-null answer. The sailor's node gets it, any other
    // node gets null and counts as having no skeleton.
    services.mpFindSkeleton = [](Node* node) -> void* { return node == sSkinned ? &sSkeleton : nullptr; };
    // Installed before the first Attach, so the lookup already answers when the mesh objects are
    // put into the scene's list.
    MeshSkeletonServices::Install(services);
    RenderObject_Mesh* boat = Attach("boat");
    RenderObject_Mesh* sailor = Attach("sailor");
    RenderObject_Mesh* crate = Attach("crate");
    // Appended objects after the skinned section: the sailor moved before the boat.
    const std::vector<RenderObjectInterface*> expected{sailor, boat, crate};
    EXPECT_EQ(MeshesInList(mpScene), expected);
    // The sailor pointer dangles from here on. The remaining comparison names the other two
    // objects, whose order must not change.
    Find("sailor")->GetNode()->RemoveAllObjData();  // destroys the mesh object
    const std::vector<RenderObjectInterface*> left{boat, crate};
    EXPECT_EQ(MeshesInList(mpScene), left);
}

TEST_F(MeshKeys, NodeMovesAndTiles) {
    RenderObject_Mesh* mesh = Attach("crate");
    Node* node = Find("crate")->GetNode();
    // The crate's node has no parent yet, so there is no tile to be found above it.
    EXPECT_EQ(mesh->GetEnvironmentTile(), nullptr);
    const int32_t changes = mesh->mRenderChangeCount, params = mesh->mRenderParamChangeCount;
    // Set to 0 so that the 2 expected below has to come from the move.
    mesh->mTransformUpdateCountdown = 0;
    node->SetLocalPosition({0, 1, 0});
    EXPECT_EQ(mesh->mTransformUpdateCountdown, 2);
    EXPECT_EQ(mesh->mRenderParamChangeCount, params + 1);
    EXPECT_EQ(mesh->mRenderChangeCount, changes + 1);  // no source node
    // With the node itself given as the source, the parameter count rises a second time while the
    // render count stays at its first increase.
    mesh->NodeInvalidated(node);
    EXPECT_EQ(mesh->mRenderChangeCount, changes + 1);
    EXPECT_EQ(mesh->mRenderParamChangeCount, params + 2);

    // Re-parenting under a tile makes the object follow that tile's visibility.
    EnvironmentTile* tile = ModuleOf<EnvironmentTile>("tile");
    node->AttachTo(Find("tile")->GetNode(), true, false);
    EXPECT_EQ(mesh->GetEnvironmentTile(), tile);
    Set("tile", "Runtime: Visible", false);
    EXPECT_FALSE(mesh->IsCategoryVisible());
    // The tile is still hidden at this point. The object becomes visible again because it no
    // longer follows the tile and its own visibility key was never turned off.
    node->Detach(true, false);
    EXPECT_EQ(mesh->GetEnvironmentTile(), nullptr);
    EXPECT_TRUE(mesh->IsCategoryVisible());
    // Attached below a tile from the start.
    Node* boat = Find("boat")->GetNode();
    boat->AttachTo(Find("tile")->GetNode(), true, false);
    // Here the tile must be found during attachment, since the node was already below it and no
    // later move tells the object.
    EXPECT_EQ(Attach("boat")->GetEnvironmentTile(), tile);
}

// Collects what the object registers outside itself: its places in the scene's render-object and
// auto-focus lists, its lock on the node and its callbacks on the agent's keys. Each has to be
// gone once the object is.
TEST_F(MeshKeys, DestructionLeavesNothingBehind) {
    RenderObject_Mesh* mesh = Attach("crate");
    Set("crate", "Render Auto Focus Enable", true);
    // The second true must not add a second entry, or a single false would leave one behind.
    Set("crate", "Render Auto Focus Enable", true);
    ASSERT_EQ(mpScene->GetAutoFocusObjects().size(), 1u);
    Set("crate", "Render Auto Focus Enable", false);
    EXPECT_TRUE(mpScene->GetAutoFocusObjects().empty());
    // Turned on again, together with the static key, so that destruction finds both registrations
    // to undo.
    Set("crate", "Render Auto Focus Enable", true);
    Set("crate", "Render Static", true);
    Node* node = Find("crate")->GetNode();
    // Taken while the object holds its lock, so destruction has to bring the count one lower.
    const uint16_t locks = node->GetStaticListenerCount();
    const size_t listed = mpScene->GetRenderObjects().size();
    // Deleting the node's object data destroys the object through its description.
    node->RemoveAllObjData();
    EXPECT_EQ(mpScene->GetRenderObjects().size(), listed - 1);
    EXPECT_TRUE(mpScene->GetAutoFocusObjects().empty());
    EXPECT_EQ(node->GetStaticListenerCount(), locks - 1);
    // No callback is left on the agent's keys.
    Set("crate", "Render Global Scale", 5.0f);
    // There is nothing to compare afterwards. The object has been freed, so a callback still
    // registered would run on released memory.
    Set("crate", "Runtime: Visible", false);
    (void)mesh;
}

}  // namespace render_object_mesh_keys_test
