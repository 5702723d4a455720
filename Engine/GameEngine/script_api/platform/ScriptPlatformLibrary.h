#pragma once
// The platform library: global data, store features and entry boxes, system and device
// queries, system screens, the player's document folder and the device features of other
// platforms, in the order of the library's name table.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Platform;

namespace ScriptPlatformLibrary {
constexpr int kLibraryNumber = 43;
}
