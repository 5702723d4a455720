#pragma once
// The script functions of saving and loading (library 45 of the script library order):
// SaveGame, LoadGame, NewGame, ResetGame, SaveGameToBundle, IsSaving, SaveLoadPreSave,
// SaveLoadPostSave, SetSaveFinishedCallback, SaveLoadGetRuntimeProperties and
// SaveLoadClearRuntimeProperties. Save files live in the user's folder "<User>/"; a name
// given by a script loses its folders and takes the extension "bundle".
#include "core/text/String.h"
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_SaveLoad;

namespace SaveLoadFunctions {

// The library's place in the script library order.
constexpr int kLibraryNumber = 45;
// The save file a script names: "saves/slot1.dat" gives "slot1.bundle"; empty for a name
// with no file part.
String SaveFileName(const String& name);

}  // namespace SaveLoadFunctions
