#pragma once
// The script functions of the localization registry, for an options menu: the installed
// languages, their display names and which localizations the player has opened. The
// localization toggles of other platforms keep their names and do nothing here.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Localization;
