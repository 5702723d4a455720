/*
 * Solves each axis of the four control points separately, then regroups the results so that each
 * vector holds one power's coefficient for x, y and z.
 */
#include "animation/curves/CatmullRomSpline.h"

#include "containers/ValueInterpolation.h"

void CatmullRomSpline::Set(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3) {
    const auto x = CatmullRomCoefficients(p0.x, p1.x, p2.x, p3.x);
    const auto y = CatmullRomCoefficients(p0.y, p1.y, p2.y, p3.y);
    const auto z = CatmullRomCoefficients(p0.z, p1.z, p2.z, p3.z);
    a = Vector3(x[0], y[0], z[0]);
    b = Vector3(x[1], y[1], z[1]);
    c = Vector3(x[2], y[2], z[2]);
    d = Vector3(x[3], y[3], z[3]);
}
