#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow.h"
#include "app/window/PlatformLayer.h"
#include "app/input/AgentQueries.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/types/PreloadPackage.h"
#include "core/time/EngineFrameCounters.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectPreloadPack.h"
#include "render/cursors/GameCursor.h"
#include "render/device/RenderDevice.h"
#include "scene/world/Camera.h"
#include "scene/SceneTestGame.h"
#include "scene/modules/Selectable.h"
#include "scene/walk/WalkBoxes.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// The scene "quay": its scene agent, the camera agent "QuayCam" at (0, 0, -10) looking along
// +Z, the game-selectable "crate" at the origin and "barrel" at (3, 0, 0), "ghost" (not game
// selectable) and "rope" (no selection module). The cached walk boxes "grid.wbox" cover -2..2
// by -2..2 at height 0 in cells of 1 x 1, two triangles each.
class ScriptSelectionFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, &Selectable::CreateForAgent);
        DisplaySettings::SetFullscreenSize(Vector2(1280.0f, 720.0f));
        PropertySet& cameraModule = CachedSet("module_camera.prop");
        cameraModule.SetKeyValue(Symbol("Field of View"), 60.0f);
        cameraModule.SetKeyValue(Symbol("Clip Plane - Near"), 0.1f);
        cameraModule.SetKeyValue(Symbol("Clip Plane - Far"), 100.0f);
        cameraModule.SetKeyValue(Symbol("Cull Objects"), true);
        CachedSet("module_scene.prop");
        Selectable::CreateModuleProps(CachedSet(Selectable::kModuleFile));

        Scene quay;
        quay.mName = "quay";
        AddRecord(quay, "quay", {"module_scene.prop"});
        AddRecord(quay, "QuayCam", {"module_camera.prop"});
        AddRecord(quay, "crate", {Selectable::kModuleFile});
        AddRecord(quay, "barrel", {Selectable::kModuleFile});
        AddRecord(quay, "ghost", {Selectable::kModuleFile})
            ->mAgentSceneProps.SetKeyValue(Symbol("Game Selectable"), false);
        AddRecord(quay, "rope", {});
        WriteScene(quay, "quay.scene");
        Scene::RequestOpen(ResourceAddress(String("quay.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        ASSERT_NE(Find("crate"), nullptr);
        Find("QuayCam")->GetNode()->SetWorldPosition(Vector3(0, 0, -10), true);
        Find("barrel")->GetNode()->SetWorldPosition(Vector3(3, 0, 0), true);

        mpGrid = new WalkBoxes();
        for (int x = -2; x < 2; ++x) {
            for (int z = -2; z < 2; ++z) {
                const float fx = static_cast<float>(x);
                const float fz = static_cast<float>(z);
                mpGrid->AddTri(Vector3(fx, 0, fz), Vector3(fx, 0, fz + 1), Vector3(fx + 1, 0, fz), false);
                mpGrid->AddTri(Vector3(fx + 1, 0, fz), Vector3(fx, 0, fz + 1), Vector3(fx + 1, 0, fz + 1), false);
            }
        }
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("grid.wbox")), mpGrid,
                                                                      GetTypeDescription<WalkBoxes>());
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
        RunChunk("function Names(t) if t == nil then return 'nil' end "
                 "local s = {} for i, a in ipairs(t) do s[i] = AgentGetName(a) end "
                 "return table.concat(s, ' ') end "
                 "function Walkable(x, z) return tostring(WalkBoxesValidatePosition('grid', Vector(x, 0, z))) end");
    }

    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, nullptr);
        PreloadPackage::RuntimeDataScene::SetSkipRenderResources(false);
        DisplaySettings::Reset();
    }

    // Makes the agent's camera the active one of its scene (picking looks through it).
    static void ActivateCamera(const char* agent) {
        Find(agent)->GetNode()->GetObjData<Camera>(Symbol())->Activate();
    }
    static void RunCases(std::initializer_list<std::pair<const char*, const char*>> cases) {
        for (const auto& [chunk, expected] : cases)
            EXPECT_EQ(RunChunk(chunk), expected) << chunk;
    }

    WalkBoxes* mpGrid = nullptr;
};

// A game window whose pointer stands still at a pixel of the game view.
class PointerWindow final : public GameWindow {
public:
    PointerWindow(int32_t x, int32_t y) : mCursor{x, y} {}
    int32_t GetCursorDeviceCount() override { return 1; }
    NativePoint GetCursorPos(int32_t) override { return mCursor; }
    NativePoint mCursor;
};

// A 1280 x 720 game window whose pointer goes where it is moved.
class RayTestWindow final : public GameWindow {
public:
    RayTestWindow() { mClientRect = NativeRect{0, 0, 1280, 720}; }
    int32_t GetCursorDeviceCount() override { return 1; }
    NativePoint GetCursorPos(int32_t) override { return mAt; }
    void SetCursorPos(int32_t, int32_t x, int32_t y) override { mAt = NativePoint{x, y}; }
    NativePoint mAt{0, 0};
};

// A platform layer that reports a game window (the camera's rays need one).
class RayTestLayer final : public PlatformLayer {
public:
    RayTestLayer() { mbHasWindow = true; }
};

// Prints a vector (or nil) rounded to three decimals.
constexpr const char* kVectorPrinter =
    "local function r(x) x = math.floor(x * 1000 + 0.5) / 1000 if x == 0 then x = 0 end return x end "
    "function V(v) if v == nil then return 'nil' end "
    "return string.format('%g %g %g', r(v.x), r(v.y), r(v.z)) end";

}  // namespace

TEST_F(ScriptSelectionFunctions, SelectableAgentsOfASceneAndOfItsCamera) {
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    const Case cases[] = {
        {"return Names(SceneGetSelectableAgents('quay'))", "barrel crate"},
        {"return Names(SceneGetSelectableAgents(SceneGetBottomScene()))", "barrel crate"},
        {"return #SceneGetSelectableAgents('nowhere')", "0"},
        {"return #SceneGetSelectableAgents()", "0"},
        // The camera looks along +Z from (0, 0, -10): both boxes are in its view.
        {"return Names(SceneGetSelectableAgentsInCamera('quay', 'QuayCam'))", "barrel crate"},
        {"return #SceneGetSelectableAgentsInCamera('quay', 'rope')", "0"},  // no camera
        {"return #SceneGetSelectableAgentsInCamera('quay')", "0"},
        {"return #SceneGetSelectableAgentsInCamera(nil, 'QuayCam')", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
    // A hidden agent is out of the camera's list but stays a selectable agent of the scene.
    RunChunk("AgentHide('barrel', true)");
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(RunChunk("return Names(SceneGetSelectableAgentsInCamera('quay', 'QuayCam'))"), "crate");
    EXPECT_EQ(RunChunk("return Names(SceneGetSelectableAgents('quay'))"), "barrel crate");
    // Out of the view: behind the camera.
    Find("crate")->GetNode()->SetWorldPosition(Vector3(0, 0, -30), true);
    EXPECT_EQ(RunChunk("return #SceneGetSelectableAgentsInCamera('quay', 'QuayCam')"), "0");
}

TEST_F(ScriptSelectionFunctions, RaysEnterTheAgentsBoxInItsOwnSpace) {
    // The barrel stands at (3, 0, 0): its box spans 2.5..3.5 on x in the world.
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    const Case cases[] = {
        {"return string.format('%.3f', MathRayAgentIntersect(Vector(0, 0, 0), Vector(10, 0, 0), 'barrel'))", "0.250"},
        {"return tostring(MathRayAgentIntersect(Vector(3, 0, 0), Vector(10, 0, 0), 'barrel'))", "0"},
        {"return tostring(MathRayAgentIntersect(Vector(0, 0, 0), Vector(3, 0, 0), 'barrel'))", "1"},
        {"return tostring(MathRayAgentIntersect(Vector(0, 0, 0), Vector(-10, 0, 0), 'barrel'))", "nil"},
        // At the origin the box in the agent's own space would be hit: the world ray misses.
        {"return tostring(MathRayAgentIntersect(Vector(0, 0, -5), Vector(0, 0, 10), 'barrel'))", "nil"},
        {"return tostring(MathRayAgentIntersect(Vector(0, 0, -5), Vector(0, 0, 10), 'rope'))", "nil"},
        {"return tostring(MathRayAgentIntersect(Vector(0, 0, -5), Vector(0, 0, 10), 'nobody'))", "nil"},
        {"return tostring(MathRayAgentIntersect(Vector(0, 0, -5), Vector(0, 0, 10)))", "nil"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
}

TEST_F(ScriptSelectionFunctions, AreasAroundAnAgentSwitchTheTrianglesItsBoxOverlaps) {
    // The crate's box spans -0.5..0.5 on every axis.
    RunChunk("WalkBoxesDisableAreaAroundAgent('grid', 'crate')");
    EXPECT_EQ(RunChunk("return Walkable(0, 0) .. Walkable(0.2, -0.2) .. Walkable(1.2, 1.2)"), "falsefalsetrue");
    RunChunk("WalkBoxesEnableAreaAroundAgent('grid', 'crate')");
    EXPECT_EQ(RunChunk("return Walkable(0, 0)"), "true");

    // A margin of 1 on every side reaches the cells around; enabling without a margin leaves
    // them off, enabling all clears them.
    RunChunk("WalkBoxesDisableAreaAroundAgent('grid', 'crate', 1)");
    EXPECT_EQ(RunChunk("return Walkable(1.2, 1.2) .. Walkable(-1.2, 0.2) .. Walkable(0, 0)"), "falsefalsefalse");
    RunChunk("WalkBoxesEnableAreaAroundAgent('grid', 'crate')");
    EXPECT_EQ(RunChunk("return Walkable(1.2, 1.2) .. Walkable(0, 0)"), "falsetrue");
    RunChunk("WalkBoxesEnableAll('grid')");

    // A Vector3 margin grows each axis by its own amount.
    RunChunk("WalkBoxesDisableAreaAroundAgent('grid', 'crate', Vector(1, 0, 0))");
    EXPECT_EQ(RunChunk("return Walkable(1.2, 0.2) .. Walkable(0.2, 1.5) .. Walkable(-1.2, -0.2)"), "falsetruefalse");
    RunChunk("WalkBoxesEnableAll('grid')");

    // The box follows the agent's placement: the barrel at (3, 0, 0) lies off the grid but a
    // margin of 1.2 reaches its edge cells.
    RunChunk("WalkBoxesDisableAreaAroundAgent('grid', 'barrel', 1.2)");
    EXPECT_EQ(RunChunk("return Walkable(1.8, 0.5) .. Walkable(0.5, 0.5)"), "falsetrue");
    RunChunk("WalkBoxesEnableAll('grid')");

    // Missing or wrong arguments change nothing; a missing agent is reported.
    ConsoleCapture console;
    RunChunk("WalkBoxesDisableAreaAroundAgent('grid', 'nobody', 1) WalkBoxesDisableAreaAroundAgent('grid', 'rope', 1) "
             "WalkBoxesDisableAreaAroundAgent('nowhere', 'crate', 1) WalkBoxesEnableAreaAroundAgent() "
             "WalkBoxesDisableAreaAroundAgent('grid', 'crate', 'wide')");
    EXPECT_EQ(RunChunk("return Walkable(1.2, 1.2) .. Walkable(0, 0)"), "truefalse");
    EXPECT_TRUE(console.Contains("agent expected"));
}

TEST_F(ScriptSelectionFunctions, TheSkipSwitchOfScenePreloadsIsSetFromScript) {
    ConsoleCapture console;
    RunChunk("SceneSetSkipRenderResroucesDuringPreload(true)");
    EXPECT_TRUE(PreloadPackage::RuntimeDataScene::GetSkipRenderResources());
    RunChunk("SceneSetSkipRenderResroucesDuringPreload(false)");
    EXPECT_FALSE(PreloadPackage::RuntimeDataScene::GetSkipRenderResources());
    RunChunk("SceneSetSkipRenderResroucesDuringPreload(1)");
    EXPECT_TRUE(PreloadPackage::RuntimeDataScene::GetSkipRenderResources());
    RunChunk("SceneSetSkipRenderResroucesDuringPreload()");
    EXPECT_FALSE(PreloadPackage::RuntimeDataScene::GetSkipRenderResources());
    EXPECT_TRUE(console.Contains("SceneSetSkipRenderResroucesDuringPreload: true"));
}

// Preloading a scene also asks the effect cache for the effects its preload pack recorded
// ("quay.k3fxpreloadpack" beside the scene); while auto-recording is on the pack is being
// written instead, and nothing is replayed.
TEST_F(ScriptSelectionFunctions, ScenePreloadAlsoPreloadsTheScenesEffects) {
    K3EffectParameterTables::Initialize();
    K3EffectCache::Initialize();
    K3EffectPreloadEntry entry;
    entry.mEffectType = 40;
    WriteBytes("quay.k3fxpreloadpack", K3EffectPreloadPack::Serialize({entry}));
    {
        ConsoleCapture console;
        RunChunk("ScenePreload('quay', 0, 1, true)");
        EXPECT_TRUE(console.Contains("Preloading 1 in pack \"quay.k3fxpreloadpack\""));
    }
    K3EffectPreloadPack::Create();
    K3EffectPreloadPack::SetAutoRecordingEnabled(true);
    {
        ConsoleCapture console;
        RunChunk("ScenePreload('quay', 0, 1, true)");
        EXPECT_FALSE(console.Contains("Preloading"));
    }
    K3EffectPreloadPack::SetAutoRecordingEnabled(false);
    K3EffectPreloadPack::Destroy();
    K3EffectCache::Shutdown();
}

TEST_F(ScriptSelectionFunctions, PickingByLogicalPositionFollowsTheSelectableList) {
    // "ghost" stands at the origin with the crate; it is not game selectable, so it comes after
    // the crate in the module list.
    ActivateCamera("QuayCam");
    RunChunk(kVectorPrinter);
    RunChunk("barrelAt = AgentGetLogicalScreenPos('barrel')");
    RunCases({
        {"return AgentGetName(AgentAtLogicalScreenPos(Vector(0.5, 0.5, 0)))", "crate"},
        {"return AgentGetName(AgentAtLogicalScreenPos({x = 0.5, y = 0.5}))", "crate"},
        {"return AgentGetName(AgentAtLogicalScreenPos(barrelAt))", "barrel"},
        {"return AgentGetName(AgentAtLogicalScreenPos(barrelAt, true, 'quay'))", "barrel"},
        {"return tostring(AgentAtLogicalScreenPos(Vector(0.02, 0.02, 0)))", "nil"},
        // Two boxes hit at the same distance are listed once; the first found stays.
        {"return Names(AgentsAtLogicalScreenPos(Vector(0.5, 0.5, 0)))", "crate"},
        {"return Names(AgentsAtLogicalScreenPos(Vector(0.5, 0.5, 0), false))", "crate"},
        {"return Names(AgentsAtLogicalScreenPos(Vector(0.02, 0.02, 0)))", "nil"},
        {"return tostring(IsAgentAtLogicalScreenPos('crate', Vector(0.5, 0.5, 0)))", "true"},
        {"return tostring(IsAgentAtLogicalScreenPos('barrel', Vector(0.5, 0.5, 0)))", "false"},
        {"return tostring(IsAgentAtLogicalScreenPos('ghost', Vector(0.5, 0.5, 0)))", "true"},
        {"return tostring(IsAgentAtLogicalScreenPos('rope', Vector(0.5, 0.5, 0)))", "false"},
        // Without a game window the pixel pickers find nothing.
        {"return tostring(AgentAtScreenPos(Vector(0.5, 0.5, 0)))", "nil"},
        {"return tostring(AgentAtCursorPos())", "nil"},
        {"return tostring(AgentIsUnderCursor('crate'))", "false"},
    });
    // The ghost made selectable joins the list behind the crate; the barrel made unselectable
    // leaves the picks that ask for selectable agents.
    RunChunk("AgentSetSelectable('ghost', true) AgentSetSelectable('barrel', false)");
    PropertySet::FlushPendingCallbacks();
    RunCases({
        {"return tostring(AgentAtLogicalScreenPos(barrelAt))", "nil"},
        {"return AgentGetName(AgentAtLogicalScreenPos(barrelAt, false))", "barrel"},
    });
    RunChunk("AgentSetSelectable('ghost', false)");
    PropertySet::FlushPendingCallbacks();
    RunCases({
        {"return AgentGetName(AgentAtLogicalScreenPos(barrelAt, false))", "barrel"},
        {"return Names(AgentsAtLogicalScreenPos(Vector(0.5, 0.5, 0)))", "crate"},
    });
    // A box holding the camera is picked by logical position (distance 0), never by pixel.
    PointerWindow window(640, 360);
    DisplaySettings::SetGameViewSource(+[](Vector2* pOffset, Vector2* pSize) {
        *pOffset = Vector2();
        *pSize = Vector2(1280.0f, 720.0f);
    });
    RunCases({
        {"return AgentGetName(AgentAtScreenPos(Vector(0.5, 0.5, 0)))", "crate"},
        {"return AgentGetName(AgentAtCursorPos())", "crate"},
        {"return tostring(AgentIsUnderCursor('crate')) .. tostring(AgentIsUnderCursor('barrel'))", "truefalse"},
        {"AgentSetWorldPos('crate', Vector(0, 0, -10)) return AgentGetName(AgentAtLogicalScreenPos(Vector(0.5, 0.5, 0)))",
         "crate"},
        {"return tostring(AgentAtScreenPos(Vector(0.5, 0.5, 0)))", "nil"},
        {"return AgentGetName(AgentAtScreenPos(Vector(0.5, 0.5, 0), false))", "ghost"},
    });
    DisplaySettings::SetGameViewSource(nullptr);
    ConsoleCapture console;
    RunCases({
        {"return tostring(AgentAtLogicalScreenPos())", "nil"},
        {"return tostring(IsAgentAtLogicalScreenPos('nobody', Vector(0.5, 0.5, 0)))", "false"},
        {"return tostring(AgentIsUnderCursor())", "false"},
    });
    EXPECT_TRUE(console.Contains("screen position expected"));
    EXPECT_TRUE(console.Contains("no agent"));
}

TEST_F(ScriptSelectionFunctions, APickPrefersTheSceneOfHigherPriority) {
    // "pier" has its own camera at (0, 0, -10) and the agent "post" behind the crate, at z 5.
    Scene pier;
    pier.mName = "pier";
    AddRecord(pier, "pier", {"module_scene.prop"});
    AddRecord(pier, "PierCam", {"module_camera.prop"});
    AddRecord(pier, "post", {Selectable::kModuleFile});
    WriteScene(pier, "pier.scene");
    Scene::RequestAdd(ResourceAddress(String("pier.scene")), SceneScript(), Scene::kDefaultAgentPriority, true, false);
    Frame();
    Frame();
    ASSERT_NE(Find("post"), nullptr);
    ActivateCamera("QuayCam");
    ActivateCamera("PierCam");
    Find("PierCam")->GetNode()->SetWorldPosition(Vector3(0, 0, -10), true);
    Find("post")->GetNode()->SetWorldPosition(Vector3(0, 0, 5), true);
    Scene::FindActiveScene(Symbol("quay"))->SetRenderPriority(1);
    Scene::FindActiveScene(Symbol("pier"))->SetRenderPriority(2);
    PointerWindow window(640, 360);
    DisplaySettings::SetGameViewSource(+[](Vector2* pOffset, Vector2* pSize) {
        *pOffset = Vector2();
        *pSize = Vector2(1280.0f, 720.0f);
    });
    RunCases({
        {"return AgentGetName(AgentAtLogicalScreenPos(Vector(0.5, 0.5, 0)))", "post"},
        {"return AgentGetName(AgentAtScreenPos(Vector(0.5, 0.5, 0)))", "post"},
        {"return AgentGetName(AgentAtLogicalScreenPos(Vector(0.5, 0.5, 0), true, 'quay'))", "crate"},
        // Every hit, nearest first, whatever the priority.
        {"return Names(AgentsAtLogicalScreenPos(Vector(0.5, 0.5, 0)))", "crate post"},
    });
    Scene::FindActiveScene(Symbol("pier"))->SetRenderPriority(0);
    EXPECT_EQ(RunChunk("return AgentGetName(AgentAtLogicalScreenPos(Vector(0.5, 0.5, 0)))"), "crate");
    DisplaySettings::SetGameViewSource(nullptr);
}

TEST_F(ScriptSelectionFunctions, SelectionBoxesOverlapContainAndOcclude) {
    ActivateCamera("QuayCam");
    RunChunk(kVectorPrinter);
    // The ghost's box: (-1, -2, -3) to (1, 2, 3).
    RunChunk("AgentSetProperty('ghost', 'Extents Min', Vector(-1, -2, -3)) "
             "AgentSetProperty('ghost', 'Extents Max', Vector(1, 2, 3))");
    PropertySet::FlushPendingCallbacks();
    RunCases({
        {"return tostring(AgentCollide('crate', 'barrel'))", "false"},
        {"return tostring(AgentCollide('crate', 'ghost'))", "true"},
        // 1.15 apart: unturned boxes leave a gap of 0.15; turned 45 degrees the barrel's edge
        // reaches 1.15 - 0.707 < 0.5 (an axis-aligned test of the placed boxes would agree
        // only by chance).
        {"AgentSetWorldPos('barrel', Vector(1.15, 0, 0)) return tostring(AgentCollide('crate', 'barrel'))", "false"},
        {"AgentSetRot('barrel', Vector(0, 45, 0)) return tostring(AgentCollide('barrel', 'crate'))", "true"},
        {"AgentSetRot('barrel', Vector(45, 0, 0)) return tostring(AgentCollide('barrel', 'crate'))", "false"},
        {"return tostring(AgentCollide('crate', 'rope')) .. tostring(AgentCollide('crate'))", "falsefalse"},
        {"return tostring(AgentContaining('ghost', 'crate'))", "true"},
        {"return tostring(AgentContaining('crate', 'ghost'))", "false"},
        {"return tostring(AgentContaining('crate', 'crate'))", "true"},  // bounds included
        {"AgentSetWorldPos('crate', Vector(0.6, 0, 0)) return tostring(AgentContaining('ghost', 'crate'))", "false"},
        {"AgentSetWorldPos('crate', Vector(0, 0, 2.4)) return tostring(AgentContaining('ghost', 'crate'))", "true"},
        {"AgentSetRot('crate', Vector(0, 45, 0)) return tostring(AgentContaining('ghost', 'crate'))", "false"},
        {"AgentSetWorldPos('crate', Vector(0, 0, 0)) AgentSetRot('crate', Vector(0, 0, 0)) "
         "return tostring(AgentContaining('ghost', 'crate'))",
         "true"},
        // Corners: bit 1 minimum x, bit 2 minimum y, bit 4 minimum z; the low three bits count.
        {"return V(AgentGetCorner('ghost', 1))", "-1 2 3"},
        {"return V(AgentGetCorner('ghost', 0))", "1 2 3"},
        {"return V(AgentGetCorner('ghost', 8))", "1 2 3"},
        {"return V(AgentGetCorner('ghost', 6))", "1 -2 -3"},
        {"return V(AgentGetCorner('ghost', 7.9))", "-1 -2 -3"},
        {"return V(AgentGetCorner('ghost', -1))", "-1 -2 -3"},
        {"return V(AgentGetCorner('ghost', 1e30))", "1 2 3"},  // held at the largest integer, low bits 0
        {"return V(AgentGetCorner('rope', 1))", "0 0 0"},
        {"return V(AgentGetSelectionCenter('barrel'))", "0 0 0"},
        {"AgentSetWorldPos('barrel', Vector(3, 0, 0)) return V(AgentGetSelectionCenter('barrel', true))", "3 0 0"},
        {"return V(AgentGetSelectionCenter('barrel', true, 1))", "0 0 0"},  // three arguments: local
        {"return V(AgentGetSelectionCenter('rope'))", "nil"},
        {"return tostring(AgentIsOnScreen('crate')) .. tostring(AgentIsOnScreen('rope'))", "truefalse"},
        {"AgentSetWorldPos('barrel', Vector(0, 0, -30)) return tostring(AgentIsOnScreen('barrel'))", "false"},
    });
    // A nearer box covering the crate's outline hides it; not the other way round.
    RunChunk("AgentSetRot('barrel', Vector(0, 0, 0)) AgentSetWorldPos('barrel', Vector(0, 0, -5))");
    EngineFrameCounters::AdvanceFrame();  // outlines are kept for a frame
    RunCases({
        {"return tostring(AgentSelectionIsOccluded('crate'))", "true"},
        {"return tostring(AgentSelectionIsOccluded('barrel'))", "false"},
        {"return tostring(AgentSelectionIsOccluded('rope'))", "false"},
        {"return AgentGetName(AgentAtLogicalScreenPos(Vector(0.5, 0.5, 0)))", "barrel"},
    });
}

TEST_F(ScriptSelectionFunctions, DistanceToTheOutlineOfAnAgentOnScreen) {
    ActivateCamera("QuayCam");
    // "rope" marks a front side edge of the crate's box: (0.5, 0, -0.5); the box is symmetric,
    // so the edge on the right of the view lies at the larger of its x and 1 - x.
    Find("rope")->GetNode()->SetWorldPosition(Vector3(0.5f, 0.0f, -0.5f), true);
    RunChunk("edge = AgentGetLogicalScreenPos('rope')");
    RunCases({
        {"return tostring(AgentDistanceToScreenPos('crate', Vector(0.5, 0.5, 0)))", "0"},
        {"return string.format('%.4f', AgentDistanceToScreenPos('crate', {x = 0.9, y = 0.5, z = 0}) - "
         "(0.9 - math.max(edge.x, 1 - edge.x)))",
         "0.0000"},  // a table with x, y and z is a vector too
        {"return string.format('%.4f', AgentDistanceToScreenPos('crate', Vector(0.9, 0.5, 7)) - "
         "(0.9 - math.max(edge.x, 1 - edge.x)))",
         "0.0000"},
        {"return tostring(AgentDistanceToScreenPos('rope', Vector(0.5, 0.5, 0)))", "inf"},
        {"return tostring(AgentDistanceToScreenPos('nobody', Vector(0.5, 0.5, 0)))", "inf"},
        // Wholly behind the camera: no outline, no distance.
        {"AgentSetWorldPos('crate', Vector(0, 0, -30)) return tostring(AgentDistanceToScreenPos('crate', "
         "Vector(0.9, 0.5, 0)))",
         "0"},
    });
}

TEST_F(ScriptSelectionFunctions, InsertingMovesTheAgentsRecordBeforeAnother) {
    Scene* quay = Scene::FindActiveScene(Symbol("quay")).Get();
    RunChunk("AgentInsert('rope', 'crate')");
    EXPECT_EQ(quay->FindAgentInfo(Symbol("rope"))->mpNext, quay->FindAgentInfo(Symbol("crate")));
    RunChunk("AgentInsert('crate', 'rope')");
    EXPECT_EQ(quay->FindAgentInfo(Symbol("crate"))->mpNext, quay->FindAgentInfo(Symbol("rope")));
    ConsoleCapture console;
    RunChunk("AgentInsert('crate', 'crate') AgentInsert('crate') AgentInsert('nobody', 'rope') AgentPreLoad('crate') "
             "AgentPreLoad()");
    EXPECT_EQ(quay->FindAgentInfo(Symbol("crate"))->mpNext, quay->FindAgentInfo(Symbol("rope")));
    EXPECT_TRUE(console.Contains("AgentInsert: no agent"));
    EXPECT_TRUE(console.Contains("AgentPreLoad: no agent"));
}

// The selection box's world centre, seen through the scene's camera: the box (0, 0, 0) to
// (2, 2, 2) of an agent turned a quarter about y at (5, 0, 0) has its centre at the turned
// (1, 1, 1) plus (5, 0, 0); an agent without a box is seen at its own position.
TEST_F(ScriptSelectionFunctions, TheSelectionScreenPositionIsTheBoxCentreInTheWorld) {
    EXPECT_EQ(RunChunk("local p = AgentGetSelectionScreenPos('crate') return p.x .. ' ' .. p.y .. ' ' .. p.z"),
              "0 0 0");  // no camera active yet
    ActivateCamera("QuayCam");
    Selectable* box = Selectable::FindForAgent(Find("crate"));
    ASSERT_NE(box, nullptr);
    box->mBoundingBox = BoundingBox{{0, 0, 0}, {2, 2, 2}};
    const Quaternion quarter(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    Find("crate")->GetNode()->SetWorldTransform(Transform(quarter, Vector3(5, 0, 0)), true);
    Camera* camera = Find("QuayCam")->GetNode()->GetObjData<Camera>(Symbol());
    const Vector3 centre = quarter * Vector3(1, 1, 1) + Vector3(5, 0, 0);
    const Vector3 expected = camera->WorldPosToLogicalScreenPos(centre);
    const Vector3 unturned = camera->WorldPosToLogicalScreenPos(Vector3(6, 1, 1));
    ASSERT_GT(std::fabs(expected.x - unturned.x), 0.01f);  // the turn shows on screen
    lua_State* L = ScriptManager::GetState();
    RunChunk("gSel = AgentGetSelectionScreenPos('crate')");
    lua_getglobal(L, "gSel");
    const Vector3* got = ScriptManager::ToVector3(L, -1);
    ASSERT_NE(got, nullptr);
    EXPECT_NEAR(got->x, expected.x, 1e-4f);
    EXPECT_NEAR(got->y, expected.y, 1e-4f);
    EXPECT_NEAR(got->z, expected.z, 1e-3f);
    lua_pop(L, 1);
    RunChunk("gSel = AgentGetSelectionScreenPos('rope')");
    lua_getglobal(L, "gSel");
    const Vector3 rope = camera->WorldPosToLogicalScreenPos(Find("rope")->GetWorldPos());
    got = ScriptManager::ToVector3(L, -1);
    ASSERT_NE(got, nullptr);
    EXPECT_NEAR(got->x, rope.x, 1e-4f);
    lua_pop(L, 1);
}

// The cursor's ray through the scene's active camera (QuayCam at (0, 0, -10) looking along +Z):
// zero vectors without an active camera; with it, the camera's position, the view's centre
// straight ahead, the point where the ray enters a selectable agent's box (none for an agent
// without the module or not game selectable) and the agent the cursor is over.
TEST_F(ScriptSelectionFunctions, TheCursorRayLooksThroughTheActiveCamera) {
    RunChunk(kVectorPrinter);
    RayTestWindow window;
    RayTestLayer layer;
    PlatformLayer::Install(&layer);
    Selectable::InstallAgentQueries();  // the engine's start-up step does this for the game
    DisplaySettings::SetGameViewSource(+[](Vector2* pOffset, Vector2* pSize) {
        *pOffset = Vector2();
        *pSize = Vector2(1280.0f, 720.0f);
    });
    GameCursor::DestroyAll();
    GameCursor::CreateDefault();
    RunCases({
        {"return V(CursorGet3DOrigin())", "0 0 0"},
        {"return V(CursorGet3DDirection())", "0 0 0"},
        {"return V(CursorGetPointOnAgent('crate'))", "0 0 0"},
    });
    {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("return V(ScreenPosToWorldDir(Vector(0.5, 0.5, 0)))"), "0 0 0");
        EXPECT_TRUE(console.Contains("ScreenPosToWorldDir: no scene with an active camera"));
    }
    ActivateCamera("QuayCam");
    Selectable* box = Selectable::FindForAgent(Find("crate"));
    ASSERT_NE(box, nullptr);
    box->mBoundingBox = BoundingBox{{-1, -1, -1}, {1, 1, 1}};
    // The cursor starts at the view's centre, so the move reaches only the window's pointer.
    RunChunk("CursorSetPos(Vector(0.5, 0.5, 0))");
    window.mAt = NativePoint{640, 360};
    RunCases({
        {"return V(CursorGet3DOrigin())", "0 0 -10"},
        {"return V(CursorGet3DOrigin('quay'))", "0 0 -10"},
        {"return V(CursorGet3DDirection())", "0 0 1"},
        {"return V(ScreenPosToWorldDir(Vector(0.5, 0.5, 0)))", "0 0 1"},
        // Through the barrel's place on screen the ray points at the barrel, (3, 0, 10) away,
        // up to the whole pixel the place is rounded to.
        {"local d = ScreenPosToWorldDir(AgentGetLogicalScreenPos('barrel')) "
         "return tostring(math.abs(d.x - 0.287) < 0.003 and math.abs(d.y) < 1e-3 and math.abs(d.z - 0.958) < 0.003)",
         "true"},
        {"return V(CursorGetPointOnAgent('crate'))", "0 0 -1"},
        {"return V(CursorGetPointOnAgent('rope'))", "0 0 0"},
        {"return V(CursorGetPointOnAgent('ghost'))", "0 0 0"},
        {"return V(CursorGetPointOnAgent('nobody'))", "0 0 0"},
        {"return AgentGetName(AgentAtCursorPos())", "crate"},
        {"return AgentGetName(CursorGetAgent())", "crate"},
        {"return AgentGetName(CursorGetAgent(0))", "crate"},
    });
    {
        ConsoleCapture console;  // a missing agent is no error here
        EXPECT_EQ(RunChunk("return V(CursorGetPointOnAgent('nobody'))"), "0 0 0");
        EXPECT_EQ(console.GetLineCount(), 0u);
    }
    // Off the crate's box the ray misses it.
    RunChunk("CursorSetPos(Vector(0.02, 0.02, 0))");
    EXPECT_EQ(RunChunk("return V(CursorGetPointOnAgent('crate'))"), "0 0 0");
    EXPECT_EQ(RunChunk("return tostring(CursorGetAgent())"), "nil");
    // CursorGetAgent picks where the cursor is, not where a system pointer that does not follow
    // a script's move (as on a window-less display) stays: back over the crate, the pointer left
    // in the corner, it finds the crate; the pointer over the crate, the cursor away, nothing.
    RunChunk("CursorSetPos(Vector(0.5, 0.5, 0))");
    window.mAt = NativePoint{0, 0};
    EXPECT_EQ(RunChunk("return AgentGetName(CursorGetAgent())"), "crate");
    RunChunk("CursorSetPos(Vector(0.02, 0.02, 0))");
    window.mAt = NativePoint{640, 360};
    EXPECT_EQ(RunChunk("return tostring(CursorGetAgent())"), "nil");
    GameCursor::DestroyAll();
    PlatformLayer::Install(nullptr);
    AgentQueries::Set(nullptr);
}

namespace {

// A game window of a given client size whose pointer goes where it is moved.
class SizedPointerWindow final : public GameWindow {
public:
    SizedPointerWindow(int32_t width, int32_t height) { mClientRect = NativeRect{0, 0, width, height}; }
    int32_t GetCursorDeviceCount() override { return 1; }
    NativePoint GetCursorPos(int32_t) override { return mAt; }
    void SetCursorPos(int32_t, int32_t x, int32_t y) override { mAt = NativePoint{x, y}; }
    NativePoint mAt{0, 0};
};

}  // namespace

// The cursor put on an agent's selection screen position finds that agent, whatever the back
// buffer's size and shape, letterboxed to 16:9 or not: the position, the cursor's stored pixel
// and the pick all measure in the game view (a letterboxed view is smaller than the window).
TEST_F(ScriptSelectionFunctions, TheCursorOnTheSelectionScreenPositionFindsTheAgentAtEveryViewSize) {
    struct Case {
        int32_t mWidth, mHeight;  // the back buffer, as big as the window's client area
        bool mbLetterbox;          // to 16:9
    };
    const Case cases[] = {
        {1920, 1080, false}, {960, 540, false}, {3840, 2160, false}, {1366, 768, false}, {800, 600, false},
        {1024, 768, true},   {2560, 1080, true}, {1280, 1024, true}, {333, 777, true},  {1920, 1200, true},
    };
    RunChunk(kVectorPrinter);
    RayTestLayer layer;
    PlatformLayer::Install(&layer);
    Selectable::InstallAgentQueries();
    DisplaySettings::SetGameViewSource(+[](Vector2* pOffset, Vector2* pSize) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        RenderDevice::GetGameViewOffset(&x, &y);
        RenderDevice::GetGameViewSize(&w, &h);
        *pOffset = Vector2(float(x), float(y));
        *pSize = Vector2(float(w), float(h));
    });
    ActivateCamera("QuayCam");
    // A small box off the view's centre, so that a pick a few pixels out misses it.
    Selectable* box = Selectable::FindForAgent(Find("crate"));
    ASSERT_NE(box, nullptr);
    box->mBoundingBox = BoundingBox{{-0.15f, -0.15f, -0.15f}, {0.15f, 0.15f, 0.15f}};
    Find("crate")->GetNode()->SetWorldPosition(Vector3(2.2f, 1.4f, 0.0f), true);
    for (const Case& test : cases) {
        const std::string name = std::to_string(test.mWidth) + " x " + std::to_string(test.mHeight) +
                                 (test.mbLetterbox ? ", letterboxed" : "");
        RenderDevice::SetLetterboxEnabled(test.mbLetterbox);
        RenderDevice::SetForcedAspectRatio(16.0f / 9.0f);
        RenderDevice::UpdateGameView(test.mWidth, test.mHeight);
        SizedPointerWindow window(test.mWidth, test.mHeight);
        GameCursor::DestroyAll();
        GameCursor::CreateDefault();
        RunChunk("gOver = AgentGetSelectionScreenPos('crate') CursorSetPos(gOver)");
        GameCursor::UpdateFromDevices();  // a frame: the pointer reports where it was moved
        EXPECT_EQ(RunChunk("return AgentGetName(CursorGetAgent())"), "crate") << name;
        int32_t w = 0, h = 0;
        RenderDevice::GetGameViewSize(&w, &h);
        const std::string near = "local p = CursorGetPos() return tostring(math.abs(p.x - gOver.x) <= " +
                                 std::to_string(1.5 / w) + " and math.abs(p.y - gOver.y) <= " +
                                 std::to_string(1.5 / h) + ")";
        EXPECT_EQ(RunChunk(near.c_str()), "true") << name;
        // Beside the box the cursor finds nothing.
        RunChunk("CursorSetPos(Vector(gOver.x + 0.1, gOver.y, 0))");
        GameCursor::UpdateFromDevices();
        EXPECT_EQ(RunChunk("return tostring(CursorGetAgent())"), "nil") << name;
    }
    GameCursor::DestroyAll();
    RenderDevice::SetLetterboxEnabled(false);
    RenderDevice::SetForcedAspectRatio(RenderDevice::GetForcedAspectRatioDefault());
    DisplaySettings::SetGameViewSource(nullptr);
    PlatformLayer::Install(nullptr);
    AgentQueries::Set(nullptr);
}
