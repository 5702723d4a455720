#pragma once
// CatmullRomSpline: one segment of a uniform Catmull-Rom curve through Vector3 points, in power
// form: the point at parameter v is ((a v + b) v + c) v + d, per component. Set fills it from
// four control points; the segment runs from P1 (v = 0) to P2 (v = 1), with the tangents
// (P2 - P0) / 2 and (P3 - P1) / 2 there. The coefficients are the animation values' own
// (CatmullRomCoefficients), so a curve through particles bends exactly as a Vector3 key track
// through the same points.
#include "core/math/vectors/Vector3.h"

struct CatmullRomSpline {
    Vector3 a;
    Vector3 b;
    Vector3 c;
    Vector3 d;

    void Set(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3);

    Vector3 Evaluate(float v) const {
        return Vector3(((a.x * v + b.x) * v + c.x) * v + d.x, ((a.y * v + b.y) * v + c.y) * v + d.y,
                       ((a.z * v + b.z) * v + c.z) * v + d.z);
    }
};
