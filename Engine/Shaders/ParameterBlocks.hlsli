// Generated from the engine's effect parameter tables: do not edit by hand.
// One cbuffer per uniform-buffer slot; offsets are the tables' 32-bit word offsets.
// A shader names each block it reads, with its register, before including this file:
// #define K3_USE_BufferCamera b0
#ifndef K3_PARAMETER_BLOCKS_HLSLI
#define K3_PARAMETER_BLOCKS_HLSLI

#ifdef K3_USE_BufferCamera
cbuffer BufferCamera : register(K3_USE_BufferCamera)
{
    float4x4 sViewProjectionMatrix : packoffset(c0.x);
    float4 sTransposeViewZ : packoffset(c4.x);
    float sTanCameraHFOV : packoffset(c5.x);
    float sTanCameraVFOV : packoffset(c5.y);
    float sCameraNear : packoffset(c5.z);
    float sCameraFar : packoffset(c5.w);
    float3 sCameraPosition : packoffset(c6.x);
    float sSharpDetailFilter : packoffset(c6.w);
    float4 sViewport : packoffset(c7.x);
    float4 sBackbufferParams : packoffset(c8.x);
    float2 sInvGameSize : packoffset(c9.x);
    float2 sCameraFilterSize : packoffset(c9.z);
    float4x4 sProjectionMatrix : packoffset(c10.x);
    float4x4 sViewMatrix : packoffset(c14.x);
    float4x4 sInvViewMatrix : packoffset(c18.x);
    float4x4 sInvViewProjectionMatrix : packoffset(c22.x);
    float4x4 sPrevViewProjectionMatrix : packoffset(c26.x);
    float4x4 sViewToPrevViewMatrix : packoffset(c30.x);
    float2 sUnprojectDepthParam : packoffset(c34.x);
    float sExposure : packoffset(c34.z);
    float sInvExposure : packoffset(c34.w);
    float4 sCameraClipPlanes[4] : packoffset(c35.x);
    int4 sViewportInt : packoffset(c39.x);
    float2 sRelativePresentationScale : packoffset(c40.x);
    float sCameraAspectRatio : packoffset(c40.z);
};
#endif

#ifdef K3_USE_BufferScene
cbuffer BufferScene : register(K3_USE_BufferScene)
{
    float4 sColorPlaneColor : packoffset(c0.x);
    float4 sFogColor : packoffset(c1.x);
    float3 sShadowColor : packoffset(c2.x);
    float sBrushMipBias : packoffset(c2.w);
    float2 sFogParams : packoffset(c3.x);
    float sShadowLightBleedReduction : packoffset(c3.z);
    float sShadowCinLightBleedReduction : packoffset(c3.w);
    float2 sShadowMomentDepthBias : packoffset(c4.x);
    float2 sShadowCinMomentDepthBias : packoffset(c4.z);
    float4 sTetrahedralMatrices[12] : packoffset(c5.x);
    float sShadowAtlasResolution : packoffset(c17.x);
    float sShadowAtlasInvResolution : packoffset(c17.y);
    float sHDRRange : packoffset(c18.x);
    float sGlobalLevelScalar : packoffset(c18.y);
    float sGlobalLevelAdder : packoffset(c18.z);
    float sGlobalLevelIntensity : packoffset(c18.w);
    float4x4 sLineSamplingOffsets : packoffset(c19.x);
    float sNPRLineAlphaFalloff : packoffset(c23.x);
    float sNPRLineAlphaBias : packoffset(c23.y);
    float sNPRLineFalloff : packoffset(c23.z);
    float sNPRLineBias : packoffset(c23.w);
};
#endif

#ifdef K3_USE_BufferScene_Tool
cbuffer BufferScene_Tool : register(K3_USE_BufferScene_Tool)
{
    float4 sDebugDiffuseMaterialOverride : packoffset(c0.x);
    float4 sDebugSpecularMaterialOverride : packoffset(c1.x);
    float sDebugEnable : packoffset(c2.x);
    float sDebugStaticLightScale : packoffset(c2.y);
    float sDebugDynamicLightScale : packoffset(c2.z);
    float sDebugDiffuseLightOverride : packoffset(c2.w);
    uint sDebugRenderMode : packoffset(c3.x);
};
#endif

#ifdef K3_USE_BufferObject
cbuffer BufferObject : register(K3_USE_BufferObject)
{
    float4 sWorldMatrix[3] : packoffset(c0.x);
    float4 sPrevWorldMatrix[3] : packoffset(c3.x);
    float sObjectAlpha : packoffset(c6.x);
    float sObjectMaterialTime : packoffset(c6.y);
    float sRecieveShadowsIntensity : packoffset(c6.z);
    float sRecieveShadowsDoublesided : packoffset(c6.w);
    float sObjectBrushNearDetailBias : packoffset(c7.x);
    float sObjectBrushFarDetailBias : packoffset(c7.y);
    float sObjectBrushScale : packoffset(c7.z);
    float sObjectBrushScaleByVertex : packoffset(c7.w);
    float3 sObjectDiffuseColor : packoffset(c8.x);
    float sObjectRimBumpDepth : packoffset(c8.w);
    float3 sObjectReflectionColor : packoffset(c9.x);
    float sObjectReflectionMipCount : packoffset(c9.w);
    float sReflectionIntensityShadow : packoffset(c10.x);
    int sStencilRef : packoffset(c11.x);
    int sStencilMask : packoffset(c11.y);
};
#endif

#ifdef K3_USE_BufferBatch
cbuffer BufferBatch : register(K3_USE_BufferBatch)
{
    float4 sLightmapTransform : packoffset(c0.x);
    float4 sShadowmapTransform : packoffset(c1.x);
    float4 sTexCoordTransform0 : packoffset(c2.x);
    float4 sTexCoordTransform1 : packoffset(c3.x);
    float4 sTexCoordTransform2 : packoffset(c4.x);
    float4 sTexCoordTransform3 : packoffset(c5.x);
    float sBatchLightmapIntensity : packoffset(c6.x);
    float sBatchLightMapGamma : packoffset(c6.y);
    float sAlphaRef : packoffset(c6.z);
};
#endif

#ifdef K3_USE_BufferLights
cbuffer BufferLights : register(K3_USE_BufferLights)
{
    float4 sLightMinDistance : packoffset(c0.x);
    float4 sLightInvDeltaDistance : packoffset(c1.x);
    float4 sLightPositionX : packoffset(c2.x);
    float4 sLightPositionY : packoffset(c3.x);
    float4 sLightPositionZ : packoffset(c4.x);
    float4 sSHParam0 : packoffset(c5.x);
    float4 sSHParam123[3] : packoffset(c6.x);
    float4 sSHParam45678[5] : packoffset(c9.x);
    float4 sSHMin : packoffset(c14.x);
    float3 sLightPrimaryShadowDirection : packoffset(c15.x);
    float4 sLightWrapAroundA : packoffset(c16.x);
    float4 sLightWrapAroundB : packoffset(c17.x);
    float4 sLightToonOpacity : packoffset(c18.x);
    float4 sLightAmbientOcclusion : packoffset(c19.x);
    float4 sLightColorCorrection : packoffset(c20.x);
    float4 sLight0Color : packoffset(c21.x);
    float4 sLight0SpecularColor : packoffset(c22.x);
    float3 sLightPrimaryRimDirection : packoffset(c23.x);
    float sLightPrimaryRimWrapAround : packoffset(c23.w);
    float3 sLightPrimaryRimColor : packoffset(c24.x);
    float sLightPrimaryRimOcclusion : packoffset(c24.w);
    float4 sLightColorR : packoffset(c25.x);
    float4 sLightColorG : packoffset(c26.x);
    float4 sLightColorB : packoffset(c27.x);
    float4 sLightSpecularColorR : packoffset(c28.x);
    float4 sLightSpecularColorG : packoffset(c29.x);
    float4 sLightSpecularColorB : packoffset(c30.x);
    float4 sLightRimColorR : packoffset(c31.x);
    float4 sLightRimColorG : packoffset(c32.x);
    float4 sLightRimColorB : packoffset(c33.x);
    float4 sLightRimWrapAround : packoffset(c34.x);
    float4 sLightRimOcclusion : packoffset(c35.x);
    float4 sLightReflectionSHParams : packoffset(c36.x);
    float3 sLightmapSpecularPosition : packoffset(c37.x);
    float sLightmapSpecularIntensity : packoffset(c37.w);
    float4 sCellColors0[4] : packoffset(c38.x);
    float4 sCellColors1[4] : packoffset(c42.x);
    float4 sCellColors2[4] : packoffset(c46.x);
    float4 sCellColors3[4] : packoffset(c50.x);
    float4 sCellBlendMode : packoffset(c54.x);
    float4 sCellLayerWeight : packoffset(c55.x);
    float4 sLightEnabled : packoffset(c56.x);
    float4 sLightIntensity : packoffset(c57.x);
    float4 sLightBlendMask : packoffset(c58.x);
    float4 sNPRSpecularIntensity : packoffset(c59.x);
};
#endif

#ifdef K3_USE_BufferLightEnv
cbuffer BufferLightEnv : register(K3_USE_BufferLightEnv)
{
    float3 sLightEnvKeyColor : packoffset(c0.x);
    float sLightEnvKeyDiffuseIntensity : packoffset(c0.w);
    float2 sLightEnvKeyWrap : packoffset(c1.x);
    float sLightEnvKeySpecularIntensity : packoffset(c1.z);
    float sLightEnvKeyOpacity : packoffset(c1.w);
    float3 sLightEnvKeyDirection : packoffset(c2.x);
    float3 sLightEnvKeyNPRBandThresholds : packoffset(c3.x);
    float sLightEnvKeyNPRBanding : packoffset(c3.w);
    float3 sLightEnvPositionScale : packoffset(c4.x);
    float3 sLightEnvPositionBias : packoffset(c5.x);
    float4 sLightEnvKeyShadowMatrices[12] : packoffset(c6.x);
    float4 sLightEnvKeyShadowViewports[4] : packoffset(c18.x);
    float4 sLightEnvKeyShadowCascadeDistance : packoffset(c22.x);
    float4 sLightEnvAmbientColorSH[9] : packoffset(c23.x);
    float3 sLightEnvFogColor : packoffset(c32.x);
    float sLightEnvFogStartDistance : packoffset(c32.w);
    float sLightEnvFogMinOpacity : packoffset(c33.x);
    float sLightEnvFogHeightFalloff : packoffset(c33.y);
    float sLightEnvFogDensity : packoffset(c33.z);
    float sLightEnvFogKeyStartDistance : packoffset(c33.w);
    float3 sLightEnvFogKeyColor : packoffset(c34.x);
    float sLightEnvFogKeyPower : packoffset(c34.w);
    uint4 sLightEnvValidLightMask : packoffset(c35.x);
    uint sLightEnvCount : packoffset(c36.x);
    uint sLightEnvKeyShadowArrayIndices : packoffset(c36.y);
    uint sLightEnvGridDepthSliceCount : packoffset(c36.z);
    uint sLightEnvGridLog2TileSize : packoffset(c36.w);
};
#endif

#ifdef K3_USE_BufferLightCin
cbuffer BufferLightCin : register(K3_USE_BufferLightCin)
{
    float3 sLightCinColor0 : packoffset(c0.x);
    float sLightCinDiffuseIntensity0 : packoffset(c0.w);
    float2 sLightCinWrap0 : packoffset(c1.x);
    float sLightCinSpecularIntensity0 : packoffset(c1.z);
    float sLightCinShadowIntensity0 : packoffset(c1.w);
    float3 sLightCinDirection0 : packoffset(c2.x);
    float sLightCinOpacity0 : packoffset(c2.w);
    float3 sLightCinNPRThresholds0 : packoffset(c3.x);
    float sLightCinNPRBanding0 : packoffset(c3.w);
    float3 sLightCinColor1 : packoffset(c4.x);
    float sLightCinDiffuseIntensity1 : packoffset(c4.w);
    float2 sLightCinWrap1 : packoffset(c5.x);
    float sLightCinSpecularIntensity1 : packoffset(c5.z);
    float sLightCinShadowIntensity1 : packoffset(c5.w);
    float3 sLightCinDirection1 : packoffset(c6.x);
    float sLightCinOpacity1 : packoffset(c6.w);
    float3 sLightCinNPRThresholds1 : packoffset(c7.x);
    float sLightCinNPRBanding1 : packoffset(c7.w);
    float3 sLightCinColor2 : packoffset(c8.x);
    float sLightCinDiffuseIntensity2 : packoffset(c8.w);
    float2 sLightCinWrap2 : packoffset(c9.x);
    float sLightCinSpecularIntensity2 : packoffset(c9.z);
    float sLightCinShadowIntensity2 : packoffset(c9.w);
    float3 sLightCinDirection2 : packoffset(c10.x);
    float sLightCinOpacity2 : packoffset(c10.w);
    float3 sLightCinNPRThresholds2 : packoffset(c11.x);
    float sLightCinNPRBanding2 : packoffset(c11.w);
    float4 sLightCinWorldToShadow[4] : packoffset(c12.x);
    float sLightCinShadowMinDistance : packoffset(c16.x);
    float sLightCinShadowInvDeltaDistance : packoffset(c16.y);
    float sLightCinLightEnvIntensity : packoffset(c16.z);
};
#endif

#ifdef K3_USE_BufferSkinning
cbuffer BufferSkinning : register(K3_USE_BufferSkinning)
{
    float4 sSkinningMatrices[192] : packoffset(c0.x);
};
#endif

#ifdef K3_USE_BufferSkinning_Low
cbuffer BufferSkinning_Low : register(K3_USE_BufferSkinning_Low)
{
    float4 sSkinningMatrices[84] : packoffset(c0.x);
};
#endif

#ifdef K3_USE_BufferShadow
cbuffer BufferShadow : register(K3_USE_BufferShadow)
{
    float3 sShadowDirection : packoffset(c0.x);
    float sShadowLightIntensity : packoffset(c0.w);
    float3 sShadowPosition : packoffset(c1.x);
    float sShadowFilterRadius : packoffset(c1.w);
    float4 sShadowFaceVectorX : packoffset(c2.x);
    float4 sShadowFaceVectorY : packoffset(c3.x);
    float4 sShadowFaceVectorZ : packoffset(c4.x);
    float4 sShadowLightColor : packoffset(c5.x);
    float4 sShadowGutterColor : packoffset(c6.x);
    float4 sShadowMatrix0[4] : packoffset(c7.x);
    float4 sShadowMatrix1[4] : packoffset(c11.x);
    float4 sShadowMatrix2[4] : packoffset(c15.x);
    float4 sShadowMatrix3[4] : packoffset(c19.x);
    float4x4 sShadowViewMatrix : packoffset(c23.x);
    float4 sShadowViewport : packoffset(c27.x);
    float4 sShadowPCFKernel[4] : packoffset(c28.x);
    float4 sShadowTextureMatrix0 : packoffset(c32.x);
    float2 sShadowTextureMatrix1 : packoffset(c33.x);
    float sShadowDistanceScale : packoffset(c33.z);
    float sShadowDistanceBias : packoffset(c33.w);
    float3 sShadowSceneMin : packoffset(c34.x);
    float sShadowCascadeSplitLambda : packoffset(c34.w);
    float3 sShadowSceneMax : packoffset(c35.x);
    float sShadowCascadeCount : packoffset(c35.w);
    float sShadowMinDepth : packoffset(c36.x);
    float sShadowMaxDepth : packoffset(c36.y);
    float sShadowSoftness : packoffset(c36.z);
    float sShadowInvRadius2 : packoffset(c36.w);
    int sShadowMapResolution : packoffset(c37.x);
};
#endif

#ifdef K3_USE_BufferParticle
cbuffer BufferParticle : register(K3_USE_BufferParticle)
{
    float2 sTextureSheetParams : packoffset(c0.x);
    float2 sParticlePivotParams : packoffset(c0.z);
};
#endif

#ifdef K3_USE_BufferSimple
cbuffer BufferSimple : register(K3_USE_BufferSimple)
{
    float4 sSimpleColor : packoffset(c0.x);
    float4 sClipPlane : packoffset(c1.x);
    float4 sTextureMatrix0 : packoffset(c2.x);
    float2 sTextureMatrix1 : packoffset(c3.x);
    float sTextSmoothness : packoffset(c3.z);
    float4 sPrimitiveParams : packoffset(c4.x);
    uint2 sCopyOffset : packoffset(c5.x);
    uint2 sCopySize : packoffset(c5.z);
    uint sIndex : packoffset(c6.x);
};
#endif

#ifdef K3_USE_BufferPost
cbuffer BufferPost : register(K3_USE_BufferPost)
{
    float4 sFxaaConsoleRcpFrameOpt : packoffset(c0.x);
    float4 sFxaaConsoleRcpFrameOpt2 : packoffset(c1.x);
    float4 sFxaaConsole360RcpFrameOpt2 : packoffset(c2.x);
    float4 sFxaaConsole360ConstDir : packoffset(c3.x);
    float4 sTonemapParams : packoffset(c4.x);
    float4 sTonemapToeCoeff : packoffset(c5.x);
    float4 sTonemapShoulderCoeff : packoffset(c6.x);
    float4 sTonemapFarToeCoeff : packoffset(c7.x);
    float4 sTonemapFarShoulderCoeff : packoffset(c8.x);
    float sTonemapCutoff : packoffset(c9.x);
    float sTonemapFarCutoff : packoffset(c9.y);
    float sBloomThreshold : packoffset(c9.z);
    float sBloomIntensity : packoffset(c9.w);
    float sLevelScalar : packoffset(c10.x);
    float sLevelAdder : packoffset(c10.y);
    float sLevelIntensity : packoffset(c10.z);
    float sScreenSpaceDepthOffset : packoffset(c10.w);
    float sDepthOfFieldNear : packoffset(c11.x);
    float sDepthOfFieldFar : packoffset(c11.y);
    float sDepthOfFieldNearRamp : packoffset(c11.z);
    float sDepthOfFieldFarRamp : packoffset(c11.w);
    float sDepthOfFieldNearMax : packoffset(c12.x);
    float sDepthOfFieldFarMax : packoffset(c12.y);
    float sDepthOfFieldVignetteMax : packoffset(c12.z);
    float sDofResolutionFraction : packoffset(c12.w);
    float sDofNearBlurRadiusPixels : packoffset(c13.x);
    float sDofInvNearBlurRadiusPixels : packoffset(c13.y);
    float sZRange : packoffset(c13.z);
    float sDofMaxCocRadiusPixels : packoffset(c13.w);
    float sDofFarRadiusRescale : packoffset(c14.x);
    float sDofDebug : packoffset(c14.y);
    float sDofNearBlurryPlaneZ : packoffset(c14.z);
    float sDofNearSharpPlaneZ : packoffset(c14.w);
    float sDofFarSharpPlaneZ : packoffset(c15.x);
    float sDofFarBlurryPlaneZ : packoffset(c15.y);
    float sDofNearScale : packoffset(c15.z);
    float sDofFarScale : packoffset(c15.w);
    float4 sVignetteTint : packoffset(c16.x);
    float4 sRadialBlurTint : packoffset(c17.x);
    float sRadialBlurInRadius : packoffset(c18.x);
    float sRadialBlurInvDeltaRadius : packoffset(c18.y);
    float sRadialBlurIntensity : packoffset(c18.z);
    float sRadialBlurScale : packoffset(c18.w);
    float4 sTonemapRGBToeCoeffs[4] : packoffset(c19.x);
    float4 sTonemapRGBShoulderCoeffs[4] : packoffset(c23.x);
    float4 sTonemapRGBCutoffs : packoffset(c27.x);
    float4 sTonemapRGBFarCutoffs : packoffset(c28.x);
    float4 sTonemapRGBFarToeCoeffs[4] : packoffset(c29.x);
    float4 sTonemapRGBFarShoulderCoeffs[4] : packoffset(c33.x);
    float3 sTonemapRGBWhitePoint : packoffset(c37.x);
    float sTonemapWhitePoint : packoffset(c37.w);
    float3 sTonemapRGBFarWhitePoint : packoffset(c38.x);
    float sTonemapFarWhitePoint : packoffset(c38.w);
    float sVignetteStart : packoffset(c39.x);
    float sVignetteRange : packoffset(c39.y);
    float sVignetteFalloff : packoffset(c39.z);
    float sMotionBlurScale : packoffset(c39.w);
    float sMotionBlurIntensity : packoffset(c40.x);
    float sScreenSpaceDepthScale : packoffset(c40.y);
    float sDofFarResolutionFraction : packoffset(c40.z);
    float sDofCoverageBoost : packoffset(c40.w);
    float4 sGaussianWeights[2] : packoffset(c41.x);
    float4 sDofFarGaussianWeights[2] : packoffset(c43.x);
    float sDofFarBlurRadius : packoffset(c45.x);
    float sZNearClip : packoffset(c45.y);
    float sDofStrength : packoffset(c45.z);
};
#endif

#ifdef K3_USE_BufferBrush
cbuffer BufferBrush : register(K3_USE_BufferBrush)
{
    float sBrushNearDetail : packoffset(c0.x);
    float sBrushFarDetail : packoffset(c0.y);
    float sBrushFar : packoffset(c0.z);
    float sBrushInvFar : packoffset(c0.w);
    float sBrushOutlineThreshold : packoffset(c1.x);
    float sBrushOutlineColorThreshold : packoffset(c1.y);
    float sBrushOutlineFalloff : packoffset(c1.z);
    float sBrushOutlineScale : packoffset(c1.w);
    float sBrushNearScale : packoffset(c2.x);
    float sBrushFarScale : packoffset(c2.y);
    float sBrushFarRamp : packoffset(c2.z);
    float sBrushFarMaxScale : packoffset(c2.w);
    float2 sBrushFilterSize : packoffset(c3.x);
    float2 sBrushFilterMax : packoffset(c3.z);
    float sBrushOutlineSize : packoffset(c4.x);
    float sBrushFarScaleBoost : packoffset(c4.y);
};
#endif

#ifdef K3_USE_BufferLightEnvData_High
cbuffer BufferLightEnvData_High : register(K3_USE_BufferLightEnvData_High)
{
    uint4 sLightEnvPositionData[128] : packoffset(c0.x);
    uint4 sLightEnvDirectionData[128] : packoffset(c128.x);
    uint4 sLightEnvColorData[128] : packoffset(c256.x);
    uint4 sLightEnvShadowViewportData[128] : packoffset(c384.x);
    uint4 sLightEnvShadowMatrixData[256] : packoffset(c512.x);
};
#endif

#ifdef K3_USE_BufferLightEnvData_Medium
cbuffer BufferLightEnvData_Medium : register(K3_USE_BufferLightEnvData_Medium)
{
    uint4 sLightEnvPositionData[128] : packoffset(c0.x);
    uint4 sLightEnvDirectionData[128] : packoffset(c128.x);
    uint4 sLightEnvColorData[128] : packoffset(c256.x);
    uint4 sLightEnvShadowViewportData[128] : packoffset(c384.x);
    uint4 sLightEnvShadowMatrixData[256] : packoffset(c512.x);
};
#endif

#ifdef K3_USE_BufferLightEnvData_Medium2
cbuffer BufferLightEnvData_Medium2 : register(K3_USE_BufferLightEnvData_Medium2)
{
    uint4 sLightEnvCountForObject : packoffset(c0.x);
    float4 sLightEnvPositionData[8] : packoffset(c1.x);
    float4 sLightEnvDirectionData[8] : packoffset(c9.x);
    float4 sLightEnvAttenuationData[8] : packoffset(c17.x);
    float4 sLightEnvShadowLayerData[8] : packoffset(c25.x);
    float4 sLightEnvColorData[16] : packoffset(c33.x);
    float4 sLightEnvShadowArrayIndices : packoffset(c49.x);
    float4 sLightEnvShadowMatrixData[4] : packoffset(c50.x);
};
#endif

#ifdef K3_USE_BufferLightEnvForwardData
cbuffer BufferLightEnvForwardData : register(K3_USE_BufferLightEnvForwardData)
{
    float4 sLightEnvForwardData[27] : packoffset(c0.x);
};
#endif

#ifdef K3_USE_BufferLightEnvForwardVertexData
cbuffer BufferLightEnvForwardVertexData : register(K3_USE_BufferLightEnvForwardVertexData)
{
    float4 sLightEnvVertexSH[9] : packoffset(c0.x);
    float4 sLightEnvVertexShadowSH[4] : packoffset(c9.x);
    float4 sLightEnvVertexTotalSH : packoffset(c13.x);
    float3 sLightEnvForwardSpecularDir : packoffset(c14.x);
    float3 sLightEnvForwardSpecularColor : packoffset(c15.x);
};
#endif

#ifdef K3_USE_BufferLightEnvView
cbuffer BufferLightEnvView : register(K3_USE_BufferLightEnvView)
{
    float sLightGridZScale : packoffset(c0.x);
    float sLightGridZBias : packoffset(c0.y);
};
#endif

#ifdef K3_USE_BufferMesh
cbuffer BufferMesh : register(K3_USE_BufferMesh)
{
    uint sMeshVertexCount : packoffset(c0.x);
    uint sMeshDstVertexCapacity : packoffset(c0.y);
    uint sMeshNormalCount : packoffset(c0.z);
    uint sMeshSrcVertexStride : packoffset(c0.w);
    uint sMeshDstVertexStride : packoffset(c1.x);
    uint sMeshSrcVertexUVStride : packoffset(c1.y);
    int sMeshNormal0SrcOffset : packoffset(c1.z);
    int sMeshNormal1SrcOffset : packoffset(c1.w);
    int sMeshNormal2SrcOffset : packoffset(c2.x);
    int sMeshTexCoord0SrcOffset : packoffset(c2.y);
    int sMeshTexCoord1SrcOffset : packoffset(c2.z);
    int sMeshColor0SrcOffset : packoffset(c2.w);
    int sMeshColor1SrcOffset : packoffset(c3.x);
    int sMeshNormal0DstOffset : packoffset(c3.y);
    int sMeshNormal1DstOffset : packoffset(c3.z);
    int sMeshNormal2DstOffset : packoffset(c3.w);
    int sMeshTexCoord0DstOffset : packoffset(c4.x);
    int sMeshTexCoord1DstOffset : packoffset(c4.y);
    int sMeshColor0DstOffset  : packoffset(c4.z);
    int sMeshColor1DstOffset  : packoffset(c4.w);
};
#endif

#ifdef K3_USE_BufferMeshBatch
cbuffer BufferMeshBatch : register(K3_USE_BufferMeshBatch)
{
    uint sMeshBatchIndex : packoffset(c0.x);
    uint sMeshBatchStartIndex : packoffset(c0.y);
    uint sMeshBatchNumPrimitives : packoffset(c0.z);
    uint sMeshBatchAdjacencyStartIndex : packoffset(c0.w);
};
#endif

#ifdef K3_USE_BufferMeshDynamicBatch
cbuffer BufferMeshDynamicBatch : register(K3_USE_BufferMeshDynamicBatch)
{
    uint sMeshLineGenerationBatchIndex : packoffset(c0.x);
    uint sMeshBatchVertexOffset : packoffset(c0.y);
    uint sMeshBatchVertexCapacity : packoffset(c0.z);
    uint sMeshLineNormalFormat : packoffset(c0.w);
};
#endif

#ifdef K3_USE_BufferMaterial_Tool
cbuffer BufferMaterial_Tool : register(K3_USE_BufferMaterial_Tool)
{
    float4 sMaterialSelectedColor_Tool : packoffset(c0.x);
};
#endif

#endif
