#pragma once
// Writes small Direct3D shader-model-5 containers for the tests, since no Debian package
// compiles HLSL to Direct3D bytecode: signature chunks ("ISGN", "OSGN"), the shader chunk
// ("SHEX") of hand-assembled tokens, and the container header with its checksum: vertex,
// pixel, geometry and compute programs (below).
#include <cstdint>
#include <string>
#include <vector>

class DxbcTestWriter {
public:
    struct SignatureElement {
        std::string mSemantic;
        uint32_t mSemanticIndex = 0;
        uint32_t mSystemValue = 0;  // 1: position
        uint32_t mRegister = 0;
        uint8_t mMask = 0xF;
        uint8_t mUsedMask = 0xF;
    };
    struct Chunk {
        char mTag[4];
        std::vector<uint8_t> mData;
    };

    // A signature chunk's data (every component a 32-bit float).
    static std::vector<uint8_t> Signature(const std::vector<SignatureElement>& elements);
    // A shader chunk's data: the version token of `programType` (0 pixel, 1 vertex, 2
    // geometry, 5 compute) for shader model 5.0, the length token, then `tokens`.
    static std::vector<uint8_t> Program(uint32_t programType, const std::vector<uint32_t>& tokens);
    // The container of the chunks, with its size, chunk table and checksum.
    static std::vector<uint8_t> Container(const std::vector<Chunk>& chunks);

    // vs_5_0: POSITION (float3, v0) and COLOR0 (v1) in; SV_Position (w = 1) and COLOR0 out.
    static std::vector<uint8_t> PassThroughVertexShader();
    // ps_5_0: COLOR0 (v1) times cb0[0] into SV_Target0.
    static std::vector<uint8_t> ConstantColourPixelShader();
    // cs_5_0, 8 x 8 threads: u0[id.xy] = (id.x / 127, id.y / 71, 0.5, 1).
    static std::vector<uint8_t> GradientComputeShader();
    // cs_5_0, 16 x 1 threads, over raw and structured views: with id the thread's x,
    // u0 (raw) word id = t0 (raw) word id + the second word of t1's (structured, 8-byte)
    // element id, and u1 (structured, 8-byte) element id = (that sum, id).
    static std::vector<uint8_t> BufferViewsComputeShader();
    // gs_5_0: each point (SV_Position, COLOR0) becomes a triangle strip of four vertices
    // around it, 0.15 across and 0.25 up, in its colour.
    static std::vector<uint8_t> ExpandPointsGeometryShader();
    // The tokens of the pixel shader (for tests that damage them).
    static std::vector<uint32_t> ConstantColourPixelTokens();
    static std::vector<uint8_t> PixelShaderOf(const std::vector<uint32_t>& tokens);
};
