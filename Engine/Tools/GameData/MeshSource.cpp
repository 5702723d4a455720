/*
 * Turns a JSON description of boxes, cylinders and cones into a D3DMesh with one level of detail.
 * A caller can first ask GetMeshSkeletonSource which skeleton the text names, then pass that
 * skeleton's own text to BuildMeshFromJson. There the JSON tree goes through MeshBuild, which
 * checks materials, skeleton and parts in that order because parts refer to the other two;
 * MeshReadPart makes the geometry of a part, and MeshFill joins the parts into shared buffers,
 * batches and bone palettes. A fault at any depth is thrown by MeshFail and ends in
 * BuildMeshFromJson, which releases the mesh and reports the message.
 */
#include "GameData/MeshSource.h"

#include <yajl/yajl_tree.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "GameData/ChoreSource.h"
#include "GameData/JsonTreeParse.h"
#include "animation/Skeleton.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/vertex/VertexElementPacking.h"

namespace {

// Deliberately a type of its own, not derived from std::exception: the catch in BuildMeshFromJson
// takes faults of the source and lets anything else pass through.
struct MeshSourceError {
    std::string mMessage;
};

// Ends the build from any depth of calls. The only catch is in BuildMeshFromJson, so code reached
// from GetMeshSkeletonSource, which has no try block, must not call this.
[[noreturn]] void MeshFail(const std::string& message) { throw MeshSourceError{message}; }

// Vertex element formats and attributes of the written vertex buffer.
constexpr int32_t kMeshFormatF32x2 = 2;
constexpr int32_t kMeshFormatF32x3 = 3;
// Normals are written twice in different forms: signed here for the vertex buffer, and as unsigned
// bytes, shifted from -1..1 to 0..1, for CPU skinning.
constexpr int32_t kMeshFormatSN16x4 = 25;
constexpr int32_t kMeshFormatUN16x4 = 26;
constexpr int32_t kMeshFormatU8x4 = 32;
constexpr int32_t kMeshFormatUN8x4 = 38;
constexpr int32_t kMeshFormatU16 = 16;
constexpr int32_t kMeshAttributePosition = 0;
constexpr int32_t kMeshAttributeNormal = 1;
constexpr int32_t kMeshAttributeBlendWeight = 3;
constexpr int32_t kMeshAttributeBlendIndex = 4;
constexpr int32_t kMeshAttributeTexCoord = 6;
// Mesh flags and the vertex-stream bit of normals.
constexpr int32_t kMeshFlagSkinned = 0x1;
constexpr uint32_t kMeshStreamNormal = 3;
constexpr uint32_t kMeshBatchDeformable = 0x1;
// A cylinder with 256 segments has 2 * 257 side vertices and 257 cap vertices, 771 in all, so a
// single part stays far below the 65536 vertices a mesh may have; 85 of them still fit.
constexpr int kMeshMaxSegments = 256;
constexpr float kMeshPi = 3.14159265358979f;

// Positions are final mesh coordinates, as the builders add the part's base point themselves.
// Vertices are not shared where normals differ, so a box has 24 of them rather than 8.
struct MeshVertex {
    Vector3 mPosition;
    Vector3 mNormal;
    float mU = 0.0f;
    float mV = 0.0f;
};

// The geometry of one part, before it joins the mesh.
struct MeshPart {
    std::vector<MeshVertex> mVertices;
    std::vector<uint32_t> mIndices;  // into mVertices
    int32_t mMaterial = 0;
    int32_t mBone = -1;              // palette slot of the joint
};

// One entry of "materials". Its place in the list is the number parts use in "material" and
// becomes the batch's material index, so the list must keep its order.
struct MeshMaterialSource {
    std::string mSet;
    std::string mTexture;
    bool mbShadow = false;  // its batch is also one of the shadow-map batches
};

// Must run before MeshMember is used on an object, since MeshMember reads the object's arrays
// without looking at the value's type. Refusing unknown names turns a misspelt optional member
// into an error instead of a silent default.
void MeshCheckMembers(yajl_val object, const std::string& where, std::initializer_list<const char*> allowed) {
    if (!YAJL_IS_OBJECT(object))
        MeshFail(where + ": an object expected");
    for (size_t i = 0; i < object->u.object.len; ++i) {
        bool known = false;
        for (const char* name : allowed)
            known = known || std::strcmp(name, object->u.object.keys[i]) == 0;
        if (!known)
            MeshFail(where + ": unknown member \"" + object->u.object.keys[i] + "\"");
    }
}

// Returns the first match, so when a key is given twice the later value is ignored. The value
// still belongs to the tree and is valid only until the tree is freed.
yajl_val MeshMember(yajl_val object, const char* name) {
    for (size_t i = 0; i < object->u.object.len; ++i)
        if (std::strcmp(name, object->u.object.keys[i]) == 0)
            return object->u.object.values[i];
    return nullptr;
}

// An empty result can only mean that the member is absent, because an empty string in the source
// is refused. Callers rely on this to tell "not given" from "given".
std::string MeshText(yajl_val object, const char* name, const std::string& where) {
    yajl_val value = MeshMember(object, name);
    if (value == nullptr)
        return std::string();
    if (!YAJL_IS_STRING(value) || *YAJL_GET_STRING(value) == '\0')
        MeshFail(where + ": \"" + name + "\" must be a non-empty string");
    return YAJL_GET_STRING(value);
}

// Both limits are inclusive, and the fallback is returned without a range check. Fractions pass;
// callers that want a whole number cast the result, so 12.7 segments become 12.
double MeshNumber(yajl_val object, const char* name, double fallback, double low, double high,
                  const std::string& where) {
    yajl_val value = MeshMember(object, name);
    if (value == nullptr)
        return fallback;
    if (!YAJL_IS_NUMBER(value) || !std::isfinite(YAJL_GET_DOUBLE(value)) || YAJL_GET_DOUBLE(value) < low ||
        YAJL_GET_DOUBLE(value) > high)
        MeshFail(where + ": \"" + name + "\" must be a number from " + std::to_string(low) + " to " +
                 std::to_string(high));
    return YAJL_GET_DOUBLE(value);
}

// A number that must be given and above 0 (sizes, radii, heights).
float MeshExtent(yajl_val object, const char* name, const std::string& where) {
    // Checked apart from the range so that an absent member is reported as missing; through the
    // fallback of 0 it would be reported as not above 0.
    if (MeshMember(object, name) == nullptr)
        MeshFail(where + ": \"" + name + "\" is missing");
    const double value = MeshNumber(object, name, 0.0, 0.0, 1.0e6, where);
    if (value <= 0.0)
        MeshFail(where + ": \"" + name + "\" must be above 0");
    return float(value);
}

// An array of `count` finite numbers, or `fallback` when absent.
std::vector<float> MeshNumbers(yajl_val object, const char* name, size_t count, std::vector<float> fallback,
                               const std::string& where) {
    yajl_val value = MeshMember(object, name);
    if (value == nullptr)
        return fallback;
    // The count must match exactly: a shorter or longer array is refused rather than padded or
    // cut, so callers may index the result up to `count` without looking at its size, unless their
    // fallback is shorter.
    if (!YAJL_IS_ARRAY(value) || value->u.array.len != count)
        MeshFail(where + ": \"" + name + "\" must hold " + std::to_string(count) + " numbers");
    std::vector<float> numbers;
    for (size_t i = 0; i < count; ++i) {
        yajl_val item = value->u.array.values[i];
        if (!YAJL_IS_NUMBER(item) || !std::isfinite(YAJL_GET_DOUBLE(item)) || std::fabs(YAJL_GET_DOUBLE(item)) > 1.0e6)
            MeshFail(where + ": \"" + name + "\" must hold " + std::to_string(count) + " numbers");
        numbers.push_back(float(YAJL_GET_DOUBLE(item)));
    }
    return numbers;
}

Vector3 MeshSub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 MeshCross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float MeshDot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float MeshLength(const Vector3& a) { return std::sqrt(MeshDot(a, a)); }

// Appends triangle (a, b, c) of `part`, turned so that it winds clockwise seen from the side
// its vertices' normals face.
void MeshAddTriangle(MeshPart& part, uint32_t a, uint32_t b, uint32_t c) {
    const std::vector<MeshVertex>& v = part.mVertices;
    // The cross product of the edges (b - a) and (c - a) points to the side from which the
    // triangle counts as clockwise here. If it points against the summed vertex normals, swapping
    // b and c turns it round; a dot product of 0 leaves the order alone. Builders can therefore
    // pass corners in either order, but the vertices must already be in the part with their
    // normals set.
    const Vector3 face = MeshCross(MeshSub(v[b].mPosition, v[a].mPosition), MeshSub(v[c].mPosition, v[a].mPosition));
    const Vector3 normal = {v[a].mNormal.x + v[b].mNormal.x + v[c].mNormal.x,
                            v[a].mNormal.y + v[b].mNormal.y + v[c].mNormal.y,
                            v[a].mNormal.z + v[b].mNormal.z + v[c].mNormal.z};
    if (MeshDot(face, normal) < 0.0f)
        std::swap(b, c);
    part.mIndices.insert(part.mIndices.end(), {a, b, c});
}

// The returned index counts within this part only; MeshFill adds the part's start when the parts
// are joined.
uint32_t MeshAddVertex(MeshPart& part, const Vector3& position, const Vector3& normal, float u, float v) {
    part.mVertices.push_back(MeshVertex{position, normal, u, v});
    return uint32_t(part.mVertices.size() - 1);
}

// Six faces: the outward normal and the two axes across the face (their cross product is the
// normal, so corners (-u,-v), (+u,-v), (+u,+v), (-u,+v) wind clockwise from outside).
struct MeshBoxFace {
    Vector3 mNormal, mU, mV;
};
// Both axes of each face point in a positive direction, also on the negative sides. MeshBuildBox
// depends on it: it takes the half extents by a plain dot product, which a negative axis would
// make negative.
constexpr MeshBoxFace kMeshBoxFaces[6] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
};

// `base` is the middle of the bottom face, so a box of height 4 at y = 1 reaches from 1 to 5. The
// texture covers each face on its own, repeated ru by rv times.
void MeshBuildBox(MeshPart& part, const Vector3& base, const Vector3& size, float ru, float rv) {
    const Vector3 centre{base.x, base.y + size.y * 0.5f, base.z};
    const Vector3 half{size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
    for (const MeshBoxFace& face : kMeshBoxFaces) {
        // The half extent along the normal needs absolute values, as normals may be negative. For
        // size (2, 4, 6) the face towards -x gets hn = 1, hu = 3 (its u axis is z) and hv = 2.
        const float hn = std::fabs(face.mNormal.x) * half.x + std::fabs(face.mNormal.y) * half.y +
                         std::fabs(face.mNormal.z) * half.z;
        const float hu = MeshDot(face.mU, half);
        const float hv = MeshDot(face.mV, half);
        const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        const uint32_t first = uint32_t(part.mVertices.size());
        for (const auto& s : signs) {
            const Vector3 p{centre.x + face.mNormal.x * hn + face.mU.x * s[0] * hu + face.mV.x * s[1] * hv,
                            centre.y + face.mNormal.y * hn + face.mU.y * s[0] * hu + face.mV.y * s[1] * hv,
                            centre.z + face.mNormal.z * hn + face.mU.z * s[0] * hu + face.mV.z * s[1] * hv};
            // A sign of -1 maps to texture coordinate 0 and a sign of +1 to the full repeat count:
            // with ru = 3 the face runs from u = 0 to u = 3.
            MeshAddVertex(part, p, face.mNormal, (s[0] + 1.0f) * 0.5f * ru, (s[1] + 1.0f) * 0.5f * rv);
        }
        // The quad is split along the diagonal from corner 0 to corner 2, giving 6 indices a face
        // and 36 a box.
        MeshAddTriangle(part, first, first + 1, first + 2);
        MeshAddTriangle(part, first, first + 2, first + 3);
    }
}

// A flat disc of `segments` around `centre` facing `normal` (up or down).
void MeshBuildCap(MeshPart& part, const Vector3& centre, float radius, int segments, float ny, float ru, float rv) {
    const Vector3 normal{0, ny, 0};
    // The middle vertex lies at the centre of the texture and the ring on the circle around it, so
    // the cap shows a round cut of the texture, scaled by ru and rv.
    const uint32_t middle = MeshAddVertex(part, centre, normal, 0.5f * ru, 0.5f * rv);
    const uint32_t first = uint32_t(part.mVertices.size());
    for (int i = 0; i < segments; ++i) {
        const float angle = 2.0f * kMeshPi * float(i) / float(segments);
        const float c = std::cos(angle), s = std::sin(angle);
        MeshAddVertex(part, {centre.x + radius * c, centre.y, centre.z + radius * s}, normal, (0.5f + 0.5f * c) * ru,
                      (0.5f + 0.5f * s) * rv);
    }
    // The ring has no duplicate vertex, since its texture coordinates do not wrap; the modulo
    // closes it. With 12 segments the last triangle joins ring vertices 11 and 0.
    for (int i = 0; i < segments; ++i)
        MeshAddTriangle(part, middle, first + uint32_t(i), first + uint32_t((i + 1) % segments));
}

// The side of a cylinder (top radius = radius) or a cone (top radius 0), seam duplicated so the
// texture wraps once around.
void MeshBuildSide(MeshPart& part, const Vector3& base, float radius, float height, int segments, bool cone, float ru,
                   float rv) {
    const uint32_t first = uint32_t(part.mVertices.size());
    // Runs one step past the last segment: column `segments` lies where column 0 does but has u =
    // ru instead of 0. Without it the last segment would squeeze the whole texture backwards into
    // one strip. 12 segments give 13 columns, 26 vertices.
    for (int i = 0; i <= segments; ++i) {
        const float t = float(i) / float(segments);
        const float angle = 2.0f * kMeshPi * t;
        const float c = std::cos(angle), s = std::sin(angle);
        Vector3 normal{c, 0, s};
        // The normal of a cone leans upwards, at right angles to the slope. For radius 3 and
        // height 4 the slope length is 5 and the normal is (0.8c, 0.6, 0.8s), which has length 1.
        if (cone) {
            const float length = std::sqrt(height * height + radius * radius);
            normal = {c * height / length, radius / length, s * height / length};
        }
        MeshAddVertex(part, {base.x + radius * c, base.y, base.z + radius * s}, normal, t * ru, 0.0f);
        const float top = cone ? 0.0f : radius;
        // On a cone all top vertices share the apex position, but each column keeps its own,
        // because normal and u differ from column to column.
        MeshAddVertex(part, {base.x + top * c, base.y + height, base.z + top * s}, normal, t * ru, rv);
    }
    for (int i = 0; i < segments; ++i) {
        // Each column adds its bottom vertex, then its top one, so bottoms have even offsets from
        // `first` and the next column starts two further on.
        const uint32_t b0 = first + uint32_t(2 * i), t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
        MeshAddTriangle(part, b0, b1, t1);
        // On a cone t0 and t1 are the same point, so the second triangle would have no area.
        if (!cone)
            MeshAddTriangle(part, b0, t1, t0);
    }
}

// Reads one entry of "parts" and builds its geometry at once. `materials` must not be empty, since
// its size gives the highest material number allowed, and `skeleton` is null for a mesh without
// one.
MeshPart MeshReadPart(yajl_val object, const std::string& where, const std::vector<MeshMaterialSource>& materials,
                      const Skeleton* skeleton) {
    MeshCheckMembers(object, where, {"shape", "size", "radius", "height", "segments", "at", "material", "uv", "joint"});
    MeshPart part;
    const std::vector<float> at = MeshNumbers(object, "at", 3, {0, 0, 0}, where);
    Vector3 base{at[0], at[1], at[2]};
    const std::vector<float> uv = MeshNumbers(object, "uv", 2, {1, 1}, where);
    // The cast cuts fractions off after the range check: with two materials, 0.5 becomes 0 while
    // 1.5 is refused, being above 1.
    part.mMaterial = int32_t(MeshNumber(object, "material", 0, 0, double(materials.size()) - 1.0, where));
    const std::string joint = MeshText(object, "joint", where);
    if (skeleton != nullptr) {
        if (joint.empty())
            MeshFail(where + ": \"joint\" is missing (the mesh has a skeleton)");
        // The slot is the joint's index in the skeleton, and the first joint of that name wins.
        // MeshFill builds the bone palette in the same order, so this number serves as palette
        // slot and as blend index.
        for (int32_t i = 0; i < skeleton->mEntries.GetSize() && part.mBone < 0; ++i)
            if (skeleton->mEntries[i].mJointName == Symbol(joint.c_str()))
                part.mBone = i;
        if (part.mBone < 0)
            MeshFail(where + ": the skeleton has no joint \"" + joint + "\"");
        // With a skeleton, "at" is an offset from the joint's rest position. Only the translation
        // is added; a rotation in the rest transform does not turn the part.
        const Vector3& rest = skeleton->mEntries[part.mBone].mRestXform.mTrans;
        base = {base.x + rest.x, base.y + rest.y, base.z + rest.z};
    } else if (!joint.empty()) {
        MeshFail(where + ": \"joint\" needs a skeleton");
    }
    const std::string shape = MeshText(object, "shape", where);
    if (shape == "box") {
        const std::vector<float> size = MeshNumbers(object, "size", 3, {}, where);
        // An absent "size" comes back as the empty fallback, so emptiness has to be tested before
        // the elements are read.
        if (size.empty() || size[0] <= 0 || size[1] <= 0 || size[2] <= 0)
            MeshFail(where + ": a box needs \"size\", three numbers above 0");
        MeshBuildBox(part, base, {size[0], size[1], size[2]}, uv[0], uv[1]);
    } else if (shape == "cylinder" || shape == "cone") {
        const float radius = MeshExtent(object, "radius", where);
        const float height = MeshExtent(object, "height", where);
        const int segments = int(MeshNumber(object, "segments", 12, 3, kMeshMaxSegments, where));
        const bool cone = shape == "cone";
        MeshBuildSide(part, base, radius, height, segments, cone, uv[0], uv[1]);
        // A cone gets its cap at the base, facing down; a cylinder gets one at its top, facing up.
        if (cone)
            MeshBuildCap(part, base, radius, segments, -1.0f, uv[0], uv[1]);
        else
            MeshBuildCap(part, {base.x, base.y + height, base.z}, radius, segments, 1.0f, uv[0], uv[1]);
    } else {
        MeshFail(where + ": \"shape\" must be \"box\", \"cylinder\" or \"cone\"");
    }
    return part;
}

// Bounds of a run of vertices: the box, and the sphere around its centre.
void MeshBounds(const std::vector<MeshVertex>& vertices, size_t first, size_t count, BoundingBox& box, Sphere& sphere) {
    // Starts from the first vertex, so the run must hold at least one. MeshFill calls this only
    // for runs made of whole parts, and every shape has vertices.
    box.SetPoint(vertices[first].mPosition);
    for (size_t i = first; i < first + count; ++i)
        box.AddPoint(vertices[i].mPosition);
    sphere.mCenter = {(box.mMin.x + box.mMax.x) * 0.5f, (box.mMin.y + box.mMax.y) * 0.5f,
                      (box.mMin.z + box.mMax.z) * 0.5f};
    sphere.mRadius = 0.0f;
    // The radius reaches the farthest vertex, not the corner of the box, so it can be smaller. A
    // cylinder of radius 1 and height 2 with 12 segments gets about 1.41, while its box corners
    // are about 1.73 away.
    for (size_t i = first; i < first + count; ++i)
        sphere.mRadius = std::max(sphere.mRadius, MeshLength(MeshSub(vertices[i].mPosition, sphere.mCenter)));
}

// All parts joined in material order. mBones runs parallel to mVertices, while mPartStarts and
// mPartCounts run parallel to the sorted part list, so that list must not be reordered once this
// is filled.
struct MeshBuilt {
    std::vector<MeshVertex> mVertices;
    std::vector<uint16_t> mIndices;
    std::vector<int32_t> mBones;  // per vertex
    std::vector<uint32_t> mPartStarts, mPartCounts;
};

// The object area per texture area of every triangle of the index range: the largest and the
// average (0 without texture area).
void MeshTexelDensity(const MeshBuilt& mesh, size_t firstIndex, size_t indexCount, float* pMax, float* pAverage) {
    double objectArea = 0.0, uvArea = 0.0;
    float largest = 0.0f;
    for (size_t i = firstIndex; i + 3 <= firstIndex + indexCount; i += 3) {
        const MeshVertex& a = mesh.mVertices[mesh.mIndices[i]];
        const MeshVertex& b = mesh.mVertices[mesh.mIndices[i + 1]];
        const MeshVertex& c = mesh.mVertices[mesh.mIndices[i + 2]];
        const float area = 0.5f * MeshLength(MeshCross(MeshSub(b.mPosition, a.mPosition), MeshSub(c.mPosition, a.mPosition)));
        // The area in texture space, from the 2D cross product of the edges; fabs because mirrored
        // coordinates make it negative. A 2 by 2 face with one texture repeat has triangles of
        // area 2 and texture area 0.5, a density of 4.
        const float texture = 0.5f * std::fabs((b.mU - a.mU) * (c.mV - a.mV) - (c.mU - a.mU) * (b.mV - a.mV));
        objectArea += area;
        uvArea += texture;
        // Triangles without texture area are left out of the maximum to avoid dividing by zero,
        // but their object area still counts towards the average.
        if (texture > 0.0f)
            largest = std::max(largest, area / texture);
    }
    *pMax = largest;
    *pAverage = uvArea > 0.0 ? float(objectArea / uvArea) : 0.0f;
}

void MeshFillVertexState(const MeshBuilt& built, bool skinned, K3MeshData& data) {
    Ptr<K3GFXVertexState> state(new K3GFXVertexState);
    // The order here is also the order of the rows in `values` below, and the two skinning
    // elements must stay last: a mesh without a skeleton simply stops before their rows.
    std::vector<K3GFXVertexState::VertexElement> elements = {{kMeshFormatF32x3, kMeshAttributePosition, 0},
                                                              {kMeshFormatSN16x4, kMeshAttributeNormal, 0},
                                                              {kMeshFormatF32x2, kMeshAttributeTexCoord, 0}};
    if (skinned) {
        elements.push_back({kMeshFormatUN8x4, kMeshAttributeBlendWeight, 0});
        elements.push_back({kMeshFormatU8x4, kMeshAttributeBlendIndex, 0});
    }
    const uint32_t count = uint32_t(built.mVertices.size());
    // Filled by AddVertexBuffer with the place of each element in the state's attributes, where
    // the byte offset within a vertex is then looked up. Five entries are enough for the longest
    // element list.
    int32_t slots[5] = {};
    K3GFXBuffer* vertices = state->AddVertexBuffer(count, elements.data(), uint32_t(elements.size()), 0, 0, slots);
    if (vertices == nullptr)
        MeshFail("the vertex state refused the vertex buffer");
    if (skinned)
        vertices->mFlags |= eGFXBuffer_ShaderResource;  // the skinning pass reads it
    uint8_t* bytes = vertices->ReserveCPUData(count);
    if (bytes == nullptr)
        MeshFail("out of memory for the vertices");
    std::memset(bytes, 0, size_t(count) * vertices->mStride);
    for (uint32_t i = 0; i < count; ++i) {
        const MeshVertex& v = built.mVertices[i];
        // Each vertex follows exactly one bone: weight 1 on the first index and 0 on the rest.
        // Without a skeleton mBones holds -1, so 0 stands in, though that row is not packed then.
        const float values[5][4] = {{v.mPosition.x, v.mPosition.y, v.mPosition.z, 1.0f},
                                    {v.mNormal.x, v.mNormal.y, v.mNormal.z, 0.0f},
                                    {v.mU, v.mV, 0.0f, 0.0f},
                                    {1.0f, 0.0f, 0.0f, 0.0f},
                                    {float(skinned ? built.mBones[i] : 0), 0.0f, 0.0f, 0.0f}};
        for (size_t e = 0; e < elements.size(); ++e)
            PackVertexElement(bytes + size_t(i) * vertices->mStride + state->mAttributes[slots[e]].mBufferOffset,
                              values[e], elements[e].mFormat);
    }
    K3GFXBuffer* indices = K3GFXBuffer::CreateIndexBuffer(uint32_t(built.mIndices.size()), kMeshFormatU16, 0);
    uint8_t* indexBytes = indices->ReserveCPUData(uint32_t(built.mIndices.size()));
    if (indexBytes == nullptr) {
        // Nothing else holds the index buffer yet, so it has to be deleted before the exception
        // leaves; the vertex state itself is held by its Ptr.
        delete indices;
        MeshFail("out of memory for the indices");
    }
    std::memcpy(indexBytes, built.mIndices.data(), built.mIndices.size() * sizeof(uint16_t));
    state->mpIndexBuffer = indices;
    // Added last, so a failure above leaves no half-filled vertex state in the mesh data.
    data.mVertexStates.AddElement(state);
}

// The source vertices of the CPU skinning: position, four 16-bit weights, the normal in bytes.
void MeshFillCPUSkinning(const MeshBuilt& built, const std::vector<MeshPart>& parts, K3MeshData& data) {
    Ptr<K3MeshCPUSkinningData> skinning(new K3MeshCPUSkinningData);
    // 12 bytes of position, 8 of weights and 4 of normal; the offsets 12 and 20 used below follow
    // from this layout and must change with it.
    constexpr uint32_t kVertexSize = 24;
    skinning->mPositionFormat = kMeshFormatF32x3;
    skinning->mWeightFormat = kMeshFormatUN16x4;
    skinning->mNormalFormat = kMeshFormatUN8x4;
    skinning->mVertexStreams.Set(kMeshStreamNormal);
    skinning->mNormalCount = 1;
    skinning->mVertexSize = kVertexSize;
    // One entry a part, giving its vertex count and palette slot. Entries carry no start index, so
    // they have to follow the order in which the parts' vertices were joined.
    for (size_t p = 0; p < parts.size(); ++p)
        skinning->mEntries.AddElement(
            K3MeshCPUSkinningEntry{built.mPartCounts[p], 1, {uint16_t(parts[p].mBone), 0, 0, 0}});
    std::vector<uint8_t> bytes(built.mVertices.size() * kVertexSize, 0);
    for (size_t i = 0; i < built.mVertices.size(); ++i) {
        const MeshVertex& v = built.mVertices[i];
        uint8_t* out = bytes.data() + i * kVertexSize;
        const float position[4] = {v.mPosition.x, v.mPosition.y, v.mPosition.z, 0.0f};
        const float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        // Shifts -1..1 to 0..1 for the unsigned format: a component of -1 is stored as 0, 0 as 0.5
        // and 1 as 1. The unused fourth value is 0.5, which stands for 0 in the same way.
        const float normal[4] = {(v.mNormal.x + 1.0f) * 0.5f, (v.mNormal.y + 1.0f) * 0.5f, (v.mNormal.z + 1.0f) * 0.5f, 0.5f};
        PackVertexElement(out, position, kMeshFormatF32x3);
        PackVertexElement(out + 12, weights, kMeshFormatUN16x4);
        PackVertexElement(out + 20, normal, kMeshFormatUN8x4);
    }
    if (!skinning->mData.SetData(int32_t(bytes.size()), bytes.data(), 16))
        MeshFail("out of memory for the skinning vertices");
    data.mpCPUSkinningData = skinning;
    data.mFlags.Set(K3MeshData::kHasCPUSkinning);
}

// Appends to the arrays of `mesh` without clearing them, so the mesh must come in empty. `parts`
// is taken by value because it is sorted here, and it must hold at least one part.
void MeshFill(const std::string& name, const std::vector<MeshMaterialSource>& materials, std::vector<MeshPart> parts,
              const Skeleton* skeleton, bool cpuSkinning, D3DMesh& mesh) {
    // Parts of one material side by side, in source order.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const MeshPart& a, const MeshPart& b) { return a.mMaterial < b.mMaterial; });
    MeshBuilt built;
    for (const MeshPart& part : parts) {
        const size_t base = built.mVertices.size();
        // Exactly 65536 vertices are allowed, as the highest index is then 65535, the largest a
        // uint16_t holds. Testing before the insert keeps the cast below from wrapping.
        if (base + part.mVertices.size() > 65536)
            MeshFail("more than 65536 vertices (the indices are 16-bit)");
        built.mPartStarts.push_back(uint32_t(base));
        built.mPartCounts.push_back(uint32_t(part.mVertices.size()));
        built.mVertices.insert(built.mVertices.end(), part.mVertices.begin(), part.mVertices.end());
        built.mBones.insert(built.mBones.end(), part.mVertices.size(), part.mBone);
        for (uint32_t index : part.mIndices)
            built.mIndices.push_back(uint16_t(base + index));
    }
    const bool skinned = skeleton != nullptr;
    mesh.mName = name.c_str();
    K3MeshData& data = mesh.mMeshData;
    data.mPropertyKeyBase = Symbol(name.c_str());
    data.mVertexCount = uint32_t(built.mVertices.size());
    data.mVertexStreams.Set(kMeshStreamNormal);
    MeshBounds(built.mVertices, 0, built.mVertices.size(), data.mBoundingBox, data.mBoundingSphere);

    K3MeshLOD* lod = data.mLODs.AddElement();
    lod->mVertexStreams = data.mVertexStreams;
    lod->mBoundingBox = data.mBoundingBox;
    lod->mBoundingSphere = data.mBoundingSphere;
    lod->mNumPrimitives = uint32_t(built.mIndices.size() / 3);
    size_t partIndex = 0, indexStart = 0;
    // Two cursors walk the sorted parts once: partIndex over the parts, indexStart over the
    // indices. With two boxes on material 0 and a cylinder of 12 segments on material 1, the first
    // batch has 24 triangles from index 0 over vertices 0 to 47, the second 36 triangles from
    // index 72 over vertices 48 to 86.
    for (int32_t m = 0; m < int32_t(materials.size()); ++m) {
        size_t firstPart = partIndex, indexCount = 0;
        while (partIndex < parts.size() && parts[partIndex].mMaterial == m)
            indexCount += parts[partIndex++].mIndices.size();
        K3MeshMaterial* material = data.mMaterials.AddElement();
        const std::string& set = materials[size_t(m)].mSet;
        material->mhMaterial.SetObject(Symbol(set.c_str()));
        // Drops the last extension: "crate.prop" gives "crate". Without a dot, rfind returns npos
        // and the whole name is kept.
        material->mBaseMaterialName = Symbol(set.substr(0, set.rfind('.')).c_str());
        int32_t texture = -1;
        if (!materials[size_t(m)].mTexture.empty()) {
            K3MeshTexture* record = data.mTextures.AddElement();
            record->mTextureType = 0;
            record->mhTexture.SetObject(Symbol(materials[size_t(m)].mTexture.c_str()));
            record->mNameSymbol = Symbol(materials[size_t(m)].mTexture.c_str());
            texture = data.mTextures.GetSize() - 1;
        }
        // Must come before the part arrays are read, since firstPart may lie past their end here.
        // The material and its texture are added all the same, so material numbers in later
        // batches still match the list.
        if (indexCount == 0)
            continue;  // a material no part uses gets no batch
        const size_t firstVertex = built.mPartStarts[firstPart];
        const size_t vertexCount = built.mPartStarts[partIndex - 1] + built.mPartCounts[partIndex - 1] - firstVertex;
        K3MeshBatch* batch = lod->mBatches[0].AddElement();
        MeshBounds(built.mVertices, firstVertex, vertexCount, batch->mBoundingBox, batch->mBoundingSphere);
        material->mBoundingBox = batch->mBoundingBox;
        material->mBoundingSphere = batch->mBoundingSphere;
        batch->mMinVertIndex = uint32_t(firstVertex);
        batch->mMaxVertIndex = uint32_t(firstVertex + vertexCount - 1);
        batch->mStartIndex = uint32_t(indexStart);
        batch->mNumPrimitives = uint32_t(indexCount / 3);
        batch->mMaterialIndex = m;
        // The material's texture is the material's own (its source names it); a batch's texture
        // slots are its lightmap and static shadow map, which these meshes have none of: a
        // batch that named it there was drawn with the lightmap programs and showed nothing.
        if (texture >= 0) {
            K3MeshTexture& record = data.mTextures[texture];
            record.mBoundingBox = batch->mBoundingBox;
            record.mBoundingSphere = batch->mBoundingSphere;
            MeshTexelDensity(built, indexStart, indexCount, &record.mMaxObjAreaPerUVArea, &record.mAverageObjAreaPerUVArea);
        }
        if (skinned) {
            batch->mBatchUsage.Set(kMeshBatchDeformable);
            batch->mBonePaletteIndex = 0;
        }
        // A shadow-casting material's batch is drawn into shadow maps from the second list.
        if (materials[size_t(m)].mbShadow)
            lod->mBatches[1].AddElement(*batch);
        indexStart += indexCount;
    }
    // Counts the first list only, not the copies made for shadow maps.
    lod->mNumBatches = uint32_t(lod->mBatches[0].GetSize());

    if (skinned) {
        DCArray<K3MeshBonePaletteEntry>* palette = data.mBonePalettes.AddElement();
        // Every joint gets an entry, even one without parts, because the slots stored in the
        // vertices are skeleton indices. Leaving out unused joints would shift the later slots.
        for (int32_t j = 0; j < skeleton->mEntries.GetSize(); ++j) {
            K3MeshBonePaletteEntry* entry = palette->AddElement();
            entry->mBoneName = skeleton->mEntries[j].mJointName;
            lod->mBones.AddElement(entry->mBoneName);
            for (size_t p = 0; p < parts.size(); ++p) {
                if (parts[p].mBone != j)
                    continue;
                BoundingBox box;
                Sphere sphere;
                MeshBounds(built.mVertices, built.mPartStarts[p], built.mPartCounts[p], box, sphere);
                // The first part of a joint sets the bounds instead of merging, so the values a
                // new entry starts with cannot widen them.
                if (entry->mNumVerts == 0) {
                    entry->mBoundingBox = box;
                    entry->mBoundingSphere = sphere;
                } else {
                    entry->mBoundingBox.Merge(box);
                    entry->mBoundingSphere.Merge(sphere);
                }
                entry->mNumVerts += int32_t(built.mPartCounts[p]);
            }
        }
        data.mFlags.Set(kMeshFlagSkinned);
        if (cpuSkinning)
            MeshFillCPUSkinning(built, parts, data);
        else
            data.mFlags.Set(K3MeshData::kGPUSkinning);
    }
    MeshFillVertexState(built, skinned, data);
}

// Checks the whole source before MeshFill touches `mesh`; only the vertex limit and buffer
// failures can still stop the build after that. `pSkeletonText` is used only when the source names
// a skeleton, and may be null otherwise.
void MeshBuild(yajl_val root, const std::string& name, const std::string* pSkeletonText, D3DMesh& mesh) {
    MeshCheckMembers(root, "the mesh", {"materials", "skeleton", "skinning", "parts"});
    std::vector<MeshMaterialSource> materials;
    yajl_val list = MeshMember(root, "materials");
    if (list == nullptr || !YAJL_IS_ARRAY(list) || list->u.array.len == 0)
        MeshFail("\"materials\" must list at least one material");
    for (size_t i = 0; i < list->u.array.len; ++i) {
        const std::string where = "material " + std::to_string(i);
        yajl_val item = list->u.array.values[i];
        MeshCheckMembers(item, where, {"set", "texture", "shadow"});
        MeshMaterialSource material{MeshText(item, "set", where), MeshText(item, "texture", where)};
        if (yajl_val shadow = MeshMember(item, "shadow")) {
            if (!YAJL_IS_TRUE(shadow) && !YAJL_IS_FALSE(shadow))
                MeshFail(where + ": \"shadow\" must be true or false");
            material.mbShadow = YAJL_IS_TRUE(shadow);
        }
        if (material.mSet.empty())
            MeshFail(where + ": \"set\" is missing");
        materials.push_back(material);
    }
    Skeleton skeleton;
    // Only whether a skeleton is named matters here. The joints come from pSkeletonText, which the
    // caller has to load.
    const bool hasSkeleton = !MeshText(root, "skeleton", "the mesh").empty();
    if (hasSkeleton) {
        std::string error;
        if (pSkeletonText == nullptr)
            MeshFail("the skeleton source cannot be read");
        if (!BuildSkeletonFromJson(*pSkeletonText, skeleton, &error))
            MeshFail("the skeleton: " + error);
        // The blend index of a vertex is packed into a byte, so the highest slot is 255. An empty
        // skeleton would leave parts no joint to name.
        if (skeleton.mEntries.GetSize() == 0 || skeleton.mEntries.GetSize() > 256)
            MeshFail("the skeleton must have 1 to 256 joints");
    }
    const std::string skinning = MeshText(root, "skinning", "the mesh");
    // An absent "skinning" with a skeleton means the GPU, since only "cpu" is tested for when
    // MeshFill is called.
    if (!skinning.empty() && (!hasSkeleton || (skinning != "gpu" && skinning != "cpu")))
        MeshFail("\"skinning\" must be \"gpu\" or \"cpu\", with a skeleton");
    yajl_val partList = MeshMember(root, "parts");
    if (partList == nullptr || !YAJL_IS_ARRAY(partList) || partList->u.array.len == 0)
        MeshFail("\"parts\" must list at least one part");
    std::vector<MeshPart> parts;
    for (size_t i = 0; i < partList->u.array.len; ++i)
        parts.push_back(MeshReadPart(partList->u.array.values[i], "part " + std::to_string(i), materials,
                                     hasSkeleton ? &skeleton : nullptr));
    MeshFill(name, materials, std::move(parts), hasSkeleton ? &skeleton : nullptr, skinning == "cpu", mesh);
}

}  // namespace

// Lets the caller find the skeleton to load before the mesh is built. Text that is not JSON, a
// root that is not an object and a missing or non-string member all give an empty string; the
// reason is reported by BuildMeshFromJson later.
std::string GetMeshSkeletonSource(const std::string& text) {
    yajl_val root = JsonTreeParse(text, nullptr, 0);
    std::string source;
    if (root != nullptr && YAJL_IS_OBJECT(root))
        if (yajl_val value = MeshMember(root, "skeleton"); value != nullptr && YAJL_IS_STRING(value))
            source = YAJL_GET_STRING(value);
    // Freed only after the text was copied into `source`. yajl_tree_free accepts null, so a failed
    // parse needs no branch of its own.
    yajl_tree_free(root);
    return source;
}

// `pError` is written without a null check on every failure and left alone on success, so it must
// point to a string.
bool BuildMeshFromJson(const std::string& text, const std::string& name, const std::string* pSkeletonText,
                       D3DMesh& mesh, std::string* pError) {
    char parseError[256] = {};
    yajl_val root = JsonTreeParse(text, parseError, sizeof(parseError));
    if (root == nullptr) {
        *pError = std::string("not JSON: ") + parseError;
        return false;
    }
    try {
        MeshBuild(root, name, pSkeletonText, mesh);
    } catch (const MeshSourceError& error) {
        // The tree can go first, because the message is a string of its own and holds no pointer
        // into the tree.
        yajl_tree_free(root);
        *pError = error.mMessage;
        // MeshFill may have filled part of the mesh before it failed, so its data is released
        // rather than left half built.
        mesh.ReleaseData();
        return false;
    }
    yajl_tree_free(root);
    return true;
}
