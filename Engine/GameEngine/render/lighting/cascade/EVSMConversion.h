#pragma once
// What turning a light's depth shadow maps into exponential variance texels takes (technique
// level 0): the blur level from the light's blur width, one compute pass without blur or a
// horizontal then a vertical pass through an intermediate target, the effect of each pass,
// the feature key (two sources, low or medium resolution) and the parameters the sources bind
// to; and the compute passes laid out from that plan into a view (ConvertShadowMapsToEVSM).
// Main thread, while the frame is built.
#include <cstdint>

class FrameRenderTargets;
class K3Texture;
class LinearHeap;
class RenderFrame;
class RenderPass;
class RenderView;
struct GFXPlatformBuffer;
struct K3EffectParameters;
struct RenderPassParams;

enum EVSMConversionEffect : int32_t {
    eEVSMEffect_Blur0 = 107,             // one pass, no blur
    eEVSMEffect_BlurHorizontalBase = 107,  // + level 1-4: 108-111
    eEVSMEffect_BlurVerticalBase = 111,    // + level 1-4: 112-115
};

constexpr uint64_t kEVSMFeatureTextureArray = uint64_t(1) << 32;  // "POST_TEXTURE_ARRAY", the caller's
constexpr uint64_t kEVSMFeatureTwoInputs = uint64_t(1) << 33;     // "SHADOW_INPUT_2x"
constexpr uint64_t kEVSMFeatureSDSM = uint64_t(1) << 34;          // "POST_SHADOW_SDSM", the caller's
constexpr uint64_t kEVSMFeatureLowResolution = uint64_t(1) << 35;     // "SHADOW_RESOLUTION_LOW"
constexpr uint64_t kEVSMFeatureMediumResolution = uint64_t(1) << 36;  // "SHADOW_RESOLUTION_MED"
constexpr int32_t kEVSMFirstSourceParameter = 105, kEVSMSecondSourceParameter = 106;
constexpr int32_t kEVSMOutputParameter = 101;

struct EVSMConversionPlan {
    int32_t mBlurLevel = 0;  // 0 to 4
    int32_t mPassCount = 1;  // 2 with a blur: "EVSM Pass 0" into the intermediate, then "EVSM Pass 1"
    int32_t mEffects[2] = {eEVSMEffect_Blur0, -1};
    uint64_t mFeatures = 0;
    // The parameters the sources bind to in the first pass: the first present source 105,
    // the second 106 (-1: that source is missing).
    int32_t mSourceParameters[2] = {-1, -1};
};

// Blur level = trunc(blur width + 0.5) clamped to 0..4; the features the caller gives plus two
// inputs when both sources are present, low resolution up to 244 texels, else medium up to 504.
EVSMConversionPlan PlanEVSMConversion(bool hasFirstSource, bool hasSecondSource, int32_t resolution, float blurWidth,
                                      uint64_t features);

// One depth map the conversion reads: a render target of the frame (kind 5) or a texture
// (kind 4); kind 0 is no source.
struct EVSMShadowSource {
    static constexpr int32_t kNone = 0, kTexture = 4, kRenderTarget = 5;
    int32_t mKind = kNone;
    int32_t mTarget = -1;
    K3Texture* mpTexture = nullptr;

    bool IsPresent() const { return (mKind == kTexture && mpTexture != nullptr) || (mKind == kRenderTarget && mTarget >= 0); }
};

struct EVSMConversionInput {
    LinearHeap* mpHeap = nullptr;
    RenderFrame* mpFrame = nullptr;
    FrameRenderTargets* mpTargets = nullptr;
    RenderView* mpView = nullptr;  // receives the passes
    EVSMShadowSource mSources[2];  // the static and the dynamic map
    // Where the texels go: its viewport and size, and its parameter group with the output
    // binding (parameter 101); slot, kind and clear-on-change are set here.
    const RenderPassParams* mpOutput = nullptr;
    const K3EffectParameters* mpShadowParameters = nullptr;  // the light's "BufferShadow" groups
    // With an arguments buffer each dispatch reads its group counts at 4 x the element index
    // (the second pass 3 elements on); without one it covers resolution x resolution texels.
    const GFXPlatformBuffer* mpIndirect = nullptr;
    uint32_t mIndirectIndex = 0;
    int32_t mResolution = 0;
    float mBlurWidth = 0.0f;
    uint64_t mFeatures = 0;
    int32_t mShadowUsage = 0;  // the intermediate's usage: the frame's shadow-cache kind
    int32_t mTechniqueLevel = 0;
};

struct EVSMConversionResult {
    int32_t mPasses = 0;        // passes added: "EVSM Pass 0" (with a blur), "EVSM Pass 1"
    int32_t mIntermediate = -1;  // the blur's intermediate target
    uint32_t mNextIndirectIndex = 0;
    EVSMConversionPlan mPlan;
};

// The conversion's passes in `input.mpView`. Nothing (no pass) without a source, a view, an
// output pass or a positive resolution, or when an effect variant is missing.
EVSMConversionResult ConvertShadowMapsToEVSM(const EVSMConversionInput& input);
