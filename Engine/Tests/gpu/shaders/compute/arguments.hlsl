// Writes the arguments of indirect calls into the raw buffer of u0: a draw of three vertices
// (bytes 0-15), an indexed draw of six indices (16-35) and a dispatch of 16 x 9 x 1 groups
// (36-47).
RWByteAddressBuffer gArguments : register(u0);

[numthreads(1, 1, 1)]
void CSMain() {
    gArguments.Store4(0, uint4(3, 1, 0, 0));
    gArguments.Store4(16, uint4(6, 1, 0, 0));
    gArguments.Store(32, 0);
    gArguments.Store3(36, uint3(16, 9, 1));
}
