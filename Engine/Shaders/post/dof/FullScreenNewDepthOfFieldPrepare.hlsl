// "FX_NewDepthOfFieldPrepare": the HDR image (post input 0, decoded at the levels that keep it
// as RGBM) with each pixel's circle of confusion from the linear depth in alpha (see
// DepthOfFieldLayers.hlsli): towards the near maximum before the near plane of the camera's
// post block and towards the far maximum past its far plane, over their ramps.
#define K3_USE_BufferPost b0
#include "ParameterBlocks.hlsli"

Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sLinearDepthMap : register(t1);
#ifdef DOF_PREPARE_MERGE
Texture2D Sampler_sPostInput1 : register(t2);  // the alpha meshes' linear depth
#endif

#include "FullScreen.hlsli"
#include "RGBM.hlsli"
#include "DepthOfFieldLayers.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    const float4 texel = LoadAt(Sampler_sPostInput0, input.uv);
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    const float3 image = DecodeRGBM(texel);
#else
    const float3 image = texel.rgb;
#endif
    float z = LoadAt(Sampler_sLinearDepthMap, input.uv).r;
#ifdef DOF_PREPARE_MERGE
    z = min(z, LoadAt(Sampler_sPostInput1, input.uv).r);  // a nearer alpha surface decides
#endif
    const float nearBlur = saturate((sDepthOfFieldNear - z) * sDepthOfFieldNearRamp) * sDepthOfFieldNearMax;
    const float farBlur = saturate((z - sDepthOfFieldFar) * sDepthOfFieldFarRamp) * sDepthOfFieldFarMax;
    return float4(saturate(image), EncodeCoc(nearBlur, farBlur));
}
