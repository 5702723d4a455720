#pragma once
// The builders around single post effects: which effect resolves the frame, the flags of the
// final composite, and the depth-of-field chain in front of it. Each chain runs its post
// effects through a runner, so the choice of effects and flags does not depend on how an
// effect becomes passes (the renderer's runner adds them to the view being built).
#include <cstdint>

class Camera;
class FrameRenderTargets;
class RenderFrame;
class RenderView;
struct SceneRenderSettings;

// What the caller passes down to a post effect and, for flags (b) and (d), to its producers.
struct PostEffectPassParams {
    uint64_t mVariantMask = 0;  // the effect's program features (bits 0-36) and variant key
    uint32_t mPassValue = 0;
    uint8_t mbBackBuffer = 0;   // (a) the last pass writes to the back buffer
    uint8_t mbLinkedView = 0;   // (b) open a sub-view, linked without a flip
    uint8_t mbSubView = 0;      // (c) open a sub-view
    uint8_t mbStart = 0;        // (d) the first pass gets the start flag
};

// Where the passes of a post effect go.
struct PostEffectContext {
    FrameRenderTargets* mpUses = nullptr;
    RenderFrame* mpFrame = nullptr;  // may be null (tests)
    uint32_t mFrameNumber = 0;
};

// The variant-mask bits the depth of field adds to the final composite.
enum PostEffectCompositeFlag : uint32_t {
    ePostComposite_Levels = 0x8000,
    ePostComposite_RadialBlur = 0x10000,
    ePostComposite_Tonemap = 0x20000,
    ePostComposite_TonemapCurve = 0x60000,
    ePostComposite_TonemapFilmic = 0xA0000,
    ePostComposite_TonemapFilmicDOF = 0x2A0000,
    ePostComposite_TonemapRGB = 0x100000,
    ePostComposite_TonemapRGBDOF = 0x300000,
    ePostComposite_VignetteTint = 0x400000,
    ePostComposite_LegacyDOFNear = 0x800000,
    ePostComposite_LegacyDOFMiddle = 0x1000000,
    ePostComposite_LegacyDOFFar = 0x2000000,
    ePostComposite_NewDOF = 0x4000000,
    ePostComposite_NewDOFHQ = 0xC000000,
};

// Runs post effect `index` with `variantMask`; true when its passes were added.
struct PostEffectRunner {
    bool (*mpRun)(void* user, int32_t index, uint64_t variantMask) = nullptr;
    // Opens a named view the following effects go into; null is allowed.
    void (*mpOpenView)(void* user, const char* name) = nullptr;
    void* mpUser = nullptr;
};

// What the depth of field reads besides the scene and camera.
struct PostEffectDOFOptions {
    bool mbDOFFeature = false;  // the "dof" render feature
    bool mbLegacyDOF = true;    // "Use Legacy DOF"
    bool mbNewDOFCapable = false;    // renderer capability 17
    bool mbPrepareCapable = false;   // renderer capability 16: the plain prepare pass
    int32_t mTechniqueLevel = 1;
};

// One pass of the depth reduction: the groups it dispatches, which are the size it writes.
struct PostEffectReductionStep {
    uint32_t mWidth = 1, mHeight = 1;
};

class PostEffect {
public:
    // The compute effects of the depth reduction (first, middle and last passes) and the
    // surface format of its intermediate targets.
    static constexpr int32_t kReductionFirst = 116, kReductionMiddle = 117, kReductionLast = 118;
    static constexpr int32_t kReductionFormat = 14;
    static constexpr int32_t kMaxReductionSteps = 32;
    // The sizes a depth target of `width` x `height` goes through down to 1 x 1 with thread
    // groups of `groupWidth` x `groupHeight`: one step per pass, written to `pOut` (room for
    // kMaxReductionSteps). 0 for a 1 x 1 source, and -1 when the groups cannot reduce it (a
    // size of 0 or a step that does not shrink), where the loop would never end.
    static int32_t PlanDepthReduction(uint32_t width, uint32_t height, uint32_t groupWidth, uint32_t groupHeight,
                                      PostEffectReductionStep* pOut);
    // Reduces depth target `*pTarget` to 1 x 1 in compute passes "ComputeDepthReduction
    // Pass%d" of a view "ComputeDepthReduction", through targets "DepthReduction Target%d";
    // the last pass writes `resource`, and `*pTarget` becomes the last target declared. False
    // without the three effects, for a target that cannot be described or groups that cannot
    // reduce it.
    static bool DepthReduction(RenderView* view, PostEffectContext& context, void* resource, int32_t* pTarget);

    // The parameters of inputs (105 + k) and of compute outputs (101 + k).
    static constexpr int32_t kInputParameter = 105;
    static constexpr int32_t kOutputParameter = 101;

    // Adds the passes of post effect `index` to `view`, after the producers of the inputs
    // whose targets are not in use yet this frame. False for -1 or an index outside the
    // table, a missing effect, or a failed input.
    static bool Run(RenderView* view, PostEffectContext& context, int32_t index, const PostEffectPassParams& params);
    // The texture parameter of a standard render target (0-45), -1 for none.
    static int32_t GetTargetParameter(int32_t target);
    // A runner that adds effects to `view` with `params` (the variant mask replaced per run;
    // the back-buffer flag kept for the final composite, post effect 0, alone).
    struct ViewRunner {
        RenderView* mpView;
        PostEffectContext* mpContext;
        PostEffectPassParams mParams;
        PostEffectRunner Get();
    };

    // The renderer capabilities the new depth of field needs.
    static constexpr int32_t kCapabilityNewDOF = 17;
    static constexpr int32_t kCapabilityDOFPrepare = 16;

    // 19 (copy) with "FX anti-aliasing" off; with it on 18 (FXAA) when the technique level is
    // not 0 or "FX anti-aliasing Type" is not 0, else 17 (the edge blend).
    static int32_t FinalResolveIndex();
    static int32_t FinalResolveIndexFor(bool antiAliasing, int32_t antiAliasingType, int32_t techniqueLevel);

    // The final composite's flags from the scene's tone-map, levels and vignette settings and
    // the camera's radial blur (a null camera has none).
    static uint32_t CompositeFlags(const SceneRenderSettings& scene, const Camera* camera);

    // The options as the renderer holds them now.
    static PostEffectDOFOptions CurrentDOFOptions();
    // Runs the blur effects the settings ask for, then the final composite (post effect 0)
    // with the composite flags as its variant mask; its result is the answer. Whether the
    // composite writes the back buffer is the runner's.
    static bool DepthOfField(const SceneRenderSettings& scene, const Camera* camera, const PostEffectDOFOptions& options,
                             const PostEffectRunner& runner);
    // Opens the "Glow" view, runs the last glow blur into it and, when that succeeds, the glow
    // composite in the parent view.
    static bool Glow(const PostEffectRunner& runner, const PostEffectRunner& parent);
};
