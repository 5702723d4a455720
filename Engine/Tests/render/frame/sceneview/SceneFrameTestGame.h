#pragma once
// Scene tests of the frame set-up: the scene test game with the viewport module, and scenes
// opened by name with their camera "<name>_cam" active and viewport agents "<name>_inset<i>"
// seeing through it. Header-only: the frame set-up tests and their drawn frames share it.
#include <string>
#include <utility>
#include <vector>

#include "meta/reflection/values/CoreValueTypes.h"  // the key types the test game sets
#include "render/frame/RenderObject_Viewport.h"
#include "render/frame/sceneview/RenderSceneFrame.h"
#include "scene/SceneTestGame.h"

class SceneFrameTestGame : public SceneTestGame {
protected:
    // Where an inset sits and how large it is, as fractions of the game view.
    struct Inset {
        Vector2 mOrigin;
        Vector2 mSize;
    };

    void SetUp() override {
        SceneTestGame::SetUp();
        AgentModuleAttach::SetRoutine(RenderObject_Viewport::kModuleFile, 0, &RenderObject_Viewport::CreateForAgent);
        CachedSet("module_scene.prop");
        CachedSet("module_camera.prop");
        RenderObject_Viewport::CreateModuleProps(CachedSet(RenderObject_Viewport::kModuleFile));
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(RenderObject_Viewport::kModuleFile, 0, nullptr);
        GetRenderScratchHeap().Reset();
    }

    Scene* Open(const char* name, int32_t insets = 0) {
        return Open(name, std::vector<Inset>(size_t(insets), Inset{Vector2(), Vector2(0.2f, 0.2f)}));
    }
    // `agents`: further agents of the scene, with no module.
    Scene* Open(const char* name, const std::vector<Inset>& insets, const std::vector<const char*>& agents = {}) {
        Scene scene;
        scene.mName = name;
        AddRecord(scene, name, {"module_scene.prop"});
        for (const char* agent : agents) AddRecord(scene, agent, {});
        const std::string camera = std::string(name) + "_cam";
        AddRecord(scene, camera.c_str(), {"module_camera.prop"});
        for (size_t i = 0; i < insets.size(); ++i) {
            const std::string agent = std::string(name) + "_inset" + std::to_string(i);
            Scene::AgentInfo* info = AddRecord(scene, agent.c_str(), {RenderObject_Viewport::kModuleFile});
            info->mAgentSceneProps.SetKeyValue(Symbol("Viewport Camera"), Symbol(camera.c_str()));
            info->mAgentSceneProps.SetKeyValue(Symbol("Viewport Origin"), insets[i].mOrigin);
            info->mAgentSceneProps.SetKeyValue(Symbol("Viewport Size"), insets[i].mSize);
        }
        const std::string file = std::string(name) + ".scene";
        WriteScene(scene, file);
        Scene::RequestAdd(ResourceAddress(String(file.c_str())), SceneScript(), Scene::kDefaultAgentPriority, false,
                          false);
        for (int i = 0; i < 4 && Scene::FindActiveScene(Symbol(name)).Get() == nullptr; ++i) Frame();
        Scene* opened = Scene::FindActiveScene(Symbol(name)).Get();
        EXPECT_NE(opened, nullptr);
        if (opened != nullptr) {
            // The empty camera module set leaves no clip planes: the scene's camera gets some.
            Camera* active = CameraOf(camera.c_str());
            active->SetNearClip(0.1f);
            active->SetFarClip(100.0f);
            opened->ActivateCamera(active);
        }
        return opened;
    }
    static Camera* CameraOf(const char* agent) { return Find(agent)->GetNode()->GetObjData<Camera>(Symbol()); }

    static SceneFrameSettings Level(int32_t level, int32_t width = 128, int32_t height = 72) {
        SceneFrameSettings s;
        s.mTechniqueLevel = level;
        s.mbLevelZero = level == 0;
        s.mbFullPath = level == 0 || level == 3;
        s.mGameWidth = width;
        s.mGameHeight = height;
        return s;
    }
};
