#pragma once
// The script functions of the audience-voting client: connect to a room, say whether an
// episode plays, post a ballot, read the web clients and the votes as JSON text, pause the
// room, close the vote and leave.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_KelNet;

namespace ScriptKelNetFunctions {
constexpr int kLibraryNumber = 59;
}
