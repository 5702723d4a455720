#include "render/lighting/cascade/EVSMConversion.h"

#include <algorithm>
#include <cmath>

EVSMConversionPlan PlanEVSMConversion(bool hasFirstSource, bool hasSecondSource, int32_t resolution, float blurWidth,
                                      uint64_t features) {
    EVSMConversionPlan plan;
    const float level = std::trunc(blurWidth + 0.5f);
    plan.mBlurLevel = std::isfinite(level) ? int32_t(std::clamp(level, 0.0f, 4.0f)) : 0;
    plan.mFeatures = features;
    if (hasFirstSource && hasSecondSource)
        plan.mFeatures |= kEVSMFeatureTwoInputs;
    if (resolution <= 244)
        plan.mFeatures |= kEVSMFeatureLowResolution;
    else if (resolution <= 504)
        plan.mFeatures |= kEVSMFeatureMediumResolution;
    int32_t next = 0;
    const int32_t parameters[2] = {kEVSMFirstSourceParameter, kEVSMSecondSourceParameter};
    if (hasFirstSource)
        plan.mSourceParameters[0] = parameters[next++];
    if (hasSecondSource)
        plan.mSourceParameters[1] = parameters[next++];
    if (plan.mBlurLevel >= 1) {
        plan.mPassCount = 2;
        plan.mEffects[0] = eEVSMEffect_BlurHorizontalBase + plan.mBlurLevel;
        plan.mEffects[1] = eEVSMEffect_BlurVerticalBase + plan.mBlurLevel;
    }
    return plan;
}
