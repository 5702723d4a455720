#pragma once
// The scene area's place in the engine cycle: the scene types built with the engine's own at
// start-up, the frame's scene update and the set-up of pending agents, the removal of every
// scene when the game body ends, and the attach routines of the scene and camera modules.
// The program calls this once, before the engine starts.
void SceneEngineSteps_Register();
