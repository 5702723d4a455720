#pragma once
// Walk boxes ("wbox"): the walkable triangle mesh of a scene, with the queries that place
// points on it (WalkBoxesPosition.cpp), the path search over it (WalkBoxesPathSearch.cpp,
// WalkBoxesPathFinder.cpp) and the editing operations of authoring tools
// (WalkBoxesEditing.cpp).
//
// Stored layouts, in member order:
//   WalkBoxes        mName (String), mTris (DCArray<WalkBoxes::Tri>), mVerts
//                    (DCArray<WalkBoxes::Vert>), mNormals (DCArray<Vector3>), mQuads
//                    (DCArray<WalkBoxes::Quad>, member flag 0x20)
//   WalkBoxes::Tri   mFootstepMaterial (SoundFootsteps::EnumMaterial), mFlags (Flags), mNormal
//                    (int32, index into mNormals, -1 none), mQuadBuddy (int32, -1 none),
//                    mMaxRadius (float), mVerts (SArray<int,3>, vertex indices), mEdgeInfo
//                    (SArray<WalkBoxes::Edge,3>), mVertOffsets (SArray<int,3>), mVertScales
//                    (SArray<float,3>)
//   WalkBoxes::Edge  mV1, mV2, mEdgeDest, mEdgeDestEdge, mEdgeDir (int32), mMaxRadius (float);
//                    a leading word that is not stored comes first in the object
//   WalkBoxes::Vert  mFlags (Flags), mPos (Vector3)
//   WalkBoxes::Quad  mVerts (SArray<int,4>, vertex indices)
//
// Reading or writing (operation 74) runs the member pass, checks every vertex index against
// the vertex array (a bad file is refused), turns each quad (a, b, c, d) into the triangles (a, b, c) and (d, c, b),
// empties mQuads and rebuilds the derived data.
//
// Every rebuild (UpdateDerivedData) recomputes from the triangles and vertices: the normal
// table, each triangle's face normal and degenerate bit, the edges' vertices, directions and
// neighbours, and the corner insets that keep an agent of a given radius off the border.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/SArray.h"
#include "containers/Set.h"
#include "core/base/Flags.h"
#include "core/text/String.h"
#include "core/math/vectors/Vector3.h"
#include "scene/records/SoundFootsteps.h"

struct BoundingBox;
struct Transform;
class WalkPath;
struct SearchElement;
struct SearchElementOpenSet;

class WalkBoxes {
public:
    // Triangle flags.
    static constexpr int32_t kTriSelected = 0x01;
    static constexpr int32_t kTriVisited = 0x10;     // reached by the running path search
    static constexpr int32_t kTriDisabled = 0x20;    // set and cleared by scripts
    static constexpr int32_t kTriDegenerate = 0x40;  // no usable area; set by the rebuild
    static constexpr int32_t kTriNoPick = 0x800;    // left out of PickTri
    // Vertex flags.
    static constexpr int32_t kVertSelected = 0x01;
    static constexpr int32_t kVertDetached = 0x04;  // a copy made by splitting; never snapped to vertices
    // Edge flags.
    static constexpr int32_t kEdgeShared = 0x2;  // another triangle shares the edge

    struct Edge {
        int32_t mEdgeFlags = 0;  // not stored
        int32_t mV1 = 0;
        int32_t mV2 = 0;
        int32_t mEdgeDest = 0;
        int32_t mEdgeDestEdge = 0;
        int32_t mEdgeDir = 0;
        float mMaxRadius = 0.0f;

        bool operator==(const Edge& other) const {
            return mV1 == other.mV1 && mV2 == other.mV2 && mEdgeDest == other.mEdgeDest &&
                   mEdgeDestEdge == other.mEdgeDestEdge && mEdgeDir == other.mEdgeDir && mMaxRadius == other.mMaxRadius;
        }
    };

    struct Tri {
        SoundFootsteps::EnumMaterial mFootstepMaterial;
        Flags mFlags;
        int32_t mNormal = -1;
        int32_t mQuadBuddy = -1;
        float mMaxRadius = 0.0f;
        SArray<int, 3> mVerts;
        SArray<Edge, 3> mEdgeInfo;
        SArray<int, 3> mVertOffsets;
        SArray<float, 3> mVertScales;

        // Excluded from position queries and path search (disabled or degenerate).
        bool IsExcluded() const { return mFlags.Test(kTriDisabled | kTriDegenerate); }
    };

    struct Vert {
        Flags mFlags;
        Vector3 mPos;
    };

    struct Quad {
        SArray<int, 4> mVerts;
    };

    // ---- Building (WalkBoxes.cpp) ---------------------------------------------------------
    // Appends the triangle on the positions a, b and c (AddVert of each), rebuilds, and answers
    // the new triangle's index; -1 when no memory could be had.
    int32_t AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool forceNewVerts);
    // The first vertex within a squared distance of 1e-12 of `pos` unless `forceNew`, else a
    // new vertex there; -1 when no memory could be had.
    int32_t AddVert(const Vector3& pos, bool forceNew);
    // The first entry of mNormals within a squared distance of 1.0000001e-6 of `normal`, else
    // the index of the appended vector; -1 when no memory could be had.
    int32_t AddNormal(const Vector3& normal);
    // Rebuilds every derived member from the triangles and vertices.
    void UpdateDerivedData();
    // Turns each quad (a, b, c, d) into the triangles (a, b, c) and (d, c, b) over the same
    // vertices, empties the quads and rebuilds. False without memory.
    bool ConvertQuads();
    void EnableAllTris();
    // Disables (or enables) every triangle that overlaps `box`, given in the local space of
    // `space`.
    void SetTrisInBoxEnabled(const BoundingBox& box, const Transform& space, bool enable);
    // Whether every vertex index of the triangles and quads names a vertex (the derived
    // indices are rebuilt, so stored ones do not matter);
    // reports the first that does not on the console.
    bool CheckIndices() const;
    int32_t GetDerivedDataBuilds() const { return mDerivedDataBuilds; }

    Vector3 GetVertPos(int32_t tri, int corner) const { return mVerts[mTris[tri].mVerts[corner]].mPos; }
    // Corner `corner` of triangle `tri` inset by `radius`.
    Vector3 GetInsetCorner(int32_t tri, int corner, float radius) const;

    // ---- Positions (WalkBoxesPosition.cpp) -----------------------------------------------
    // Projects p onto the triangle's plane and tests it against the triangle inset by
    // `radius`. With `pOut`: project-only writes the projection; otherwise the projection
    // when inside, else the nearest point of the inset edges, and the answer is then true.
    // A degenerate triangle answers false and leaves `pOut` alone; disabled is not looked at.
    bool GetPosOnTri(int32_t tri, const Vector3& p, float radius, Vector3* pOut, bool projectOnly) const;
    // The triangle whose projection of p lies inside it and nearest p (lowest index among
    // equals); disabled triangles count, degenerate ones do not. -1 when none.
    int32_t FindTri(const Vector3& p) const;
    // Drops p vertically onto the walk boxes (or, with a height window h != -1, along the
    // line from p + (0, h, 0) downwards). True with the point when a triangle holds it; else
    // false with the nearest point found (p itself when none). No triangles: false, `pOut`
    // unchanged.
    bool GetPosOnWalkBoxes(const Vector3& p, float radius, Vector3* pOut, bool includeDisabled,
                           float heightWindow) const;
    // Where the line o + s d meets the walk boxes; false with the nearest point found (the
    // zero vector when none) when no triangle holds it.
    bool GetPosAlongLine(const Vector3& origin, const Vector3& direction, float radius, Vector3* pOut,
                         bool includeDisabled, float heightWindow) const;
    bool IsPosInsideTri(int32_t tri, const Vector3& p) const;

    // ---- Editing (WalkBoxesEditing.cpp) ----------------------------------------------------
    // For authoring tools; the engine itself never calls them. A ray is an origin and a
    // direction; its point nearest something is never taken behind the origin. Operations that
    // change which triangles or vertices exist rebuild the derived data, so the neighbour
    // indices never name a triangle that has moved or gone.

    // Removes the triangle (later ones move down one index), then the vertices left unused.
    void RemoveTri(int32_t tri);
    // Removes every vertex no triangle (or quad) uses and lowers the higher indices.
    void RemoveUnusedVerts();
    // Merges every pair of vertices within a squared distance of 1e-12 into the lower index;
    // answers the vertex count left.
    int32_t MergeCoincidentVerts();
    // Gives every triangle after the first that uses a selected vertex its own copy of it
    // (flagged detached); the first triangle keeps the vertex, which is flagged detached too.
    void SplitSelectedVerts();
    // Selects the triangle and, when it has one, its quad buddy with the buddy's vertices;
    // `clearOthers` first deselects every triangle. A negative index only deselects.
    void SelectTri(int32_t tri, bool clearOthers);
    // Selects every triangle whose three vertices are selected, with its quad buddy and the
    // buddy's vertices.
    void SelectTrisFromVerts();
    // Selects the vertex; `clearOthers` first deselects every vertex. A negative index only
    // deselects.
    void SelectVert(int32_t vert, bool clearOthers);
    Set<int> GetSelectedTris() const;
    Set<int> GetSelectedVerts() const;
    // The vertices of the selected triangles.
    Set<int> GetSelectedTriVerts() const;
    Set<int> GetTrisUsingVert(int32_t vert) const;
    // The vertex nearest the ray among those closer than 0.5, or -1; `pDistance` gets its
    // distance (111111110 when none).
    int32_t PickVert(const Vector3& origin, const Vector3& direction, float* pDistance) const;
    // Of the triangles that are neither disabled, degenerate nor left out of picking and whose
    // plane the ray's line meets inside them, the one whose centroid lies nearest the ray, or
    // -1; `pDistance` gets that distance (10000000 when none).
    int32_t PickTri(const Vector3& origin, const Vector3& direction, float* pDistance) const;
    // The edge nearest the ray (taken 1000 directions long) among those closer than 0.5,
    // leaving out the diagonal a triangle shares with its quad buddy: edge + 256 * triangle,
    // or -1; `pDistance` gets its distance (0.5 when none).
    int32_t PickBorderEdge(const Vector3& origin, const Vector3& direction, float* pDistance) const;
    // The two vertices of the edge PickBorderEdge finds; empty when none.
    Set<int> PickBorderEdgeVerts(const Vector3& origin, const Vector3& direction, float* pDistance) const;
    // Moves the selected vertices by `offset`, clears their detached flag and rebuilds.
    void MoveSelectedVerts(const Vector3& offset);
    // Adjusts a planned move of the selected vertices: with `snap`, onto a vertex or an edge of
    // another triangle within 0.05; then to zero when it would turn a triangle over.
    void ConstrainVertMove(Vector3* pOffset, bool snap) const;
    // "(x,y,z), (x,y,z), (x,y,z)": the triangle's corners; empty for an unknown triangle.
    String GetTriText(int32_t tri) const;

    // ---- Path search (WalkBoxesPathSearch.cpp) -----------------------------------------
    // Fills `path` with straight segments from `start` to `goal` for an agent of `radius`.
    // Start and goal are moved onto the walk boxes when off them; an unreachable goal leads,
    // through one retry, to the reachable point nearest it. False when start or goal has no
    // triangle or nothing could be reached. Callers pass `retry` off.
    // The search runs in flat buffers kept per thread (WalkBoxesPathFinder).
    bool FindPath(const Vector3& start, const Vector3& goal, float radius, WalkPath& path, bool retry = false);
    // The same query by the search kept in its first form (an ordered set of elements made one
    // by one): the reference FindPath is held to in the tests. Both enter a triangle again from
    // every crossing reaching it before the triangle is left.
    bool FindPathRevisiting(const Vector3& start, const Vector3& goal, float radius, WalkPath& path);
    // The part of edge `edge` of `tri` an agent of `radius` can pass.
    void GetEdgePortal(int32_t tri, int edge, float radius, Vector3* pStart, Vector3* pEnd) const;
    // The point of that portal closest to the segment a-b.
    Vector3 GetEdgeCrossing(int32_t tri, int edge, float radius, const Vector3& a, const Vector3& b) const;
    // 0 when no portal lies between `first` and `stop`, 1 when the horizontal line from-to
    // passes through every one of them, 2 when it misses one.
    int IsLineThroughPortals(const Vector3& from, const Vector3& to, const SearchElement* first, float radius,
                             const SearchElement* stop) const;

    String mName;
    DCArray<Tri> mTris;
    DCArray<Vert> mVerts;
    DCArray<Vector3> mNormals;
    DCArray<Quad> mQuads;

private:
    friend class WalkBoxesPathFinder;

    bool FindPathBy(bool revisiting, const Vector3& start, const Vector3& goal, float radius, WalkPath& path,
                    bool retry);
    bool SearchPath(const Vector3& start, const Vector3& goal, int32_t startTri, int32_t goalTri, float radius,
                    WalkPath& path, bool retry, SearchElementOpenSet& open);
    void BuildPathSegments(const SearchElement* final, const Vector3& start, const Vector3& goal, float radius,
                           WalkPath& path) const;
    const SearchElement* FindNextCorner(const Vector3& from, const Vector3& start, const SearchElement* element,
                                        float radius, Vector3* pCorner) const;
    // AddTri without the rebuild.
    int32_t AppendTri(const Vector3& a, const Vector3& b, const Vector3& c, bool forceNewVerts);
    void RebuildFaces();
    void RebuildAdjacency();
    void RebuildCorners();
    void RebuildBorderCorners();
    // Editing helpers.
    bool IsVertSelected(int32_t vert) const { return mVerts[vert].mFlags.Test(kVertSelected); }
    void SelectQuadBuddy(const Tri& tri);
    // RemoveUnusedVerts without the rebuild; answers how many went.
    int32_t DropUnusedVerts();
    // The edge nearest the ray within 0.5 as {tri, edge}, or {-1, -1}.
    void FindPickedEdge(const Vector3& origin, const Vector3& direction, float* pDistance, int32_t* pTri,
                        int* pEdge) const;
    // References to vertex `removed` become `replacement`, higher indices drop by one.
    void RenumberVertsAfterRemoval(int32_t removed, int32_t replacement);
    // ConstrainVertMove's snapping; true when the offset was changed.
    bool SnapOffset(Vector3* pOffset) const;
    // Whether moving the triangle's selected corners by `offset` turns it against its face
    // normal.
    bool WouldTurnOver(int32_t tri, const Vector3& offset) const;

    int32_t mDerivedDataBuilds = 0;
};

KV_META_CLASS_NAME(WalkBoxes)
KV_META_STRUCT_NAME(WalkBoxes::Tri)
KV_META_STRUCT_NAME(WalkBoxes::Edge)
KV_META_STRUCT_NAME(WalkBoxes::Vert)
KV_META_STRUCT_NAME(WalkBoxes::Quad)
KV_META_DECLARE_TYPE(WalkBoxes)
KV_META_DECLARE_TYPE(WalkBoxes::Tri)
KV_META_DECLARE_TYPE(WalkBoxes::Edge)
KV_META_DECLARE_TYPE(WalkBoxes::Vert)
KV_META_DECLARE_TYPE(WalkBoxes::Quad)
