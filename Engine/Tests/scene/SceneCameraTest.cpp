/*
 * Opens a small scene and steers its cameras by writing agent properties, whose callbacks carry
 * the values on to the camera and the scene. The active camera is the outcome of layers: a base,
 * chore layers above it under one of two static rule sets, and pushed cameras. Callbacks are
 * queued, so key writes are followed by a flush before their effect is checked. The last two tests
 * need no scene file: they build a Scene directly and check how light groups get shadow layers and
 * how render objects are ordered and marked.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "meta/ContainerDescriptions.h"
#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "scene/CameraLayer.h"
#include "scene/LightGroup.h"
#include "scene/RenderObjectInterface.h"
#include "scene/SceneInstData.h"
#include "scene/SceneTestGame.h"

namespace {

// A render object that counts the marks the scene pushes to it.
struct CountingObject : RenderObjectInterface {
    // Masks pile up while the mode is overwritten, so mMode tells of the last call alone, and
    // mCalls shows whether the scene passed a mark on or held it back.
    void SetRenderDirty(uint32_t mask, int32_t mode) override {
        ++mCalls;
        mMasks |= mask;
        mMode = mode;
    }
    int mCalls = 0;
    uint32_t mMasks = 0;
    int32_t mMode = -1;
};

// "harbour": its scene agent, two camera agents and a plain agent.
class SceneCameraTest : public SceneTestGame {
protected:
    // The module sets are filled before the scene is opened, because its agents take their
    // starting values from them. Opening is only a request, so frames are run before the active
    // scene is looked up.
    void SetUp() override {
        SceneTestGame::SetUp();
        PropertySet& cameraModule = CachedSet("module_camera.prop");
        cameraModule.SetKeyValue(Symbol("Field of View"), 60.0f);
        cameraModule.SetKeyValue(Symbol("Clip Plane - Near"), 0.01f);
        cameraModule.SetKeyValue(Symbol("Clip Plane - Far"), 200.0f);
        cameraModule.SetKeyValue(Symbol("Cull Objects"), true);
        cameraModule.SetKeyValue(Symbol("Camera Push"), false);
        cameraModule.SetKeyValue(Symbol("FX Color Enabled"), false);
        cameraModule.SetKeyValue(Symbol("FX Color Tint"), Color(1.0f, 0.0f, 0.0f, 1.0f));
        // Registered in this order: the inner radius is tested against the outer radius of 1,
        // then the outer one against the inner one just stored.
        cameraModule.SetKeyValue(Symbol("FX Radial Blur In Radius"), 0.5f);
        // 0.3 is not above the stored inner radius of 0.5, so it is refused and the outer radius
        // stays at 1.
        cameraModule.SetKeyValue(Symbol("FX Radial Blur Out Radius"), 0.3f);
        PropertySet& sceneModule = CachedSet("module_scene.prop");
        sceneModule.SetKeyValue(Symbol("Scene Audio: Master"), 0.5f);

        Scene harbour;
        harbour.mName = "harbour";
        // The record with the scene's own name is the scene agent; scene keys such as "Active
        // Camera" are written to it.
        AddRecord(harbour, "harbour", {"module_scene.prop"});
        AddRecord(harbour, "CamA", {"module_camera.prop"});
        AddRecord(harbour, "CamB", {"module_camera.prop"});
        AddRecord(harbour, "guy", {});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        mpScene = Scene::FindActiveScene(Symbol("harbour")).Get();
        ASSERT_NE(mpScene, nullptr);
    }

    // Both settings are static in Scene and outlive the scene opened here, so they are put back
    // before the next test runs.
    void TearDown() override {
        Scene::SetLegacyChoreCameraLayers(true);
        Scene::SetAudioLevel(Scene::eAudioMaster, 1.0f);
        SceneTestGame::TearDown();
    }

    static Camera* CameraOf(const char* agent) {
        Agent* found = Find(agent);
        return found != nullptr ? found->GetNode()->GetObjData<Camera>(Symbol()) : nullptr;
    }

    // Stores the key and runs the queued callbacks at once, so the caller can check the effect on
    // its next line. The agent must exist. T is also the type the value is stored with, which is
    // why callers write 90.0f or String("guy"): a value of another type does not reach the camera.
    template <class T>
    static void SetKey(const char* agent, const char* key, const T& value) {
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }

    Scene* mpScene = nullptr;
};

}  // namespace

TEST_F(SceneCameraTest, CameraKeysReachTheCameraInTheirOrder) {
    Camera* camera = CameraOf("CamA");
    ASSERT_NE(camera, nullptr);
    // The key holds degrees, and the vertical angle comes back in radians: 60 degrees gives 45
    // degrees, which is 0.7853982. The focal length 0.8660254 equals 0.5 / tan(30 degrees), from
    // half the horizontal angle.
    EXPECT_NEAR(camera->GetVerticalFOV(), 0.7853982f, 1e-6f);
    EXPECT_NEAR(camera->GetFocalLength(), 0.8660254f, 1e-6f);
    EXPECT_EQ(camera->mNearClip, 0.01f);
    EXPECT_TRUE(camera->mbCullObjects);
    EXPECT_EQ(camera->GetFXRadialBlurInnerRadius(), 0.5f);
    EXPECT_EQ(camera->GetFXRadialBlurOuterRadius(), 1.0f);

    SetKey("CamA", "FX Radial Blur In Radius", 1.5f);  // clamps to 1: not below the outer radius
    EXPECT_EQ(camera->GetFXRadialBlurInnerRadius(), 0.5f);
    // Unlike a radius that breaks the inner and outer order, which is dropped, an intensity out of
    // range is clamped to 0..2 and stored: -3 becomes 0 and 7 becomes 2.
    SetKey("CamA", "FX Radial Blur Intensity", -3.0f);
    EXPECT_EQ(camera->GetFXRadialBlurIntensity(), 0.0f);
    SetKey("CamA", "FX Radial Blur Intensity", 7.0f);
    EXPECT_EQ(camera->GetFXRadialBlurIntensity(), 2.0f);
    SetKey("CamA", "Field of View", int32_t(30));  // another type: not delivered
    EXPECT_EQ(camera->mHFOV, 60.0f);
    SetKey("CamA", "Field of View", 90.0f);
    EXPECT_TRUE(camera->mbProjectionDirty);
    EXPECT_EQ(camera->mHFOV, 90.0f);

    Set<Symbol> excluded;
    excluded.insert(Symbol("guy"));
    SetKey("CamA", "Exclude Agents", excluded);
    EXPECT_TRUE(camera->IsAgentExcluded(Symbol("guy")));
    EXPECT_FALSE(camera->IsAgentExcluded(Symbol("CamB")));

    SetKey("CamA", "Audio Listener Override", String("guy"));
    EXPECT_EQ(camera->GetAudioListenerOverride().Get(), Find("guy"));
    // A name that no agent has clears the override; the former agent is not kept.
    SetKey("CamA", "Audio Listener Override", String("nobody"));
    EXPECT_EQ(camera->GetAudioListenerOverride().Get(), nullptr);

    // The module set has no "Audio Reverb Override": its callback is never registered.
    PropertySet* props = Find("CamA")->GetAgentProperties();
    EXPECT_FALSE(props->HasKeyCallback(Symbol("Audio Reverb Override"), nullptr));
    // SetUp does not store this key in the module set either, yet its callback is registered.
    EXPECT_TRUE(props->HasKeyCallback(Symbol("Audio Player Origin Override"), nullptr));

    SetKey("CamA", "FX Delay Motion Blur", true);
    EXPECT_TRUE(camera->mFXDelayMotionBlur);
    // Pending callbacks are flushed before the flag is read, so the check also holds if the
    // clearing goes through the key.
    camera->ClearDelayMotionBlur();
    PropertySet::FlushPendingCallbacks();
    EXPECT_FALSE(camera->mFXDelayMotionBlur);
}

TEST_F(SceneCameraTest, ActiveCameraFollowsTheKeyPushesAndDestruction) {
    Camera* camA = CameraOf("CamA");
    Camera* camB = CameraOf("CamB");
    ASSERT_TRUE(camA != nullptr && camB != nullptr);
    EXPECT_EQ(mpScene->GetActiveCamera(), nullptr);

    ScriptManager::RunString("cameraLog = '' function OnCam(name) cameraLog = cameraLog .. name .. ';' end");
    mpScene->mCameraChangeCallbacks.push_back("OnCam");
    // A name without a Lua function behind it must not keep OnCam from being called on each
    // change.
    mpScene->mCameraChangeCallbacks.push_back("NoSuchFunction");

    // Legacy layers: "<layer>:<agent>" targets the layers of that name; the base is "harbour".
    SetKey("harbour", "Active Camera", String("harbour:CamA"));
    EXPECT_EQ(mpScene->GetActiveCamera(), camA);
    EXPECT_TRUE(camA->IsActiveInScene());

    // The colour effect reaches the scene while the camera is active.
    EXPECT_FALSE(mpScene->IsFXColorEnabled());
    SetKey("CamA", "FX Color Enabled", true);
    EXPECT_TRUE(mpScene->IsFXColorEnabled());
    EXPECT_EQ(mpScene->GetFXColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));

    // A pushed camera covers the one from the key, and the scene's colour effect follows whichever
    // camera is active. Clearing the key uncovers CamA again, since its layer was never emptied.
    SetKey("CamB", "Camera Push", true);
    EXPECT_EQ(mpScene->GetActiveCamera(), camB);
    EXPECT_FALSE(camA->IsActiveInScene());
    EXPECT_FALSE(mpScene->IsFXColorEnabled());  // CamB's effect is off
    SetKey("CamB", "Camera Push", false);
    EXPECT_EQ(mpScene->GetActiveCamera(), camA);

    // A destroyed pushed camera leaves the stack.
    SetKey("CamB", "Camera Push", true);
    EXPECT_EQ(mpScene->GetActiveCamera(), camB);
    mpScene->DestroyAgent(Find("CamB"));
    // The frame lets the destruction take effect before the agent and the active camera are looked
    // up.
    Frame();
    EXPECT_EQ(Find("CamB"), nullptr);
    EXPECT_EQ(mpScene->GetActiveCamera(), camA);

    lua_State* L = ScriptManager::GetState();
    lua_getglobal(L, "cameraLog");
    // One entry per change of camera: CamA by key, CamB pushed, CamA uncovered, CamB pushed again,
    // CamA after the destruction. The colour key adds none. The string is compared before the pop,
    // as Lua guarantees the pointer only while the value is on the stack.
    EXPECT_STREQ(lua_tostring(L, -1), "CamA;CamB;CamA;CamB;CamA;");
    lua_pop(L, 1);
}

TEST_F(SceneCameraTest, ChoreLayersByTheLegacyAndCountedRules) {
    Camera* camA = CameraOf("CamA");
    Camera* camB = CameraOf("CamB");
    // Fills the base layer directly. CamA stays there throughout the test and shows again whenever
    // the layers above are empty or gone.
    mpScene->ActivateCamera(camA);
    EXPECT_EQ(mpScene->GetActiveCamera(), camA);

    { // Counted layers: "Chore" is one layer, filled from "Active Camera" (any layer text).
        Scene::SetLegacyChoreCameraLayers(false);
        SetKey("harbour", "Active Camera", String("whatever:CamB"));
        mpScene->PushCameraLayer("Chore", 7);
        // The second push finds the "Chore" layer and raises its counter to 2, so the list holds
        // that layer and the base, not three layers.
        mpScene->PushCameraLayer("Chore", 8);
        PropertySet::FlushPendingCallbacks();
        ASSERT_EQ(mpScene->GetCameraLayers().size(), 2u);
        EXPECT_EQ(mpScene->GetCameraLayers().front()->GetCounter(), 2);
        EXPECT_EQ(mpScene->GetActiveCamera(), camB);
        // An empty agent name empties every "Chore" layer but leaves the base.
        SetKey("harbour", "Active Camera", String(""));
        EXPECT_EQ(mpScene->GetActiveCamera(), camA);
        SetKey("harbour", "Active Camera", String("CamB"));
        EXPECT_EQ(mpScene->GetActiveCamera(), camB);
        // Tag 0 matches neither 7 nor 8: under this rule the tag is ignored. The first pop lowers
        // the counter from 2 to 1 and keeps the layer, and the second removes it.
        mpScene->PopCameraLayer("Chore", 0);
        EXPECT_EQ(mpScene->GetCameraLayers().size(), 2u);
        mpScene->PopCameraLayer("Chore", 0);
        EXPECT_EQ(mpScene->GetCameraLayers().size(), 1u);
        EXPECT_EQ(mpScene->GetActiveCamera(), camA);
    }
    { // Legacy layers: one per push, popped by name and tag.
        Scene::SetLegacyChoreCameraLayers(true);
        mpScene->PushCameraLayer("Chore", 1);
        mpScene->PushCameraLayer("Chore", 2);
        EXPECT_EQ(mpScene->GetCameraLayers().size(), 3u);
        // No layer carries tag 3, so nothing is popped. Tag 1 then takes out the older layer from
        // beneath the newer one, and the counter of the front layer reads 2 because here it holds
        // the tag, not a number of pushes.
        mpScene->PopCameraLayer("Chore", 3);
        EXPECT_EQ(mpScene->GetCameraLayers().size(), 3u);
        mpScene->PopCameraLayer("Chore", 1);
        ASSERT_EQ(mpScene->GetCameraLayers().size(), 2u);
        EXPECT_EQ(mpScene->GetCameraLayers().front()->GetCounter(), 2);
        // Legacy: an empty value does nothing; "Chore:CamB" fills the Chore layer.
        SetKey("harbour", "Active Camera", String(""));
        EXPECT_EQ(mpScene->GetActiveCamera(), camA);
        SetKey("harbour", "Active Camera", String("Chore:CamB"));
        EXPECT_EQ(mpScene->GetActiveCamera(), camB);
        mpScene->PopCameraLayer("Chore", 2);
        EXPECT_EQ(mpScene->GetActiveCamera(), camA);
    }
}

TEST(SceneLightGroups, ShadowLayersAndTheirCodes) {
    // A code has six bits. With k one-hot layers, the other 6 - k bits give 2^(6-k) - 1 further
    // nonzero codes, and the largest k with enough room is taken. For k = 4 that is 4 + 3 = 7
    // layers, for k = 3 it is 3 + 7 = 10, so 8 layers already need k = 3.
    struct Count {
        int32_t layers, oneHot;
    } const counts[] = {{0, 6}, {6, 6}, {7, 4}, {8, 3}, {10, 3}, {11, 2}, {17, 2},
                        {18, 1}, {32, 1}, {33, 0}, {62, 0}, {63, 0}};
    for (const Count& c : counts)
        EXPECT_EQ(Scene::ShadowLayerOneHotCount(c.layers), c.oneHot) << c.layers;

    Scene scene("lights");
    LightInstance lights[7];
    const char* names[7] = {"a", "b", "c", "d", "e", "f", "g"};
    for (int i = 0; i < 7; ++i) {
        lights[i].mbCastsShadows = true;
        scene.AddLight(&lights[i]);
        // Passing true makes the group when it does not exist; false only looks it up and can give
        // null. Each group gets a light of its own here, so the seven groups need seven layers.
        scene.GetLightGroupInstance(Symbol(names[i]), true)->AddLight(&lights[i]);
    }
    EXPECT_TRUE(scene.HasShadowLayers());
    EXPECT_EQ(scene.GetShadowLayerOneHotCount(), 4);
    // Four layers get one bit each. The last three share the two bits left, 16 and 32, as 16, 32
    // and 48.
    const uint32_t codes[7] = {1, 2, 4, 8, 16, 32, 48};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(scene.GetLightGroupInstance(Symbol(names[i]), false)->GetShadowLayerCode(), codes[i]) << i;

    // Groups with the same shadow casters share a layer; a group without casters has none.
    scene.DeleteLightGroups();
    LightInstance plain;
    for (const char* name : {"x", "y", "z"}) {
        LightGroup* group = scene.GetLightGroupInstance(Symbol(name), true);
        group->AddLight(&lights[1]);
        group->AddLight(&lights[0]);
        group->AddLight(&plain);
    }
    scene.GetLightGroupInstance(Symbol("w"), true)->AddLight(&plain);
    EXPECT_EQ(scene.GetLightGroupInstance(Symbol("none"), false), nullptr);
    // Layers are worked out again after the groups have changed. The plain light casts no shadow
    // and does not count, so x, y and z have the same casters and w has none, which gives it index
    // -1 and code 0.
    scene.UpdateLightGroupChannels();
    EXPECT_EQ(scene.GetShadowLayerCount(), 1);
    EXPECT_EQ(scene.GetLightGroupInstance(Symbol("z"), false)->GetShadowLayerCode(), 1u);
    EXPECT_EQ(scene.GetLightGroupInstance(Symbol("w"), false)->GetShadowLayerIndex(), -1);
    EXPECT_EQ(scene.GetLightGroupInstance(Symbol("w"), false)->GetShadowLayerCode(), 0u);

    // The lights are declared after the scene and so are destroyed first; they are taken out while
    // both still exist.
    for (LightInstance& light : lights)
        scene.RemoveLight(&light);
}

TEST(SceneRenderObjects, OrderByModeAndOneMarkPerFrame) {
    Scene scene("objects");
    CountingObject a, b, c, d, e, f;
    scene.AddRenderObject(&a, 1);  // no mark yet: the tail
    scene.AddRenderObject(&b, 0);  // the first mode-0 object is the mark
    scene.AddRenderObject(&c, 1);  // before the mark
    scene.AddRenderObject(&d, 2);  // the head
    scene.AddRenderObject(&e, 0);
    scene.RemoveRenderObject(&b);  // the mark moves on to e
    scene.AddRenderObject(&f, 1);
    // The list grows as a; a b; a c b; d a c b; then e joins behind the mode-1 objects. With b
    // gone, f goes in just before e, so objects of mode 1 keep the order they were added in.
    const std::vector<RenderObjectInterface*> expected = {&d, &a, &c, &f, &e};
    EXPECT_EQ(std::vector<RenderObjectInterface*>(scene.GetRenderObjects().begin(), scene.GetRenderObjects().end()),
              expected);

    // The first call reaches the objects; the second brings no bit that is new in this frame and
    // is held back. 0x28 is 0x20 with 0x8, and the new 0x20 is enough for another call.
    scene.MarkRenderDirty(0x8);
    scene.MarkRenderDirty(0x8);
    EXPECT_EQ(a.mCalls, 1);
    EXPECT_EQ(a.mMode, 2);
    scene.MarkRenderDirty(0x28);  // a new bit
    EXPECT_EQ(a.mCalls, 2);
    // Starts a new round of marks, so 0x8 is passed on again although it was already sent.
    scene.PrepareFrameCameras();
    scene.MarkRenderDirty(0x8);
    EXPECT_EQ(a.mCalls, 3);
    EXPECT_EQ(b.mCalls, 0);

    // The flag is set while its count is above zero, so each true needs a matching false.
    scene.AdjustRenderFlagCount(1, true);
    EXPECT_TRUE(scene.HasRenderFlag(1));
    scene.AdjustRenderFlagCount(1, false);
    EXPECT_FALSE(scene.HasRenderFlag(1));
    // b is left out because it was removed above. The others are declared after the scene and
    // would be destroyed before it while still listed.
    for (CountingObject* object : {&a, &c, &d, &e, &f})
        scene.RemoveRenderObject(object);
}
