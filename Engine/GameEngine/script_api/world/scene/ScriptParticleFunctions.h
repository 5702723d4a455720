#pragma once
// The script functions of particle emitters: the live-particle count of an agent's emitter
// and its spawn counter, read and reset.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_ParticleEmitters;
