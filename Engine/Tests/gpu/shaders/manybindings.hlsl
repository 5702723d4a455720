// A pixel stage that adds forty textures: more bindings than a driver may push in one draw,
// so the device gives the draw a descriptor set instead.
Texture2D gTextures[40] : register(t0);
SamplerState gSampler : register(s0);

float4 VSMain(float4 position : POSITION) : SV_Position {
    return position;
}

float4 PSMain(float4 position : SV_Position) : SV_Target {
    float4 sum = 0;
    [unroll] for (int i = 0; i < 40; ++i)
        sum += gTextures[i].Sample(gSampler, float2(0.5, 0.5));
    return sum;
}
