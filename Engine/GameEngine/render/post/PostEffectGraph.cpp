/*
 * Turns a constant wiring table into the pass descriptions that PostEffect::Run reads. A build
 * first makes the render-target table, then copies each row over a default description with the
 * level's HDR target filled in, and last applies the settings the rows cannot express, such as
 * clears, stencil states and draw flags. The descriptions and their level are shared static data,
 * so a build has to come before the first lookup, and a later build changes what earlier lookups
 * point at.
 */
#include "render/post/PostEffectGraph.h"

#include "render/target/K3RenderTargetConstantID.h"

namespace posteffectgraph {

// Stands for the level's HDR target in the rows below: the RGBM back buffer (2) at technique
// levels 0 and 3, the HDR back buffer (1) at the others.
constexpr int32_t kH = -2;
// As a producer it says that no pass of the table makes the target, and as a depth output that the
// pass has none. If an effect reads an input without a producer, its target must already be in use
// this frame, or PostEffect::Run fails.
constexpr int32_t kNone = -1;

// The producer is an index into kRows, not an effect type, and the target is a render-target
// identifier or kH. In row 42, {40, 30} means that pass 40 makes target 30.
struct Link {
    int32_t mProducer;
    int32_t mTarget;
};

// The effect is a type that several rows may share: rows 3 to 6 run type 22 on different targets.
// The position of an input is part of the wiring, because input k is bound to parameter 105 + k,
// so reordering inputs changes what the shader reads. The arrays are smaller than those of
// PostEffectPassDesc, so a longer row needs them enlarged first.
struct Row {
    int32_t mEffect;
    int32_t mInputCount;
    Link mInputs[5];
    int32_t mOutputCount;
    int32_t mOutputs[2];
    int32_t mDepth;
};

// clang-format off
constexpr Row kRows[kPostEffectPassCount] = {
    {27, 2, {{1, kH}, {13, 38}}, 1, {0}, 3},                                  // 0 FX_PostColor
    {20, 5, {{14, kH}, {2, 22}, {4, 23}, {5, 24}, {6, 25}}, 1, {kH}, 3},      // 1 FX_Glow
    {19, 2, {{1, kH}, {kNone, 4}}, 1, {22}, kNone},                           // 2 FX_GlowPrepare
    {22, 1, {{2, 22}}, 1, {22}, kNone},                                       // 3 FX_GaussianBlur
    {22, 1, {{2, 22}}, 1, {23}, kNone},                                       // 4
    {22, 1, {{4, 23}}, 1, {24}, kNone},                                       // 5
    {22, 1, {{5, 24}}, 1, {25}, kNone},                                       // 6
    {21, 1, {{1, kH}}, 1, {26}, kNone},                                       // 7 FX_DepthOfFieldPrepare
    {21, 1, {{1, kH}}, 1, {27}, kNone},                                       // 8
    {22, 1, {{7, 26}}, 1, {27}, kNone},                                       // 9
    {22, 1, {{8, 27}}, 1, {27}, kNone},                                       // 10
    {22, 1, {{9, 27}}, 1, {28}, kNone},                                       // 11
    {22, 1, {{11, 28}}, 1, {29}, kNone},                                      // 12
    {29, 1, {{1, kH}}, 1, {38}, kNone},                                       // 13 FX_RadialBlur
    {26, 2, {{1, kH}, {kNone, 6}}, 1, {kH}, kNone},                           // 14 FX_MotionBlur
    {31, 1, {{0, 0}}, 1, {39}, 3},                                            // 15 FX_SMAA_EdgeDetect
    {32, 1, {{15, 39}}, 1, {40}, 3},                                          // 16 FX_SMAA_BlendWeight
    {33, 2, {{0, 0}, {16, 40}}, 1, {0}, 3},                                   // 17 FX_SMAA_Final
    {30, 1, {{0, 0}}, 1, {0}, 3},                                             // 18 FX_FXAA
    {40, 1, {{0, 0}}, 1, {0}, 3},                                             // 19 FX_Copy
    {35, 1, {{0, 3}}, 1, {7}, kNone},                                         // 20 FX_CreateLinearDepth
    {34, 1, {{1, 1}}, 1, {2}, 3},                                             // 21 FX_CreateBufferRGBM
    {38, 1, {{kNone, 10}}, 1, {10}, 3},                                       // 22 FX_OcclusionFilter
    {43, 0, {}, 1, {15}, 3},                                                  // 23 FX_CreateOutlineSrc
    {87, 1, {{23, 15}}, 1, {16}, kNone},                                      // 24 FX_CreateOutlineSrcQuarter
    {87, 1, {{1, kH}}, 1, {16}, kNone},                                       // 25
    {44, 2, {{1, kH}, {24, 16}}, 1, {17}, kNone},                             // 26 FX_CreateOutline
    {24, 1, {{26, 17}}, 1, {18}, kNone},                                      // 27 FX_GaussianBlur_Outline
    {24, 1, {{27, 18}}, 1, {19}, kNone},                                      // 28
    {25, 2, {{26, 17}, {30, 18}}, 1, {17}, kNone},                            // 29 FX_BlurUp
    {25, 2, {{27, 18}, {28, 19}}, 1, {18}, kNone},                            // 30
    {45, 1, {{26, 17}}, 1, {21}, 3},                                          // 31 FX_BrushOutline
    {46, 2, {{26, 17}, {1, kH}}, 1, {kH}, 3},                                 // 32 FX_BrushOutline_Simple
    {47, 2, {{1, kH}, {31, 21}}, 1, {kH}, 3},                                 // 33 FX_BrushOffsetApply
    {48, 3, {{1, kH}, {26, 17}, {20, 7}}, 1, {kH}, 3},                        // 34 FX_BrushOutlineBlurPrepare
    {49, 3, {{1, kH}, {26, 17}, {20, 7}}, 1, {kH}, 3},                        // 35 FX_BrushOutlineBlur
    {37, 1, {{0, 3}}, 1, {13}, kNone},                                        // 36 FX_DownSampleDepth
    {36, 0, {}, 1, {14}, kNone},                                              // 37 FX_LinearDownSampleDepth
    {42, 2, {{1, kH}, {kNone, 12}}, 1, {kH}, 3},                              // 38 FX_CompositeQuarter
    {70, 1, {{0, 0}}, 1, {0}, kNone},                                         // 39 FX_FinalResolve
    {88, 1, {{1, kH}}, 1, {30}, kNone},                                       // 40 FX_NewDepthOfFieldPrepare
    {90, 2, {{1, kH}, {kNone, 8}}, 1, {30}, kNone},                           // 41 ...PrepareAndMerge
    {89, 1, {{40, 30}}, 1, {31}, kNone},                                      // 42 ...PrepareHalf
    {91, 1, {{42, 31}}, 2, {32, 34}, kNone},                                  // 43 FX_DepthOfFieldBlurH1x
    {92, 2, {{43, 32}, {43, 34}}, 2, {33, 35}, kNone},                        // 44 FX_DepthOfFieldBlurV1x
    {93, 1, {{44, 35}}, 1, {36}, kNone},                                      // 45 FX_DepthOfFieldBlurH2x2
    {94, 1, {{45, 36}}, 1, {37}, kNone},                                      // 46 FX_DepthOfFieldBlurV2x2
    {95, 1, {{44, 35}}, 1, {36}, kNone},                                      // 47 FX_DepthOfFieldBlurH2x4
    {96, 1, {{47, 36}}, 1, {37}, kNone},                                      // 48 FX_DepthOfFieldBlurV2x4
    {99, 1, {{0, 0}}, 1, {0}, kNone},                                         // 49 CS_ComputeTest
    {65, 1, {{kNone, 41}}, 1, {1}, 3},                                        // 50 FX_MSAAResolveLines_Float4_1x
    {66, 1, {{kNone, 42}}, 1, {1}, 3},                                        // 51 ..._2x
    {67, 1, {{kNone, 43}}, 1, {1}, 3},                                        // 52 ..._4x
    {68, 1, {{kNone, 44}}, 1, {1}, 3},                                        // 53 ..._8x
    {69, 1, {{kNone, 45}}, 1, {1}, 3},                                        // 54 ..._16x
};
// clang-format on

PostEffectPassDesc sPasses[kPostEffectPassCount];
// While this is -1 the descriptions hold only their member defaults, with an effect of -1.
int32_t sLevel = -1;

// The common start of all the descriptions. The cull mode is set here once, so a pass that changes
// its render state later, such as 34 or 35, keeps it.
PostEffectPassDesc DefaultDescription() {
    PostEffectPassDesc desc;
    desc.mRenderState = K3RenderStateBlock::GetDefault();
    desc.mRenderState.SetValue(eRSF_CullMode, 0);
    return desc;
}

// Expects a description fresh from the defaults: only the slots the row counts are written, and
// the others must already hold -1.
void FillFromRow(PostEffectPassDesc& desc, const Row& row, int32_t hdr) {
    // Replaces kH by the level's HDR target and leaves other identifiers alone. The first input of
    // row 0 becomes target 2 at level 0 and target 1 at level 1.
    auto resolve = [hdr](int32_t target) { return target == kH ? hdr : target; };
    desc.mEffect = row.mEffect;
    desc.mInputCount = row.mInputCount;
    for (int32_t k = 0; k < row.mInputCount; ++k) {
        desc.mInputs[k].mProducer = row.mInputs[k].mProducer;
        desc.mInputs[k].mTarget = resolve(row.mInputs[k].mTarget);
    }
    desc.mColorOutputCount = row.mOutputCount;
    for (int32_t k = 0; k < row.mOutputCount; ++k) desc.mColorOutputs[k] = resolve(row.mOutputs[k]);
    // Copied without the kH replacement, as the rows name only target 3 or none for depth.
    desc.mDepthOutput = row.mDepth;
}

// The stencil-masked passes of the brush-stroke blur.
void SetBrushBlurStates() {
    // Passes 34 and 35 share depth target 3 and work on the single stencil bit 128: pass 34 may
    // write it, and pass 35 then tests it. The masks of both and the stencil clear value of pass
    // 34 have to change together, or the second pass would test a bit the first never prepared.
    K3RenderStateBlock& prepare = sPasses[34].mRenderState;
    prepare.SetValue(eRSF_StencilTest, 1);
    prepare.SetValue(eRSF_StencilFunc, 7);
    prepare.SetValue(eRSF_StencilPassOp, 2);
    prepare.SetValue(eRSF_StencilRef, 0);
    prepare.SetValue(eRSF_StencilReadMask, 128);
    prepare.SetValue(eRSF_StencilWriteMask, 128);
    K3RenderStateBlock& blur = sPasses[35].mRenderState;
    blur.SetValue(eRSF_StencilTest, 1);
    blur.SetValue(eRSF_StencilFunc, 5);
    blur.SetValue(eRSF_StencilPassOp, 0);
    blur.SetValue(eRSF_StencilRef, 0);
    blur.SetValue(eRSF_StencilReadMask, 128);
}

// Must follow the copy of the rows, since that replaces whole descriptions and would wipe out
// these settings.
void ApplySpecialSettings(bool rgbmLevel) {
    sPasses[15].mInputs[0].mInputFlag = 1;
    // Pass 15 clears everything it writes, depth target 3 included. Pass 16 uses the same depth
    // target but clears only its colour, so the depth and stencil left by pass 15 are still there
    // for it.
    sPasses[15].mClear.mbClearColor = sPasses[15].mClear.mbClearDepth = sPasses[15].mClear.mbClearStencil = true;
    sPasses[16].mClear.mbClearColor = true;
    // PostEffect::Run turns this into mFlipSameTargets for the effect's first pass; false means
    // that no fresh copy is asked for when a target is both read and written.
    sPasses[20].mbFirstDraw = false;
    // At the RGBM levels the HDR image comes from the resolved line target.
    if (rgbmLevel) sPasses[21].mInputs[0].mProducer = ePostEffectPass_ResolveLines1x;
    // The colour clear is left alone because pass 34 writes the HDR target it also reads.
    sPasses[34].mClear.mbClearDepth = sPasses[34].mClear.mbClearStencil = true;
    // This is the same bit that SetBrushBlurStates masks, so every texel starts with it set.
    sPasses[34].mClear.mStencil = 128;
    sPasses[34].mMode = 1;
    sPasses[35].mMode = 2;
    // Pass 35 gets no clear of its own here, so it meets the stencil that pass 34 left behind.
    sPasses[35].mbFirstDraw = false;
    SetBrushBlurStates();
    // The line resolves ask for no fresh copy in any of their passes, first or later.
    for (int32_t n = 50; n <= 54; ++n) sPasses[n].mbFirstDraw = sPasses[n].mbLaterDraw = false;
}

}  // namespace posteffectgraph

// The level picks the HDR target, so descriptions built for one level do not fit another. Levels 0
// and 3 use target 2 and the others the HDR back buffer.
void BuildPostEffectGraph(int32_t techniqueLevel) {
    using namespace posteffectgraph;
    BuildRenderTargetTable(techniqueLevel);
    const bool rgbmLevel = techniqueLevel == 0 || techniqueLevel == 3;
    const int32_t hdr = rgbmLevel ? 2 : int32_t(eRenderTargetID_BackBufferHDR);
    const PostEffectPassDesc defaults = DefaultDescription();
    for (int32_t n = 0; n < kPostEffectPassCount; ++n) {
        // Replacing the whole description keeps anything from an earlier level from lingering.
        // After a build at level 0 pass 21 has pass 50 as its producer; a build at level 1 brings
        // back the row's pass 1.
        sPasses[n] = defaults;
        FillFromRow(sPasses[n], kRows[n], hdr);
    }
    ApplySpecialSettings(rgbmLevel);
    // Recorded last, once the descriptions match the level.
    sLevel = techniqueLevel;
}

// The pointer leads into the static table: it stays valid, but the next build overwrites what it
// shows. Before the first build a valid index gives a default description, not null.
const PostEffectPassDesc* GetPostEffectPass(int32_t n) {
    if (n < 0 || n >= kPostEffectPassCount) return nullptr;
    return &posteffectgraph::sPasses[n];
}

int32_t GetPostEffectGraphLevel() { return posteffectgraph::sLevel; }
