// Copies the texels of t0 (a depth map's shader view or moments a dispatch wrote) into u0:
// the read-back of what one pass wrote and the next one reads.
Texture2D<float4> gSource : register(t0);
[[vk::image_format("unknown")]] RWTexture2D<float4> gCopy : register(u0);

[numthreads(4, 4, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) { gCopy[id.xy] = gSource.Load(int3(id.xy, 0)); }
