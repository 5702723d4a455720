#pragma once
// The sound libraries of the scripts: library 5 (audio and voice: sound files played without a
// scene or bus), library 7 (sounds: playing sound files and driving their channels through
// controllers), library 8 (the sound system) and library 9 (sound events and banks).
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_AudioVoice;
extern ScriptFunctionLibrary gScriptLibrary_Sounds;
extern ScriptFunctionLibrary gScriptLibrary_SoundSystem;
extern ScriptFunctionLibrary gScriptLibrary_SoundEvents;
