#pragma once
// Two-dimensional geometric helpers (walk-box and path maths): signed areas, a symmetric 2x2
// transform, ray crossings and the overlap of collinear segments. None allocates or fails.
#include <cstdint>

#include "core/math/vectors/Vector2.h"

// ((c.y - a.y)(b.x - a.x) - (b.y - a.y)(c.x - a.x)) / 2: positive for a counter-clockwise a, b, c.
float SignedArea2D(const Vector2& a, const Vector2& b, const Vector2& c);
// (u.x v.y - u.y v.x) / 2.
float HalfCross2D(const Vector2& u, const Vector2& v);
// v times the symmetric matrix [[m0, m1], [m1, m2]].
Vector2 SymmetricTransform2D(const Vector2& v, const float (&m)[3]);
// Half the cross product of m (b - a) and m (c - a) for the symmetric matrix m above.
float TransformedSignedArea2D(const Vector2& a, const Vector2& b, const Vector2& c, const float (&m)[3]);
// Barycentric weights of p against the triangle a, b, c; (1, 0, 0) for a triangle without area.
void BarycentricWeights2D(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c, float (&pOut)[3]);

// The crossing of the rays p + s u and q + r v (s, r >= -1e-6), to `pOutHit` when given; false
// for (nearly) parallel rays (|det| <= 1e-6) or a crossing behind either start.
bool IntersectRays2D(const Vector2& p, const Vector2& u, const Vector2& q, const Vector2& v, Vector2* pOutHit);

// How the segments a-b and c-d overlap when they lie on one line: false when they are not
// collinear (an end of c-d more than sqrt(0.001) from a and off the line's direction), do not
// overlap, or either has no length. Otherwise the overlap kind and code:
//   a and b inside c-d: 0, 1;  c and d inside a-b: 2, 3;  a and d inside: 0, 3;
//   c and b inside: 2, 1;  d and b inside: 1, 3;  a and c inside: 0, 2.
bool ClassifyCollinearSegments(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d, int32_t* pOutKind,
                               int32_t* pOutCode);
