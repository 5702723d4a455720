#pragma once
// The script functions of actors and models: which agent plays a dialog actor (the project's
// agent map, else the older actor-agent mapper), which actor an agent plays, the models of an
// agent, the agents of a model and every agent the map knows. Names compare ignoring the case
// of A-Z; the table functions give nothing at all without a loadable agent map. Also the
// style idle switches: persistent layers (counted from 1) and manual control.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Actors;

namespace ScriptActorFunctions {
constexpr int kLibraryNumber = 2;
}
