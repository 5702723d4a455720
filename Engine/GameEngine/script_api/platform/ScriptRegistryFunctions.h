#pragma once
// The installation library and the engine library's registry, installation, text-file and
// external-program functions. Registry values live in the maker's registry store (the
// platform object's registry texts). `Execute` starts nothing through a shell: it hands a web
// address, or a document inside the game's folder or the user's folder, to the desktop's
// opener as one argument, and answers -1 for anything else.
#include <string>

#include "core/text/String.h"
#include "script/base/ScriptFunctionLibrary.h"

struct lua_State;

extern ScriptFunctionLibrary gScriptLibrary_Installation;

namespace ScriptRegistryFunctions {

constexpr int kInstallationLibraryNumber = 40;
// What Execute answers for a target it handed to the opener (any answer above 32 is success).
constexpr int kExecuteStarted = 33;

// The script value of a stored registry text: true, false, 0 for empty, a number, an integer
// or the text itself.
void PushRegistryValue(lua_State* L, const String& text);
// The target Execute may open for `file` (a web address, or the real path of an existing,
// non-executable document inside `gameFolder` or `userFolder`); empty when refused, with the
// reason in *pWhy.
std::string ExecuteTarget(const std::string& file, const std::string& gameFolder, const std::string& userFolder,
                          std::string* pWhy);
// How Execute starts the opener (the desktop's by default; tests set their own; null restores).
using Opener = bool (*)(const std::string& target);
void SetOpener(Opener opener);

int RegistryGetValue(lua_State* L);
int RegistrySetValue(lua_State* L);
int RegistryKeyExists(lua_State* L);
int GetInstallPath(lua_State* L);
int GetTextFileContents(lua_State* L);
int Execute(lua_State* L);
int GetSynchFSLocation(lua_State* L);
int MirelSendTracking(lua_State* L);

}  // namespace ScriptRegistryFunctions
