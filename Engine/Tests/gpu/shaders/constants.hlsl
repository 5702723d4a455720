// A unit quad placed and coloured by the constants of b0 (one range of a shared buffer per draw)
// and tinted by b1 in the pixel stage.
cbuffer Placement : register(b0) {
    float4 gOffsetScale;  // x, y offset; z, w scale
    float4 gColor;
};
cbuffer Tint : register(b1) {
    float4 gTint;
};

struct VsIn {
    float2 position : POSITION;
};
struct VsOut {
    float4 position : SV_Position;
    float4 color : COLOR0;
};

VsOut VSMain(VsIn input) {
    VsOut output;
    output.position = float4(input.position * gOffsetScale.zw + gOffsetScale.xy, 0.0, 1.0);
    output.color = gColor;
    return output;
}

float4 PSMain(VsOut input) : SV_Target {
    return input.color * gTint;
}
