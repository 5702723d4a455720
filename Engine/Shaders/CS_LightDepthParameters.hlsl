// "CS_LightDepthParameters": the light clusters' depth slicing of a view from the scene's depth
// range (sBufferDepthRange: the nearest and farthest surface as fractions of the far clip, the
// pair (1, 0) when nothing was drawn). The 32 slices then run from 5 units to the farthest
// surface instead of the far clip, in the same form the CPU build uses:
// slice(z) = log2(z / far) x scale + bias. One thread writes six floats into
// sLightEnvDepthParameters: scale, bias, the nearest and farthest distance, the distance the
// last slice ends at (the farthest, at least just past 5) and the far clip.
#define K3_USE_BufferCamera b0
#include "ParameterBlocks.hlsli"

ByteAddressBuffer sBufferDepthRange : register(t1);
RWByteAddressBuffer sLightEnvDepthParameters : register(u2);

[numthreads(1, 1, 1)]
void CSMain() {
    const float kStart = 5.0;
    const float farClip = max(sCameraFar, kStart * 1.0001);
    const float2 range = asfloat(sBufferDepthRange.Load2(0));
    float farthest = range.y * farClip;
    if (!(range.x <= range.y) || !(farthest > 0.0))
        farthest = farClip;  // no surface: the whole view
    const float end = clamp(farthest, kStart * 1.0001, farClip);
    const float scale = 32.0 / log2(end / kStart);
    const float bias = log2(farClip / kStart) * scale;
    sLightEnvDepthParameters.Store4(0, asuint(float4(scale, bias, range.x * farClip, farthest)));
    sLightEnvDepthParameters.Store2(16, asuint(float2(end, farClip)));
}
