/*
 * Turns corner positions and quads into an indexed triangle mesh, then works out what follows from
 * it: face normals, neighbours, and corner insets that scale with an agent's radius. Triangles
 * enter through AddTri or through serialization, where the indices are checked, the quads split
 * and everything is rebuilt once. UpdateDerivedData runs its passes in a fixed order, because the
 * border pass reads the edge flags, edge vertices and plain insets left by the earlier ones. The
 * passes share mNormals, a table of directions that triangles refer to by index. The describe
 * functions at the end list the members that are stored.
 */
#include "scene/walk/WalkBoxes.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "core/math/shapes/BoundingBox.h"
#include "core/console/ErrorMacros.h"
#include "core/math/shapes/Geometry.h"
#include "core/math/transforms/Transform.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

// The unit vector of v: v times the reciprocal of its length; a squared length below 1e-20
// counts as length 1, so a zero vector stays zero.
Vector3 Unit(const Vector3& v) {
    const float lengthSquared = v.LengthSquared();
    if (lengthSquared < kNormalizeMinLengthSquared)
        return v;
    return v * (1.0f / std::sqrt(lengthSquared));
}

// The cosine of about 0.26 degrees: a triangle whose two edges leaving corner 0 point that closely
// the same way is flagged degenerate.
constexpr float kDegenerateCosine = 0.99999f;
// The inset at which border lines are laid out to find where they meet. It must stay the
// reciprocal of the factor 100 in RebuildBorderCorners, which turns a distance measured at this
// inset into a scale per unit of radius.
constexpr float kBorderInset = 0.01f;
// Border lines whose directions differ by less than about 0.06 degrees count as parallel.
constexpr float kParallelSineSquared = 1e-6f;
// A rebuild gives this same value to every triangle, whatever its size.
constexpr float kMaxRadiusRebuilt = 100000.0f;

// Key of an undirected edge: its two vertex indices, lower first.
uint64_t EdgeKey(int32_t a, int32_t b) {
    // Both directions of an edge give one key: 3 to 7 and 7 to 3 both put 7 in the upper 32 bits
    // and 3 in the lower, so neighbours match whatever their winding.
    const uint32_t lo = static_cast<uint32_t>(std::min(a, b));
    const uint32_t hi = static_cast<uint32_t>(std::max(a, b));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

// One side of one triangle. Edge k runs from corner k to corner (k + 1) % 3, a convention the
// rebuild passes rely on throughout.
struct EdgeRef {
    int32_t mTri;
    int32_t mEdge;
};

}  // namespace

// The search is linear and the first match wins, so positions less than 1e-6 apart collapse onto
// the lowest index. With forceNew a coincident vertex gets its own index; edges on it then have
// another vertex pair than their geometric neighbours and count as border edges.
int32_t WalkBoxes::AddVert(const Vector3& pos, bool forceNew) {
    if (!forceNew) {
        for (int32_t i = 0; i < mVerts.GetSize(); ++i) {
            if ((mVerts[i].mPos - pos).LengthSquared() < 1e-12f)
                return i;
        }
    }
    Vert* vert = mVerts.AddElement();
    if (vert == nullptr)
        return -1;
    vert->mPos = pos;
    return mVerts.GetSize() - 1;
}

// Face normals, edge directions and corner offsets share this table. A vector less than about
// 0.001 from an earlier entry takes that entry's index, so what is read back can differ slightly
// from what was passed in and depends on the order of the calls.
int32_t WalkBoxes::AddNormal(const Vector3& normal) {
    for (int32_t i = 0; i < mNormals.GetSize(); ++i) {
        if ((mNormals[i] - normal).LengthSquared() < 1.0000001e-6f)
            return i;
    }
    if (mNormals.AddElement(normal) == nullptr)
        return -1;
    return mNormals.GetSize() - 1;
}

// Fills in only the corner indices and the missing neighbours. UpdateDerivedData has to follow
// before the triangle's normal, edges or insets are used. If memory runs out, vertices already
// added stay in mVerts.
int32_t WalkBoxes::AppendTri(const Vector3& a, const Vector3& b, const Vector3& c, bool forceNewVerts) {
    // A braced list is evaluated left to right, so new vertices are numbered in the order a, b, c.
    const int32_t indices[3] = {AddVert(a, forceNewVerts), AddVert(b, forceNewVerts), AddVert(c, forceNewVerts)};
    if (indices[0] < 0 || indices[1] < 0 || indices[2] < 0)
        return -1;
    Tri* tri = mTris.AddElement();
    if (tri == nullptr)
        return -1;
    for (int i = 0; i < 3; ++i) {
        tri->mVerts[i] = indices[i];
        tri->mEdgeInfo[i].mEdgeDest = -1;
    }
    return mTris.GetSize() - 1;
}

// Each call rebuilds the whole mesh, so the cost of adding many triangles one by one grows
// quickly; ConvertQuads shows the batch form, appending first and rebuilding once.
int32_t WalkBoxes::AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool forceNewVerts) {
    const int32_t index = AppendTri(a, b, c, forceNewVerts);
    if (index >= 0)
        UpdateDerivedData();
    return index;
}

// The corners are in strip order: a (0,0), b (1,0), c (0,1), d (1,1) split along b-c. The first
// triangle runs that diagonal from b to c and the second from c to b, so both faces point the same
// way. The quad indices are used unchecked, so CheckIndices has to pass first on data that was
// read.
bool WalkBoxes::ConvertQuads() {
    // Each added triangle would rebuild everything; the rebuild depends only on the final
    // triangles and vertices, so one rebuild at the end gives the same walk boxes.
    const int32_t quadCount = mQuads.GetSize();
    for (int32_t q = 0; q < quadCount; ++q) {
        const Quad quad = mQuads[q];
        // The positions are copied because AppendTri can add to mVerts, and a reference into the
        // array might not survive its growth.
        const Vector3 a = mVerts[quad.mVerts[0]].mPos;
        const Vector3 b = mVerts[quad.mVerts[1]].mPos;
        const Vector3 c = mVerts[quad.mVerts[2]].mPos;
        const Vector3 d = mVerts[quad.mVerts[3]].mPos;
        if (AppendTri(a, b, c, false) < 0 || AppendTri(d, c, b, false) < 0)
            return false;
    }
    // Emptied only after every quad has been split, so a second call finds nothing to split and
    // just rebuilds.
    mQuads.Truncate(0);
    UpdateDerivedData();
    return true;
}

// Clears the disabled bit only; a degenerate triangle is still excluded afterwards. No rebuild is
// needed, since nothing derived depends on this bit, and a rebuild in turn leaves it alone.
void WalkBoxes::EnableAllTris() {
    for (Tri& tri : mTris)
        tri.mFlags.Clear(kTriDisabled);
}

void WalkBoxes::SetTrisInBoxEnabled(const BoundingBox& box, const Transform& space, bool enable) {
    // The conjugate is the inverse only for a unit quaternion, so the rotation of `space` must be
    // normalised. The translation is taken off before the rotation is undone: with `space` at
    // (10,0,0) and unrotated, a corner at (11,0,0) becomes (1,0,0).
    const Quaternion inverse = space.mRot.Conjugate();
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        Vector3 local[3];
        for (int k = 0; k < 3; ++k)
            local[k] = inverse * (GetVertPos(t, k) - space.mTrans);
        if (!box.IntersectsTriangle(local[0], local[1], local[2]))
            continue;
        if (enable)
            mTris[t].mFlags.Clear(kTriDisabled);
        else
            mTris[t].mFlags.Set(kTriDisabled);
    }
}

// The stored scale is the distance to move per unit of radius, so one pair of offset and scale
// serves agents of any size. A zero radius, or an offset index outside mNormals such as the -1 of
// a failed AddNormal, gives the corner itself.
Vector3 WalkBoxes::GetInsetCorner(int32_t tri, int corner, float radius) const {
    const Tri& t = mTris[tri];
    const Vector3 pos = mVerts[t.mVerts[corner]].mPos;
    const int32_t offset = t.mVertOffsets[corner];
    if (radius == 0.0f || offset < 0 || offset >= mNormals.GetSize())
        return pos;
    return pos + mNormals[offset] * (radius * t.mVertScales[corner]);
}

// ---- The rebuild ----------------------------------------------------------------------------

void WalkBoxes::UpdateDerivedData() {
    // The table is emptied first because the passes below replace every index the triangles hold
    // into it. RebuildBorderCorners must come last: it needs kEdgeShared from RebuildAdjacency,
    // and mV1, mV2 and the plain insets from RebuildCorners.
    mNormals.Truncate(0);
    RebuildFaces();
    RebuildAdjacency();
    RebuildCorners();
    RebuildBorderCorners();
    for (Tri& tri : mTris)
        tri.mMaxRadius = kMaxRadiusRebuilt;
    ++mDerivedDataBuilds;
}

void WalkBoxes::RebuildFaces() {
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        Tri& tri = mTris[t];
        const Vector3 p[3] = {GetVertPos(t, 0), GetVertPos(t, 1), GetVertPos(t, 2)};
        const Vector3 b = Unit(p[1] - p[0]);
        const Vector3 a = Unit(p[2] - p[0]);
        // The face side follows the vertex order: (0,0,0), (0,0,1), (1,0,0) gives the normal
        // (0,1,0), and swapping the last two corners gives (0,-1,0).
        tri.mNormal = AddNormal(Unit(Vector3::Cross(b, a)));
        if (Vector3::Dot(a, b) >= kDegenerateCosine)
            tri.mFlags.Set(kTriDegenerate);
        else
            tri.mFlags.Clear(kTriDegenerate);
        for (int k = 0; k < 3; ++k)
            tri.mEdgeInfo[k].mEdgeDir = AddNormal(Unit(p[(k + 1) % 3] - p[k]));
    }
}

void WalkBoxes::RebuildAdjacency() {
    // Every edge by its vertex pair, in triangle and edge order; the neighbour of an edge is
    // the last other triangle's edge on the same pair (a later match overwrites an earlier
    // one, as when every triangle is compared with every other).
    std::unordered_map<uint64_t, std::vector<EdgeRef>> edges;
    edges.reserve(static_cast<size_t>(mTris.GetSize()) * 2);
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        const SArray<int, 3>& v = mTris[t].mVerts;
        for (int k = 0; k < 3; ++k)
            edges[EdgeKey(v[k], v[(k + 1) % 3])].push_back({t, k});
    }
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        Tri& tri = mTris[t];
        for (int k = 0; k < 3; ++k) {
            Edge& edge = tri.mEdgeInfo[k];
            edge.mEdgeFlags &= ~kEdgeShared;
            edge.mEdgeDest = -1;
            const std::vector<EdgeRef>& same = edges[EdgeKey(tri.mVerts[k], tri.mVerts[(k + 1) % 3])];
            // If triangles 2, 5 and 9 share one vertex pair, 2 and 5 both get 9 as neighbour while
            // 9 gets 5. Neighbour links are therefore not always mutual where more than two
            // triangles meet.
            for (auto it = same.rbegin(); it != same.rend(); ++it) {
                // A triangle that names a vertex twice can list the same pair twice; it must not
                // become its own neighbour.
                if (it->mTri == t)
                    continue;
                edge.mEdgeFlags |= kEdgeShared;
                edge.mEdgeDest = it->mTri;
                edge.mEdgeDestEdge = it->mEdge;
                break;
            }
        }
    }
}

// Computes the plain inset, which keeps a corner away from both of its edges, shared or not.
// RebuildBorderCorners later replaces it where only the border should count.
void WalkBoxes::RebuildCorners() {
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        Tri& tri = mTris[t];
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k].mV1 = tri.mVerts[k];
            tri.mEdgeInfo[k].mV2 = tri.mVerts[(k + 1) % 3];
            const Vector3 v = GetVertPos(t, k);
            const Vector3 a = Unit(GetVertPos(t, (k + 2) % 3) - v);
            const Vector3 b = Unit(GetVertPos(t, (k + 1) % 3) - v);
            // Rounding can push the dot product of two unit vectors just past 1, for which acos
            // would return NaN; hence the clamp.
            const float theta = std::acos(std::clamp(Vector3::Dot(a, b), -1.0f, 1.0f));
            tri.mVertOffsets[k] = AddNormal(Unit(a + b));
            // Moving r / sin(theta / 2) along the bisector ends at distance r from both edges. At
            // a right angle the scale is about 1.414, so radius 0.5 moves the corner 0.707 and
            // leaves it 0.5 from each edge.
            tri.mVertScales[k] = 1.0f / std::sin(theta * 0.5f);
        }
    }
}

namespace {

// The two border edges (edges without a neighbour) at one vertex, found as a scan of every
// triangle's edges in order does: the first found is the first; each later find becomes the
// second and ends the scan of its triangle, so a later triangle's find wins.
struct BorderPair {
    EdgeRef mFirst{-1, -1};
    EdgeRef mSecond{-1, -1};
};

// Relies on the list being in triangle order. Edges from triangles 1, 4, 4, 7 give 1 as the first
// and 7 as the second; two edges from triangle 3 alone give both. With fewer than two edges
// mSecond keeps its -1, which the caller tests.
BorderPair FindBorderPair(const std::vector<EdgeRef>& bordersAtVert) {
    BorderPair pair;
    for (const EdgeRef& ref : bordersAtVert) {
        if (pair.mFirst.mTri < 0)
            pair.mFirst = ref;
        else if (ref.mTri != pair.mSecond.mTri)
            pair.mSecond = ref;
    }
    return pair;
}

}  // namespace

// Where a shared edge ends on the border, the plain inset would also hold an agent off the shared
// edge, which it may cross. Such a corner is moved instead to where the two border lines at its
// vertex meet once both are shifted inwards by kBorderInset. Corners at vertices with fewer than
// two border edges keep the plain inset.
void WalkBoxes::RebuildBorderCorners() {
    const int32_t triCount = mTris.GetSize();
    // Border edges per vertex, in scan order.
    std::vector<std::vector<EdgeRef>> borders(static_cast<size_t>(mVerts.GetSize()));
    for (int32_t u = 0; u < triCount; ++u) {
        for (int j = 0; j < 3; ++j) {
            const Edge& edge = mTris[u].mEdgeInfo[j];
            if ((edge.mEdgeFlags & kEdgeShared) != 0)
                continue;
            borders[edge.mV1].push_back({u, j});
            // An edge with both ends on one vertex is listed once, so it can't pass for two border
            // edges.
            if (edge.mV2 != edge.mV1)
                borders[edge.mV2].push_back({u, j});
        }
    }

    // The plain insets, updated per corner and written back at the end.
    std::vector<int32_t> offsets(static_cast<size_t>(triCount) * 3);
    // The copies are needed because insetEnds reads the plain insets from mTris; writing results
    // there at once would make later corners start from already moved ones.
    std::vector<float> scales(static_cast<size_t>(triCount) * 3);
    for (int32_t t = 0; t < triCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            offsets[t * 3 + k] = mTris[t].mVertOffsets[k];
            scales[t * 3 + k] = mTris[t].mVertScales[k];
        }
    }

    // The ends of a border edge inset by 0.01: at v and away from it.
    auto insetEnds = [this](const EdgeRef& ref, int32_t v, Vector3* pAtV, Vector3* pFar) {
        const Edge& edge = mTris[ref.mTri].mEdgeInfo[ref.mEdge];
        // The plain insets put both ends the same distance inside the border edge, so the line
        // from pFar to pAtV is that edge shifted inwards.
        const int startCorner = ref.mEdge;
        const int endCorner = (ref.mEdge + 1) % 3;
        const bool startAtV = edge.mV1 == v;
        *pAtV = GetInsetCorner(ref.mTri, startAtV ? startCorner : endCorner, kBorderInset);
        *pFar = GetInsetCorner(ref.mTri, startAtV ? endCorner : startCorner, kBorderInset);
    };

    for (int32_t t = 0; t < triCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            if ((mTris[t].mEdgeInfo[k].mEdgeFlags & kEdgeShared) == 0)
                continue;
            // Each shared edge handles both its end corners. A corner between two shared edges is
            // therefore computed twice, and the later result stands.
            for (int end = 0; end < 2; ++end) {
                const int corner = (k + end) % 3;
                const int32_t v = mTris[t].mVerts[corner];
                BorderPair pair = FindBorderPair(borders[v]);
                if (pair.mSecond.mTri < 0)
                    continue;
                const Vector3 pos = mVerts[v].mPos;
                Vector3 e1, f1, e2, f2;
                insetEnds(pair.mFirst, v, &e1, &f1);
                insetEnds(pair.mSecond, v, &e2, &f2);

                bool swap;
                if (pair.mFirst.mTri == t && pair.mSecond.mTri != t) {
                    swap = false;
                } else if (pair.mSecond.mTri == t) {
                    swap = true;
                } else {
                    // Neither border edge lies in t: t's two edges at v, 10000 long from v,
                    // against the first border line decide.
                    const int otherEdge = end == 0 ? (k + 2) % 3 : (k + 1) % 3;
                    auto awayFromV = [&](int edgeIndex) {
                        const int a = edgeIndex, b = (edgeIndex + 1) % 3;
                        const Vector3 other = GetVertPos(t, a == corner ? b : a);
                        return pos + Unit(other - pos) * 10000.0f;
                    };
                    const Vector3 lineEnd = f1 + Unit(e1 - f1) * 10000.0f;
                    Vector3 i, p;
                    ClosestPointsOfSegments(pos, awayFromV(k), f1, lineEnd, &i, nullptr);
                    ClosestPointsOfSegments(pos, awayFromV(otherEdge), f1, lineEnd, &p, nullptr);
                    // Near means within about 0.032 of v, the square root of 0.001.
                    const bool iNear = (i - pos).LengthSquared() < 0.001f;
                    const bool pNear = (p - pos).LengthSquared() < 0.001f;
                    bool keep;
                    if (end == 0)
                        keep = iNear || (!pNear && (p - f1).Length() < (i - f1).Length());
                    else
                        keep = !iNear && !pNear && (p - e1).Length() < (i - e1).Length();
                    swap = !keep;
                }
                if (swap) {
                    std::swap(e1, e2);
                    std::swap(f1, f2);
                }
                Vector3 x;
                // Both lines start at the far end and run through the end at v to 1000 times that
                // length, since the shifted borders may only meet beyond v.
                const Vector3 line1End = f1 + (e1 - f1) * 1000.0f;
                // Both lines head towards v, so on a straight border they point in opposite
                // directions; the cross product is close to zero for opposite directions as well
                // as equal ones. There f comes out as about 0.01 and the scale as 1.
                if (Vector3::Cross(Unit(e1 - f1), Unit(e2 - f2)).LengthSquared() < kParallelSineSquared) {
                    // A straight border through v: the two lines coincide and have no single
                    // closest pair. The corner moves straight off the border, to the point of
                    // line 1 nearest v.
                    x = ClosestPointOnSegment(f1, line1End, pos);
                } else {
                    ClosestPointsOfSegments(f1, line1End, f2, f2 + (e2 - f2) * 1000.0f, &x, nullptr);
                }
                const Vector3 d = x - pos;
                float f = d.Length();
                // Avoids a division by zero when x falls on v; the offset is then practically zero
                // and the corner stays put.
                if (f < 1e-10f)
                    f = 1.0f;
                offsets[t * 3 + corner] = AddNormal(d * (1.0f / f));
                // For a unit square split along a diagonal, both triangles' corners at (0,0) find
                // x at (0.01,0.01). Then f is 0.01414 and the scale 1.414, so radius 0.5 gives
                // (0.5,0.5), half a unit from each border.
                scales[t * 3 + corner] = f * 100.0f;
            }
        }
    }

    for (int32_t t = 0; t < triCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            mTris[t].mVertOffsets[k] = offsets[t * 3 + k];
            mTris[t].mVertScales[k] = scales[t * 3 + k];
        }
    }
}

// The rebuild and the quad split index mVerts without checks of their own, so this has to pass
// before either runs on data that was read. With 4 vertices, 0 to 3 pass, while -1 and 4 are
// refused.
bool WalkBoxes::CheckIndices() const {
    const int32_t vertCount = mVerts.GetSize();
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        for (int i = 0; i < 3; ++i) {
            KV_FAIL_COND_V_MSG(tri.mVerts[i] < 0 || tri.mVerts[i] >= vertCount, false,
                               "Walk boxes '%s': triangle %d names vertex %d of %d", mName.c_str(), t, tri.mVerts[i],
                               vertCount);
        }
    }
    for (int32_t q = 0; q < mQuads.GetSize(); ++q) {
        for (int index : mQuads[q].mVerts) {
            KV_FAIL_COND_V_MSG(index < 0 || index >= vertCount, false, "Walk boxes '%s': quad %d names vertex %d of %d",
                               mName.c_str(), q, index, vertCount);
        }
    }
    return true;
}

namespace {

// 74: the member pass (its failure is the answer), the index check, the quad split and the
// rebuild of the derived data.
int WalkBoxesSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    WalkBoxes& boxes = *static_cast<WalkBoxes*>(pObj);
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    // Has to precede ConvertQuads, which looks up positions by these indices straight away.
    if (!boxes.CheckIndices())
        return eMetaOp_Fail;
    // ConvertQuads rebuilds even when there are no quads, so stored derived values are replaced
    // here in any case. It fails only for lack of memory, hence the separate result code.
    return boxes.ConvertQuads() ? eMetaOp_Succeed : eMetaOp_OutOfMemory;
}

// 22: the name.
int WalkBoxesSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // pUserData must point to a String; neither pointer is tested for null.
    static_cast<WalkBoxes*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

void DescribeWalkBoxes(MetaClassDescription* desc) {
    // The records are static so that they outlive this call. Each Add uses one record, so a new
    // member also needs a larger array, and the order of the calls is the stored member order.
    static MetaMemberRecord sMembers[5];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<WalkBoxes>::kTable;
    desc->mpExt = "wbox";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &WalkBoxesSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SetName, &WalkBoxesSetName);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(WalkBoxes, mName), GetTypeDescription<String>());
    members.Add(sMembers[1], "mTris", KV_META_OFFSET_OF(WalkBoxes, mTris), GetTypeDescription<DCArray<WalkBoxes::Tri>>());
    members.Add(sMembers[2], "mVerts", KV_META_OFFSET_OF(WalkBoxes, mVerts),
                GetTypeDescription<DCArray<WalkBoxes::Vert>>());
    members.Add(sMembers[3], "mNormals", KV_META_OFFSET_OF(WalkBoxes, mNormals), GetTypeDescription<DCArray<Vector3>>());
    members.Add(sMembers[4], "mQuads", KV_META_OFFSET_OF(WalkBoxes, mQuads),
                GetTypeDescription<DCArray<WalkBoxes::Quad>>(), kMetaMember_Marker20);
}

// Many of these members are stored but recomputed after the member pass: the normal, the
// degenerate bit, the maximum radius, the edges' vertices, directions and neighbours, and the
// insets. The footstep material, quad buddy, vertex indices and other flag bits are kept as
// stored.
void DescribeTri(MetaClassDescription* desc) {
    using Tri = WalkBoxes::Tri;
    static MetaMemberRecord sMembers[9];
    desc->mpLifecycle = &MetaStandardLifecycle<Tri>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFootstepMaterial", KV_META_OFFSET_OF(Tri, mFootstepMaterial),
                GetTypeDescription<SoundFootsteps::EnumMaterial>());
    members.Add(sMembers[1], "mFlags", KV_META_OFFSET_OF(Tri, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[2], "mNormal", KV_META_OFFSET_OF(Tri, mNormal), GetTypeDescription<int>());
    members.Add(sMembers[3], "mQuadBuddy", KV_META_OFFSET_OF(Tri, mQuadBuddy), GetTypeDescription<int>());
    members.Add(sMembers[4], "mMaxRadius", KV_META_OFFSET_OF(Tri, mMaxRadius), GetTypeDescription<float>());
    members.Add(sMembers[5], "mVerts", KV_META_OFFSET_OF(Tri, mVerts), GetTypeDescription<SArray<int, 3>>());
    members.Add(sMembers[6], "mEdgeInfo", KV_META_OFFSET_OF(Tri, mEdgeInfo),
                GetTypeDescription<SArray<WalkBoxes::Edge, 3>>());
    members.Add(sMembers[7], "mVertOffsets", KV_META_OFFSET_OF(Tri, mVertOffsets), GetTypeDescription<SArray<int, 3>>());
    members.Add(sMembers[8], "mVertScales", KV_META_OFFSET_OF(Tri, mVertScales),
                GetTypeDescription<SArray<float, 3>>());
}

// mEdgeFlags is left out of the list; RebuildAdjacency sets its shared bit again from the vertex
// pairs.
void DescribeEdge(MetaClassDescription* desc) {
    using Edge = WalkBoxes::Edge;
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<Edge>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mV1", KV_META_OFFSET_OF(Edge, mV1), GetTypeDescription<int>());
    members.Add(sMembers[1], "mV2", KV_META_OFFSET_OF(Edge, mV2), GetTypeDescription<int>());
    members.Add(sMembers[2], "mEdgeDest", KV_META_OFFSET_OF(Edge, mEdgeDest), GetTypeDescription<int>());
    members.Add(sMembers[3], "mEdgeDestEdge", KV_META_OFFSET_OF(Edge, mEdgeDestEdge), GetTypeDescription<int>());
    members.Add(sMembers[4], "mEdgeDir", KV_META_OFFSET_OF(Edge, mEdgeDir), GetTypeDescription<int>());
    members.Add(sMembers[5], "mMaxRadius", KV_META_OFFSET_OF(Edge, mMaxRadius), GetTypeDescription<float>());
}

void DescribeVert(MetaClassDescription* desc) {
    using Vert = WalkBoxes::Vert;
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<Vert>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFlags", KV_META_OFFSET_OF(Vert, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[1], "mPos", KV_META_OFFSET_OF(Vert, mPos), GetTypeDescription<Vector3>());
}

// The order of the four indices matters, because ConvertQuads takes the middle two as the
// diagonal.
void DescribeQuad(MetaClassDescription* desc) {
    using Quad = WalkBoxes::Quad;
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<Quad>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mVerts", KV_META_OFFSET_OF(Quad, mVerts), GetTypeDescription<SArray<int, 4>>());
}

}  // namespace

// The describe functions all have the same signature, so the compiler can't catch a mismatched
// pair here or below; the wrong one would record another type's member offsets.
MetaClassDescription* MetaTypeDescriptor<WalkBoxes>::Get() {
    return MetaBuildDescription<WalkBoxes>(&DescribeWalkBoxes);
}
MetaClassDescription* MetaTypeDescriptor<WalkBoxes::Tri>::Get() {
    return MetaBuildDescription<WalkBoxes::Tri>(&DescribeTri);
}
MetaClassDescription* MetaTypeDescriptor<WalkBoxes::Edge>::Get() {
    return MetaBuildDescription<WalkBoxes::Edge>(&DescribeEdge);
}
MetaClassDescription* MetaTypeDescriptor<WalkBoxes::Vert>::Get() {
    return MetaBuildDescription<WalkBoxes::Vert>(&DescribeVert);
}
MetaClassDescription* MetaTypeDescriptor<WalkBoxes::Quad>::Get() {
    return MetaBuildDescription<WalkBoxes::Quad>(&DescribeQuad);
}
