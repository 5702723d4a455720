#pragma once
// The sound system's place in the engine: its start-up, shutdown and frame steps, and the
// hooks through which the window, the resource sets and sound data reach it.
void SoundSystem_RegisterEngineSteps();
