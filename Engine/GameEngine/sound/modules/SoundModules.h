#pragma once
// The sound modules of agents as the engine knows them: their attach routines, their defaults
// sets written at start-up, and their step in the sound update.
#include "core/base/Ptr.h"

class ResourceConcreteLocation;

// Registers the modules' attach routines and the sound update's module steps.
void SoundModules_Register();
// Writes the defaults set of every sound module into `location`, in the engine's order.
void SoundModules_CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
// The frame's pass over the pending playback modules: 3D sounds, snapshots, then emitters.
void SoundModules_UpdatePlaybackModules();
// Every playback module's playbacks end (a reset of the sound system).
void SoundModules_StopAll();
