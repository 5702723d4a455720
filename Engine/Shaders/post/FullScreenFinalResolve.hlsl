// "FX_FinalResolve": the frame's image (post input 0) onto the back buffer's game view, texel
// for texel: a full-screen triangle made from the vertex index (no vertex buffer), each pixel
// loading the source texel under it, scaled when the source and the view differ in size.
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const uint2 size = max(uint2(width, height), uint2(1, 1));
    const uint2 texel = min(uint2(input.uv * float2(size)), size - 1);
    return Sampler_sPostInput0.Load(int3(texel, 0));
}
