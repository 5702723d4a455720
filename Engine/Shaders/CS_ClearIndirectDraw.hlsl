// "CS_ClearIndirectDraw": resets the indirect draw arguments of a mesh instance's procedural
// lines in one view before its line generation passes count their vertices into them. One
// thread per batch (a group each, so that no thread runs past the batches); each batch has a
// block of five words (vertex count, instance count, first vertex, first instance and a spare
// word), left as an empty draw of one instance.
RWByteAddressBuffer sBufferIndirectArgs : register(u0);

[numthreads(1, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const uint offset = id.x * 20;
    sBufferIndirectArgs.Store4(offset, uint4(0, 1, 0, 0));
    sBufferIndirectArgs.Store(offset + 16, 0);
}
