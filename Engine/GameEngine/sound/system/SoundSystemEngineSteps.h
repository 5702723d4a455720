#pragma once
// The sound system's place in the engine: its start-up, shutdown and frame steps, and the
// hooks through which the window, the resource sets and sound data reach it.
void SoundSystem_RegisterEngineSteps();
// Points sound data's hooks (lengths, preloads, unloads, plays under a line's timer) at the
// sound system; the start-up step does this after starting the system.
void SoundSystem_InstallSoundDataHooks();
