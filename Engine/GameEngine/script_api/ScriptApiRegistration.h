#pragma once
// The script bindings' place in the program: their libraries join the script runtime's fixed
// registration order. The program calls this once, before the engine starts.
void ScriptApi_Register();
