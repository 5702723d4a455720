#pragma once
// The light agent modules as one family: installs, in the engine's start-up, the agent hooks
// of the light module (LightInstance), the light probe, environment tile, environment light,
// environment, cinematic light and rig modules, and the hooks through which scenes make their
// lighting registries and their light groups learn of their lights. Writes the defaults of every module set.
class PropertySet;

// Every hook above; safe to repeat.
void LightModules_Install();

// The module sets whose defaults the light modules write, with their writers.
struct LightModuleDefaults {
    const char* mpFile;
    void (*mpWrite)(PropertySet& set);
};
const LightModuleDefaults* LightModules_GetDefaults(int* pOutCount);
