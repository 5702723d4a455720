#include "script/runtime/PlaybackControllerFunctions.h"

#include <lua.hpp>

#include "core/time/EngineFrameCounters.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptThread.h"

/// Playback controllers: the clock and mixing weight of everything that plays (a chore, an animation, a
/// sound, a path move); ChorePlay, PlayAnimation, SoundPlay and the other players return one. Its time runs
/// with game time from 0 to its length, where it finishes (its finish callbacks run, ControllerWait returns)
/// and stops, unless it loops. Its contribution (0 to 1) weighs it in the mix and fades in and out;
/// controllers form trees, where a child's contribution and sound volume are multiplied by its parent's. A
/// controller argument that is nil does nothing; another value that is no controller is reported ("script
/// object expected, got <type>", "table is no script object", or "Controller expected, got a handle to
/// another type") and does nothing.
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
    // Lua leaves this function by a long jump: nothing with a destructor may be alive here.
    return ScriptManager::YieldForWait(L, "ControllerWait");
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
    // Truncated toward zero; held to the int32 range (a bare cast of 1e12 is undefined).
    const int32_t priority = ScriptManager::ToInt32(L, 2);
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

/// ControllerPlay(controller: controller) -> nothing
/// Starts or resumes playing: an inactive controller becomes active (its contribution takes effect again), a
/// paused one goes on from where it is. The first frame update after the call only starts it; its time
/// advances from the update after.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerPlay", luaAction<&PlaybackController::Play>);
/// ControllerPause(controller: controller) -> nothing
/// Makes the controller active and paused: its time holds while its contribution still applies (the pose at
/// that time stays). ControllerPlay goes on from there.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerPause", luaAction<&PlaybackController::PlayPaused>);
/// ControllerStop(controller: controller) -> nothing
/// Stops playing without ending: the controller becomes inactive (it contributes nothing) and keeps its
/// time; neither its stop nor its finish callbacks run, so a thread in ControllerWait on it keeps waiting.
/// ControllerPlay starts it again.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerStop", luaAction<&PlaybackController::Deactivate>);
/// ControllerWait(controller: controller) -> nothing
/// Blocks the calling script thread until the controller finishes: it reaches its end, finishes a fade-out
/// or is killed (a looping controller ends only by those two). Returns at once when the controller is not
/// playing. It must run in a thread.
/// Bad: nil returns at once, quietly; any other value that is no controller prints "script object expected,
/// got <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and returns at once; on a playing controller outside a thread it prints
/// "ControllerWait outside a script thread does not wait" and returns at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerWait", luaControllerWait);
/// ControllerFadeIn(controller: controller, seconds: number, [eased: bool = false]) -> nothing
/// Plays the controller with its contribution rising from 0 to its current value over `seconds`: evenly, or
/// along an S-shaped curve with `eased`. With `seconds` 0 it only plays; a controller whose contribution is 0
/// plays at 0.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `seconds` counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerFadeIn", luaFade<&PlaybackController::PlayWithFadeIn>);
/// ControllerFadeOut(controller: controller, seconds: number, [eased: bool = false]) -> nothing
/// Fades the contribution to 0 over `seconds` (evenly, or S-shaped with `eased`), then finishes the
/// controller (ControllerWait returns) and stops it. With `seconds` 0, or a contribution already 0, it stops
/// at once without finishing: a thread in ControllerWait on it goes on waiting.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `seconds` counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerFadeOut", luaFade<&PlaybackController::StopWithFadeOut>);
/// ControllerFadeTo(controller: controller, seconds: number, contribution: number,
///   [pauseAtEnd: bool = false]) -> nothing
/// Fades the contribution evenly from its current value to `contribution` over `seconds`, then pauses the
/// controller when `pauseAtEnd` is true; with `seconds` 0 the value is set at once. The fade advances only
/// while the controller plays; it does not start it.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; missing numbers count as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerFadeTo", luaControllerFadeTo);
/// ControllerSetTimeScale(controller: controller, scale: number) -> nothing
/// The speed of the controller's clock: 1 is normal, 2 twice as fast, 0 holds its time, a negative scale
/// plays it backward. The scene's time scale and the game's multiply with it.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `scale` counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetTimeScale", luaSetNumber<&PlaybackController::SetTimeScale>);
/// ControllerKill(controller: controller) -> nothing
/// Ends the controller now: its finish callbacks run (a thread in ControllerWait goes on), then it stops.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerKill", luaControllerKill);
/// ControllerGetLength(controller: controller) -> number|nil
/// The controller's length in seconds; nil without a controller.
/// Bad: nil answers nil; a value that is no controller is reported and answers nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetLength", luaControllerGetLength);
/// ControllerSetLength(controller: controller, seconds: number) -> nothing
/// Sets the length in seconds at which the controller finishes or loops. A controller shorter than 0.0001
/// seconds finishes at its first update while it plays.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `seconds` counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetLength", luaSetNumber<&PlaybackController::SetLength>);
/// ControllerIsPlaying(controller: controller) -> bool
/// Whether the controller is active or about to start: true while paused too, false after it stops or
/// ControllerStop.
/// Bad: nil answers false; a value that is no controller is reported and answers false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerIsPlaying", luaControllerIsPlaying);
/// ControllerIsPaused(controller: controller) -> bool
/// Whether the root of the controller's tree is paused (a child is paused with its parent).
/// Bad: nil answers false; a value that is no controller is reported and answers false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerIsPaused", luaControllerIsPaused);
/// ControllerSetVolume(controller: controller, volume: number) -> nothing
/// Sets the controller's contribution, as ControllerSetContribution does; for a sound the contribution is
/// part of its gain, with ControllerSetSoundVolume.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `volume` counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetVolume", luaSetNumber<&PlaybackController::SetContribution>);
/// ControllerSetSoundVolume(controller: controller, volume: number) -> nothing
/// Sets the sound volume (1 is full) of the sounds the controller and its children play; a child's sound
/// volume is multiplied by its parent's. It does not change the contribution.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `volume` counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetSoundVolume", luaSetNumber<&PlaybackController::SetSoundVolume>);
/// ControllerSetLooping(controller: controller, on: bool) -> nothing
/// With `on`, the controller's time wraps to 0 at its end and it never finishes by itself (ControllerKill or
/// ControllerFadeOut ends it).
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `on` turns looping off.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetLooping", luaSetFlag<ePlaybackLooping>);
/// ControllerSetMirrored(controller: controller, on: bool) -> nothing
/// With `on`, the skeletal animations the controller plays are mirrored left to right.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `on` turns it off.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetMirrored", luaSetFlag<ePlaybackMirrored>);
/// ControllerSetEndPause(controller: controller, on: bool) -> nothing
/// With `on`, the controller pauses on its last frame at its end instead of stopping: its finish callbacks
/// still run (ControllerWait returns) and its pose stays. Its sounds stay paused there; played on, they are
/// heard again.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `on` turns it off.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetEndPause", luaSetFlag<ePlaybackEndPause>);
/// ControllerGetTime(controller: controller) -> number
/// The controller's time in seconds, from 0 to its length.
/// Bad: nil answers 0; a value that is no controller is reported and answers 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetTime", luaControllerGetTime);
/// ControllerSetTime(controller: controller, seconds: number) -> nothing
/// Moves the controller to `seconds`: a time beyond the length is cut to it (or wraps on a looping
/// controller), a negative time wraps back from the end. A controller of length 0 takes `seconds` as its
/// length. A sound it plays jumps to the same place.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `seconds` counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetTime", luaControllerSetTime);
/// ControllerSetTimePercent(controller: controller, fraction: number) -> nothing
/// Moves the controller to `fraction` of its length: 0 is the start, 1 the end (a fraction, not a
/// percentage). The time is cut or wrapped as ControllerSetTime does it.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `fraction` counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetTimePercent", luaSetNumber<&PlaybackController::SetTimePercent>);
/// ControllerGetContribution(controller: controller) -> number
/// The controller's effective contribution: its own times its parents', including a fade in progress.
/// Bad: nil answers 0; a value that is no controller is reported and answers 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetContribution", luaControllerGetContribution);
/// ControllerSetContribution(controller: controller, contribution: number) -> nothing
/// Sets the controller's own contribution, its weight in the mix from 0 to 1; its children's effective
/// contributions follow. A fade in progress overwrites it at its next step.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `contribution` counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetContribution", luaSetNumber<&PlaybackController::SetContribution>);
/// ControllerDisableTimeSync(controller: controller, on: bool) -> nothing
/// With `on`, a sound the controller plays is no longer kept at the controller's time and plays on by
/// itself; the controller's own time then stays at 0.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `on` turns it off.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerDisableTimeSync", luaSetFlag<ePlaybackTimeSyncDisabled>);
/// ControllerSetVoice(controller: controller, on: bool) -> nothing
/// Marks the sounds the controller plays as voice: when the game has no bus description they go to the
/// "voice" bus.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `on` clears the mark.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetVoice", luaSetFlag<ePlaybackVoice>);
/// ControllerSetMusic(controller: controller, on: bool) -> nothing
/// Marks the sounds the controller plays as music: when the game has no bus description they go to the
/// "music" bus, and they get no reverb.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `on` clears the mark.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetMusic", luaSetFlag<ePlaybackMusic>);
/// ControllerSetAmbient(controller: controller, on: bool) -> nothing
/// Marks the sounds the controller plays as ambience: when the game has no bus description they go to the
/// "ambient" bus, and they get no reverb.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `on` clears the mark.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetAmbient", luaSetFlag<ePlaybackAmbient>);
/// ControllerSetLanguage(controller: controller, on: bool) -> nothing
/// The same as ControllerSetVoice: marks the sounds the controller plays as voice.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `on` clears the mark.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetLanguage", luaSetFlag<ePlaybackVoice>);
/// ControllerSetName(controller: controller, name: string) -> nothing
/// Names the controller, for ControllerFind; names compare without regard to letter case.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a `name` that is no string or number clears the name.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetName", luaControllerSetName);
/// ControllerFind(name: string) -> controller|nil
/// The newest live controller with that name; nil when none has it.
/// Bad: a `name` that is no string or number looks for the newest unnamed controller.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerFind", luaControllerFind);
/// ControllerDrift(controller: controller, on: bool) -> nothing
/// With `on`, a looping or paused controller keeps playing after every script has let go of it; without
/// it, such a controller is stopped once no script holds it any more (its table is collected).
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `on` turns it off.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerDrift", luaSetFlag<ePlaybackKeepWithoutScript>);
/// ControllerSetPriority(controller: controller, priority: integer) -> nothing
/// Sets the controller's mixing priority (truncated toward zero): the animation mixer lays higher priorities
/// over lower ones.
/// Bad: nil does nothing, quietly; any other value that is no controller prints "script object expected, got
/// <type>" ("table is no script object" for a plain table, "Controller expected, got a handle to another
/// type" for another engine object) and does nothing; a missing `priority` counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetPriority", luaControllerSetPriority);
/// ControllerGetPriority(controller: controller) -> integer|nil
/// The controller's mixing priority; nil without a controller.
/// Bad: nil answers nil; a value that is no controller is reported and answers nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetPriority", luaControllerGetPriority);
/// ControllerSetScene(controller: controller, scene: string|resource) -> nothing
/// Puts the controller's tree on the scene's clock: from then on its time advances by the scene's "Scene Time
/// Scale" times its own speed, and not at all while the scene is not in the game. The scene is named with or
/// without ".scene".
/// Bad: a value that is no controller is reported; a scene that cannot be found changes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerSetScene", luaControllerSetScene);
/// ControllerGetChore(controller: controller) -> chore|nil
/// The chore resource the controller plays; nil when it plays no chore.
/// Bad: nil answers nil; a value that is no controller is reported and answers nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetChore", luaControllerGetChore);
/// ControllerGetParent(controller: controller, [root: bool = true]) -> controller|nil
/// The root of the controller's tree (the controller itself when it has no parent); with `root` false, its
/// direct parent, or nil when it has none. A `root` given as nil counts as false.
/// Bad: nil answers nil; a value that is no controller is reported and answers nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Controllers, "ControllerGetParent", luaControllerGetParent);
