#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "scene/lighting/LightGroup.h"
#include "scene/base/SceneRenderFeatureHooks.h"
#include "scene/lighting/SceneLightingHooks.h"
#include "scene/world/contents/CameraLayer.h"
#include "scene/world/SceneInstData.h"
#include "scene/SceneTestGame.h"

namespace {

// Render objects belong to the renderer: the scene only lists them and marks them through the
// handler the renderer installs. A stand-in that counts the marks, listed by its address.
struct CountingObject {
    operator RenderObjectInterface*() { return reinterpret_cast<RenderObjectInterface*>(this); }
    int mCalls = 0;
    uint32_t mMasks = 0;
    int32_t mMode = -1;
};

// Installs the counting handler while it lives.
class CountingMarks {
public:
    CountingMarks() : mPrevious(Scene::SetRenderObjectDirtyHandler(&Count)) {}
    ~CountingMarks() { Scene::SetRenderObjectDirtyHandler(mPrevious); }

private:
    static void Count(RenderObjectInterface* object, uint32_t mask, int32_t mode) {
        CountingObject* counting = reinterpret_cast<CountingObject*>(object);
        ++counting->mCalls;
        counting->mMasks |= mask;
        counting->mMode = mode;
    }
    Scene::RenderObjectDirtyHandler mPrevious;
};

// "harbour": its scene agent, two camera agents and a plain agent.
class SceneCameraTest : public SceneTestGame {
protected:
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
        cameraModule.SetKeyValue(Symbol("FX Radial Blur Out Radius"), 0.3f);
        PropertySet& sceneModule = CachedSet("module_scene.prop");
        sceneModule.SetKeyValue(Symbol("Scene Audio: Master"), 0.5f);

        Scene harbour;
        harbour.mName = "harbour";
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

    void TearDown() override {
        Scene::SetLegacyChoreCameraLayers(true);
        Scene::SetAudioLevel(Scene::eAudioMaster, 1.0f);
        SceneTestGame::TearDown();
    }

    static Camera* CameraOf(const char* agent) {
        Agent* found = Find(agent);
        return found != nullptr ? found->GetNode()->GetObjData<Camera>(Symbol()) : nullptr;
    }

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
    EXPECT_NEAR(camera->GetVerticalFOV(), 0.7853982f, 1e-6f);
    EXPECT_NEAR(camera->GetFocalLength(), 0.8660254f, 1e-6f);
    EXPECT_EQ(camera->mNearClip, 0.01f);
    EXPECT_TRUE(camera->mbCullObjects);
    EXPECT_EQ(camera->GetFXRadialBlurInnerRadius(), 0.5f);
    EXPECT_EQ(camera->GetFXRadialBlurOuterRadius(), 1.0f);

    SetKey("CamA", "FX Radial Blur In Radius", 1.5f);  // clamps to 1: not below the outer radius
    EXPECT_EQ(camera->GetFXRadialBlurInnerRadius(), 0.5f);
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
    SetKey("CamA", "Audio Listener Override", String("nobody"));
    EXPECT_EQ(camera->GetAudioListenerOverride().Get(), nullptr);

    // The module set has no "Audio Reverb Override": its callback is never registered.
    PropertySet* props = Find("CamA")->GetAgentProperties();
    EXPECT_FALSE(props->HasKeyCallback(Symbol("Audio Reverb Override"), nullptr));
    EXPECT_TRUE(props->HasKeyCallback(Symbol("Audio Player Origin Override"), nullptr));

    SetKey("CamA", "FX Delay Motion Blur", true);
    EXPECT_TRUE(camera->mFXDelayMotionBlur);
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
    Frame();
    EXPECT_EQ(Find("CamB"), nullptr);
    EXPECT_EQ(mpScene->GetActiveCamera(), camA);

    lua_State* L = ScriptManager::GetState();
    lua_getglobal(L, "cameraLog");
    EXPECT_STREQ(lua_tostring(L, -1), "CamA;CamB;CamA;CamB;CamA;");
    lua_pop(L, 1);
}

TEST_F(SceneCameraTest, ChoreLayersByTheLegacyAndCountedRules) {
    Camera* camA = CameraOf("CamA");
    Camera* camB = CameraOf("CamB");
    mpScene->ActivateCamera(camA);
    EXPECT_EQ(mpScene->GetActiveCamera(), camA);

    { // Counted layers: "Chore" is one layer, filled from "Active Camera" (any layer text).
        Scene::SetLegacyChoreCameraLayers(false);
        SetKey("harbour", "Active Camera", String("whatever:CamB"));
        mpScene->PushCameraLayer("Chore", 7);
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
    struct Count {
        int32_t layers, oneHot;
    } const counts[] = {{0, 6}, {6, 6}, {7, 4}, {8, 3}, {10, 3}, {11, 2}, {17, 2},
                        {18, 1}, {32, 1}, {33, 0}, {62, 0}, {63, 0}};
    for (const Count& c : counts)
        EXPECT_EQ(Scene::ShadowLayerOneHotCount(c.layers), c.oneHot) << c.layers;

    // The lights belong to the renderer; the scene holds them by pointer and asks the hooks
    // which kind each is. Stand-in addresses, never read, with a shadow-casting set.
    static std::set<const LightInstance*> sShadowCasters;
    alignas(8) static unsigned char sStorage[8][8];
    LightInstance* lights[7];
    LightInstance* plain = reinterpret_cast<LightInstance*>(sStorage[7]);
    const SceneLightingHooks saved = SceneLightingHooks::Get();
    SceneLightingHooks hooks;
    hooks.mpLightSummaryBits = [](const LightInstance* light) -> uint32_t {
        return sShadowCasters.count(light) != 0 ? LightGroup::kSummaryShadow : 0u;
    };
    SceneLightingHooks::Install(hooks);

    Scene scene("lights");
    const char* names[7] = {"a", "b", "c", "d", "e", "f", "g"};
    for (int i = 0; i < 7; ++i) {
        lights[i] = reinterpret_cast<LightInstance*>(sStorage[i]);
        sShadowCasters.insert(lights[i]);
        scene.AddLight(lights[i]);
        scene.GetLightGroupInstance(Symbol(names[i]), true)->AddLight(lights[i]);
    }
    EXPECT_TRUE(scene.HasShadowLayers());
    EXPECT_EQ(scene.GetShadowLayerOneHotCount(), 4);
    const uint32_t codes[7] = {1, 2, 4, 8, 16, 32, 48};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(scene.GetLightGroupInstance(Symbol(names[i]), false)->GetShadowLayerCode(), codes[i]) << i;

    // Groups with the same shadow casters share a layer; a group without casters has none.
    scene.DeleteLightGroups();
    for (const char* name : {"x", "y", "z"}) {
        LightGroup* group = scene.GetLightGroupInstance(Symbol(name), true);
        group->AddLight(lights[1]);
        group->AddLight(lights[0]);
        group->AddLight(plain);
    }
    scene.GetLightGroupInstance(Symbol("w"), true)->AddLight(plain);
    EXPECT_EQ(scene.GetLightGroupInstance(Symbol("none"), false), nullptr);
    scene.UpdateLightGroupChannels();
    EXPECT_EQ(scene.GetShadowLayerCount(), 1);
    EXPECT_EQ(scene.GetLightGroupInstance(Symbol("z"), false)->GetShadowLayerCode(), 1u);
    EXPECT_EQ(scene.GetLightGroupInstance(Symbol("w"), false)->GetShadowLayerIndex(), -1);
    EXPECT_EQ(scene.GetLightGroupInstance(Symbol("w"), false)->GetShadowLayerCode(), 0u);

    for (LightInstance* light : lights)
        scene.RemoveLight(light);
    SceneLightingHooks::Install(saved);
}

TEST(SceneRenderObjects, OrderByModeAndOneMarkPerFrame) {
    CountingMarks marks;
    Scene scene("objects");
    CountingObject a, b, c, d, e, f;
    scene.AddRenderObject(a, 1);  // no mark yet: the tail
    scene.AddRenderObject(b, 0);  // the first mode-0 object is the mark
    scene.AddRenderObject(c, 1);  // before the mark
    scene.AddRenderObject(d, 2);  // the head
    scene.AddRenderObject(e, 0);
    scene.RemoveRenderObject(b);  // the mark moves on to e
    scene.AddRenderObject(f, 1);
    const std::vector<RenderObjectInterface*> expected = {d, a, c, f, e};
    EXPECT_EQ(std::vector<RenderObjectInterface*>(scene.GetRenderObjects().begin(), scene.GetRenderObjects().end()),
              expected);

    scene.MarkRenderDirty(0x8);
    scene.MarkRenderDirty(0x8);
    EXPECT_EQ(a.mCalls, 1);
    EXPECT_EQ(a.mMode, 2);
    scene.MarkRenderDirty(0x28);  // a new bit
    EXPECT_EQ(a.mCalls, 2);
    scene.PrepareFrameCameras();
    scene.MarkRenderDirty(0x8);
    EXPECT_EQ(a.mCalls, 3);
    EXPECT_EQ(b.mCalls, 0);

    scene.AdjustRenderFlagCount(1, true);
    EXPECT_TRUE(scene.HasRenderFlag(1));
    scene.AdjustRenderFlagCount(1, false);
    EXPECT_FALSE(scene.HasRenderFlag(1));
    for (CountingObject* object : {&a, &c, &d, &e, &f})
        scene.RemoveRenderObject(*object);
}

namespace {

// A sample value of each key type of the scene's render keys, and what each rule stores of it.
template <class K>
K Sample();
template <>
float Sample<float>() { return -0.5f; }
template <>
bool Sample<bool>() { return true; }
template <>
uint32_t Sample<uint32_t>() { return 7u; }
template <>
Color Sample<Color>() { return Color(0.1f, 0.2f, 0.3f, 1.0f); }
template <>
Vector3 Sample<Vector3>() { return Vector3(-1.0f, 0.5f, -0.1f); }
template <>
EnumTonemapType Sample<EnumTonemapType>() { return TonemapTypeOf(EnumTonemapType::eTonemapType_Filmic); }
template <>
Handle<LightProbeData> Sample<Handle<LightProbeData>>() {
    Handle<LightProbeData> handle;
    handle.SetObject(ResourceAddress(Symbol("harbour.lpd")), GetTypeDescription<LightProbeData>());
    return handle;
}

bool Same(const EnumTonemapType& a, const EnumTonemapType& b) { return a.mVal == b.mVal; }
template <class T>
bool Same(const T& a, const T& b) { return a == b; }

struct RuleCheck {
    PropertySet* mpProps;
    Scene* mpScene;
    CountingObject* mpObject;

    // Sets `key` to the sample and checks the member and the render-dirty mark; an unchanged
    // value of an if-changed key marks nothing.
    template <class K, class M>
    void Check(const char* key, const M& member, const M& expected, uint32_t mark, bool ifChanged) {
        mpScene->PrepareFrameCameras();
        mpObject->mMasks = 0;
        mpProps->SetKeyValue(Symbol(key), Sample<K>());
        PropertySet::FlushPendingCallbacks();
        EXPECT_TRUE(Same(member, expected)) << key;
        EXPECT_EQ(mpObject->mMasks, mark) << key;
        if (!ifChanged)
            return;
        mpScene->PrepareFrameCameras();
        mpObject->mMasks = 0;
        mpProps->SetKeyValue(Symbol(key), Sample<K>());
        PropertySet::FlushPendingCallbacks();
        EXPECT_EQ(mpObject->mMasks, 0u) << key << " unchanged";
    }
    template <class K, class M>
    void Store(const char* key, const M& member, uint32_t mark) { Check<K, M>(key, member, M(Sample<K>()), mark, false); }
    template <class K, class M>
    void IfChanged(const char* key, const M& member, uint32_t mark) { Check<K, M>(key, member, M(Sample<K>()), mark, true); }
    template <class K, class M>
    void ClampPositive(const char* key, const M& member, uint32_t mark) { Check<K, M>(key, member, 0.0f, mark, false); }
    template <class K, class M>
    void ClampWhite(const char* key, const M& member, uint32_t mark) { Check<K, M>(key, member, 1e-6f, mark, false); }
    template <class K, class M>
    void ClampNonNegative(const char* key, const M& member, uint32_t mark) { Check<K, M>(key, member, 0.0f, mark, false); }
    template <class K, class M>
    void Sign(const char* key, const M& member, uint32_t mark) { Check<K, M>(key, member, true, mark, false); }
    template <class K, class M>
    void ClampVector(const char* key, const M& member, uint32_t mark) {
        Check<K, M>(key, member, Vector3(0.0f, 0.5f, 0.0f), mark, false);
    }
    template <class K, class M>
    void SignVector(const char* key, const M& member, uint32_t mark) {
        Check<K, M>(key, member, BoolTriple(true, false, true), mark, false);
    }
};

}  // namespace

TEST_F(SceneCameraTest, EverySceneKeyThroughItsTable) {
    // Keys absent from the scene agent's sets leave the defaults.
    const SceneRenderSettings defaults;
    const SceneRenderSettings& settings = mpScene->mRenderSettings;
#define KV_CHECK_DEFAULT(key, rule, KeyType, MemberType, member, value, mark) \
    EXPECT_TRUE(Same(settings.member, defaults.member)) << key;
    KV_SCENE_LEADING_KEYS(KV_CHECK_DEFAULT)
    KV_SCENE_RENDER_KEYS(KV_CHECK_DEFAULT)
#undef KV_CHECK_DEFAULT
    EXPECT_EQ(defaults.mNPRLinesBias, 12.5f);
    EXPECT_EQ(defaults.mNPRMSAAQuality, 4u);
    EXPECT_EQ(defaults.mFXDOFCoverageBoost, 1.5f);
    EXPECT_EQ(defaults.mFXTonemapRGBSigns, BoolTriple(false, true, false));
    EXPECT_EQ(defaults.mFXTonemapType.mVal, 0);
    EXPECT_EQ(defaults.mFrameBufferScaleFactor, 1.0f);

    CountingMarks marks;
    CountingObject object;
    mpScene->AddRenderObject(object, 0);
    RuleCheck check{Find("harbour")->GetAgentProperties(), mpScene, &object};
    // The table's sample for the clamped floats is -0.5; a white point of 0 is also 1e-6.
#define KV_CHECK_ROW(key, rule, KeyType, MemberType, member, value, mark) \
    check.rule<KeyType, MemberType>(key, settings.member, mark);
    KV_SCENE_LEADING_KEYS(KV_CHECK_ROW)
#define KV_SKIP_TEXTURES(key, rule, KeyType, MemberType, member, value, mark) \
    if constexpr (!std::is_same_v<KeyType, SceneTextureHandle>) { KV_CHECK_ROW(key, rule, KeyType, MemberType, member, value, mark) }
    KV_SCENE_RENDER_KEYS(KV_SKIP_TEXTURES)
#undef KV_SKIP_TEXTURES
#undef KV_CHECK_ROW
    SetKey("harbour", "FX Tonemap White Point", 0.0f);
    EXPECT_EQ(settings.mFXTonemapWhitePoint, 1e-6f);
    SetKey("harbour", "FX Tonemap Filmic Sign", 0.0f);
    EXPECT_FALSE(settings.mbFXTonemapFilmicSign);
    SetKey("harbour", "FX Tonemap Intensity", -2.0f);
    EXPECT_EQ(settings.mFXTonemapIntensity, 0.0f);
    mpScene->RemoveRenderObject(object);

    // The scene's own members.
    SetKey("harbour", "Scene Render Layer", int32_t(3));
    EXPECT_EQ(mpScene->mRenderLayer, 3);
    SetKey("harbour", "Exclude From Save Games", true);
    EXPECT_EQ(mpScene->GetSaveFlags() & Scene::kExcludeFromSaveGames, Scene::kExcludeFromSaveGames);
    SetKey("harbour", "Scene Input Enabled", false);
    EXPECT_FALSE(mpScene->mbInputEnabled);
    SetKey("harbour", "Scene Time Scale", 0.5f);
    EXPECT_EQ(mpScene->mTimeScale, 0.5f);

    // Sound levels: only keys present at attach time are followed; negative values are ignored.
    EXPECT_EQ(Scene::GetAudioLevel(Scene::eAudioMaster), 0.5f);
    SetKey("harbour", "Scene Audio: Master", -1.0f);
    EXPECT_EQ(Scene::GetAudioLevel(Scene::eAudioMaster), 0.5f);
    SetKey("harbour", "Scene Audio: Music", 0.25f);
    EXPECT_EQ(Scene::GetAudioLevel(Scene::eAudioMusic), 1.0f);
}

TEST_F(SceneCameraTest, AgentCameraPlacementCutsAndActivation) {
    Camera* camA = CameraOf("CamA");
    Camera* camB = CameraOf("CamB");
    Agent* agent = Find("CamA");

    // Placement of an agent camera moves its agent's node; the camera follows.
    camA->SetPositionAndTarget(Vector3{0, 0, 5}, Vector3{0, 0, 15});
    EXPECT_EQ(agent->GetWorldTransform().mTrans, (Vector3{0, 0, 5}));
    camA->LookAt(Vector3{10, 0, 5});
    const Vector3 forward = camA->GetWorldForward();
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-5f);
    camA->SetWorldPosition(Vector3{1, 2, 3});
    EXPECT_EQ(camA->GetWorldMatrix()[3][1], 2.0f);

    // A colour set while the camera is not active stays with it until it becomes active.
    SetKey("CamB", "FX Color Enabled", true);
    SetKey("CamB", "FX Color Tint", Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_FALSE(mpScene->IsFXColorEnabled());
    camB->Activate();
    EXPECT_EQ(mpScene->GetActiveCamera(), camB);
    EXPECT_EQ(mpScene->GetFXColor(), Color(0.0f, 1.0f, 0.0f, 1.0f));
    SetKey("CamB", "FX Color Tint", Color(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(mpScene->GetFXColor(), Color(0.0f, 0.0f, 1.0f, 1.0f));
    camA->Activate();
    EXPECT_EQ(mpScene->GetActiveCamera(), camA);
    EXPECT_EQ(mpScene->GetCameraLayers().back()->GetStackSize(), 1);

    // Camera cuts: a move beyond the position threshold or a turn beyond the angle one.
    SetKey("harbour", "Camera Cut Position Threshold", 1.0f);
    SetKey("harbour", "Camera Cut Rotation Threshold", 30.0f);
    EXPECT_EQ(mpScene->UpdateCameraCut(nullptr, 1), 1);
    EXPECT_EQ(mpScene->UpdateCameraCut(camA, 2), 2);  // from nowhere: a cut
    camA->SetWorldPosition(Vector3{1.5f, 2, 3});
    EXPECT_EQ(mpScene->UpdateCameraCut(camA, 3), 2);  // half a unit
    camA->SetWorldPosition(Vector3{5, 2, 3});
    EXPECT_EQ(mpScene->UpdateCameraCut(camA, 4), 4);
    camA->LookAt(Vector3{5 + 10, 2, 3 + 3});  // about 17 degrees
    EXPECT_EQ(mpScene->UpdateCameraCut(camA, 5), 4);
    camA->LookAt(Vector3{5, 2, 13});  // about 73 degrees more
    EXPECT_EQ(mpScene->UpdateCameraCut(camA, 6), 6);
    // The renderer's cut handling: a cut in the frame last checked, for a scene that sets a
    // threshold.
    EXPECT_TRUE(mpScene->IsCameraCutFrame());
    EXPECT_EQ(mpScene->UpdateCameraCut(camA, 7), 6);  // still
    EXPECT_FALSE(mpScene->IsCameraCutFrame());
    SetKey("harbour", "Camera Cut Position Threshold", 0.0f);
    SetKey("harbour", "Camera Cut Rotation Threshold", 0.0f);
    camA->SetWorldPosition(Vector3{6, 2, 3});
    EXPECT_EQ(mpScene->UpdateCameraCut(camA, 8), 8);  // every move is a cut at 0
    EXPECT_FALSE(mpScene->IsCameraCutFrame());        // which asks for no cut handling

    // Carried by a parent rolled a quarter turn about +Z, the camera turns within the
    // parent's frame: looking along +Z it keeps the parent's up (world -X), not world +Y.
    Agent* guy = Find("guy");
    guy->GetNode()->SetLocalTransform(Transform(Quaternion(0, 0, 0.70710678f, 0.70710678f), Vector3{}));
    agent->GetNode()->AttachTo(guy->GetNode(), false, true);
    camA->LookAt(agent->GetWorldPos() + Vector3{0, 0, 10});
    const Vector3 up = camA->GetWorldUp();
    EXPECT_NEAR(up.x, -1.0f, 1e-5f);
    EXPECT_NEAR(up.y, 0.0f, 1e-5f);
    EXPECT_NEAR(camA->GetWorldForward().z, 1.0f, 1e-5f);
    agent->GetNode()->Detach(false, true);
}

namespace {

int sRegistriesMade = 0;
int sRegistriesDestroyed = 0;

// A stand-in registry: the scene only keeps and hands back the pointer.
SceneLightingData* MakeRegistry(Scene*) {
    ++sRegistriesMade;
    return reinterpret_cast<SceneLightingData*>(new int(0));
}

void DestroyRegistry(SceneLightingData* data) {
    ++sRegistriesDestroyed;
    delete reinterpret_cast<int*>(data);
}

}  // namespace

// Switching the light environment or its reflections, or giving it probes, makes the scene's
// lighting registry (once); the scene's removal destroys it.
TEST_F(SceneCameraTest, ReflectionSwitchMakesTheLightingRegistry) {
    sRegistriesMade = sRegistriesDestroyed = 0;
    const SceneLightingHooks saved = SceneLightingHooks::Get();
    SceneLightingHooks hooks;
    hooks.mpCreate = &MakeRegistry;
    hooks.mpDestroy = &DestroyRegistry;
    SceneLightingHooks::Install(hooks);
    EXPECT_EQ(mpScene->PeekLightingData(), nullptr);
    SetKey("harbour", "LightEnv Bake Enabled", true);  // not this key
    EXPECT_EQ(sRegistriesMade, 0);
    SetKey("harbour", "LightEnv Reflection Enabled", true);
    EXPECT_EQ(sRegistriesMade, 1);
    SceneLightingData* registry = mpScene->PeekLightingData();
    EXPECT_NE(registry, nullptr);
    SetKey("harbour", "LightEnv Reflection Enabled", false);
    EXPECT_EQ(sRegistriesMade, 1);
    EXPECT_EQ(mpScene->GetLightingData(), registry);
    // Switching the light environment on and giving it probes make it too.
    mpScene->DestroyLightingData();
    SetKey("harbour", "LightEnv Enabled", true);
    EXPECT_EQ(sRegistriesMade, 2);
    mpScene->DestroyLightingData();
    SetKey("harbour", "LightEnv Probe Data", Sample<Handle<LightProbeData>>());
    EXPECT_EQ(sRegistriesMade, 3);
    mpScene->Remove();
    EXPECT_EQ(sRegistriesDestroyed, 3);
    EXPECT_EQ(mpScene->PeekLightingData(), nullptr);
    SceneLightingHooks::Install(saved);
}

// A new "Scene Time Scale" has the sounds of the scene's controllers (children included)
// re-synced to their clocks; another scene's controllers and an unchanged scale do not.
TEST_F(SceneCameraTest, TimeScaleChangeResyncsTheScenesControllers) {
    Scene other;
    Ptr<PlaybackController> root(new PlaybackController());
    Ptr<PlaybackController> child(new PlaybackController());
    Ptr<PlaybackController> elsewhere(new PlaybackController());
    Ptr<PlaybackController> unowned(new PlaybackController());
    child->SetParent(root);
    root->SetRootOwnerObject(mpScene);
    elsewhere->SetRootOwnerObject(&other);
    SetKey("harbour", "Scene Time Scale", 1.0f);  // unchanged
    for (PlaybackController* controller : {root.Get(), child.Get(), elsewhere.Get(), unowned.Get()})
        EXPECT_FALSE(controller->mFlags.Test(ePlaybackTimeSetByScript));
    SetKey("harbour", "Scene Time Scale", 0.5f);
    EXPECT_TRUE(root->mFlags.Test(ePlaybackTimeSetByScript));
    EXPECT_TRUE(child->mFlags.Test(ePlaybackTimeSetByScript));
    EXPECT_FALSE(elsewhere->mFlags.Test(ePlaybackTimeSetByScript));
    EXPECT_FALSE(unowned->mFlags.Test(ePlaybackTimeSetByScript));
    child->SetParent(Ptr<PlaybackController>());
}

namespace {

int32_t sLevel = 0;
uint32_t sEnabled = 0;

}  // namespace

// The render-side answers over technique levels and feature switches.
TEST_F(SceneCameraTest, RenderQueriesFollowLevelAndFeatures) {
    const SceneRenderFeatureHooks saved = SceneRenderFeatureHooks::Get();
    SceneRenderFeatureHooks::Install({[] { return sLevel; }, [](int32_t f) { return ((sEnabled >> f) & 1u) != 0; }});
    struct Row {
        int32_t mLevel;
        uint32_t mFeatures;  // bit 6 brush, 12 bake, 13 NPR lines
        bool mbNPR, mbBake, mbOutline, mbBrushDOF;
        bool mNPRLines, mBaked, mBrush;
    };
    constexpr uint32_t kAll = (1u << 6) | (1u << 12) | (1u << 13);
    const Row rows[] = {
        {0, 0, false, false, false, false, false, false, false},
        {0, kAll, false, false, false, false, false, false, false},
        {0, kAll, true, true, true, false, true, true, true},
        {0, kAll, false, false, false, true, false, false, true},
        {0, 1u << 12, true, true, true, true, false, true, false},  // only the bake feature
        {0, (1u << 13) | (1u << 6), true, true, false, false, true, false, false},
        {1, kAll, true, false, true, true, false, true, true},  // above 0: baked, no NPR lines
        {3, 0, true, false, true, false, false, true, false},
        {-1, kAll, true, true, false, false, false, true, false},  // no renderer level: not 0
    };
    SceneRenderSettings& settings = mpScene->mRenderSettings;
    for (const Row& row : rows) {
        sLevel = row.mLevel;
        sEnabled = row.mFeatures;
        settings.mbGenerateNPRLines = row.mbNPR;
        settings.mbLightEnvBakeEnabled = row.mbBake;
        settings.mbFXBrushOutlineEnable = row.mbOutline;
        settings.mbFXBrushDOFEnable = row.mbBrushDOF;
        const int line = int(&row - rows);
        EXPECT_EQ(mpScene->IsNPRLinesActive(), row.mNPRLines) << line;
        EXPECT_EQ(mpScene->UsesBakedLightEnvironment(), row.mBaked) << line;
        EXPECT_EQ(mpScene->IsBrushEffectActive(), row.mBrush) << line;
    }
    SetKey("harbour", "LightEnv Shadow Moment Bias", 0.25f);
    SetKey("harbour", "LightEnv Shadow Depth Bias", 0.5f);
    EXPECT_EQ(mpScene->GetLightEnvShadowMomentBias(), 0.25f);
    EXPECT_EQ(mpScene->GetLightEnvShadowDepthBias(), 0.5f);
    SceneRenderFeatureHooks::Install(saved);
}

TEST_F(SceneCameraTest, RenderAndLightEntries) {
    Scene& scene = *mpScene;
    Agent* shown = Find("guy");
    Agent* hidden = Find("CamB");
    hidden->SetHidden(true);
    ASSERT_TRUE(hidden->IsHidden());
    SceneRenderEntry a, b, c;
    a.mpAgent = shown;
    b.mpAgent = hidden;
    c.mpAgent = shown;
    scene.AddRenderEntry(&a);
    scene.AddRenderEntry(&b);
    scene.AddRenderEntry(&c);
    scene.AddRenderEntry(&a);  // already listed
    EXPECT_EQ(scene.GetRenderEntries().mCount, 3);
    EXPECT_EQ(scene.CountVisibleRenderEntries(), 2);
    scene.RemoveRenderEntry(&c);
    scene.RemoveRenderEntry(&c);  // no longer listed
    EXPECT_EQ(scene.GetRenderEntries().mCount, 2);
    EXPECT_EQ(scene.GetRenderEntries().mpLast, &b);
    EXPECT_EQ(scene.CountVisibleRenderEntries(), 1);

    // Light entries: their cameras keep this frame's matrix as the previous one, and their
    // frame state starts empty.
    Camera shadowCamera;
    Matrix4 moved;
    moved[3][0] = 1.0f;
    moved[3][1] = 2.0f;
    moved[3][2] = 3.0f;
    shadowCamera.SetWorldMatrix(moved);
    SceneLightEntry withCamera, plain;
    withCamera.mpCamera = &shadowCamera;
    withCamera.mFrameViewMask = 5;
    withCamera.mFrameSeen = 9;
    plain.mFrameSeen = 3;
    scene.AddLightEntry(&withCamera);
    scene.AddLightEntry(&plain);
    EXPECT_EQ(scene.GetLightEntries().mCount, 2);
    scene.PrepareFrameCameras();
    const Matrix4 previousView = shadowCamera.GetPrevViewMatrix();
    const Matrix4& view = shadowCamera.GetViewMatrix();
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(previousView[3][i], view[3][i]) << i;
    EXPECT_EQ(withCamera.mFrameViewMask, 0u);
    EXPECT_EQ(withCamera.mFrameSeen, 0u);
    EXPECT_EQ(plain.mFrameSeen, 0u);
    scene.RemoveLightEntry(&withCamera);
    EXPECT_EQ(scene.GetLightEntries().mpFirst, &plain);
    scene.RemoveLightEntry(&plain);
    scene.RemoveRenderEntry(&a);
    // An entry still listed when the scene goes is left unlisted.
    {
        Scene gone("gone", 0);
        gone.AddRenderEntry(&c);
    }
    EXPECT_FALSE(c.mbListed);
    scene.RemoveRenderEntry(&b);
}
