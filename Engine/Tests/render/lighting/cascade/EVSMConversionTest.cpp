// The plan of a light's EVSM conversion: passes and effects by blur width, features by sources
// and resolution, and where the sources bind; and the compute passes laid out from it (on the
// headless device, with the engine's effect package).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gpu/HeadlessDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/lighting/cascade/EVSMConversion.h"
#include "render/target/K3RenderTargetConstantID.h"

// Checks the conversion in two layers. The first two tests pass plain numbers to
// PlanEVSMConversion and need no device; the fixture's tests let ConvertShadowMapsToEVSM lay
// passes into a DrawFrame's view. PassesOf then walks that view and flattens each EVSM pass into a
// DispatchSeen, which is compared field by field with a row of the case table. No pixels are
// compared, only names, bindings, viewports and dispatch arguments. The fixture needs the graphics
// context before the draw services and gives them up in the reverse order.
TEST(EVSMConversion, BlurWidthsPickPassesAndEffects) {
    const struct {
        float mWidth;
        // The level is the width rounded to the nearest whole number and held to 0..4: 0.49 gives
        // 0, 0.5 gives 1, 2.6 gives 3, 9 gives 4 and -3 gives 0. Level 0 is the single pass 107
        // with -1 for the second effect; a level n above it uses 107 + n and then 111 + n, so
        // level 3 gives 110 and 114.
        int32_t mLevel, mPasses, mFirst, mSecond;
    } cases[] = {
        {0.0f, 0, 1, 107, -1},  {0.49f, 0, 1, 107, -1}, {0.5f, 1, 2, 108, 112}, {1.4f, 1, 2, 108, 112},
        {2.6f, 3, 2, 110, 114}, {9.0f, 4, 2, 111, 115}, {-3.0f, 0, 1, 107, -1},
    };
    for (const auto& c : cases) {
        const EVSMConversionPlan plan = PlanEVSMConversion(true, false, 1024, c.mWidth, 0);
        EXPECT_EQ(plan.mBlurLevel, c.mLevel) << c.mWidth;
        EXPECT_EQ(plan.mPassCount, c.mPasses) << c.mWidth;
        EXPECT_EQ(plan.mEffects[0], c.mFirst) << c.mWidth;
        EXPECT_EQ(plan.mEffects[1], c.mSecond) << c.mWidth;
    }
}

TEST(EVSMConversion, FeaturesAndSourceParameters) {
    // The rows straddle both limits, which are inclusive: up to 244 is low, 245 to 504 is medium,
    // and from 505 on no resolution bit is set. 244 and 504 are also the tile sizes that
    // LocalShadowCacheFrames expects for its spot and point light.
    const struct {
        int32_t mResolution;
        uint64_t mResolutionBits;
    } resolutions[] = {{128, kEVSMFeatureLowResolution},
                       {244, kEVSMFeatureLowResolution},
                       {245, kEVSMFeatureMediumResolution},
                       {504, kEVSMFeatureMediumResolution},
                       {505, 0},
                       {1024, 0}};
    for (const auto& r : resolutions)
        EXPECT_EQ(PlanEVSMConversion(true, false, r.mResolution, 0.0f, 0).mFeatures, r.mResolutionBits) << r.mResolution;

    // A static source alone: parameter 105, one input.
    const EVSMConversionPlan single = PlanEVSMConversion(true, false, 1024, 0.0f, kEVSMFeatureTextureArray);
    EXPECT_EQ(single.mSourceParameters[0], 105);
    EXPECT_EQ(single.mSourceParameters[1], -1);
    EXPECT_EQ(single.mFeatures, kEVSMFeatureTextureArray);  // the caller's bits kept, no two inputs
    // A dynamic source alone takes the first parameter as well; both sources: 105, 106 and two inputs.
    EXPECT_EQ(PlanEVSMConversion(false, true, 1024, 0.0f, 0).mSourceParameters[1], 105);
    const EVSMConversionPlan both = PlanEVSMConversion(true, true, 1024, 0.0f, kEVSMFeatureSDSM);
    EXPECT_EQ(both.mSourceParameters[0], 105);
    EXPECT_EQ(both.mSourceParameters[1], 106);
    // At 1024 no resolution bit joins in, so the equality shows that the second source adds the
    // two-inputs bit and nothing else.
    EXPECT_EQ(both.mFeatures, kEVSMFeatureSDSM | kEVSMFeatureTwoInputs);
}

namespace evsmconversiontest {

// What a conversion pass binds and dispatches.
struct DispatchSeen {
    // Held by pointer, not copied, so read it while the frame that owns the pass is alive.
    const char* mpName = "";
    // Compared by address with what Effect returns, which relies on the effect cache giving the
    // same variant for the same key.
    const K3EffectCacheVariant* mpVariant = nullptr;
    int32_t mFirstSource = -1, mSecondSource = -1;  // target ids, -1 absent
    int32_t mOutput = -1;                           // the intermediate the dispatch writes
    uint32_t mThreads[2] = {};
    const GFXPlatformBuffer* mpArguments = nullptr;
    uint32_t mArgumentsOffset = 0;
    // In the order x, y, width, height, as fractions of the target.
    float mViewport[4] = {};
};

// The target bound to parameter `id`, or -1 when the set is null, no group holds the id, the group
// has no such entry, or the entry is of another kind. A binding of the wrong kind therefore reads
// as absent and fails the comparison with the expected target.
int32_t TargetOf(const K3EffectParameters* set, int32_t id, int32_t kind) {
    const K3EffectParameterGroup* group = set != nullptr ? set->FindGroup(id) : nullptr;
    K3EffectParameterEntry entry;
    return group != nullptr && group->FindEntry(id, &entry) && entry.mKind == kind ? int32_t(entry.mValue) : -1;
}

// Keeps the order of the view's items, so element i is the i-th conversion pass; the test indexes
// the result that way.
std::vector<DispatchSeen> PassesOf(const RenderView& view) {
    std::vector<DispatchSeen> seen;
    for (const RenderViewItem* item = view.mpFirstItem; item != nullptr; item = item->mpNext) {
        // Items of another kind are not passes, and the cast below is valid only after this check.
        if (item->mItemKind != 0)
            continue;
        const auto* pass = static_cast<const RenderPass*>(item);
        if (std::strncmp(pass->GetName(), "EVSM", 4) != 0)
            continue;  // the frame's own screen pass
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // function returns a vector.
        EXPECT_EQ(pass->mDraws.mComputeItemCount, 1) << pass->GetName();
        EXPECT_EQ(pass->mParams.mSlot, 17);
        EXPECT_EQ(pass->mParams.mClearOnChange, 0);
        const K3ComputeInst* dispatch = pass->mDraws.mpComputeItems;
        // The count check above does not stop the walk, so a null dispatch has to be skipped here;
        // the caller's size check then sees one pass too few.
        if (dispatch == nullptr)
            continue;
        DispatchSeen d;
        d.mpName = pass->GetName();
        d.mpVariant = dispatch->mpVariant;
        d.mFirstSource = TargetOf(dispatch->mpParameters, 105, eK3Parameter_RenderTarget);
        d.mSecondSource = TargetOf(dispatch->mpParameters, 106, eK3Parameter_RenderTarget);
        // The output is bound on the pass and the sources on the dispatch, hence the two parameter
        // sets. A written view is stored under the flip kind, not the plain render target kind.
        d.mOutput = TargetOf(&pass->mParams.mParams, 101, eK3Parameter_RenderTargetFlip);
        d.mThreads[0] = dispatch->mThreadCount[0];
        d.mThreads[1] = dispatch->mThreadCount[1];
        d.mpArguments = dispatch->mpArguments;
        d.mArgumentsOffset = dispatch->mArgumentsOffset;
        d.mViewport[0] = pass->mParams.mXFraction;
        d.mViewport[1] = pass->mParams.mYFraction;
        d.mViewport[2] = pass->mParams.mWidthFraction;
        d.mViewport[3] = pass->mParams.mHeightFraction;
        seen.push_back(d);
    }
    return seen;
}

}  // namespace evsmconversiontest

class EVSMConversionPasses : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
    }
    // Also runs after a failed SetUp, when mpServices may still be null; resetting it is then a
    // no-op.
    void TearDown() override {
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }

    // Looks up the variant a pass should have used. The 64-bit mask is split as the cache takes
    // it: the program feature bits in one argument, the bits from kK3ProgramFeatureCount upward
    // shifted down into a 32-bit one.
    const K3EffectCacheVariant* Effect(drawtest::DrawFrame& frame, int32_t type, uint64_t features) {
        return K3EffectCache::GetEffect(frame.mpFrame, 1, type, features & kK3ProgramFeatureMask,
                                        uint32_t(features >> kK3ProgramFeatureCount), 0);
    }

    HeadlessDevice mDevice;
    std::unique_ptr<drawtest::DrawServices> mpServices;
};

TEST_F(EVSMConversionPasses, PassesEffectsAndBindingsByBlurWidth) {
    using namespace evsmconversiontest;
    const uint64_t arrayCascade = kEVSMFeatureTextureArray | kEVSMFeatureSDSM;
    const struct {
        float mBlur;
        int32_t mResolution;
        // Exactly one of the two is set in each row, so one source id is expected per case and the
        // second parameter stays unbound.
        bool mStatic, mDynamic;
        uint64_t mFeatures;
        bool mIndirect;
        int32_t mEffects[2];  // the passes' effect types, -1 none
        // The caller's bits plus the resolution's: 504 adds the medium bit, 1024 adds none.
        // Neither the blur nor an indirect dispatch changes them.
        uint64_t mPassFeatures;
    } cases[] = {
        // No blur: one pass from the static map alone (105, one input).
        {0.49f, 1024, true, false, arrayCascade, false, {107, -1}, arrayCascade},
        // A blur of 0.5: level 1, horizontal into the intermediate, vertical into the output;
        // a dynamic map alone also binds 105.
        {0.5f, 504, false, true, 0, false, {108, 112}, kEVSMFeatureMediumResolution},
        // 9 is clamped to level 4; indirect dispatches at 4 x index, the second 3 on.
        {9.0f, 1024, true, false, arrayCascade, true, {111, 115}, arrayCascade},
        {2.4f, 504, true, false, arrayCascade, true, {109, 113}, arrayCascade | kEVSMFeatureMediumResolution},
    };
    for (const auto& c : cases) {
        // A new frame for each row, so the view holds only this row's conversion passes.
        drawtest::DrawFrame frame(*mpServices, 256, 144, true);
        RenderTargetDescription depth;
        depth.mType = 2;
        depth.mWidth = depth.mHeight = uint32_t(c.mResolution);
        depth.mUsage = eRenderTargetUsage_Depth16;
        // Both maps are declared even though one is used: their ids differ, so binding the wrong
        // map shows up.
        const int32_t staticMap = frame.mUses.Declare(depth), dynamicMap = frame.mUses.Declare(depth);
        RenderPassParams output;
        // A region of 0.25 x 1024 = 256 texels, unlike either tested resolution, so the thread
        // counts can be seen to follow mResolution and not the viewport. X and y differ so that a
        // swap would show.
        output.mXFraction = 0.5f;
        output.mYFraction = 0.25f;
        output.mWidthFraction = output.mHeightFraction = 0.25f;
        output.mWidth = output.mHeight = 1024;
        RenderTargetDescription cacheDescription;
        cacheDescription.mWidth = cacheDescription.mHeight = 1024;
        cacheDescription.mArraySize = 4;
        cacheDescription.mUsage = eRenderTargetUsage_RGBA32F;
        const int32_t cache = frame.mUses.Declare(cacheDescription);
        // The caller binds the output before the conversion; the last pass is expected to write
        // the cache through this binding.
        K3EffectParameterGroup* bound = output.mParams.AddSingleParameter(frame.mHeap, 101);
        ASSERT_TRUE(bound != nullptr &&
                    bound->SetWrittenRenderTargetView(101, uint32_t(cache), K3EffectTargetView::Make(0, 1, 2)));
        EVSMConversionInput input;
        input.mpHeap = &frame.mHeap;
        input.mpFrame = frame.mpFrame;
        input.mpTargets = &frame.mUses;
        input.mpView = frame.mpView;
        if (c.mStatic)
            input.mSources[0] = EVSMShadowSource{EVSMShadowSource::kRenderTarget, staticMap, nullptr};
        if (c.mDynamic)
            input.mSources[1] = EVSMShadowSource{EVSMShadowSource::kRenderTarget, dynamicMap, nullptr};
        input.mpOutput = &output;
        // Only the address matters: it is compared with each dispatch's mpArguments, and the test
        // reads nothing through it.
        const GFXPlatformBuffer* arguments = reinterpret_cast<const GFXPlatformBuffer*>(&cacheDescription);
        input.mpIndirect = c.mIndirect ? arguments : nullptr;
        // Set for direct rows too, where it must come back unchanged as mNextIndirectIndex.
        input.mIndirectIndex = 30;
        input.mResolution = c.mResolution;
        input.mBlurWidth = c.mBlur;
        input.mFeatures = c.mFeatures;
        input.mShadowUsage = eRenderTargetUsage_RGBA32F;
        const EVSMConversionResult result = ConvertShadowMapsToEVSM(input);
        const int32_t passes = c.mEffects[1] >= 0 ? 2 : 1;
        ASSERT_EQ(result.mPasses, passes) << c.mBlur;
        const std::vector<DispatchSeen> seen = PassesOf(*frame.mpView);
        // Fatal, because the loop below indexes `seen` up to `passes`.
        ASSERT_EQ(int32_t(seen.size()), passes) << c.mBlur;
        const int32_t source = c.mStatic ? staticMap : dynamicMap;
        for (int32_t i = 0; i < passes; ++i) {
            const DispatchSeen& d = seen[size_t(i)];
            const bool last = i + 1 == passes;
            // The name follows the role, not the position: a single unblurred pass is already the
            // last one and is called "EVSM Pass 1".
            EXPECT_STREQ(d.mpName, last ? "EVSM Pass 1" : "EVSM Pass 0");
            EXPECT_EQ(d.mpVariant, Effect(frame, c.mEffects[i], c.mPassFeatures)) << c.mBlur << " pass " << i;
            // Two failed lookups would compare equal above, so the variant must also be non-null.
            EXPECT_NE(d.mpVariant, nullptr);
            // The maps are read by the first pass; a blur's second reads the intermediate.
            EXPECT_EQ(d.mFirstSource, i == 1 ? result.mIntermediate : source) << c.mBlur << " pass " << i;
            EXPECT_EQ(d.mSecondSource, -1);
            EXPECT_EQ(d.mOutput, last ? cache : result.mIntermediate);
            EXPECT_EQ(d.mThreads[0], uint32_t(c.mResolution));
            EXPECT_EQ(d.mThreads[1], uint32_t(c.mResolution));
            EXPECT_EQ(d.mpArguments, c.mIndirect ? arguments : nullptr);
            // A byte offset: three 32-bit counts per dispatch, so index 30 gives 4 x 30 = 120 for
            // the first pass and 4 x 33 = 132 for the second.
            EXPECT_EQ(d.mArgumentsOffset, c.mIndirect ? 4u * (30u + 3u * uint32_t(i)) : 0u);
            // The output pass keeps the caller's viewport and output binding.
            const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f}, region[4] = {0.5f, 0.25f, 0.25f, 0.25f};
            // The first pass of a blur covers its whole intermediate, which is as large as the
            // resolution; only the last pass is confined to the caller's region.
            for (int32_t k = 0; k < 4; ++k)
                EXPECT_EQ(d.mViewport[k], last ? region[k] : whole[k]);
        }
        if (passes == 2) {
            RenderTargetDescription intermediate;
            ASSERT_TRUE(frame.mUses.Describe(result.mIntermediate, &intermediate));
            EXPECT_EQ(intermediate.mWidth, uint32_t(c.mResolution));
            EXPECT_EQ(intermediate.mHeight, uint32_t(c.mResolution));
            EXPECT_EQ(intermediate.mUsage, eRenderTargetUsage_RGBA32F);
        } else {
            EXPECT_EQ(result.mIntermediate, -1);
        }
        // The next free index for a following conversion: two indirect passes move it from 30 to
        // 36, direct ones leave it at 30.
        EXPECT_EQ(result.mNextIndirectIndex, c.mIndirect ? 30u + 3u * uint32_t(passes) : 30u);
    }
}

// One input serves both calls, each lacking one thing: first the resolution is valid but the
// source is empty, then a source is given and the resolution is 0.
TEST_F(EVSMConversionPasses, NothingWithoutASourceOrAResolution) {
    drawtest::DrawFrame frame(*mpServices, 256, 144, true);
    RenderPassParams output;
    EVSMConversionInput input;
    input.mpHeap = &frame.mHeap;
    input.mpFrame = frame.mpFrame;
    input.mpTargets = &frame.mUses;
    input.mpView = frame.mpView;
    input.mpOutput = &output;
    input.mResolution = 1024;
    input.mSources[0].mKind = EVSMShadowSource::kTexture;  // a texture slot without texture
    EXPECT_EQ(ConvertShadowMapsToEVSM(input).mPasses, 0);
    input.mSources[0] = EVSMShadowSource{EVSMShadowSource::kRenderTarget, 3, nullptr};
    input.mResolution = 0;
    EXPECT_EQ(ConvertShadowMapsToEVSM(input).mPasses, 0);
}
