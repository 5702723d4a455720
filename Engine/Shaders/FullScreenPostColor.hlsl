// "FX_PostColor": the final composite of the frame's image (post input 0) onto the back
// buffer, texel for texel, with a soft darkening towards the corners, opaque.
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const uint2 size = max(uint2(width, height), uint2(1, 1));
    const float4 image = Sampler_sPostInput0.Load(int3(min(uint2(input.uv * float2(size)), size - 1), 0));
    const float2 centred = input.uv * 2.0 - 1.0;
    const float vignette = 1.0 - 0.25 * saturate(dot(centred, centred) - 0.5);
    return float4(image.rgb * vignette, 1.0);  // the back buffer is opaque
}
