#pragma once
// Walk boxes ("wbox"): the walkable triangle mesh of a scene. This file holds the stored form
// and what reading it does; path finding and the rest of the walk boxes' behaviour join it here.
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
// Reading or writing (operation 74) runs the member pass, checks every vertex and normal index
// against its array, turns each quad (a, b, c, d) into the triangles (a, b, c) and (d, c, b),
// empties mQuads and rebuilds the derived data.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/SArray.h"
#include "core/Flags.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "scene/SoundFootsteps.h"

class WalkBoxes {
public:
    struct Edge {
        int32_t mReserved = 0;  // not stored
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
    };

    struct Vert {
        Flags mFlags;
        Vector3 mPos;
    };

    struct Quad {
        SArray<int, 4> mVerts;
    };

    // Adds the triangle on the positions a, b and c: each position takes the index of the
    // vertex already there, else a new vertex. `flag` marks the triangle's flag word bit 1.
    // Answers the new triangle's index, or -1 when no memory could be had.
    int32_t AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool flag);
    // Rebuilds what follows from the triangles: each edge's vertex pair (edge i runs from
    // vertex i to vertex i + 1 of its triangle).
    void UpdateDerivedData();
    // Whether every vertex and normal index of the triangles and quads names an element;
    // reports the first that does not on the console.
    bool CheckIndices() const;
    int32_t GetDerivedDataBuilds() const { return mDerivedDataBuilds; }

    String mName;
    DCArray<Tri> mTris;
    DCArray<Vert> mVerts;
    DCArray<Vector3> mNormals;
    DCArray<Quad> mQuads;

private:
    // The index of the vertex at `pos`, added when there is none; -1 without memory.
    int32_t FindOrAddVert(const Vector3& pos);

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
