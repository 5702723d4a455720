// "FX_MSAAResolveLines_Float4_1x": the drawn lines (post input 0, the one-sample line target,
// cleared to nothing) laid over the HDR image the pass draws into: the line texel's colour
// comes out premultiplied by its alpha and the pass blends it over what is there (one, inverse
// source alpha).
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"
#include "DepthOfFieldLayers.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    const float4 drawn = LoadAt(Sampler_sPostInput0, input.uv);
    return float4(drawn.rgb * drawn.a, drawn.a);
}
