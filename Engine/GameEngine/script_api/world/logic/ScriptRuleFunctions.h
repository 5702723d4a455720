#pragma once
// The script functions of rules: running a rule set or a single rule, testing a rule's
// conditions and switching a rule set on and off. Rule sets are "rules" resources named by
// text, a Symbol or their handle's script object; a rule is the script object of a Rule (or
// of a handle record of one).
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Rules;
