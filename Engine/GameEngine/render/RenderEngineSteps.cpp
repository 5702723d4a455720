/*
 * Ties the scheduler's rendering-thread query to the renderer's life: set in an initialise step,
 * cleared in a shutdown step.
 */
#include "render/RenderEngineSteps.h"

#include "app/EngineStepTable.h"
#include "app/GameEngine.h"
#include "render/RenderThread.h"

void RenderEngineSteps_Register() {
    GameEngine::GetInitializeSteps().Add("GameEngine::CreateWindowAndRenderer", &RenderThread::InstallSchedulerHooks);
    GameEngine::GetShutdownSteps().Add("GameEngine::ShutdownRenderer", &RenderThread::RemoveSchedulerHooks);
}
