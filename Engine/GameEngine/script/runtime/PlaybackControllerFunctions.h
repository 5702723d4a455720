#pragma once
// The script functions of playback controllers (play, pause, stop, kill and wait; fades;
// time, length, speed, contribution, volume and priority; the flags the animation and sound
// systems read; names, lookup and the hierarchy).
#include "script/base/ScriptFunctionLibrary.h"

class PlaybackClockOwner;
class PlaybackController;
struct lua_State;

extern ScriptFunctionLibrary gScriptLibrary_Controllers;

namespace PlaybackControllerFunctions {

// How ControllerSetScene finds the scene named by a script argument; scenes live in an area
// above the script runtime, which installs it at start-up. Without it the function does
// nothing.
using SceneLookup = PlaybackClockOwner* (*)(lua_State* L, int index);
void SetSceneLookup(SceneLookup lookup);

// How ControllerGetChore pushes the chore a controller plays (chores live above the script
// runtime, which installs it): pushes one value and answers true, or pushes nothing and
// answers false. Without it the function answers nil.
using ChorePusher = bool (*)(lua_State* L, PlaybackController* controller);
void SetChorePusher(ChorePusher pusher);

}  // namespace PlaybackControllerFunctions
