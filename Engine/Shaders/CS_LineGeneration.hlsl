// "CS_LineGeneration": the procedural lines of one mesh batch, one thread per line vertex. Each
// triangle has a block of line vertices in the batch's block of sBufferVertexOut: eighteen for
// the sharp kinds, twelve for smooth lines, thirty-six for both (the sharp ones first, then the
// smooth ones, the last six unused). A line is a quad of six vertices; whatever is not drawn
// writes its vertices folded to a point, which covers no pixel. The batch's block of the
// indirect arguments (sMeshLineGenerationBatchIndex, five words in sBufferIndirectArgs) is
// raised to the vertices written, so that the line passes draw what was generated.
//
// The sharp kinds (VAR_CREASE_LINES, VAR_BOUNDARY_LINES, VAR_JAGGED_LINES), a quad over each
// edge: the edges of the triangles that face the camera whose two ends lie on one border of the
// texture-coordinate square (both u or both v at 0 or 1): the outline of each mapped face, not
// the diagonals that split it.
// Smooth lines (VAR_SMOOTH_LINES): the contour of the smooth surface, where the vertex normals,
// interpolated across the triangle, turn from facing the eye to facing away. The facing of
// each corner, dot(normal, direction to the eye), changes sign on two of the triangle's edges
// or none; the segment between the two crossings is one quad, and a small triangle past each
// end (side 2) fills the joint with the neighbouring triangles' segments.
//
// Inputs: 16-bit indices (sBufferIndices, from sMeshBatchStartIndex), the positions at the start
// of each vertex of sBuffer0VertexIn (sMeshSrcVertexStride bytes a vertex, three floats) and the
// first texture coordinate (two floats) at sMeshTexCoord0SrcOffset of each vertex of
// sBuffer1VertexIn (sMeshSrcVertexUVStride bytes); no coordinate, no sharp line. Smooth lines read
// the first normal at sMeshNormal0SrcOffset of each vertex of sBuffer0VertexIn, in the vertex
// element format sMeshLineNormalFormat (3 three floats, 25 SN16x4, 38 UN8x4; any other, none).
// Line vertex (sMeshDstVertexStride, 32 bytes): the end it stands at in object space and its
// side of the line (-1 or 1 across it, 2 beyond its end, 0 folded), the other end and its alpha.
//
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

#if defined(VAR_CREASE_LINES) || defined(VAR_BOUNDARY_LINES) || defined(VAR_JAGGED_LINES)
#define LINES_SHARP 1
static const uint kSharpVertices = 18;
#else
static const uint kSharpVertices = 0;
#endif
#ifdef VAR_SMOOTH_LINES
static const uint kVerticesPerTriangle = kSharpVertices > 0 ? 36 : 12;
#else
static const uint kVerticesPerTriangle = 18;
#endif

static const float kBorderEpsilon = 1e-3;
static const uint kNormalFloat3 = 3, kNormalSN16x4 = 25, kNormalUN8x4 = 38;

struct LineVertex {
    float3 at;
    float3 other;
    float side;
    float alpha;
};

LineVertex FoldedLineVertex(float3 p) {
    LineVertex v;
    v.at = p;
    v.other = p;
    v.side = 0.0;
    v.alpha = 0.0;
    return v;
}

uint LoadIndex(uint i) {
    const uint word = sBufferIndices.Load((i * 2) & ~3u);
    return (i & 1u) != 0 ? (word >> 16) : (word & 0xFFFFu);
}

float3 LoadPosition(uint vertex) { return asfloat(sBuffer0VertexIn.Load3(vertex * sMeshSrcVertexStride)); }

float2 LoadUV(uint vertex) {
    return asfloat(sBuffer1VertexIn.Load2(vertex * sMeshSrcVertexUVStride + uint(sMeshTexCoord0SrcOffset)));
}

float3 ToWorld(float3 p) {
    const float4 local = float4(p, 1.0);
    return float3(dot(sWorldMatrix[0], local), dot(sWorldMatrix[1], local), dot(sWorldMatrix[2], local));
}

// Corner k (0-5) of the quad over the line from a to b: two triangles, a side at each end, the
// far end's side turned so that both ends push the same way across the line.
LineVertex CornerOfQuad(uint k, float3 a, float3 b) {
    const bool atB = k == 2 || k == 4 || k == 5;
    LineVertex v;
    v.at = atB ? b : a;
    v.other = atB ? a : b;
    v.side = (k == 1 || k == 5) ? 1.0 : -1.0;
    v.alpha = 1.0;
    return v;
}

#ifdef LINES_SHARP
bool OnBorder(float a, float b) {
    return (abs(a) < kBorderEpsilon && abs(b) < kBorderEpsilon) ||
           (abs(a - 1.0) < kBorderEpsilon && abs(b - 1.0) < kBorderEpsilon);
}

bool IsSharpEdge(float2 a, float2 b) { return OnBorder(a.x, b.x) || OnBorder(a.y, b.y); }

// Vertex `slot` (0-17) of the sharp lines of the triangle (ia, ib, ic).
LineVertex SharpLineVertex(uint slot, uint3 corners) {
    const uint edge = slot / 6;
    const uint3 turned = edge == 0 ? corners : (edge == 1 ? corners.yzx : corners.zxy);
    const float3 a = LoadPosition(turned.x), b = LoadPosition(turned.y), c = LoadPosition(turned.z);
    // Counter-clockwise triangles face the camera when their normal points toward it.
    const float3 wa = ToWorld(a), wb = ToWorld(b), wc = ToWorld(c);
    const bool facing = dot(cross(wb - wa, wc - wa), sCameraPosition - wa) > 0.0;
    const bool drawn = facing && IsSharpEdge(LoadUV(turned.x), LoadUV(turned.y));
    LineVertex v = CornerOfQuad(slot % 6, a, b);
    if (!drawn) {
        v.other = v.at;
        v.side = 0.0;
        v.alpha = 0.0;
    }
    return v;
}
#endif

#ifdef VAR_SMOOTH_LINES
float3 LoadNormal(uint vertex) {
    const uint address = vertex * sMeshSrcVertexStride + uint(sMeshNormal0SrcOffset);
    if (sMeshLineNormalFormat == kNormalFloat3)
        return asfloat(sBuffer0VertexIn.Load3(address));
    if (sMeshLineNormalFormat == kNormalSN16x4) {
        const uint2 words = sBuffer0VertexIn.Load2(address);
        const int3 v = int3(int(words.x << 16) >> 16, int(words.x) >> 16, int(words.y << 16) >> 16);
        return max(float3(v) / 32767.0, -1.0);
    }
    const uint word = sBuffer0VertexIn.Load(address);
    return float3(word & 0xFFu, (word >> 8) & 0xFFu, (word >> 16) & 0xFFu) / 255.0 * 2.0 - 1.0;
}

bool HasSmoothNormals() {
    return sMeshNormal0SrcOffset >= 0 && (sMeshLineNormalFormat == kNormalFloat3 ||
                                          sMeshLineNormalFormat == kNormalSN16x4 ||
                                          sMeshLineNormalFormat == kNormalUN8x4);
}

// How much corner `vertex` faces the eye: its normal in world space against the unit
// direction from it to the eye (positive facing, negative facing away).
float Facing(uint vertex, float3 p) {
    const float3 n = LoadNormal(vertex);
    const float3 wn = float3(dot(sWorldMatrix[0].xyz, n), dot(sWorldMatrix[1].xyz, n), dot(sWorldMatrix[2].xyz, n));
    const float3 toEye = sCameraPosition - ToWorld(p);
    return dot(wn, toEye) * rsqrt(max(dot(toEye, toEye), 1e-12)) * rsqrt(max(dot(wn, wn), 1e-12));
}

// Vertex `slot` (0-11) of the smooth line of the triangle: 0-5 the quad over the segment
// between the two edges whose ends the contour separates, 6-8 and 9-11 the joints past its
// first and its second end.
LineVertex SmoothLineVertex(uint slot, uint3 corners) {
    float3 p[3];
    float f[3];
    for (uint i = 0; i < 3; ++i) {
        p[i] = LoadPosition(corners[i]);
        f[i] = Facing(corners[i], p[i]);
    }
    float3 ends[2] = {p[0], p[0]};
    uint found = 0;
    for (uint e = 0; e < 3; ++e) {
        const uint j = (e + 1) % 3;
        if ((f[e] < 0.0) != (f[j] < 0.0) && found < 2) {
            ends[found] = lerp(p[e], p[j], f[e] / (f[e] - f[j]));
            ++found;
        }
    }
    if (found != 2 || !HasSmoothNormals())
        return FoldedLineVertex(p[0]);
    if (slot < 6)
        return CornerOfQuad(slot, ends[0], ends[1]);
    // A joint: the end, pushed to either side of the line, and the point past it.
    const bool second = slot >= 9;
    const uint k = slot % 3;
    LineVertex v;
    v.at = second ? ends[1] : ends[0];
    v.other = second ? ends[0] : ends[1];
    v.side = k == 0 ? 2.0 : (k == 1 ? 1.0 : -1.0);
    v.alpha = 1.0;
    return v;
}
#endif

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const uint vertex = id.x;
    const uint face = vertex / kVerticesPerTriangle;
    const uint slot = vertex % kVerticesPerTriangle;
    if (face >= sMeshBatchNumPrimitives || vertex >= sMeshBatchVertexCapacity)
        return;
#ifdef LINES_SHARP
    if (sMeshTexCoord0SrcOffset < 0)
        return;
#endif
    const uint base = sMeshBatchStartIndex + 3 * face;
    const uint3 corners = uint3(LoadIndex(base), LoadIndex(base + 1), LoadIndex(base + 2));
    if (any(corners >= sMeshVertexCount))
        return;
    LineVertex written = FoldedLineVertex(LoadPosition(corners.x));
#ifdef LINES_SHARP
    if (slot < kSharpVertices)
        written = SharpLineVertex(slot, corners);
#endif
#ifdef VAR_SMOOTH_LINES
    if (slot >= kSharpVertices && slot < kSharpVertices + 12)
        written = SmoothLineVertex(slot - kSharpVertices, corners);
#endif
    const uint offset = (sMeshBatchVertexOffset + vertex) * sMeshDstVertexStride;
    sBufferVertexOut.Store4(offset, asuint(float4(written.at, written.side)));
    sBufferVertexOut.Store4(offset + 16, asuint(float4(written.other, written.alpha)));
    uint previous;
    sBufferIndirectArgs.InterlockedMax(sMeshLineGenerationBatchIndex * 20, vertex + 1, previous);
}
