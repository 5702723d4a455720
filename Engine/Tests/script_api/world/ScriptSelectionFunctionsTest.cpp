#include <gtest/gtest.h>

#include <string>

#include "app/window/DisplaySettings.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/types/PreloadPackage.h"
#include "scene/SceneTestGame.h"
#include "scene/Selectable.h"
#include "scene/walk/WalkBoxes.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/ConsoleCapture.h"
#include "meta/IntrinsicTypes.h"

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
        RunChunk("function Names(t) local s = {} for i, a in ipairs(t) do s[i] = AgentGetName(a) end "
                 "return table.concat(s, ' ') end "
                 "function Walkable(x, z) return tostring(WalkBoxesValidatePosition('grid', Vector(x, 0, z))) end");
    }

    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, nullptr);
        PreloadPackage::RuntimeDataScene::SetSkipRenderResources(false);
        DisplaySettings::Reset();
    }

    WalkBoxes* mpGrid = nullptr;
};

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
