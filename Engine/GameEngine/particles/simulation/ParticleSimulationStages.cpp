/*
 * Holds the stages that advance a single particle by one step: kill planes, collisions,
 * attractors, motion, twist and orientation. They edit the particle in place and share the step
 * values, where a contact sets the collided flag that the motion stage later reads to suppress
 * global acceleration and let slow particles rest. Contact tests and attractors therefore have to
 * run before the motion stage, which also consumes the force the attractors add up. No stage
 * clears the flag, so it must start out cleared for each particle. The tests return true when the
 * particle's life is over.
 */
#include "particles/simulation/ParticleSimulationStages.h"

#include <cmath>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Quaternion.h"
#include "particles/buckets/ParticleEntry.h"
#include "particles/emitter/ParticleEmitterState.h"

namespace {

// Largest path penetration a collision-plane contact survives, and the push back along it.
constexpr float kSimPlaneDeathDepth = 0.1f;
constexpr float kSimPlanePushFactor = 1.01f;
constexpr float kSimPlanePushMargin = 0.001f;
// Floor for the approach cosine, which keeps the division by it finite.
constexpr float kSimMinApproach = 1e-6f;
// A collided particle slower than this comes to rest.
constexpr float kSimRestSpeed = 0.05f;
// Speeds at or above this (or not finite) are cleared by the quadratic drag.
constexpr float kSimRunawaySpeed = 1e30f;
constexpr float kSimTwoPi = 6.2831855f;

// The length of a squared length with the particle code's floor.
float SimLengthOfSquared(float lengthSquared) {
    // Also gives 1 for NaN, so callers can divide by the result without a test; a zero vector
    // scaled by its reciprocal simply stays zero.
    return lengthSquared - kNormalizeMinLengthSquared >= 0.0f ? std::sqrt(lengthSquared) : 1.0f;
}

// The same floor written as the collision Parts do (L² >= 1e-20), which agrees except for
// values within rounding of the floor.
float SimContactLength(float lengthSquared) {
    return lengthSquared >= kNormalizeMinLengthSquared ? std::sqrt(lengthSquared) : 1.0f;
}

float SimDot(const Vector3& a, const Vector3& b) {
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

// v - 2 (v.n) n, scaled by k.
Vector3 SimReflect(const Vector3& v, const Vector3& n, float k) {
    // Expects a unit normal. For v = (3, -4, 0), n = (0, 1, 0) and k = 0.5, twice is -8 and the
    // result is (1.5, 2, 0): k damps the sliding part as well as the bounce.
    const float twice = 2.0f * SimDot(v, n);
    return Vector3((v.x - twice * n.x) * k, (v.y - twice * n.y) * k, (v.z - twice * n.z) * k);
}

// Life drain of a contact (finite life only); true when the age then exceeds the lifespan.
bool SimDrainLife(ParticleEntryHead& particle, float drain, const ParticleStepValues& step) {
    if (!step.mbFiniteLife)
        return false;
    // The drain is a share of the lifespan per unit of step time: a lifetime of 4, a drain of 0.5
    // and a step of 0.1 add 0.2 to the age.
    particle.mAge = particle.mAge + (particle.mLifetime * drain) * step.mStepTime;
    return particle.mAge > particle.mLifetime;
}

// A collider's frame for one particle: the rotation R of its matrix and its inverse, the grown
// half-sizes e, the centre c and the particle's position p in the frame.
struct SimColliderFrame {
    Matrix4 mRotation;
    Matrix4 mInverse;
    Vector3 mExtent;
    Vector3 mCenter;
    Vector3 mPosition;
};

// False when a grown half-size is 0 or not a number: such a collider has no inside.
bool SimBuildFrame(const ParticleColliderParams& collider, const ParticleEntryHead& particle,
                   SimColliderFrame& frame) {
    const float s = particle.mRadius;
    // Growing the collider by the particle's radius lets the tests that follow treat the particle
    // as a point.
    frame.mExtent = Vector3(s + collider.mSize.x, s + collider.mSize.y, s + collider.mSize.z);
    // The callers divide by these sizes; the negated comparison also catches NaN.
    if (!(std::fabs(frame.mExtent.x) > 0.0f) || !(std::fabs(frame.mExtent.y) > 0.0f) ||
        !(std::fabs(frame.mExtent.z) > 0.0f))
        return false;
    frame.mRotation = collider.mWorldMatrix;
    // With the translation cleared, the same matrix can carry positions and velocities alike.
    frame.mRotation.m[3][0] = frame.mRotation.m[3][1] = frame.mRotation.m[3][2] = 0.0f;
    frame.mRotation.m[3][3] = 1.0f;
    frame.mRotation.Inverse(frame.mInverse);  // a singular frame gives the identity
    const Vector3 origin(collider.mWorldMatrix.m[3][0], collider.mWorldMatrix.m[3][1], collider.mWorldMatrix.m[3][2]);
    // The centre is taken into the frame too instead of becoming its origin, so turning a frame
    // position back with the rotation alone yields a world position.
    frame.mCenter = frame.mInverse.TransformPoint(origin);
    frame.mPosition = frame.mInverse.TransformPoint(particle.mPosition);
    return true;
}

// Measures a vector in half-sizes, which makes an ellipsoid a unit sphere and an elliptic cylinder
// a round one.
Vector3 SimScaleDown(const Vector3& v, const Vector3& e) {
    return Vector3(v.x * (1.0f / e.x), v.y * (1.0f / e.y), v.z * (1.0f / e.z));
}

// The contact response with the reflection carried out in the collider's frame.
bool SimFrameResponse(ParticleEntryHead& particle, const SimColliderFrame& frame, const Vector3& n,
                      const ParticleColliderParams& collider, ParticleStepValues& step) {
    step.mbCollided = true;
    // The velocity has to be in the same frame as the normal for the reflection, and is brought
    // back to the world afterwards.
    const Vector3 v = frame.mInverse.TransformPoint(particle.mVelocity);
    const float k = (collider.mBounce * particle.mBounce) * step.mBounceScale;
    particle.mVelocity = frame.mRotation.TransformPoint(SimReflect(v, n, k));
    return SimDrainLife(particle, collider.mLifeDrain, step);
}

// The particle step keeps its own quaternion arithmetic (not Quaternion's operators) so that an
// oriented particle turns bit for bit alike on every run and platform: the Euler turn's
// products in double precision, the product o e summed term by term as written, and the
// normalisation by the reciprocal length.
Quaternion SimEulerTurn(float x, float y, float z) {
    // Sines and cosines of the half angles are taken in float and only widened for the products.
    // For a quarter turn about z alone, w and z both come out near 0.7071 and x and y are 0.
    const double cx = std::cos(x / 2.0f), sx = std::sin(x / 2.0f);
    const double cy = std::cos(y / 2.0f), sy = std::sin(y / 2.0f);
    const double cz = std::cos(z / 2.0f), sz = std::sin(z / 2.0f);
    Quaternion e;
    e.w = float(cz * cy * cx - sz * sy * sx);
    e.x = float(cz * cy * sx + sz * sy * cx);
    e.y = float(sz * cy * sx + cz * sy * cx);
    e.z = float(sz * cy * cx - cz * sy * sx);
    return e;
}

// o e: the turn e applied on the right, in the particle's own frame.
Quaternion SimTurnedBy(const Quaternion& o, const Quaternion& e) {
    Quaternion r;
    r.x = o.w * e.x + o.x * e.w + o.y * e.z - o.z * e.y;
    r.y = o.w * e.y - o.x * e.z + o.y * e.w + o.z * e.x;
    r.z = o.w * e.z + o.x * e.y - o.y * e.x + o.z * e.w;
    r.w = o.w * e.w - o.x * e.x - o.y * e.y - o.z * e.z;
    return r;
}

// q times 1 / |q|; the identity when |q|^2 is below 1e-20 (or not a number).
Quaternion SimNormalized(const Quaternion& q) {
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(lengthSquared - kNormalizeMinLengthSquared >= 0.0f))
        return Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
    const float r = 1.0f / std::sqrt(lengthSquared);
    return Quaternion{q.x * r, q.y * r, q.z * r, q.w * r};
}

}  // namespace

float ParticleLength(const Vector3& v) {
    return SimLengthOfSquared(v.LengthSquared());
}

// The side with s >= 0 is the lethal one. The counters belong to the caller and are used up across
// calls, so they hold the number of hits still to be survived.
bool ApplyKillPlanes(const Vector3& position, const ParticleKillPlaneParams* planes, uint32_t count,
                     uint32_t* counters, ParticleStepValues& step) {
    for (uint32_t k = 0; k < count; ++k) {
        const ParticleKillPlaneParams& plane = planes[k];
        const float s = SimDot(plane.mNormal, position) + plane.mOffset;
        // Written as a negation so that a NaN distance counts as no hit.
        if (!(s >= 0.0f))
            continue;
        step.mbCollided = true;
        uint32_t& counter = counters[plane.mCounterIndex];
        // A counter at 2 lets two hits pass and the third one kills. After a survived hit the loop
        // goes on, so one call can use up several counters, or one counter repeatedly if planes
        // share its index.
        if (counter == 0)
            return true;
        --counter;
    }
    return false;
}

bool ApplyContactResponse(ParticleEntryHead& particle, const Vector3& n, float bounce, float lifeDrain,
                          ParticleStepValues& step) {
    step.mbCollided = true;
    // The bounce of the collider, that of the particle and the scale of the step multiply, so a
    // zero in any of them stops the particle dead.
    const float k = (bounce * particle.mBounce) * step.mBounceScale;
    particle.mVelocity = SimReflect(particle.mVelocity, n, k);
    return SimDrainLife(particle, lifeDrain, step);
}

// The normals point into the solid side, so s is the depth behind the plane. The particle's centre
// is tested without its radius, and the first plane hit ends the search.
bool CollidePlanes(ParticleEntryHead& particle, const ParticleCollisionPlaneParams* planes, uint32_t count,
                   ParticleStepValues& step) {
    const Vector3 p = particle.mPosition;
    for (uint32_t i = 0; i < count; ++i) {
        const ParticleCollisionPlaneParams& plane = planes[i];
        const float s = SimDot(plane.mNormal, p) + plane.mOffset;
        if (!(s >= 0.0f))
            continue;
        step.mbCollided = true;
        const Vector3& v = particle.mVelocity;
        const Vector3 u = v * (1.0f / SimContactLength(v.LengthSquared()));
        float c = SimDot(u, plane.mNormal);
        // A particle moving along the plane or back out of it gets the minimum cosine, so it
        // survives only at depths up to about 1e-7.
        if (!(c >= kSimMinApproach))
            c = kSimMinApproach;
        // Depth divided by approach cosine is the path travelled since the crossing: a depth of
        // 0.03 at a cosine of 0.6 gives 0.05, below the limit of 0.1.
        const float t = s / c;
        if (t > kSimPlaneDeathDepth)
            return true;
        // Goes back slightly further than the crossing point, so the particle ends up on the open
        // side. For a path of 0.05 the push is 0.0515, which turns the depth of 0.03 into about
        // -0.0009.
        particle.mPosition = p - u * (kSimPlanePushFactor * t + kSimPlanePushMargin);
        return ApplyContactResponse(particle, plane.mNormal, plane.mBounce, plane.mLifeDrain, step);
    }
    return false;
}

bool CollideSpheres(ParticleEntryHead& particle, const ParticleCollisionSphereParams* spheres, uint32_t count,
                    ParticleStepValues& step) {
    const Vector3 p = particle.mPosition;
    for (uint32_t i = 0; i < count; ++i) {
        const ParticleCollisionSphereParams& sphere = spheres[i];
        // Only the x size serves as the radius here; the scaled variant handles a different size
        // per axis.
        const float r = particle.mRadius + sphere.mSize.x;
        const Vector3 d = p - sphere.mPosition;
        const float distance = SimContactLength(d.LengthSquared());
        if (distance >= r)
            continue;
        const Vector3 n = d * (1.0f / distance);
        step.mbCollided = true;
        // Sets the particle on the grown surface: with radii 0.5 and 2 and a distance of 2, it
        // moves out to 2.5 from the centre.
        particle.mPosition = sphere.mPosition + n * r;
        return ApplyContactResponse(particle, n, sphere.mBounce, sphere.mLifeDrain, step);
    }
    return false;
}

bool CollideBoxes(ParticleEntryHead& particle, const ParticleCollisionBoxParams* boxes, uint32_t count,
                  ParticleStepValues& step) {
    for (uint32_t i = 0; i < count; ++i) {
        SimColliderFrame frame;
        if (!SimBuildFrame(boxes[i], particle, frame))
            continue;
        const Vector3& e = frame.mExtent;
        Vector3 d = frame.mPosition - frame.mCenter;
        // A particle exactly on a face still counts as inside.
        if (std::fabs(d.x) > e.x || std::fabs(d.y) > e.y || std::fabs(d.z) > e.z)
            continue;
        // Offsets relative to the half-sizes decide which face is nearest. For e = (2, 1, 1) and d
        // = (1.5, 0.5, 0), q is (0.75, 0.5, 0), so x wins and d.x becomes 2; on a tie the earlier
        // axis stays.
        const float q[3] = {d.x / e.x, d.y / e.y, d.z / e.z};
        int axis = 0;
        float largest = std::fabs(q[0]);
        if (std::fabs(q[1]) > largest) {
            axis = 1;
            largest = std::fabs(q[1]);
        }
        if (std::fabs(q[2]) > largest)
            axis = 2;
        float normal[3] = {0.0f, 0.0f, 0.0f};
        // Reduces the chosen component to its sign, giving a unit normal along one axis of the
        // frame.
        normal[axis] = q[axis] / SimContactLength(q[axis] * q[axis]);
        const Vector3 n(normal[0], normal[1], normal[2]);
        const float extent[3] = {e.x, e.y, e.z};
        // Only the chosen component of d is overwritten, so the particle leaves through that face
        // without sliding sideways.
        float* pushed[3] = {&d.x, &d.y, &d.z};
        *pushed[axis] = extent[axis] * normal[axis];
        particle.mPosition = frame.mRotation.TransformPoint(frame.mCenter + d);
        return SimFrameResponse(particle, frame, n, boxes[i], step);
    }
    return false;
}

bool CollideScaledSpheres(ParticleEntryHead& particle, const ParticleCollisionSphereParams* spheres, uint32_t count,
                          ParticleStepValues& step) {
    for (uint32_t i = 0; i < count; ++i) {
        SimColliderFrame frame;
        if (!SimBuildFrame(spheres[i], particle, frame))
            continue;
        const Vector3& e = frame.mExtent;
        // After scaling by the grown half-sizes the test is against a unit sphere, whatever the
        // collider's proportions.
        const Vector3 c = SimScaleDown(frame.mCenter, e);
        const Vector3 d = SimScaleDown(frame.mPosition, e) - c;
        const float distance = SimContactLength(d.LengthSquared());
        if (!(distance < 1.0f))
            continue;
        const Vector3 u = d * (1.0f / distance);
        const Vector3 n = u * (1.0f / SimContactLength(u.LengthSquared()));
        const float s = particle.mRadius;
        // The push-out distance is counted in half-sizes, not world units. A radius of 0.5 gives
        // 1.55, so along an axis with a grown half-size of 2 the particle lands 3.1 from the
        // centre, clear of the surface.
        const float g = s * 0.1f + (s + 1.0f);
        const Vector3 y((c.x + g * u.x) * e.x, (c.y + g * u.y) * e.y, (c.z + g * u.z) * e.z);
        particle.mPosition = frame.mRotation.TransformPoint(y);
        return SimFrameResponse(particle, frame, n, spheres[i], step);
    }
    return false;
}

bool CollideCylinders(ParticleEntryHead& particle, const ParticleCollisionCylinderParams* cylinders, uint32_t count,
                      ParticleStepValues& step) {
    for (uint32_t i = 0; i < count; ++i) {
        SimColliderFrame frame;
        if (!SimBuildFrame(cylinders[i], particle, frame))
            continue;
        const Vector3& e = frame.mExtent;
        const Vector3 c = SimScaleDown(frame.mCenter, e);
        const Vector3 p = SimScaleDown(frame.mPosition, e);
        const float dx = c.x - p.x;
        const float dy = c.y - p.y;
        // The cylinder's axis is the frame's z: the first test is the distance from the axis, the
        // second the height, both in half-sizes.
        if (std::sqrt(dx * dx + dy * dy) >= 1.0f || std::fabs(p.z - c.z) >= 1.0f)
            continue;
        // The z part is dropped, so the response is purely radial. A particle that came in through
        // a cap is also moved out sideways and keeps its height.
        const Vector3 w(p.x - c.x, p.y - c.y, 0.0f);
        const Vector3 u = w * (1.0f / SimContactLength(w.LengthSquared()));
        const float s = particle.mRadius;
        const float g = s * 0.1f + (s + 1.0f);
        const Vector3 y((c.x + g * u.x) * e.x, (c.y + g * u.y) * e.y, p.z * e.z);
        particle.mPosition = frame.mRotation.TransformPoint(y);
        return SimFrameResponse(particle, frame, u, cylinders[i], step);
    }
    return false;
}

bool ApplyAttractors(ParticleEntryHead& particle, const ParticleAttractorParams* attractors, uint32_t count,
                     ParticleStepValues& step, Vector3& force) {
    // The sign of the scale sets the direction: a negative one repels, while the life drain below
    // uses its magnitude and so still ages the particle.
    const float a = step.mAttractionScale;
    for (uint32_t i = 0; i < count; ++i) {
        const ParticleAttractorParams& attractor = attractors[i];
        const Vector3 d = attractor.mPosition - particle.mPosition;
        const float distance = SimLengthOfSquared((d.x * d.x + d.y * d.y) + d.z * d.z);
        const Vector3 u = d * (1.0f / distance);
        // Falls linearly from 1 at the attractor to 0 at its maximum distance: a distance of 3
        // with an inverse of 0.1 leaves 0.7. The clamp keeps farther particles from being pushed
        // away.
        float falloff = 1.0f - distance * attractor.mInvMaxDistance;
        if (!(falloff >= 0.0f))
            falloff = 0.0f;
        const float pull = (falloff * attractor.mStrength) * a;
        // Adds to what the caller passed in, so the force has to be initialised before the first
        // call.
        force = force + u * pull;
        if (step.mbFiniteLife) {
            particle.mAge =
                particle.mAge + (((falloff * attractor.mLifeDrain) * particle.mLifetime) * step.mStepTime) * std::fabs(a);
            // Leaves at once when life runs out; the remaining attractors then add nothing to the
            // force.
            if (particle.mAge > particle.mLifetime)
                return true;
        }
    }
    return false;
}

// Works on local copies in a fixed order: force, teleport, rest test, position, then both drags.
// The position thus uses the velocity before drag, and drag only shows in the next step's
// movement.
void IntegrateMotion(ParticleEntryHead& particle, const ParticleEmitterState& state, bool localSpace,
                     const ParticleStepValues& step, const Vector3& force) {
    const float h = step.mStepTime;
    // Contact switches off the global acceleration alone; the attractor force still acts. With h =
    // 0.1, a force of 2 and an acceleration of -10, the velocity changes by -0.8 in free flight
    // but by +0.2 on contact.
    const float notCollided = step.mbCollided ? 0.0f : 1.0f;
    Vector3 v = particle.mVelocity;
    Vector3 p = particle.mPosition;
    // A velocity that is already infinite or not a number would pass the guard below as NaN;
    // the particle starts this step at rest instead.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        v = Vector3();

    const Vector3& a = state.mGlobalAcceleration;
    v.x = ((force.x * h) + ((h * a.x) * notCollided)) + v.x;
    v.y = ((force.y * h) + ((h * a.y) * notCollided)) + v.y;
    v.z = ((force.z * h) + ((h * a.z) * notCollided)) + v.z;

    // The offset is a jump in position, so it is not scaled by the step time; particles in local
    // space do not get it.
    if (!localSpace)
        p = p + state.mTeleportOffset;

    if (step.mbCollided) {
        // Uses the plain root, because the floored length would report a motionless particle as
        // having speed 1.
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (!(speed >= kSimRestSpeed))
            v = Vector3();
    }

    // The weight scales the distance covered, not the stored velocity, so it does not build up
    // from step to step.
    const float weight = state.mGlobalSpeedWeight;
    p.x = ((h * v.x) * weight) + p.x;
    p.y = ((h * v.y) * weight) + p.y;
    p.z = ((h * v.z) * weight) + p.z;

    // Drag divides by the size: a particle of size 0 (or not a number) is left without drag.
    const float size = particle.mRadius;
    const bool drags = std::fabs(size) > 0.0f;
    if (drags) {
        // Linear drag grows as the size shrinks: size 0.5, drag 1 and a step of 0.1 give k = -0.2,
        // which takes a fifth off the velocity.
        const float k = ((-1.0f / size) * state.mGlobalDrag) * h;
        v.x = (k * v.x) + v.x;
        v.y = (k * v.y) + v.y;
        v.z = (k * v.z) + v.z;
    }

    const float q = state.mGlobalDragBySpeed * 0.47f;
    const float speed = SimLengthOfSquared(v.LengthSquared());
    const Vector3 u = v * (1.0f / speed);
    // Quadratic drag, by contrast, grows with the size and with the square of the speed, and is
    // subtracted along the direction of travel.
    const float m = drags ? (((speed * speed) * 0.615f) * q) * size : 0.0f;
    if (speed > 0.0f) {
        // An infinite speed, as when the squared length overflows, would turn the subtraction into
        // NaN, so the velocity is cleared instead.
        if (!std::isfinite(speed) || std::fabs(speed) >= kSimRunawaySpeed)
            v = Vector3();
        else
            v = v - u * m;
    } else {
        v = Vector3();
    }

    particle.mVelocity = v;
    particle.mPosition = p;
}

// The twist is computed from the age rather than accumulated, so it does not depend on the step
// size, and ageing caused by life drain advances it too. A speed of 0.5 at age 0.5 gives sin(pi/2)
// = 1; a speed of zero or NaN leaves the old twist.
void UpdateTwist(ParticleEntryHead& particle) {
    const float speed = particle.mTwistSpeed;
    if (speed < 0.0f || speed > 0.0f)
        particle.mTwist = std::sin((particle.mAge * kSimTwoPi) * speed);
}

// Normalising after every turn keeps rounding errors from building up in the stored orientation.
// With no angular velocity the turn is the identity, and an all-zero orientation is replaced by
// the identity.
void UpdateParticleOrientation(Quaternion& orientation, const Vector3& angularVelocity, float h) {
    const Quaternion turn = SimNormalized(SimEulerTurn(h * angularVelocity.x, h * angularVelocity.y, h * angularVelocity.z));
    orientation = SimNormalized(SimTurnedBy(orientation, turn));
}
