#pragma once
// The passes of a game scene's views: a scene pass draws the same pass into a list of views
// (the first view carries its clears only when it asks to, every further view gets a clear
// pass of its own first), the named pass builders with their kinds, targets and clears, and the
// fixed order of the full view's passes per technique level. Built per frame on the frame heap.
#include <cstdint>

#include "render/target/K3RenderTargetSet.h"

class FrameRenderTargets;
class RenderPass;
class RenderView;

// Pass kinds: the view slot a pass takes, which tells render objects what they draw.
enum ScenePassKind : int32_t {
    eScenePass_GBuffer = 0,
    eScenePass_GBufferSimple = 1,
    eScenePass_SSS = 2,
    eScenePass_MainShadows = 4,
    eScenePass_MainPostShadows = 5,
    eScenePass_MainAlpha = 6,
    eScenePass_AfterPostEffects = 7,
    eScenePass_AfterPostEffectsLate = 8,
    eScenePass_Downsampled = 9,
    eScenePass_Glow = 10,
    eScenePass_Velocity = 11,
    eScenePass_ForceLinearDepth = 13,
    eScenePass_MainLines = 14,
    eScenePass_LinesCSGBuffer = 15,
    eScenePass_Clear = 17,
};

struct ScenePassDesc {
    int32_t mKind = eScenePass_Clear;
    K3RenderTargetIDSet mTargets;  // -1: none
    uint8_t mbSubView = 0;         // the pass goes into a new sub-view drawn after the view
    uint8_t mbGameViewPort = 0;    // the pass's view port is the game view rectangle
    uint8_t mbClearColor = 0, mbClearDepth = 0, mbClearStencil = 0;
    uint8_t mbClearInFirstPass = 0;
    int32_t mExtra = 0;
};

// What the scene passes of one frame are built with.
struct ScenePassContext {
    FrameRenderTargets* mpUses = nullptr;
    int32_t mTechniqueLevel = 1;
    bool mbBrushActive = false;  // the scene's brush effect is on
    bool mbLinearDepth = true;   // the "lineardepth" feature
    bool mbNPRStencilLines = false;
    int32_t mNPRMSAAQuality = 0;
    // The game view within the window, as fractions (x, y, width, height).
    float mGameView[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float mClearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Adds the pass described by `desc` to each of `views` (`count` of them) and returns the last
// pass added; null when count is below 1 or the heap refuses.
RenderPass* AddScenePass(const ScenePassDesc& desc, RenderView* const* views, int32_t count,
                         const ScenePassContext& context, const char* name);

// A compute pass named "Scene Compute" in `view` with dispatch size `width` x `height`.
RenderPass* AddSceneComputePass(RenderView* view, const ScenePassContext& context, int32_t width, int32_t height);

// The named passes. Main_AfterPostEffects takes kind 7 or 8 and draws to the back buffer and
// depth buffer unless `direct`, when it has no targets and the game view port.
const char* GetScenePassName(int32_t kind);
ScenePassDesc GetScenePassDesc(int32_t kind, const ScenePassContext& context, bool fullPath, bool direct = false);
RenderPass* AddNamedScenePass(int32_t kind, RenderView* const* views, int32_t count, const ScenePassContext& context,
                              bool fullPath, bool direct = false);

// The points between the full view's passes where post effects join them.
enum FullViewStep : int32_t {
    eFullViewStep_Lighting = 0,  // full path: after the G-buffer passes, before the lit ones
    eFullViewStep_Lines = 1,     // after "Main_Lines"
    eFullViewStep_Alpha = 2,     // after "Main_Alpha"
    eFullViewStep_PostShadows = 3,  // after "Main_PostShadows"
    eFullViewStep_BeforeDownsampled = 4,  // before "Downsampled"
    eFullViewStep_Downsampled = 5,        // after "Downsampled"
    eFullViewStep_End = 6,                // after the kind-8 end pass
};

// What decides which passes a full view draws.
struct FullViewSettings {
    int32_t mTechniqueLevel = 1;
    bool mbGlow = false;
    bool mbMotionBlur = false;
    bool mbLowResAlpha = false;  // the "lowresalpha" feature
    bool mbNPRLines = false;     // the scene's "Generate NPR Lines"
    bool mbLinearDepthPasses = false;  // the line and forced linear depth passes' condition holds
    // What the lit passes read besides their targets: the scene has objects with render flag 0
    // (they read the linear depth, the alpha-mesh linear depth and the depth in the lines and
    // alpha passes), and particles read the linear depth ("particlelineardepth").
    bool mbFlagZeroObjects = false;
    bool mbParticleLinearDepth = false;
    bool mbDirectEnd = false;  // the kind-7 end pass draws straight to the game view
    bool mbLastEnd = false;    // the kind-8 end pass draws straight to the game view
    // The post effects, run just before the kind-7 end pass, and the resolve between the two
    // end passes; null: none.
    void (*mpPostEffects)(void* user) = nullptr;
    void (*mpResolve)(void* user) = nullptr;
    // Called at each FullViewStep the view passes; null: nothing.
    void (*mpStep)(void* user, int32_t step) = nullptr;
    void* mpPostUser = nullptr;
};

// The targets the full view's pass of `kind` reads (kept alive until it has run): at most
// kMaxScenePassReads into `pOut`; returns the count.
constexpr int32_t kMaxScenePassReads = 4;
int32_t GetFullViewPassReads(int32_t kind, const FullViewSettings& settings, int32_t* pOut);

// The kinds of the full view's passes in their order (post-effect steps add none).
// `pOut` holds at least kMaxFullViewPasses; returns the count.
constexpr int32_t kMaxFullViewPasses = 16;
int32_t ListFullViewPasses(const FullViewSettings& settings, int32_t* pOut);
// Adds them to the views; returns the count added.
int32_t AddFullViewPasses(const FullViewSettings& settings, RenderView* const* views, int32_t count,
                          const ScenePassContext& context);
