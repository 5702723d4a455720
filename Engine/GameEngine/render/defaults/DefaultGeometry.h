#pragma once
// The geometry of the renderer's default vertex states and shared index lists, computed on the
// CPU: what DefaultRenderResources uploads, and what tests check against the formulas.
//
//   0, 1  65535 vertices of the colour bytes 00 00 00 FF (formats 2 and 4)
//   2     never built
//   3     the corners (-1,-1), (1,-1), (1,1), (-1,1) (format 3)
//   4     the unit rectangle, position = texture coordinate (format 8, strip)
//   5     the centred quad (format 8, strip)
//   6     the full-screen quad, third texture component the corner number (format 10, strip)
//   7     the eight cube corners (format 0); 8 and 9 share its vertices with the wire box's
//         line strips and the solid box's triangles
//   10    the wire sphere: 11 rings of 21 points, 800 line indices
//   11    the point-light sphere: 19 columns of 13 profile points, 1296 triangle indices
//   12    the spot-light cone: two tubes of 18 x 12 vertices, 2376 triangle indices
//   13    the arrow: a shaft and four head triangles
//   14    the axes in red, green and blue (format 6)
//   15    the circle outline (33 arc points in a buffer of 34 vertices)
//   16    the filled circle: the centre and the same 33 points
#include <cstdint>
#include <vector>

#include "core/math/vectors/Vector3.h"

struct DefaultShape {
    int32_t mFormat = -1;             // dynamic vertex format
    uint32_t mVertexCount = 0;
    std::vector<uint8_t> mVertices;   // mVertexCount vertices of the format, packed
    std::vector<uint16_t> mIndices;   // the state's own index list (may be empty)
    int32_t mVertexSource = -1;       // the state whose vertex buffer it shares (8, 9: 7)
};

namespace DefaultGeometry {

constexpr int32_t kStateCount = 17;
// Vertex state `index`; false for state 2 and indices outside 0-16.
bool BuildShape(int32_t index, DefaultShape* pOut);

// The colour streams (states 0 and 1) hold the same bytes, kept in the program's read-only
// data: the renderer uploads them from there instead of writing a quarter megabyte at every
// start. DescribeColourStream fills the shape of state `index` (0 or 1) without its bytes;
// false for any other state.
constexpr uint32_t kColourStreamVertexCount = 65535;
bool DescribeColourStream(int32_t index, DefaultShape* pOut);
const uint8_t* ColourStreamBytes();  // kColourStreamVertexCount * 4 bytes

// The points of an arc from `startDegrees` to `endDegrees`: every (end - start) / 32 degrees
// while below end - 0.001, then one at the end; the point at angle a is (-sin a, 0, cos a).
std::vector<Vector3> ArcPoints(float startDegrees, float endDegrees);
// The 42 indices of the octagon over 12 vertices.
std::vector<uint16_t> OctagonIndices();

}  // namespace DefaultGeometry
