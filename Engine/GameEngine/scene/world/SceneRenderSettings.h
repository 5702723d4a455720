/*
 * Builds the scene's block of render settings from two macro lists, so that a key's text, its
 * conversion rule, its stored type, its default and its mark stand together in one row. Whoever
 * expands a list passes in a macro that picks the columns it needs; the struct at the end picks
 * the stored type, the member and the default. A value therefore starts as the row's default and
 * is later replaced through the member of that row. Because both the struct and any other
 * expansion come from the same rows, adding, moving or removing a row changes them together.
 */
#pragma once
// The scene-wide render settings that the scene agent's keys set (SceneInstData): ambient and
// shadow colours, NPR lines, post effects, tone mapping, fog, the light environment, brush
// effects, specular and lightmap multipliers and the camera-cut thresholds. The renderer reads
// them; what they do to the image belongs to it.
//
// KV_SCENE_RENDER_KEYS lists every such key in registration order, one row each:
//   X(key text, rule, key value type, member type, member, default, render-dirty mark)
// Rules: Store; IfChanged (nothing when equal, then the mark); ClampPositive (<= 0 becomes 0);
// ClampWhite (below 1e-6 becomes 1e-6); ClampNonNegative (< 0 becomes 0); Sign (true below 0);
// ClampVector and SignVector (the same per component).
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector3.h"
#include "resource/handles/Handle.h"
#include "scene/world/Camera.h"
#include "scene/lighting/LightProbeData.h"

// Three switches set from the signs of a vector's components.
struct BoolTriple {
    // Has to be spelled out, because declaring the three-argument constructor below suppresses the
    // implicit default one. The values come from the member initialisers, so BoolTriple() is
    // (false, false, false).
    constexpr BoolTriple() = default;
    // Lets a row state its default as one expression: the two RGB sign rows use BoolTriple(false,
    // true, false), which starts with just the second switch on. No conversion from a vector
    // exists here; the signs have to be taken before the triple is built.
    constexpr BoolTriple(bool x, bool y, bool z) : mX(x), mY(y), mZ(z) {}
    // Compares member by member in declaration order, so (false, true, false) and (false, false,
    // false) differ. A member added later takes part without a change here, and the language
    // derives != from this operator.
    bool operator==(const BoolTriple&) const = default;
    // The initialisers are what the defaulted constructor relies on. Without them a BoolTriple
    // declared without arguments would hold indeterminate flags, and comparing two of those would
    // have no meaning.
    bool mX = false;
    bool mY = false;
    bool mZ = false;
};

// The tone-map kind numbered `value` (the scene starts with 0, no kind).
constexpr EnumTonemapType TonemapTypeOf(int32_t value) {
    // Gives a table row a single expression of the enum's own type for its default column: the
    // tone-map row becomes EnumTonemapType mFXTonemapType = TonemapTypeOf(0). The number is stored
    // as given, with no range check, so a caller must pass one that means something to the readers
    // of the setting.
    EnumTonemapType type;
    type.mVal = value;
    return type;
}

// A handle to a texture of the render area, which this area knows by type name only.
struct SceneTextureHandle {};

// Two rows kept apart from the long list, so that an expander can place or treat them separately;
// the struct below expands them first. Commas inside the parentheses of Color(...) do not split a
// macro argument, but a comma between template arguments would, so a type such as a two-argument
// template needs an alias before it can stand in a row. Each line but the last must end in a
// backslash with nothing after it. A line comment inside the list would swallow the rows that
// follow, because lines are joined before comments are removed.
#define KV_SCENE_LEADING_KEYS(X) \
    X("Ambient Color", IfChanged, Color, Color, mAmbientColor, Color(0.0f, 0.0f, 0.0f, 1.0f), 0x8) \
    X("Shadow Color", IfChanged, Color, Color, mShadowColor, Color(0.0f, 0.0f, 0.0f, 1.0f), 0)

// Key type and member type differ where a rule converts: the Sign rows take a float and keep a
// bool, the SignVector rows take a Vector3 and keep a BoolTriple, and the texture rows name
// SceneTextureHandle but keep a HandleBase. The default is written in the member type, not the key
// type. Marks are bit masks and may be combined: 0x28 is 0x20 | 0x8, 0x21 is 0x20 | 0x1 and 0x88
// is 0x80 | 0x8, while 0 carries no bit. Key texts are matched as text, so their uneven capitals,
// as in "HDR lightmaps Enabled", must stay.
#define KV_SCENE_RENDER_KEYS(X) \
    X("After Effects Enabled", Store, bool, bool, mbAfterEffectsEnabled, false, 0) \
    X("Generate NPR Lines", Store, bool, bool, mbGenerateNPRLines, false, 0) \
    X("NPR Lines Falloff", Store, float, float, mNPRLinesFalloff, 25.0f, 0) \
    X("NPR Lines Bias", Store, float, float, mNPRLinesBias, 12.5f, 0) \
    X("NPR Lines Alpha Falloff", Store, float, float, mNPRLinesAlphaFalloff, 25.0f, 0) \
    X("NPR Lines Alpha Bias", Store, float, float, mNPRLinesAlphaBias, 12.0f, 0) \
    X("NPR MSAA Quality", Store, uint32_t, uint32_t, mNPRMSAAQuality, 4u, 0) \
    X("NPR Stencil Lines", Store, bool, bool, mbNPRStencilLines, false, 0) \
    X("Glow Clear Color", Store, Color, Color, mGlowClearColor, Color(0.0f, 0.0f, 0.0f, 1.0f), 0) \
    X("FX anti-aliasing", Store, bool, bool, mbFXAntiAliasing, false, 0) \
    X("FX Color Enabled", IfChanged, bool, bool, mbFXColorEnabled, false, 0x20) \
    X("FX Color Tint", IfChanged, Color, Color, mFXColorTint, Color(0.0f, 0.0f, 0.0f, 1.0f), 0) \
    X("FX Color Opacity", IfChanged, float, float, mFXColorOpacity, 0.0f, 0) \
    X("FX Sharp Shadows Enabled", Store, bool, bool, mbFXSharpShadowsEnabled, false, 0) \
    X("FX Levels Enabled", Store, bool, bool, mbFXLevelsEnabled, false, 0) \
    X("FX Levels Black Point", Store, float, float, mFXLevelsBlackPoint, 0.0f, 0) \
    X("FX Levels White Point", Store, float, float, mFXLevelsWhitePoint, 0.0f, 0) \
    X("FX Levels Intensity", Store, float, float, mFXLevelsIntensity, 0.0f, 0) \
    X("FX Tonemap Type", Store, EnumTonemapType, EnumTonemapType, mFXTonemapType, TonemapTypeOf(0), 0) \
    X("FX Tonemap Enabled", Store, bool, bool, mbFXTonemapEnabled, false, 0) \
    X("FX Tonemap DOF Enabled", Store, bool, bool, mbFXTonemapDOFEnabled, false, 0) \
    X("FX Tonemap Intensity", ClampPositive, float, float, mFXTonemapIntensity, 0.0f, 0) \
    X("FX Tonemap White Point", ClampWhite, float, float, mFXTonemapWhitePoint, 1.0f, 0) \
    X("FX Tonemap Black Point", ClampNonNegative, float, float, mFXTonemapBlackPoint, 0.0f, 0) \
    X("FX Tonemap Filmic Pivot", ClampNonNegative, float, float, mFXTonemapFilmicPivot, 0.1f, 0) \
    X("FX Tonemap Filmic Shoulder Intensity", ClampNonNegative, float, float, mFXTonemapFilmicShoulderIntensity, 0.0f, 0) \
    X("FX Tonemap Filmic Toe Intensity", ClampNonNegative, float, float, mFXTonemapFilmicToeIntensity, 1.0f, 0) \
    X("FX Tonemap Filmic Sign", Sign, float, bool, mbFXTonemapFilmicSign, false, 0) \
    X("FX Tonemap Far White Point", ClampWhite, float, float, mFXTonemapFarWhitePoint, 1.0f, 0) \
    X("FX Tonemap Far Black Point", ClampNonNegative, float, float, mFXTonemapFarBlackPoint, 0.0f, 0) \
    X("FX Tonemap Far Filmic Pivot", ClampNonNegative, float, float, mFXTonemapFarFilmicPivot, 0.1f, 0) \
    X("FX Tonemap Far Filmic Shoulder Intensity", ClampNonNegative, float, float, mFXTonemapFarFilmicShoulderIntensity, 0.0f, 0) \
    X("FX Tonemap Far Filmic Toe Intensity", ClampNonNegative, float, float, mFXTonemapFarFilmicToeIntensity, 1.0f, 0) \
    X("FX Tonemap Far Filmic Sign", Sign, float, bool, mbFXTonemapFarFilmicSign, false, 0) \
    X("FX Tonemap RGB Enabled", Store, bool, bool, mbFXTonemapRGBEnabled, false, 0) \
    X("FX Tonemap RGB DOF Enabled", Store, bool, bool, mbFXTonemapRGBDOFEnabled, false, 0) \
    X("FX Tonemap RGB Black Points", ClampVector, Vector3, Vector3, mFXTonemapRGBBlackPoints, Vector3(0.0f, 0.0f, 0.0f), 0) \
    X("FX Tonemap RGB White Points", ClampVector, Vector3, Vector3, mFXTonemapRGBWhitePoints, Vector3(1.0f, 1.0f, 1.0f), 0) \
    X("FX Tonemap RGB Pivots", ClampVector, Vector3, Vector3, mFXTonemapRGBPivots, Vector3(0.1f, 0.1f, 0.1f), 0) \
    X("FX Tonemap RGB Shoulder Intensities", ClampVector, Vector3, Vector3, mFXTonemapRGBShoulderIntensities, Vector3(0.0f, 0.0f, 0.0f), 0) \
    X("FX Tonemap RGB Toe Intensities", ClampVector, Vector3, Vector3, mFXTonemapRGBToeIntensities, Vector3(0.0f, 0.0f, 0.0f), 0) \
    X("FX Tonemap RGB Signs", SignVector, Vector3, BoolTriple, mFXTonemapRGBSigns, BoolTriple(false, true, false), 0) \
    X("FX Tonemap RGB Far Black Points", ClampVector, Vector3, Vector3, mFXTonemapRGBFarBlackPoints, Vector3(0.0f, 0.0f, 0.0f), 0) \
    X("FX Tonemap RGB Far White Points", ClampVector, Vector3, Vector3, mFXTonemapRGBFarWhitePoints, Vector3(1.0f, 1.0f, 1.0f), 0) \
    X("FX Tonemap RGB Far Pivots", ClampVector, Vector3, Vector3, mFXTonemapRGBFarPivots, Vector3(0.1f, 0.1f, 0.1f), 0) \
    X("FX Tonemap RGB Far Shoulder Intensities", ClampVector, Vector3, Vector3, mFXTonemapRGBFarShoulderIntensities, Vector3(0.0f, 0.0f, 0.0f), 0) \
    X("FX Tonemap RGB Far Toe Intensities", ClampVector, Vector3, Vector3, mFXTonemapRGBFarToeIntensities, Vector3(0.0f, 0.0f, 0.0f), 0) \
    X("FX Tonemap RGB Far Signs", SignVector, Vector3, BoolTriple, mFXTonemapRGBFarSigns, BoolTriple(false, true, false), 0) \
    X("FX Bloom Threshold", Store, float, float, mFXBloomThreshold, 0.0f, 0) \
    X("FX Bloom Intensity", Store, float, float, mFXBloomIntensity, 0.0f, 0) \
    X("FX Ambient Occlusion Enabled", IfChanged, bool, bool, mbFXAmbientOcclusionEnabled, false, 0x8) \
    X("FX Ambient Occlusion Intensity", Store, float, float, mFXAmbientOcclusionIntensity, 0.0f, 0) \
    X("FX Ambient Occlusion Falloff", Store, float, float, mFXAmbientOcclusionFalloff, 0.0f, 0) \
    X("FX Ambient Occlusion Radius", IfChanged, float, float, mFXAmbientOcclusionRadius, 0.0f, 0) \
    X("FX Ambient Occlusion Lightmap", IfChanged, float, float, mFXAmbientOcclusionLightmap, 0.0f, 0) \
    X("FX DOF Enabled", IfChanged, bool, bool, mbFXDOFEnabled, false, 0x20) \
    X("FX DOF FOV Adjust Enabled", IfChanged, bool, bool, mbFXDOFFOVAdjustEnabled, false, 0) \
    X("FX DOF Auto Focus Enabled", Store, bool, bool, mbFXDOFAutoFocusEnabled, false, 0) \
    X("FX DOF Near", Store, float, float, mFXDOFNear, 0.0f, 0) \
    X("FX DOF Far", Store, float, float, mFXDOFFar, 0.0f, 0) \
    X("FX DOF Near Falloff", Store, float, float, mFXDOFNearFalloff, 0.0f, 0) \
    X("FX DOF Far Falloff", Store, float, float, mFXDOFFarFalloff, 0.0f, 0) \
    X("FX DOF Near Max", Store, float, float, mFXDOFNearMax, 0.0f, 0) \
    X("FX DOF Far Max", Store, float, float, mFXDOFFarMax, 0.0f, 0) \
    X("FX DOF Vignette Max", Store, float, float, mFXDOFVignetteMax, 0.0f, 0) \
    X("FX DOF Debug", Store, float, float, mFXDOFDebug, 0.0f, 0) \
    X("FX DOF Coverage Boost", Store, float, float, mFXDOFCoverageBoost, 1.5f, 0) \
    X("FX Vignette Tint Enabled", Store, bool, bool, mbFXVignetteTintEnabled, false, 0) \
    X("FX Vignette DOF Enabled", Store, bool, bool, mbFXVignetteDOFEnabled, false, 0) \
    X("FX Vignette Tint", Store, Color, Color, mFXVignetteTint, Color(0.0f, 0.0f, 0.0f, 1.0f), 0) \
    X("FX Vignette Falloff", Store, float, float, mFXVignetteFalloff, 0.0f, 0) \
    X("FX Vignette Center", Store, float, float, mFXVignetteCenter, 0.0f, 0) \
    X("FX Vignette Corners", Store, float, float, mFXVignetteCorners, 0.0f, 0) \
    X("Fog Enabled", IfChanged, bool, bool, mbFogEnabled, false, 0) \
    X("Fog Color", IfChanged, Color, Color, mFogColor, Color(0.0f, 0.0f, 0.0f, 1.0f), 0) \
    X("Fog Alpha", Store, float, float, mFogAlpha, 1.0f, 0) \
    X("Fog Near Plane", IfChanged, float, float, mFogNearPlane, 0.0f, 0) \
    X("Fog Far Plane", IfChanged, float, float, mFogFarPlane, 0.0f, 0) \
    X("LightEnv Reflection Enabled", IfChanged, bool, bool, mbLightEnvReflectionEnabled, false, 0x28) \
    X("LightEnv Bake Enabled", IfChanged, bool, bool, mbLightEnvBakeEnabled, false, 0x28) \
    X("LightEnv Reflection Texture", IfChanged, SceneTextureHandle, HandleBase, mhLightEnvReflectionTexture, HandleBase(), 0x21) \
    X("LightEnv Reflection Intensity", IfChanged, float, float, mLightEnvReflectionIntensity, 0.0f, 0x1) \
    X("LightEnv Reflection Tint", IfChanged, Color, Color, mLightEnvReflectionTint, Color(0.0f, 0.0f, 0.0f, 1.0f), 0x1) \
    X("LightEnv Enabled", IfChanged, bool, bool, mbLightEnvEnabled, false, 0x88) \
    X("LightEnv Probe Data", IfChanged, Handle<LightProbeData>, Handle<LightProbeData>, mhLightEnvProbeData, Handle<LightProbeData>(), 0x88) \
    X("LightEnv Intensity", IfChanged, float, float, mLightEnvIntensity, 0.0f, 0x88) \
    X("LightEnv Reflection Intensity Shadow", IfChanged, float, float, mLightEnvReflectionIntensityShadow, 0.0f, 0x1) \
    X("LightEnv Saturation", IfChanged, float, float, mLightEnvSaturation, 0.0f, 0x88) \
    X("LightEnv Tint", IfChanged, Color, Color, mLightEnvTint, Color(0.0f, 0.0f, 0.0f, 1.0f), 0x88) \
    X("LightEnv Background Color", Store, Color, Color, mLightEnvBackgroundColor, Color(0.0f, 0.0f, 0.0f, 1.0f), 0) \
    X("LightEnv Probe Resolution XZ", Store, float, float, mLightEnvProbeResolutionXZ, 0.0f, 0) \
    X("LightEnv Probe Resolution Y", Store, float, float, mLightEnvProbeResolutionY, 0.0f, 0) \
    X("LightEnv Shadow Exponent Pos", Store, float, float, mLightEnvShadowExponentPos, 0.0f, 0) \
    X("LightEnv Shadow Exponent Neg", Store, float, float, mLightEnvShadowExponentNeg, 0.0f, 0) \
    X("LightEnv Shadow Moment Bias", Store, float, float, mLightEnvShadowMomentBias, 0.0f, 0) \
    X("LightEnv Shadow Depth Bias", Store, float, float, mLightEnvShadowDepthBias, 0.0f, 0) \
    X("LightEnv Shadow Light Bleed Reduction", Store, float, float, mLightEnvShadowLightBleedReduction, 0.0f, 0) \
    X("LightEnv Shadow Min Distance", Store, float, float, mLightEnvShadowMinDistance, 0.0f, 0) \
    X("LightEnv Shadow Max Distance", Store, float, float, mLightEnvShadowMaxDistance, 0.0f, 0) \
    X("LightEnv Shadow Auto Depth Bounds", Store, bool, bool, mbLightEnvShadowAutoDepthBounds, false, 0) \
    X("LightCin Shadow Moment Bias", Store, float, float, mLightCinShadowMomentBias, 0.0f, 0) \
    X("LightCin Shadow Depth Bias", Store, float, float, mLightCinShadowDepthBias, 0.0f, 0) \
    X("LightCin Shadow Light Bleed Reduction", Store, float, float, mLightCinShadowLightBleedReduction, 0.0f, 0) \
    X("EnvLight Shadow Gobo Texture", Store, SceneTextureHandle, HandleBase, mhEnvLightShadowGoboTexture, HandleBase(), 0) \
    X("FX Brush DOF Enable", IfChanged, bool, bool, mbFXBrushDOFEnable, false, 0x20) \
    X("FX Brush Outline Enable", IfChanged, bool, bool, mbFXBrushOutlineEnable, false, 0x20) \
    X("FX Brush Outline Filter Enable", Store, bool, bool, mbFXBrushOutlineFilterEnable, false, 0) \
    X("FX Brush Outline Size", Store, float, float, mFXBrushOutlineSize, 0.0f, 0) \
    X("FX Brush Outline Threshold", Store, float, float, mFXBrushOutlineThreshold, 0.0f, 0) \
    X("FX Brush Outline Color Threshold", Store, float, float, mFXBrushOutlineColorThreshold, 0.0f, 0) \
    X("FX Brush Outline Falloff", Store, float, float, mFXBrushOutlineFalloff, 0.0f, 0) \
    X("FX Brush Near Outline Scale", Store, float, float, mFXBrushNearOutlineScale, 0.0f, 0) \
    X("FX Brush Near Texture", Store, SceneTextureHandle, HandleBase, mhFXBrushNearTexture, HandleBase(), 0) \
    X("FX Brush Far Texture", Store, SceneTextureHandle, HandleBase, mhFXBrushFarTexture, HandleBase(), 0) \
    X("FX Brush Near Scale", Store, float, float, mFXBrushNearScale, 0.0f, 0) \
    X("FX Brush Near Detail", Store, float, float, mFXBrushNearDetail, 0.0f, 0) \
    X("FX Brush Far Scale", Store, float, float, mFXBrushFarScale, 0.0f, 0) \
    X("FX Brush Far Detail", Store, float, float, mFXBrushFarDetail, 0.0f, 0) \
    X("FX Brush Far Scale Boost", Store, float, float, mFXBrushFarScaleBoost, 0.0f, 0) \
    X("FX Brush Far Plane", Store, float, float, mFXBrushFarPlane, 0.0f, 0) \
    X("FX Brush Far Plane Falloff", Store, float, float, mFXBrushFarPlaneFalloff, 0.0f, 0) \
    X("FX Brush Far Plane Max Scale", Store, float, float, mFXBrushFarPlaneMaxScale, 0.0f, 0) \
    X("Frame Buffer Scale Override", Store, bool, bool, mbFrameBufferScaleOverride, false, 0) \
    X("Frame Buffer Scale Factor", Store, float, float, mFrameBufferScaleFactor, 1.0f, 0) \
    X("Specular Multiplier Enabled", IfChanged, bool, bool, mbSpecularMultiplierEnabled, false, 0x8) \
    X("Specular Color Multiplier", IfChanged, float, float, mSpecularColorMultiplier, 1.0f, 0x8) \
    X("Specular Intensity Multiplier", IfChanged, float, float, mSpecularIntensityMultiplier, 1.0f, 0x8) \
    X("Specular Exponent Multiplier", IfChanged, float, float, mSpecularExponentMultiplier, 1.0f, 0) \
    X("HDR lightmaps Enabled", IfChanged, bool, bool, mbHDRLightmapsEnabled, false, 0x8) \
    X("HDR lightmaps Intensity", IfChanged, float, float, mHDRLightmapsIntensity, 1.0f, 0x8) \
    X("Camera Cut Position Threshold", Store, float, float, mCameraCutPositionThreshold, 0.0f, 0) \
    X("Camera Cut Rotation Threshold", Store, float, float, mCameraCutRotationThreshold, 0.0f, 0)

// Has one member for each row of the two lists and nothing else, so a new setting is added as a
// row and not here. A member name used in two rows fails to compile as a redeclaration. Row order
// is also member order, so moving a row moves the offsets of the members after it; code that
// addresses a member by offset must take the offset from this struct and never keep it as a
// number.
struct SceneRenderSettings {
// Turns a row into one declaration: the "Fog Alpha" row gives float mFogAlpha = 1.0f; and the "FX
// Tonemap Filmic Sign" row gives bool mbFXTonemapFilmicSign = false;. Key text, rule, key type and
// mark are dropped, so a mistake in those columns goes unnoticed in this expansion. The default is
// assigned directly and does not pass through the row's rule, so the default of a clamped row must
// already lie in its range, as 1.0f does for the white points.
#define KV_SCENE_SETTING_MEMBER(key, rule, KeyType, MemberType, member, value, mark) MemberType member = value;
    // The expansions take no semicolon of their own, since the helper macro ends each declaration
    // with one. The leading rows come first, which puts mAmbientColor and mShadowColor ahead of
    // mbAfterEffectsEnabled. With an initialiser on each member the struct needs no constructor,
    // and a fresh object holds the defaults of the table. The helper is undefined afterwards so
    // that its name does not reach the files that include this one.
    KV_SCENE_LEADING_KEYS(KV_SCENE_SETTING_MEMBER)
    KV_SCENE_RENDER_KEYS(KV_SCENE_SETTING_MEMBER)
#undef KV_SCENE_SETTING_MEMBER
};
