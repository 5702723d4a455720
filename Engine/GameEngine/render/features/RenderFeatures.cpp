/*
 * Keeps the process-wide technique level, feature masks and render resolution setting, and answers
 * queries on them through static functions over one heap object. A feature counts as enabled when
 * its bit is set in the mask of the current level and clear in the disabled mask, so changing
 * level leaves the run-time switches alone. Create fills the tables and then picks the first
 * level, while changes reach the rest of the renderer through two optional callbacks. These live
 * outside the object, so they can be installed before Create and outlast Destroy.
 */
#include "render/features/RenderFeatures.h"

#include <algorithm>
#include <new>

#include "render/device/RenderDevice.h"
#include "scene/base/SceneRenderFeatureHooks.h"

namespace renderfeatures {

RenderFeatures* spFeatures = nullptr;
RenderFeatures::RefreshHandler spRefresh = nullptr;
RenderFeatures::LevelHandler spLevelHandler = nullptr;

// Indexed by RenderFeature, so the order must follow the enum; Find returns the position in this
// table as the feature number.
const char* const kNames[eRenderFeature_Count] = {
    "normalmap", "shadows", "shadowshq", "dof", "glow", "motionblur", "brush", "lowresalpha",
    "lineardepth", "shadowlineardepth", "particlelineardepth", "finalresolve", "bakelit", "nprlines",
};

// Technique levels allowed per level class: 2, 10 and 14 all; 4, 5 and 9 level 3; 6 and 7
// level 1; 8 level 2; 11, 12 and 13 level 0; 0, 1 and 3 none.
constexpr uint32_t kAllowed[RenderFeatures::kLevelClassCount] = {0, 0, 0xF, 0, 8, 8, 2, 2, 4, 8, 0xF, 1, 1, 1, 0xF};

}  // namespace renderfeatures

void RenderFeatures::Create() {
    if (renderfeatures::spFeatures != nullptr)
        return;
    auto* features = new (std::nothrow) RenderFeatures;
    if (features == nullptr)
        return;
    // The scenes' render-side answers read the level and features through these.
    SceneRenderFeatureHooks::Install({&RenderFeatures::GetTechniqueLevel, &RenderFeatures::IsEnabled});
    for (int32_t n = 0; n < eRenderFeature_Count; ++n)
        features->mNames[n] = Symbol(renderfeatures::kNames[n]);
    // Bits 0-7 and 11-13: everything except the three linear depth features, of which only
    // lineardepth can be added here, by capability 2.
    uint32_t level0 = 0x38FF;
    if (RenderDevice::HasCapability(2))
        level0 |= 1u << eRenderFeature_LinearDepth;
    // Bits 0, 1, 2, 4, 7, 11 and 12, so dof, motionblur and nprlines are absent at levels 1 and 2,
    // and brush needs capability 18.
    uint32_t level1 = 0x1897;
    if (RenderDevice::HasCapability(19))
        level1 |= 1u << eRenderFeature_ShadowLinearDepth | 1u << eRenderFeature_ParticleLinearDepth;
    if (RenderDevice::HasCapability(18))
        level1 |= 1u << eRenderFeature_Brush;
    features->mLevelMasks[0] = level0;
    features->mLevelMasks[1] = level1;
    features->mLevelMasks[2] = level1;
    // Level 3 builds on level 0, including its capability-dependent lineardepth bit, and gets both
    // other linear depth bits without a capability test.
    features->mLevelMasks[3] = (level0 | 1u << eRenderFeature_ShadowLinearDepth | 1u << eRenderFeature_ParticleLinearDepth) &
                               ~(1u << eRenderFeature_DOF | 1u << eRenderFeature_MotionBlur);
    features->mDisabled = 1u << eRenderFeature_ShadowsHQ;
    std::copy(renderfeatures::kAllowed, renderfeatures::kAllowed + kLevelClassCount, features->mAllowedLevels);
    // Must come before SetTechniqueLevel, which returns early while the pointer is null.
    renderfeatures::spFeatures = features;
    const uint32_t allowed = features->mAllowedLevels[kPlatformLevelClass];
    // Takes the lowest set bit: class 2 allows 0xF, so level 0 is chosen. As the stored level is
    // still -1, this counts as a change and calls the level handler if one is already installed.
    for (int32_t level = 0; level < 4; ++level)
        if ((allowed >> level) & 1u) {
            SetTechniqueLevel(level);
            break;
        }
}

void RenderFeatures::Destroy() {
    delete renderfeatures::spFeatures;
    renderfeatures::spFeatures = nullptr;
}

bool RenderFeatures::Exists() { return renderfeatures::spFeatures != nullptr; }

bool RenderFeatures::IsInLevel(int32_t feature) {
    const RenderFeatures* f = renderfeatures::spFeatures;
    // The level starts at -1 and SetTechniqueLevel stores any number, so the range is checked here
    // before it indexes the masks.
    if (f == nullptr || feature < 0 || feature >= 32 || f->mTechniqueLevel < 0 || f->mTechniqueLevel > 3)
        return false;
    return (f->mLevelMasks[f->mTechniqueLevel] >> feature) & 1u;
}

bool RenderFeatures::IsEnabled(int32_t feature) {
    // IsInLevel has to run first: it rules out a null object and a shift count outside 0-31.
    return IsInLevel(feature) && !((renderfeatures::spFeatures->mDisabled >> feature) & 1u);
}

void RenderFeatures::SetEnabled(int32_t feature, bool enabled) {
    RenderFeatures* f = renderfeatures::spFeatures;
    if (f == nullptr || feature < 0 || feature >= 32)
        return;
    const bool disabled = (f->mDisabled >> feature) & 1u;
    // Compares with the stored switch, not with the level, so switching a feature the current
    // level lacks still requests a refresh.
    if (disabled == !enabled)
        return;
    if (enabled)
        f->mDisabled &= ~(1u << feature);
    else
        f->mDisabled |= 1u << feature;
    RequestRefresh(511);
}

int32_t RenderFeatures::Find(const Symbol& name) {
    // Builds the symbols from the static table rather than mNames, so lookup works before Create
    // too.
    for (int32_t n = 0; n < eRenderFeature_Count; ++n)
        if (Symbol(renderfeatures::kNames[n]) == name)
            return n;
    return -1;
}

Symbol RenderFeatures::GetName(int32_t feature) {
    if (renderfeatures::spFeatures == nullptr || feature < 0 || feature >= eRenderFeature_Count)
        return Symbol();
    return renderfeatures::spFeatures->mNames[feature];
}

int32_t RenderFeatures::GetTechniqueLevel() {
    return renderfeatures::spFeatures != nullptr ? renderfeatures::spFeatures->mTechniqueLevel : -1;
}

void RenderFeatures::SetTechniqueLevel(int32_t level) {
    RenderFeatures* f = renderfeatures::spFeatures;
    if (f == nullptr || level == f->mTechniqueLevel)
        return;
    // Stored before the call, so a handler that queries the level or features already sees the new
    // one.
    f->mTechniqueLevel = level;
    if (renderfeatures::spLevelHandler != nullptr)
        renderfeatures::spLevelHandler(level);
}

uint32_t RenderFeatures::GetAllowedLevels(int32_t levelClass) {
    const RenderFeatures* f = renderfeatures::spFeatures;
    if (levelClass == -1)
        levelClass = kPlatformLevelClass;
    if (f == nullptr || levelClass < 0 || levelClass >= kLevelClassCount)
        return 0;
    return f->mAllowedLevels[levelClass];
}

uint32_t RenderFeatures::GetLevelMask(int32_t level) {
    const RenderFeatures* f = renderfeatures::spFeatures;
    return (f != nullptr && level >= 0 && level < 4) ? f->mLevelMasks[level] : 0;
}

bool RenderFeatures::UsesLevelZeroPath() { return GetTechniqueLevel() == 0 && RenderDevice::HasCapability(7); }

void RenderFeatures::SetRenderScale(float scale) {
    if (RenderFeatures* f = renderfeatures::spFeatures) {
        f->mRenderScale = scale;
        f->mTargetHeight = 0;
    }
}

void RenderFeatures::SetRenderHeight(int32_t height) {
    if (RenderFeatures* f = renderfeatures::spFeatures) {
        // Resetting the scale means a later height of 0 gives full size, not an earlier scale.
        f->mRenderScale = 1.0f;
        f->mTargetHeight = height;
    }
}

int32_t RenderFeatures::GetRenderHeight() {
    const RenderFeatures* f = renderfeatures::spFeatures;
    return f != nullptr ? f->mTargetHeight : 0;
}

float RenderFeatures::GetRenderScale() {
    const RenderFeatures* f = renderfeatures::spFeatures;
    if (f == nullptr)
        return 1.0f;
    if (f->mTargetHeight == 0)
        return f->mRenderScale;
    int32_t width = 0, height = 0;
    RenderDevice::GetGameViewSize(&width, &height);
    if (height <= 0)
        return 1.0f;
    // A target of 720 in a 1080-high view gives about 0.667; a target of 1440 is capped at 1, so
    // this never scales up.
    return std::min(float(f->mTargetHeight) / float(height), 1.0f);
}

bool RenderFeatures::IsScaled() {
    const RenderFeatures* f = renderfeatures::spFeatures;
    // Any nonzero target height counts as scaled, even when GetRenderScale works out to 1.
    return f != nullptr && (f->mRenderScale < 1.0f || f->mTargetHeight != 0);
}

void RenderFeatures::SetRefreshHandler(RefreshHandler handler) { renderfeatures::spRefresh = handler; }

void RenderFeatures::RequestRefresh(int32_t mask) {
    if (renderfeatures::spRefresh != nullptr)
        renderfeatures::spRefresh(mask);
}

void RenderFeatures::SetLevelHandler(LevelHandler handler) { renderfeatures::spLevelHandler = handler; }
