// "ParticleForceLinearDepth": the particle quads of buckets that force linear depth, in the
// pass that writes it (pass 13): each covered pixel, where the sprite's cell is at least half
// opaque, gets the particle's distance from the camera's eye over its far clip (0 at the eye,
// 1 at the far plane), as the linear depth the post effects make from the depth buffer.
#define PARTICLE_FORCE_LINEAR_DEPTH
#include "particles/Particle.hlsl"
