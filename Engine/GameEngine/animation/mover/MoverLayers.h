#pragma once
// The animation side of the agent mover (scene/Mover.h): its three Transform mixer layers,
// the per-frame step and the frame-loop registration.

// Adds the navigation cameras' update and then Mover::UpdateAll to the frame step
// "NavCam::UpdateAll", and installs the navigation camera module's attach routine.
void Animation_RegisterMoverSteps();
