/*
 * Builds short walk paths by hand and checks their lengths, points, directions, copies, edits and
 * stored bytes. A path keeps its segments in a list from start to end and in an array from end to
 * start; point i is the start of segment i, and the last segment's end is the final point. Helpers
 * build segments on the heap and hand them to a path. The edit tests compare through ExpectPoints,
 * which also checks that list and array agree. The last test compares a written path with
 * hand-made bytes, then reads those bytes back, both whole and damaged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "meta/reflection/values/CoreValueTypes.h"
#include "scene/walk/WalkPath.h"
#include "scene/walk/WalkBoxesTestSupport.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace walk_path_test {

using namespace layouttest;
using walktest::ExpectNear;

namespace {

// The raw pointer is handed to a path by the callers, and they do not delete it afterwards. The
// default tri of -1 stands for no triangle.
PathSegment* Straight(const Vector3& start, const Vector3& end, int32_t tri = -1) {
    PathSegment* segment = new PathSegment();
    segment->SetStart(start);
    segment->SetEnd(end);
    segment->SetTri(tri);
    return segment;
}

// The path (0,0,0) -> (3,0,0) -> (3,0,4) -> (3,0,5), its segments on triangles 4, 2 and 4.
void MakeThreeSegments(WalkPath& path) {
    // AddSegmentFront puts a segment before the current head, so the path is built from its last
    // segment backwards. Triangle 4 is used twice on purpose, to show that the path's set of
    // triangles holds it once.
    path.AddSegmentFront(Straight({3, 0, 4}, {3, 0, 5}, 4));
    path.AddSegmentFront(Straight({3, 0, 0}, {3, 0, 4}, 2));
    path.AddSegmentFront(Straight({0, 0, 0}, {3, 0, 0}, 4));
}

// Both ends get the same direction, so a test that later changes one end can tell it from the
// other.
HermiteCurvePathSegment* Curve(const Vector3& start, const Vector3& end, const Vector3& dir) {
    HermiteCurvePathSegment* segment = new HermiteCurvePathSegment();
    segment->SetStart(start);
    segment->SetEnd(end);
    segment->SetStartDir(dir);
    segment->SetEndDir(dir);
    return segment;
}

// Points 0 to n, after checking that the array still mirrors the list.
std::vector<Vector3> Points(const WalkPath& path) {
    EXPECT_EQ(path.GetSegmentArray().size(), size_t(path.GetSegmentCount()));
    // For an index below the segment count, the segment at point i is segment i itself, so the two
    // lookups must return the same pointer.
    for (int i = 0; i < path.GetSegmentCount(); ++i)
        EXPECT_EQ(path.GetSegment(i), path.GetSegmentAtPoint(i)) << i;
    std::vector<Vector3> points;
    // There is one point more than there are segments (3 segments give points 0 to 3), except that
    // an empty path has no points.
    for (int i = 0; i < path.GetPointCount(); ++i)
        points.push_back(path.GetPoint(i));
    return points;
}

void ExpectPoints(const WalkPath& path, const std::vector<Vector3>& expected) {
    const std::vector<Vector3> points = Points(path);
    // A failed ASSERT leaves only this helper, which keeps the loop below within both vectors; the
    // calling test runs on.
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i)
        ExpectNear(points[i], expected[i]);
}

// Only the test of stored bytes needs the serializers registered; the other tests work in memory
// and use plain TEST.
class WalkPathLayout : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterIntrinsicSerialize(); }
};

}  // namespace

TEST(WalkPath, LengthAndPositions) {
    WalkPath path;
    // An empty path still answers: its length is 0 and a position along it is the default vector.
    EXPECT_EQ(path.GetLength(), 0.0f);
    ExpectNear(path.GetPosAtDistance(1.0f), Vector3());
    EXPECT_EQ(path.GetPointCount(), 0);

    MakeThreeSegments(path);
    EXPECT_EQ(path.GetSegmentCount(), 3);
    // The segments measure 3, 4 and 1, which add up to 8.
    EXPECT_FLOAT_EQ(path.GetLength(), 8.0f);
    struct Case {
        float mDistance;
        Vector3 mPoint;
    };
    // Distances outside 0 to 8 are clamped to the ends of the path. Distance 5 uses up the 3 units
    // of the first segment and goes 2 into the second, which gives (3, 0, 2).
    const Case cases[] = {{-1, {0, 0, 0}}, {0, {0, 0, 0}}, {2, {2, 0, 0}}, {3, {3, 0, 0}},
                          {5, {3, 0, 2}},  {8, {3, 0, 5}}, {20, {3, 0, 5}}};
    for (const Case& c : cases)
        ExpectNear(path.GetPosAtDistance(c.mDistance), c.mPoint);

    // The list runs from start to end, the array from end to start.
    EXPECT_EQ(path.GetHead()->GetStart(), Vector3(0, 0, 0));
    EXPECT_EQ(path.GetTail()->GetEnd(), Vector3(3, 0, 5));
    ASSERT_EQ(path.GetSegmentArray().size(), 3u);
    // Since the array is reversed, segment i sits at index count - 1 - i: segment 0, the head, is
    // array element 2 here.
    EXPECT_EQ(path.GetSegmentArray()[0], path.GetTail());
    EXPECT_EQ(path.GetSegment(0), path.GetHead());
    // The triangles, each once.
    EXPECT_EQ(path.GetWalkBoxTris().size(), 2u);
    EXPECT_TRUE(path.GetWalkBoxTris().contains(2));
    EXPECT_TRUE(path.GetWalkBoxTris().contains(4));

    EXPECT_EQ(path.GetPointCount(), 4);
    ExpectNear(path.GetPoint(1), Vector3(3, 0, 0));
    ExpectNear(path.GetPoint(3), Vector3(3, 0, 5));
    ExpectNear(path.GetPoint(4), path.GetTail()->GetStart());  // past the end: the last segment's start
    // The first two segments add up to 3 + 4 = 7. A negative count adds up nothing.
    EXPECT_FLOAT_EQ(path.GetLengthOfFirst(2), 7.0f);
    EXPECT_FLOAT_EQ(path.GetLengthOfFirst(-1), 0.0f);
    // A point index past the end falls back to the last segment instead of returning null.
    EXPECT_EQ(path.GetSegmentAtPoint(5), path.GetTail());

    // The requested end may miss the real one by a small distance: a gap of 0.005 still counts as
    // reached, a gap of 0.02 does not.
    path.SetRequestedEnds({0, 0, 0}, {3, 0, 5.005f});
    path.SetEnds({0, 0, 0}, {3, 0, 5});
    EXPECT_TRUE(path.ReachesDestination());
    path.SetRequestedEnds({0, 0, 0}, {3, 0, 5.02f});
    EXPECT_FALSE(path.ReachesDestination());

    // Clearing must empty the list, the triangle set and the array together, since lookups use all
    // three.
    path.Clear();
    EXPECT_EQ(path.GetSegmentCount(), 0);
    EXPECT_TRUE(path.GetWalkBoxTris().empty());
    EXPECT_TRUE(path.GetSegmentArray().empty());
}

TEST(WalkPath, CopiesCloneTheSegments) {
    WalkPath source;
    MakeThreeSegments(source);
    // A segment of another class goes in front, so the copy can be checked for keeping the
    // concrete class. Its directions equal its chord (2, 0, 0), which makes the curve a straight
    // line.
    HermiteCurvePathSegment* curve = new HermiteCurvePathSegment();
    curve->SetStart({-2, 0, 0});
    curve->SetEnd({0, 0, 0});
    curve->SetStartDir({2, 0, 0});
    curve->SetEndDir({2, 0, 0});
    source.AddSegmentFront(curve);
    source.mName = "walk";
    source.SetEnds({-2, 0, 0}, {3, 0, 5});

    WalkPath copy(source);
    ASSERT_EQ(copy.GetSegmentCount(), 4);
    EXPECT_EQ(copy.mName, String("walk"));
    EXPECT_EQ(copy.mPathEnd, Vector3(3, 0, 5));
    // The copy must own segments of its own; with shared ones, an edit to one path would show up
    // in the other.
    EXPECT_NE(copy.GetHead(), source.GetHead());
    EXPECT_EQ(copy.GetHead()->GetMetaClassDescription(), GetTypeDescription<HermiteCurvePathSegment>());
    EXPECT_FLOAT_EQ(copy.GetLength(), source.GetLength());
    EXPECT_EQ(copy.GetWalkBoxTris().size(), 2u);
    EXPECT_EQ(copy.GetSegment(3), copy.GetTail());

    // Moves the end of the copy's tail from z = 5 to z = 9; the source's tail must stay at 5.
    copy.GetTail()->SetEnd({3, 0, 9});
    EXPECT_EQ(source.GetTail()->GetEnd(), Vector3(3, 0, 5));

    WalkPath assigned;
    // The target already holds a segment, so a count of 4 and not 5 afterwards shows that
    // assignment replaces the old content.
    assigned.AddSegmentFront(Straight({0, 0, 0}, {1, 0, 0}));
    assigned = source;
    EXPECT_EQ(assigned.GetSegmentCount(), 4);
    EXPECT_FLOAT_EQ(assigned.GetLength(), source.GetLength());
}

TEST(WalkPathEditing, SettingPointsAndDirections) {
    WalkPath path;
    ExpectNear(path.GetPointDir(0), Vector3());
    path.SetPoint(0, {1, 1, 1});  // nothing to move
    EXPECT_EQ(path.GetSegmentCount(), 0);

    MakeThreeSegments(path);
    // A straight segment's direction is its whole chord, not a unit vector. At an inner point the
    // segment that starts there counts: point 1 gives (0, 0, 4), not the (3, 0, 0) of the segment
    // arriving. The last point uses the last segment.
    ExpectNear(path.GetPointDir(0), Vector3(3, 0, 0));
    ExpectNear(path.GetPointDir(1), Vector3(0, 0, 4));
    ExpectNear(path.GetPointDir(3), Vector3(0, 0, 1));

    // An inner point is the end of one segment and the start of the next, so both must move or the
    // path would tear open.
    path.SetPoint(1, {3, 0, 1});
    path.SetPoint(0, {-1, 0, 0});
    path.SetPoint(3, {3, 0, 6});
    // The valid points are 0 to 3; indices 4 and -1 change nothing.
    path.SetPoint(4, {9, 9, 9});
    path.SetPoint(-1, {9, 9, 9});
    ExpectPoints(path, {{-1, 0, 0}, {3, 0, 1}, {3, 0, 4}, {3, 0, 6}});
    // The first segment now runs from (-1, 0, 0) to (3, 0, 1), a chord of (4, 0, 1) and so
    // sqrt(17) long. The other two measure 3 and 2.
    EXPECT_FLOAT_EQ(path.GetLength(), std::sqrt(17.0f) + 3.0f + 2.0f);
    ExpectNear(path.mPathStart, Vector3(-1, 0, 0));
    // Moving points also refreshes the path's end directions, here to the chord of the changed
    // first segment.
    ExpectNear(path.mPathStartDir, Vector3(4, 0, 1));
    ExpectNear(path.mPathEnd, Vector3(3, 0, 6));
    ExpectNear(path.mPathEndDir, Vector3(0, 0, 2));

    WalkPath curves;
    curves.AddSegmentFront(Curve({2, 0, 0}, {2, 0, 2}, {0, 0, 2}));
    curves.AddSegmentFront(Curve({0, 0, 0}, {2, 0, 0}, {2, 0, 0}));
    curves.SetPointDir(1, {1, 0, 1});
    curves.SetPointDir(0, {0, 0, 5});
    curves.SetPointDir(2, {7, 0, 0});
    curves.SetPointDir(3, {9, 9, 9});
    // Setting the direction of an inner point writes to both curves that meet there, the end of
    // the first and the start of the second, so the path stays smooth.
    ExpectNear(curves.GetHead()->GetEndDir(), Vector3(1, 0, 1));
    ExpectNear(curves.GetPointDir(1), Vector3(1, 0, 1));
    ExpectNear(curves.GetPointDir(0), Vector3(0, 0, 5));
    ExpectNear(curves.GetPointDir(2), Vector3(7, 0, 0));
    ExpectNear(curves.mPathStartDir, Vector3(0, 0, 5));
    ExpectNear(curves.mPathEndDir, Vector3(7, 0, 0));
}

TEST(WalkPathEditing, RemovingPoints) {
    // Removing an end point shortens the path and moves its start or end. Removing an inner point
    // joins its neighbours: without point 1 the path goes straight from (0, 0, 0) to (3, 0, 4),
    // and its length is 5 + 1 = 6. Indices 4 and -1 leave it as it was.
    struct Case {
        int mIndex;
        std::vector<Vector3> mPoints;
        Vector3 mStart;
        Vector3 mEnd;
    };
    const Case cases[] = {
        {0, {{3, 0, 0}, {3, 0, 4}, {3, 0, 5}}, {3, 0, 0}, {3, 0, 5}},
        {1, {{0, 0, 0}, {3, 0, 4}, {3, 0, 5}}, {0, 0, 0}, {3, 0, 5}},
        {2, {{0, 0, 0}, {3, 0, 0}, {3, 0, 5}}, {0, 0, 0}, {3, 0, 5}},
        {3, {{0, 0, 0}, {3, 0, 0}, {3, 0, 4}}, {0, 0, 0}, {3, 0, 4}},
        {4, {{0, 0, 0}, {3, 0, 0}, {3, 0, 4}, {3, 0, 5}}, {0, 0, 0}, {3, 0, 5}},
        {-1, {{0, 0, 0}, {3, 0, 0}, {3, 0, 4}, {3, 0, 5}}, {0, 0, 0}, {3, 0, 5}},
    };
    for (const Case& c : cases) {
        // Adds the removed index to failure messages, including those raised inside ExpectPoints.
        SCOPED_TRACE(c.mIndex);
        WalkPath path;
        MakeThreeSegments(path);
        // Gives the path known ends, so the cases that remove nothing can show that the ends stay.
        path.SetEnds({0, 0, 0}, {3, 0, 5});
        path.RemovePoint(c.mIndex);
        ExpectPoints(path, c.mPoints);
        ExpectNear(path.mPathStart, c.mStart);
        ExpectNear(path.mPathEnd, c.mEnd);
        float length = 0;
        for (size_t i = 1; i < c.mPoints.size(); ++i)
            length += (c.mPoints[i] - c.mPoints[i - 1]).Length();
        EXPECT_FLOAT_EQ(path.GetLength(), length);
    }

    // The last segment gone: the empty path ends where that segment started.
    WalkPath single;
    single.AddSegmentFront(Straight({1, 0, 0}, {2, 0, 0}));
    single.RemovePoint(1);
    EXPECT_EQ(single.GetSegmentCount(), 0);
    EXPECT_TRUE(single.GetSegmentArray().empty());
    ExpectNear(single.mPathEnd, Vector3(1, 0, 0));
}

TEST(WalkPathEditing, InsertingPoints) {
    WalkPath path;
    // A path consists of segments, so a single point is stored as a tiny one whose end lies
    // 0.000001 away on each axis. The next insert moves that end instead of adding a segment.
    path.InsertPoint(0, {1, 0, 1}, Vector3(), 0);
    ExpectPoints(path, {{1, 0, 1}, {1.000001f, 0.000001f, 1.000001f}});
    ExpectNear(path.mPathStart, Vector3(1, 0, 1));
    // A path of one point gets its end, wherever the point is asked for.
    path.InsertPoint(5, {4, 0, 1}, Vector3(), 0);
    ExpectPoints(path, {{1, 0, 1}, {4, 0, 1}});
    ExpectNear(path.mPathEnd, Vector3(4, 0, 1));

    // Splitting the one segment: the new curve runs on from the new point.
    path.InsertPoint(1, {2, 0, 2}, Vector3(), WalkPath::kCurveSegment);
    ExpectPoints(path, {{1, 0, 1}, {2, 0, 2}, {4, 0, 1}});
    EXPECT_EQ(path.GetTail()->GetMetaClassDescription(), GetTypeDescription<HermiteCurvePathSegment>());
    ExpectNear(path.GetPointDir(1), Vector3(1.5f, 0, 0));  // half the chord between its neighbours
    ExpectNear(path.GetPointDir(2), Vector3(3, 0, 0));     // the split segment's end direction

    // This direction is long enough to be used as given: the path's start direction becomes (0, 0,
    // 1) and not the new segment's chord (1, 0, 1).
    path.InsertPoint(0, {0, 0, 0}, {0, 0, 1}, 0);
    path.InsertPoint(99, {5, 0, 0}, {0, 0.00009f, 0}, 0);  // too short a direction: derived
    ExpectPoints(path, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {4, 0, 1}, {5, 0, 0}});
    ExpectNear(path.mPathStart, Vector3(0, 0, 0));
    ExpectNear(path.mPathStartDir, Vector3(0, 0, 1));
    ExpectNear(path.mPathEnd, Vector3(5, 0, 0));
    // The derived direction is the last chord, (5, 0, 0) - (4, 0, 1).
    ExpectNear(path.mPathEndDir, Vector3(1, 0, -1));

    // Only kCurveSegment makes a curve; kinds 0 and 1 both make a straight segment.
    for (int kind : {0, 1, WalkPath::kCurveSegment}) {
        PathBase* segment = WalkPath::NewSegment(kind);
        EXPECT_EQ(segment->GetMetaClassDescription(), kind == WalkPath::kCurveSegment
                                                          ? GetTypeDescription<HermiteCurvePathSegment>()
                                                          : GetTypeDescription<PathSegment>());
        // This segment was not added to a path, so the test has to delete it.
        delete segment;
    }
}

// Bytes written by hand: the name in its block, the segment count, then per segment the
// 64-bit name CRC of its type and its members (the empty base class in a block of its own).
TEST_F(WalkPathLayout, StoredPathsReadBack) {
    const uint64_t straightType = Symbol("PathSegment").GetCRC();
    const uint64_t curveType = Symbol("HermiteCurvePathSegment").GetCRC();
    // Stored paths identify a segment's class by this number alone, so a change in the name hash
    // would make them unreadable.
    EXPECT_EQ(straightType, 0xb76962276766ea0aull);
    ByteWriter out;
    // A block size counts its own 4 bytes: 4 for the size, 4 for the string length and 2
    // characters make 10. An empty block, such as the base class below, therefore has size 4.
    out.I32(4 + 4 + 2).Str("ab").I32(2);
    out.U64(straightType).I32(4);                                    // base class block
    out.F32(0).F32(0).F32(0).F32(3).F32(0).F32(4).U32(7).U32(8);      // mStart, mEnd, node ids
    out.U64(curveType).I32(4);
    out.F32(3).F32(0).F32(4).F32(3).F32(0).F32(6);                   // mStart, mEnd
    out.F32(0).F32(0).F32(1).F32(0).F32(0).F32(1);                   // mStartDir, mEndDir
    out.U32(0).U32(9);
    const Bytes main = out.Get();

    WalkPath path;
    path.mName = "ab";
    PathSegment* straight = Straight({0, 0, 0}, {3, 0, 4});
    straight->mStartNodeId = 7;
    straight->mEndNodeId = 8;
    path.AddSegmentFront(straight);
    HermiteCurvePathSegment* curve = new HermiteCurvePathSegment();
    curve->SetStart({3, 0, 4});
    curve->SetEnd({3, 0, 6});
    curve->SetStartDir({0, 0, 1});
    curve->SetEndDir({0, 0, 1});
    curve->mEndNodeId = 9;
    path.AddSegmentBack(curve);
    // Brings the array back in step with the list after a segment was added at the tail.
    path.RebuildSegmentArray();
    const StreamImage image = WriteImage(path);
    // Comparing the written bytes with the hand-made ones pins the format itself; a round trip
    // alone would miss a change made to both writer and reader.
    EXPECT_EQ(image.mMain, main);

    WalkPath read;
    read.mPathStart = Vector3(99, 99, 99);  // replaced from the segments
    ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    EXPECT_EQ(read.mName, String("ab"));
    ASSERT_EQ(read.GetSegmentCount(), 2);
    EXPECT_EQ(read.GetHead()->GetMetaClassDescription(), GetTypeDescription<PathSegment>());
    EXPECT_EQ(static_cast<PathSegment*>(read.GetHead())->mEndNodeId, 8u);
    // The bytes hold no length, so it must come from the end points: a chord of (3, 0, 4) is 5
    // long.
    EXPECT_FLOAT_EQ(read.GetHead()->GetLength(), 5.0f);  // recomputed when read
    EXPECT_EQ(read.GetTail()->GetMetaClassDescription(), GetTypeDescription<HermiteCurvePathSegment>());
    EXPECT_NEAR(read.GetTail()->GetLength(), 2.0f, 1e-4f);
    EXPECT_EQ(read.mPathStart, Vector3(0, 0, 0));
    EXPECT_EQ(read.mPathEnd, Vector3(3, 0, 6));
    EXPECT_EQ(read.mPathStartDir, Vector3(3, 0, 4));
    EXPECT_EQ(read.mPathEndDir, Vector3(0, 0, 1));
    EXPECT_EQ(read.GetSegment(1), read.GetTail());

    { // A segment type nobody knows: the read stops there; the segments before it stay.
        Bytes bad = main;
        const uint64_t unknown = Symbol("NoSuchSegment").GetCRC();
        std::memcpy(bad.data() + 14 + 40, &unknown, 8);
        ConsoleCapture console;
        WalkPath partial;
        EXPECT_EQ(ReadBytes(partial, image.With(bad)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("no path segment type named"));
        // The segment that was read before the failure stays, and the path's end is taken from it.
        EXPECT_EQ(partial.GetSegmentCount(), 1);
        EXPECT_EQ(partial.mPathEnd, Vector3(3, 0, 4));
    }
    { // A type that is not a path segment is refused the same way.
        Bytes bad = main;
        const uint64_t vector = GetTypeDescription<Vector3>()->GetTypeNameSymbol().GetCRC();
        // The first segment's type starts at byte 14, after the 10-byte name block and the 4-byte
        // count. Vector3 is a registered type, so finding a description is not enough to be
        // accepted as a segment.
        std::memcpy(bad.data() + 14, &vector, 8);
        ConsoleCapture console;
        WalkPath none;
        EXPECT_EQ(ReadBytes(none, image.With(bad)), eMetaOp_Fail);
        EXPECT_EQ(none.GetSegmentCount(), 0);
    }
    { // Cut short inside the second segment.
        ConsoleCapture console;
        WalkPath cut;
        // The last 8 bytes are the curve's two node ids, so the cut falls after its positions and
        // directions. The half-read curve must still be left out of the path.
        EXPECT_EQ(ReadBytes(cut, image.Truncated(main.size() - 6)), eMetaOp_Fail);
        EXPECT_EQ(cut.GetSegmentCount(), 1);
    }
}

}  // namespace walk_path_test
