#pragma once
// The idle slot default functions (library 48): a slot's IdleSlotDefaults value from the
// preferences, as a script object standing for the stored value, and setters of its
// transition times and styles, base priority and friendly name. Main thread only.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_IdleSlots;

namespace ScriptIdleSlotFunctions {
constexpr int kLibraryNumber = 48;
}
