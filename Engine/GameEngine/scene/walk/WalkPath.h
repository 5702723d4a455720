#pragma once
// WalkPath: a named route of path segments in order from start to end. The walk-box path
// search fills one; the path mover walks it by distance; chores keep named walk paths. The
// path owns its segments and deletes them when cleared or destroyed.
//
// Stored layout: mName (the one member), then the operation's own part: the segment count
// (int32) and per segment the Symbol of its type name followed by the segment through its
// type's operation 74. Reading links the segments in order and takes the path's ends and end
// directions from the first and last segment. A segment of a type no description answers to
// ends the read with a message: the segments read before it stay linked and the count is
// theirs.
#include <cstdint>
#include <vector>

#include "containers/LinkedList.h"
#include "containers/Set.h"
#include "core/text/String.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "scene/walk/PathSegment.h"

class WalkBoxes;

class WalkPath {
public:
    WalkPath();
    // Copies clone every segment, so changing the copy's segments leaves the source alone.
    WalkPath(const WalkPath& other);
    WalkPath& operator=(const WalkPath& other);
    ~WalkPath();

    // Deletes every segment and empties the triangle set.
    void Clear();
    // Links `segment` before all others and records its walk-box triangle. Null is ignored.
    void AddSegmentFront(PathBase* segment);
    // Records a walk-box triangle the path passes through without a segment of its own (one
    // left out for having no length); a negative index is ignored.
    void AddWalkBoxTri(int32_t tri) {
        if (tri >= 0)
            mWalkBoxTris.insert(tri);
    }
    // Links `segment` after all others (the array is not refreshed; see RebuildSegmentArray).
    void AddSegmentBack(PathBase* segment);
    // A copy of `segment`: a curve for a curve, a straight segment for a straight one; null
    // for anything else.
    static PathBase* CloneSegment(const PathBase& segment);

    float GetLength() const;
    // The point `distance` along the path: the start of the first segment for a negative
    // distance, the end of the last past the end, the zero vector for an empty path.
    Vector3 GetPosAtDistance(float distance) const;
    // The sum of the lengths of the first `count` segments.
    float GetLengthOfFirst(int count) const;
    float GetStraightDistance() const { return (mPathEnd - mPathStart).Length(); }
    // Points 0 to n of a path of n segments: the segments' starts, then the last one's end (an
    // index past n answers the last segment's start).
    int GetPointCount() const { return mSegments.mCount == 0 ? 0 : mSegments.mCount + 1; }
    Vector3 GetPoint(int index) const;
    // The segment that starts at point `index`; the last segment from n - 1 on.
    PathBase* GetSegmentAtPoint(int index) const;

    // ---- Point editing (authoring tools; the engine itself never calls them) ---------------
    // A segment kind: kCurveSegment makes a HermiteCurvePathSegment, any other a PathSegment.
    static constexpr int kCurveSegment = 2;
    // The direction at point `index`, as GetPoint picks the point.
    Vector3 GetPointDir(int index) const;
    // Moves point `index` (0 to n; another index does nothing): the segments that meet there
    // follow, and the path's start or end with its direction when it is one of those.
    void SetPoint(int index, const Vector3& point);
    // The same for the direction at point `index`.
    void SetPointDir(int index, const Vector3& direction);
    // Removes point `index` (0 to n; another index does nothing) and one segment with it: the
    // first or last at the ends, else the one starting there, whose end the one before takes.
    void RemovePoint(int index);
    // Makes `point` point `index` (clamped to 0 to n + 1) with a new segment of `kind`: before
    // the start, after the end, or splitting the segment that ran through that place. A
    // direction shorter than 1e-4 counts as none: half the chord between the neighbouring
    // points is taken (at an end, the new segment's chord). An empty path gets a segment from
    // the point to the point plus 1e-6 on each axis; a path of one such point gets its end.
    void InsertPoint(int index, const Vector3& point, const Vector3& direction, int kind);
    // A new, unlinked segment of `kind`, owned by the caller.
    static PathBase* NewSegment(int kind);

    void SetRequestedEnds(const Vector3& start, const Vector3& end) {
        mRequestedStart = start;
        mRequestedEnd = end;
    }
    void SetEnds(const Vector3& start, const Vector3& end) {
        mPathStart = start;
        mPathEnd = end;
    }
    void SetWalkBoxes(const Handle<WalkBoxes>& boxes) { mhWalkBoxes = boxes; }
    const Handle<WalkBoxes>& GetWalkBoxes() const { return mhWalkBoxes; }
    // Whether the path ends within 0.01 of the end asked for.
    bool ReachesDestination() const { return (mRequestedEnd - mPathEnd).Length() < 0.01f; }

    int32_t GetSegmentCount() const { return mSegments.mCount; }
    PathBase* GetHead() const { return mSegments.mpHead; }
    PathBase* GetTail() const { return mSegments.mpTail; }
    // Segment i counted from the start, through the array (which runs from the end).
    PathBase* GetSegment(int index) const { return mSegmentArray[mSegmentArray.size() - 1 - index]; }
    const std::vector<PathBase*>& GetSegmentArray() const { return mSegmentArray; }
    // Refills the array from the list, last segment first.
    void RebuildSegmentArray();

    Set<int>::iterator BeginWalkBoxTris() const { return mWalkBoxTris.begin(); }
    Set<int>::iterator EndWalkBoxTris() const { return mWalkBoxTris.end(); }
    const Set<int>& GetWalkBoxTris() const { return mWalkBoxTris; }

    Vector3 mRequestedStart;
    Vector3 mRequestedEnd;
    Vector3 mPathStart;
    Vector3 mPathEnd;
    Vector3 mPathStartDir;
    Vector3 mPathEndDir;
    String mName;

private:
    void CopySegments(const WalkPath& other);
    // mPathStart, mPathEnd and their directions from the first and last segment.
    void RefreshEnds();
    // InsertPoint on a path of at least one real segment; `index` is clamped.
    void InsertPointBetween(int index, const Vector3& point, const Vector3& direction, int kind);

    LinkedList<PathBase> mSegments;        // start to end
    std::vector<PathBase*> mSegmentArray;  // end to start
    Set<int> mWalkBoxTris;
    Handle<WalkBoxes> mhWalkBoxes;

    friend int WalkPathSerialize(void*, MetaClassDescription*, MetaMemberRecord*, void*);
};

KV_META_CLASS_NAME(WalkPath)
KV_META_DECLARE_TYPE(WalkPath)
