// A whole-target triangle from the vertex id whose pixel stage, beside its red target, writes
// each pixel's centre (divided by 8) into the texture of u1.
RWTexture2D<float4> gMarks : register(u1);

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
    gMarks[int2(input.position.xy)] = float4(input.position.xy / 8.0, 0.0, 1.0);
    return float4(1.0, 0.0, 0.0, 1.0);
}
