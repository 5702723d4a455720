// The vertex stage of the full-screen effects: a triangle covering the target made from the
// vertex index (no vertex buffer is read), with texture coordinates 0..1 across the target
// (0, 0 at its top left).
struct VSOutput {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VSOutput VSMain(uint vertex : SV_VertexID) {
    VSOutput output;
    output.uv = float2((vertex << 1) & 2, vertex & 2);
    output.position = float4(output.uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
    return output;
}
