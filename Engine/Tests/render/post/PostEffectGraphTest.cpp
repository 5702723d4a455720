/*
 * Checks the post effect pass graph by turning each pass into a one-line text and comparing it
 * with a table of expected rows at the four technique levels. Describe writes the text, with Id
 * for its numbers, and ForLevel fills in the one target id that varies by level. The graph is
 * global state, so a test builds it, directly or through RenderFeatures and PostEffects, before it
 * reads a pass. The last test leaves the graph alone and follows the list of frame work from
 * recording to hand-over.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/features/RenderFeatures.h"
#include "render/post/PostEffectGraph.h"
#include "render/post/PostEffects.h"
#include "render/target/RenderTargetTable.h"

namespace posteffectgraphtest {

// The pass table as the renderer documents it: effect | inputs producer:target (- when no
// pass makes the target) | colour outputs | depth output (- for none). H is the level's HDR
// target: 2 at technique levels 0 and 3, else 1. Pass 21's producer is checked on its own.
const char* const kExpectedRows[kPostEffectPassCount] = {
    "27|1:H 13:38|0|3",          "20|14:H 2:22 4:23 5:24 6:25|H|3", "19|1:H -:4|22|-",    "22|2:22|22|-",
    "22|2:22|23|-",              "22|4:23|24|-",                    "22|5:24|25|-",       "21|1:H|26|-",
    "21|1:H|27|-",               "22|7:26|27|-",                    "22|8:27|27|-",       "22|9:27|28|-",
    "22|11:28|29|-",             "29|1:H|38|-",                     "26|1:H -:6|H|-",     "31|0:0|39|3",
    "32|15:39|40|3",             "33|0:0 16:40|0|3",                "30|0:0|0|3",         "40|0:0|0|3",
    "35|0:3|7|-",                "34|P:1|2|3",                      "38|-:10|10|3",       "43||15|3",
    "87|23:15|16|-",             "87|1:H|16|-",                     "44|1:H 24:16|17|-",  "24|26:17|18|-",
    "24|27:18|19|-",             "25|26:17 30:18|17|-",             "25|27:18 28:19|18|-", "45|26:17|21|3",
    "46|26:17 1:H|H|3",          "47|1:H 31:21|H|3",                "48|1:H 26:17 20:7|H|3", "49|1:H 26:17 20:7|H|3",
    "37|0:3|13|-",               "36||14|-",                        "42|1:H -:12|H|3",    "70|0:0|0|-",
    "88|1:H|30|-",               "90|1:H -:8|30|-",                 "89|40:30|31|-",      "91|42:31|32 34|-",
    "92|43:32 43:34|33 35|-",    "93|44:35|36|-",                   "94|45:36|37|-",      "95|44:35|36|-",
    "96|47:36|37|-",             "99|0:0|0|-",                      "65|-:41|1|3",        "66|-:42|1|3",
    "67|-:43|1|3",               "68|-:44|1|3",                     "69|-:45|1|3",
};

// Only -1 becomes "-"; another negative number would print as itself and so fail to match a row.
std::string Id(int32_t value) { return value == -1 ? "-" : std::to_string(value); }

// Pass 0 at level 1 reads "27|1:1 13:38|0|3". Only the slots below the two counts are written, so
// the row test checks the remaining slots itself. A pass without inputs, such as 23, leaves its
// second field empty: "43||15|3".
std::string Describe(const PostEffectPassDesc& pass, int32_t n) {
    std::string text = std::to_string(pass.mEffect) + "|";
    for (int32_t k = 0; k < pass.mInputCount; ++k) {
        if (k > 0) text += " ";
        // The first producer of this pass changes with the level, which a fixed row cannot hold,
        // so the text carries a literal P. Its target is still compared.
        const bool ownProducer = n == ePostEffectPass_CreateBufferRGBM && k == 0;
        text += (ownProducer ? "P" : Id(pass.mInputs[k].mProducer)) + ":" + Id(pass.mInputs[k].mTarget);
    }
    text += "|";
    for (int32_t k = 0; k < pass.mColorOutputCount; ++k) text += (k > 0 ? " " : "") + Id(pass.mColorOutputs[k]);
    return text + "|" + Id(pass.mDepthOutput);
}

// Swaps one character for one digit, which is enough because both possible ids, 1 and 2, have a
// single digit. "21|1:H|26|-" becomes "21|1:2|26|-" at level 3. The row is taken by value, so the
// shared table keeps its H.
std::string ForLevel(std::string row, int32_t level) {
    const char hdr = level == 0 || level == 3 ? '2' : '1';
    for (char& c : row)
        if (c == 'H') c = hdr;
    return row;
}

// The values must be at rest as well as the switches: a changed depth or stencil value fails here
// even when its switch is off.
bool ClearsNothing(const RenderTargetClear& clear) {
    return !clear.mbClearColor && !clear.mbClearDepth && !clear.mbClearStencil && clear.mStencil == 0 &&
           clear.mDepth == 1.0f && clear.mColor[0] == 0.0f && clear.mColor[3] == 0.0f;
}

TEST(PostEffectGraph, RowsMatchTheTableAtEveryLevel) {
    for (int32_t level = 0; level < 4; ++level) {
        BuildPostEffectGraph(level);
        EXPECT_EQ(GetPostEffectGraphLevel(), level);
        for (int32_t n = 0; n < kPostEffectPassCount; ++n) {
            const PostEffectPassDesc* pass = GetPostEffectPass(n);
            // An assert, not an expect, because the pointer is dereferenced straight after.
            ASSERT_NE(pass, nullptr);
            EXPECT_EQ(Describe(*pass, n), ForLevel(kExpectedRows[n], level)) << "level " << level << " pass " << n;
            // Unused slots stay empty.
            for (int32_t k = pass->mInputCount; k < kPostEffectMaxInputs; ++k) {
                // Empty has to be -1, since 0 is a real pass and a real target in the table.
                EXPECT_EQ(pass->mInputs[k].mProducer, -1);
                EXPECT_EQ(pass->mInputs[k].mTarget, -1);
            }
            for (int32_t k = pass->mColorOutputCount; k < kPostEffectMaxColorOutputs; ++k)
                EXPECT_EQ(pass->mColorOutputs[k], -1);
        }
        // At the RGBM levels the HDR buffer is made from the resolved lines.
        const int32_t producer = level == 0 || level == 3 ? 50 : 1;
        // Pass 21 reads target 1 at every level. Pass 1 writes that target only at levels 1 and 2,
        // where H is 1; at levels 0 and 3 it writes target 2, and pass 50 is the one that fills
        // target 1.
        EXPECT_EQ(GetPostEffectPass(21)->mInputs[0].mProducer, producer) << "level " << level;
    }
    // Valid indices run from 0 to the count minus one; one step outside either end gives null.
    EXPECT_EQ(GetPostEffectPass(-1), nullptr);
    EXPECT_EQ(GetPostEffectPass(kPostEffectPassCount), nullptr);
}

TEST(PostEffectGraph, ClearsFlagsModesAndDrawFlags) {
    BuildPostEffectGraph(1);
    for (int32_t n = 0; n < kPostEffectPassCount; ++n) {
        const PostEffectPassDesc& pass = *GetPostEffectPass(n);
        const bool edge = n == 15;
        // Slot 0 is read even for passes 23 and 37, which have no inputs, so an unused slot must
        // hold flag 0 too.
        EXPECT_EQ(pass.mInputs[0].mInputFlag, edge ? 1 : 0) << n;
        // These three passes do clear something and are checked one by one after the loop.
        if (n != 15 && n != 16 && n != 34) {
            EXPECT_TRUE(ClearsNothing(pass.mClear)) << n;
        }
        const int32_t mode = n == 34 ? 1 : n == 35 ? 2 : 0;
        EXPECT_EQ(pass.mMode, mode) << n;
        const bool lines = n >= 50;
        // Passes 20 and 35 are left out of the first draw but take part in later ones. Passes from
        // 50 up are in neither.
        EXPECT_EQ(pass.mbFirstDraw, !(lines || n == 20 || n == 35)) << n;
        EXPECT_EQ(pass.mbLaterDraw, !lines) << n;
    }
    const RenderTargetClear& edges = GetPostEffectPass(15)->mClear;
    EXPECT_TRUE(edges.mbClearColor && edges.mbClearDepth && edges.mbClearStencil);
    const RenderTargetClear& weights = GetPostEffectPass(16)->mClear;
    EXPECT_TRUE(weights.mbClearColor && !weights.mbClearDepth && !weights.mbClearStencil);
    const RenderTargetClear& brush = GetPostEffectPass(34)->mClear;
    EXPECT_TRUE(!brush.mbClearColor && brush.mbClearDepth && brush.mbClearStencil);
    EXPECT_EQ(brush.mStencil, 128);
}

// Passes 34 and 35 are the only two whose render state differs from the default with cull mode 0.
TEST(PostEffectGraph, RenderStatesOfTheBrushBlur) {
    BuildPostEffectGraph(2);
    K3RenderStateBlock plain = K3RenderStateBlock::GetDefault();
    plain.SetValue(eRSF_CullMode, 0);
    for (int32_t n = 0; n < kPostEffectPassCount; ++n)
        if (n != 34 && n != 35) {
            // Comparing whole blocks also catches a field that a pass sets without being expected
            // to.
            EXPECT_TRUE(GetPostEffectPass(n)->mRenderState == plain) << n;
        }
    // One expected value in one pass's state; mField is the raw field index that GetValue and
    // SetValue take.
    struct FieldCase {
        int32_t mPass, mField;
        uint32_t mValue;
    };
    const FieldCase cases[] = {
        {34, 4, 0}, {34, 19, 1}, {34, 23, 7}, {34, 22, 2}, {34, 24, 0}, {34, 25, 128}, {34, 26, 128},
        {35, 4, 0}, {35, 19, 1}, {35, 23, 5}, {35, 22, 0}, {35, 24, 0}, {35, 25, 128},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(GetPostEffectPass(c.mPass)->mRenderState.GetValue(c.mField), c.mValue)
            << "pass " << c.mPass << " field " << c.mField;
    // Pass 35 keeps the default write mask; everything else it does not set is the default.
    K3RenderStateBlock blur = plain;
    // Replays the pass 35 cases onto the plain state, so the comparison below covers the fields
    // not listed as well.
    for (const FieldCase& c : cases)
        if (c.mPass == 35) blur.SetValue(c.mField, c.mValue);
    EXPECT_TRUE(GetPostEffectPass(35)->mRenderState == blur);
}

TEST(PostEffectGraph, LevelChangesRebuildTheGraphAndTargets) {
    // Clears whatever an earlier test left, so that Create starts from level 0.
    RenderFeatures::Destroy();
    RenderFeatures::Create();  // level 0, before the handler exists
    PostEffects::CreateTargets();
    EXPECT_TRUE(PostEffects::TargetsExist());
    EXPECT_EQ(GetPostEffectGraphLevel(), 0);  // built for the first level at once
    EXPECT_EQ(GetPostEffectPass(0)->mInputs[0].mTarget, 2);
    // No build call follows: the level change itself must rebuild the graph, and do so before it
    // returns, because the next line reads the result.
    RenderFeatures::SetTechniqueLevel(1);
    EXPECT_EQ(GetPostEffectGraphLevel(), 1);
    EXPECT_EQ(GetPostEffectPass(0)->mInputs[0].mTarget, 1);
    EXPECT_EQ(GetPostEffectPass(21)->mInputs[0].mProducer, 1);
    RenderFeatures::SetTechniqueLevel(3);
    EXPECT_EQ(GetPostEffectGraphLevel(), 3);
    // Pass 14 writes to H, which is target 2 again at level 3.
    EXPECT_EQ(GetPostEffectPass(14)->mColorOutputs[0], 2);
    PostEffects::CreateTargets();  // a second call keeps the one object
    EXPECT_TRUE(PostEffects::TargetsExist());
    PostEffects::DestroyTargets();
    RenderFeatures::SetTechniqueLevel(2);  // no handler any more
    // Destroying the targets stops further rebuilds but keeps the last graph, so level 3 remains
    // although the features are now at 2.
    EXPECT_EQ(GetPostEffectGraphLevel(), 3);
    RenderFeatures::Destroy();
}

TEST(PostEffects, EndFrameHandsTheWorkOver) {
    EXPECT_FALSE(PostEffects::RecordFrameWork(0));  // no set yet
    PostEffects::Create();
    // A repeated Create must be harmless, and the single Destroy at the end must still remove the
    // set.
    PostEffects::Create();
    EXPECT_TRUE(PostEffects::Exists());
    // Recording 19 before 0 shows that order is kept and not sorted. It also shows that 0 is valid
    // work, which is why a read past the end returns -1.
    EXPECT_TRUE(PostEffects::RecordFrameWork(19));
    EXPECT_TRUE(PostEffects::RecordFrameWork(0));
    EXPECT_EQ(PostEffects::GetFrameWorkCount(), 2);
    PostEffects::EndFrame(true);
    EXPECT_EQ(PostEffects::GetFrameWorkCount(), 0);
    // Asserted first, as the entry checks below mean nothing with a wrong count.
    ASSERT_EQ(PostEffects::GetLastFrameWorkCount(), 2);
    EXPECT_EQ(PostEffects::GetLastFrameWork(0), 19);
    EXPECT_EQ(PostEffects::GetLastFrameWork(1), 0);
    EXPECT_EQ(PostEffects::GetLastFrameWork(2), -1);
    EXPECT_TRUE(PostEffects::LastFrameRendered());
    PostEffects::EndFrame(false);  // a skipped frame hands over an empty list
    EXPECT_EQ(PostEffects::GetLastFrameWorkCount(), 0);
    EXPECT_FALSE(PostEffects::LastFrameRendered());
    { // A full list refuses more.
        // The skipped frame left the list empty, so exactly kMaxFrameWork entries must fit.
        for (int32_t i = 0; i < PostEffects::kMaxFrameWork; ++i) ASSERT_TRUE(PostEffects::RecordFrameWork(i));
        EXPECT_FALSE(PostEffects::RecordFrameWork(0));
        PostEffects::EndFrame(true);
        // The refused entry is neither counted nor swapped for an older one.
        EXPECT_EQ(PostEffects::GetLastFrameWorkCount(), PostEffects::kMaxFrameWork);
    }
    PostEffects::Destroy();
    EXPECT_FALSE(PostEffects::Exists());
    // Without a set this call must simply return.
    PostEffects::EndFrame(true);  // nothing to hand over
}

}  // namespace posteffectgraphtest
