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

    LinkedList<PathBase> mSegments;        // start to end
    std::vector<PathBase*> mSegmentArray;  // end to start
    Set<int> mWalkBoxTris;
    Handle<WalkBoxes> mhWalkBoxes;

    friend int WalkPathSerialize(void*, MetaClassDescription*, MetaMemberRecord*, void*);
};

KV_META_CLASS_NAME(WalkPath)
KV_META_DECLARE_TYPE(WalkPath)
