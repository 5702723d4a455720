// A pixel stage that reads forty textures: more bindings than the driver pushes in one draw,
// so the device must refuse it as it is made.
Texture2D gTextures[40] : register(t0);
SamplerState gSampler : register(s0);

float4 VSMain(float4 position : POSITION) : SV_Position {
    return position;
}

float4 PSMain(float4 position : SV_Position) : SV_Target {
    float4 sum = 0;
    [unroll] for (int i = 0; i < 40; ++i)
        sum += gTextures[i].Sample(gSampler, position.xy);
    return sum;
}
