// "FX_Null": draws its vertices where they stand and writes no colour (the draws that use it
// mask colour writes): the stencil marks and clears of the deferred lights.
struct VSInput {
    float3 position : POSITION;
};

float4 VSMain(VSInput input) : SV_Position {
    return float4(input.position, 1.0);
}

float4 PSMain() : SV_Target0 {
    return float4(0.0, 0.0, 0.0, 0.0);
}
