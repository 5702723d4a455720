/*
 * Hooks the scene code into the engine by handing over function pointers: one start-up step, two
 * per-frame steps, one step for the end of the game body, and the routines that attach modules to
 * agents. SceneEngineSteps_Register only records them, apart from the final call, which installs
 * the agent queries at once. The type descriptions are therefore built later, when the initialize
 * steps run.
 */
#include "scene/SceneEngineSteps.h"

#include "app/cycle/EngineStepTable.h"
#include "app/cycle/GameEngine.h"
#include "app/prefs/ModulePropertySets.h"
#include "meta/containers/ContainerDescriptions.h"
#include "scene/AfterEffect.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/HLSMovieAttachment.h"
#include "scene/LightProbeData.h"
#include "scene/Scene.h"
#include "scene/PathTo.h"
#include "scene/Selectable.h"

namespace {

// The scene types that data names by type before anything asks for them, built with the
// engine's own types at start-up.
void RegisterSceneTypes() {
    // The results are dropped on purpose: asking for a description is what gets it built.
    GetTypeDescription<PreloadPackage::ResourceKey>();
    GetTypeDescription<TetrahedralMeshData>();
    GetTypeDescription<Scene::AgentQualitySettings>();
    GetTypeDescription<EnumTonemapType>();
    GetTypeDescription<Scene::AgentInfo>();
    // The type of a scene's mReferencedScenes member.
    GetTypeDescription<DCArray<HandleLock<Scene>>>();
    GetTypeDescription<DCArray<Vector3>>();
    GetTypeDescription<List<Agent*>>();
    GetTypeDescription<List<Node*>>();
}

}  // namespace

void SceneEngineSteps_Register() {
    GameEngine::GetInitializeSteps().Add("Meta_RegisterAllTypes", &RegisterSceneTypes);
    GameEngine::GetFrameSteps().Add("Scene::UpdateAll", &Scene::UpdateScenes);
    // The step's name differs from its routine: what runs is SetupPendingAgents, added after the
    // scene update.
    GameEngine::GetFrameSteps().Add("Agent::UpdateAll", &Agent::SetupPendingAgents);
    GameEngine::GetGameBodyEndSteps().Add("Scene::RemoveAll", &Scene::RemoveAll);
    // Each routine is filed under the name of a module's property set, so the name here must match
    // the one the data uses.
    AgentModuleAttach::SetRoutine("module_scene.prop", AgentModuleAttachStep::eRoutine_Attach,
                                  &Scene::AttachSceneInstData);
    AgentModuleAttach::SetRoutine("module_camera.prop", AgentModuleAttachStep::eRoutine_Attach,
                                  &Camera::CreateForAgent);
    AgentModuleAttach::SetRoutine(Selectable::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &Selectable::CreateForAgent);
    AgentModuleAttach::SetRoutine(PathTo::kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &PathTo::CreateForAgent);
    AgentModuleAttach::SetRoutine(AfterEffect::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &AfterEffect::CreateForAgent);
    AgentModuleAttach::SetRoutine(HLSMovieAttachment::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &HLSMovieAttachment::CreateForAgent);
    Selectable::InstallAgentQueries();
}
