// "CS_EnvLightMakeEVSM": a light's depth shadow map turned into exponential variance texels
// (ShadowEVSM.hlsli), one thread per texel of the light's square region. "_Blur0"
// (MAKE_EVSM_BLUR0) writes each texel's moments straight to the output; with a blur of width
// n texels, "_Blur<n>_H" (MAKE_EVSM_BLUR<n>_PASS0) averages the moments of the 2n + 1 texels
// along the row into an intermediate target of the region's size, and "_Blur<n>_V"
// (MAKE_EVSM_BLUR<n>_PASS1) averages that along the column into the output. Reads stay inside
// the region (its edge the light's shadow-map resolution in BufferShadow, else by the
// resolution features 244, 504 or 1024 texels), so neighbouring regions never bleed into each
// other.
//   Input: the depth map (Sampler_sPostInput0) and, with SHADOW_INPUT_2x, a second one
//   (Sampler_sPostInput1; the nearer depth of the two counts); the vertical pass reads the
//   intermediate moments. With POST_SHADOW_SDSM the depth map is the cascades' atlas, the
//   region's texels from the column BufferSimple's first copy-offset word names.
//   Output: Sampler_sPostOutput0, written at the pass viewport's corner (BufferCamera), a slice
//   of a texture array with POST_TEXTURE_ARRAY.
#define K3_USE_BufferCamera b0
#define K3_USE_BufferSimple b1
#define K3_USE_BufferShadow b2
#include "ParameterBlocks.hlsli"
#include "ShadowEVSM.hlsli"

#if defined(MAKE_EVSM_BLUR1_PASS0) || defined(MAKE_EVSM_BLUR1_PASS1)
#define K3_EVSM_RADIUS 1
#elif defined(MAKE_EVSM_BLUR2_PASS0) || defined(MAKE_EVSM_BLUR2_PASS1)
#define K3_EVSM_RADIUS 2
#elif defined(MAKE_EVSM_BLUR3_PASS0) || defined(MAKE_EVSM_BLUR3_PASS1)
#define K3_EVSM_RADIUS 3
#elif defined(MAKE_EVSM_BLUR4_PASS0) || defined(MAKE_EVSM_BLUR4_PASS1)
#define K3_EVSM_RADIUS 4
#else
#define K3_EVSM_RADIUS 0
#endif

#if defined(MAKE_EVSM_BLUR1_PASS1) || defined(MAKE_EVSM_BLUR2_PASS1) || defined(MAKE_EVSM_BLUR3_PASS1) || \
    defined(MAKE_EVSM_BLUR4_PASS1)
#define K3_EVSM_VERTICAL 1
#endif

#if defined(SHADOW_RESOLUTION_LOW)
#define K3_EVSM_REGION 244
#elif defined(SHADOW_RESOLUTION_MED)
#define K3_EVSM_REGION 504
#else
#define K3_EVSM_REGION 1024
#endif

#ifdef K3_EVSM_VERTICAL
Texture2D<float4> Sampler_sPostInput0 : register(t0);
#else
Texture2D<float> Sampler_sPostInput0 : register(t0);
#ifdef SHADOW_INPUT_2x
Texture2D<float> Sampler_sPostInput1 : register(t1);
#endif
#endif

#ifdef POST_TEXTURE_ARRAY
[[vk::image_format("unknown")]] RWTexture2DArray<float4> Sampler_sPostOutput0 : register(u0);
#else
[[vk::image_format("unknown")]] RWTexture2D<float4> Sampler_sPostOutput0 : register(u0);
#endif

#ifdef K3_EVSM_VERTICAL
float4 RegionMoments(int2 texel) { return Sampler_sPostInput0.Load(int3(texel, 0)); }
#else
float4 RegionMoments(int2 texel) {
#ifdef POST_SHADOW_SDSM
    texel.x += int(sCopyOffset.x);
#endif
    float depth = Sampler_sPostInput0.Load(int3(texel, 0));
#ifdef SHADOW_INPUT_2x
    depth = min(depth, Sampler_sPostInput1.Load(int3(texel, 0)));
#endif
    return EVSMMomentsFromDepth(depth);
}
#endif

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const int region = sShadowMapResolution > 0 ? min(sShadowMapResolution, K3_EVSM_REGION) : K3_EVSM_REGION;
    const int2 texel = int2(id.xy);
    if (texel.x >= region || texel.y >= region)
        return;
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int k = -K3_EVSM_RADIUS; k <= K3_EVSM_RADIUS; ++k) {
#ifdef K3_EVSM_VERTICAL
        const int2 at = int2(texel.x, clamp(texel.y + k, 0, region - 1));
#else
        const int2 at = int2(clamp(texel.x + k, 0, region - 1), texel.y);
#endif
        sum += RegionMoments(at);
    }
    const float4 moments = sum / float(2 * K3_EVSM_RADIUS + 1);
    // The pass viewport's corner in texels of the output (the viewport as fractions of it).
    const int2 corner = int2(round(sViewport.xy / max(sBackbufferParams.xy, float2(1e-8, 1e-8))));
#ifdef POST_TEXTURE_ARRAY
    Sampler_sPostOutput0[uint3(corner + texel, 0)] = moments;
#else
    Sampler_sPostOutput0[corner + texel] = moments;
#endif
}
