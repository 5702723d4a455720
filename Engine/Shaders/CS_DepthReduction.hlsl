// "CS_DepthReduction_Pass0", "_PassN" and "_PassFinal": reduce a depth image to the nearest and
// farthest depth of its surfaces, one 8 x 8 tile of the image read per thread group, until one
// value pair is left. The first pass reads depth from the red channel of its input; texels where
// the depth buffer (sPostInput1) holds the far plane, 1, show no surface and take no part. Later
// passes read the pairs a pass before wrote (red the nearest, green the farthest). Every pass
// but the last writes its tile's pair to its output texel; the last stores the pair as two
// floats at the start of sBufferDepthRange. An image with no surface gives the pair (1, 0).
Texture2D<float4> Sampler_sPostInput0 : register(t0);
#ifdef DEPTH_REDUCTION_PASS0
Texture2D<float4> Sampler_sPostInput1 : register(t1);
#endif
#ifdef DEPTH_REDUCTION_PASS_FINAL
RWByteAddressBuffer sBufferDepthRange : register(u2);
#else
[[vk::image_format("rgba16")]] RWTexture2D<float4> Sampler_sPostOutput0 : register(u2);
#endif

#define K3_REDUCTION_GROUP 8
groupshared float2 sTileRange[K3_REDUCTION_GROUP * K3_REDUCTION_GROUP];

float2 ReadRange(uint2 texel) {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    if (texel.x >= width || texel.y >= height)
        return float2(1.0, 0.0);
    const float4 value = Sampler_sPostInput0.Load(int3(texel, 0));
#ifdef DEPTH_REDUCTION_PASS0
    return Sampler_sPostInput1.Load(int3(texel, 0)).r < 1.0 ? value.rr : float2(1.0, 0.0);
#else
    return value.rg;
#endif
}

[numthreads(K3_REDUCTION_GROUP, K3_REDUCTION_GROUP, 1)]
void CSMain(uint3 id : SV_DispatchThreadID, uint3 group : SV_GroupID, uint index : SV_GroupIndex) {
    sTileRange[index] = ReadRange(id.xy);
    GroupMemoryBarrierWithGroupSync();
    for (uint step = K3_REDUCTION_GROUP * K3_REDUCTION_GROUP / 2; step > 0; step >>= 1) {
        if (index < step) {
            const float2 a = sTileRange[index], b = sTileRange[index + step];
            sTileRange[index] = float2(min(a.x, b.x), max(a.y, b.y));
        }
        GroupMemoryBarrierWithGroupSync();
    }
    if (index != 0)
        return;
#ifdef DEPTH_REDUCTION_PASS_FINAL
    sBufferDepthRange.Store2(0, asuint(sTileRange[0]));
#else
    Sampler_sPostOutput0[group.xy] = float4(sTileRange[0], 0.0, 1.0);
#endif
}
