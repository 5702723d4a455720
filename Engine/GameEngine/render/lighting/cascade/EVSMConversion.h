#pragma once
// What turning a light's depth shadow maps into exponential variance texels takes (technique
// level 0): the blur level from the light's blur width, one compute pass without blur or a
// horizontal then a vertical pass through an intermediate target, the effect of each pass,
// the feature key (two sources, low or medium resolution) and the parameters the sources bind
// to. The passes and their dispatches are laid out from this plan.
#include <cstdint>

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
