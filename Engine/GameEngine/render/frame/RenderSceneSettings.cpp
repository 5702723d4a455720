/*
 * Copies a scene's render settings into the plain structures that rendering reads. Three fill
 * functions each read the scene and write one structure: general scene values, depth-of-field
 * settings and post-processing values. Colours pass through Linear and are then flattened into
 * float arrays by Put. ApplyAutoFocusRange writes the two focus distances in RenderPostValues,
 * which FillScenePostValues leaves alone, so the two can run in either order.
 */
#include "render/frame/RenderSceneSettings.h"

#include "render/device/RenderDevice.h"
#include "render/features/RenderPreferences.h"
#include "scene/Scene.h"

namespace renderscenesettings {

// Writes r, g, b, a in that order. An array parameter is really a pointer, so the compiler does
// not check that `out` has four elements.
void Put(float out[4], const Color& color) {
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

void Put3(float out[3], const Vector3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Turns the three named flags into an array indexed like the Put3 triples: 0 is x, 1 is y, 2 is z.
void PutSigns(bool out[3], const BoolTriple& signs) {
    out[0] = signs.mX;
    out[1] = signs.mY;
    out[2] = signs.mZ;
}

// Takes the colour by value, so the conversion changes a copy and the scene's setting stays as it
// was. Without the high-end path the colour is returned unconverted.
Color Linear(Color color) {
    if (RenderDevice::SupportsHighEndPath())
        color.GammaToLinear();
    return color;
}

}  // namespace renderscenesettings

void FillRenderSceneValues(const Scene& scene, RenderSceneValues* V) {
    using namespace renderscenesettings;
    const SceneRenderSettings& s = scene.mRenderSettings;
    if (s.mbFogEnabled) {
        Color fog = Linear(s.mFogColor);
        // Alpha is worked out from the stored setting, not from the converted colour, so it is the
        // same on both paths: a colour alpha of 0.5 with mFogAlpha 0.5 gives 0.25.
        fog.a = s.mFogColor.a * s.mFogAlpha;
        Put(V->mFogColor, fog);
        V->mFogNear = s.mFogNearPlane;
        V->mFogFar = s.mFogFarPlane;
    } else {
        // The off state is written out in full, so a structure that is filled again does not keep
        // fog from an earlier call.
        Put(V->mFogColor, Color(0, 0, 0, 0));
        V->mFogNear = V->mFogFar = 0.0f;
    }
    if (scene.IsFXColorEnabled()) {
        Color filter = Linear(scene.GetFXColor());
        // The opacity replaces the colour's own alpha here; unlike fog, the two are not
        // multiplied.
        filter.a = scene.GetFXColorOpacity();
        Put(V->mColorFilter, filter);
    } else {
        Put(V->mColorFilter, Color(0, 0, 0, 0));
    }
    Put(V->mShadowColor, Linear(s.mShadowColor));
    V->mEnvShadowMomentBias = s.mLightEnvShadowMomentBias;
    V->mEnvShadowDepthBias = s.mLightEnvShadowDepthBias;
    V->mEnvShadowLightBleedReduction = s.mLightEnvShadowLightBleedReduction;
    V->mCinShadowMomentBias = s.mLightCinShadowMomentBias;
    V->mCinShadowDepthBias = s.mLightCinShadowDepthBias;
    V->mCinShadowLightBleedReduction = s.mLightCinShadowLightBleedReduction;
    V->mNprLinesFalloff = s.mNPRLinesFalloff;
    V->mNprLinesBias = s.mNPRLinesBias;
    V->mNprLinesAlphaFalloff = s.mNPRLinesAlphaFalloff;
    V->mNprLinesAlphaBias = s.mNPRLinesAlphaBias;
    // These three come from the render preferences and not from the scene, so they do not differ
    // between scenes. The scene's own levels are copied by FillScenePostValues.
    V->mLevelWhitePoint = RenderPreferences::GetLevelWhitePoint();
    V->mLevelBlackPoint = RenderPreferences::GetLevelBlackPoint();
    V->mLevelIntensity = RenderPreferences::GetLevelIntensity();
}

// The distances, falloffs and limits are copied even when depth of field is off, so a reader has
// to test mbDofEnabled before using them.
void FillScenePostSettings(const Scene& scene, ScenePostSettings* P) {
    const SceneRenderSettings& s = scene.mRenderSettings;
    P->mbDofEnabled = s.mbFXDOFEnabled;
    P->mDofNear = s.mFXDOFNear;
    P->mDofFar = s.mFXDOFFar;
    P->mDofNearFalloff = s.mFXDOFNearFalloff;
    P->mDofFarFalloff = s.mFXDOFFarFalloff;
    P->mDofNearMax = s.mFXDOFNearMax;
    P->mDofFarMax = s.mFXDOFFarMax;
    P->mDofDebug = s.mFXDOFDebug;
    P->mDofCoverageBoost = s.mFXDOFCoverageBoost;
    P->mDofVignetteMax = s.mFXDOFVignetteMax;
    P->mbDofFovAdjust = s.mbFXDOFFOVAdjustEnabled;
    P->mbDofAutoFocus = s.mbFXDOFAutoFocusEnabled;
}

void FillScenePostValues(const Scene& scene, RenderPostValues* P) {
    using namespace renderscenesettings;
    const SceneRenderSettings& s = scene.mRenderSettings;
    P->mLevelsWhite = s.mFXLevelsWhitePoint;
    P->mLevelsBlack = s.mFXLevelsBlackPoint;
    P->mLevelsIntensity = s.mFXLevelsIntensity;
    P->mTonemapIntensity = s.mFXTonemapIntensity;
    P->mTonemapBlack = s.mFXTonemapBlackPoint;
    P->mTonemapWhite = s.mFXTonemapWhitePoint;
    P->mTonemapPivot = s.mFXTonemapFilmicPivot;
    P->mTonemapShoulder = s.mFXTonemapFilmicShoulderIntensity;
    P->mTonemapToe = s.mFXTonemapFilmicToeIntensity;
    P->mbTonemapSign = s.mbFXTonemapFilmicSign;
    // The far values repeat the tonemap set above under their own names, apart from the intensity,
    // which has no far counterpart. They are copied unconditionally.
    P->mFarBlack = s.mFXTonemapFarBlackPoint;
    P->mFarWhite = s.mFXTonemapFarWhitePoint;
    P->mFarPivot = s.mFXTonemapFarFilmicPivot;
    P->mFarShoulder = s.mFXTonemapFarFilmicShoulderIntensity;
    P->mFarToe = s.mFXTonemapFarFilmicToeIntensity;
    P->mbFarSign = s.mbFXTonemapFarFilmicSign;
    // Per-channel curves follow, near set first and then far. Each triple keeps its x, y, z order,
    // so index 1 means the same channel in the black, white, pivot, shoulder, toe and sign arrays.
    Put3(P->mRgbBlack, s.mFXTonemapRGBBlackPoints);
    Put3(P->mRgbWhite, s.mFXTonemapRGBWhitePoints);
    Put3(P->mRgbPivot, s.mFXTonemapRGBPivots);
    Put3(P->mRgbShoulder, s.mFXTonemapRGBShoulderIntensities);
    Put3(P->mRgbToe, s.mFXTonemapRGBToeIntensities);
    PutSigns(P->mRgbSigns, s.mFXTonemapRGBSigns);
    Put3(P->mRgbFarBlack, s.mFXTonemapRGBFarBlackPoints);
    Put3(P->mRgbFarWhite, s.mFXTonemapRGBFarWhitePoints);
    Put3(P->mRgbFarPivot, s.mFXTonemapRGBFarPivots);
    Put3(P->mRgbFarShoulder, s.mFXTonemapRGBFarShoulderIntensities);
    Put3(P->mRgbFarToe, s.mFXTonemapRGBFarToeIntensities);
    PutSigns(P->mRgbFarSigns, s.mFXTonemapRGBFarSigns);
    P->mBloomThreshold = s.mFXBloomThreshold;
    P->mBloomIntensity = s.mFXBloomIntensity;
    // The one colour in this function, and so the one value that goes through Linear; the others
    // are copied as they are.
    Put(P->mVignetteTint, Linear(s.mFXVignetteTint));
    P->mVignetteFalloff = s.mFXVignetteFalloff;
    P->mVignetteCenter = s.mFXVignetteCenter;
    P->mVignetteCorners = s.mFXVignetteCorners;
}

void ApplyAutoFocusRange(float rangeNear, float rangeFar, float cameraFar, RenderPostValues* P) {
    // The range is used only when near is strictly below far: 2 and 10 are kept. An empty or
    // reversed one, such as 5 and 5 or 10 and 2, falls back to 0 up to cameraFar, and so does a
    // NaN, since the comparison is then false.
    if (rangeNear < rangeFar) {
        P->mFocusNear = rangeNear;
        P->mFocusFar = rangeFar;
    } else {
        P->mFocusNear = 0.0f;
        P->mFocusFar = cameraFar;
    }
}
