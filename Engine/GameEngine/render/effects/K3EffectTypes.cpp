/*
 * Turns constant tables of shader features, technique levels and effect types into answers about
 * which features an effect really gets and what it is called. Features share one 64-bit numbering:
 * 0-36 belong to the program, 37-63 to the variant, and a variant key is the upper part moved down
 * so that feature 37 is bit 0. Build has to run first, because both resolving methods read the
 * masks it computes and fail without them; the name, feature and technique lookups read the
 * constant tables and work at any time. ResolveVariantKey takes the program features as given, so
 * it expects the result of ResolveProgramFeatures.
 */
#include "render/effects/K3EffectTypes.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/console/ErrorMacros.h"
#include "render/device/RenderDevice.h"
#include "render/features/RenderFeatures.h"

namespace k3effecttypes {

// The 1 is widened to 64 bits before the shift; as a plain int, the shift would be undefined for
// the variant features, which start at bit 37.
constexpr uint64_t F(int bit) { return uint64_t(1) << bit; }
// Both ends are included: R(0, 3) is 0xF, and R(51, 52) is the same as F(51) | F(52). A range
// whose last bit is below its first gives 0.
constexpr uint64_t R(int first, int last) {
    uint64_t mask = 0;
    // `last` may be 63, because the shift count never goes past it.
    for (int bit = first; bit <= last; ++bit)
        mask |= F(bit);
    return mask;
}

// The index is the technique level, 0 to 3. Bit n of a feature's excluded levels means row n here,
// so changing the order of these rows also changes what the feature table excludes.
const K3TechniqueInfo kTechniques[kK3TechniqueCount] = {
    {"K3_TECH_HIGH", "_QHI"},
    {"K3_TECH_MEDIUM", "_QMD"},
    {"K3_TECH_MEDIUM2", "_QMD2"},
    {"K3_TECH_LOW", "_QLO"},
};

// define, suffix, required program features, implied variant key, excluded technique levels,
// excluded platforms, minimum and maximum feature level, variant flag.
const K3ShaderFeatureInfo kFeatures[kK3ShaderFeatureCount] = {
    {"KELVANE_TOOL", "_TOOL", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 0
    {"SKINNING_ON", "_SKN", 0x0ull, 0x0u, 0x1u, 0x0u, -1, -1, 0},  // 1
    {"SKINNING_SINGLE", "_1SKN", 0x2ull, 0x0u, 0x1u, 0x0u, -1, -1, 0},  // 2
    {"SKINNING_COMPUTE", "_SKNCS", 0x0ull, 0x0u, 0xEu, 0x0u, -1, -1, 0},  // 3
    {"LGT_TEXTURE", "_LM", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 4
    {"STATIC_SHADOW_TEXTURE", "_SSM", 0x0ull, 0x0u, 0x0u, 0x0u, -1, 0, 0},  // 5
    {"VERTEX_COLOR", "_VC", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 6
    {"SOFT_DEPTH_TEST", "_SOFTZ", 0x0ull, 0x8000u, 0x0u, 0x0u, -1, -1, 0},  // 7
    {"PARTICLE_FACING", "_FACE", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 8
    {"PARTICLE_FACING_3D", "_FACE3D", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 9
    {"PARTICLE_SMOOTH_ANIMATION", "_SMOOTH", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 10
    {"PARTICLE_VERTEX_TEXTURE", "_VTEX", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 11
    {"PARTICLE_ROTATION_3D", "_R3D", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 12
    {"PARTICLE_ROTATION_3D_TEXTURE", "_R3DTX", 0x1800ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 13
    {"PARTICLE_TEXCOORD", "_TC", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 14
    {"POST_LEVELS", "_LEVELS", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 15
    {"POST_RADIAL_BLUR", "_RADIAL", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 16
    {"POST_TONEMAP", "_TONE", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 17
    {"POST_TONEMAP_INTENSITY", "_TINT", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 18
    {"POST_TONEMAP_FILMIC", "_FILM", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 19
    {"POST_TONEMAP_RGB", "_FILMRGB", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 20
    {"POST_TONEMAP_DOF", "_TONEDOF", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 21
    {"POST_VIGNETTE_TINT", "_VTINT", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 22
    {"POST_DEPTH_OF_FIELD_1X", "_DOF1", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 23
    {"POST_DEPTH_OF_FIELD_2X", "_DOF2", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 24
    {"POST_DEPTH_OF_FIELD_3X", "_DOF3", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 25
    {"POST_NEW_DEPTH_OF_FIELD", "_NEWDOF", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 26
    {"POST_NEW_DEPTH_OF_FIELD_HQ", "_NEWDOFHQ", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 27
    {"POST_NEW_DEPTH_OF_FIELD_DEBUG", "_NEWDOFDEBUG", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 28
    {"DOF_VIGNETTE", "_VDOF", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 29
    {"BRUSH_OUTLINE", "_BOUT", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 30
    {"BRUSH_DEPTH_OF_FIELD", "_BDOF", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 31
    {"POST_TEXTURE_ARRAY", "_ARR", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 32
    {"SHADOW_INPUT_2x", "_S2x", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 33
    {"POST_SHADOW_SDSM", "_SDSM", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 34
    {"SHADOW_RESOLUTION_LOW", "_SLOW", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 35
    {"SHADOW_RESOLUTION_MED", "_SMED", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 0},  // 36
    {"ENV_LIGHT_NPR_DISABLED", "_NOENVNPR", 0x0ull, 0x0u, 0x4u, 0x0u, 1, -1, 1},  // 37
    {"VAR_RIM_LIGHT", "_RIM", 0x0ull, 0x0u, 0x0u, 0x0u, -1, 0, 1},  // 38
    {"MESH_SPECULAR_ENVIRONMENT", "_SENV", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 39
    {"VAR_SHADOW", "_SHADOW", 0x0ull, 0x0u, 0xEu, 0x0u, -1, 0, 1},  // 40
    {"ENV_LIGHTING", "_ENVLIT", 0x0ull, 0x0u, 0x0u, 0x0u, 1, -1, 1},  // 41
    {"CIN_LIGHTING", "_CINLIT", 0x0ull, 0x0u, 0x0u, 0x0u, 1, -1, 1},  // 42
    {"ENV_KEY_LIGHT", "_KEYLIT", 0x0ull, 0x0u, 0x0u, 0x0u, 1, -1, 1},  // 43
    {"ENV_LIGHT_POINT_SHADOW", "_PSHDW", 0x0ull, 0x110u, 0xBu, 0x0u, 1, -1, 1},  // 44
    {"ENV_LIGHT_SPOT_SHADOW", "_SSHDW", 0x0ull, 0x10u, 0xBu, 0x0u, 1, -1, 1},  // 45
    {"VAR_CLIP_PLANE", "_CLIP", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 46
    {"VAR_CAMERA_CLIP_PLANES", "_CLIP4", 0x0ull, 0x0u, 0x0u, 0x10u, -1, -1, 1},  // 47
    {"MESH_SHADOW_CASCADE", "_CSM", 0x0ull, 0x0u, 0xEu, 0x0u, 1, -1, 1},  // 48
    {"MESH_SHADOW_DEPTH2", "_SD2", 0x0ull, 0x0u, 0x0u, 0x0u, 1, -1, 1},  // 49
    {"MESH_SHADOW_OUTPUT_COLOR", "_SC", 0x0ull, 0x0u, 0x0u, 0x0u, 1, -1, 1},  // 50
    {"ALPHA_TEST", "_ATST", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 51
    {"VAR_ALPHA", "_A", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 52
    {"VAR_SHARP_SHADOWS", "_SHARP", 0x0ull, 0x0u, 0x0u, 0x0u, -1, 0, 1},  // 53
    {"VAR_OUTPUT_DEPTH", "_ODEPTH", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 54
    {"VAR_LINEAR_DEPTH_FETCH", "_LINZ", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 55
    {"VAR_FRAMEBUFFER_FETCH", "_FBFETCH", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 56
    {"VAR_LINEAR_DEPTHFETCH_BLEND", "_LDFETCHB", 0x0ull, 0xC000u, 0x0u, 0x0u, -1, -1, 1},  // 57
    {"VAR_CREASE_LINES", "_CREL", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 58
    {"VAR_BOUNDARY_LINES", "_BOUL", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 59
    {"VAR_JAGGED_LINES", "_JAGL", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 60
    {"VAR_SMOOTH_LINES", "_SMOL", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 61
    {"VAR_LINE_DEPTH_ALPHA_TEST", "_DLAT", 0x0ull, 0x0u, 0xEu, 0x0u, -1, -1, 1},  // 62
    {"VAR_LINE_STENCIL_MASK_TEST", "_SMAT", 0x0ull, 0x0u, 0x0u, 0x0u, -1, -1, 1},  // 63
};

// The constant half of an effect type, which Build copies into the K3EffectTypeInfo at the same
// index. The row's position is the effect type number, and preload packs store that number, so a
// row inserted in the middle would make existing packs name other effects.
struct EffectTypeRow {
    // Also the first piece of every name BuildEffectName makes for the type.
    const char* mpName;
    const char* mpSourceFile;
    // Null when the type needs no define of its own. Types that share a source file are told apart
    // by it: types 0 and 8 both use SceneBase.fx, with SCENE_PASS_MAIN and SCENE_PASS_PREZ.
    const char* mpDefine;
    // Passed on to K3EffectTypeInfo unchanged; no rule here depends on it.
    int32_t mKind;
    // Program and variant bits in the one 64-bit numbering; a feature missing here is dropped from
    // a request without a message, unless the level adds it.
    uint64_t mAllowed;
};

// name, source file, define, kind, allowed features (program and variant bits).
const EffectTypeRow kEffectTypeRows[kK3EffectTypeCount] = {
    {"Mesh", "SceneBase.fx", "SCENE_PASS_MAIN", 0, R(0, 5) | R(37, 45) | F(62)},  // 0
    {"Particle", "Particle.fx", nullptr, 1, F(0) | R(7, 14) | F(41) | R(44, 45) | F(51) | R(54, 57)},  // 1
    {"ParticleForceLinearDepth", "Particle.fx", nullptr, 1, F(0) | R(8, 14) | F(51) | F(54) | R(56, 57)},  // 2
    {"SceneSimple", "SceneSimple.fx", nullptr, 4, R(0, 3) | F(6) | F(46) | F(52)},  // 3
    {"SceneSimple_Texture", "SceneSimple.fx", "DIFFUSE_TEXTURE", 4, R(0, 3) | F(6) | F(46) | F(52)},  // 4
    {"SceneSimple_Cone", "SceneSimple.fx", "CONE_PRIMITIVE", 4, R(0, 3) | F(6) | F(46) | F(52)},  // 5
    {"SceneNPRLinesCS_Rasterize", "SceneBase.fx", "SCENE_PASS_NPRLINE_CS", 0, F(0) | R(38, 40) | F(55) | F(57) | F(63)},  // 6
    {"SceneNPRLinesCS_LinearDepth", "SceneBase.fx", "SCENE_PASS_NPRLINE_CS_FORCE_LINEAR_DEPTH", 0, F(0) | R(51, 52) | F(54)},  // 7
    {"ScenePreZ", "SceneBase.fx", "SCENE_PASS_PREZ", 0, R(0, 3) | F(51)},  // 8
    {"ScenePreZLines", "SceneBase.fx", "SCENE_PASS_PREZ_LINES", 0, F(0) | F(51)},  // 9
    {"SceneForceLinearDepth", "SceneBase.fx", "SCENE_PASS_LINEARDEPTH", 0, F(0) | R(51, 52) | F(54)},  // 10
    {"SceneGlow", "SceneBase.fx", "SCENE_PASS_GLOW", 0, R(0, 3) | R(51, 52)},  // 11
    {"SceneShadowMap", "SceneBase.fx", "SCENE_PASS_SHADOWMAP", 0, R(0, 3) | R(47, 51)},  // 12
    {"SceneGBuffer", "SceneBase.fx", "SCENE_PASS_GBUFFER", 0, R(0, 3) | R(51, 52) | F(54)},  // 13
    {"SceneGBufferLines", "SceneBase.fx", "SCENE_PASS_GBUFFER_LINES", 0, F(0) | R(51, 52) | F(54)},  // 14
    {"SceneToonOutline", "SceneToonOutline.fx", nullptr, 0, R(0, 3) | R(51, 52)},  // 15
    {"SceneToonOutline2", "SceneBase.fx", "SCENE_PASS_OUTLINE", 0, R(0, 3) | F(40) | R(51, 52)},  // 16
    {"SceneToonOutline2_GBuffer", "SceneBase.fx", "SCENE_PASS_GBUFFER_OUTLINE", 0, R(0, 3)},  // 17
    {"SceneVelocity", "SceneBase.fx", "SCENE_PASS_VELOCITY", 0, R(0, 3) | F(51)},  // 18
    {"FX_GlowPrepare", "ScreenSpaceFX/FullScreenGlowPrepare.fx", nullptr, 3, F(0)},  // 19
    {"FX_Glow", "ScreenSpaceFX/FullScreenGlow.fx", nullptr, 3, F(0)},  // 20
    {"FX_DepthOfFieldPrepare", "ScreenSpaceFX/FullScreenDepthOfFieldPrepare.fx", nullptr, 3, F(0)},  // 21
    {"FX_GaussianBlur", "ScreenSpaceFX/FullScreenGaussianBlur.fx", nullptr, 3, F(0)},  // 22
    {"FX_GaussianBlur_Glow", "ScreenSpaceFX/FullScreenGaussianBlur.fx", "BLUR_SCALE_ALPHA", 3, F(0)},  // 23
    {"FX_GaussianBlur_Outline", "ScreenSpaceFX/FullScreenGaussianBlur.fx", "BLUR_OUTLINE", 3, F(0)},  // 24
    {"FX_BlurUp", "ScreenSpaceFX/FullScreenBlurUp.fx", nullptr, 3, F(0)},  // 25
    {"FX_MotionBlur", "ScreenSpaceFX/FullScreenMotionBlur.fx", nullptr, 3, F(0)},  // 26
    {"FX_PostColor", "ScreenSpaceFX/FullScreenPostColor.fx", nullptr, 3, F(0) | R(15, 27)},  // 27
    {"DynamicLightMap", "SceneBase.fx", "SCENE_PASS_SSS", 0, R(0, 3) | F(6) | F(40)},  // 28
    {"FX_RadialBlur", "ScreenSpaceFX/FullScreenRadialBlur.fx", nullptr, 3, F(0)},  // 29
    {"FX_FXAA", "ScreenSpaceFX/FullScreenFXAA.fx", nullptr, 3, F(0)},  // 30
    {"FX_SMAA_EdgeDetect", "ScreenSpaceFX/FullScreenSMAA.fx", "SMAA_EDGE_DETECT", 3, F(0)},  // 31
    {"FX_SMAA_BlendWeight", "ScreenSpaceFX/FullScreenSMAA.fx", "SMAA_BLEND_WEIGHT", 3, F(0)},  // 32
    {"FX_SMAA_Final", "ScreenSpaceFX/FullScreenSMAA.fx", "SMAA_NEIGHBORHOOD_BLENDING", 3, F(0)},  // 33
    {"FX_CreateBufferRGBM", "ScreenSpaceFX/FullScreenCreateBufferRGBM.fx", nullptr, 3, F(0)},  // 34
    {"FX_CreateLinearDepth", "ScreenSpaceFX/FullScreenCreateLinearDepth.fx", nullptr, 3, F(0)},  // 35
    {"FX_LinearDownSampleDepth", "ScreenSpaceFX/FullScreenDownSampleDepth.fx", "LINEAR_DEPTH", 3, F(0)},  // 36
    {"FX_DownSampleDepth", "ScreenSpaceFX/FullScreenDownSampleDepth.fx", nullptr, 3, F(0)},  // 37
    {"FX_OcclusionFilter", "ScreenSpaceFX/FullScreenOcclusionFilter.fx", nullptr, 3, F(0) | F(53)},  // 38
    {"FX_Null", "ScreenSpaceFX/FullScreenNull.fx", nullptr, 3, F(0)},  // 39
    {"FX_Copy", "ScreenSpaceFX/FullScreenCopy.fx", nullptr, 3, F(0)},  // 40
    {"FX_CompositeAlpha", "ScreenSpaceFX/FullScreenCompositeAlpha.fx", nullptr, 3, F(0)},  // 41
    {"FX_CompositeQuarter", "ScreenSpaceFX/FullScreenCompositeQuarter.fx", nullptr, 3, F(0)},  // 42
    {"FX_CreateOutlineSrc", "ScreenSpaceFX/FullScreenCreateOutlineSrc.fx", nullptr, 3, F(0)},  // 43
    {"FX_CreateOutline", "ScreenSpaceFX/FullScreenCreateOutline.fx", nullptr, 3, F(0)},  // 44
    {"FX_BrushOutline", "ScreenSpaceFX/FullScreenBrushOutline.fx", nullptr, 3, F(0) | R(29, 31)},  // 45
    {"FX_BrushOutline_Simple", "ScreenSpaceFX/FullScreenBrushOutline.fx", "BRUSH_SIMPLE", 3, F(0) | R(29, 31)},  // 46
    {"FX_BrushOffsetApply", "ScreenSpaceFX/FullScreenBrushOffsetApply.fx", nullptr, 3, F(0)},  // 47
    {"FX_BrushOutlineBlurPrepare", "ScreenSpaceFX/FullScreenBrushOutlineBlurPrepare.fx", nullptr, 3, F(0)},  // 48
    {"FX_BrushOutlineBlur", "ScreenSpaceFX/FullScreenBrushOutlineBlur.fx", nullptr, 3, F(0)},  // 49
    {"FX_MSAAResolveLines_Float_1x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "SINGLE_CHANNEL_SINGLE_SAMPLE", 3, F(0)},  // 50
    {"FX_MSAAResolveLines_Float_2x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "SINGLE_CHANNEL_TWO_SAMPLES", 3, F(0)},  // 51
    {"FX_MSAAResolveLines_Float_4x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "SINGLE_CHANNEL_FOUR_SAMPLES", 3, F(0)},  // 52
    {"FX_MSAAResolveLines_Float_8x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "SINGLE_CHANNEL_EIGHT_SAMPLES", 3, F(0)},  // 53
    {"FX_MSAAResolveLines_Float_16x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "SINGLE_CHANNEL_SIXTEEN_SAMPLES", 3, F(0)},  // 54
    {"FX_MSAAResolveLines_Float2_1x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "TWO_CHANNEL_SINGLE_SAMPLE", 3, F(0)},  // 55
    {"FX_MSAAResolveLines_Float2_2x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "TWO_CHANNEL_TWO_SAMPLES", 3, F(0)},  // 56
    {"FX_MSAAResolveLines_Float2_4x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "TWO_CHANNEL_FOUR_SAMPLES", 3, F(0)},  // 57
    {"FX_MSAAResolveLines_Float2_8x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "TWO_CHANNEL_EIGHT_SAMPLES", 3, F(0)},  // 58
    {"FX_MSAAResolveLines_Float2_16x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "TWO_CHANNEL_SIXTEEN_SAMPLES", 3, F(0)},  // 59
    {"FX_MSAAResolveLines_Float3_1x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "THREE_CHANNEL_SINGLE_SAMPLE", 3, F(0)},  // 60
    {"FX_MSAAResolveLines_Float3_2x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "THREE_CHANNEL_TWO_SAMPLES", 3, F(0)},  // 61
    {"FX_MSAAResolveLines_Float3_4x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "THREE_CHANNEL_FOUR_SAMPLES", 3, F(0)},  // 62
    {"FX_MSAAResolveLines_Float3_8x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "THREE_CHANNEL_EIGHT_SAMPLES", 3, F(0)},  // 63
    {"FX_MSAAResolveLines_Float3_16x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "THREE_CHANNEL_SIXTEEN_SAMPLES", 3, F(0)},  // 64
    {"FX_MSAAResolveLines_Float4_1x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "FOUR_CHANNEL_SINGLE_SAMPLE", 3, F(0)},  // 65
    {"FX_MSAAResolveLines_Float4_2x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "FOUR_CHANNEL_TWO_SAMPLES", 3, F(0)},  // 66
    {"FX_MSAAResolveLines_Float4_4x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "FOUR_CHANNEL_FOUR_SAMPLES", 3, F(0)},  // 67
    {"FX_MSAAResolveLines_Float4_8x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "FOUR_CHANNEL_EIGHT_SAMPLES", 3, F(0)},  // 68
    {"FX_MSAAResolveLines_Float4_16x", "ScreenSpaceFX/FullScreenMSAAResolveLines.fx", "FOUR_CHANNEL_SIXTEEN_SAMPLES", 3, F(0)},  // 69
    {"FX_FinalResolve", "ScreenSpaceFX/FullScreenFinalResolve.fx", nullptr, 3, F(0)},  // 70
    {"SceneText", "SceneText.fx", "DIFFUSE_TEXTURE", 4, R(0, 3) | F(6) | F(46) | F(52)},  // 71
    {"SceneSimple_Texture_AlphaOnly", "SceneSimple_Texture_AlphaOnly.fx", "DIFFUSE_TEXTURE", 4, R(0, 3) | F(6) | F(46) | F(52)},  // 72
    {"SceneHLSMovieYUV", "SceneHLSMovie.fx", nullptr, 4, F(0)},  // 73
    {"SceneHLSMovieRGB", "SceneHLSMovie.fx", "HLSMOVIE_RGB", 4, F(0)},  // 74
    {"DirectionalLightShadow", "DirectionalLightShadow.fx", nullptr, 2, F(0) | F(53) | R(55, 56)},  // 75
    {"DirectionalLightShadow_High", "DirectionalLightShadow.fx", "SHADOW_QUALITY_HIGH", 2, F(0) | F(53) | R(55, 56)},  // 76
    {"ProjectedTextureShadow", "DirectionalLightShadow.fx", "PROJECTED_TEXTURE_SHADOW", 2, F(0) | F(53) | R(55, 56)},  // 77
    {"ProjectedTextureColor", "DirectionalLightShadow.fx", "PROJECTED_TEXTURE_COLOR", 2, F(0) | R(55, 56)},  // 78
    {"EnvLightShadowApply_Point", "LightEnvShadowApply.fx", "LOCAL_ENV_LIGHT_POINT", 2, F(0)},  // 79
    {"EnvLightShadowApply_Spot", "LightEnvShadowApply.fx", "LOCAL_ENV_LIGHT_SPOT", 2, F(0)},  // 80
    {"EnvLightShadowApply_Static_Point", "LightEnvShadowApply.fx", "LOCAL_ENV_LIGHT_STATIC_POINT", 2, F(0)},  // 81
    {"EnvLightShadowApply_Static_Spot", "LightEnvShadowApply.fx", "LOCAL_ENV_LIGHT_STATIC_SPOT", 2, F(0)},  // 82
    {"EnvLightShadowNull_Point", "LightEnvShadowApply.fx", "LOCAL_ENV_LIGHT_NULL_POINT", 2, F(0)},  // 83
    {"EnvLightShadowNull_Spot", "LightEnvShadowApply.fx", "LOCAL_ENV_LIGHT_NULL_SPOT", 2, F(0)},  // 84
    {"EnvLightShadowApply_Directional", "LightEnvShadowApply.fx", "GLOBAL_ENV_LIGHT", 2, F(0)},  // 85
    {"EnvLightShadowApply_DirectionalFade", "LightEnvShadowApply.fx", "GLOBAL_ENV_LIGHT_FADE", 2, F(0)},  // 86
    {"FX_CreateOutlineSrcQuarter", "ScreenSpaceFX/FullScreenCreateOutlineSrcQuarter.fx", nullptr, 3, F(0)},  // 87
    {"FX_NewDepthOfFieldPrepare", "ScreenSpaceFX/FullScreenNewDepthOfFieldPrepare.fx", nullptr, 3, F(0)},  // 88
    {"FX_NewDepthOfFieldPrepareHalf", "ScreenSpaceFX/FullScreenNewDepthOfFieldPrepareHalf.fx", nullptr, 3, F(0)},  // 89
    {"FX_NewDepthOfFieldPrepareAndMerge", "ScreenSpaceFX/FullScreenNewDepthOfFieldPrepareAndMerge.fx", nullptr, 3, F(0)},  // 90
    {"FX_DepthOfFieldBlurH1x", "ScreenSpaceFX/FullScreenDepthOfFieldBlurH.fx", nullptr, 3, F(0) | F(27)},  // 91
    {"FX_DepthOfFieldBlurV1x", "ScreenSpaceFX/FullScreenDepthOfFieldBlurV.fx", nullptr, 3, F(0) | F(27)},  // 92
    {"FX_DepthOfFieldBlurH2x2", "ScreenSpaceFX/FullScreenDepthOfFieldBlurFarH.fx", "DOF_FAR_BLUR_2x", 3, F(0)},  // 93
    {"FX_DepthOfFieldBlurV2x2", "ScreenSpaceFX/FullScreenDepthOfFieldBlurFarV.fx", "DOF_FAR_BLUR_2x", 3, F(0)},  // 94
    {"FX_DepthOfFieldBlurH2x4", "ScreenSpaceFX/FullScreenDepthOfFieldBlurFarH.fx", "DOF_FAR_BLUR_4x", 3, F(0)},  // 95
    {"FX_DepthOfFieldBlurV2x4", "ScreenSpaceFX/FullScreenDepthOfFieldBlurFarV.fx", "DOF_FAR_BLUR_4x", 3, F(0)},  // 96
    {"MakeMipLevel", "MakeMipLevel.fx", nullptr, 3, F(0)},  // 97
    {"MakeMipLevel_Array", "MakeMipLevel.fx", "MAKE_MIP_LEVEL_ARRAY", 3, F(0)},  // 98
    {"CS_ComputeTest", "Compute/ComputeTest.fx", nullptr, 5, F(0)},  // 99
    {"CS_ApplySkinning", "Compute/ComputeApplySkinning.fx", nullptr, 5, F(0)},  // 100
    {"CS_LineGeneration", "Compute/ComputeLines_DrawIndirect.fx", "PROCEDURAL_LINE_GENERATION", 5, F(0) | F(3) | R(34, 36) | R(58, 61)},  // 101
    {"CS_ClearIndirectDraw", "Compute/ComputeClearIndirectDraw.fx", nullptr, 5, F(0)},  // 102
    {"CS_LightDepthParameters", "Compute/ComputeLightDepthParameters.fx", nullptr, 5, F(0)},  // 103
    {"CS_LightClustering", "Compute/ComputeLightClustering.fx", nullptr, 5, F(0)},  // 104
    {"CS_ShadowCascades_Auto", "Compute/ComputeShadowCascades.fx", "AUTO_DEPTH_RANGE", 5, F(0)},  // 105
    {"CS_ShadowCascades_Manual", "Compute/ComputeShadowCascades.fx", "MANUAL_DEPTH_RANGE", 5, F(0)},  // 106
    {"CS_EnvLightMakeEVSM_Blur0", "LightMakeEVSM.fx", "MAKE_EVSM_BLUR0", 5, F(0) | R(32, 36)},  // 107
    {"CS_EnvLightMakeEVSM_Blur1_H", "LightMakeEVSM.fx", "MAKE_EVSM_BLUR1_PASS0", 5, F(0) | R(33, 36)},  // 108
    {"CS_EnvLightMakeEVSM_Blur2_H", "LightMakeEVSM.fx", "MAKE_EVSM_BLUR2_PASS0", 5, F(0) | R(33, 36)},  // 109
    {"CS_EnvLightMakeEVSM_Blur3_H", "LightMakeEVSM.fx", "MAKE_EVSM_BLUR3_PASS0", 5, F(0) | R(33, 36)},  // 110
    {"CS_EnvLightMakeEVSM_Blur4_H", "LightMakeEVSM.fx", "MAKE_EVSM_BLUR4_PASS0", 5, F(0) | R(33, 36)},  // 111
    {"CS_EnvLightMakeEVSM_Blur1_V", "LightMakeEVSM.fx", "MAKE_EVSM_BLUR1_PASS1", 5, F(0) | F(32) | R(34, 36)},  // 112
    {"CS_EnvLightMakeEVSM_Blur2_V", "LightMakeEVSM.fx", "MAKE_EVSM_BLUR2_PASS1", 5, F(0) | F(32) | R(34, 36)},  // 113
    {"CS_EnvLightMakeEVSM_Blur3_V", "LightMakeEVSM.fx", "MAKE_EVSM_BLUR3_PASS1", 5, F(0) | F(32) | R(34, 36)},  // 114
    {"CS_EnvLightMakeEVSM_Blur4_V", "LightMakeEVSM.fx", "MAKE_EVSM_BLUR4_PASS1", 5, F(0) | F(32) | R(34, 36)},  // 115
    {"CS_DepthReduction_Pass0", "ComputeDepthReduction.fx", "DEPTH_REDUCTION_PASS0", 5, F(0)},  // 116
    {"CS_DepthReduction_PassN", "ComputeDepthReduction.fx", "DEPTH_REDUCTION_PASS1", 5, F(0)},  // 117
    {"CS_DepthReduction_PassFinal", "ComputeDepthReduction.fx", "DEPTH_REDUCTION_PASS_FINAL", 5, F(0)},  // 118
    {"DebugMipUsage_Tool", "DebugMipUsage_Tool.fx", nullptr, 0, R(0, 3)},  // 119
    {"BakeObjectNormals_Tool", "BakeObjectNormals_Tool.fx", nullptr, 4, F(0)},  // 120
    {"BakeObjectNormals_NormalMap_Tool", "BakeObjectNormals_Tool.fx", "BAKE_NORMAL_TEXTURE", 4, F(0)},  // 121
    {"BakeTangentNormals_Tool", "BakeTangentNormals_Tool.fx", nullptr, 4, F(0)},  // 122
    {"BakeLighting_Tool", "BakeLighting_Tool.fx", nullptr, 4, F(0)},  // 123
    {"CS_LightmapBlurH_Tool", "ComputeLightmapFilter_Tool.fx", "LIGHTMAP_BLUR_H", 5, F(0)},  // 124
    {"CS_LightmapBlurV_Tool", "ComputeLightmapFilter_Tool.fx", "LIGHTMAP_BLUR_V", 5, F(0)},  // 125
    {"CS_LightmapFilter_Tool", "ComputeLightmapFilter_Tool.fx", nullptr, 5, F(0)},  // 126
    {"CS_LightmapConvert_Tool", "ComputeLightmapConvert_Tool.fx", nullptr, 5, F(0)},  // 127
    {"Particle_Xbox_Instanced", "Particle.fx", "PARTICLE_XBOX_INSTANCED", 1, F(0) | R(7, 14) | F(41) | R(44, 45) | F(51) | R(54, 57)},  // 128
};

// Filled once by Build and not moved afterwards, so a pointer obtained from Get stays valid for
// the rest of the run.
K3EffectTypeInfo sEffectTypes[kK3EffectTypeCount];
// Get answers null for every type until this is true.
bool sbBuilt = false;

// Whether feature `info` fails a rule at `level` and `featureLevel` given the program features.
bool FailsRules(const K3ShaderFeatureInfo& info, uint64_t programFeatures, int32_t level, int32_t featureLevel) {
    // Bit n excludes level n: 0xE leaves only level 0, and 0xB (binary 1011) leaves only level 2.
    // `level` must be 0 to 3, which both resolving methods check before they come here, since a
    // negative shift would be undefined.
    if ((info.mExcludedTechniqueLevels >> level) & 1u)
        return true;
    // Every required bit must be present, not just one of them. Feature 13 requires 0x1800, so it
    // needs features 11 and 12 together; a row requiring 0 passes in any case.
    if ((info.mRequiredFeatures & programFeatures) != info.mRequiredFeatures)
        return true;
    // -1 leaves that end of the range open. A minimum of 1 drops the feature at feature level 0.
    if (info.mMinFeatureLevel != -1 && featureLevel < info.mMinFeatureLevel)
        return true;
    // A maximum of 0 drops the feature as soon as the feature level is 1, as with features 5, 38,
    // 40 and 53.
    return info.mMaxFeatureLevel != -1 && featureLevel > info.mMaxFeatureLevel;
}

// Appends `text` to the name, cut to the room left (one character is kept for the end).
void AppendPiece(char* buffer, size_t size, size_t* pCount, const char* text) {
    // Written as an addition because the count is unsigned: `size - 1` would wrap for a size of 0.
    // A full buffer ignores further pieces.
    if (*pCount + 1 >= size)
        return;
    // At least 1 here, thanks to the test above. With a buffer of 8 holding "Mesh", the room is 8
    // - 4 - 1 = 3, so "_SKN" is cut to "_SK" and the count becomes 7; the next piece then finds
    // the buffer full.
    const size_t room = size - *pCount - 1;
    const size_t length = std::min(std::strlen(text), room);
    // Copies without the terminator, which is written separately because a cut piece has none at
    // its end.
    std::memcpy(buffer + *pCount, text, length);
    *pCount += length;
    // The count is at most size - 1 at this point, so the terminator still lands inside the
    // buffer.
    buffer[*pCount] = '\0';
}

}  // namespace k3effecttypes

// Joins each constant row with the additions of each level and splits the result into the two
// masks the resolving methods use, so that a request needs only one AND per level.
void K3EffectTypes::Build() {
    using namespace k3effecttypes;
    // Later calls change nothing, so calling it more than once does no harm.
    if (sbBuilt)
        return;
    for (int32_t type = 0; type < kK3EffectTypeCount; ++type) {
        const EffectTypeRow& row = kEffectTypeRows[type];
        K3EffectTypeInfo& info = sEffectTypes[type];
        info.mpName = row.mpName;
        info.mpSourceFile = row.mpSourceFile;
        info.mpDefine = row.mpDefine;
        info.mKind = row.mKind;
        info.mAllowedFeatures = row.mAllowed;
        for (int32_t level = 0; level < kK3TechniqueCount; ++level) {
            // A level can only widen what the row allows, because its additions are OR-ed in.
            // Narrowing by level is done per feature, through the excluded levels tested in
            // FailsRules.
            const uint64_t allowed = info.mAllowedFeatures | info.mLevelAdditions[level];
            info.mAllowedProgramFeatures[level] = allowed & kK3ProgramFeatureMask;
            // Moves feature 37 down to bit 0. ScenePreZ allows R(0, 3) | F(51), which gives the
            // program mask 0xF and, from 51 - 37 = 14, the variant bit 0x4000, before any level
            // additions. The cast loses nothing, as only 27 variant features exist.
            info.mAllowedVariantKey[level] = uint32_t(allowed >> kK3ProgramFeatureCount);
        }
    }
    // Set last, so that Get cannot hand out an entry whose masks are still empty.
    sbBuilt = true;
}

bool K3EffectTypes::IsBuilt() { return k3effecttypes::sbBuilt; }

// Null has two causes, a number outside the table and a call before Build; callers that must tell
// them apart can ask IsBuilt.
const K3EffectTypeInfo* K3EffectTypes::Get(int32_t effectType) {
    if (!k3effecttypes::sbBuilt || effectType < 0 || effectType >= kK3EffectTypeCount)
        return nullptr;
    return &k3effecttypes::sEffectTypes[effectType];
}

// Reads the constant row instead of the built entry, so names are available before Build. A number
// outside the table gives an empty string, not null, so the result can go straight into a message.
const char* K3EffectTypes::GetName(int32_t effectType) {
    if (effectType < 0 || effectType >= kK3EffectTypeCount)
        return "";
    return k3effecttypes::kEffectTypeRows[effectType].mpName;
}

// Takes the 64-bit feature number, not a variant key bit: key bit 15 is feature 15 + 37 = 52. Null
// outside 0 to 63.
const K3ShaderFeatureInfo* K3EffectTypes::GetFeature(int32_t feature) {
    return (feature >= 0 && feature < kK3ShaderFeatureCount) ? &k3effecttypes::kFeatures[feature] : nullptr;
}

// Null for -1 too, although BuildEffectName accepts -1 as "no level".
const K3TechniqueInfo* K3EffectTypes::GetTechnique(int32_t level) {
    return (level >= 0 && level < kK3TechniqueCount) ? &k3effecttypes::kTechniques[level] : nullptr;
}

// Not a clamp to the nearest end: everything outside 0 to 2, negative numbers included, becomes 3.
// So -1 gives 3 and not 0, and 7 gives 3 as well.
int32_t K3EffectTypes::ClampLevel(int32_t level) { return (level >= 0 && level <= 2) ? level : 3; }

// The clamp makes the result a valid index into the technique table and the per-level masks,
// whatever the setting holds.
int32_t K3EffectTypes::GetCurrentLevel() { return ClampLevel(RenderFeatures::GetTechniqueLevel()); }

// Only 0 or 1. At 0 the features with a minimum of 1 drop out (37, 41 to 45, 48 to 50); at 1 those
// with a maximum of 0 do (5, 38, 40, 53).
int32_t K3EffectTypes::GetFeatureLevel() { return RenderDevice::SupportsHighEndPath() ? 1 : 0; }

// The result is a subset of `requested`: features are only taken away here, while
// ResolveVariantKey can also add some. A failed check gives 0, which is also a valid answer
// meaning no features.
uint64_t K3EffectTypes::ResolveProgramFeatures(int32_t effectType, uint64_t requested, int32_t level, int32_t featureLevel) {
    const K3EffectTypeInfo* info = Get(effectType);
    // Get is null before Build as well, so a call made too early reports a missing type even when
    // the number is valid.
    KV_FAIL_COND_V_MSG(info == nullptr, 0, "No effect type %d", effectType);
    // Protects the mask index below and the shift in FailsRules. Unlike in BuildEffectName, -1 is
    // not accepted, because the rules need a real level.
    KV_FAIL_COND_V_MSG(level < 0 || level >= kK3TechniqueCount, 0, "No technique level %d", level);
    // Any negative value means the level of the running device; passing 0 or 1 resolves for that
    // level whatever the device is.
    if (featureLevel < 0)
        featureLevel = GetFeatureLevel();
    // The mask comes before the rules, so that a feature whose requirement the type does not allow
    // is dropped by the scan as well.
    uint64_t features = requested & info->mAllowedProgramFeatures[level];
    // Removing one feature can break the requirement of another: scan again from the start.
    for (int32_t bit = 0; bit < kK3ProgramFeatureCount; ++bit) {
        if (!((features >> bit) & 1u))
            continue;
        // Tested against the features still left, not the request. For Particle with 0x2800
        // (features 11 and 13), feature 13 needs 0x1800 but only 0x800 is there, so it is cleared
        // and 0x800 remains.
        if (k3effecttypes::FailsRules(k3effecttypes::kFeatures[bit], features, level, featureLevel)) {
            features &= ~(uint64_t(1) << bit);
            // The loop's increment turns -1 into 0. Each restart follows the removal of a bit, so
            // there can be no more than 37 of them. The two requirements in the table point to
            // lower bits (2 needs 1; 13 needs 11 and 12), which an upward scan already handles;
            // the restart covers a row that needs a higher bit.
            bit = -1;
        }
    }
    return features;
}

// Widens the requested key with implied features, cuts it to what the type allows at the level,
// then removes what the rules or the platform exclude. The order matters: implied features pass
// the same mask and rules as requested ones. Bit n of the key, going in and coming out, is feature
// 37 + n.
uint32_t K3EffectTypes::ResolveVariantKey(int32_t effectType, uint64_t programFeatures, uint32_t requestedKey, int32_t level,
                                          int32_t platform, int32_t featureLevel) {
    const K3EffectTypeInfo* info = Get(effectType);
    KV_FAIL_COND_V_MSG(info == nullptr, 0, "No effect type %d", effectType);
    KV_FAIL_COND_V_MSG(level < 0 || level >= kK3TechniqueCount, 0, "No technique level %d", level);
    if (featureLevel < 0)
        featureLevel = GetFeatureLevel();
    // One step of implication only: what an implied feature implies is not added.
    uint32_t key = requestedKey;
    // Program features can pull in variant ones: feature 7 implies 0x8000, which is key bit 15, or
    // feature 52. The bits are used as passed, so an unresolved program feature would still add
    // its implications.
    for (int32_t bit = 0; bit < kK3ProgramFeatureCount; ++bit)
        if ((programFeatures >> bit) & 1u)
            key |= k3effecttypes::kFeatures[bit].mImpliedVariantFeatures;
    // Tests `requestedKey` and not the growing `key`, which keeps it to one step whatever the row
    // order. A row must therefore list its whole chain itself, as feature 44 does: 0x110 is
    // features 41 and 45, and 45 on its own implies 41.
    for (int32_t n = 0; n < kK3ShaderFeatureCount - kK3ProgramFeatureCount; ++n)
        if ((requestedKey >> n) & 1u)
            key |= k3effecttypes::kFeatures[kK3ProgramFeatureCount + n].mImpliedVariantFeatures;
    // Comes after the implications, so an implied feature that the type does not allow is lost
    // here like a requested one.
    key &= info->mAllowedVariantKey[level];
    // One pass is enough, unlike for program features: requirements are tested against
    // `programFeatures`, which does not change here, so clearing one key bit cannot make another
    // fail.
    for (int32_t n = 0; n < kK3ShaderFeatureCount - kK3ProgramFeatureCount; ++n) {
        if (!((key >> n) & 1u))
            continue;
        const K3ShaderFeatureInfo& feature = k3effecttypes::kFeatures[kK3ProgramFeatureCount + n];
        // A platform outside 0 to 31, such as -1, excludes nothing; the range test also keeps the
        // shift defined. Feature 47 has 0x10, so it is removed on platform 4 only.
        const bool platformExcluded = platform >= 0 && platform < 32 && ((feature.mExcludedPlatforms >> platform) & 1u);
        // An implied feature can outlive the one that brought it in. Particle with key 0x80
        // (feature 44) at feature level 1 grows to 0x190. At level 2 all of it stays; at level 0
        // the exclusion 0xB removes features 44 and 45, leaving 0x10, feature 41.
        if (platformExcluded || k3effecttypes::FailsRules(feature, programFeatures, level, featureLevel))
            key &= ~(1u << n);
    }
    return key;
}

// Joins the pieces in a fixed order, so equal inputs give equal names: type, features by rising
// number, material key, level, debug mark, feature level, suffix. Mesh with features 0x12, level
// 1, material key 0x2A and feature level 1 gives "Mesh_SKN_LM_M2a_QMD_V1" and returns 22. No rules
// are applied, so `features` should already be resolved, with the variant key shifted up by 37.
int32_t K3EffectTypes::BuildEffectName(char* buffer, size_t bufferSize, int32_t effectType, uint64_t features, int32_t level,
                                       uint64_t materialKey, bool debug, const char* suffix, int32_t featureLevel) {
    if (buffer == nullptr || bufferSize == 0)
        return 0;
    // Done before the checks below, so a refused type or level leaves an empty string rather than
    // old contents.
    buffer[0] = '\0';
    KV_FAIL_COND_V_MSG(effectType < 0 || effectType >= kK3EffectTypeCount, 0, "No effect type %d", effectType);
    // -1 is allowed here and leaves the level out of the name.
    KV_FAIL_COND_V_MSG(level < -1 || level >= kK3TechniqueCount, 0, "No technique level %d", level);
    if (featureLevel < 0)
        featureLevel = GetFeatureLevel();
    // Counts the characters written, without the terminator; AppendPiece keeps it below
    // `bufferSize`.
    size_t count = 0;
    k3effecttypes::AppendPiece(buffer, bufferSize, &count, k3effecttypes::kEffectTypeRows[effectType].mpName);
    // Covers all 64 bits, program and variant, so the rising order puts program suffixes ahead of
    // variant ones.
    for (int32_t bit = 0; bit < kK3ShaderFeatureCount; ++bit)
        if ((features >> bit) & 1u)
            k3effecttypes::AppendPiece(buffer, bufferSize, &count, k3effecttypes::kFeatures[bit].mpSuffix);
    // Large enough for both uses: "_M" with 16 hexadecimal digits and the terminator takes 19
    // characters, and "_V" with the longest int less than that.
    char piece[32];
    // Key 0 stands for no material and adds nothing, so such a name has no "_M" piece.
    if (materialKey != 0) {
        std::snprintf(piece, sizeof(piece), "_M%" PRIx64, materialKey);
        k3effecttypes::AppendPiece(buffer, bufferSize, &count, piece);
    }
    if (level != -1)
        k3effecttypes::AppendPiece(buffer, bufferSize, &count, k3effecttypes::kTechniques[level].mpSuffix);
    if (debug)
        k3effecttypes::AppendPiece(buffer, bufferSize, &count, "_DEBUG");
    // Feature level 0 adds nothing, so a name without "_V" belongs to level 0.
    if (featureLevel > 0) {
        std::snprintf(piece, sizeof(piece), "_V%d", featureLevel);
        k3effecttypes::AppendPiece(buffer, bufferSize, &count, piece);
    }
    // The null test is needed because AppendPiece measures the text with strlen.
    if (suffix != nullptr && suffix[0] != '\0')
        k3effecttypes::AppendPiece(buffer, bufferSize, &count, suffix);
    // The length actually written, not the length needed as snprintf would report. A result of
    // `bufferSize` - 1 means the name filled the buffer and may have been cut, and the cut takes
    // the level, debug and feature level pieces first, since they come last.
    return int32_t(count);
}
