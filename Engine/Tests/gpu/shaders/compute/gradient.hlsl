// Writes a gradient into the texture of u0, one thread a texel: red grows to the right, green
// downwards, blue is one half. The texture is RGBA32_Float (the format glslang gives float4).
RWTexture2D<float4> gOutput : register(u0);

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    uint width, height;
    gOutput.GetDimensions(width, height);
    if (id.x < width && id.y < height)
        gOutput[id.xy] = float4(float(id.x) / float(width - 1), float(id.y) / float(height - 1), 0.5, 1.0);
}
