// "FX_CreateBufferRGBM": the HDR image (post input 0) kept as RGBM in an 8-bit target, texel
// for texel, for the technique levels whose HDR image is stored that way.
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"
#include "RGBM.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const uint2 size = max(uint2(width, height), uint2(1, 1));
    return EncodeRGBM(Sampler_sPostInput0.Load(int3(min(uint2(input.uv * float2(size)), size - 1), 0)).rgb);
}
