// "FX_PostColor": the final composite of the frame's image (post input 0) onto the back
// buffer, texel for texel, with a soft darkening towards the corners, opaque. At the technique
// levels whose HDR image is kept as RGBM (K3_TECH_HIGH and K3_TECH_LOW) the image is decoded
// first. POST_TONEMAP maps the HDR colour into 0..1 with a filmic curve of our own (a toe
// and a shoulder, white at 4).
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"
#include "RGBM.hlsli"

float3 ToneMap(float3 hdr) {
    // x (a x + b) / (x (c x + d) + e), scaled so that 4 maps to 1.
    const float3 x = max(hdr, 0.0);
    const float3 curve = x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14);
    const float white = 4.0 * (2.51 * 4.0 + 0.03) / (4.0 * (2.43 * 4.0 + 0.59) + 0.14);
    return saturate(curve / white);
}

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const uint2 size = max(uint2(width, height), uint2(1, 1));
    const float4 texel = Sampler_sPostInput0.Load(int3(min(uint2(input.uv * float2(size)), size - 1), 0));
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    float3 image = DecodeRGBM(texel);
#else
    float3 image = texel.rgb;
#endif
#ifdef POST_TONEMAP
    image = ToneMap(image);
#endif
    const float2 centred = input.uv * 2.0 - 1.0;
    const float vignette = 1.0 - 0.25 * saturate(dot(centred, centred) - 0.5);
    return float4(image * vignette, 1.0);  // the back buffer is opaque
}
