// "FX_PostColor": the final composite of the frame's image (post input 0) onto the back
// buffer, texel for texel, with a soft darkening towards the corners, opaque. At the technique
// levels whose HDR image is kept as RGBM (K3_TECH_HIGH and K3_TECH_LOW) the image is decoded
// first. POST_TONEMAP maps the HDR colour into 0..1 with a filmic curve of our own (a toe
// and a shoulder, white at 4). The legacy depth of field (POST_DEPTH_OF_FIELD_1X, _2X, _3X:
// the blurs of one, two or three steps) blends the blurred image in by the circle of
// confusion of each pixel's linear depth: towards the near and far maxima before the near and
// past the far plane of the camera's post block, over their ramps.
#if defined(POST_DEPTH_OF_FIELD_1X) || defined(POST_DEPTH_OF_FIELD_2X) || defined(POST_DEPTH_OF_FIELD_3X)
#define POST_LEGACY_DOF
#define K3_USE_BufferPost b0
#include "ParameterBlocks.hlsli"
Texture2D Sampler_sLinearDepthMap : register(t1);
#if defined(POST_DEPTH_OF_FIELD_1X)
Texture2D Sampler_sDofBlur1xMap : register(t2);
#define DOF_BLUR Sampler_sDofBlur1xMap
#elif defined(POST_DEPTH_OF_FIELD_2X)
Texture2D Sampler_sDofBlur2xMap : register(t2);
#define DOF_BLUR Sampler_sDofBlur2xMap
#else
Texture2D Sampler_sDofBlur3xMap : register(t2);
#define DOF_BLUR Sampler_sDofBlur3xMap
#endif
#endif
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

#ifdef POST_LEGACY_DOF
float3 DepthOfField(float3 sharp, float2 uv) {
    uint width, height;
    Sampler_sLinearDepthMap.GetDimensions(width, height);
    const uint2 depthSize = max(uint2(width, height), uint2(1, 1));
    const float z = Sampler_sLinearDepthMap.Load(int3(min(uint2(uv * float2(depthSize)), depthSize - 1), 0)).r;
    const float nearBlur = saturate((sDepthOfFieldNear - z) * sDepthOfFieldNearRamp) * sDepthOfFieldNearMax;
    const float farBlur = saturate((z - sDepthOfFieldFar) * sDepthOfFieldFarRamp) * sDepthOfFieldFarMax;
    // The blurred image is smaller: read between its texels (the blur targets have no sampler).
    DOF_BLUR.GetDimensions(width, height);
    const int2 blurSize = int2(max(width, 1u), max(height, 1u));
    const float2 at = uv * float2(blurSize) - 0.5;
    const int2 corner = int2(floor(at));
    const float2 f = at - float2(corner);
    float3 taps[4];
    for (int i = 0; i < 4; ++i)
        taps[i] = DOF_BLUR.Load(int3(clamp(corner + int2(i & 1, i >> 1), int2(0, 0), blurSize - 1), 0)).rgb;
    const float3 blurred = lerp(lerp(taps[0], taps[1], f.x), lerp(taps[2], taps[3], f.x), f.y);
    return lerp(sharp, blurred, saturate(max(nearBlur, farBlur)));
}
#endif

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
#ifdef POST_LEGACY_DOF
    image = DepthOfField(image, input.uv);
#endif
#ifdef POST_TONEMAP
    image = ToneMap(image);
#endif
    const float2 centred = input.uv * 2.0 - 1.0;
    const float vignette = 1.0 - 0.25 * saturate(dot(centred, centred) - 0.5);
    return float4(image * vignette, 1.0);  // the back buffer is opaque
}
