// "FX_Copy": copies a render target onto the bound target with a full-screen triangle made
// from the vertex index (no vertex buffer). sCopyOffset and sCopySize pick the source texels.
#define K3_USE_BufferSimple b0
#include "ParameterBlocks.hlsli"

Texture2D Sampler_sRenderTargetMap : register(t0);

#include "FullScreen.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    const uint2 size = max(sCopySize, uint2(1, 1));
    const uint2 texel = sCopyOffset + min(uint2(input.uv * float2(size)), size - 1);
    return Sampler_sRenderTargetMap.Load(int3(texel, 0));
}
