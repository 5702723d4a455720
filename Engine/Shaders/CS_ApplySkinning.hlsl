// "CS_ApplySkinning": skins a mesh instance's vertices on the GPU, one thread per vertex, into
// the instance's skinning output, which its draws then read as their position and normal stream.
//
// Source vertex (sMeshSrcVertexStride bytes, in sBuffer0VertexIn): the position (3 floats), four
// blend weights (UN16x4, value / 65535), four bone-palette slots (one byte each) and
// sMeshNormalCount normal-like vectors (UN8x4, c / 255 x 2 - 1). Output vertex
// (sMeshDstVertexStride bytes, in sBufferVertexOut): the position (3 floats), then each vector as
// SN16x4. The palette (sSkinningBuffer) holds three float4 rows per bone: row r of bone k is
// column r of its 4 x 4 matrix, so a posed coordinate is a dot product with the row. The
// weighted rows are summed; a vertex whose weights are all 0 keeps its position. Vectors turn
// with the rows' 3 x 3 part and keep their w, as on the CPU path.
#define K3_USE_BufferMesh b0
#include "ParameterBlocks.hlsli"

Buffer<float4> sSkinningBuffer : register(t0);
ByteAddressBuffer sBuffer0VertexIn : register(t1);
RWByteAddressBuffer sBufferVertexOut : register(u2);

static const float kWeightScale = 1.0 / 65535.0;
static const float kByteScale = 1.0 / 255.0;

// SN16: saturated to [-32768, 32767] after scaling, truncated toward zero.
uint PackSN16(float a, float b) {
    const int ia = int(clamp(a * 32767.0, -32768.0, 32767.0));
    const int ib = int(clamp(b * 32767.0, -32768.0, 32767.0));
    return (uint(ia) & 0xFFFFu) | (uint(ib) << 16);
}

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const uint vertex = id.x;
    if (vertex >= sMeshVertexCount || vertex >= sMeshDstVertexCapacity)
        return;
    const uint source = vertex * sMeshSrcVertexStride;
    const uint dest = vertex * sMeshDstVertexStride;
    const float3 position = asfloat(sBuffer0VertexIn.Load3(source));
    const uint2 packedWeights = sBuffer0VertexIn.Load2(source + 12);
    const uint slots = sBuffer0VertexIn.Load(source + 20);
    const float weights[4] = {
        float(packedWeights.x & 0xFFFFu) * kWeightScale, float(packedWeights.x >> 16) * kWeightScale,
        float(packedWeights.y & 0xFFFFu) * kWeightScale, float(packedWeights.y >> 16) * kWeightScale};

    float4 rows[3] = {float4(1, 0, 0, 0), float4(0, 1, 0, 0), float4(0, 0, 1, 0)};
    if (weights[0] + weights[1] + weights[2] + weights[3] > 0.0) {
        rows[0] = float4(0, 0, 0, 0);
        rows[1] = float4(0, 0, 0, 0);
        rows[2] = float4(0, 0, 0, 0);
        for (uint k = 0; k < 4; ++k) {
            const uint bone = (slots >> (8 * k)) & 0xFFu;
            for (uint r = 0; r < 3; ++r)
                rows[r] += weights[k] * sSkinningBuffer[3 * bone + r];
        }
    }
    const float4 p = float4(position, 1.0);
    sBufferVertexOut.Store3(dest, asuint(float3(dot(rows[0], p), dot(rows[1], p), dot(rows[2], p))));
    for (uint j = 0; j < sMeshNormalCount; ++j) {
        const uint bytes = sBuffer0VertexIn.Load(source + 24 + 4 * j);
        const float4 n = float4(float(bytes & 0xFFu), float((bytes >> 8) & 0xFFu), float((bytes >> 16) & 0xFFu),
                                float(bytes >> 24)) * kByteScale * 2.0 - 1.0;
        const float3 turned = float3(dot(rows[0].xyz, n.xyz), dot(rows[1].xyz, n.xyz), dot(rows[2].xyz, n.xyz));
        sBufferVertexOut.Store2(dest + 12 + 8 * j, uint2(PackSN16(turned.x, turned.y), PackSN16(turned.z, n.w)));
    }
}
