#pragma once
// ComputeFadeAlpha: the factor by which one particle's vertex alpha is multiplied: its fade
// towards the camera and with distance (from its draw value, the depth in front of the camera
// plus its radius), the emitter's global alpha, and the fade by the angle at which the camera
// sees the emitter's z axis. Not clamped: a global alpha above 1 gives a factor above 1.
// Reads only the state: the emitter position is the translation row of mWorldMatrix and its z
// axis the third row, the camera the one the emitter last copied from its scene's active
// camera; all three in world space, so local-space buckets fade alike.
class ParticleEmitterState;

float ComputeFadeAlpha(float drawValue, const ParticleEmitterState& state);

// The angle term alone for a given g (0 looking along the emitter's z axis, 1 side-on), the
// camera-angle alpha c and its falloff e; 1 exactly when c is 0 or not a number.
float ComputeCameraAngleFade(float g, float c, float e);
