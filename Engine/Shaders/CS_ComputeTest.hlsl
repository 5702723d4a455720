// "CS_ComputeTest": a check of the compute path over the frame's image. Each 8 x 8 thread group
// copies its tile of the image (post input 0) to the output, the tiles of a checkerboard with
// their colours inverted, so one frame shows that every group ran and wrote where it should.
Texture2D<float4> Sampler_sPostInput0 : register(t0);
[[vk::image_format("rgba8")]] RWTexture2D<float4> Sampler_sPostOutput0 : register(u2);

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID, uint3 group : SV_GroupID) {
    uint width, height;
    Sampler_sPostOutput0.GetDimensions(width, height);
    if (id.x >= width || id.y >= height)
        return;
    const float4 colour = Sampler_sPostInput0.Load(int3(id.xy, 0));
    const bool inverted = ((group.x + group.y) & 1u) != 0;
    Sampler_sPostOutput0[id.xy] = inverted ? float4(1.0 - colour.rgb, colour.a) : colour;
}
