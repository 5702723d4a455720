#pragma once
// The per-particle stages of a bucket's simulation step (ParticleBucketImpl<N>::Simulate), in
// the order the step runs them: kill planes, collision planes, boxes, uniform spheres, scaled
// spheres, cylinders, attractors, motion, rotation (by layout, in the step) and twist. Every
// stage works on the members all entry layouts share (ParticleEntryHead), so one copy serves
// the thirty-two buckets.
//
// A stage that returns true has killed the particle: the step removes it at once and runs no
// later stage for it. The stages only read the affector records and write nothing but the
// particle and the step's loop values. All arithmetic is in 32-bit floats, operand for
// operand as written, so that a step gives the same particles bit for bit on every run.
#include <cstdint>

#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "particles/affectors/ParticleAffectorParams.h"

class ParticleEmitterState;
struct ParticleEntryHead;

// The loop values of one particle's step.
struct ParticleStepValues {
    float mStepTime = 0.0f;         // h: the frame time times the state's time scale
    float mAttractionScale = 1.0f;  // the state's "Emitter - Global Attraction"
    float mBounceScale = 1.0f;      // the state's "Emitter - Global Bounce"
    bool mbFiniteLife = true;       // the state's "Emitter - Global Life Update" is above 0
    bool mbCollided = false;        // set by kill planes and contacts, for the rest of the step
};

// Kill planes and kill boxes: a plane holding the particle on its positive side (n.p + d >= 0,
// the plane included) flags it collided and kills it when its group's counter is 0, else
// lowers the counter. `counters` is the step's copy of the initial counters.
bool ApplyKillPlanes(const Vector3& position, const ParticleKillPlaneParams* planes, uint32_t count,
                     uint32_t* counters, ParticleStepValues& step);

// The response to a contact with a collider of `bounce` and `lifeDrain` whose normal is `n`:
// flags the particle collided, reflects its velocity about n and scales it by the collider's,
// the particle's and the state's bounce, then drains life (finite life only); true when the
// age then exceeds the lifespan.
bool ApplyContactResponse(ParticleEntryHead& particle, const Vector3& n, float bounce, float lifeDrain,
                          ParticleStepValues& step);

// Collision planes: the particle, a point, touches a plane it is on or behind; one travelled
// more than 0.1 past it along its path dies, a nearer one is put back on the free side.
bool CollidePlanes(ParticleEntryHead& particle, const ParticleCollisionPlaneParams* planes, uint32_t count,
                   ParticleStepValues& step);
// Spheres of three equal radii: a particle nearer than both radii is put on the grown surface.
bool CollideSpheres(ParticleEntryHead& particle, const ParticleCollisionSphereParams* spheres, uint32_t count,
                    ParticleStepValues& step);
// Boxes, scaled spheres (ellipsoids) and finite cylinders, tested in the collider's frame with
// each half-size grown by the particle's size. A collider whose grown half-size is not above 0
// on some axis has no inside and is passed over.
bool CollideBoxes(ParticleEntryHead& particle, const ParticleCollisionBoxParams* boxes, uint32_t count,
                  ParticleStepValues& step);
bool CollideScaledSpheres(ParticleEntryHead& particle, const ParticleCollisionSphereParams* spheres, uint32_t count,
                          ParticleStepValues& step);
bool CollideCylinders(ParticleEntryHead& particle, const ParticleCollisionCylinderParams* cylinders, uint32_t count,
                      ParticleStepValues& step);

// Attractors add their pull to `force` (an acceleration) and drain life (finite life only).
bool ApplyAttractors(ParticleEntryHead& particle, const ParticleAttractorParams* attractors, uint32_t count,
                     ParticleStepValues& step, Vector3& force);

// Forces, the constant acceleration (not on a collided particle), the emitter's teleport (world
// space only), the rest threshold of collided particles, the move, linear and quadratic drag.
// A velocity that is already not finite when the stage starts is cleared first; a particle of
// size 0 (or a size that is not a number) gets no drag.
void IntegrateMotion(ParticleEntryHead& particle, const ParticleEmitterState& state, bool localSpace,
                     const ParticleStepValues& step, const Vector3& force);

// The twist: sin(age x 2 pi x twist speed) while the speed is not 0.
void UpdateTwist(ParticleEntryHead& particle);

// The turn of one step of an oriented particle: orientation times the Euler quaternion of
// h x angular velocity, normalised.
void UpdateParticleOrientation(Quaternion& orientation, const Vector3& angularVelocity, float h);

// The length rule of the particle code: sqrt(v.v) when v.v - 1e-20 >= 0, else 1.
float ParticleLength(const Vector3& v);
