#pragma once
// The console platform services library: the user, storage, profile, statistics and friends
// functions of console scripts, the joystick switch and the cursor limits. A few reach the
// platform object or the input layer; the others give the fixed answers of a signed-in user
// without console services.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_ConsoleUser;

namespace ScriptConsoleUserFunctions {
constexpr int kLibraryNumber = 60;
}
