// "FX_PostColor": the final composite of the frame's image (post input 0) onto the back
// buffer, texel for texel, with a soft darkening towards the corners, opaque. At the technique
// levels whose HDR image is kept as RGBM (K3_TECH_HIGH and K3_TECH_LOW) the image is decoded
// first. POST_TONEMAP maps the HDR colour into 0..1 with a filmic curve of our own (a toe
// and a shoulder, white at 4). The legacy depth of field (POST_DEPTH_OF_FIELD_1X, _2X, _3X:
// the blurs of one, two or three steps) blends the blurred image in by the circle of
// confusion of each pixel's linear depth: towards the near and far maxima before the near and
// past the far plane of the camera's post block, over their ramps. The new depth of field
// (POST_NEW_DEPTH_OF_FIELD) lays the blurred far layer over the pixels that are out of focus
// behind, then the near layer over everything it covers (DepthOfFieldLayers.hlsli); the far
// layer is the widened one when its passes ran. POST_RADIAL_BLUR blends the radial blur (post
// input 1) in from the camera's inner to its outer radius, tinted.
#if defined(POST_DEPTH_OF_FIELD_1X) || defined(POST_DEPTH_OF_FIELD_2X) || defined(POST_DEPTH_OF_FIELD_3X)
#define POST_LEGACY_DOF
#endif
#if defined(POST_LEGACY_DOF) || defined(POST_NEW_DEPTH_OF_FIELD) || defined(POST_RADIAL_BLUR)
#define K3_USE_BufferPost b0
#include "ParameterBlocks.hlsli"
#endif
#ifdef POST_LEGACY_DOF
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
#ifdef POST_NEW_DEPTH_OF_FIELD
Texture2D Sampler_NewDepthOfField : register(t3);  // the circle of confusion in alpha
Texture2D Sampler_NewDofNearV : register(t4);
Texture2D Sampler_NewDofFarV1x : register(t5);
Texture2D Sampler_NewDofFarV2x : register(t6);  // 1 x 1 (the default) unless the wide far blur ran
#endif
#ifdef POST_RADIAL_BLUR
Texture2D Sampler_sPostInput1 : register(t7);
#endif
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"
#include "RGBM.hlsli"
#include "DepthOfFieldLayers.hlsli"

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

#ifdef POST_NEW_DEPTH_OF_FIELD
float3 NewDepthOfField(float3 sharp, float2 uv) {
    const float coc = LoadAt(Sampler_NewDepthOfField, uv).a;
    const bool wide = TextureSize(Sampler_NewDofFarV2x).x > 1;
    const float4 farLayer = wide ? Bilinear(Sampler_NewDofFarV2x, uv) : Bilinear(Sampler_NewDofFarV1x, uv);
    float3 image = sharp;
    if (farLayer.a > 1e-3) image = lerp(image, farLayer.rgb / farLayer.a, FarCoc(coc));
    const float4 nearLayer = Bilinear(Sampler_NewDofNearV, uv);
    // The near layer's amount falls off over its blur: strengthened so it covers its own edge.
    if (nearLayer.a > 1e-3) image = lerp(image, nearLayer.rgb / nearLayer.a, saturate(nearLayer.a * 3.0));
    return image;
}
#endif

#ifdef POST_RADIAL_BLUR
float3 RadialBlur(float3 image, float2 uv) {
    const float radius = length((uv - 0.5) * 2.0);
    const float amount = saturate((radius - sRadialBlurInRadius) * sRadialBlurInvDeltaRadius) * sRadialBlurIntensity;
    float3 blurred = Bilinear(Sampler_sPostInput1, uv).rgb;
    blurred = lerp(blurred, sRadialBlurTint.rgb, saturate(sRadialBlurTint.w * 0.5) * saturate(amount));
    return lerp(image, blurred, saturate(amount));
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
#ifdef POST_NEW_DEPTH_OF_FIELD
    image = NewDepthOfField(image, input.uv);
#endif
#ifdef POST_RADIAL_BLUR
    image = RadialBlur(image, input.uv);
#endif
#ifdef POST_TONEMAP
    image = ToneMap(image);
#endif
    const float2 centred = input.uv * 2.0 - 1.0;
    const float vignette = 1.0 - 0.25 * saturate(dot(centred, centred) - 0.5);
    return float4(image * vignette, 1.0);  // the back buffer is opaque
}
