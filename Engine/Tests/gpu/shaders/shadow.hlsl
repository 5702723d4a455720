// A whole-target triangle from the vertex id whose pixel stage compares a reference depth
// rising to the right with the depth texture of t0 through the comparison sampler of s0.
Texture2D<float> gDepth : register(t0);
SamplerComparisonState gCompare : register(s0);

struct VsOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VsOut VSMain(uint id : SV_VertexID) {
    VsOut output;
    output.uv = float2((id << 1) & 2, id & 2);
    output.position = float4(output.uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
    return output;
}

float4 PSMain(VsOut input) : SV_Target {
    const float lit = gDepth.SampleCmpLevelZero(gCompare, input.uv, input.uv.x);
    return float4(lit, lit, lit, 1.0);
}
