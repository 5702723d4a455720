/*
 * Describes shader parameters by id through fixed tables of binding types, parameter slots and the
 * members inside each constant buffer. InitializeOnce runs Fill a single time, which copies the
 * constant rows into sTables, builds the default buffer contents and links them to their slots.
 * The lookups then hand out const pointers into sTables or search it by name; they neither start
 * the fill nor check for it, so InitializeOnce has to come first. LayoutUniformBuffers reads the
 * constant rows directly and so does not depend on that order.
 */
#include "render/effects/K3EffectParameterTables.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "render/lighting/shadow/ShadowParameterBlock.h"

namespace k3effectparametertables {

// The row index is the type id that member rows and GetType use. The second number is the size in
// words and the third the alignment in words. The first is the id of the family's one-component
// type: float4x4 is id 7 with family 3 and 16 words, uint4 is id 15 with family 12 and 4 words.
// The slot bindings are 2-word aligned because their payloads hold 64-bit values. Inserting a row
// would renumber the types after it and break the member rows.
const K3EffectParameterType kTypes[K3EffectParameterTables::kTypeCount] = {
    {0, 4, 2}, {1, 4, 2}, {2, 2, 2},                                   // slot bindings
    {3, 1, 1}, {3, 2, 1}, {3, 3, 1}, {3, 4, 1}, {3, 16, 1},            // float ... float4x4
    {8, 1, 1}, {8, 2, 1}, {8, 3, 1}, {8, 4, 1},                        // int ... int4
    {12, 1, 1}, {12, 2, 1}, {12, 3, 1}, {12, 4, 1},                    // uint ... uint4
};

// name, kind, sampler class, size in words, default texture.
const K3EffectParameterSlot kSlotRows[K3EffectParameterTables::kSlotCount] = {
    {"BufferCamera", 0, -1, 164, 0},  // 0
    {"BufferScene", 0, -1, 96, 0},  // 1
    {"BufferScene_Tool", 0, -1, 16, 0},  // 2
    {"BufferObject", 0, -1, 48, 0},  // 3
    {"BufferBatch", 0, -1, 28, 0},  // 4
    {"BufferLights", 0, -1, 240, 0},  // 5
    {"BufferLightEnv", 0, -1, 148, 0},  // 6
    {"BufferLightCin", 0, -1, 68, 0},  // 7
    {"BufferSkinning", 0, -1, 768, 0},  // 8
    {"BufferSkinning_Low", 0, -1, 336, 0},  // 9
    {"BufferShadow", 0, -1, 152, 0},  // 10
    {"BufferParticle", 0, -1, 4, 0},  // 11
    {"BufferSimple", 0, -1, 28, 0},  // 12
    {"BufferPost", 0, -1, 184, 0},  // 13
    {"BufferBrush", 0, -1, 20, 0},  // 14
    {"BufferLightEnvData_High", 0, -1, 3072, 0},  // 15
    {"BufferLightEnvData_Medium", 0, -1, 3072, 0},  // 16
    {"BufferLightEnvData_Medium2", 0, -1, 216, 0},  // 17
    {"BufferLightEnvForwardData", 0, -1, 108, 0},  // 18
    {"BufferLightEnvForwardVertexData", 0, -1, 64, 0},  // 19
    {"BufferLightEnvView", 0, -1, 4, 0},  // 20
    {"BufferMesh", 0, -1, 20, 0},  // 21
    {"BufferMeshBatch", 0, -1, 4, 0},  // 22
    {"BufferMeshDynamicBatch", 0, -1, 4, 0},  // 23
    {"BufferMaterial_Tool", 0, -1, 4, 0},  // 24
    {"BufferMaterialVertex", 0, -1, 0, 0},  // 25
    {"BufferMaterialPixel", 0, -1, 0, 0},  // 26
    {"BufferMaterialGeometry", 0, -1, 0, 0},  // 27
    {"BufferMaterialCompute", 0, -1, 0, 0},  // 28
    {"sSkinningBuffer", 2, -1, 0, 0},  // 29
    {"sBuffer0VertexIn", 2, -1, 0, 0},  // 30
    {"sBuffer1VertexIn", 2, -1, 0, 0},  // 31
    {"sBufferVertexOut", 2, -1, 0, 0},  // 32
    {"sBufferIndices", 2, -1, 0, 0},  // 33
    {"sBufferIndirectArgs", 2, -1, 0, 0},  // 34
    {"sBufferDepthRange", 2, -1, 0, 0},  // 35
    {"sLightEnvDepthParameters", 2, -1, 0, 0},  // 36
    {"sBufferLightIndices", 2, -1, 0, 0},  // 37
    {"sBufferLights", 2, -1, 0, 0},  // 38
    {"sBufferShadowCascades", 2, -1, 0, 0},  // 39
    {"Sampler_sDiffuseMap", 1, 1, 0, 1},  // 40
    {"Sampler_sStaticShadowMap", 1, 0, 0, 1},  // 41
    {"Sampler_sShadowMap", 1, 0, 0, 0},  // 42
    {"Sampler_sProjectedMap", 1, 0, 0, 0},  // 43
    {"Sampler_sBrushNearMap", 1, 0, 0, 0},  // 44
    {"Sampler_sBrushFarMap", 1, 0, 0, 0},  // 45
    {"Sampler_sEnvironmentMap", 1, 0, 0, 1},  // 46
    {"Sampler_sHLSMovieY", 1, 0, 0, 0},  // 47
    {"Sampler_sHLSMovieC", 1, 0, 0, 0},  // 48
    {"Sampler_sHLSMovieRGB", 1, 0, 0, 0},  // 49
    {"Sampler_sRenderTargetMap", 1, 0, 0, 0},  // 50
    {"Sampler_sRenderTargetHDRMap", 1, 0, 0, 0},  // 51
    {"Sampler_sDepthBufferMap", 1, 0, 0, 0},  // 52
    {"Sampler_sLinearDepthMap", 1, 0, 0, 0},  // 53
    {"Sampler_sAlphaMeshLinearDepth", 1, 0, 0, 0},  // 54
    {"Sampler_sStencil", 1, 0, 0, 0},  // 55
    {"Sampler_sGBuffer0Map", 1, 0, 0, 0},  // 56
    {"Sampler_sGBuffer1Map", 1, 0, 0, 0},  // 57
    {"Sampler_sOcclusionMap", 1, 0, 0, 0},  // 58
    {"Sampler_sEnvLightShadowMap", 1, 0, 0, 2},  // 59: white, lit where no light drew its shadow
    {"Sampler_sDofBlur1xMap", 1, 0, 0, 0},  // 60
    {"Sampler_sDofBlur2xMap", 1, 0, 0, 0},  // 61
    {"Sampler_sDofBlur3xMap", 1, 0, 0, 0},  // 62
    {"Sampler_NewDepthOfField", 1, 0, 0, 0},  // 63
    {"Sampler_NewDepthOfFieldHalf", 1, 0, 0, 0},  // 64
    {"Sampler_NewDofNearH", 1, 0, 0, 0},  // 65
    {"Sampler_NewDofNearV", 1, 0, 0, 0},  // 66
    {"Sampler_NewDofFarH1x", 1, 0, 0, 0},  // 67
    {"Sampler_NewDofFarV1x", 1, 0, 0, 0},  // 68
    {"Sampler_NewDofFarH2x", 1, 0, 0, 0},  // 69
    {"Sampler_NewDofFarV2x", 1, 0, 0, 0},  // 70
    {"Sampler_sLightGrid", 1, 0, 0, 0},  // 71
    {"Sampler_sLightEnvShadowGoboMap", 1, 1, 0, 2},  // 72
    {"Sampler_sEVSMShadow0", 1, 1, 0, 0},  // 73
    {"Sampler_sEVSMShadow1", 1, 1, 0, 0},  // 74
    {"Sampler_sSMAAAreaLookup", 1, 0, 0, 0},  // 75
    {"Sampler_sSMAASearchLookup", 1, 0, 0, 0},  // 76
    {"Sampler_sRandomLookup", 1, 0, 0, 0},  // 77
    {"Sampler_sTetrahedralLookup", 1, 0, 0, 0},  // 78
    {"Sampler_sDebugMipUsageMap", 1, 0, 0, 0},  // 79
    {"Sampler_sLightMap0", 1, 0, 0, 1},  // 80
    {"Sampler_sLightMap1", 1, 0, 0, 1},  // 81
    {"Sampler_sLightMap2", 1, 0, 0, 1},  // 82
    {"Sampler_sMaterialInput0", 1, 1, 0, 1},  // 83
    {"Sampler_sMaterialInput1", 1, 1, 0, 1},  // 84
    {"Sampler_sMaterialInput2", 1, 1, 0, 1},  // 85
    {"Sampler_sMaterialInput3", 1, 1, 0, 1},  // 86
    {"Sampler_sMaterialInput4", 1, 1, 0, 1},  // 87
    {"Sampler_sMaterialInput5", 1, 1, 0, 1},  // 88
    {"Sampler_sMaterialInput6", 1, 1, 0, 1},  // 89
    {"Sampler_sMaterialInput7", 1, 1, 0, 1},  // 90
    {"Sampler_sMaterialInput8", 1, 1, 0, 1},  // 91
    {"Sampler_sMaterialInput9", 1, 1, 0, 1},  // 92
    {"Sampler_sMaterialInput10", 1, 1, 0, 1},  // 93
    {"Sampler_sMaterialInput11", 1, 1, 0, 1},  // 94
    {"Sampler_sMaterialInput12", 1, 1, 0, 1},  // 95
    {"Sampler_sMaterialInput13", 1, 1, 0, 1},  // 96
    {"Sampler_sMaterialInput14", 1, 1, 0, 1},  // 97
    {"Sampler_sMaterialInput15", 1, 1, 0, 1},  // 98
    {"Sampler_sFxaaConsole360TexExpBiasNegOne", 1, 0, 0, 0},  // 99
    {"Sampler_sFxaaConsole360TexExpBiasNegTwo", 1, 0, 0, 0},  // 100
    {"Sampler_sPostOutput0", 1, 0, 0, 0},  // 101
    {"Sampler_sPostOutput1", 1, 0, 0, 0},  // 102
    {"Sampler_sPostOutput2", 1, 0, 0, 0},  // 103
    {"Sampler_sPostOutput3", 1, 0, 0, 0},  // 104
    {"Sampler_sPostInput0", 1, 0, 0, 1},  // 105
    {"Sampler_sPostInput1", 1, 0, 0, 1},  // 106
    {"Sampler_sPostInput2", 1, 0, 0, 1},  // 107
    {"Sampler_sPostInput3", 1, 0, 0, 1},  // 108
    {"Sampler_sPostInput4", 1, 0, 0, 1},  // 109
    {"Sampler_sPostInput5", 1, 0, 0, 1},  // 110
    {"Sampler_sPostInput6", 1, 0, 0, 1},  // 111
    {"Sampler_sPostInput7", 1, 0, 0, 1},  // 112
    {"Sampler_sParticlePositionMap", 1, 0, 0, 1},  // 113
    {"Sampler_sParticleOrientationMap", 1, 0, 0, 1},  // 114
    {"Sampler_sParticleColorMap", 1, 0, 0, 1},  // 115
    {"Sampler_sParticleRotation3DMap", 1, 0, 0, 1},  // 116
};

// name, buffer slot, type, precision class, array count, offset in words.
struct MemberRow {
    // Points at a string literal, which lives as long as the program, so Fill copies just the
    // pointer.
    const char* mpName;
    // mSlot is an index into kSlotRows and mType an index into kTypes. An mArrayCount of 0 means a
    // plain member, not an empty array. mOffset counts words from the start of the slot's buffer,
    // so byte offsets are four times larger.
    int32_t mSlot, mType, mPrecision, mArrayCount, mOffset;
};
// Offsets and slot sizes have to agree: sCameraAspectRatio is one word at 162, so it ends at 163,
// and BufferCamera's size is that rounded up to a multiple of four, 164. A name can occur in
// several slots with a different type or length, so a member is identified by slot and name
// together. More rows than kMemberCount do not compile, but fewer do: the remaining entries would
// be zeros with a null name, so change the count together with the rows.
const MemberRow kMemberRows[K3EffectParameterTables::kMemberCount] = {
    {"sViewProjectionMatrix", 0, 7, 2, 0, 0},
    {"sTransposeViewZ", 0, 6, 2, 0, 16},
    {"sTanCameraHFOV", 0, 3, 2, 0, 20},
    {"sTanCameraVFOV", 0, 3, 2, 0, 21},
    {"sCameraNear", 0, 3, 2, 0, 22},
    {"sCameraFar", 0, 3, 2, 0, 23},
    {"sCameraPosition", 0, 5, 2, 0, 24},
    {"sSharpDetailFilter", 0, 3, 1, 0, 27},
    {"sViewport", 0, 6, 2, 0, 28},
    {"sBackbufferParams", 0, 6, 2, 0, 32},
    {"sInvGameSize", 0, 4, 2, 0, 36},
    {"sCameraFilterSize", 0, 4, 2, 0, 38},
    {"sProjectionMatrix", 0, 7, 2, 0, 40},
    {"sViewMatrix", 0, 7, 2, 0, 56},
    {"sInvViewMatrix", 0, 7, 2, 0, 72},
    {"sInvViewProjectionMatrix", 0, 7, 2, 0, 88},
    {"sPrevViewProjectionMatrix", 0, 7, 2, 0, 104},
    {"sViewToPrevViewMatrix", 0, 7, 2, 0, 120},
    {"sUnprojectDepthParam", 0, 4, 2, 0, 136},
    {"sExposure", 0, 3, 1, 0, 138},
    {"sInvExposure", 0, 3, 1, 0, 139},
    {"sCameraClipPlanes", 0, 6, 2, 4, 140},
    {"sViewportInt", 0, 11, 2, 0, 156},
    {"sRelativePresentationScale", 0, 4, 2, 0, 160},
    {"sCameraAspectRatio", 0, 3, 2, 0, 162},
    {"sColorPlaneColor", 1, 6, 1, 0, 0},
    {"sFogColor", 1, 6, 1, 0, 4},
    {"sShadowColor", 1, 5, 1, 0, 8},
    {"sBrushMipBias", 1, 3, 1, 0, 11},
    {"sFogParams", 1, 4, 1, 0, 12},
    {"sShadowLightBleedReduction", 1, 3, 1, 0, 14},
    {"sShadowCinLightBleedReduction", 1, 3, 1, 0, 15},
    {"sShadowMomentDepthBias", 1, 4, 1, 0, 16},
    {"sShadowCinMomentDepthBias", 1, 4, 1, 0, 18},
    {"sTetrahedralMatrices", 1, 6, 1, 12, 20},
    {"sShadowAtlasResolution", 1, 3, 1, 0, 68},
    {"sShadowAtlasInvResolution", 1, 3, 1, 0, 69},
    {"sHDRRange", 1, 3, 1, 0, 72},
    {"sGlobalLevelScalar", 1, 3, 1, 0, 73},
    {"sGlobalLevelAdder", 1, 3, 1, 0, 74},
    {"sGlobalLevelIntensity", 1, 3, 1, 0, 75},
    {"sLineSamplingOffsets", 1, 7, 1, 0, 76},
    {"sNPRLineAlphaFalloff", 1, 3, 1, 0, 92},
    {"sNPRLineAlphaBias", 1, 3, 1, 0, 93},
    {"sNPRLineFalloff", 1, 3, 1, 0, 94},
    {"sNPRLineBias", 1, 3, 1, 0, 95},
    {"sDebugDiffuseMaterialOverride", 2, 6, 1, 0, 0},
    {"sDebugSpecularMaterialOverride", 2, 6, 1, 0, 4},
    {"sDebugEnable", 2, 3, 1, 0, 8},
    {"sDebugStaticLightScale", 2, 3, 1, 0, 9},
    {"sDebugDynamicLightScale", 2, 3, 1, 0, 10},
    {"sDebugDiffuseLightOverride", 2, 3, 1, 0, 11},
    {"sDebugRenderMode", 2, 12, 2, 0, 12},
    {"sWorldMatrix", 3, 6, 2, 3, 0},
    {"sPrevWorldMatrix", 3, 6, 2, 3, 12},
    {"sObjectAlpha", 3, 3, 2, 0, 24},
    {"sObjectMaterialTime", 3, 3, 1, 0, 25},
    {"sRecieveShadowsIntensity", 3, 3, 1, 0, 26},
    {"sRecieveShadowsDoublesided", 3, 3, 1, 0, 27},
    {"sObjectBrushNearDetailBias", 3, 3, 1, 0, 28},
    {"sObjectBrushFarDetailBias", 3, 3, 1, 0, 29},
    {"sObjectBrushScale", 3, 3, 1, 0, 30},
    {"sObjectBrushScaleByVertex", 3, 3, 1, 0, 31},
    {"sObjectDiffuseColor", 3, 5, 1, 0, 32},
    {"sObjectRimBumpDepth", 3, 3, 1, 0, 35},
    {"sObjectReflectionColor", 3, 5, 1, 0, 36},
    {"sObjectReflectionMipCount", 3, 3, 1, 0, 39},
    {"sReflectionIntensityShadow", 3, 3, 1, 0, 40},
    {"sStencilRef", 3, 8, 2, 0, 44},
    {"sStencilMask", 3, 8, 2, 0, 45},
    {"sLightmapTransform", 4, 6, 2, 0, 0},
    {"sShadowmapTransform", 4, 6, 2, 0, 4},
    {"sTexCoordTransform0", 4, 6, 2, 0, 8},
    {"sTexCoordTransform1", 4, 6, 2, 0, 12},
    {"sTexCoordTransform2", 4, 6, 2, 0, 16},
    {"sTexCoordTransform3", 4, 6, 2, 0, 20},
    {"sBatchLightmapIntensity", 4, 3, 1, 0, 24},
    {"sBatchLightMapGamma", 4, 3, 1, 0, 25},
    {"sAlphaRef", 4, 3, 0, 0, 26},
    {"sLightMinDistance", 5, 6, 1, 0, 0},
    {"sLightInvDeltaDistance", 5, 6, 1, 0, 4},
    {"sLightPositionX", 5, 6, 2, 0, 8},
    {"sLightPositionY", 5, 6, 2, 0, 12},
    {"sLightPositionZ", 5, 6, 2, 0, 16},
    {"sSHParam0", 5, 6, 1, 0, 20},
    {"sSHParam123", 5, 6, 1, 3, 24},
    {"sSHParam45678", 5, 6, 1, 5, 36},
    {"sSHMin", 5, 6, 1, 0, 56},
    {"sLightPrimaryShadowDirection", 5, 5, 2, 0, 60},
    {"sLightWrapAroundA", 5, 6, 0, 0, 64},
    {"sLightWrapAroundB", 5, 6, 0, 0, 68},
    {"sLightToonOpacity", 5, 6, 1, 0, 72},
    {"sLightAmbientOcclusion", 5, 6, 1, 0, 76},
    {"sLightColorCorrection", 5, 6, 0, 0, 80},
    {"sLight0Color", 5, 6, 0, 0, 84},
    {"sLight0SpecularColor", 5, 6, 1, 0, 88},
    {"sLightPrimaryRimDirection", 5, 5, 1, 0, 92},
    {"sLightPrimaryRimWrapAround", 5, 3, 1, 0, 95},
    {"sLightPrimaryRimColor", 5, 5, 1, 0, 96},
    {"sLightPrimaryRimOcclusion", 5, 3, 1, 0, 99},
    {"sLightColorR", 5, 6, 0, 0, 100},
    {"sLightColorG", 5, 6, 0, 0, 104},
    {"sLightColorB", 5, 6, 0, 0, 108},
    {"sLightSpecularColorR", 5, 6, 1, 0, 112},
    {"sLightSpecularColorG", 5, 6, 1, 0, 116},
    {"sLightSpecularColorB", 5, 6, 1, 0, 120},
    {"sLightRimColorR", 5, 6, 1, 0, 124},
    {"sLightRimColorG", 5, 6, 1, 0, 128},
    {"sLightRimColorB", 5, 6, 1, 0, 132},
    {"sLightRimWrapAround", 5, 6, 1, 0, 136},
    {"sLightRimOcclusion", 5, 6, 1, 0, 140},
    {"sLightReflectionSHParams", 5, 6, 1, 0, 144},
    {"sLightmapSpecularPosition", 5, 5, 1, 0, 148},
    {"sLightmapSpecularIntensity", 5, 3, 1, 0, 151},
    {"sCellColors0", 5, 6, 1, 4, 152},
    {"sCellColors1", 5, 6, 1, 4, 168},
    {"sCellColors2", 5, 6, 1, 4, 184},
    {"sCellColors3", 5, 6, 1, 4, 200},
    {"sCellBlendMode", 5, 6, 1, 0, 216},
    {"sCellLayerWeight", 5, 6, 1, 0, 220},
    {"sLightEnabled", 5, 6, 2, 0, 224},
    {"sLightIntensity", 5, 6, 1, 0, 228},
    {"sLightBlendMask", 5, 6, 1, 0, 232},
    {"sNPRSpecularIntensity", 5, 6, 1, 0, 236},
    {"sLightEnvKeyColor", 6, 5, 1, 0, 0},
    {"sLightEnvKeyDiffuseIntensity", 6, 3, 1, 0, 3},
    {"sLightEnvKeyWrap", 6, 4, 1, 0, 4},
    {"sLightEnvKeySpecularIntensity", 6, 3, 1, 0, 6},
    {"sLightEnvKeyOpacity", 6, 3, 1, 0, 7},
    {"sLightEnvKeyDirection", 6, 5, 1, 0, 8},
    {"sLightEnvKeyNPRBandThresholds", 6, 5, 1, 0, 12},
    {"sLightEnvKeyNPRBanding", 6, 3, 1, 0, 15},
    {"sLightEnvPositionScale", 6, 5, 2, 0, 16},
    {"sLightEnvPositionBias", 6, 5, 2, 0, 20},
    {"sLightEnvKeyShadowMatrices", 6, 6, 2, 12, 24},
    {"sLightEnvKeyShadowViewports", 6, 6, 2, 4, 72},
    {"sLightEnvKeyShadowCascadeDistance", 6, 6, 1, 0, 88},
    {"sLightEnvAmbientColorSH", 6, 6, 1, 9, 92},
    {"sLightEnvFogColor", 6, 5, 1, 0, 128},
    {"sLightEnvFogStartDistance", 6, 3, 1, 0, 131},
    {"sLightEnvFogMinOpacity", 6, 3, 1, 0, 132},
    {"sLightEnvFogHeightFalloff", 6, 3, 1, 0, 133},
    {"sLightEnvFogDensity", 6, 3, 1, 0, 134},
    {"sLightEnvFogKeyStartDistance", 6, 3, 1, 0, 135},
    {"sLightEnvFogKeyColor", 6, 5, 1, 0, 136},
    {"sLightEnvFogKeyPower", 6, 3, 1, 0, 139},
    {"sLightEnvValidLightMask", 6, 15, 2, 0, 140},
    {"sLightEnvCount", 6, 12, 2, 0, 144},
    {"sLightEnvKeyShadowArrayIndices", 6, 12, 2, 0, 145},
    {"sLightEnvGridDepthSliceCount", 6, 12, 2, 0, 146},
    {"sLightEnvGridLog2TileSize", 6, 12, 2, 0, 147},
    {"sLightCinColor0", 7, 5, 1, 0, 0},
    {"sLightCinDiffuseIntensity0", 7, 3, 1, 0, 3},
    {"sLightCinWrap0", 7, 4, 1, 0, 4},
    {"sLightCinSpecularIntensity0", 7, 3, 1, 0, 6},
    {"sLightCinShadowIntensity0", 7, 3, 1, 0, 7},
    {"sLightCinDirection0", 7, 5, 1, 0, 8},
    {"sLightCinOpacity0", 7, 3, 1, 0, 11},
    {"sLightCinNPRThresholds0", 7, 5, 1, 0, 12},
    {"sLightCinNPRBanding0", 7, 3, 1, 0, 15},
    {"sLightCinColor1", 7, 5, 1, 0, 16},
    {"sLightCinDiffuseIntensity1", 7, 3, 1, 0, 19},
    {"sLightCinWrap1", 7, 4, 1, 0, 20},
    {"sLightCinSpecularIntensity1", 7, 3, 1, 0, 22},
    {"sLightCinShadowIntensity1", 7, 3, 1, 0, 23},
    {"sLightCinDirection1", 7, 5, 1, 0, 24},
    {"sLightCinOpacity1", 7, 3, 1, 0, 27},
    {"sLightCinNPRThresholds1", 7, 5, 1, 0, 28},
    {"sLightCinNPRBanding1", 7, 3, 1, 0, 31},
    {"sLightCinColor2", 7, 5, 1, 0, 32},
    {"sLightCinDiffuseIntensity2", 7, 3, 1, 0, 35},
    {"sLightCinWrap2", 7, 4, 1, 0, 36},
    {"sLightCinSpecularIntensity2", 7, 3, 1, 0, 38},
    {"sLightCinShadowIntensity2", 7, 3, 1, 0, 39},
    {"sLightCinDirection2", 7, 5, 1, 0, 40},
    {"sLightCinOpacity2", 7, 3, 1, 0, 43},
    {"sLightCinNPRThresholds2", 7, 5, 1, 0, 44},
    {"sLightCinNPRBanding2", 7, 3, 1, 0, 47},
    {"sLightCinWorldToShadow", 7, 6, 2, 4, 48},
    {"sLightCinShadowMinDistance", 7, 3, 1, 0, 64},
    {"sLightCinShadowInvDeltaDistance", 7, 3, 1, 0, 65},
    {"sLightCinLightEnvIntensity", 7, 3, 1, 0, 66},
    {"sSkinningMatrices", 8, 6, 2, 192, 0},
    {"sSkinningMatrices", 9, 6, 2, 84, 0},
    {"sShadowDirection", 10, 5, 1, 0, 0},
    {"sShadowLightIntensity", 10, 3, 1, 0, 3},
    {"sShadowPosition", 10, 5, 2, 0, 4},
    {"sShadowFilterRadius", 10, 3, 2, 0, 7},
    {"sShadowFaceVectorX", 10, 6, 1, 0, 8},
    {"sShadowFaceVectorY", 10, 6, 1, 0, 12},
    {"sShadowFaceVectorZ", 10, 6, 1, 0, 16},
    {"sShadowLightColor", 10, 6, 1, 0, 20},
    {"sShadowGutterColor", 10, 6, 1, 0, 24},
    {"sShadowMatrix0", 10, 6, 2, 4, 28},
    {"sShadowMatrix1", 10, 6, 2, 4, 44},
    {"sShadowMatrix2", 10, 6, 2, 4, 60},
    {"sShadowMatrix3", 10, 6, 2, 4, 76},
    {"sShadowViewMatrix", 10, 7, 2, 0, 92},
    {"sShadowViewport", 10, 6, 2, 0, 108},
    {"sShadowPCFKernel", 10, 6, 1, 4, 112},
    {"sShadowTextureMatrix0", 10, 6, 1, 0, 128},
    {"sShadowTextureMatrix1", 10, 4, 1, 0, 132},
    {"sShadowDistanceScale", 10, 3, 1, 0, 134},
    {"sShadowDistanceBias", 10, 3, 1, 0, 135},
    {"sShadowSceneMin", 10, 5, 2, 0, 136},
    {"sShadowCascadeSplitLambda", 10, 3, 2, 0, 139},
    {"sShadowSceneMax", 10, 5, 2, 0, 140},
    {"sShadowCascadeCount", 10, 3, 2, 0, 143},
    {"sShadowMinDepth", 10, 3, 2, 0, 144},
    {"sShadowMaxDepth", 10, 3, 2, 0, 145},
    {"sShadowSoftness", 10, 3, 2, 0, 146},
    {"sShadowInvRadius2", 10, 3, 2, 0, 147},
    {"sShadowMapResolution", 10, 8, 2, 0, 148},
    {"sTextureSheetParams", 11, 4, 1, 0, 0},
    {"sParticlePivotParams", 11, 4, 1, 0, 2},
    {"sSimpleColor", 12, 6, 1, 0, 0},
    {"sClipPlane", 12, 6, 2, 0, 4},
    {"sTextureMatrix0", 12, 6, 2, 0, 8},
    {"sTextureMatrix1", 12, 4, 2, 0, 12},
    {"sTextSmoothness", 12, 3, 1, 0, 14},
    {"sPrimitiveParams", 12, 6, 2, 0, 16},
    {"sCopyOffset", 12, 13, 2, 0, 20},
    {"sCopySize", 12, 13, 2, 0, 22},
    {"sIndex", 12, 12, 2, 0, 24},
    {"sFxaaConsoleRcpFrameOpt", 13, 6, 1, 0, 0},
    {"sFxaaConsoleRcpFrameOpt2", 13, 6, 1, 0, 4},
    {"sFxaaConsole360RcpFrameOpt2", 13, 6, 1, 0, 8},
    {"sFxaaConsole360ConstDir", 13, 6, 1, 0, 12},
    {"sTonemapParams", 13, 6, 1, 0, 16},
    {"sTonemapToeCoeff", 13, 6, 1, 0, 20},
    {"sTonemapShoulderCoeff", 13, 6, 1, 0, 24},
    {"sTonemapFarToeCoeff", 13, 6, 1, 0, 28},
    {"sTonemapFarShoulderCoeff", 13, 6, 1, 0, 32},
    {"sTonemapCutoff", 13, 3, 1, 0, 36},
    {"sTonemapFarCutoff", 13, 3, 1, 0, 37},
    {"sBloomThreshold", 13, 3, 1, 0, 38},
    {"sBloomIntensity", 13, 3, 1, 0, 39},
    {"sLevelScalar", 13, 3, 1, 0, 40},
    {"sLevelAdder", 13, 3, 1, 0, 41},
    {"sLevelIntensity", 13, 3, 1, 0, 42},
    {"sScreenSpaceDepthOffset", 13, 3, 2, 0, 43},
    {"sDepthOfFieldNear", 13, 3, 1, 0, 44},
    {"sDepthOfFieldFar", 13, 3, 1, 0, 45},
    {"sDepthOfFieldNearRamp", 13, 3, 1, 0, 46},
    {"sDepthOfFieldFarRamp", 13, 3, 1, 0, 47},
    {"sDepthOfFieldNearMax", 13, 3, 1, 0, 48},
    {"sDepthOfFieldFarMax", 13, 3, 1, 0, 49},
    {"sDepthOfFieldVignetteMax", 13, 3, 1, 0, 50},
    {"sDofResolutionFraction", 13, 3, 1, 0, 51},
    {"sDofNearBlurRadiusPixels", 13, 3, 1, 0, 52},
    {"sDofInvNearBlurRadiusPixels", 13, 3, 1, 0, 53},
    {"sZRange", 13, 3, 1, 0, 54},
    {"sDofMaxCocRadiusPixels", 13, 3, 1, 0, 55},
    {"sDofFarRadiusRescale", 13, 3, 1, 0, 56},
    {"sDofDebug", 13, 3, 1, 0, 57},
    {"sDofNearBlurryPlaneZ", 13, 3, 1, 0, 58},
    {"sDofNearSharpPlaneZ", 13, 3, 1, 0, 59},
    {"sDofFarSharpPlaneZ", 13, 3, 1, 0, 60},
    {"sDofFarBlurryPlaneZ", 13, 3, 1, 0, 61},
    {"sDofNearScale", 13, 3, 1, 0, 62},
    {"sDofFarScale", 13, 3, 1, 0, 63},
    {"sVignetteTint", 13, 6, 1, 0, 64},
    {"sRadialBlurTint", 13, 6, 1, 0, 68},
    {"sRadialBlurInRadius", 13, 3, 1, 0, 72},
    {"sRadialBlurInvDeltaRadius", 13, 3, 1, 0, 73},
    {"sRadialBlurIntensity", 13, 3, 1, 0, 74},
    {"sRadialBlurScale", 13, 3, 1, 0, 75},
    {"sTonemapRGBToeCoeffs", 13, 6, 1, 4, 76},
    {"sTonemapRGBShoulderCoeffs", 13, 6, 1, 4, 92},
    {"sTonemapRGBCutoffs", 13, 6, 1, 0, 108},
    {"sTonemapRGBFarCutoffs", 13, 6, 1, 0, 112},
    {"sTonemapRGBFarToeCoeffs", 13, 6, 1, 4, 116},
    {"sTonemapRGBFarShoulderCoeffs", 13, 6, 1, 4, 132},
    {"sTonemapRGBWhitePoint", 13, 5, 1, 0, 148},
    {"sTonemapWhitePoint", 13, 3, 1, 0, 151},
    {"sTonemapRGBFarWhitePoint", 13, 5, 1, 0, 152},
    {"sTonemapFarWhitePoint", 13, 3, 1, 0, 155},
    {"sVignetteStart", 13, 3, 1, 0, 156},
    {"sVignetteRange", 13, 3, 1, 0, 157},
    {"sVignetteFalloff", 13, 3, 1, 0, 158},
    {"sMotionBlurScale", 13, 3, 1, 0, 159},
    {"sMotionBlurIntensity", 13, 3, 1, 0, 160},
    {"sScreenSpaceDepthScale", 13, 3, 2, 0, 161},
    {"sDofFarResolutionFraction", 13, 3, 1, 0, 162},
    {"sDofCoverageBoost", 13, 3, 1, 0, 163},
    {"sGaussianWeights", 13, 6, 0, 2, 164},
    {"sDofFarGaussianWeights", 13, 6, 0, 2, 172},
    {"sDofFarBlurRadius", 13, 3, 1, 0, 180},
    {"sZNearClip", 13, 3, 1, 0, 181},
    {"sDofStrength", 13, 3, 1, 0, 182},
    {"sBrushNearDetail", 14, 3, 1, 0, 0},
    {"sBrushFarDetail", 14, 3, 1, 0, 1},
    {"sBrushFar", 14, 3, 1, 0, 2},
    {"sBrushInvFar", 14, 3, 1, 0, 3},
    {"sBrushOutlineThreshold", 14, 3, 2, 0, 4},
    {"sBrushOutlineColorThreshold", 14, 3, 2, 0, 5},
    {"sBrushOutlineFalloff", 14, 3, 2, 0, 6},
    {"sBrushOutlineScale", 14, 3, 1, 0, 7},
    {"sBrushNearScale", 14, 3, 1, 0, 8},
    {"sBrushFarScale", 14, 3, 1, 0, 9},
    {"sBrushFarRamp", 14, 3, 1, 0, 10},
    {"sBrushFarMaxScale", 14, 3, 1, 0, 11},
    {"sBrushFilterSize", 14, 4, 1, 0, 12},
    {"sBrushFilterMax", 14, 4, 1, 0, 14},
    {"sBrushOutlineSize", 14, 3, 1, 0, 16},
    {"sBrushFarScaleBoost", 14, 3, 1, 0, 17},
    {"sLightEnvPositionData", 15, 15, 2, 128, 0},
    {"sLightEnvDirectionData", 15, 15, 2, 128, 512},
    {"sLightEnvColorData", 15, 15, 2, 128, 1024},
    {"sLightEnvShadowViewportData", 15, 15, 2, 128, 1536},
    {"sLightEnvShadowMatrixData", 15, 15, 2, 256, 2048},
    {"sLightEnvPositionData", 16, 15, 2, 128, 0},
    {"sLightEnvDirectionData", 16, 15, 2, 128, 512},
    {"sLightEnvColorData", 16, 15, 2, 128, 1024},
    {"sLightEnvShadowViewportData", 16, 15, 2, 128, 1536},
    {"sLightEnvShadowMatrixData", 16, 15, 2, 256, 2048},
    {"sLightEnvCountForObject", 17, 15, 2, 0, 0},
    {"sLightEnvPositionData", 17, 6, 2, 8, 4},
    {"sLightEnvDirectionData", 17, 6, 1, 8, 36},
    {"sLightEnvAttenuationData", 17, 6, 1, 8, 68},
    {"sLightEnvShadowLayerData", 17, 6, 1, 8, 100},
    {"sLightEnvColorData", 17, 6, 1, 16, 132},
    {"sLightEnvShadowArrayIndices", 17, 6, 2, 0, 196},
    {"sLightEnvShadowMatrixData", 17, 6, 2, 4, 200},
    {"sLightEnvForwardData", 18, 6, 1, 27, 0},
    {"sLightEnvVertexSH", 19, 6, 1, 9, 0},
    {"sLightEnvVertexShadowSH", 19, 6, 1, 4, 36},
    {"sLightEnvVertexTotalSH", 19, 6, 1, 0, 52},
    {"sLightEnvForwardSpecularDir", 19, 5, 1, 0, 56},
    {"sLightEnvForwardSpecularColor", 19, 5, 1, 0, 60},
    {"sLightGridZScale", 20, 3, 1, 0, 0},
    {"sLightGridZBias", 20, 3, 1, 0, 1},
    {"sMeshVertexCount", 21, 12, 2, 0, 0},
    {"sMeshDstVertexCapacity", 21, 12, 2, 0, 1},
    {"sMeshNormalCount", 21, 12, 2, 0, 2},
    {"sMeshSrcVertexStride", 21, 12, 2, 0, 3},
    {"sMeshDstVertexStride", 21, 12, 2, 0, 4},
    {"sMeshSrcVertexUVStride", 21, 12, 2, 0, 5},
    {"sMeshNormal0SrcOffset", 21, 8, 2, 0, 6},
    {"sMeshNormal1SrcOffset", 21, 8, 2, 0, 7},
    {"sMeshNormal2SrcOffset", 21, 8, 2, 0, 8},
    {"sMeshTexCoord0SrcOffset", 21, 8, 2, 0, 9},
    {"sMeshTexCoord1SrcOffset", 21, 8, 2, 0, 10},
    {"sMeshColor0SrcOffset", 21, 8, 2, 0, 11},
    {"sMeshColor1SrcOffset", 21, 8, 2, 0, 12},
    {"sMeshNormal0DstOffset", 21, 8, 2, 0, 13},
    {"sMeshNormal1DstOffset", 21, 8, 2, 0, 14},
    {"sMeshNormal2DstOffset", 21, 8, 2, 0, 15},
    {"sMeshTexCoord0DstOffset", 21, 8, 2, 0, 16},
    {"sMeshTexCoord1DstOffset", 21, 8, 2, 0, 17},
    {"sMeshColor0DstOffset ", 21, 8, 2, 0, 18},
    {"sMeshColor1DstOffset ", 21, 8, 2, 0, 19},
    {"sMeshBatchIndex", 22, 12, 2, 0, 0},
    {"sMeshBatchStartIndex", 22, 12, 2, 0, 1},
    {"sMeshBatchNumPrimitives", 22, 12, 2, 0, 2},
    {"sMeshBatchAdjacencyStartIndex", 22, 12, 2, 0, 3},
    {"sMeshLineGenerationBatchIndex", 23, 12, 2, 0, 0},
    {"sMeshBatchVertexOffset", 23, 12, 2, 0, 1},
    {"sMeshBatchVertexCapacity", 23, 12, 2, 0, 2},
    // Our own: the normal's vertex element format, for smooth lines (0: none).
    {"sMeshLineNormalFormat", 23, 12, 2, 0, 3},
    {"sMaterialSelectedColor_Tool", 24, 6, 1, 0, 0},
};

// Positions in kSlotRows that FillDefaults treats specially. They are plain numbers with no link
// to the names there, so reordering the slot rows means updating them too, along with the bare
// slot numbers in the FillDefaults conditions.
constexpr int32_t kSkinning = 8, kSkinningLow = 9, kShadowBufferSlot = 10, kMesh = 21;
// Placement granularity of uniform buffers in words; 64 words are 256 bytes. The rounding in
// LayoutUniformBuffers uses a bit mask, which works only while this is a power of two.
constexpr uint32_t kWordsPerBlock = 64;

// The run-time copy of the constant rows. A copy is needed because each uniform buffer slot also
// carries a pointer to its default contents, and those are allocated while filling.
struct K3ParameterSlotTables {
    K3EffectParameterType mTypes[K3EffectParameterTables::kTypeCount];
    K3EffectParameterSlot mSlots[K3EffectParameterTables::kSlotCount];
    K3EffectParameterMember mMembers[K3EffectParameterTables::kMemberCount];
    // The default contents of the uniform buffers (the two skinning buffers share one).
    uint32_t* mpDefaults[K3EffectParameterTables::kUniformBufferCount] = {};
};

// Written only while Fill runs and read-only afterwards, which is what lets several threads read
// it without a lock. The pointers returned by the lookups refer to this static object, so they
// stay valid and callers must not free them.
K3ParameterSlotTables sTables;
// Makes concurrent first calls of InitializeOnce wait until one of them has finished filling.
std::once_flag sOnce;

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Zero contents, except: the offset members of BufferMesh are -1 (the attribute is absent),
// the colour members of the scene, tool, simple and tool-material buffers are opaque, the
// matrices of BufferCamera are identities (the default camera), and BufferShadow has its own
// defaults (an identity shadow view, opaque colours).
void FillDefaults() {
    // The steps below depend on their order: all blocks are allocated first, then the shared
    // pointer is set, and only then are non-zero values written into them.
    for (int32_t id = 0; id < K3EffectParameterTables::kUniformBufferCount; ++id) {
        const uint32_t size = kSlotRows[id].mSize;
        // The per-stage material buffers, ids 25 to 28, have size 0 because the table fixes no
        // layout for them; their default pointer stays null. The low skinning slot is skipped
        // because it borrows another block after the loop.
        if (size == 0 || id == kSkinningLow)
            continue;
        // The trailing parentheses zero the array; without them the words would be indeterminate,
        // and the code below sets only the exceptions. The block is exactly the slot's size, so a
        // member row reaching past that size would make the later loops write outside it. The
        // slots keep pointing at these blocks, so they are never released here.
        sTables.mpDefaults[id] = new uint32_t[size]();
    }
    // Sharing works because the low buffer is the shorter one: 336 words for 84 matrices of three
    // float4 rows would not be needed twice when the 768-word block already starts with the same
    // zeros. This has to follow the loop, since the source pointer is null before it. Anything
    // written through one slot's defaults also shows up in the other's.
    sTables.mpDefaults[kSkinningLow] = sTables.mpDefaults[kSkinning];
    // Gets the bare pointer without a length, so the 152 words in the slot row must cover
    // everything it writes. It needs the block allocated above.
    InitShadowBufferDefaults(sTables.mpDefaults[kShadowBufferSlot]);
    // Words 6 to 19 are the fourteen source and destination offsets, from sMeshNormal0SrcOffset to
    // the last colour offset. They are signed ints, so all bits set reads as -1, while 0 would
    // name a real offset at the start of the vertex. Words 0 to 5 hold counts and strides and stay
    // 0. The bounds are fixed numbers and must follow any change to the BufferMesh rows.
    for (uint32_t word = 6; word < 20; ++word)
        sTables.mpDefaults[kMesh][word] = 0xFFFFFFFFu;
    // Works from the member rows, so a new member that meets one of the two conditions gets its
    // default without further code.
    for (const MemberRow& m : kMemberRows) {
        // Only type 6, float4, has a fourth component to serve as alpha; sShadowColor in slot 1 is
        // a float3 and is left at zero. The name test is case-sensitive and looks for "Color"
        // anywhere in the name, so naming a new float4 member in these slots also decides its
        // default.
        const bool opaqueColour = (m.mSlot == 1 || m.mSlot == 2 || m.mSlot == 12 || m.mSlot == 24) && m.mType == 6 &&
                                  std::strstr(m.mpName, "Color") != nullptr;
        // Sets the fourth word of each element, and an array count of 0 still gives one pass. For
        // sFogColor at offset 4 that is word 4 + 0 + 3 = 7; the other three components remain 0,
        // which gives opaque black. Elements are 4 words apart because the condition admits float4
        // only.
        if (opaqueColour)
            for (int32_t e = 0; e < (m.mArrayCount > 0 ? m.mArrayCount : 1); ++e)
                sTables.mpDefaults[m.mSlot][m.mOffset + 4 * e + 3] = FloatBits(1.0f);
        // In a 4x4 matrix the diagonal lies 5 words apart, so sProjectionMatrix at offset 40 gets
        // 1.0 in words 40, 45, 50 and 55. The slot test matters: sLineSamplingOffsets in slot 1 is
        // also of type 7 but is not meant to become an identity and stays zero.
        if (m.mSlot == 0 && m.mType == 7)
            for (int32_t k = 0; k < 4; ++k)
                sTables.mpDefaults[0][m.mOffset + 5 * k] = FloatBits(1.0f);
    }
}

// Must run once and alone: it writes sTables without a lock and allocates new default blocks on
// each run. InitializeOnce provides both guarantees.
void Fill() {
    // A raw copy, so the type struct has to stay trivially copyable and both arrays must keep the
    // same kTypeCount length.
    std::memcpy(sTables.mTypes, kTypes, sizeof(kTypes));
    // Overwrites whole slots, including their default pointer, so it has to come before the loop
    // at the end that sets those pointers.
    for (int32_t id = 0; id < K3EffectParameterTables::kSlotCount; ++id)
        sTables.mSlots[id] = kSlotRows[id];
    for (int32_t i = 0; i < K3EffectParameterTables::kMemberCount; ++i) {
        const MemberRow& row = kMemberRows[i];
        // The values are assigned by position, so the field order of K3EffectParameterMember must
        // match this list. Swapping two of the integer fields there would still compile and
        // silently mix up, for example, precision and array count.
        sTables.mMembers[i] = {row.mpName, row.mSlot, row.mType, row.mPrecision, row.mArrayCount, row.mOffset};
    }
    // Reads the constant rows, not the copies made above, and leaves its result in mpDefaults for
    // the loop below.
    FillDefaults();
    // Publishes the default blocks through the slots. Slots 8 and 9 receive the same pointer, and
    // slots of size 0 receive null, so a user of mpDefault has to allow for null. Slots past the
    // uniform buffers are not touched.
    for (int32_t id = 0; id < K3EffectParameterTables::kUniformBufferCount; ++id)
        sTables.mSlots[id].mpDefault = sTables.mpDefaults[id];
}

}  // namespace k3effectparametertables

// Kept beside the once flag because std::once_flag offers no way to ask whether the call has
// already happened.
std::atomic<bool> K3EffectParameterTables::sbFilled{false};

// Can be called from several threads and repeatedly: late callers return at once, and callers that
// arrive during the fill block until it is done. On return the tables are ready for the calling
// thread.
void K3EffectParameterTables::InitializeOnce() {
    // If an allocation in Fill throws, call_once does not count the call as done: the exception
    // reaches the caller, sbFilled stays false and the next call tries again.
    std::call_once(k3effectparametertables::sOnce, [] {
        k3effectparametertables::Fill();
        // Has to be the last step. The release order makes every table write above visible to a
        // thread that reads true from the flag; setting it earlier would announce half-filled
        // tables.
        sbFilled.store(true, std::memory_order_release);
    });
}

// The default load is sequentially consistent and therefore also an acquire, pairing with the
// release store. A thread that gets true may read the tables without calling InitializeOnce
// itself. False can also mean that another thread is still filling.
bool K3EffectParameterTables::IsInitialized() { return sbFilled.load(); }

// Takes an index into kTypes, such as a member's type, and not a parameter id. Ids are signed, so
// both ends are checked and an unknown id gives null.
const K3EffectParameterType* K3EffectParameterTables::GetType(int32_t typeId) {
    if (typeId < 0 || typeId >= kTypeCount)
        return nullptr;
    return &k3effectparametertables::sTables.mTypes[typeId];
}

// Accepts the result of FindSlot unchecked, since the -1 for an unknown name yields null here.
// Before the fill a valid id still returns a non-null pointer, but to a slot without its data, so
// a null test does not reveal a missing InitializeOnce.
const K3EffectParameterSlot* K3EffectParameterTables::GetSlot(int32_t parameterId) {
    if (parameterId < 0 || parameterId >= kSlotCount)
        return nullptr;
    return &k3effectparametertables::sTables.mSlots[parameterId];
}

// The size of a constant buffer in rows of four words, the unit of a float4 register. BufferCamera
// with 164 words gives 41 rows.
uint32_t K3EffectParameterTables::BoundRows(int32_t parameterId) {
    const K3EffectParameterSlot* slot = GetSlot(parameterId);
    // An id outside the table gives 0 rows, which is distinct from the result for a known slot
    // without a fixed size.
    if (slot == nullptr)
        return 0;
    // Adding 3 rounds a partly used row up, so 5 words would count as 2 rows. Size 0 means that
    // the table sets no size, as for the material buffers, textures and other buffers, and it
    // returns the largest value instead of 0. Callers must not multiply or add to that value
    // without checking, because it would wrap.
    return slot->mSize != 0 ? (uint32_t(slot->mSize) + 3) / 4 : UINT32_MAX;
}

// The index is the position in kMemberRows across all slots, not an index within one buffer. It
// allows walking all members from 0 to kMemberCount - 1; the slot of each result tells which
// buffer it belongs to.
const K3EffectParameterMember* K3EffectParameterTables::GetMember(int32_t index) {
    if (index < 0 || index >= kMemberCount)
        return nullptr;
    return &k3effectparametertables::sTables.mMembers[index];
}

// Finds a member by buffer slot and exact, case-sensitive name; null when the pair does not exist
// or the name is null.
const K3EffectParameterMember* K3EffectParameterTables::FindMember(int32_t slot, const char* name) {
    // The slot comparison comes first since it is cheap and settles most entries before any string
    // is read. It is also needed for the right answer: sLightEnvPositionData is an array of 128
    // uint4 in slot 15 but of 8 float4 in slot 17. The null tests must stand before strcmp, which
    // may not be given a null pointer.
    for (const K3EffectParameterMember& m : k3effectparametertables::sTables.mMembers)
        if (m.mSlot == slot && m.mpName != nullptr && name != nullptr && std::strcmp(m.mpName, name) == 0)
            return &m;
    return nullptr;
}

// Returns the parameter id, which is the row position in kSlotRows, so "BufferShadow" gives 10. It
// covers textures and other buffers as well as constant blocks, and compares strings one by one,
// so a caller that needs the id often should keep it.
int32_t K3EffectParameterTables::FindSlot(const char* name) {
    for (int32_t id = 0; id < kSlotCount; ++id) {
        const char* slotName = k3effectparametertables::sTables.mSlots[id].mpName;
        // A null argument matches nothing and ends in -1, and an entry without a name, as in a
        // table not yet filled, is passed over.
        if (slotName != nullptr && name != nullptr && std::strcmp(slotName, name) == 0)
            return id;
    }
    return -1;
}

// Places the uniform buffers whose bits are set in `mask` one after another in ascending id order,
// with offsets in words. The offsets use the form K3EffectParameterGroup::BindBuffers takes:
// indexed by id, -1 for unbound. With base 10 and bits 0 and 3 set, id 0 goes to 64, its 164 words
// take 192, id 3 goes to 256, its 48 words take 64, and the result is 320.
uint32_t K3EffectParameterTables::LayoutUniformBuffers(uint32_t base, const uint32_t mask[4], int32_t* pOutOffsets) {
    constexpr uint32_t kBlock = k3effectparametertables::kWordsPerBlock;
    // Rounds the start up to the next multiple of 64; a base that is already a multiple stays as
    // it is. Because every size below is rounded the same way, all later offsets remain aligned
    // without further checks.
    uint32_t offset = (base + kBlock - 1) & ~(kBlock - 1);
    for (int32_t id = 0; id < kUniformBufferCount; ++id) {
        // The mask keeps 32 ids per word: id 28 is bit 28 of word 0. Bits for ids beyond the
        // uniform buffers are ignored, so the full mask of a parameter group can be passed.
        const bool wanted = (mask[id >> 5] >> (id & 31)) & 1u;
        // With a null pointer the function only measures. Otherwise the array needs
        // kUniformBufferCount elements, as unwanted ids are written too; leaving them out would
        // let stale offsets pass for bound buffers.
        if (pOutOffsets != nullptr)
            pOutOffsets[id] = wanted ? int32_t(offset) : -1;
        // Advances only after the offset has been stored. A wanted slot of size 0 gets an offset
        // but takes no room, so the next wanted buffer lands on the same offset; space for
        // material buffers has to be arranged by the caller.
        if (wanted)
            offset += (k3effectparametertables::kSlotRows[id].mSize + kBlock - 1) & ~(kBlock - 1);
    }
    // The end position, not the number of words used: it includes the base and its rounding. It is
    // a multiple of 64, so it can serve as the base of a following layout without adding a gap.
    // With an empty mask it is just the rounded base.
    return offset;
}
