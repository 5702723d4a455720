#pragma once
// The script functions of scenes: opening, adding and removing them, finding them, hiding
// them, their agent priorities and set-up callbacks, and the speed of step-by-step adds and
// removals.
#include "script/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Scenes;
