/*
 * Exercises shaders, programs, vertex layouts, buffers and memory accounting of the DX11 layer
 * over a headless device, whose call counts, bindings, contents and live objects are read back.
 * Shader data is built byte by byte in ShaderBytes and handed to CreatePlatformShader; buffers are
 * made from a GFXPlatformBufferDesc. Tests that create objects first make a DeviceFixture, which
 * sets up the context those objects work through, and release them before it goes. Counts taken
 * after the releases then reveal anything leaked or booked twice.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

#include "support/engine/ConsoleCapture.h"
#include "gpu/HeadlessDevice.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/dx11/GFXPlatformShader.h"

namespace {

// Shader data written field by field: count (u32), code size (u32), a vertex shader's input
// mask (u64), records {parameter u16, size u16, slot u8, sampler u8, extra u8}, the code.
struct ShaderBytes {
    std::vector<uint8_t> mBytes;

    void U8(uint8_t v) { mBytes.push_back(v); }
    // Each wider writer splits its value in two and writes the low half first, so the data is
    // little-endian on any host: U16(0x0102) appends 02, then 01.
    void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
    void U64(uint64_t v) { U32(uint32_t(v)), U32(uint32_t(v >> 32)); }
    // A record takes seven bytes with no padding, so the next one starts at an odd distance;
    // copying a struct with 16-bit members would add a byte.
    void Binding(uint16_t parameter, uint16_t size, uint8_t slot, uint8_t sampler, uint8_t extra) {
        U16(parameter), U16(size), U8(slot), U8(sampler), U8(extra);
    }
};

// The length matters as well as the content: the accounting check and the "only 8 bytes remain"
// message both rest on these eight bytes.
const uint8_t kCode[] = {0x44, 0x58, 0x42, 0x43, 1, 2, 3, 4};

// The mask is written for vertex shaders only. With it in a pixel header, the reader would take
// its eight bytes for the first binding record. The count is whatever the test claims; nothing
// ties it to the records that follow.
ShaderBytes Header(uint32_t count, uint32_t codeSize, bool vertex, uint64_t mask = 0) {
    ShaderBytes b;
    b.U32(count);
    b.U32(codeSize);
    if (vertex)
        b.U64(mask);
    return b;
}

// Call this after the last Binding, as the code lies behind the records.
void Code(ShaderBytes& b) {
    b.mBytes.insert(b.mBytes.end(), kCode, kCode + sizeof(kCode));
}

// Fields not passed here, the stride among them, keep their defaults, so tests of structured
// buffers set the stride themselves.
GFXPlatformBufferDesc BufferDesc(int32_t usage, uint32_t flags, uint32_t size) {
    GFXPlatformBufferDesc desc;
    desc.mUsage = usage;
    desc.mFlags = flags;
    desc.mSize = size;
    return desc;
}

struct DeviceFixture {
    HeadlessDevice device;
    GFXPlatformContext_DX11* context;

    explicit DeviceFixture(const HeadlessDeviceOptions& options = {}) : device(options) {
        context = GFXPlatformContext_DX11::Create(&device);
    }
    // The destructor body runs before the members are destroyed, so the context is gone before the
    // device it was made over.
    ~DeviceFixture() { GFXPlatformContext_DX11::Destroy(); }
};

}  // namespace

TEST(GFXPlatformShader, ReadsShaderDataWrittenByHand) {
    DeviceFixture f;
    ShaderBytes b = Header(2, sizeof(kCode), true, 0x0101);
    b.Binding(3, 20, 1, 255, 0);   // constants, 20 words, slot 1
    b.Binding(40, 0, 2, 5, 7);     // a texture: size 0 is fine
    Code(b);
    GFXPlatformShader* shader = CreatePlatformShader(eGFXShader_Vertex, b.mBytes.data(), b.mBytes.size());
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->mKind, eGFXShader_Vertex);
    EXPECT_EQ(GetShaderInputMask(shader), 0x0101u);
    // The array index is the shader stage: 0 is vertex, and the merged program below has pixel at
    // 1 and geometry at 2.
    EXPECT_EQ(shader->mTable.mParameters[3].mSize[0], 20);
    EXPECT_EQ(shader->mTable.mParameters[3].mSlot[0], 1);
    EXPECT_EQ(shader->mTable.mParameters[40].mSampler[0], 5);
    EXPECT_EQ(shader->mTable.mParameters[40].mExtra, 7);
    EXPECT_EQ(shader->mTable.mParameters[41].mSlot[0], 255);  // untouched entries stay unused
    EXPECT_EQ(f.device.GetShaderBytecode(shader->mShader), std::vector<uint8_t>(kCode, kCode + sizeof(kCode)));
    EXPECT_EQ(shader->mByteCode.size(), sizeof(kCode));
    // Shader code is booked under category 17: eight bytes while the shader lives, and zero after
    // its release.
    EXPECT_EQ(f.context->GetAccounting().GetUsageBytes(17), int64_t(sizeof(kCode)));
    ReleasePlatformShader(shader);
    EXPECT_EQ(f.context->GetAccounting().GetUsageBytes(17), 0);
    EXPECT_EQ(f.device.GetLiveObjectCount(GpuObjectKind::eShader), 0);
}

TEST(GFXPlatformShader, RefusesBadShaderData) {
    DeviceFixture f;
    struct Case {
        const char* mpWhat;
        ShaderBytes mBytes;
        const char* mpMessage;
    };
    std::vector<Case> cases;
    {
        // Neither records nor code follow the header, so the count itself has to be refused before
        // any record is read.
        ShaderBytes b = Header(118, sizeof(kCode), false);
        cases.push_back({"118 bindings", b, "118 bindings"});
    }
    {
        ShaderBytes b = Header(1, sizeof(kCode), false);
        // The count of one is fine here, so it is the parameter index in the record that is
        // refused.
        b.Binding(117, 4, 0, 255, 0);
        Code(b);
        cases.push_back({"index 117", b, "parameter 117"});
    }
    {
        ShaderBytes b = Header(1, sizeof(kCode), false);
        // Size 0 is an error for a constant parameter such as 5, while texture parameter 40 at the
        // end of this test is accepted with it.
        b.Binding(5, 0, 0, 255, 0);
        Code(b);
        cases.push_back({"constant parameter of size 0", b, "declares no size"});
    }
    {
        ShaderBytes b = Header(1, sizeof(kCode), false);
        // A D3D11 constant buffer holds 4096 rows of four words, which is 16384 words; this asks
        // for one more.
        b.Binding(5, 16385, 0, 255, 0);
        Code(b);
        cases.push_back({"more words than a constant buffer holds", b, "16385 words"});
    }
    {
        // The header claims nine bytes of code and eight follow the record.
        ShaderBytes b = Header(1, sizeof(kCode) + 1, false);
        b.Binding(40, 0, 0, 0, 0);
        Code(b);
        cases.push_back({"code size beyond the data", b, "only 8 bytes remain"});
    }
    {
        // Two records are promised and one is written, so reading stops at the second, which has
        // index 1.
        ShaderBytes b = Header(2, sizeof(kCode), false);
        b.Binding(40, 0, 0, 0, 0);
        cases.push_back({"data ends inside the bindings", b, "inside binding 1"});
    }
    {
        // Header would write the whole mask, so the fields are written by hand: after the two
        // counts only four of the mask's eight bytes exist.
        ShaderBytes b;
        b.U32(0);
        b.U32(0);
        b.U32(1);  // half an input mask
        cases.push_back({"data ends inside the input mask", b, "input mask"});
    }
    for (const Case& c : cases) {
        ConsoleCapture console;
        // Only vertex data has an input mask, so that case alone is read as a vertex shader. The
        // case that ends inside the bindings also starts with 'd', hence the search for "mask".
        const int32_t kind = c.mpWhat[0] == 'd' && std::strstr(c.mpWhat, "mask") ? eGFXShader_Vertex : eGFXShader_Pixel;
        EXPECT_EQ(CreatePlatformShader(kind, c.mBytes.mBytes.data(), c.mBytes.mBytes.size()), nullptr) << c.mpWhat;
        EXPECT_TRUE(console.Contains(c.mpMessage)) << c.mpWhat;
    }
    // Every refused shader must leave nothing behind on the device.
    EXPECT_EQ(f.device.GetLiveObjectCount(), 1);  // the frame fence only
    { // A texture parameter (40) of size 0 is accepted.
        ShaderBytes b = Header(1, sizeof(kCode), false);
        b.Binding(40, 0, 3, 3, 0);
        Code(b);
        GFXPlatformShader* shader = CreatePlatformShader(eGFXShader_Pixel, b.mBytes.data(), b.mBytes.size());
        ASSERT_NE(shader, nullptr);
        EXPECT_TRUE(shader->mByteCode.empty());  // only vertex shaders keep their code
        ReleasePlatformShader(shader);
    }
}

TEST(GFXPlatformShader, ProgramsMergeTablesAndBindOnlyWhatChanged) {
    DeviceFixture f;
    // Both shaders declare parameter 3 at slot 1 but with different sizes, 20 and 12 words, so the
    // merged table has to keep sizes per stage.
    ShaderBytes vb = Header(1, sizeof(kCode), true, 1);
    vb.Binding(3, 20, 1, 255, 0);
    Code(vb);
    ShaderBytes pb = Header(2, sizeof(kCode), false);
    pb.Binding(3, 12, 1, 255, 0);
    pb.Binding(40, 0, 2, 2, 9);
    Code(pb);
    GFXPlatformShader* vs = CreatePlatformShader(eGFXShader_Vertex, vb.mBytes.data(), vb.mBytes.size());
    GFXPlatformShader* ps = CreatePlatformShader(eGFXShader_Pixel, pb.mBytes.data(), pb.mBytes.size());
    // Compute data has no input mask either, so the pixel shader's bytes can be read again for
    // this kind.
    GFXPlatformShader* cs = CreatePlatformShader(eGFXShader_Compute, pb.mBytes.data(), pb.mBytes.size());
    GFXPlatformProgram* program = CreatePlatformProgram(vs, ps, nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->mpVertexShader, vs);
    EXPECT_EQ(program->mTable.mParameters[3].mSize[0], 20);
    EXPECT_EQ(program->mTable.mParameters[3].mSize[1], 12);
    EXPECT_EQ(program->mTable.mParameters[40].mSlot[1], 2);
    EXPECT_EQ(program->mTable.mParameters[40].mExtra, 9);
    EXPECT_EQ(program->mTable.mParameters[40].mSlot[2], 255);  // no geometry shader
    EXPECT_FALSE(program->mGeometry);

    // The counter is read afresh on each call and keeps adding up, so a repeated bind that sets
    // nothing leaves it at 2.
    auto calls = [&] { return f.device.GetCurrentFrame().mCalls[size_t(GpuCall::eSetShader)]; };
    f.context->BindPlatformProgram(program);
    EXPECT_EQ(calls(), 2u);  // vertex and pixel; the geometry stage is already empty
    f.context->BindPlatformProgram(program);
    EXPECT_EQ(calls(), 2u);
    EXPECT_EQ(f.device.GetBoundShader(GpuShaderStage::ePixel), ps->mShader);

    { // Declared 20 words (5 rows) with 3 rows available binds 16 constants; the pixel
      // stage declares 12 words (3 rows): 16 as well.
        GFXPlatformBufferDesc desc = BufferDesc(4, eGFXBuffer_Uniform, 1024);
        GFXPlatformBuffer* buffer = CreatePlatformBuffer(desc);
        ASSERT_NE(buffer, nullptr);
        f.context->BindConstantBufferRange(3, buffer, 64, 3);
        uint32_t first = 0, count = 0;
        EXPECT_EQ(f.device.GetBoundConstantBuffer(GpuShaderStage::eVertex, 1, &first, &count), buffer->mBuffer);
        // Offset 64 comes out as constant 16, which fits an offset in words with four words to a
        // constant.
        EXPECT_EQ(first, 16u);
        // Constant buffer ranges are bound in steps of 16 constants in D3D11, so the 3 rows
        // available are rounded up to 16.
        EXPECT_EQ(count, 16u);
        EXPECT_EQ(f.device.GetBoundConstantBuffer(GpuShaderStage::ePixel, 1, &first, &count), buffer->mBuffer);
        EXPECT_EQ(count, 16u);
        // Takes the buffer off both stages before it is released.
        f.device.GetImmediateContext()->ClearState();
        ReleasePlatformBuffer(buffer);
    }

    f.context->BindPlatformComputeProgram(cs);  // graphics shaders are unbound
    EXPECT_FALSE(f.device.GetBoundShader(GpuShaderStage::eVertex));
    EXPECT_EQ(f.device.GetBoundShader(GpuShaderStage::eCompute), cs->mShader);
    f.context->BindPlatformProgram(program);  // and the compute shader in turn
    EXPECT_FALSE(f.device.GetBoundShader(GpuShaderStage::eCompute));
    EXPECT_EQ(f.device.GetBoundShader(GpuShaderStage::eVertex), vs->mShader);
    f.context->BindPlatformProgram(nullptr);
    EXPECT_FALSE(f.device.GetBoundShader(GpuShaderStage::eVertex));
    EXPECT_EQ(f.device.GetRefusedCount(), 0);
    // The program points to its shaders, so it is released before them.
    ReleasePlatformProgram(program);
    ReleasePlatformShader(cs);
    ReleasePlatformShader(ps);
    ReleasePlatformShader(vs);
    // Releasing a null program is allowed and does nothing to the shader count checked next.
    ReleasePlatformProgram(nullptr);
    EXPECT_EQ(f.device.GetLiveObjectCount(GpuObjectKind::eShader), 0);
}

TEST(GFXPlatformShader, VertexLayoutTakesOnlyWhatTheShaderReads) {
    DeviceFixture f;
    ShaderBytes vb = Header(0, sizeof(kCode), true, 1);  // reads POSITION (attribute 0, index 0)
    Code(vb);
    GFXPlatformShader* vs = CreatePlatformShader(eGFXShader_Vertex, vb.mBytes.data(), vb.mBytes.size());
    GFXPlatformBufferDesc desc = BufferDesc(4, eGFXBuffer_Vertex, 120);
    GFXPlatformBuffer* positions = CreatePlatformBuffer(desc);
    GFXPlatformBuffer* normals = CreatePlatformBuffer(desc);
    desc.mFlags = eGFXBuffer_Index;
    GFXPlatformBuffer* indices = CreatePlatformBuffer(desc);
    // The attribute the shader does not read is listed first, so a layout that took entries in
    // order instead of matching them to the input mask would fail the checks below.
    const GFXPlatformAttributeParams attributes[] = {{1, 3, 0, 0, 1, 0}, {0, 3, 0, 0, 0, 0}};
    GFXVertexStateDesc state;
    state.mpAttributes = attributes;
    state.mAttributeCount = 2;
    state.mStreamBuffers[0] = positions->mBuffer;
    state.mStreamBuffers[1] = normals->mBuffer;
    // A stride of 12 bytes is three floats, so each 120-byte buffer holds ten vertices.
    state.mStreamStrides[0] = state.mStreamStrides[1] = 12;
    state.mIndexBuffer = indices->mBuffer;
    // Without a vertex shader there are no inputs to match the attributes against, and no layout
    // is made.
    EXPECT_EQ(CreatePlatformVertexLayout(state, nullptr), nullptr);
    GFXPlatformVertexLayout* layout = CreatePlatformVertexLayout(state, vs);
    ASSERT_NE(layout, nullptr);
    // The second stream was supplied, but only the unread attribute uses it, so it is dropped from
    // the layout.
    EXPECT_EQ(layout->mStreamCount, 1u);
    EXPECT_EQ(layout->mStreams[0], positions->mBuffer);
    EXPECT_EQ(layout->mStrides[0], 12u);
    // The state names no index format, so 16-bit indices are the default.
    EXPECT_EQ(layout->mIndexFormat, GpuFormat::eR16_UInt);
    EXPECT_TRUE(layout->mLayout);
    ReleasePlatformVertexLayout(layout);
    ReleasePlatformBuffer(indices);
    ReleasePlatformBuffer(normals);
    ReleasePlatformBuffer(positions);
    ReleasePlatformShader(vs);
    EXPECT_EQ(f.device.GetLiveObjectCount(), 1);
    EXPECT_EQ(GetVertexElementFormat(38), GpuFormat::eRGBA8_UNorm);
    EXPECT_EQ(GetVertexElementFormat(39), GpuFormat::eUnknown);
}

TEST(GFXPlatformBuffer, SizesUsagesAndCategories) {
    DeviceFixture f;
    { // A 100-byte uniform buffer is 256 bytes wide and keeps a CPU copy when usage 1.
        GFXPlatformBufferDesc desc = BufferDesc(1, eGFXBuffer_Uniform, 100);
        GFXPlatformBuffer* buffer = CreatePlatformBuffer(desc);
        ASSERT_NE(buffer, nullptr);
        // 256 bytes are 16 constants of 16 bytes, the same step in which constant buffer ranges
        // are bound.
        EXPECT_EQ(buffer->GetSize(), 256u);
        EXPECT_NE(buffer->mpCpuCopy, nullptr);
        EXPECT_EQ(buffer->mGpuUsage, GpuUsage::eDynamic);
        EXPECT_EQ(buffer->mMemory.mUsage, 18);
        ReleasePlatformBuffer(buffer);
    }
    { // A 10-byte vertex buffer is 12 bytes wide; static meshes book category 11.
        GFXPlatformBufferDesc desc = BufferDesc(4, eGFXBuffer_Vertex, 10);
        GFXPlatformBuffer* buffer = CreatePlatformBuffer(desc);
        ASSERT_NE(buffer, nullptr);
        GpuBufferDesc gpu;
        ASSERT_TRUE(f.device.GetBufferDesc(buffer->mBuffer, &gpu));
        // The width is rounded up to a multiple of four bytes: 10 becomes 12.
        EXPECT_EQ(gpu.mByteWidth, 12u);
        EXPECT_EQ(buffer->mpCpuCopy, nullptr);
        EXPECT_EQ(buffer->mMemory.mUsage, 14);  // usage 4 is not 0: a dynamic mesh
        ReleasePlatformBuffer(buffer);
    }
    { // Structured and raw buffers with views; generic buffers book category 15.
        GFXPlatformBufferDesc desc;
        desc.mUsage = 4;
        desc.mFlags = eGFXBuffer_ShaderResource | eGFXBuffer_UnorderedAccess;
        desc.mStride = 16;
        desc.mSize = 160;
        GFXPlatformBuffer* structured = CreatePlatformBuffer(desc);
        ASSERT_NE(structured, nullptr);
        EXPECT_TRUE(structured->mView);
        EXPECT_TRUE(structured->mUnordered);
        EXPECT_EQ(structured->mMemory.mUsage, 15);
        GpuViewDesc view;
        ASSERT_TRUE(f.device.GetViewDesc(structured->mView, &view));
        // 160 bytes at a stride of 16 make ten elements.
        EXPECT_EQ(view.mElementCount, 10u);
        // The same description with the raw flag added: the view now counts four-byte words and
        // ignores the stride, so 160 bytes give 40 elements.
        desc.mFlags |= eGFXBuffer_Raw;
        GFXPlatformBuffer* raw = CreatePlatformBuffer(desc);
        ASSERT_NE(raw, nullptr);
        ASSERT_TRUE(f.device.GetViewDesc(raw->mView, &view));
        EXPECT_EQ(view.mFormat, GpuFormat::eR32_Typeless);
        EXPECT_EQ(view.mElementCount, 40u);
        ReleasePlatformBuffer(raw);
        ReleasePlatformBuffer(structured);
    }
    { // A buffer binds its views at the parameter's slots, once.
        GFXPlatformBufferDesc desc = BufferDesc(4, eGFXBuffer_ShaderResource, 64);
        desc.mStride = 16;
        GFXPlatformBuffer* buffer = CreatePlatformBuffer(desc);
        ASSERT_NE(buffer, nullptr);
        GFXBindingTable table;
        // Only stage 1, pixel, gets a slot for parameter 60; the other stages keep the unused
        // value 255, so one bind should make a single view call.
        table.mParameters[60].mSlot[1] = 4;
        f.context->SetCurrentProgram(&table);
        f.context->BindBuffer(60, buffer);
        f.context->BindBuffer(60, buffer);
        // The second BindBuffer finds the same buffer in place and makes no device call.
        EXPECT_EQ(f.device.GetCurrentFrame().mCalls[size_t(GpuCall::eSetShaderViews)], 1u);
        f.context->UnbindAll();
        // The table is a local of this block, so the context must let go of it before the block
        // ends.
        f.context->SetCurrentProgram(nullptr);
        ReleasePlatformBuffer(buffer);
    }
    { // A failed creation adds the size to the thread's failed GPU allocations.
        GFXPlatformBufferDesc desc = BufferDesc(4, eGFXBuffer_Vertex, 64);
        // Makes the next creation on the device fail.
        f.device.FailNthCreation(1);
        EXPECT_EQ(CreatePlatformBuffer(desc), nullptr);
    }
    // Zero shows that each released buffer was counted out in full and that the failed one left
    // nothing booked.
    EXPECT_EQ(f.context->GetAccounting().mTotal.load(), 0);
    EXPECT_EQ(f.device.GetLiveObjectCount(), 1);
}

// A discarded map shows bytes nobody wrote (the headless device fills them): an update of part
// of a discarded buffer leaves the rest zero, which the GPU may read (a constant buffer is
// bound whole).
TEST(GFXPlatformBuffer, PartOfADiscardedBufferUpdatedLeavesTheRestZero) {
    DeviceFixture f;
    uint8_t data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = uint8_t(i + 1);
    for (const uint32_t flags : {uint32_t(eGFXBuffer_Uniform), uint32_t(eGFXBuffer_Vertex)}) {
        GFXPlatformBuffer* buffer = CreatePlatformBuffer(BufferDesc(2, flags, 256));
        ASSERT_NE(buffer, nullptr);
        // Writes 16 bytes at offset 32, which leaves 32 bytes before and 208 after that must read
        // as zero.
        ASSERT_TRUE(UpdatePlatformBuffer(buffer, data, 16, 32));
        const std::vector<uint8_t> bytes = f.device.ReadSubresource(buffer->mBuffer, 0);
        ASSERT_EQ(bytes.size(), 256u) << flags;
        EXPECT_EQ(std::memcmp(bytes.data() + 32, data, 16), 0) << flags;
        EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 32, uint8_t(0)), 32) << flags;
        EXPECT_EQ(std::count(bytes.begin() + 48, bytes.end(), uint8_t(0)), 208) << flags;
        ReleasePlatformBuffer(buffer);
    }
}

TEST(GFXPlatformBuffer, UpdatesClampAndQueueCpuCopies) {
    DeviceFixture f;
    uint8_t data[300];
    for (int i = 0; i < 300; ++i)
        data[i] = uint8_t(i);
    { // 100 bytes at offset 200 into a 256-byte buffer write 56 bytes.
        GFXPlatformBufferDesc desc = BufferDesc(4, eGFXBuffer_Vertex, 256);
        GFXPlatformBuffer* buffer = CreatePlatformBuffer(desc);
        // The size comes before the offset in this call. From offset 200 there is room for 256 -
        // 200 = 56 bytes, so data[0] to data[55] are written and the remaining 44 are dropped.
        EXPECT_TRUE(UpdatePlatformBuffer(buffer, data, 100, 200));
        const std::vector<uint8_t> bytes = f.device.ReadSubresource(buffer->mBuffer, 0);
        EXPECT_EQ(bytes[199], 0);
        EXPECT_EQ(bytes[200], 0);
        EXPECT_EQ(bytes[255], 55);
        // The offset lies past the end of the buffer; an update clamped to nothing still counts as
        // a success.
        EXPECT_TRUE(UpdatePlatformBuffer(buffer, data, 10, 300));  // nothing left to write
        ReleasePlatformBuffer(buffer);
    }
    { // Dynamic buffers are mapped; a failed map answers false.
        GFXPlatformBufferDesc desc = BufferDesc(2, eGFXBuffer_Vertex, 64);
        GFXPlatformBuffer* buffer = CreatePlatformBuffer(desc);
        EXPECT_TRUE(UpdatePlatformBuffer(buffer, data, 64, 0));
        EXPECT_EQ(f.device.ReadSubresource(buffer->mBuffer, 0)[63], 63);
        f.device.FailNextMaps(1);
        EXPECT_FALSE(UpdatePlatformBuffer(buffer, data + 1, 64, 0));
        ReleasePlatformBuffer(buffer);
    }
    { // Uniform buffers with a CPU copy are queued once and written whole at the flush.
        GFXPlatformBufferDesc desc = BufferDesc(1, eGFXBuffer_Uniform, 64);
        GFXPlatformBuffer* buffer = CreatePlatformBuffer(desc);
        // With usage 1 the bytes go to the CPU copy first. Two updates of neighbouring halves,
        // bytes 0 to 15 and 16 to 31, make one entry in the pending list.
        EXPECT_TRUE(UpdatePlatformBuffer(buffer, data, 16, 0));
        EXPECT_TRUE(UpdatePlatformBuffer(buffer, data + 16, 16, 16));
        EXPECT_EQ(f.context->GetPendingBufferCount(), 1);
        EXPECT_TRUE(buffer->IsPending());
        // Taken before the flush, so the check after it sees that both updates went out in a
        // single map.
        const uint32_t maps = f.device.GetCurrentFrame().mCalls[size_t(GpuCall::eMap)];
        EXPECT_TRUE(f.context->FlushBufferUpdates());
        EXPECT_EQ(f.device.GetCurrentFrame().mCalls[size_t(GpuCall::eMap)], maps + 1);
        EXPECT_FALSE(buffer->IsPending());
        EXPECT_EQ(std::memcmp(f.device.ReadSubresource(buffer->mBuffer, 0).data(), data, 32), 0);
        // Released while pending: it leaves the list.
        EXPECT_TRUE(UpdatePlatformBuffer(buffer, data, 4, 0));
        // The buffer has to leave the pending list on release, or a later flush would write to a
        // buffer that no longer exists.
        ReleasePlatformBuffer(buffer);
        EXPECT_EQ(f.context->GetPendingBufferCount(), 0);
    }
    EXPECT_EQ(f.device.GetRefusedCount(), 0);
}

TEST(GFXPlatformContext, CapabilitiesAndMemoryBudget) {
    constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
    // The budget stays between 3 and 4 GiB in these cases: 256 MiB and 1.5 GiB of video memory
    // both give 3, 4 GiB gives 3.5, and 6 GiB gives 4.
    EXPECT_EQ(GFXPlatformContext_DX11::ComputeMemoryBudget(3 * kGiB / 2), 3 * kGiB);
    EXPECT_EQ(GFXPlatformContext_DX11::ComputeMemoryBudget(6 * kGiB), 4 * kGiB);
    EXPECT_EQ(GFXPlatformContext_DX11::ComputeMemoryBudget(4 * kGiB), 7 * kGiB / 2);
    EXPECT_EQ(GFXPlatformContext_DX11::ComputeMemoryBudget(256ull << 20), 3 * kGiB);
    {
        // The inner scope matters: Destroy takes no argument and acts on the one shared context,
        // so this fixture has to end before the next is made.
        DeviceFixture f;
        for (int32_t bit : {0, 1, 3, 4, 6, 7, 8})
            EXPECT_TRUE(f.context->IsPlatformCapable(bit)) << bit;
        EXPECT_FALSE(f.context->IsPlatformCapable(2));
        EXPECT_FALSE(f.context->IsPlatformCapable(5));
    }
    HeadlessDeviceOptions options;
    // Capabilities 1 and 2 are opposites: without constant buffer ranges, 1 is off and 2 is on.
    options.mCapabilities.mbConstantBufferRanges = false;
    options.mAdapter.mDedicatedVideoMemory = 6 * kGiB;
    DeviceFixture f(options);
    EXPECT_FALSE(f.context->IsPlatformCapable(1));
    EXPECT_TRUE(f.context->IsPlatformCapable(2));
    // The budget is worked out from the adapter's dedicated memory: 6 GiB gives 4, as in the
    // direct call above.
    EXPECT_EQ(f.context->GetMemoryBudget(), 4 * kGiB);
}

TEST(GFXPlatform, PlatformObjectsAreSizedAndDeletedByKind) {
    DeviceFixture f;
    GFXPlatformBuffer* buffer = CreatePlatformBuffer(BufferDesc(4, eGFXBuffer_Vertex, 256));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(GFXPlatform::GetPlatformObjectSize(GFXPlatform::eObject_Buffer, buffer), 256u);
    EXPECT_EQ(GFXPlatform::GetPlatformObjectSize(GFXPlatform::eObject_Buffer, nullptr), 0u);
    // Later checks compare with this total, so they hold whatever was booked before.
    const int64_t total = GFXPlatform::GetAccounting().mTotal.load();
    // Takes the 256 bytes out of the context's total without touching the buffer or its own
    // record.
    GFXPlatform::ReleaseFromContextAccounting(buffer->mMemory);
    EXPECT_EQ(GFXPlatform::GetAccounting().mTotal.load(), total - 256);
    EXPECT_EQ(buffer->mMemory.mBytes, 256u);  // the resource keeps its record
    buffer->mMemory.mBytes = 0;  // counted out already: the deletion must not count it again
    GFXPlatform::DeletePlatformObject(GFXPlatform::eObject_Buffer, buffer);
    EXPECT_EQ(GFXPlatform::GetAccounting().mTotal.load(), total - 256);
    // Deleting a null object is accepted.
    GFXPlatform::DeletePlatformObject(GFXPlatform::eObject_Shader, nullptr);
    EXPECT_EQ(f.device.GetLiveObjectCount(GpuObjectKind::eBuffer), 0);
    GFXAccountedResource resource;
    // A separate block, so this booking does not reach the context's totals.
    GFXMemoryAccounting block;
    GFXPlatform::AccountSetFromBufferDesc(block, resource, 0, 4u, false, 64);  // flag bit 2: uniform
    EXPECT_EQ(resource.mUsage, 18);
    EXPECT_EQ(block.GetUsageBytes(18), 64);
}
