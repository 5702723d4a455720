#pragma once
// The subtitle script functions: the four event callbacks and what a subtitle tells of its
// line, asked through the subtitle's id.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Subtitles;

namespace ScriptSubtitleFunctions {
constexpr int kLibraryNumber = 30;
}
