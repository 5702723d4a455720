#pragma once
// The script functions of languages and localized lines: the current game language and the
// text of a graph-dialog line by number. The rest of the library (classic databases, prefixes,
// phoneme tables, line advance) joins it later.
#include "core/text/String.h"
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Languages;
