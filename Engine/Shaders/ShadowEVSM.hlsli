// Exponential variance shadow maps: a depth d in [0, 1] is warped by two exponentials,
// p = exp(cp (d - 1)) and n = exp(-cn d), both in (0, 1] so that the 16-bit unsigned cache
// holds them as well as the 32-bit float one, and a map texel keeps (p, p^2, n, n^2) averaged
// over its footprint (blurred for soft shadows). A receiver at depth z is lit by the smaller of
// the two one-sided Chebyshev bounds: the positive warp grows with depth, the negative one
// falls, so each bounds the chance that the occluders lie no nearer than z.
#ifndef K3_SHADOW_EVSM_HLSLI
#define K3_SHADOW_EVSM_HLSLI

// A directional light's placed cascades (sBufferShadowCascades, K3_EVSM_CASCADE_BYTES a
// cascade): four rows from world space to the cascade's box (x and y in -1..1, z the depth in
// 0..1), then (near distance, far distance, blur width, half width of the box) and the
// cascade count.
#define K3_EVSM_MAX_CASCADES 4
#define K3_EVSM_CASCADE_BYTES 168

static const float kEVSMPositiveExponent = 20.0;
static const float kEVSMNegativeExponent = 8.0;

float4 EVSMMomentsFromDepth(float depth) {
    const float d = saturate(depth);
    const float p = exp(kEVSMPositiveExponent * (d - 1.0));
    const float n = exp(-kEVSMNegativeExponent * d);
    return float4(p, p * p, n, n * n);
}

// The chance that a receiver warped to `t` is lit by occluders of warped mean `mean` and
// mean square `meanSquare`, for a warp that grows with depth; `minVariance` keeps the bound
// away from acne on flat surfaces, `bleed` cuts off the faint tail of light that leaks
// between overlapping occluders.
float EVSMChebyshevUpper(float mean, float meanSquare, float t, float minVariance, float bleed) {
    if (t <= mean)
        return 1.0;
    const float variance = max(meanSquare - mean * mean, minVariance);
    const float d = t - mean;
    const float bound = variance / (variance + d * d);
    return saturate((bound - bleed) / max(1.0 - bleed, 1e-4));
}

// The cache keeps the moments in 16 bits: two of its steps are the smallest difference of
// warped depths that a shadow test trusts.
static const float kEVSMStoredStep = 2.0 / 65535.0;

// How lit a receiver at light-space depth `depth` is under the map texel `moments`.
float EVSMVisibility(float4 moments, float depth, float bleed) {
    const float4 receiver = EVSMMomentsFromDepth(depth);
    // The minimum variances in warped units: the warp's slope at the receiver times a small
    // depth step, and never below the stored step. Where a warp is flatter than the cache
    // resolves (the positive one near the light, the negative one far from it), a lit surface's
    // own moments round below its warped depth by a step, and without that floor the bound
    // would shadow it.
    const float positiveStep = max(0.0005 * kEVSMPositiveExponent * receiver.x, kEVSMStoredStep);
    const float negativeStep = max(0.0005 * kEVSMNegativeExponent * receiver.z, kEVSMStoredStep);
    const float positive =
        EVSMChebyshevUpper(moments.x, moments.y, receiver.x, positiveStep * positiveStep, bleed);
    // The negative warp falls with depth: mirrored, it grows.
    const float negative =
        EVSMChebyshevUpper(-moments.z, moments.w, -receiver.z, negativeStep * negativeStep, bleed);
    return min(positive, negative);
}

// The mesh programs at level 0. The cascades' shadow-map pass ("SceneShadowMap" with
// MESH_SHADOW_CASCADE) draws instance i into column i of its light's cascade atlas, clipped to
// that column; the key-lit colour pass at K3_TECH_HIGH darkens the key light by the EVSM cascades in
// the shadow cache (Sampler_sEVSMShadow0, the cascade's region and slice from the
// light-environment block, its box from the placed cascades) when the block says the key light
// casts them this frame.
#if defined(SCENE_PASS_SHADOWMAP) && defined(MESH_SHADOW_CASCADE)
#define K3_EVSM_CASCADE_PASS 1
#endif
#if defined(SCENE_PASS_MAIN) && defined(K3_TECH_HIGH) && defined(ENV_KEY_LIGHT)
#define K3_EVSM_KEY_SHADOW 1
#endif

#if defined(K3_EVSM_CASCADE_PASS) || defined(K3_EVSM_KEY_SHADOW)
ByteAddressBuffer sBufferShadowCascades : register(t4);

float4 CascadeBoxPosition(uint cascade, float3 world) {
    const uint base = cascade * K3_EVSM_CASCADE_BYTES;
    const float4 p = float4(world, 1.0);
    return float4(dot(asfloat(sBufferShadowCascades.Load4(base)), p), dot(asfloat(sBufferShadowCascades.Load4(base + 16)), p),
                  dot(asfloat(sBufferShadowCascades.Load4(base + 32)), p), 1.0);
}
#endif

#ifdef K3_EVSM_CASCADE_PASS
// The clip position in the cascades' atlas; `clip` keeps the draw inside the column.
float4 CascadeAtlasPosition(float3 world, uint cascade, out float2 clip) {
    const uint count = sBufferShadowCascades.Load(cascade * K3_EVSM_CASCADE_BYTES + 80);
    const float4 box = CascadeBoxPosition(cascade, world);
    clip = float2(1.0 + box.x, 1.0 - box.x);
    const float columns = float(max(count, 1u));
    return float4((box.x + 1.0 + 2.0 * float(cascade)) / columns - 1.0, box.y, box.z, 1.0);
}
#endif

#ifdef K3_EVSM_KEY_SHADOW
Texture2DArray Sampler_sEVSMShadow0 : register(t5);
SamplerState Sampler_sEVSMShadow0Sampler : register(s5);

// How much of the key light reaches `world`: 1 outside every cascade and when the light casts
// no shadow this frame.
float KeyLightShadow(float3 world) {
    if ((sLightEnvKeyShadowArrayIndices & 0x80000000u) == 0u)
        return 1.0;
    const float distance = -mul(sViewMatrix, float4(world, 1.0)).z;
    [loop] for (uint i = 0; i < K3_EVSM_MAX_CASCADES; ++i) {
        if (sLightEnvKeyShadowCascadeDistance[i] <= 0.0)
            break;  // no more cascades
        const float far = asfloat(sBufferShadowCascades.Load(i * K3_EVSM_CASCADE_BYTES + 68));
        if (distance > far)
            continue;
        const float4 box = CascadeBoxPosition(i, world);
        const float4 region = sLightEnvKeyShadowViewports[i];  // scale x, y; offset x, y
        const float2 uv = region.zw + (box.xy * float2(0.5, -0.5) + 0.5) * region.xy;
        const float slice = float((sLightEnvKeyShadowArrayIndices >> (4u * i)) & 0xFu);
        const float4 moments = Sampler_sEVSMShadow0.SampleLevel(Sampler_sEVSMShadow0Sampler, float3(uv, slice), 0.0);
        return EVSMVisibility(moments, box.z, 0.2);
    }
    return 1.0;
}
#endif

// The key light's shadow factor of the colour pass (1 without shadows).
float KeyLightShadowFactor(float3 world) {
#ifdef K3_EVSM_KEY_SHADOW
    return KeyLightShadow(world);
#else
    return 1.0;
#endif
}

#endif
