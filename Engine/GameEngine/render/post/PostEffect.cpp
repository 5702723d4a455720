/*
 * Works out the variant flags of the final composite, chooses the blur effects in front of it and
 * runs both through a caller's runner. DepthOfField starts from CompositeFlags, adds a
 * depth-of-field flag only when the blur effects behind it succeeded, and passes the sum to post
 * effect 0 as its variant mask. Glow and the choice of the resolve effect stand apart from that
 * path. Nothing is kept here between calls: settings arrive as arguments or are read from the
 * device, features and preferences.
 */
#include "render/post/PostEffect.h"

#include <algorithm>

#include "render/device/RenderDevice.h"
#include "render/features/RenderFeatures.h"
#include "render/features/RenderPreferences.h"
#include "render/post/PostEffectGraph.h"
#include "scene/world/Camera.h"
#include "scene/world/SceneRenderSettings.h"

namespace posteffect {

// Bit 27 is also what separates ePostComposite_NewDOFHQ (0xC000000) from ePostComposite_NewDOF
// (0x4000000), so the blurs and the composite carry the same HQ bit.
constexpr uint64_t kHQDOFVariant = 0x8000000;

// The two maxima count only while mbWanted is true; they may hold values that were read and then
// rejected.
struct DOFRange {
    bool mbWanted = false;
    float mNearMax = 0.0f;
    float mFarMax = 0.0f;
};

// The camera's own depth of field wins over the scene's.
DOFRange ReadDOFRange(const SceneRenderSettings& scene, const Camera* camera, bool legacy) {
    DOFRange range;
    if (camera != nullptr && camera->IsDOFEnabled()) {
        range.mNearMax = camera->GetDOFNearMax();
        range.mFarMax = camera->GetDOFFarMax();
    } else if (scene.mbFXDOFEnabled) {
        range.mNearMax = scene.mFXDOFNearMax;
        range.mFarMax = scene.mFXDOFFarMax;
    } else {
        return range;
    }
    // Legacy mode blurs even with both maxima at 0, which lands in the first band of
    // LegacyDOFFlags. The new chain is skipped in that case, so an enabled camera with 0 and 0
    // turns it off even if the scene asks for a blur.
    range.mbWanted = legacy || range.mNearMax + range.mFarMax > 0.000001f;
    return range;
}

bool RunEffect(const PostEffectRunner& runner, int32_t index, uint64_t mask) {
    return runner.mpRun != nullptr && runner.mpRun(runner.mpUser, index, mask);
}

// Passes 40 and 41 both write target 30, which pass 42 reads, so either can head the chain. The
// order of the calls matters: each effect reads what an earlier one wrote, and the first failure
// stops the rest.
uint32_t NewDOFFlags(const Camera* camera, const DOFRange& range, const PostEffectDOFOptions& options,
                     const PostEffectRunner& runner) {
    const bool hq = camera != nullptr && camera->GetUseHQDOF();
    const uint64_t blurMask = hq ? kHQDOFVariant : 0;
    const int32_t prepare = options.mbPrepareCapable ? 40 : 41;
    const bool chain = RunEffect(runner, prepare, 0) && RunEffect(runner, 42, 0) && RunEffect(runner, 43, blurMask) &&
                       RunEffect(runner, 44, blurMask);
    // Without the blurred layers the composite has nothing to lay over the image: a failed
    // chain adds no flag (the far widening reads the chain's far layer too).
    if (!chain) return 0;
    // The HQ variant ends here whatever the far maximum is; only the plain one can go on to the
    // widening passes.
    if (hq) return ePostComposite_NewDOFHQ;
    // Both pairs read target 35 and end in target 37, so one composite flag serves either. If a
    // widening pass fails, the plain blur is given up as well and no flag is returned.
    if (range.mFarMax > 0.5f) {
        const bool levelZero = options.mTechniqueLevel == 0;
        const bool far = RunEffect(runner, levelZero ? 47 : 45, 0) && RunEffect(runner, levelZero ? 48 : 46, 0);
        return far ? uint32_t(ePostComposite_NewDOF) : 0u;
    }
    return ePostComposite_NewDOF;
}

// The larger maximum picks the band: near 0.2 and far 0.5 give 0.5, so effect 11 and the middle
// flag. Only the band's last effect is named; the blurs it reads are run as its producers by
// PostEffect::Run.
uint32_t LegacyDOFFlags(const DOFRange& range, const PostEffectRunner& runner) {
    const float m = std::max(range.mNearMax, range.mFarMax);
    if (m < 0.33f) return RunEffect(runner, 10, 0) ? uint32_t(ePostComposite_LegacyDOFNear) : 0u;
    if (m < 0.66f) return RunEffect(runner, 11, 0) ? uint32_t(ePostComposite_LegacyDOFMiddle) : 0u;
    return RunEffect(runner, 12, 0) ? uint32_t(ePostComposite_LegacyDOFFar) : 0u;
}

}  // namespace posteffect

int32_t PostEffect::FinalResolveIndexFor(bool antiAliasing, int32_t antiAliasingType, int32_t techniqueLevel) {
    if (!antiAliasing) return ePostEffectPass_Copy;
    return techniqueLevel != 0 || antiAliasingType != 0 ? ePostEffectPass_FXAA : ePostEffectPass_SMAAFinal;
}

int32_t PostEffect::FinalResolveIndex() {
    return FinalResolveIndexFor(RenderDevice::IsAntiAliasingEnabled(), RenderDevice::GetAntiAliasingType(),
                                RenderFeatures::GetTechniqueLevel());
}

uint32_t PostEffect::CompositeFlags(const SceneRenderSettings& scene, const Camera* camera) {
    uint32_t flags = 0;
    if (scene.mbFXTonemapEnabled) {
        // The tone-map values assigned below contain this bit, so replacing it loses nothing:
        // 0x60000 is 0x20000 plus 0x40000.
        flags = ePostComposite_Tonemap;
        // Type 2 ignores the intensity; with other types an intensity of 0.01 or less keeps the
        // plain tone-map flag.
        if (scene.mFXTonemapType.mVal == 2)
            flags = scene.mbFXTonemapDOFEnabled ? ePostComposite_TonemapFilmicDOF : ePostComposite_TonemapFilmic;
        else if (scene.mFXTonemapIntensity > 0.01f)
            flags = ePostComposite_TonemapCurve;
    }
    if (scene.mbFXTonemapRGBEnabled)
        flags |= scene.mbFXTonemapRGBDOFEnabled ? ePostComposite_TonemapRGBDOF : ePostComposite_TonemapRGB;
    // A black point of 0, a white point of 1 and an intensity of 1 count as neutral and leave the
    // flag out.
    if (scene.mbFXLevelsEnabled && (scene.mFXLevelsBlackPoint != 0.0f || scene.mFXLevelsWhitePoint != 1.0f ||
                                    scene.mFXLevelsIntensity != 1.0f))
        flags |= ePostComposite_Levels;
    if (camera != nullptr && camera->GetFXRadialBlurActive()) flags |= ePostComposite_RadialBlur;
    if (scene.mbFXVignetteTintEnabled) flags |= ePostComposite_VignetteTint;
    return flags;
}

PostEffectDOFOptions PostEffect::CurrentDOFOptions() {
    PostEffectDOFOptions options;
    options.mbDOFFeature = RenderFeatures::IsEnabled(eRenderFeature_DOF);
    options.mbLegacyDOF = RenderPreferences::GetUseLegacyDOF();
    options.mbNewDOFCapable = RenderDevice::HasCapability(kCapabilityNewDOF);
    options.mbPrepareCapable = RenderDevice::HasCapability(kCapabilityDOFPrepare);
    options.mTechniqueLevel = RenderFeatures::GetTechniqueLevel();
    return options;
}

bool PostEffect::DepthOfField(const SceneRenderSettings& scene, const Camera* camera,
                              const PostEffectDOFOptions& options, const PostEffectRunner& runner) {
    using namespace posteffect;
    uint32_t flags = CompositeFlags(scene, camera);
    if (options.mbDOFFeature) {
        // With the renderer's runner this replaces the view held by its user, so the composite
        // goes into the new view too, even when no blur is wanted.
        if (runner.mpOpenView != nullptr) runner.mpOpenView(runner.mpUser, "Depth-of-Field");
        const DOFRange range = ReadDOFRange(scene, camera, options.mbLegacyDOF);
        if (range.mbWanted && !options.mbLegacyDOF && options.mbNewDOFCapable)
            flags |= NewDOFFlags(camera, range, options, runner);
        else if (range.mbWanted && options.mbLegacyDOF)
            flags |= LegacyDOFFlags(range, runner);
    }
    // A failed blur only costs its flag; the composite still runs and alone decides the result.
    return RunEffect(runner, ePostEffectPass_PostColor, flags);
}

bool PostEffect::Glow(const PostEffectRunner& runner, const PostEffectRunner& parent) {
    if (runner.mpOpenView != nullptr) runner.mpOpenView(runner.mpUser, "Glow");
    // Pass 6 reaches passes 5, 4 and 2 through its producers, which fills targets 22 to 25 for the
    // composite. The parent needs a user of its own, since opening the view changes the one behind
    // the runner.
    return posteffect::RunEffect(runner, ePostEffectPass_GlowBlurLast, 0) &&
           posteffect::RunEffect(parent, ePostEffectPass_Glow, 0);
}
