/*
 * Checks the script functions that switch walk box triangles off and on, move vertices, and test
 * or snap positions. The fixture puts one hand-made set of boxes in the object cache, where
 * scripts reach it by name, and keeps a pointer to the same object. A test can therefore change
 * the boxes from Lua and read the flags and vertices directly in C++. No scene is opened, which
 * the click position check relies on.
 */
#include <gtest/gtest.h>

#include <string>

#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/SceneTestGame.h"
#include "scene/walk/WalkBoxes.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// The cached walk boxes "yard.wbox": two triangles making the square 0..10 by 0..10 at
// height 0 (triangle 0 holds (2, 0, 1), triangle 1 holds (8, 0, 9)).
class ScriptWalkBoxFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        mpBoxes = new WalkBoxes();
        // The shared edge runs from (0, 0, 10) to (10, 0, 0), so x + z tells the triangles apart:
        // (2, 0, 1) gives 3 and lies in triangle 0, (8, 0, 9) gives 17 and lies in triangle 1.
        mpBoxes->AddTri(Vector3(0, 0, 0), Vector3(0, 0, 10), Vector3(10, 0, 0), false);
        mpBoxes->AddTri(Vector3(10, 0, 0), Vector3(0, 0, 10), Vector3(10, 0, 10), false);
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("yard.wbox")), mpBoxes,
                                                                      GetTypeDescription<WalkBoxes>());
        // Keeps the cache from purging the boxes, which mpBoxes goes on pointing to.
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
        // F rounds to two decimals and turns "-0.00" into "0.00", so a tiny negative result still
        // matches the expected text.
        RunChunk("function F(n) local s = string.format('%.2f', n) return s == '-0.00' and '0.00' or s end "
                 "function V(v) return F(v.x) .. ' ' .. F(v.y) .. ' ' .. F(v.z) end");
    }
    bool Disabled(int tri) const { return mpBoxes->mTris[tri].mFlags.Test(WalkBoxes::kTriDisabled); }

    WalkBoxes* mpBoxes = nullptr;
};

}  // namespace

TEST_F(ScriptWalkBoxFunctions, TrianglesSwitchOffAndOnWithinTheirBounds) {
    const int tris = mpBoxes->mTris.GetSize();
    ASSERT_EQ(tris, 2);
    EXPECT_EQ(RunChunk("return tostring(WalkBoxesValidatePosition('yard', Vector(2, 0, 1)))"), "true");
    // A fractional index is cut, not rounded: 0.9 means triangle 0. With no third argument the
    // triangle is disabled.
    RunChunk("WalkBoxesDisableTri('yard', 0.9)");
    EXPECT_TRUE(Disabled(0));
    EXPECT_EQ(RunChunk("return tostring(WalkBoxesValidatePosition('yard', Vector(2, 0, 1)))"), "false");
    EXPECT_EQ(RunChunk("return tostring(WalkBoxesValidatePosition('yard', Vector(20, 0, 1)))"), "false");
    EXPECT_EQ(RunChunk("return tostring(WalkBoxesValidatePosition('yard', Vector(8, 0, 9)))"), "true");
    // Indices past the end, below zero or not a number must leave triangle 1 alone. Triangle 0 is
    // already off here, so it could show nothing.
    RunChunk("WalkBoxesDisableTri('yard', 2) WalkBoxesDisableTri('yard', -1) WalkBoxesDisableTri('yard', 'one')");
    EXPECT_FALSE(Disabled(1));
    // The third argument chooses the state: true disables, false enables again.
    RunChunk("WalkBoxesDisableTri('yard', 1, true) WalkBoxesDisableTri('yard', 0, false)");
    EXPECT_FALSE(Disabled(0));
    EXPECT_TRUE(Disabled(1));
    RunChunk("WalkBoxesEnableAll('yard.wbox')");
    EXPECT_FALSE(Disabled(1));

    const Vector3 before = mpBoxes->mVerts[0].mPos;
    RunChunk("WalkBoxesSetVertexPos('yard', 4, Vector(1, 1, 1)) WalkBoxesSetVertexPos('yard', -1, Vector(1, 1, 1))");
    EXPECT_EQ(mpBoxes->mVerts[0].mPos, before);
    RunChunk("WalkBoxesSetVertexPos('yard', 0, Vector(-1, 0, -1))");
    EXPECT_EQ(mpBoxes->mVerts[0].mPos, Vector3(-1, 0, -1));
}

TEST_F(ScriptWalkBoxFunctions, PositionsSnapOntoTheWalkBoxes) {
    // The point drops from height 5 to the boxes at height 0, while x and z stay.
    EXPECT_EQ(RunChunk("return V(WalkBoxesPosOnWalkBoxes(Vector(2, 5, 1), 0, 'yard'))"), "2.00 0.00 1.00");
    // Without a name, or with an unknown one, the answer is the zero vector and not nil. That is
    // also a corner of the yard, so the result alone does not tell a caller that the lookup
    // failed.
    EXPECT_EQ(RunChunk("return V(WalkBoxesPosOnWalkBoxes(Vector(2, 5, 1)))"), "0.00 0.00 0.00");
    EXPECT_EQ(RunChunk("return V(WalkBoxesPosOnWalkBoxes(Vector(2, 5, 1), 0, 'nowhere'))"), "0.00 0.00 0.00");
    EXPECT_EQ(RunChunk("return tostring(WalkBoxesValidatePosition('nowhere', Vector(2, 0, 1)))"), "false");
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return tostring(WalkBoxesGetClickPos())"), "nil");  // no open scene
    EXPECT_EQ(console.GetLineCount(), 1u);
    RunChunk("WalkBoxesDisableAreaAroundAgent('yard', 'nobody', 1) WalkBoxesEnableAreaAroundAgent()");
    EXPECT_FALSE(Disabled(0));
}
