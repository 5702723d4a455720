/*
 * Plugs the scene code into the engine through tables of functions: steps for initialization, the
 * frame and the end of the game body, attach routines looked up by module file name, and hooks for
 * the window, the agent queries and the preload dialog. Registration itself updates no scene and
 * creates no module; it stores functions for the engine to call later.
 */
#include "scene/modules/SceneEngineSteps.h"

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "app/prefs/ModulePropertySets.h"
#include "app/window/GameWindow_WTL.h"
#include "meta/containers/ContainerDescriptions.h"
#include "scene/modules/AfterEffect.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/modules/HLSMovieAttachment.h"
#include "scene/lighting/LightProbeData.h"
#include "resource/types/PreloadPackageDialog.h"
#include "scene/world/Scene.h"
#include "scene/modules/PathTo.h"
#include "scene/modules/Selectable.h"
#include "scene/modules/Trigger.h"

namespace {

// The scene types that data names by type before anything asks for them, built with the
// engine's own types at start-up.
void RegisterSceneTypes() {
    // The calls are made for their effect of building the descriptions, so the results are
    // dropped.
    GetTypeDescription<PreloadPackage::ResourceKey>();
    GetTypeDescription<TetrahedralMeshData>();
    GetTypeDescription<Scene::AgentQualitySettings>();
    GetTypeDescription<EnumTonemapType>();
    GetTypeDescription<Scene::AgentInfo>();
    GetTypeDescription<DCArray<HandleLock<Scene>>>();
    GetTypeDescription<DCArray<Vector3>>();
    GetTypeDescription<List<Agent*>>();
    GetTypeDescription<List<Node*>>();
    GetTypeDescription<Trigger>();
    GetTypeDescription<List<Ptr<Selectable>>>();
}

}  // namespace

void SceneEngineSteps_Register() {
    GameEngine::GetInitializeSteps().Add("Meta_RegisterAllTypes", &RegisterSceneTypes);
    GameEngine::GetFrameSteps().Add("Scene::UpdateAll", &Scene::UpdateScenes);
    GameEngine::GetFrameSteps().Add("Agent::UpdateAll", &Agent::SetupPendingAgents);
    GameEngine::GetGameBodyEndSteps().Add("Scene::RemoveAll", &Scene::RemoveAll);
    AgentModuleAttach::SetRoutine("module_scene.prop", AgentModuleAttachStep::eRoutine_Attach,
                                  &Scene::AttachSceneInstData);
    AgentModuleAttach::SetRoutine("module_camera.prop", AgentModuleAttachStep::eRoutine_Attach,
                                  &Camera::CreateForAgent);
    AgentModuleAttach::SetRoutine(Selectable::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &Selectable::CreateForAgent);
    // The key is the same constant under which PathTo saves its defaults, so the file name and the
    // routine cannot drift apart.
    AgentModuleAttach::SetRoutine(PathTo::kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &PathTo::CreateForAgent);
    AgentModuleAttach::SetRoutine(AfterEffect::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &AfterEffect::AttachToAgent);
    AgentModuleAttach::SetRoutine(HLSMovieAttachment::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &HLSMovieAttachment::CreateForAgent);
    Selectable::InstallAgentQueries();
    // A new client size changes every camera's projection.
    GameWindow_WTL::Hooks windowHooks = GameWindow_WTL::GetHooks();
    // Only this member of the fetched hooks is changed before they are stored again, which keeps
    // the hooks that others have set.
    windowHooks.mOnClientResized = &Camera::InvalidateAllProjections;
    GameWindow_WTL::SetHooks(windowHooks);
    TriggerModule::RegisterEngineSteps();
    // A function is passed, not a time, so the value can be read when it is needed.
    PreloadPackage::RuntimeDataDialog::SetSceneTimeSource(&Scene::GetBottomSceneTimeSource);
}
