#include "scene/SceneEngineSteps.h"

#include "app/EngineStepTable.h"
#include "app/GameEngine.h"
#include "app/ModulePropertySets.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

void SceneEngineSteps_Register() {
    GameEngine::GetFrameSteps().Add("Scene::UpdateAll", &Scene::UpdateScenes);
    GameEngine::GetFrameSteps().Add("Agent::UpdateAll", &Agent::SetupPendingAgents);
    GameEngine::GetGameBodyEndSteps().Add("Scene::RemoveAll", &Scene::RemoveAll);
    AgentModuleAttach::SetRoutine("module_scene.prop", AgentModuleAttachStep::eRoutine_Attach,
                                  &Scene::AttachSceneInstData);
    AgentModuleAttach::SetRoutine("module_camera.prop", AgentModuleAttachStep::eRoutine_Attach,
                                  &Camera::CreateForAgent);
}
