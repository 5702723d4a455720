#pragma once
// The engine's frame build: each rendered engine frame becomes one frame graph on the current
// frame slot's heap, handed to the render thread, which executes it and presents when it drew
// to the back buffer. Until scenes are drawn, the graph is one empty scene whose view clears
// the back buffer to the display's clear colour.

// Builds and submits the frame; false when no frame slot could be begun.
bool BuildEngineFrame();
