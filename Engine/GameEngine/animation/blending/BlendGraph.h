#pragma once
// The blend graph resources: a blend graph ("bgh") blends several animations or chores over a
// parameter space of one to three dimensions; a blend graph manager ("bgm") groups the six
// graphs of a locomotion set (start, loop and stop for free walking and for chored movement).
// Members in stored order (the field order in memory differs):
//
//   CorrespondencePoint  a marked time on an entry's timeline: mFlags (a Flags word of named
//                        bits, below), mfTime (seconds), mComment
//   BlendEntry           one point of the parameter space: mParameterValues (Vector3),
//                        mAnimOrChore, mCorrespondencePoints, mfAnimOrChoreLength, mComment
//   BlendGraph           mNumDimensions, mParameters (the agent keys read per dimension),
//                        mDampeningConstants, mEntries, mBlendGraphType, mDampen, mfTimeScale,
//                        mComment, mVersion, mNumGeometryDimensions; after the members a
//                        bool and the geometry over the entry points: a KeyframedValue<int>
//                        (1 dimension: key times are positions, values entry indices), a
//                        DelaunayTriangleSet (2) or a TetrahedralMeshData (3)
//   BlendGraphManager    mfTransitionTime (0.3), the six graph handles, mVersion
//
// Reading a graph (operation 74) takes every version: before version 4 the geometry has the
// graph's own dimension count; dampening constants are padded to the dimension count with
// 6.0, 2.0, 2.0; writing always stores version 4. A graph whose counts cannot be used is
// refused with a console line instead of being read on: more than 3 dimensions, parameters
// or dampening constants beyond 3, entries beyond kMaxEntries, correspondence points beyond
// kMaxCorrespondencePoints in an entry, an entry with fewer correspondence points than the
// first (time warping reads them by the first entry's indices), or a geometry that does not
// read whole.
#include <cstdint>

#include "animation/procedural/AnimOrChore.h"
#include "containers/DCArray.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class HandleObjectInfo;

// Bits of CorrespondencePoint::mFlags. The ease letters A to F are the ease kinds 1 to 6.
enum CorrespondencePointFlags : uint32_t {
    eCorrespondenceLeftFootDown = 0x2,
    eCorrespondenceRightFootDown = 0x4,
    eCorrespondenceForceEnd = 0x8,
};

class CorrespondencePoint {
public:
    // The four masks of ease kind `kind` (1..6) in the order Ease Out Start, Ease Out End,
    // Ease In Start, Ease In End; all 0 for another kind.
    static void GetEaseMasks(int32_t kind, uint32_t (&masks)[4]);
    // The flag names and values in table order (27 of them).
    static const char* const* GetFlagNames(int32_t* pOutCount);
    static const uint32_t* GetFlagValues();

    int32_t mFlags = 0;
    float mfTime = 0.0f;
    String mComment;
};

class BlendEntry {
public:
    Vector3 mParameterValues;
    AnimOrChore mAnimOrChore;
    float mfAnimOrChoreLength = 0.0f;
    String mComment;
    DCArray<CorrespondencePoint> mCorrespondencePoints;
};

class BlendGraph {
public:
    static constexpr int32_t kCurrentVersion = 4;
    static constexpr int32_t kMaxDimensions = 3;
    // Counts beyond these are refused when a graph is read (a damaged file must not make the
    // reader allocate what the stream cannot hold).
    static constexpr int32_t kMaxEntries = 4096;
    static constexpr int32_t kMaxCorrespondencePoints = 4096;

    class EnumBlendGraphType : public EnumBase {
    public:
        enum : int32_t { eBlendgraph_Looping = 0, eBlendgraph_NonLooping = 1 };
        int32_t mVal = eBlendgraph_Looping;
    };

    BlendGraph() = default;
    BlendGraph(const BlendGraph& other);
    BlendGraph& operator=(const BlendGraph&) = delete;
    // Deletes the geometry by its dimension count, drops the own handle, then the entries.
    ~BlendGraph();

    // Keeps a reference to the handle's record as the graph's own (the previous one goes).
    void SetOwnHandle(const HandleBase& handle);
    HandleObjectInfo* GetOwnHandleInfo() const { return mhOwn.GetHandleObjectInfo(); }
    // The geometry: a KeyframedValue<int>*, DelaunayTriangleSet* or TetrahedralMeshData* by
    // mNumGeometryDimensions (1, 2, 3); null when there is none.
    void* GetGeometry() const { return mpGeometry; }
    // Takes `geometry` (of the kind `dimensions` names) in place of the current one.
    void SetGeometry(int32_t dimensions, void* geometry);
    // Pads mDampeningConstants to the dimension count (at most 3): 6.0, then 2.0, 2.0.
    void PadDampeningConstants();
    // Whether every count is within the limits above (the reader refuses the graph if not).
    bool HasUsableCounts() const;

    int32_t mNumDimensions = 0;
    int32_t mNumGeometryDimensions = 0;
    int32_t mVersion = 0;
    DCArray<Symbol> mParameters;
    DCArray<float> mDampeningConstants;
    DCArray<BlendEntry> mEntries;
    EnumBlendGraphType mBlendGraphType;
    bool mDampen = false;
    float mfTimeScale = 1.0f;
    String mComment;

private:
    void DeleteGeometry();

    void* mpGeometry = nullptr;
    HandleBase mhOwn;
};

class BlendGraphManager {
public:
    BlendGraphManager() = default;
    BlendGraphManager(const BlendGraphManager& other);
    BlendGraphManager& operator=(const BlendGraphManager&) = delete;

    void SetOwnHandle(const HandleBase& handle) { mhOwn.SetObject(handle.GetHandleObjectInfo()); }
    HandleObjectInfo* GetOwnHandleInfo() const { return mhOwn.GetHandleObjectInfo(); }

    int32_t mVersion = 0;
    float mfTransitionTime = 0.3f;
    Handle<BlendGraph> mhFreewalkStartGraph;
    Handle<BlendGraph> mhFreewalkLoopGraph;
    Handle<BlendGraph> mhFreewalkStopGraph;
    Handle<BlendGraph> mhChoredMovementStartGraph;
    Handle<BlendGraph> mhChoredMovementLoopGraph;
    Handle<BlendGraph> mhChoredMovementStopGraph;

private:
    HandleBase mhOwn;
};

KV_META_CLASS_NAME(CorrespondencePoint)
KV_META_CLASS_NAME(BlendEntry)
KV_META_CLASS_NAME(BlendGraph)
KV_META_CLASS_NAME(BlendGraph::EnumBlendGraphType)
KV_META_CLASS_NAME(BlendGraphManager)
KV_META_DECLARE_TYPE(CorrespondencePoint)
KV_META_DECLARE_TYPE(BlendEntry)
KV_META_DECLARE_TYPE(BlendGraph)
KV_META_DECLARE_TYPE(BlendGraph::EnumBlendGraphType)
KV_META_DECLARE_TYPE(BlendGraphManager)
