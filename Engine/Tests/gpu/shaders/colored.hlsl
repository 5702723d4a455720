// Vertices with a position and a colour, drawn as they come.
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

float4 PSMain(VsOut input) : SV_Target {
    return input.color;
}
