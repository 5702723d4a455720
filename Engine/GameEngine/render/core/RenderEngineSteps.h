#pragma once
// The renderer's place in the engine cycle: its start belongs to the engine's
// window-and-renderer step, its end to the renderer's shutdown step. The program calls this
// once, before the engine starts.
void RenderEngineSteps_Register();
