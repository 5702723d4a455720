#include "script/runtime/PlaybackControllerFunctions.h"

#include <lua.hpp>

#include "core/time/EngineFrameCounters.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptThread.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Controllers, nullptr);

namespace {

constexpr const char* kScriptError = "ScriptError";

PlaybackControllerFunctions::SceneLookup gpSceneLookup = nullptr;
PlaybackControllerFunctions::ChorePusher gpChorePusher = nullptr;

// Every function reads its controller first, then its other arguments, then clears the stack
// and acts.
Ptr<PlaybackController> Controller(lua_State* L) {
    return ScriptManager::ToController(L, 1);
}

bool Flag(lua_State* L, int index) {
    return lua_toboolean(L, index) != 0;
}

float Number(lua_State* L, int index) {
    return static_cast<float>(lua_tonumberx(L, index, nullptr));
}

int PushController(lua_State* L, PlaybackController* controller) {
    ScriptManager::PushValue(L, controller, controller != nullptr ? GetTypeDescription<PlaybackController>() : nullptr);
    return 1;
}

// The setters of one flag bit: ControllerSetLooping(controller, on) and its kind.
template <int32_t kFlag>
int luaSetFlag(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    const bool on = Flag(L, 2);
    lua_settop(L, 0);
    if (controller)
        on ? controller->mFlags.Set(kFlag) : controller->mFlags.Clear(kFlag);
    return 0;
}

// The setters that hand one number to the controller.
template <void (PlaybackController::*kSet)(float)>
int luaSetNumber(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    const float value = Number(L, 2);
    lua_settop(L, 0);
    if (controller)
        (controller.Get()->*kSet)(value);
    return 0;
}

// The actions without arguments.
template <void (PlaybackController::*kAction)()>
int luaAction(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    lua_settop(L, 0);
    if (controller)
        (controller.Get()->*kAction)();
    return 0;
}

int luaControllerWait(lua_State* L) {
    {
        Ptr<PlaybackController> controller = Controller(L);
        lua_settop(L, 0);
        if (!controller || !controller->mFlags.Test(ePlaybackActive | ePlaybackPendingStart))
            return 0;
        if (ScriptThread* thread = ScriptManager::GetCurrentThread(L))
            thread->WaitOnController(controller);
    }
    // Lua leaves this function by a long jump (also with the error outside a thread): nothing
    // with a destructor may be alive here.
    return lua_yield(L, 0);
}

// ControllerFadeIn and ControllerFadeOut (controller, seconds, eased): curve 1 when eased.
template <void (PlaybackController::*kFade)(float, int32_t)>
int luaFade(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    const float seconds = Number(L, 2);
    const bool eased = Flag(L, 3);
    lua_settop(L, 0);
    if (controller)
        (controller.Get()->*kFade)(seconds, eased ? 1 : 0);
    return 0;
}

int luaControllerFadeTo(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    const float seconds = Number(L, 2);
    const float target = Number(L, 3);
    const bool pauseAtEnd = Flag(L, 4);
    lua_settop(L, 0);
    if (controller)
        controller->FadeContribution(seconds, controller->GetEffectiveContribution(), target, pauseAtEnd, 0);
    return 0;
}

int luaControllerKill(lua_State* L) {
    Ptr<PlaybackController> controller = lua_isnil(L, 1) ? nullptr : Controller(L);
    lua_settop(L, 0);
    if (controller)
        controller->Finish();
    return 0;
}

int luaControllerGetLength(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    lua_settop(L, 0);
    controller ? lua_pushnumber(L, controller->GetLength()) : lua_pushnil(L);
    return 1;
}

int luaControllerIsPlaying(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    lua_settop(L, 0);
    lua_pushboolean(L, controller && controller->mFlags.Test(ePlaybackActive | ePlaybackPendingStart));
    return 1;
}

int luaControllerIsPaused(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    lua_settop(L, 0);
    lua_pushboolean(L, controller && controller->GetRoot()->IsPaused());
    return 1;
}

int luaControllerGetTime(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    lua_settop(L, 0);
    lua_pushnumber(L, controller ? controller->GetTime() : 0.0f);
    return 1;
}

int luaControllerSetTime(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    const float seconds = Number(L, 2);
    lua_settop(L, 0);
    if (controller) {
        controller->SetTime(seconds);
        controller->mFlags.Set(ePlaybackTimeSetByScript);
    }
    return 0;
}

int luaControllerGetContribution(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    lua_settop(L, 0);
    lua_pushnumber(L, controller ? controller->GetEffectiveContribution() : 0.0f);
    return 1;
}

int luaControllerSetName(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    const Symbol name = lua_isstring(L, 2) ? Symbol(lua_tostring(L, 2)) : Symbol();
    lua_settop(L, 0);
    if (controller)
        controller->SetName(name);
    return 0;
}

int luaControllerFind(lua_State* L) {
    const Symbol name = lua_isstring(L, 1) ? Symbol(lua_tostring(L, 1)) : Symbol();
    lua_settop(L, 0);
    return PushController(L, PlaybackController::FindNewest(name));
}

int luaControllerSetPriority(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    const int32_t priority = static_cast<int32_t>(lua_tonumberx(L, 2, nullptr));  // truncated toward zero
    lua_settop(L, 0);
    if (controller)
        controller->SetPriority(priority);
    return 0;
}

int luaControllerGetPriority(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    lua_settop(L, 0);
    controller ? lua_pushinteger(L, controller->GetPriority()) : lua_pushnil(L);
    return 1;
}

int luaControllerSetScene(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    PlaybackClockOwner* scene = gpSceneLookup != nullptr ? gpSceneLookup(L, 2) : nullptr;
    lua_settop(L, 0);
    if (controller && scene != nullptr)
        controller->SetRootOwnerObject(scene);
    return 0;
}

// The chore the controller plays (its chore instance's), or nil.
int luaControllerGetChore(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    lua_settop(L, 0);
    if (!controller || gpChorePusher == nullptr || !gpChorePusher(L, controller.Get()))
        lua_pushnil(L);
    return 1;
}

int luaControllerGetParent(lua_State* L) {
    Ptr<PlaybackController> controller = Controller(L);
    const bool root = lua_isnone(L, 2) || Flag(L, 2);
    lua_settop(L, 0);
    if (!controller) {
        lua_pushnil(L);
        return 1;
    }
    Ptr<PlaybackController> result = root ? controller->GetRoot() : controller->GetParent();
    return PushController(L, result.Get());
}

}  // namespace

void PlaybackControllerFunctions::SetSceneLookup(SceneLookup lookup) {
    gpSceneLookup = lookup;
}

void PlaybackControllerFunctions::SetChorePusher(ChorePusher pusher) {
    gpChorePusher = pusher;
}

Ptr<PlaybackController> ScriptManager::ToController(lua_State* L, int index) {
    Ptr<ScriptObject> object = ToScriptObject(L, index, false);
    if (!object || object->GetObject() == nullptr)
        return nullptr;
    if (object->GetType() == GetTypeDescription<HandleObjectInfo>()) {
        HandleObjectInfo* info = static_cast<HandleObjectInfo*>(object->GetObject());
        if (info->mpDescription != GetTypeDescription<PlaybackController>()) {
            Report(kScriptError, "Controller expected, got a handle to another type\n");
            return nullptr;
        }
        info->mLastUsedFrame = EngineFrameCounters::GetFrameNumber();
        info->EnsureIsLoaded();
        return static_cast<PlaybackController*>(info->mpObject);
    }
    if (object->GetType() == GetTypeDescription<PlaybackController>())
        return static_cast<PlaybackController*>(object->GetObject());
    return nullptr;
}

KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerPlay", luaAction<&PlaybackController::Play>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerPause", luaAction<&PlaybackController::PlayPaused>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerStop", luaAction<&PlaybackController::Deactivate>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerWait", luaControllerWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerFadeIn", luaFade<&PlaybackController::PlayWithFadeIn>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerFadeOut", luaFade<&PlaybackController::StopWithFadeOut>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerFadeTo", luaControllerFadeTo);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetTimeScale", luaSetNumber<&PlaybackController::SetTimeScale>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerKill", luaControllerKill);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetLength", luaControllerGetLength);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetLength", luaSetNumber<&PlaybackController::SetLength>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerIsPlaying", luaControllerIsPlaying);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerIsPaused", luaControllerIsPaused);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetVolume", luaSetNumber<&PlaybackController::SetContribution>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetSoundVolume", luaSetNumber<&PlaybackController::SetSoundVolume>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetLooping", luaSetFlag<ePlaybackLooping>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetMirrored", luaSetFlag<ePlaybackMirrored>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetEndPause", luaSetFlag<ePlaybackEndPause>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetTime", luaControllerGetTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetTime", luaControllerSetTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetTimePercent", luaSetNumber<&PlaybackController::SetTimePercent>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetContribution", luaControllerGetContribution);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetContribution", luaSetNumber<&PlaybackController::SetContribution>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerDisableTimeSync", luaSetFlag<ePlaybackTimeSyncDisabled>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetVoice", luaSetFlag<ePlaybackVoice>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetMusic", luaSetFlag<ePlaybackMusic>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetAmbient", luaSetFlag<ePlaybackAmbient>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetLanguage", luaSetFlag<ePlaybackVoice>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetName", luaControllerSetName);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerFind", luaControllerFind);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerDrift", luaSetFlag<ePlaybackKeepWithoutScript>);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetPriority", luaControllerSetPriority);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetPriority", luaControllerGetPriority);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetScene", luaControllerSetScene);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetChore", luaControllerGetChore);
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetParent", luaControllerGetParent);
