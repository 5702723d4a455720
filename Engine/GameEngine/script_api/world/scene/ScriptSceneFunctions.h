#pragma once
// The script functions of scenes: opening, adding, removing and preloading them, finding and
// hiding them, their agent priorities and set-up callbacks, their agent records (adding,
// deleting, start positions, capture and restore), their cameras and camera-change
// callbacks, their referenced scenes, walk boxes and render priority, and the speed of
// step-by-step adds and removals.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Scenes;
