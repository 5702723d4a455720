// A whole-target triangle made from the vertex id (no vertex buffer) whose pixel stage reads a
// 4-sample texture per sample: the left half shows sample 0 alone, the right half the mean of
// the four samples.
Texture2DMS<float4> gSamples : register(t0);

struct VsOut {
    float4 position : SV_Position;
};

VsOut VSMain(uint id : SV_VertexID) {
    VsOut output;
    const float2 uv = float2((id << 1) & 2, id & 2);
    output.position = float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
    return output;
}

float4 PSMain(VsOut input) : SV_Target {
    const int2 pixel = int2(input.position.xy);
    if (pixel.x < 64)
        return gSamples.Load(pixel, 0);
    float4 sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += gSamples.Load(pixel, i);
    return sum * 0.25;
}
