#pragma once
// A temporary game folder for scene tests, mounted as the directory location "<Game>/" so that
// scene files and property sets load through the resource system, with the script state, the
// handle object cache, the module defaults sets and the scene and camera modules' attach
// routines. Scene files are written with the engine's own meta stream writer (or as bytes).
// Header-only: the scene and script-binding runners both use it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/prefs/ModulePropertySets.h"
#include "core/time/FrameTimer.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/handles/ResourceOperations.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"
#include "support/engine/FakeFrameClock.h"
#include "support/engine/LayoutTestSupport.h"
#include "support/host/TempFolder.h"

class SceneTestGame : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        mpRoot = new ResourceLogicalLocation(Symbol("<>"));
        mpDirectory = new ResourceConcreteLocation_Directory(Symbol("<Game>/"), String(mFolder.GetPath().c_str()));
        mpRoot->AddChild(Symbol("<Game>/"), 0, mpDirectory);
        ResourceConcreteLocation::InstallAddressLookup();
        GameEngine::OpenModulePropertySets();
        AgentModuleAttach::SetRoutine("module_scene.prop", 0, &Scene::AttachSceneInstData);
        AgentModuleAttach::SetRoutine("module_camera.prop", 0, &Camera::CreateForAgent);
        ScriptManager::SetPrintToConsole(true);
        ScriptManager::Initialize(false, false);
        ScriptManager::SetFrameTimer(&mTimer);
        Scene::SetAsyncAddSpeed(0.12f);
        Scene::SetAsyncRemoveSpeed(0.12f);
    }

    void TearDown() override {
        Scene::RemoveAll();
        for (Scene* scene : std::vector<Scene*>(Scene::GetStepAddList()))
            scene->Remove();
        for (Scene* scene : std::vector<Scene*>(Scene::GetStepRemoveList()))
            scene->Remove();
        Scene::UpdateScenes();  // drops what is still queued
        ScriptManager::SetFrameTimer(nullptr);
        ScriptManager::Shutdown();
        GameEngine::ReleaseModulePropertySets();
        ResourceConcreteLocation::RemoveAddressLookup();
        mpRoot->RemoveChild(Symbol("<Game>/"), mpDirectory);
        HandleObjectCache::Destroy();
        delete mpDirectory;
        delete mpRoot;
    }

    // Writes `scene` with the meta stream writer as "<name>.scene".
    void WriteScene(Scene& scene, const std::string& fileName) {
        const layouttest::StreamImage image = layouttest::WriteImage(scene);
        WriteBytes(fileName, image.With(image.mMain));
    }

    void WriteBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
        {
            std::ofstream out(mFolder.File(fileName), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        mpDirectory->Rescan();
    }

    // A property set owned by the handle cache under `name` (a class or module set).
    static PropertySet& CachedSet(const char* name) {
        auto* set = new PropertySet();
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), set,
                                                                      GetTypeDescription<PropertySet>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        return *set;
    }
    static Handle<PropertySet> SetHandle(const char* name) {
        Handle<PropertySet> handle;
        handle.SetObject(ResourceAddress(Symbol(name)), GetTypeDescription<PropertySet>());
        return handle;
    }

    // A record of `scene` named `name` whose scene set inherits the sets named `parents`.
    static Scene::AgentInfo* AddRecord(Scene& scene, const char* name, std::initializer_list<const char*> parents) {
        auto* info = new Scene::AgentInfo();
        info->mAgentName = name;
        info->mAgentNameSymbol = Symbol(name);
        for (const char* parent : parents)
            info->mAgentSceneProps.AddParent(SetHandle(parent), false, true, false, false);
        scene.mAgentList.AddTail(info);
        scene.mAgentInfosByName[info->mAgentNameSymbol] = info;
        return info;
    }

    // One engine frame of the scene side: the clock moves `milliseconds`, then the scene
    // update, the set-up of pending agents, the script update and the property callbacks.
    void Frame(uint32_t milliseconds = 33) {
        mClock.Advance(milliseconds);
        mTimer.Update();
        Scene::UpdateScenes();
        Agent::SetupPendingAgents();
        ScriptManager::UpdateThreads(ScriptManager::GetState());
        PropertySet::FlushPendingCallbacks();
    }

    static Agent* Find(const char* name) { return Agent::FindAgent(Symbol(name)).Get(); }

    TempFolder mFolder{"scenes"};
    ResourceLogicalLocation* mpRoot = nullptr;
    ResourceConcreteLocation_Directory* mpDirectory = nullptr;
    FakeFrameClock mClock;
    FrameTimer mTimer{mClock};
};
