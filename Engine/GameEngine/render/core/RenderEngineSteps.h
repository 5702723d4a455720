#pragma once
// The renderer's place in the engine cycle: its start belongs to the engine's
// window-and-renderer step, its end to the renderer's shutdown step. The program calls this
// once, before the engine starts.
#include <cstdint>

void RenderEngineSteps_Register();

// What the renderer does when the scripts reset (ScriptManager's reset hooks, which it adds
// to): the cursors forget their script callback names. Part of the registration.
void RenderEngineSteps_InstallScriptResetHooks();

// The input step's cursor update: each frame the game's cursors follow the window's pointing
// devices. Part of the registration.
void RenderEngineSteps_InstallCursorUpdate();

// The render features' refresh handler it installs: a render feature or preference asks every
// open scene to refresh what it draws (a refresh mask of RenderPreferences).
void RenderEngineSteps_RefreshScenes(int32_t mask);
