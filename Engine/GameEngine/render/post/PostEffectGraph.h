#pragma once
// The wiring of the full-screen post effects: one fixed table of 55 pass descriptions indexed
// by pass number. Each names the effect it runs, the targets it reads (and which pass makes
// each), the targets it writes and how they are cleared, so the table is a dependency graph
// the post-effect renderer walks on demand. Rebuilt, with the render-target table, whenever
// the technique level changes; built and read on the main thread.
#include <cstdint>

#include "render/state/K3RenderStateBlock.h"
#include "render/target/K3RenderTargetSet.h"

constexpr int32_t kPostEffectPassCount = 55;
constexpr int32_t kPostEffectMaxInputs = 8;
constexpr int32_t kPostEffectMaxColorOutputs = 4;

// Passes other parts name directly.
enum PostEffectPassIndex : int32_t {
    ePostEffectPass_PostColor = 0,
    ePostEffectPass_Glow = 1,
    ePostEffectPass_GlowBlurLast = 6,
    ePostEffectPass_MotionBlur = 14,
    ePostEffectPass_SMAAFinal = 17,
    ePostEffectPass_FXAA = 18,
    ePostEffectPass_Copy = 19,
    ePostEffectPass_CreateLinearDepth = 20,
    ePostEffectPass_CreateBufferRGBM = 21,
    ePostEffectPass_OcclusionFilter = 22,
    ePostEffectPass_LinearDownSampleDepth = 37,
    ePostEffectPass_CompositeQuarter = 38,
    ePostEffectPass_ComputeTest = 49,
    ePostEffectPass_FinalResolve = 39,
    ePostEffectPass_ResolveLines1x = 50,
};

struct PostEffectInput {
    int32_t mProducer = -1;  // the pass that makes the target, -1 when none of the table does
    int32_t mTarget = -1;    // a render-target identifier
    int32_t mInputFlag = 0;
};

struct PostEffectPassDesc {
    int32_t mEffect = -1;  // effect type
    PostEffectInput mInputs[kPostEffectMaxInputs];
    int32_t mColorOutputs[kPostEffectMaxColorOutputs] = {-1, -1, -1, -1};
    int32_t mDepthOutput = -1;
    int32_t mInputCount = 0;
    int32_t mColorOutputCount = 0;
    RenderTargetClear mClear;
    K3RenderStateBlock mRenderState;
    int32_t mMode = 0;
    bool mbFirstDraw = true;  // the draw flag of the pass's first draw
    bool mbLaterDraw = true;  // and of its later draws
};

// Builds the render-target table for `techniqueLevel` (0-3), then the 55 descriptions.
void BuildPostEffectGraph(int32_t techniqueLevel);
// Description `n`; null outside 0-54.
const PostEffectPassDesc* GetPostEffectPass(int32_t n);
// The level the table was last built for, -1 before the first build.
int32_t GetPostEffectGraphLevel();
