#pragma once
// LocationInfo: where something is placed: optionally attached to an agent (and to one node
// of it), with a transform local to the attachment, or to the world when it is not attached.
//
// Blends and curves of locations have two modes, chosen by the process-wide flag behind the
// preference "Use Simplified LocationInfo Blending":
//   - simplified: locations with the same attachment blend their local transforms; different
//     attachments switch to the second location at t >= 0.5; curves answer the default
//     location;
//   - world (the default): both locations are turned into world transforms, blended (or run
//     through the transform curve) in the world, and the result is re-expressed in the
//     frame of the first location's attachment (P1's for a curve), keeping that attachment.
// An agent name that names no agent counts as not attached. Main thread only: the world mode
// looks agents up and brings node transforms up to date.
#include "core/math/transforms/TransformSpline.h"
#include "animation/values/interface/ValueInterpolation.h"
#include "scene/world/LocationInfo.h"

// The blending rules of locations; the value itself is the scene's (scene/LocationInfo.h).
struct LocationBlending {
    // Locations have no difference: always the default location.
    static LocationInfo Difference(const LocationInfo& a, const LocationInfo& b);
    // A copy with the seven transform floats (rotation x, y, z, w, translation) times s.
    static LocationInfo Scale(const LocationInfo& a, float s);
    // A copy of a moved towards b by t (not clamped; 2.0 extrapolates).
    static LocationInfo Blend(const LocationInfo& a, const LocationInfo& b, float t);
    static void BlendTo(LocationInfo& a, const LocationInfo& b, float t);
    // The curve through four locations at s (the key times do not enter).
    static LocationInfo CatmullRom(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2,
                                   const LocationInfo& p3, float s);
    // The same with the spline's rotation and translation derivatives as the transform.
    static LocationInfo CatmullRomDerivative(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2,
                                             const LocationInfo& p3, float s);

    // The simplified-blending flag (false until the preference sets it).
    static void SetSimplifiedBlending(bool simplified);
    static bool IsSimplifiedBlending();
};


template <>
struct ValueInterpolation<LocationInfo> {
    static LocationInfo Lerp(const LocationInfo& a, const LocationInfo& b, float t) { return LocationBlending::Blend(a, b, t); }
    class Curve {
    public:
        Curve(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2, const LocationInfo& p3)
            : mPoints{p0, p1, p2, p3} {}
        LocationInfo Evaluate(float s) const {
            return LocationBlending::CatmullRom(mPoints[0], mPoints[1], mPoints[2], mPoints[3], s);
        }

    private:
        LocationInfo mPoints[4];
    };
};
