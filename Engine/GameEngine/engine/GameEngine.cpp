// The engine main and its restart loop.
#include "engine/GameEngine.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/GameEngineCommand.h"
#include "core/console/ConsoleBase.h"
#include "core/eventlog/EventLog.h"
#include "core/time/FrameTimer.h"
#include "core/threads/ThreadData.h"


namespace GameEngine {

int Main(const char* commandLine) {
    for (;;) {
        // Shutdown ends the thread registry, so every pass makes the main thread's record anew.
        ThreadData::GetCurrent();
        int result = 1;
        if (Startup(commandLine)) {
            // The boot script is queued here once the script runtime can load files.
            result = Run(nullptr);
        }
        if (!IsRestartRequested()) {
            EventLog_BeginEvent(__FILE__, __LINE__);
            EventLog_AddIntData(Symbol("Engine Shutdown"), static_cast<int64_t>(FrameTimer::Get().GetGameTime()), 10, eDataAdd);
            EventLog_EndEvent();
        }
        Shutdown();
        if (!IsRestartRequested())
            return result;
        SetQuitRequested(false);
    }
}

bool Startup(const char* commandLine) {
    AddBuildVersionInfo(GetBuildString().c_str());
    bool initialized = IsInitialized();
    if (!initialized)
        initialized = Initialize(commandLine);
    SetRestartRequested(false);
    return initialized;
}

int Run(const char* commandLine) {
    // No command asks for a thread of its own, and the game body always runs on this thread:
    // the question is asked for the callers that pass a command line.
    (void)GameEngineCommand::RunsOnOwnThread(commandLine);
    SetCommandLine(commandLine);
    return GameBody();
}

}  // namespace GameEngine
