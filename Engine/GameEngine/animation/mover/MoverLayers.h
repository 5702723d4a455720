#pragma once
// The animation side of the agent mover (scene/Mover.h): its three Transform mixer layers,
// the per-frame step and the frame-loop registration.

// Adds Mover::UpdateAll to the frame, right after the navigation cameras' step.
void Animation_RegisterMoverSteps();
