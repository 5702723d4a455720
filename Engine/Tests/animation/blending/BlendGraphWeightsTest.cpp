// A blend graph instance's weights over one, two and three parameters, its dampening, and its time
// warping across entries: reference values worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "animation/blending/BlendGraphInst.h"
#include "animation/blending/BlendGraphManagerInst.h"
#include "animation/blending/DelaunayTriangleSet.h"
#include "animation/mixers/MixerTestSupport.h"
#include "animation/values/KeyframedValue.h"
#include "scene/lighting/LightProbeData.h"
#include "support/engine/ConsoleCapture.h"

namespace blend_graph_weights_test {

namespace {

class BlendGraphWeights : public MixerFixture {
protected:
    // A graph of `dimensions` whose entries have the sorted point times given (length 2
    // each), played by an instance whose entries have active controllers.
    void Build(int32_t dimensions, const std::vector<std::vector<float>>& points, bool looping = true) {
        mGraph.mNumDimensions = dimensions;
        mGraph.mNumGeometryDimensions = dimensions;
        mGraph.mBlendGraphType.mVal = looping ? BlendGraph::EnumBlendGraphType::eBlendgraph_Looping
                                              : BlendGraph::EnumBlendGraphType::eBlendgraph_NonLooping;
        for (const std::vector<float>& times : points) {
            BlendEntry* entry = mGraph.mEntries.AddElement();
            entry->mfAnimOrChoreLength = 2.0f;
            for (float time : times) {
                CorrespondencePoint* point = entry->mCorrespondencePoints.AddElement();
                point->mfTime = time;
            }
        }
        mInstance.mpGraph = &mGraph;
        for (int32_t i = 0; i < mGraph.mEntries.GetSize(); ++i) {
            auto* entry = new BlendEntryInst();
            entry->SortPoints(mGraph.mEntries[i]);
            entry->mpController = Controller(100000 - i, 0.0f);
            mOwned.emplace_back(entry);
            mInstance.mEntries.AddElement(Ptr<BlendEntryInst>(entry));
        }
        if (!mInstance.mEntries.IsEmpty())
            for (const CorrespondencePoint* point : mInstance.mEntries[0]->mSortedPoints)
                mInstance.mCorrespondencePoints.AddElement(*point);
    }
    // A 1-D geometry: keys at `positions`, entry i at key i.
    void Line(const std::vector<float>& positions) {
        auto* line = new KeyframedValue<int>();
        for (size_t i = 0; i < positions.size(); ++i)
            line->AddSample(positions[i], static_cast<int>(i), 0);
        mGraph.SetGeometry(1, line);
    }
    void TearDown() override {
        mInstance.mEntries.ClearElements();
        mOwned.clear();  // their controllers go with them
        MixerFixture::TearDown();
    }
    float Contribution(int32_t entry) const { return mInstance.mEntries[entry]->mpController->GetContribution(); }

    BlendGraph mGraph;
    BlendGraphInst mInstance;
    std::vector<std::unique_ptr<BlendEntryInst>> mOwned;
};

}  // namespace

TEST_F(BlendGraphWeights, OneParameterWeighsTheKeysAround) {
    Build(1, {{0, 1, 2}, {0, 1, 2}});
    Line({0.0f, 1.0f});
    struct Case {
        float x;
        float w0, w1;
        int32_t e0, e1, cell;
    };
    const Case cases[] = {
        {0.25f, 0.75f, 0.25f, 0, 1, 0},
        {-1.0f, 1.0f, 0.0f, 0, BlendGraphInst::kNoEntry, -1},
        {2.0f, 1.0f, 0.0f, 1, BlendGraphInst::kNoEntry, 2},
        {1.0f, 1.0f, 0.0f, 1, BlendGraphInst::kNoEntry, 2},
    };
    for (const Case& c : cases) {
        mInstance.ComputeWeights(0.0f, Vector3(c.x, 0, 0), false);
        EXPECT_FLOAT_EQ(mInstance.mWeights[0], c.w0) << c.x;
        EXPECT_FLOAT_EQ(mInstance.mWeights[1], c.w1) << c.x;
        EXPECT_EQ(mInstance.mWeightEntries[0], c.e0) << c.x;
        EXPECT_EQ(mInstance.mWeightEntries[1], c.e1) << c.x;
        EXPECT_EQ(mInstance.mCell, c.cell) << c.x;
    }
    // The weights reach the entry controllers when the instance advances.
    mInstance.ComputeWeights(0.0f, Vector3(0.25f, 0, 0), false);
    mInstance.Advance(0.0f, true, false);
    EXPECT_FLOAT_EQ(Contribution(0), 0.75f);
    EXPECT_FLOAT_EQ(Contribution(1), 0.25f);
}

TEST_F(BlendGraphWeights, DampeningSpringsTowardTheTarget) {
    Build(1, {{0, 1, 2}});
    Line({0.0f, 1.0f});
    mGraph.mDampeningConstants.AddElement(6.0f);
    const float dt = 1.0f / 30.0f;
    mInstance.ComputeWeights(dt, Vector3(1, 0, 0), true);
    const float v = (6.0f * 6.0f * dt) / (1.2f * 1.2f);
    EXPECT_NEAR(mInstance.mParamVelocity.x, v, 1e-5f);
    EXPECT_NEAR(mInstance.mParamVelocity.x, 0.8333333f, 1e-5f);
    EXPECT_NEAR(mInstance.mParamPos.x, v * dt, 1e-6f);
    // Undampened, the point jumps to the target.
    mInstance.ComputeWeights(dt, Vector3(0.5f, 0, 0), false);
    EXPECT_EQ(mInstance.mParamPos.x, 0.5f);
}

TEST_F(BlendGraphWeights, EntriesStayAlignedAtTheirCorrespondencePoints) {
    Build(1, {{0, 1, 2}, {0, 0.5f, 2}});
    Line({0.0f, 1.0f});
    mInstance.ComputeWeights(0.0f, Vector3(0.5f, 0, 0), false);
    mInstance.Advance(0.0f, true, false);
    ASSERT_EQ(mInstance.mCorrespondencePoints.GetSize(), 3);
    EXPECT_FLOAT_EQ(mInstance.mCorrespondencePoints[0].mfTime, 0.0f);
    EXPECT_FLOAT_EQ(mInstance.mCorrespondencePoints[1].mfTime, 0.75f);
    EXPECT_FLOAT_EQ(mInstance.mCorrespondencePoints[2].mfTime, 2.0f);
    mInstance.Advance(0.375f, true, false);
    EXPECT_FLOAT_EQ(mInstance.mBlendedTime, 0.375f);
    EXPECT_FLOAT_EQ(mInstance.mEntries[0]->mTime, 0.5f);
    EXPECT_FLOAT_EQ(mInstance.mEntries[1]->mTime, 0.25f);
    mInstance.SetEntryTimes();
    EXPECT_FLOAT_EQ(mInstance.mEntries[1]->mpController->GetTime(), 0.25f);
    // Past the middle point: (0.75 + 0.625 of the way to 2).
    mInstance.Advance(1.0f, true, false);
    EXPECT_FLOAT_EQ(mInstance.mEntries[0]->mTime, 1.0f + 0.5f);
    EXPECT_FLOAT_EQ(mInstance.mEntries[1]->mTime, 0.5f + 0.5f * 1.5f);
}

TEST_F(BlendGraphWeights, LoopingGraphsWrapByWholeMultiples) {
    Build(1, {{0, 1, 2}});
    Line({0.0f});
    mInstance.ComputeWeights(0.0f, Vector3(), false);
    mInstance.Advance(0.0f, true, false);  // the weights reach the entries
    mInstance.ComputeWeights(0.0f, Vector3(), false);  // the next frame: nothing changed
    mInstance.mBlendedTime = 1.5f;
    EXPECT_FALSE(mInstance.Advance(4.75f, true, false));
    EXPECT_FLOAT_EQ(mInstance.mBlendedTime, 6.25f - 6.0f);
}

TEST_F(BlendGraphWeights, NonLoopingGraphsStopAtTheirLastPoint) {
    Build(1, {{0, 1, 2}}, false);
    Line({0.0f});
    mInstance.ComputeWeights(0.0f, Vector3(), false);
    EXPECT_FALSE(mInstance.Advance(1.5f, false, false));
    EXPECT_TRUE(mInstance.Advance(1.5f, false, false));
    EXPECT_FLOAT_EQ(mInstance.mBlendedTime, 2.0f);
    EXPECT_FLOAT_EQ(mInstance.mEntries[0]->mTime, 2.0f);
}

TEST_F(BlendGraphWeights, AForceEndPointEndsTheGraphThere) {
    Build(1, {{0, 1, 2, 3}});
    mInstance.mCorrespondencePoints[1].mFlags = eCorrespondenceForceEnd;
    Line({0.0f});
    mInstance.ComputeWeights(0.0f, Vector3(), false);
    mInstance.Advance(1.25f, true, false);
    EXPECT_NE(mInstance.mFlags & BlendGraphInst::kEnded, 0);
    EXPECT_FLOAT_EQ(mInstance.mBlendedTime, 1.0f);
    mInstance.Advance(0.5f, true, false);  // time no longer moves
    EXPECT_FLOAT_EQ(mInstance.mBlendedTime, 1.0f);
}

TEST_F(BlendGraphWeights, ZeroLengthsKeepTheirTimes) {
    // A looping graph whose last point is at 0, and an entry of length 0, divide by nothing.
    Build(1, {{0}});
    mGraph.mEntries[0].mfAnimOrChoreLength = 0.0f;
    Line({0.0f});
    mInstance.ComputeWeights(0.0f, Vector3(), false);
    mInstance.Advance(0.5f, true, false);
    EXPECT_EQ(mInstance.mBlendedTime, 0.0f);
    mInstance.mEntries[0]->mTime = 0.75f;
    mInstance.SetEntryTimes();
    EXPECT_FLOAT_EQ(mInstance.mEntries[0]->mpController->GetTime(), 0.75f);
}

TEST_F(BlendGraphWeights, InvalidWeightsKeepTheLastValidSet) {
    Build(1, {{0, 1}, {0, 1}});
    Line({-INFINITY, 0.0f});  // a span without end: its fraction is not a number
    mInstance.ComputeWeights(0.0f, Vector3(1, 0, 0), false);
    ASSERT_EQ(mInstance.mWeightEntries[0], 1);
    mInstance.Advance(0.0f, true, false);
    mInstance.ComputeWeights(0.0f, Vector3(-1, 0, 0), false);
    EXPECT_EQ(mInstance.mWeightEntries[0], 1);
    EXPECT_EQ(mInstance.mWeights[0], 1.0f);
    EXPECT_FALSE(mInstance.mbCellChanged);
}

namespace {

// One inner triangle over points (0, 0), (1, 0), (0, 1), entries 0, 1, 2; its neighbours name
// no cell, so a walk that leaves it answers that neighbour.
DelaunayTriangleSet OneTriangle() {
    DelaunayTriangleSet set;
    set.mTriCount = 1;
    set.mVertexCount = 3;
    EXPECT_TRUE(set.mRaw.Allocate(set.GetRawSize()));
    const int32_t neighbours[3] = {-1, -2, -3};
    const uint16_t points[3] = {0, 1, 2};
    const float positions[6] = {0, 0, 1, 0, 0, 1};
    unsigned char* raw = set.mRaw.GetData();
    std::memcpy(raw, neighbours, 12);
    std::memcpy(raw + 12, points, 6);
    std::memcpy(raw + 20, positions, sizeof(positions));
    return set;
}

}  // namespace

TEST_F(BlendGraphWeights, TwoParametersWeighTheTriangleAround) {
    Build(2, {{0, 1}, {0, 1}, {0, 1}});
    auto* set = new DelaunayTriangleSet(OneTriangle());
    mGraph.SetGeometry(2, set);
    float weights[3];
    bool inside = false;
    EXPECT_EQ(set->FindTriangle(0.25f, 0.5f, weights, 7, &inside), 0);  // a start past the cells is cell 0
    EXPECT_TRUE(inside);
    EXPECT_FLOAT_EQ(weights[0], 0.25f);
    EXPECT_FLOAT_EQ(weights[1], 0.25f);
    EXPECT_FLOAT_EQ(weights[2], 0.5f);
    EXPECT_EQ(set->FindTriangle(2.0f, 2.0f, weights, 0, &inside), -1);  // out across edge 0: its neighbour

    mInstance.ComputeWeights(0.0f, Vector3(0.25f, 0.5f, 0), false);
    const float length = std::sqrt(0.25f * 0.25f * 2 + 0.25f);
    EXPECT_FLOAT_EQ(mInstance.mWeights[0], 0.25f / length);
    EXPECT_FLOAT_EQ(mInstance.mWeights[2], 0.5f / length);
    EXPECT_EQ(mInstance.mWeightEntries[2], 2);
    EXPECT_EQ(mInstance.mCell, 0);
    mInstance.Advance(0.0f, true, false);
    // Outside, the walk ends on a cell that does not exist: the weights stay.
    mInstance.ComputeWeights(0.0f, Vector3(2, 2, 0), false);
    EXPECT_FLOAT_EQ(mInstance.mWeights[2], 0.5f / length);
}

namespace {

// OneTriangle with hull cell 1 across its edge y = 0 (opposite point 2): over points 0, 1 and
// the marker, outward -y, with the hull rays of points 0 and 1 running along (-1, -1) and
// (1, -1). Point 2's ray and the hull's other neighbours lead nowhere.
DelaunayTriangleSet TriangleWithHullCell() {
    DelaunayTriangleSet set;
    set.mTriCount = 2;
    set.mVertexCount = 3;
    EXPECT_TRUE(set.mRaw.Allocate(set.GetRawSize()));
    const int32_t neighbours[2][3] = {{-1, -2, 1}, {-3, -4, 0}};
    const uint16_t points[2][3] = {{0, 1, 2}, {0, 1, 0xFFFF}};
    const float positions[6] = {0, 0, 1, 0, 0, 1};
    const float rays[6] = {-1, -1, 1, -1, 0, 1};
    unsigned char* raw = set.mRaw.GetData();
    for (int cell = 0; cell < 2; ++cell) {
        std::memcpy(raw + 20 * cell, neighbours[cell], 12);
        std::memcpy(raw + 20 * cell + 12, points[cell], 6);
    }
    std::memcpy(raw + 40, positions, sizeof(positions));
    std::memcpy(raw + 64, rays, sizeof(rays));
    return set;
}

}  // namespace

TEST_F(BlendGraphWeights, BeyondTheHullTheEdgeItFacesIsWeighed) {
    Build(2, {{0, 1}, {0, 1}, {0, 1}});
    auto* set = new DelaunayTriangleSet(TriangleWithHullCell());
    mGraph.SetGeometry(2, set);
    // (0.3, -1) lies between the hull rays, on the line that meets them at A (-1, -1) and
    // B (2, -1): point 0 weighs |p - B| / |A - B| = 1.7 / 3, point 1 the rest.
    float weights[3];
    bool inside = true;
    EXPECT_EQ(set->FindTriangle(0.3f, -1.0f, weights, 0, &inside), 1);
    EXPECT_FALSE(inside);
    EXPECT_NEAR(weights[0], 1.7f / 3.0f, 1e-6f);
    EXPECT_NEAR(weights[1], 1.3f / 3.0f, 1e-6f);
    EXPECT_EQ(weights[2], 0.0f);

    mInstance.ComputeWeights(0.0f, Vector3(0.3f, -1.0f, 0), false);
    EXPECT_EQ(mInstance.mCell, 1);
    EXPECT_EQ(mInstance.mWeightEntries[0], 0);
    EXPECT_EQ(mInstance.mWeightEntries[1], 1);
    const float length = std::hypot(1.7f, 1.3f);
    EXPECT_NEAR(mInstance.mWeights[0], 1.7f / length, 1e-6f);
    EXPECT_NEAR(mInstance.mWeights[1], 1.3f / length, 1e-6f);
}

namespace {

struct Cell {
    float mRows[3][4];
    int32_t mNeighbours[4];
    uint16_t mPoints[4];
};

// Points 0 (1, 0, 0), 1 (0, 1, 0), 2 (0, 0, 1), 3 (0, 0, 0), entries 0 to 3. Cell 0 is the
// inner tetrahedron (its rows the identity: weights x, y, z and 1 - x - y - z); across its
// face opposite point 0 lies hull cell 1 over points 3, 2, 1 (the face x = 0, outward -x),
// whose rays all run along -x: the plane through the point at parameter t is x = -t, stored
// as the quadratic 0 t^2 + 1 t + x. Cell 2 is the same face with constant cubic terms
// (t^3 - 6 t^2 + 11 t - 6, roots 1, 2, 3). Neighbours that lead nowhere are negative.
TetrahedralMeshData OneTetrahedron() {
    const Cell cells[3] = {
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {1, -1, -2, -3}, {0, 1, 2, 3}},
        {{{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}}, {-4, -5, -6, 0}, {3, 2, 1, 0xFFFE}},
        {{{0, 0, 0, -6}, {0, 0, 0, 11}, {0, 0, 0, -6}}, {-4, -5, -6, 0}, {3, 2, 1, 0xFFFF}},
    };
    const float points[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const float rays[12] = {0, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0};
    TetrahedralMeshData mesh;
    mesh.mTetrahedraCount = 3;
    mesh.mVertexCount = 4;
    EXPECT_TRUE(mesh.mRaw.Allocate(mesh.GetRawSize()));
    unsigned char* raw = mesh.mRaw.GetData();
    for (int i = 0; i < 3; ++i) {
        std::memcpy(raw + 72 * i, cells[i].mRows, 48);
        std::memcpy(raw + 72 * i + 48, cells[i].mNeighbours, 16);
        std::memcpy(raw + 72 * i + 64, cells[i].mPoints, 8);
    }
    std::memcpy(raw + 216, points, sizeof(points));
    std::memcpy(raw + 264, rays, sizeof(rays));
    return mesh;
}

}  // namespace

TEST_F(BlendGraphWeights, ThreeParametersWalkTheTetrahedraToTheirCell) {
    const TetrahedralMeshData mesh = OneTetrahedron();
    struct Case {
        Vector3 mPoint;
        int32_t mStart;
        int32_t mCell;
        float mWeights[4];
    };
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f}, 0, 0, {0.1f, 0.2f, 0.3f, 0.4f}},        // inside the start: one test
        {{0.1f, 0.2f, 0.3f}, -5, 0, {0.1f, 0.2f, 0.3f, 0.4f}},       // starts outside the cells
        {{0.1f, 0.2f, 0.3f}, 3, 0, {0.1f, 0.2f, 0.3f, 0.4f}},        // become cell 0
        {{0.1f, 0.2f, 0.3f}, 1, 0, {0.1f, 0.2f, 0.3f, 0.4f}},        // inner side of a hull face
        {{-2.0f, 0.25f, 0.25f}, 0, 1, {0.5f, 0.25f, 0.25f, 0.0f}},   // beyond the hull: t = 2
        {{-1.0f, 0.25f, 0.5f}, 2, 2, {0.25f, 0.5f, 0.25f, 0.0f}},    // the cubic's smallest root 1
        {{2.0f, 2.0f, 2.0f}, 0, -3, {2.0f, 2.0f, 2.0f, -5.0f}},      // a neighbour naming no cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mPoint.x << " " << c.mPoint.y << " " << c.mPoint.z << " from " << c.mStart);
        float weights[4] = {9, 9, 9, 9};
        EXPECT_EQ(mesh.FindTetrahedron(c.mPoint, weights, c.mStart), c.mCell);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(weights[i], c.mWeights[i], 1e-5f) << i;
    }
    {  // Two cells whose smallest weights point at each other: the walk stops at the second.
        TetrahedralMeshData looped = mesh;
        const int32_t back = 1;
        std::memcpy(looped.mRaw.GetData() + 48 + 12, &back, 4);  // cell 0's neighbour 3 is cell 1
        float weights[4];
        EXPECT_EQ(looped.FindTetrahedron(Vector3(2, 2, 2), weights, 1), 0);
        EXPECT_FLOAT_EQ(weights[3], -5.0f);
    }
    {  // A cubic with one real root (t^3 - 8): t = 2.
        TetrahedralMeshData single = mesh;
        const float terms[3] = {0, 0, -8};
        for (int i = 0; i < 3; ++i)
            std::memcpy(single.mRaw.GetData() + 144 + 16 * i + 12, &terms[i], 4);
        float weights[4];
        EXPECT_EQ(single.FindTetrahedron(Vector3(-2.0f, 0.25f, 0.25f), weights, 2), 2);
        EXPECT_NEAR(weights[0], 0.5f, 1e-5f);
        EXPECT_NEAR(weights[1], 0.25f, 1e-5f);
    }
    float untouched[4] = {7, 7, 7, 7};
    EXPECT_EQ(TetrahedralMeshData().FindTetrahedron(Vector3(), untouched, 4), 0);
    EXPECT_EQ(untouched[0], 7.0f);

    // The graph: weights divided by their Euclidean length, entries the cell's points.
    Build(3, {{0, 1}, {0, 1}, {0, 1}, {0, 1}});
    mGraph.SetGeometry(3, new TetrahedralMeshData(mesh));
    mInstance.ComputeWeights(0.0f, Vector3(0.1f, 0.2f, 0.3f), false);
    const float inner = std::sqrt(0.01f + 0.04f + 0.09f + 0.16f);
    EXPECT_EQ(mInstance.mCell, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mInstance.mWeightEntries[i], i);
        EXPECT_NEAR(mInstance.mWeights[i], 0.1f * (i + 1) / inner, 1e-5f);
    }
    mInstance.Advance(0.0f, true, false);
    EXPECT_NEAR(Contribution(3), 0.4f / inner, 1e-5f);
    mInstance.ComputeWeights(0.0f, Vector3(-2.0f, 0.25f, 0.25f), false);
    const float hull = std::sqrt(0.25f + 0.0625f * 2);
    EXPECT_EQ(mInstance.mCell, 1);
    EXPECT_TRUE(mInstance.mbCellChanged);
    const int32_t entries[4] = {3, 2, 1, BlendGraphInst::kNoEntry};
    const float expected[4] = {0.5f / hull, 0.25f / hull, 0.25f / hull, 0.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mInstance.mWeightEntries[i], entries[i]);
        EXPECT_NEAR(mInstance.mWeights[i], expected[i], 1e-5f);
    }
    mInstance.Advance(0.0f, true, false);
    EXPECT_NEAR(Contribution(3), 0.5f / hull, 1e-5f);
    EXPECT_FLOAT_EQ(Contribution(0), 0.0f);
    // A walk leaving the mesh names no cell: the last valid weights stay.
    mInstance.ComputeWeights(0.0f, Vector3(2, 2, 2), false);
    EXPECT_EQ(mInstance.mWeightEntries[0], 3);
    EXPECT_NEAR(mInstance.mWeights[0], 0.5f / hull, 1e-5f);
    EXPECT_FALSE(mInstance.mbCellChanged);
}

TEST_F(BlendGraphWeights, TheManagerQueuesRequestsAndHandsOverAtMatchingPhases) {
    const char* keys[] = {"Freewalk Start", "Freewalk Loop", "Freewalk Stop", "Chored Movement Start",
                          "Chored Movement Loop", "ChoredMovement Stop"};
    const int32_t kinds[] = {1, 2, 3, 1, 2, 3};
    BlendGraphInst graphs[6];
    uint32_t masks[4];
    CorrespondencePoint::GetEaseMasks(1, masks);
    CorrespondencePoint easeIn;
    easeIn.mFlags = static_cast<int32_t>(masks[2]);
    graphs[4].mCorrespondencePoints.AddElement(easeIn);  // the chored loop eases in on kind A
    BlendGraphManagerInst manager;
    { // A loop request with no start playing, coming or queued is ignored.
      BlendGraphManagerInst empty;
      BlendGraphManagerInst::PlaybackData loop{Ptr<PlaybackController>(Controller(1, 0.0f)), &graphs[1], 2};
      empty.Enqueue(&loop);
      EXPECT_TRUE(empty.mQueue.empty());
      EXPECT_EQ(empty.mState, BlendGraphManagerInst::eInactive); }
    for (int i = 1; i < 6; ++i)  // no "Freewalk Start"
        manager.mPlaybackData[Symbol(keys[i])] = {Ptr<PlaybackController>(Controller(10 - i, 0.0f)), &graphs[i], kinds[i]};
    manager.mTransitionTime = 0.0f;
    manager.RequestMove(true);
    ASSERT_EQ(manager.mQueue.size(), 2u);
    EXPECT_EQ(manager.mQueue[0], manager.Find("Chored Movement Start"));  // the free walk has no start
    EXPECT_EQ(manager.mQueue[1], manager.Find("Freewalk Loop"));
    manager.mQueue[1] = manager.Find("Chored Movement Loop");

    manager.Update(0.1f);  // the start becomes current and plays at full weight
    EXPECT_EQ(manager.mpCurrent, manager.Find("Chored Movement Start"));
    EXPECT_EQ(manager.mState, BlendGraphManagerInst::eStarting);
    EXPECT_FLOAT_EQ(manager.mpCurrent->mpController->GetContribution(), 1.0f);
    EXPECT_STREQ(BlendGraphManagerInst::GetStateName(manager.mState), "Starting");
    manager.Update(0.1f);  // no "Ease Out" span yet: the loop waits
    EXPECT_FALSE(manager.mbTransitioning);
    graphs[3].mPhaseKind = 1;
    graphs[3].mPhaseFraction = 0.5f;
    manager.Update(0.1f);  // a matching "Ease In": the hand-over starts
    EXPECT_TRUE(manager.mbTransitioning);
    EXPECT_EQ(manager.mpNext, manager.Find("Chored Movement Loop"));
    EXPECT_NE(graphs[4].mFlags & BlendGraphInst::kInTransition, 0);
    EXPECT_EQ(manager.mState, BlendGraphManagerInst::eLoopScheduled);
    manager.Update(0.1f);  // a transition time of 0 ends in the next update
    EXPECT_FALSE(manager.mbTransitioning);
    EXPECT_EQ(manager.mpCurrent, manager.Find("Chored Movement Loop"));
    EXPECT_EQ(manager.mState, BlendGraphManagerInst::eLooping);
    EXPECT_EQ(graphs[4].mFlags & BlendGraphInst::kInTransition, 0);
    EXPECT_FLOAT_EQ(manager.Find("Chored Movement Start")->mpController->GetContribution(), 0.0f);
    EXPECT_STREQ(BlendGraphManagerInst::GetStateName(9), "Invalid");
    manager.mPlaybackData.clear();
}

}  // namespace blend_graph_weights_test
