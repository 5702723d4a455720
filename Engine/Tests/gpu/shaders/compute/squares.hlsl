// Squares the structured elements of t0 into u0 and writes each element's index into the
// typed buffer of u1: the read-back of compute through buffer views of each kind.
StructuredBuffer<uint> gInput : register(t0);
RWStructuredBuffer<uint> gSquares : register(u0);
RWBuffer<uint> gIndices : register(u1);

[numthreads(4, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    gSquares[id.x] = gInput[id.x] * gInput[id.x];
    gIndices[id.x] = id.x;
}
