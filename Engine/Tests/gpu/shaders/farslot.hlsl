// A texture in register t140, beyond the 128 shader-view slots of the layer: refused as the
// shader is made.
Texture2D gFar : register(t140);
SamplerState gSampler : register(s0);

float4 VSMain(float4 position : POSITION) : SV_Position {
    return position;
}

float4 PSMain(float4 position : SV_Position) : SV_Target {
    return gFar.Sample(gSampler, position.xy);
}
