// Points expanded into quads by the geometry stage: each point becomes a quad around it, in
// the point's colour.
struct VsIn {
    float3 position : POSITION;
    float4 color : COLOR0;
};
struct VsOut {
    float4 position : SV_Position;
    float4 color : COLOR0;
};

VsOut VSMain(VsIn input) {
    VsOut output;
    output.position = float4(input.position, 1.0);
    output.color = input.color;
    return output;
}

[maxvertexcount(4)]
void GSMain(point VsOut input[1], inout TriangleStream<VsOut> stream) {
    const float2 corners[4] = {float2(-1, 1), float2(1, 1), float2(-1, -1), float2(1, -1)};
    for (int i = 0; i < 4; ++i) {
        VsOut v;
        v.position = input[0].position + float4(corners[i] * float2(0.15, 0.25), 0.0, 0.0);
        v.color = input[0].color;
        stream.Append(v);
    }
}

float4 PSMain(VsOut input) : SV_Target {
    return input.color;
}
