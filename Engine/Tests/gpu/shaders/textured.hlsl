// Vertices with a position and texture coordinates; the pixel stage samples t0 with s0.
Texture2D gTexture : register(t0);
SamplerState gSampler : register(s0);

struct VsIn {
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
};
struct VsOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VsOut VSMain(VsIn input) {
    VsOut output;
    output.position = float4(input.position, 0.0, 1.0);
    output.uv = input.uv;
    return output;
}

float4 PSMain(VsOut input) : SV_Target {
    return gTexture.Sample(gSampler, input.uv);
}
