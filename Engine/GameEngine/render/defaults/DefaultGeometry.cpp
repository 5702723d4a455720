/*
 * Computes vertex bytes and index lists for the numbered default shapes without touching the
 * graphics device. BuildShape picks the shape by index; small ones are written in place and larger
 * ones go to a Build function. Each of them calls Start to reset the result and declare its format
 * and vertex count, then appends packed data, usually through a ShapeWriter. The colour streams
 * come from a table made at compile time, which can also be read directly without filling a shape.
 */
#include "render/defaults/DefaultGeometry.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;

// Appends raw bytes to the shape's vertex data. It does not compare them with mVertexCount or the
// format, so each builder must write exactly the number of vertices it gave to Start.
struct ShapeWriter {
    DefaultShape* mpShape;

    template <class... F>
    void Floats(F... values) {
        const float list[] = {float(values)...};
        Raw(list, sizeof(list));
    }
    void Point(const Vector3& p) { Floats(p.x, p.y, p.z); }
    void Raw(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        mpShape->mVertices.insert(mpShape->mVertices.end(), bytes, bytes + size);
    }
};

// Clears the whole shape, including its indices and vertex source, so it has to run before
// anything is written. A ShapeWriter made earlier stays valid because it points to the shape, not
// to its data.
void Start(DefaultShape* shape, int32_t format, uint32_t vertexCount) {
    *shape = DefaultShape{};
    shape->mFormat = format;
    shape->mVertexCount = vertexCount;
}

// 65535 opaque black colours (bytes 00 00 00 FF), made when the program is compiled.
constexpr std::array<uint8_t, size_t(DefaultGeometry::kColourStreamVertexCount) * 4> kOpaqueBlackColours = [] {
    std::array<uint8_t, size_t(DefaultGeometry::kColourStreamVertexCount) * 4> bytes{};
    // Starting at 3 and stepping by 4 touches only the fourth byte of each colour; the rest keep
    // their zero initial value.
    for (size_t i = 3; i < bytes.size(); i += 4)
        bytes[i] = 0xFF;
    return bytes;
}();

void BuildWireSphere(DefaultShape* shape) {
    Start(shape, 0, 231);
    ShapeWriter out{shape};
    // 11 rings of 21 points make the 231 vertices. The last point of a ring repeats the first at a
    // full turn, so the index loop can use a + 1 without wrapping.
    for (int k = 0; k <= 10; ++k) {
        const float theta = float(k) * kPi * 0.1f;
        for (int l = 0; l <= 20; ++l) {
            const float phi = float(l) * 2.0f * kPi * 0.05f;
            out.Floats(std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta));
        }
    }
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 20; ++j) {
            // Two line segments per cell: one along the ring, one down to the next. Cell (0, 0)
            // gives 0-1 and 1-22; the last cell reaches 209 + 21 = 230, the final vertex.
            const uint16_t a = uint16_t(21 * i + j), b = uint16_t(a + 1);
            shape->mIndices.insert(shape->mIndices.end(), {a, b, b, uint16_t(b + 21)});
        }
}

void BuildLightSphere(DefaultShape* shape) {
    Start(shape, 0, 247);
    ShapeWriter out{shape};
    for (int c = 0; c < 19; ++c) {
        const float angle = float(c) * (1.0f / 18.0f) * 2.0f * kPi;
        for (int i = 0; i < 13; ++i) {
            // The step is pi / 12, so 13 points run half a circle from z = 1 to z = -1. The 19th
            // column repeats the first after a full turn.
            const float t = float(i) * 0.2617994f;
            out.Floats(-std::sin(t) * std::sin(angle), std::sin(t) * std::cos(angle), std::cos(t));
        }
    }
    // 221 is 17 * 13, the start of the 18th column. The largest index is 221 + 11 + 14 = 246, the
    // last of 247 vertices.
    for (int g0 = 0; g0 <= 221; g0 += 13)
        for (int k = 0; k < 12; ++k) {
            const uint16_t g = uint16_t(g0 + k);
            shape->mIndices.insert(shape->mIndices.end(), {g, uint16_t(g + 13), uint16_t(g + 1), uint16_t(g + 13),
                                                           uint16_t(g + 14), uint16_t(g + 1)});
        }
}

void BuildCone(DefaultShape* shape) {
    Start(shape, 0, 432);
    ShapeWriter out{shape};
    for (int tube = 0; tube < 2; ++tube)
        for (int n = 0; n < 216; ++n) {
            const float c = float(n % 18) * 2.0f * kPi / 18.0f;
            // n / 18 is an integer division giving ring 0 to 11, so the first tube runs from z = 0
            // to 1 and the second from z = 2 to 3.
            out.Floats(std::sin(c), std::cos(c), float(n / 18) / 11.0f + 2.0f * float(tube));
        }
    for (int tube = 0; tube < 2; ++tube)
        for (int r = 0; r <= 10; ++r)
            for (int k = 0; k < 18; ++k) {
                const int base = 216 * tube;
                // These rings do not repeat their first point, so the modulo closes them: k = 17
                // joins vertex 17 to vertex 0 of the same ring.
                const uint16_t a = uint16_t(base + k + 18 * r), b = uint16_t(base + (k + 1) % 18 + 18 * r);
                shape->mIndices.insert(shape->mIndices.end(), {a, b, uint16_t(a + 18), uint16_t(a + 18), b,
                                                               uint16_t(b + 18)});
            }
}

void BuildArrow(DefaultShape* shape) {
    Start(shape, 0, 14);
    ShapeWriter out{shape};
    const float h = 0.075f, z = 0.75f;
    // Two vertices for the shaft, then four triangles of three, which makes the 14 declared above.
    out.Floats(0, 0, 0, 0, 0, z);
    out.Floats(-h, -h, z, -h, h, z, 0, 0, 1);
    out.Floats(h, -h, z, h, h, z, 0, 0, 1);
    out.Floats(-h, h, z, h, h, z, 0, 0, 1);
    out.Floats(-h, -h, z, h, -h, z, 0, 0, 1);
}

void BuildAxes(DefaultShape* shape) {
    Start(shape, 6, 6);
    ShapeWriter out{shape};
    const uint8_t colours[3][4] = {{0xFF, 0, 0, 0xFF}, {0, 0xFF, 0, 0xFF}, {0, 0, 0xFF, 0xFF}};
    for (int axis = 0; axis < 3; ++axis) {
        const Vector3 end(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
        out.Point(end);
        out.Raw(colours[axis], 4);
        out.Point(Vector3(0.0f, 0.0f, 0.0f));
        out.Raw(colours[axis], 4);
    }
}

void BuildCircle(DefaultShape* shape, bool filled) {
    Start(shape, 0, 34);
    ShapeWriter out{shape};
    if (filled)
        out.Point(Vector3(0.0f, 0.0f, 0.0f));
    for (const Vector3& p : DefaultGeometry::ArcPoints(0.0f, 360.0f))
        out.Point(p);
    if (!filled)
        out.Point(Vector3(0.0f, 0.0f, 0.0f));  // the buffer's 34th vertex stays at the origin
}

}  // namespace

namespace DefaultGeometry {

std::vector<Vector3> ArcPoints(float startDegrees, float endDegrees) {
    std::vector<Vector3> points;
    const float step = (endDegrees - startDegrees) * 0.03125f;
    const auto at = [](float degrees) {
        const float radians = degrees * (kPi / 180.0f);
        return Vector3(-std::sin(radians), 0.0f, std::cos(radians));
    };
    // An empty or reversed range skips the loop and returns just the end point. A full circle
    // steps by 11.25 degrees: 32 points from 0 to 348.75, then the one at 360, so 33 in all. The
    // margin of 0.001 keeps rounding from adding a near-duplicate of the end.
    if (step > 0.0f)
        for (float angle = startDegrees; angle < endDegrees - 0.001f && points.size() < 64; angle += step)
            points.push_back(at(angle));
    points.push_back(at(endDegrees));
    return points;
}

// The vertices form rows of 2, 4, 4 and 2 (0-1, 2-5, 6-9, 10-11). Ten triangles fill the five
// quads of the cross, and the last four, such as 2, 0, 3, fill the cut corners.
std::vector<uint16_t> OctagonIndices() {
    return {0, 1, 3, 3, 1, 4, 2, 3, 6, 6, 3, 7,  7, 3,  4, 7, 4, 8,  8,  4, 5, 8, 5, 9,
            7, 8, 10, 8, 11, 10, 2, 0, 3, 4, 1, 5, 6, 7, 10, 11, 8, 9};
}

bool DescribeColourStream(int32_t index, DefaultShape* pOut) {
    if (index != 0 && index != 1)
        return false;
    Start(pOut, index == 0 ? 2 : 4, kColourStreamVertexCount);
    return true;
}

const uint8_t* ColourStreamBytes() {
    return kOpaqueBlackColours.data();
}

bool BuildShape(int32_t index, DefaultShape* pOut) {
    ShapeWriter out{pOut};
    switch (index) {
        case 0:
        case 1:
            DescribeColourStream(index, pOut);
            pOut->mVertices.assign(kOpaqueBlackColours.begin(), kOpaqueBlackColours.end());
            return true;
        case 3:
            Start(pOut, 3, 4);
            out.Floats(-1, -1, 1, -1, 1, 1, -1, 1);
            return true;
        case 4:
            Start(pOut, 8, 4);
            out.Floats(0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1);
            return true;
        case 5:
            Start(pOut, 8, 4);
            out.Floats(-0.5, 0.5, 0, 0, -0.5, -0.5, 0, 1, 0.5, 0.5, 1, 0, 0.5, -0.5, 1, 1);
            return true;
        case 6:
            Start(pOut, 10, 4);
            out.Floats(-1, -1, 0.5, 0, 1, 0, -1, 1, 0.5, 0, 0, 1, 1, -1, 0.5, 1, 1, 2, 1, 1, 0.5, 1, 0, 3);
            return true;
        case 7:
            Start(pOut, 0, 8);
            // The bits of i choose the signs of x, y and z, so corner 6 (binary 110) is (1, 1,
            // -1). The index lists of states 8 and 9 depend on this numbering.
            for (int i = 0; i < 8; ++i)
                out.Floats((i & 4) ? 1 : -1, (i & 2) ? 1 : -1, (i & 1) ? 1 : -1);
            return true;
        case 8:
            Start(pOut, 0, 8);
            // The shape's own vertex bytes stay empty; whoever uploads it must take the buffer of
            // state 7.
            pOut->mVertexSource = 7;
            pOut->mIndices = {7, 6, 2, 3, 6, 4, 0, 2, 4, 5, 1, 0, 5, 7, 3, 1};
            return true;
        case 9:
            Start(pOut, 0, 8);
            pOut->mVertexSource = 7;
            pOut->mIndices = {6, 2, 0, 0, 4, 6, 1, 3, 7, 7, 5, 1, 2, 6, 7, 7, 3, 2,
                              5, 4, 0, 0, 1, 5, 3, 1, 0, 0, 2, 3, 4, 5, 7, 7, 6, 4};
            return true;
        case 10: BuildWireSphere(pOut); return true;
        case 11: BuildLightSphere(pOut); return true;
        case 12: BuildCone(pOut); return true;
        case 13: BuildArrow(pOut); return true;
        case 14: BuildAxes(pOut); return true;
        case 15: BuildCircle(pOut, false); return true;
        case 16: BuildCircle(pOut, true); return true;
        // State 2 ends here too, and pOut is left as it was.
        default: return false;
    }
}

}  // namespace DefaultGeometry
