#pragma once
// The script runtime's place in the engine cycle: the Lua state is made at its initialisation
// step and closed at the end of the game body and at shutdown; the frame driver's
// post-update call runs a global script function. The program calls this once, before the
// engine starts.
void ScriptEngineSteps_Register();
