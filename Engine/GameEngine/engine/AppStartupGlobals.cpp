#include "engine/AppStartupGlobals.h"

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "app/window/MessageLoop.h"
#include "app/services/PerfCounter.h"
#include "core/base/StartupGlobals.h"

namespace {

// The step tables exist before any area adds to them.
void BuildStepTables() {
    GameEngine::GetInitializeSteps();
    GameEngine::GetShutdownSteps();
    GameEngine::GetFrameSteps();
    GameEngine::GetGameBodyEndSteps();
}

// The root performance counter "top" exists from the program's start.
void MakeTopCounter() {
    PerfCounter::GetTop();
}

// The message loop keeps no filter, handler or message past the program.
void DestroyMessageLoop() {
    MessageLoop::Get().Reset();
}

}  // namespace

void App_RegisterStartupGlobals() {
    StartupGlobals::Register(StartupGlobals::eOrder_App, "GameEngine step tables", &BuildStepTables, nullptr);
    StartupGlobals::Register(StartupGlobals::eOrder_App + 1, "MessageLoop", nullptr, &DestroyMessageLoop);
    StartupGlobals::Register(StartupGlobals::eOrder_App + 2, "PerfCounter top", &MakeTopCounter, nullptr);
}
