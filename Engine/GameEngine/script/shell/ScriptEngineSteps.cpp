#include "script/shell/ScriptEngineSteps.h"

#include <filesystem>
#include <system_error>

#include <lua.hpp>

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineCommand.h"
#include "core/console/ConsoleBase.h"
#include "script/runtime/LuaReference.h"
#include "script/runtime/PlaybackController.h"
#include "script/shell/GameWindow_PlayMode.h"
#include "script/shell/ScriptInputMapperCalls.h"
#include "script/runtime/ScriptManager.h"
#include "script/framer/ResourceFramer.h"

namespace {

void InitializeScripts() {
    ScriptManager::SetPreferences(GameEngine::GetPreferenceSet());
    ScriptManager::Initialize(false, true);
}

// The project script, then "_boot.lua" queued for the first frame's script update, which runs
// it in a fresh state. A game whose project script fails cannot run: the start fails.
void RunProjectScript() {
    if (GameEngine::HasStartFailed())
        return;  // the game's data said why already
    if (!ScriptManager::RunProjectScript()) {
        GameEngine::FailStart();
        return;
    }
    ScriptManager::QueueScriptFile(String("_boot.lua"), false);
}

// The game folder (the working folder) and every folder below it go to the framer, which
// mounts those with description files and runs them.
void AssembleGameResources() {
    ResourceFramer* framer = ResourceFramer::Get();
    if (framer == nullptr)
        return;
    std::error_code error;
    const std::filesystem::path root = std::filesystem::current_path(error);
    if (!error) {
        framer->AddDirectory(String(root.string().c_str()));
        for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            if (it->is_directory(error))
                framer->AddDirectory(String(it->path().string().c_str()));
        }
    }
    // A game is described by its description files: without one, or with one that fails (or
    // names an archive that cannot be read), none of its scripts can be found.
    if (!framer->AssembleResources()) {
        GameEngine::FailStart();
    } else if (framer->GetDescriptionCount() == 0) {
        ConsolePrintf("Playhost: the game folder '%s' holds no description script (_res*.lua); the game "
                      "cannot start. A game folder holds a description script such as \"_resources_<Game>.lua\", "
                      "enciphered with the build's playhost_encipher_script, beside the game-data archive it "
                      "mounts (docs/making-a-game.md)\n",
                      error ? "." : root.string().c_str());
        GameEngine::FailStart();
    }
}

// A start makes three fresh script states (the framer's, the project script's and the boot
// script's): workers make them while the main thread goes on with the start, the framer's with
// its assembly script compiled. Asked for as soon as the job scheduler runs (the step after its
// own), so the framer's is made by the time the framer runs.
void PrepareStartScriptStates() {
    ScriptManager::PrepareStates(3, ResourceFramer::GetAssemblyScript());
}

// Queues `fileName` as the script the next script update runs first.
void QueueScriptFile(const char* fileName) {
    ScriptManager::QueueScriptFile(String(fileName), false);
}

// Calls the global function `name` with `argument` as its one string argument, or with none
// when it is null; its results are dropped. False when there is no such function (or no state)
// or the call failed; a failure is printed when `reportError` is set.
bool CallGlobal(const char* name, const char* argument, bool reportError) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return false;
    lua_getglobal(L, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    if (argument != nullptr)
        lua_pushstring(L, argument);
    if (lua_pcall(L, argument != nullptr ? 1 : 0, 0, 0) != LUA_OK) {
        if (reportError)
            ConsolePrintf("Script error in %s: %s\n", name, lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

bool CallGlobalScriptFunction(const char* name, const char* argument) {
    return CallGlobal(name, argument, true);
}

// The frame's post-update call: like the engine's other protected calls, a failure is dropped
// without a line (the function would otherwise print one every frame).
bool CallPostUpdateFunction(const char* name) {
    return CallGlobal(name, nullptr, false);
}

}  // namespace

void ScriptEngineSteps_Register() {
    GameEngine::GetInitializeSteps().Add("ResourceFramer::Create", &ResourceFramer::Create);
    GameEngine::GetInitializeSteps().Add("DeferredCallQueue::Create", &PrepareStartScriptStates);
    GameEngine::GetInitializeSteps().Add("ResourceFramer::AssembleResources", &AssembleGameResources);
    // The game window's play and system-message modes, and input mapper dispatch into Lua.
    GameWindowModes_Register();
    ScriptInputMapperCalls::Install();
    GameEngine::GetInitializeSteps().Add("ScriptManager::Initialize", &InitializeScripts);
    GameEngine::GetInitializeSteps().Add("ScriptManager::RunProjectScript", &RunProjectScript);
    GameEngine::GetFrameSteps().Add("ScriptManager::Update", &ScriptManager::Update);
    GameEngine::GetShutdownSteps().Add("ScriptManager::Shutdown", &ScriptManager::Shutdown);
    GameEngine::GetShutdownSteps().Add("ScriptManager::Shutdown", &ScriptManager::DiscardPreparedStates);
    GameEngine::GetShutdownSteps().Add("ScriptManager::Shutdown", &ResourceFramer::Destroy);
    GameEngine::GetShutdownSteps().Add("ScriptManager::Shutdown", &LuaReference::ResetCounts);
    // The closes that workers run go on beside the shutdown until the scheduler ends.
    GameEngine::GetShutdownSteps().AddFirst("JobScheduler::Shutdown", &ScriptManager::FinishStateCloses);
    // The scripts' shutdown callback runs while their state still exists.
    GameEngine::GetGameBodyEndSteps().Add("ScriptManager::Shutdown", &GameEngine::CallShutdownCallback);
    GameEngine::GetGameBodyEndSteps().Add("ScriptManager::Shutdown", &ScriptManager::Shutdown);
    GameEngine::GetFrameHooks().mpCallGlobalScriptFunction = &CallPostUpdateFunction;
    PlaybackController::RegisterEngineSteps();
    GetEngineCommandHooks().mpCallScriptFunction = &CallGlobalScriptFunction;
    GetEngineCommandHooks().mpQueueScriptFile = &QueueScriptFile;
}
