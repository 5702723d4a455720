/*
 * Supplies planar area, weight, crossing and overlap calculations that depend only on their
 * arguments. The overlap classifier first establishes that both segments share a line, then
 * expresses every end as a fraction of the other segment, and picks its result from which ends
 * fall within 0 to 1. The remaining functions are short closed formulas.
 */
#include "core/math/shapes/Geometry2D.h"

#include <cmath>

namespace {

float Dot2D(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }

// The position of p along the segment from `start` by `span`, as a fraction of the span.
float FractionAlong(const Vector2& p, const Vector2& start, const Vector2& span) {
    // Dividing by the squared length yields a fraction without a square root; span must not be
    // zero, which the classifier checks before calling.
    return Dot2D(p - start, span) / Dot2D(span, span);
}

bool InUnitRange2D(float f) { return f >= 0.0f && f <= 1.0f; }

// Whether `p` lies on the line through `a` along the unit direction `e`: near a, or in a
// direction within |cos| >= 0.99999 of e.
bool OnLine2D(const Vector2& p, const Vector2& a, const Vector2& e) {
    const Vector2 to = p - a;
    const float lengthSquared = Dot2D(to, to);
    // Also keeps a zero length out of the division below. The cosine test is angular, so the
    // allowed sideways offset grows with distance: about 0.45 at 100 units from a.
    if (lengthSquared <= 0.001f)
        return true;
    return std::fabs(Dot2D(to, e)) / std::sqrt(lengthSquared) >= 0.99999f;
}

}  // namespace

float SignedArea2D(const Vector2& a, const Vector2& b, const Vector2& c) {
    return ((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x)) * 0.5f;
}

float HalfCross2D(const Vector2& u, const Vector2& v) {
    return (u.x * v.y - u.y * v.x) * 0.5f;
}

Vector2 SymmetricTransform2D(const Vector2& v, const float (&m)[3]) {
    return {v.x * m[0] + v.y * m[1], v.x * m[1] + v.y * m[2]};
}

float TransformedSignedArea2D(const Vector2& a, const Vector2& b, const Vector2& c, const float (&m)[3]) {
    // Equals the untransformed signed area times m0 * m2 - m1 * m1, so a negative determinant
    // flips the sign.
    return HalfCross2D(SymmetricTransform2D(b - a, m), SymmetricTransform2D(c - a, m));
}

void BarycentricWeights2D(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c, float (&pOut)[3]) {
    const Vector2 e1 = b - a, e2 = c - a, q = p - a;
    const float d11 = Dot2D(e1, e1), d22 = Dot2D(e2, e2), d12 = Dot2D(e1, e2);
    const float den = d11 * d22 - d12 * d12;
    if (den == 0.0f) {
        pOut[0] = 1.0f, pOut[1] = 0.0f, pOut[2] = 0.0f;
        return;
    }
    const float q1 = Dot2D(q, e1), q2 = Dot2D(q, e2);
    pOut[1] = (q1 * d22 - q2 * d12) / den;
    pOut[2] = (q2 * d11 - q1 * d12) / den;
    pOut[0] = 1.0f - pOut[1] - pOut[2];
}

bool IntersectRays2D(const Vector2& p, const Vector2& u, const Vector2& q, const Vector2& v, Vector2* pOutHit) {
    // Cramer's rule for p + s u = q + r v. With p = (0,0), u = (1,0), q = (2,-1), v = (0,1), det
    // is -1, s is 2 and r is 1, so the hit is (2,0). det scales with the lengths of u and v, and
    // so does the parallel cutoff.
    const float det = v.x * u.y - u.x * v.y;
    if (det >= -1e-6f && det <= 1e-6f)
        return false;
    const float s = ((p.x - q.x) * v.y + (q.y - p.y) * v.x) / det;
    const float r = ((q.y - p.y) * u.x + (p.x - q.x) * u.y) / det;
    if (!(s >= -1e-6f) || !(r >= -1e-6f))
        return false;
    if (pOutHit != nullptr)
        *pOutHit = p + u * s;
    return true;
}

bool ClassifyCollinearSegments(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d, int32_t* pOutKind,
                               int32_t* pOutCode) {
    const Vector2 ab = b - a, cd = d - c;
    const float abLength = std::sqrt(Dot2D(ab, ab));
    if (abLength == 0.0f || Dot2D(cd, cd) == 0.0f)
        return false;
    const Vector2 e = ab * (1.0f / abLength);
    if (!OnLine2D(c, a, e) || !OnLine2D(d, a, e))
        return false;
    const float h = FractionAlong(a, c, cd), k = FractionAlong(b, c, cd);
    const float m = FractionAlong(c, a, ab), o = FractionAlong(d, a, ab);
    // Both ends of a-b beyond the same end of c-d means no overlap; segments that merely touch end
    // to end are rejected here too.
    if ((h >= 0.99999f && k >= 0.99999f) || (h <= 1e-5f && k <= 1e-5f))
        return false;
    const bool aIn = InUnitRange2D(h), bIn = InUnitRange2D(k), cIn = InUnitRange2D(m), dIn = InUnitRange2D(o);
    int32_t kind, code;
    // Order matters: full containment is tested before partial overlap, so identical segments give
    // 0, 1. On one axis, a-b from 0 to 4 and c-d from 2 to 6 have only b and c inside, giving 2,
    // 1.
    if (aIn && bIn)
        kind = 0, code = 1;
    else if (cIn && dIn)
        kind = 2, code = 3;
    else if (aIn && dIn)
        kind = 0, code = 3;
    else if (cIn && bIn)
        kind = 2, code = 1;
    else if (dIn && bIn)
        kind = 1, code = 3;
    else if (aIn && cIn)
        kind = 0, code = 2;
    else
        return false;
    // Outputs are written only on success; a false return leaves them untouched.
    if (pOutKind != nullptr)
        *pOutKind = kind;
    if (pOutCode != nullptr)
        *pOutCode = code;
    return true;
}
