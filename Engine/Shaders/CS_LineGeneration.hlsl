// "CS_LineGeneration": the procedural lines of one mesh batch, one thread per line vertex
// (eighteen a triangle: six for a quad over each of its edges). The sharp kinds
// (VAR_CREASE_LINES, VAR_BOUNDARY_LINES, VAR_JAGGED_LINES) draw the edges of the triangles that
// face the camera whose two ends lie on one border of the texture-coordinate square (both u or
// both v at 0 or 1): the outline of each mapped face, not the diagonals that split it. Each
// edge keeps its place in the batch's block of sBufferVertexOut; an edge that is not drawn
// writes its quad folded to a point, which covers no pixel. The batch's block of the indirect
// arguments (sMeshLineGenerationBatchIndex, five words in sBufferIndirectArgs) is raised to
// the vertices written, so that the line passes draw what was generated.
//
// Inputs: 16-bit indices (sBufferIndices, from sMeshBatchStartIndex), the positions at the start
// of each vertex of sBuffer0VertexIn (sMeshSrcVertexStride bytes a vertex, three floats) and the
// first texture coordinate (two floats) at sMeshTexCoord0SrcOffset of each vertex of
// sBuffer1VertexIn (sMeshSrcVertexUVStride bytes); no coordinate, no line.
// Line vertex (sMeshDstVertexStride, 32 bytes): the end it stands at in object space and its
// side of the line (-1 or 1, 0 folded), the other end and its alpha.
// The blocks whose values decide branches (the batch's range, the mesh's counts and offsets)
// take the first three constant registers; the object and camera blocks, which only feed
// arithmetic on vertex data, come after them. Lavapipe (Mesa 22.3) may fold a constant that
// decides a branch into a variant of the program, and its table of such constants only holds
// those of a stage's first three constant buffers: one from the fourth writes over the table's
// counts, and the dispatch then reads a constant buffer at index -1 and faults.
#define K3_USE_BufferMeshBatch b0
#define K3_USE_BufferMeshDynamicBatch b1
#define K3_USE_BufferMesh b2
#define K3_USE_BufferObject b3
#define K3_USE_BufferCamera b4
#include "ParameterBlocks.hlsli"

ByteAddressBuffer sBufferIndices : register(t0);
ByteAddressBuffer sBuffer0VertexIn : register(t1);
ByteAddressBuffer sBuffer1VertexIn : register(t2);
RWByteAddressBuffer sBufferVertexOut : register(u3);
RWByteAddressBuffer sBufferIndirectArgs : register(u4);

static const float kBorderEpsilon = 1e-3;
static const uint kVerticesPerTriangle = 18;

uint LoadIndex(uint i) {
    const uint word = sBufferIndices.Load((i * 2) & ~3u);
    return (i & 1u) != 0 ? (word >> 16) : (word & 0xFFFFu);
}

float3 LoadPosition(uint vertex) { return asfloat(sBuffer0VertexIn.Load3(vertex * sMeshSrcVertexStride)); }

float2 LoadUV(uint vertex) {
    return asfloat(sBuffer1VertexIn.Load2(vertex * sMeshSrcVertexUVStride + uint(sMeshTexCoord0SrcOffset)));
}

bool OnBorder(float a, float b) {
    return (abs(a) < kBorderEpsilon && abs(b) < kBorderEpsilon) ||
           (abs(a - 1.0) < kBorderEpsilon && abs(b - 1.0) < kBorderEpsilon);
}

bool IsSharpEdge(float2 a, float2 b) { return OnBorder(a.x, b.x) || OnBorder(a.y, b.y); }

float3 ToWorld(float3 p) {
    const float4 local = float4(p, 1.0);
    return float3(dot(sWorldMatrix[0], local), dot(sWorldMatrix[1], local), dot(sWorldMatrix[2], local));
}

// Corner k (0-5) of the quad over the edge from a to b: two triangles, a side at each end, the
// far end's side turned so that both ends push the same way across the line.
void CornerOfQuad(uint k, float3 a, float3 b, out float3 at, out float3 other, out float side) {
    const bool atB = k == 2 || k == 4 || k == 5;
    at = atB ? b : a;
    other = atB ? a : b;
    side = (k == 1 || k == 5) ? 1.0 : -1.0;
}

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const uint vertex = id.x;
    const uint face = vertex / kVerticesPerTriangle;
    const uint edge = (vertex % kVerticesPerTriangle) / 6;
    const uint corner = vertex % 6;
    if (face >= sMeshBatchNumPrimitives || vertex >= sMeshBatchVertexCapacity || sMeshTexCoord0SrcOffset < 0)
        return;
    const uint base = sMeshBatchStartIndex + 3 * face;
    const uint ia = LoadIndex(base + edge), ib = LoadIndex(base + (edge + 1) % 3), ic = LoadIndex(base + (edge + 2) % 3);
    if (ia >= sMeshVertexCount || ib >= sMeshVertexCount || ic >= sMeshVertexCount)
        return;
    const float3 a = LoadPosition(ia), b = LoadPosition(ib), c = LoadPosition(ic);
    // Counter-clockwise triangles face the camera when their normal points toward it.
    const float3 wa = ToWorld(a), wb = ToWorld(b), wc = ToWorld(c);
    const bool facing = dot(cross(wb - wa, wc - wa), sCameraPosition - wa) > 0.0;
    const bool drawn = facing && IsSharpEdge(LoadUV(ia), LoadUV(ib));
    float3 at, other;
    float side;
    CornerOfQuad(corner, a, b, at, other, side);
    if (!drawn) {
        other = at;
        side = 0.0;
    }
    const uint offset = (sMeshBatchVertexOffset + vertex) * sMeshDstVertexStride;
    sBufferVertexOut.Store4(offset, asuint(float4(at, side)));
    sBufferVertexOut.Store4(offset + 16, asuint(float4(other, drawn ? 1.0 : 0.0)));
    uint previous;
    sBufferIndirectArgs.InterlockedMax(sMeshLineGenerationBatchIndex * 20, vertex + 1, previous);
}
