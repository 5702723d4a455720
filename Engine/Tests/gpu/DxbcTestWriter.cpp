/*
 * Assembles Direct3D shader containers byte by byte. A shader method lists its instructions as
 * 32-bit tokens, Program puts the version and length in front of them, Signature encodes the
 * inputs and outputs, and Container joins these chunks behind a header. Offsets are computed
 * before the bytes they point to are written, so the size arithmetic must match what is appended
 * later. The total size and then the checksum are filled in last. The methods share no state.
 */
#include "gpu/DxbcTestWriter.h"

#include <algorithm>
#include <cstring>

#include "gpu/vulkan/VulkanDxbcTranslator.h"

namespace {

// Appends the low byte first by shifting, so the output does not depend on the host's byte order:
// 0x01020304 becomes 04 03 02 01.
void DxbcPut(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Copies the bit pattern with memcpy, which is well defined where a pointer cast would break the
// aliasing rules; 1.0f gives 0x3F800000.
uint32_t DxbcFloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Overwrites four bytes already in a buffer, for a field whose value is known only after the rest
// is written.
void DxbcPutWord(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

// Lays out a count, the offset of the records, the 24-byte records and then the names. For
// POSITION and COLOR the names begin at 8 + 2 * 24 = 56, so COLOR is at 56 + 9 = 65. An empty list
// gives just the 8 header bytes.
std::vector<uint8_t> DxbcTestWriter::Signature(const std::vector<SignatureElement>& elements) {
    std::vector<uint8_t> out;
    DxbcPut(out, uint32_t(elements.size()));
    DxbcPut(out, 8);  // where the elements begin
    // A record is five words and four single bytes, 24 bytes in all; a field added below must
    // change this number too, or the name offsets go wrong.
    uint32_t nameAt = 8 + uint32_t(elements.size()) * 24;
    std::vector<uint8_t> names;
    for (const SignatureElement& e : elements) {
        // The offset is taken before the name is appended, and counts from the start of the
        // chunk's data.
        DxbcPut(out, nameAt + uint32_t(names.size()));
        names.insert(names.end(), e.mSemantic.begin(), e.mSemantic.end());
        names.push_back(0);
        DxbcPut(out, e.mSemanticIndex);
        DxbcPut(out, e.mSystemValue);
        DxbcPut(out, 3);  // 32-bit float
        DxbcPut(out, e.mRegister);
        out.push_back(e.mMask);
        out.push_back(e.mUsedMask);
        out.push_back(0);
        out.push_back(0);
    }
    // Container adds no padding between chunks, so the names are filled up to a multiple of four
    // here. POSITION and COLOR with their zeros take 15 bytes and get one more.
    while (names.size() % 4 != 0)
        names.push_back(0xAB);
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

std::vector<uint8_t> DxbcTestWriter::Program(uint32_t programType, const std::vector<uint32_t>& tokens) {
    std::vector<uint8_t> out;
    // Shifts bind tighter than the bitwise or: type 1 gives 0x00010050, the type in the high half
    // and 5 and 0 as the major and minor version.
    DxbcPut(out, programType << 16 | 5 << 4 | 0);
    // The length counts words and includes the version token and itself, hence the 2.
    DxbcPut(out, uint32_t(tokens.size()) + 2);
    for (uint32_t token : tokens)
        DxbcPut(out, token);
    return out;
}

// The header takes 32 bytes and the offset table four per chunk, so with three chunks the first
// one starts at 32 + 12 = 44.
std::vector<uint8_t> DxbcTestWriter::Container(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> out(20, 0);  // the magic, then the checksum, filled in last
    std::copy_n("DXBC", 4, out.begin());
    DxbcPut(out, 1);
    DxbcPut(out, 0);  // the total size, filled in below
    DxbcPut(out, uint32_t(chunks.size()));
    uint32_t at = 32 + uint32_t(chunks.size()) * 4;
    for (const Chunk& chunk : chunks) {
        // Offsets count from the start of the container. The 8 bytes added per chunk are its tag
        // and size, so this loop and the next must visit the chunks in the same order.
        DxbcPut(out, at);
        at += 8 + uint32_t(chunk.mData.size());
    }
    for (const Chunk& chunk : chunks) {
        out.insert(out.end(), chunk.mTag, chunk.mTag + 4);
        DxbcPut(out, uint32_t(chunk.mData.size()));
        out.insert(out.end(), chunk.mData.begin(), chunk.mData.end());
    }
    // Byte 24 is the total size, after magic (4), checksum (16) and one word. It is patched once
    // the vector has stopped growing and before the checksum is computed over the buffer.
    DxbcPutWord(out.data() + 24, uint32_t(out.size()));
    // The translator checks the checksum itself, so these containers also test the device's.
    ComputeDxbcChecksum(out.data(), out.size(), out.data() + 4);
    return out;
}

// Tokens: an opcode token holds the opcode in bits 0-10 and the instruction's length in words
// in bits 24-30. An operand token holds its component count (bits 0-1: 2 = four), how they are
// chosen (bits 2-3: 0 mask, 1 swizzle) with the mask or swizzle from bit 4, its register type
// from bit 12 and its index count from bit 20; the immediate indices follow it.
namespace {

// The length includes the opcode token itself. A five-word mov is 54 | 5 << 24 = 0x05000036. The
// control value starts at bit 11 and means something different for each opcode.
constexpr uint32_t DxbcOp(uint32_t opcode, uint32_t length, uint32_t control = 0) {
    return opcode | control << 11 | length << 24;
}
// A destination or declaration operand. Output register xyz is 2 | 0x7 << 4 | 2 << 12 | 1 << 20 =
// 0x00102072, and the register number follows as the next word.
constexpr uint32_t DxbcMasked(uint32_t type, uint32_t mask, uint32_t indices = 1) {
    return 2 | mask << 4 | type << 12 | indices << 20;
}
// A source operand with two swizzle bits per component. Input xyzw gives 0x00101E46.
constexpr uint32_t DxbcSwizzled(uint32_t type, uint32_t swizzle, uint32_t indices = 1) {
    return 2 | 1 << 2 | swizzle << 4 | type << 12 | indices << 20;
}

// A scalar operand: one component chosen (bits 2-3: 2) by bits 4-5.
constexpr uint32_t DxbcScalar(uint32_t type, uint32_t component, uint32_t indices = 1) {
    return 2 | 2 << 2 | component << 4 | type << 12 | indices << 20;
}

constexpr uint32_t kOpAdd = 0, kOpCut = 9, kOpEmit = 19, kOpIadd = 30, kOpIshl = 41, kOpMov = 54, kOpMul = 56, kOpRet = 62,
                   kOpUtof = 86, kOpDclConstantBuffer = 89, kOpDclOutputTopology = 92, kOpDclInputPrimitive = 93,
                   kOpDclMaxOutput = 94, kOpDclInput = 95, kOpDclInputSiv = 97, kOpDclInputPs = 98, kOpDclOutput = 101,
                   kOpDclOutputSiv = 103, kOpDclTemps = 104, kOpDclGlobalFlags = 106, kOpDclThreadGroup = 155,
                   kOpDclUavTyped = 156, kOpDclUavRaw = 157, kOpDclUavStructured = 158, kOpDclResourceRaw = 161,
                   kOpDclResourceStructured = 162, kOpStoreUavTyped = 164, kOpLdRaw = 165, kOpStoreRaw = 166,
                   kOpLdStructured = 167, kOpStoreStructured = 168;
// The index count passed with a type must match the words that follow: none for the thread id, one
// for a temporary, two for a constant buffer (slot and element).
constexpr uint32_t kTemp = 0, kInput = 1, kOutput = 2, kImmediate = 4, kResource = 7, kConstantBuffer = 8,
                   kUnorderedView = 30, kThreadId = 32;
// Two bits per component, x's source lowest: 0x24 is 00 10 01 00 in binary, which read from the
// right is x, y, z, x.
constexpr uint32_t kXyzw = 0xE4, kXyzx = 0x24, kXyxx = 0x04, kXyyy = 0x54, kXxxx = 0x00;
constexpr uint32_t kPrimitivePoint = 1, kTopologyTriangleStrip = 5, kNamePosition = 1;
// A one-component immediate and its value.
constexpr uint32_t kImmediateScalar = 1 | kImmediate << 12;

}  // namespace

std::vector<uint8_t> DxbcTestWriter::PassThroughVertexShader() {
    // The length given to DxbcOp must equal the words listed for that instruction, or the
    // following tokens are read out of step. A register mov has five: opcode, destination and its
    // index, source and its index.
    const std::vector<uint32_t> tokens = {
        DxbcOp(kOpDclGlobalFlags, 1, 1),
        DxbcOp(kOpDclInput, 3), DxbcMasked(kInput, 0x7), 0,
        DxbcOp(kOpDclInput, 3), DxbcMasked(kInput, 0xF), 1,
        DxbcOp(kOpDclOutputSiv, 4), DxbcMasked(kOutput, 0xF), 0, 1,
        DxbcOp(kOpDclOutput, 3), DxbcMasked(kOutput, 0xF), 1,
        DxbcOp(kOpMov, 5), DxbcMasked(kOutput, 0x7), 0, DxbcSwizzled(kInput, kXyzx), 0,
        DxbcOp(kOpMov, 5), DxbcMasked(kOutput, 0x8), 0, 1 | kImmediate << 12, DxbcFloatBits(1.0f),
        DxbcOp(kOpMov, 5), DxbcMasked(kOutput, 0xF), 1, DxbcSwizzled(kInput, kXyzw), 1,
        DxbcOp(kOpRet, 1),
    };
    // Registers and masks here repeat the declarations in the tokens: POSITION is register 0 with
    // mask 0x7, COLOR register 1 with mask 0xF.
    return Container({{{'I', 'S', 'G', 'N'}, Signature({{"POSITION", 0, 0, 0, 0x7, 0x7}, {"COLOR", 0, 0, 1, 0xF, 0xF}})},
                      {{'O', 'S', 'G', 'N'}, Signature({{"SV_Position", 0, 1, 0, 0xF, 0}, {"COLOR", 0, 0, 1, 0xF, 0}})},
                      {{'S', 'H', 'E', 'X'}, Program(1, tokens)}});
}

// Returns bare tokens without the version and length, so a caller can change them and still get a
// matching length and checksum from PixelShaderOf.
std::vector<uint32_t> DxbcTestWriter::ConstantColourPixelTokens() {
    return {
        DxbcOp(kOpDclGlobalFlags, 1, 1),
        DxbcOp(kOpDclConstantBuffer, 4), DxbcSwizzled(kConstantBuffer, kXyzw, 2), 0, 1,
        DxbcOp(kOpDclInputPs, 3, 2), DxbcMasked(kInput, 0xF), 1,
        DxbcOp(kOpDclOutput, 3), DxbcMasked(kOutput, 0xF), 0,
        DxbcOp(kOpMul, 8), DxbcMasked(kOutput, 0xF), 0, DxbcSwizzled(kInput, kXyzw), 1,
        DxbcSwizzled(kConstantBuffer, kXyzw, 2), 0, 0,
        DxbcOp(kOpRet, 1),
    };
}

// Wraps the tokens without checking them. SV_Position holds register 0 with a used mask of 0, and
// COLOR sits in register 1 as in the vertex shader's output.
std::vector<uint8_t> DxbcTestWriter::PixelShaderOf(const std::vector<uint32_t>& tokens) {
    return Container({{{'I', 'S', 'G', 'N'}, Signature({{"SV_Position", 0, 1, 0, 0xF, 0}, {"COLOR", 0, 0, 1, 0xF, 0xF}})},
                      {{'O', 'S', 'G', 'N'}, Signature({{"SV_Target", 0, 0, 0, 0xF, 0}})},
                      {{'S', 'H', 'E', 'X'}, Program(0, tokens)}});
}

std::vector<uint8_t> DxbcTestWriter::ConstantColourPixelShader() { return PixelShaderOf(ConstantColourPixelTokens()); }

std::vector<uint8_t> DxbcTestWriter::GradientComputeShader() {
    // r0.xy becomes the thread id as floats times the reciprocals, and r0.zw the constants 0.5 and
    // 1 before the store. Thread (127, 71) therefore writes about (1, 1, 0.5, 1).
    const std::vector<uint32_t> tokens = {
        DxbcOp(kOpDclGlobalFlags, 1, 1),
        DxbcOp(kOpDclUavTyped, 4, 3), 0 | kUnorderedView << 12 | 1 << 20, 0, 0x5555,  // texture2d, float x4
        DxbcOp(kOpDclInput, 2), DxbcMasked(kThreadId, 0x3, 0),
        DxbcOp(kOpDclTemps, 2), 1,
        DxbcOp(kOpDclThreadGroup, 4), 8, 8, 1,
        DxbcOp(kOpUtof, 4), DxbcMasked(kTemp, 0x3), 0, DxbcSwizzled(kThreadId, kXyxx, 0),
        DxbcOp(kOpMul, 10), DxbcMasked(kTemp, 0x3), 0, DxbcSwizzled(kTemp, kXyxx), 0, 2 | kImmediate << 12,
        DxbcFloatBits(1.0f / 127.0f), DxbcFloatBits(1.0f / 71.0f), 0, 0,
        DxbcOp(kOpMov, 8), DxbcMasked(kTemp, 0xC), 0, 2 | kImmediate << 12, 0, 0, DxbcFloatBits(0.5f), DxbcFloatBits(1.0f),
        DxbcOp(kOpStoreUavTyped, 6), DxbcMasked(kUnorderedView, 0xF), 0, DxbcSwizzled(kThreadId, kXyyy, 0),
        DxbcSwizzled(kTemp, kXyzw), 0,
        DxbcOp(kOpRet, 1),
    };
    return Container({{{'I', 'S', 'G', 'N'}, Signature({})},
                      {{'O', 'S', 'G', 'N'}, Signature({})},
                      {{'S', 'H', 'E', 'X'}, Program(5, tokens)}});
}

std::vector<uint8_t> DxbcTestWriter::BufferViewsComputeShader() {
    const uint32_t threadX = DxbcScalar(kThreadId, 0, 0);
    // For thread 3, r0.x is 12, r1.x is word 3 of t0 and r1.y the word at byte 3 * 8 + 4 = 28 of
    // t1. The sum must go into r1.x before r1.y is reused for the id, since the last store writes
    // both as a pair.
    const std::vector<uint32_t> tokens = {
        DxbcOp(kOpDclGlobalFlags, 1, 1),
        DxbcOp(kOpDclResourceRaw, 3), kResource << 12 | 1 << 20, 0,
        DxbcOp(kOpDclResourceStructured, 4), kResource << 12 | 1 << 20, 1, 8,
        DxbcOp(kOpDclUavRaw, 3), kUnorderedView << 12 | 1 << 20, 0,
        DxbcOp(kOpDclUavStructured, 4), kUnorderedView << 12 | 1 << 20, 1, 8,
        DxbcOp(kOpDclInput, 2), DxbcMasked(kThreadId, 0x1, 0),
        DxbcOp(kOpDclTemps, 2), 2,
        DxbcOp(kOpDclThreadGroup, 4), 16, 1, 1,
        // r0.x = id * 4, the byte address of word id
        DxbcOp(kOpIshl, 6), DxbcMasked(kTemp, 0x1), 0, threadX, kImmediateScalar, 2,
        // r1.x = t0's word id; r1.y = the second word of t1's element id
        DxbcOp(kOpLdRaw, 7), DxbcMasked(kTemp, 0x1), 1, DxbcScalar(kTemp, 0), 0, DxbcSwizzled(kResource, kXxxx), 0,
        DxbcOp(kOpLdStructured, 8), DxbcMasked(kTemp, 0x2), 1, threadX, kImmediateScalar, 4,
        DxbcSwizzled(kResource, kXxxx), 1,
        DxbcOp(kOpIadd, 7), DxbcMasked(kTemp, 0x1), 1, DxbcScalar(kTemp, 0), 1, DxbcScalar(kTemp, 1), 1,
        DxbcOp(kOpMov, 4), DxbcMasked(kTemp, 0x2), 1, threadX,
        // u0's word id = the sum; u1's element id = (sum, id)
        DxbcOp(kOpStoreRaw, 7), DxbcMasked(kUnorderedView, 0x1), 0, DxbcScalar(kTemp, 0), 0, DxbcScalar(kTemp, 0), 1,
        DxbcOp(kOpStoreStructured, 8), DxbcMasked(kUnorderedView, 0x3), 1, threadX, kImmediateScalar, 0,
        DxbcSwizzled(kTemp, kXyxx), 1,
        DxbcOp(kOpRet, 1),
    };
    return Container({{{'I', 'S', 'G', 'N'}, Signature({})},
                      {{'O', 'S', 'G', 'N'}, Signature({})},
                      {{'S', 'H', 'E', 'X'}, Program(5, tokens)}});
}

std::vector<uint8_t> DxbcTestWriter::ExpandPointsGeometryShader() {
    // Geometry inputs take two indices, the vertex within the primitive and then the register. The
    // declared maximum of 4 vertices must cover the corners emitted below.
    std::vector<uint32_t> tokens = {
        DxbcOp(kOpDclGlobalFlags, 1, 1),
        DxbcOp(kOpDclInputSiv, 5), DxbcMasked(kInput, 0xF, 2), 1, 0, kNamePosition,
        DxbcOp(kOpDclInput, 4), DxbcMasked(kInput, 0xF, 2), 1, 1,
        DxbcOp(kOpDclInputPrimitive, 1, kPrimitivePoint),
        DxbcOp(kOpDclOutputTopology, 1, kTopologyTriangleStrip),
        DxbcOp(kOpDclOutputSiv, 4), DxbcMasked(kOutput, 0xF), 0, kNamePosition,
        DxbcOp(kOpDclOutput, 3), DxbcMasked(kOutput, 0xF), 1,
        DxbcOp(kOpDclMaxOutput, 2), 4,
    };
    // The corners zigzag, left and right at +0.25 and then left and right at -0.25, so the strip's
    // triangles 0-1-2 and 1-2-3 together fill the rectangle.
    const float corners[4][2] = {{-0.15f, 0.25f}, {0.15f, 0.25f}, {-0.15f, -0.25f}, {0.15f, -0.25f}};
    for (const auto& corner : corners) {
        // The zeros added to z and w keep the point's depth and w. Both outputs are written again
        // for each vertex, because an emit leaves the output registers undefined.
        const std::vector<uint32_t> vertex = {
            DxbcOp(kOpAdd, 11), DxbcMasked(kOutput, 0xF), 0, DxbcSwizzled(kInput, kXyzw, 2), 0, 0, 2 | kImmediate << 12,
            DxbcFloatBits(corner[0]), DxbcFloatBits(corner[1]), 0, 0,
            DxbcOp(kOpMov, 6), DxbcMasked(kOutput, 0xF), 1, DxbcSwizzled(kInput, kXyzw, 2), 0, 1,
            DxbcOp(kOpEmit, 1),
        };
        tokens.insert(tokens.end(), vertex.begin(), vertex.end());
    }
    // Ends the strip, so the vertices of the next point do not join on to this one.
    tokens.push_back(DxbcOp(kOpCut, 1));
    tokens.push_back(DxbcOp(kOpRet, 1));
    return Container({{{'I', 'S', 'G', 'N'}, Signature({{"SV_Position", 0, 1, 0, 0xF, 0xF}, {"COLOR", 0, 0, 1, 0xF, 0xF}})},
                      {{'O', 'S', 'G', 'N'}, Signature({{"SV_Position", 0, 1, 0, 0xF, 0}, {"COLOR", 0, 0, 1, 0xF, 0}})},
                      {{'S', 'H', 'E', 'X'}, Program(2, tokens)}});
}
