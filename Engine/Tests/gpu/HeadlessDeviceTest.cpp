/*
 * Drives HeadlessDevice through the GPU interface and checks what it stores, refuses, records and
 * counts. The tests build descriptions with two small helpers, issue calls on the immediate
 * context, then look at the outcome through ReadSubresource, the message list, the refused count,
 * the live object count and the frame records. A refused call leaves a message and raises the
 * refused count, so a test can tell which rule stopped it and that no other call was stopped. No
 * device is shared between tests. A frame record is closed by Present on a swap chain, while
 * GetCurrentFrame shows the one still open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gpu/GpuFormat.h"
#include "gpu/HeadlessDevice.h"

namespace {

// The same bytes serve vertex, pixel and compute shaders and the input layout, so these tests
// count on the device not matching bytecode to its stage. The refusal tested further down is for
// null bytecode of length 0.
const uint8_t kBytecode[] = {0x44, 0x58, 0x42, 0x43, 1, 2, 3, 4};

// Usage, CPU access and flags keep the defaults of GpuTextureDesc. A test that needs others sets
// them on the returned copy, as the immutable and dynamic textures below do.
GpuTextureDesc Texture2D(uint32_t w, uint32_t h, GpuFormat format, uint32_t bind, uint32_t mips = 1, uint32_t slices = 1) {
    GpuTextureDesc d;
    d.mWidth = w;
    d.mHeight = h;
    d.mFormat = format;
    d.mBindFlags = bind;
    d.mMipLevels = mips;
    d.mArraySize = slices;
    return d;
}

// With the default arguments the buffer has default usage and no CPU access, so it cannot be
// mapped. The calls below pair eDynamic with eGpuCpu_Write and eStaging with eGpuCpu_Read, as
// mapping needs both to agree.
GpuBufferDesc Buffer(uint32_t bytes, uint32_t bind, GpuUsage usage = GpuUsage::eDefault, uint32_t cpu = 0, uint32_t flags = 0) {
    GpuBufferDesc d;
    d.mByteWidth = bytes;
    d.mBindFlags = bind;
    d.mUsage = usage;
    d.mCpuAccess = cpu;
    d.mFlags = flags;
    return d;
}

// A device, its context and a swap chain with a vertex and a pixel shader ready to draw.
struct DrawFixture {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // ones below call on the device or its context. For the same reason it is destroyed last.
    HeadlessDevice device;
    GpuContext& context = *device.GetImmediateContext();
    GpuShader vs = device.CreateShader(GpuShaderStage::eVertex, kBytecode, sizeof(kBytecode));
    GpuShader ps = device.CreateShader(GpuShaderStage::ePixel, kBytecode, sizeof(kBytecode));
    // Bound both as a target and for reading, so that `targetView` and `targetRead` can show the
    // same texture. The hazard checks need exactly such a pair.
    GpuTexture target = device.CreateTexture(Texture2D(4, 4, GpuFormat::eRGBA8_UNorm, eGpuBind_RenderTarget | eGpuBind_ShaderResource), nullptr);
    GpuTargetView targetView = device.CreateTargetView(target, nullptr);
    GpuShaderView targetRead = device.CreateShaderView(target, nullptr);
    // 48 bytes hold four vertices at a stride of 12, which is what puts the limit of the vertex
    // range checks at vertex 4.
    GpuBuffer vertices = device.CreateBuffer(Buffer(12 * 4, eGpuBind_VertexBuffer), nullptr);

    // Enough for Draw(3, 0) to pass: with no input layout set, no vertex buffer has to be there.
    // It makes two SetShader calls, which the frame record test counts, and binds `targetView`, on
    // which the hazard tests build.
    void BindBasics() {
        context.SetShader(GpuShaderStage::eVertex, vs);
        context.SetShader(GpuShaderStage::ePixel, ps);
        context.SetTopology(GpuTopology::eTriangleList);
        context.SetRenderTargets(1, &targetView, {});
    }
};

}  // namespace

TEST(HeadlessDevice, RegistryKeepsResourcesWhileViewsLiveAndReportsLeaks) {
    // Declared outside the inner scope because the leak report is written while the device is
    // being destroyed; the vector has to outlive the device that pushes into it.
    std::vector<std::string> messages;
    {
        HeadlessDevice device;
        // A lambda without captures converts to the plain function pointer the device takes, so
        // the vector has to travel through the user pointer.
        device.SetMessageCallback([](void* user, const char* text) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                                  &messages);
        GpuTexture texture = device.CreateTexture(Texture2D(8, 8, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource), nullptr);
        GpuShaderView view = device.CreateShaderView(texture, nullptr);
        ASSERT_TRUE(texture && view);
        EXPECT_EQ(device.GetLiveObjectCount(), 2);
        device.Release(texture);  // the view still holds it
        EXPECT_TRUE(device.IsAlive(texture));
        // The view held the last reference to the texture, so this one release ends both objects
        // and the live count falls from 2 to 0.
        device.Release(view);
        EXPECT_FALSE(device.IsAlive(texture));
        EXPECT_EQ(device.GetLiveObjectCount(), 0);
        device.Release(view);  // a released handle is ignored
        // Left alive on purpose: reported when the device goes.
        device.CreateBuffer(Buffer(64, eGpuBind_VertexBuffer), nullptr);
    }
    // Exactly one message, so the second release of the view was silent. The buffer is #3 because
    // the texture and the view took the first two numbers, and numbers of dead objects are not
    // handed out again.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("live object buffer #3: 64 bytes"), std::string::npos) << messages[0];
}

TEST(HeadlessDevice, CpuCopiesFollowUploadsUpdatesMapsCopiesAndClears) {
    HeadlessDevice device;
    GpuContext& context = *device.GetImmediateContext();
    { // First contents with a padded source pitch, then a box update of one texel.
        const uint8_t pixels[2 * 8] = {1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        const uint8_t second[] = {9, 10, 11, 12, 13, 14, 15, 16};
        GpuSubresourceData data{pixels, 8, 0};
        GpuTextureDesc desc = Texture2D(2, 2, GpuFormat::eRG8_UNorm, eGpuBind_ShaderResource);
        const uint8_t rows[] = {1, 2, 3, 4, 9, 10, 11, 12};
        GpuSubresourceData padded[] = {{rows, 4, 0}};
        GpuTexture texture = device.CreateTexture(desc, padded);
        EXPECT_EQ(device.ReadSubresource(texture, 0), (std::vector<uint8_t>{1, 2, 3, 4, 9, 10, 11, 12}));
        // The box reads left, top, front, right, bottom, back, with the last three exclusive. It
        // covers the one texel at (1, 1), which is bytes 6 and 7 of the packed copy: one row of 4
        // bytes plus one texel of 2. Of `second`, just 9 and 10 are taken.
        GpuBox box{1, 1, 0, 2, 2, 1};
        context.UpdateSubresource(texture, 0, &box, second, 2, 0);
        EXPECT_EQ(device.ReadSubresource(texture, 0), (std::vector<uint8_t>{1, 2, 3, 4, 9, 10, 9, 10}));
        (void)data;
        device.Release(texture);
    }
    { // A write-discard map never shows the old bytes; what is written reads back.
        const uint8_t old[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        GpuBuffer buffer = device.CreateBuffer(Buffer(16, eGpuBind_VertexBuffer, GpuUsage::eDynamic, eGpuCpu_Write), old);
        GpuMapped mapped;
        ASSERT_EQ(context.Map(buffer, 0, GpuMapMode::eWriteDiscard, &mapped), GpuResult::eOk);
        // The device fills discarded memory with 0xCD, so code that counts on the former bytes (7
        // here) fails visibly. The memset covers bytes 0 to 3, which is why byte 4 still shows the
        // fill after the unmap.
        EXPECT_EQ(static_cast<uint8_t*>(mapped.mpData)[0], 0xCD);
        std::memset(mapped.mpData, 0x42, 4);
        context.Unmap(buffer, 0);
        const std::vector<uint8_t> bytes = device.ReadSubresource(buffer, 0);
        EXPECT_EQ(bytes[0], 0x42);
        EXPECT_EQ(bytes[4], 0xCD);
        // Copied into a staging buffer and read there.
        GpuBuffer staging = device.CreateBuffer(Buffer(16, 0, GpuUsage::eStaging, eGpuCpu_Read), nullptr);
        // The copy comes after the unmap, when the written bytes belong to the buffer again. Both
        // buffers are 16 bytes, as copying a whole resource needs equal sizes.
        context.CopyResource(staging, buffer);
        ASSERT_EQ(context.Map(staging, 0, GpuMapMode::eRead, &mapped), GpuResult::eOk);
        EXPECT_EQ(static_cast<uint8_t*>(mapped.mpData)[3], 0x42);
        context.Unmap(staging, 0);
        device.Release(buffer);
        device.Release(staging);
    }
    { // Clears encode the colour in the view's format: RGBA and BGRA byte orders, depth and stencil.
        // The half tone pins down the rounding: 0.5 * 255 is 127.5, which is stored as 128, or
        // 0x80. Red and blue differ so that a swapped byte order shows.
        const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
        GpuTexture rgba = device.CreateTexture(Texture2D(1, 1, GpuFormat::eRGBA8_Typeless, eGpuBind_RenderTarget), nullptr);
        // A typeless texture does not say how a colour is encoded, so its view has to name a
        // format. The BGRA texture is fully typed, and its view takes the texture's format from a
        // null description.
        GpuViewDesc rgbaView;
        rgbaView.mFormat = GpuFormat::eRGBA8_UNorm;
        GpuTargetView rgbaTarget = device.CreateTargetView(rgba, &rgbaView);
        GpuTexture bgra = device.CreateTexture(Texture2D(1, 1, GpuFormat::eBGRA8_UNorm, eGpuBind_RenderTarget), nullptr);
        GpuTargetView bgraTarget = device.CreateTargetView(bgra, nullptr);
        context.ClearTarget(rgbaTarget, color);
        context.ClearTarget(bgraTarget, color);
        EXPECT_EQ(device.ReadSubresource(rgba, 0), (std::vector<uint8_t>{0xFF, 0x80, 0x00, 0xFF}));
        EXPECT_EQ(device.ReadSubresource(bgra, 0), (std::vector<uint8_t>{0x00, 0x80, 0xFF, 0xFF}));
        GpuTexture depth = device.CreateTexture(Texture2D(1, 1, GpuFormat::eR24G8_Typeless, eGpuBind_DepthStencil), nullptr);
        GpuViewDesc depthView;
        depthView.mFormat = GpuFormat::eD24_UNorm_S8_UInt;
        GpuDepthView depthTarget = device.CreateDepthView(depth, &depthView);
        // Depth takes the three low bytes of the texel and stencil the top one. Depth 1.0 sets the
        // 24 bits to ones, giving FF FF FF and then 80. The next clear passes 0.0 for depth
        // without the depth flag, so that value must be ignored.
        context.ClearDepth(depthTarget, eGpuClear_Depth | eGpuClear_Stencil, 1.0f, 0x80);
        EXPECT_EQ(device.ReadSubresource(depth, 0), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x80}));
        context.ClearDepth(depthTarget, eGpuClear_Stencil, 0.0f, 0x01);  // depth kept
        EXPECT_EQ(device.ReadSubresource(depth, 0), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x01}));
        // The handles have different types, so they are converted to GpuObjectId to fit one list.
        for (GpuObjectId o : {GpuObjectId(rgbaTarget), GpuObjectId(rgba), GpuObjectId(bgraTarget), GpuObjectId(bgra),
                              GpuObjectId(depthTarget), GpuObjectId(depth)})
            device.Release(o);
    }
    // No live objects shows that the three blocks gave back what they made; no refusals shows that
    // none of their calls was turned away, even where the result was not looked at.
    EXPECT_EQ(device.GetLiveObjectCount(), 0);
    EXPECT_EQ(device.GetRefusedCount(), 0);
}

// A clear only notes its texel until the bytes are used; whatever comes next must see every
// texel cleared: a box update, a clear of the stencil alone, a copy, a second clear.
TEST(HeadlessDevice, ClearedCopiesShowTheClearToEveryLaterUse) {
    HeadlessDevice device;
    GpuContext& context = *device.GetImmediateContext();
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    GpuTexture target = device.CreateTexture(Texture2D(4, 2, GpuFormat::eRGBA8_UNorm, eGpuBind_RenderTarget), nullptr);
    GpuTargetView targetView = device.CreateTargetView(target, nullptr);
    // 4 x 2 texels of 4 bytes make 32 bytes.
    std::vector<uint8_t> expected(4 * 2 * 4, 0);
    EXPECT_EQ(device.ReadSubresource(target, 0), expected);  // never written: zeros
    context.ClearTarget(targetView, blue);
    context.ClearTarget(targetView, red);  // the later clear wins
    const uint8_t texel[4] = {1, 2, 3, 4};
    // The box holds the single texel at (3, 1). In the packed copy that is texel 1 * 4 + 3 = 7,
    // hence the offset 7 * 4 when `expected` is patched.
    GpuBox box{3, 1, 0, 4, 2, 1};
    context.UpdateSubresource(target, 0, &box, texel, 4, 0);
    // Red is FF 00 00 FF. The vector holds zeros already, so bytes 0 and 3 of each texel are
    // enough.
    for (size_t at = 0; at < expected.size(); at += 4) {
        expected[at] = 0xFF;
        expected[at + 3] = 0xFF;
    }
    std::memcpy(&expected[7 * 4], texel, 4);
    EXPECT_EQ(device.ReadSubresource(target, 0), expected);
    // A copy of a cleared, never-used texture shows the clear.
    GpuTexture cleared = device.CreateTexture(Texture2D(4, 2, GpuFormat::eRGBA8_UNorm, eGpuBind_RenderTarget), nullptr);
    GpuTargetView clearedView = device.CreateTargetView(cleared, nullptr);
    // The clear is the first and only thing that happens to this texture before it is copied, so
    // the copy itself has to bring out a clear that is still pending.
    context.ClearTarget(clearedView, blue);
    context.CopyResource(target, cleared);
    EXPECT_EQ(device.ReadSubresource(target, 0), device.ReadSubresource(cleared, 0));
    // Comparing the two textures is not enough, as both could be wrong alike. Texel 7 of the
    // target held 3 in its blue byte from the box update; 0xFF shows that the copy replaced it
    // with the blue clear.
    EXPECT_EQ(device.ReadSubresource(target, 0)[7 * 4 + 2], 0xFF);

    GpuTexture depth = device.CreateTexture(Texture2D(3, 3, GpuFormat::eR24G8_Typeless, eGpuBind_DepthStencil), nullptr);
    GpuViewDesc depthDesc;
    depthDesc.mFormat = GpuFormat::eD24_UNorm_S8_UInt;
    GpuDepthView depthView = device.CreateDepthView(depth, &depthDesc);
    // Two partial clears in a row, with no use of the bytes between them. The second must not drop
    // what the first noted: each texel ends as FF FF FF for depth 1.0 and then 22 for the stencil.
    context.ClearDepth(depthView, eGpuClear_Stencil, 0.0f, 0x22);  // depth stays 0
    context.ClearDepth(depthView, eGpuClear_Depth, 1.0f, 0);       // stencil stays 0x22
    const std::vector<uint8_t> depthBytes = device.ReadSubresource(depth, 0);
    // Nine texels of 4 bytes. The assertion stops the test here if the size is wrong, before the
    // loop forms iterators into the vector.
    ASSERT_EQ(depthBytes.size(), 9u * 4);
    for (size_t at = 0; at < depthBytes.size(); at += 4)
        EXPECT_EQ(std::vector<uint8_t>(depthBytes.begin() + at, depthBytes.begin() + at + 4),
                  (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x22})) << "texel " << at / 4;
    for (GpuObjectId o : {GpuObjectId(targetView), GpuObjectId(target), GpuObjectId(clearedView), GpuObjectId(cleared),
                          GpuObjectId(depthView), GpuObjectId(depth)})
        device.Release(o);
    EXPECT_EQ(device.GetRefusedCount(), 0);
}

// Large first contents of one repeated word are kept as that word until used: every reader
// must see exactly the bytes given, and a write must land on them.
TEST(HeadlessDevice, RepeatedFirstContentsReadBackAsGiven) {
    HeadlessDevice device;
    GpuContext& context = *device.GetImmediateContext();
    constexpr uint32_t kBytes = 256 * 1024;
    std::vector<uint8_t> repeated(kBytes);
    // Gives the word 00 01 02 FF over and over. Its four bytes differ, so a reader that starts at
    // the wrong byte of the word gets caught.
    for (size_t at = 0; at < repeated.size(); ++at)
        repeated[at] = at % 4 == 3 ? 0xFF : uint8_t(at % 4);
    // A check that looked at the start alone, or skipped the end, would take these bytes for a
    // repeated word and lose the 7E.
    std::vector<uint8_t> lastDiffers = repeated;  // repeats all but its last byte
    lastDiffers.back() = 0x7E;
    const std::vector<uint8_t> zeros(kBytes, 0);
    // `zeros` is const, so std::as_const gives the other two the same pointer type; without it the
    // list has no single element type.
    for (const std::vector<uint8_t>* bytes : {&std::as_const(repeated), &std::as_const(lastDiffers), &zeros}) {
        // An immutable buffer gets its contents here or not at all, so what is read back comes
        // from the creation path.
        GpuBuffer buffer = device.CreateBuffer(Buffer(kBytes, eGpuBind_VertexBuffer, GpuUsage::eImmutable), bytes->data());
        ASSERT_TRUE(buffer);
        EXPECT_EQ(device.ReadSubresource(buffer, 0), *bytes);
        // Copied into a staging buffer and read there.
        GpuBuffer staging = device.CreateBuffer(Buffer(kBytes, 0, GpuUsage::eStaging, eGpuCpu_Read), nullptr);
        context.CopyResource(staging, buffer);
        GpuMapped mapped;
        ASSERT_EQ(context.Map(staging, 0, GpuMapMode::eRead, &mapped), GpuResult::eOk);
        EXPECT_EQ(std::memcmp(mapped.mpData, bytes->data(), kBytes), 0);
        context.Unmap(staging, 0);
        device.Release(staging);
        device.Release(buffer);
    }
    // A partial update of a repeated buffer keeps the repeated bytes around it.
    GpuBuffer buffer = device.CreateBuffer(Buffer(kBytes, eGpuBind_VertexBuffer), repeated.data());
    const uint8_t word[4] = {9, 9, 9, 9};
    // In a buffer the box counts bytes from left to right, here 8 up to but not including 12, with
    // the other two axes one unit thick. One repeated word is replaced; its neighbours on both
    // sides must survive.
    GpuBox box{8, 0, 0, 12, 1, 1};
    context.UpdateSubresource(buffer, 0, &box, word, 4, 0);
    std::vector<uint8_t> expected = repeated;
    std::memcpy(&expected[8], word, 4);
    EXPECT_EQ(device.ReadSubresource(buffer, 0), expected);
    device.Release(buffer);
    EXPECT_EQ(device.GetRefusedCount(), 0);
}

TEST(HeadlessDevice, RefusesWhatDirect3D11Refuses) {
    HeadlessDevice device;
    // Three mips, two slices and reading as the one allowed binding. The view cases below each
    // break a single one of these limits.
    GpuTexture sampled = device.CreateTexture(Texture2D(16, 16, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource, 3, 2), nullptr);
    GpuBuffer vertexBuffer = device.CreateBuffer(Buffer(64, eGpuBind_VertexBuffer), nullptr);
    ASSERT_TRUE(sampled && vertexBuffer);
    // Mips 2 and 3 are asked for where the last one is 2: 2 + 2 exceeds 3. The slice range does
    // the same with 1 + 2 against 2. Both begin inside the texture, so a check of the first index
    // alone would let them through.
    GpuViewDesc mipsTooFar;
    mipsTooFar.mFirstMip = 2;
    mipsTooFar.mMipCount = 2;
    GpuViewDesc slicesTooFar;
    slicesTooFar.mFirstSlice = 1;
    slicesTooFar.mSliceCount = 2;
    GpuViewDesc depthFormat;
    depthFormat.mFormat = GpuFormat::eD32_Float;
    // One refusal per row. `mpRun` is a plain function pointer, so its lambda captures nothing and
    // gets what it needs as arguments; it returns true if the object was made after all. `mpView`
    // is null where the case needs no view description, and `mpMessage` is a part of the expected
    // message.
    struct Case {
        const char* mpWhat;
        bool (*mpRun)(HeadlessDevice&, GpuTexture, GpuBuffer, const GpuViewDesc*);
        const GpuViewDesc* mpView;
        const char* mpMessage;
    };
    const Case cases[] = {
        {"more mips than the chain", [](HeadlessDevice& d, GpuTexture, GpuBuffer, const GpuViewDesc*) {
             // The chain of a 16 x 16 texture is 16, 8, 4, 2, 1: five levels, so six is the
             // smallest count that is too many.
             return bool(d.CreateTexture(Texture2D(16, 16, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource, 6), nullptr)); },
         nullptr, "6 mip levels, the chain has 5"},
        {"compressed render target", [](HeadlessDevice& d, GpuTexture, GpuBuffer, const GpuViewDesc*) {
             return bool(d.CreateTexture(Texture2D(16, 16, GpuFormat::eBC1_UNorm, eGpuBind_RenderTarget), nullptr)); },
         nullptr, "compressed format cannot be a target"},
        {"depth binding on a colour format", [](HeadlessDevice& d, GpuTexture, GpuBuffer, const GpuViewDesc*) {
             return bool(d.CreateTexture(Texture2D(16, 16, GpuFormat::eRGBA8_UNorm, eGpuBind_DepthStencil), nullptr)); },
         nullptr, "cannot hold depth"},
        {"immutable without data", [](HeadlessDevice& d, GpuTexture, GpuBuffer, const GpuViewDesc*) {
             // The immutable usage is set on an otherwise valid description, so the null data is
             // the one thing left to refuse.
             GpuTextureDesc t = Texture2D(4, 4, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource);
             t.mUsage = GpuUsage::eImmutable;
             return bool(d.CreateTexture(t, nullptr)); },
         nullptr, "immutable texture needs its data"},
        {"constant buffer not a multiple of 16", [](HeadlessDevice& d, GpuTexture, GpuBuffer, const GpuViewDesc*) {
             return bool(d.CreateBuffer(Buffer(20, eGpuBind_ConstantBuffer), nullptr)); },
         nullptr, "constant buffer of 20 bytes"},
        {"constant buffer above 64 KiB", [](HeadlessDevice& d, GpuTexture, GpuBuffer, const GpuViewDesc*) {
             // 65552 is 65536 + 16, still a multiple of 16, so the size limit is the rule that
             // stops it and not the one from the case before.
             return bool(d.CreateBuffer(Buffer(65552, eGpuBind_ConstantBuffer), nullptr)); },
         nullptr, "constant buffer of 65552 bytes"},
        {"shader view of a buffer made for vertices only", [](HeadlessDevice& d, GpuTexture, GpuBuffer b, const GpuViewDesc*) {
             return bool(d.CreateShaderView(b, nullptr)); },
         nullptr, "not made to bind as one"},
        {"target view of a sampled-only texture", [](HeadlessDevice& d, GpuTexture t, GpuBuffer, const GpuViewDesc*) {
             return bool(d.CreateTargetView(t, nullptr)); },
         nullptr, "not made to bind as one"},
        {"mip range beyond the texture", [](HeadlessDevice& d, GpuTexture t, GpuBuffer, const GpuViewDesc* v) {
             return bool(d.CreateShaderView(t, v)); },
         &mipsTooFar, "mips 2+2 outside 3"},
        {"slice range beyond the array", [](HeadlessDevice& d, GpuTexture t, GpuBuffer, const GpuViewDesc* v) {
             return bool(d.CreateShaderView(t, v)); },
         &slicesTooFar, "slices 1+2 outside 2"},
        {"view format outside the texture's family", [](HeadlessDevice& d, GpuTexture t, GpuBuffer, const GpuViewDesc* v) {
             return bool(d.CreateShaderView(t, v)); },
         &depthFormat, "cannot show a RGBA8_UNorm texture"},
        {"shader without bytecode", [](HeadlessDevice& d, GpuTexture, GpuBuffer, const GpuViewDesc*) {
             return bool(d.CreateShader(GpuShaderStage::ePixel, nullptr, 0)); },
         nullptr, "no bytecode"},
        {"sampler anisotropy above 16", [](HeadlessDevice& d, GpuTexture, GpuBuffer, const GpuViewDesc*) {
             GpuSamplerDesc s;
             s.mFilter = GpuFilter::eAnisotropic;
             s.mMaxAnisotropy = 17;
             return bool(d.CreateSamplerState(s)); },
         nullptr, "anisotropy 17"},
    };
    for (const Case& c : cases) {
        // Two cases expect the same text, "not made to bind as one", so an earlier message left in
        // the list could pass for the current one.
        device.ClearMessages();
        const int32_t before = device.GetRefusedCount();
        EXPECT_FALSE(c.mpRun(device, sampled, vertexBuffer, c.mpView)) << c.mpWhat;
        // Exactly one more: the creation is refused once and does not set off further refusals on
        // its way out.
        EXPECT_EQ(device.GetRefusedCount(), before + 1) << c.mpWhat;
        EXPECT_TRUE(device.HasMessage(c.mpMessage)) << c.mpWhat << ": " << (device.GetMessages().empty() ? "" : device.GetMessages()[0]);
    }
    // The two are `sampled` and `vertexBuffer`, made before the table ran.
    EXPECT_EQ(device.GetLiveObjectCount(), 2);  // nothing half made
}

TEST(HeadlessDevice, MapModesMustFitUsage) {
    HeadlessDevice device;
    GpuContext& context = *device.GetImmediateContext();
    GpuBuffer plain = device.CreateBuffer(Buffer(16, eGpuBind_VertexBuffer), nullptr);
    GpuBuffer dynamic = device.CreateBuffer(Buffer(16, eGpuBind_VertexBuffer, GpuUsage::eDynamic, eGpuCpu_Write), nullptr);
    GpuBuffer staging = device.CreateBuffer(Buffer(16, 0, GpuUsage::eStaging, eGpuCpu_Read), nullptr);
    // Texture2D leaves usage and CPU access at their defaults, so both are set here. Dynamic usage
    // goes with CPU write access, as for the buffer above.
    GpuTextureDesc dynamicDesc = Texture2D(4, 4, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource);
    dynamicDesc.mUsage = GpuUsage::eDynamic;
    dynamicDesc.mCpuAccess = eGpuCpu_Write;
    GpuTexture dynamicTexture = device.CreateTexture(dynamicDesc, nullptr);
    struct Case {
        GpuObjectId mResource;
        GpuMapMode mMode;
        GpuResult mExpected;
    };
    // Default usage refuses both modes tried on it. A dynamic buffer takes the two write modes but
    // no read, and a dynamic texture takes write-discard without write-no-overwrite. Staging takes
    // what its CPU access allows, here reading alone.
    const Case cases[] = {
        {plain, GpuMapMode::eWriteDiscard, GpuResult::eInvalidCall},
        {plain, GpuMapMode::eRead, GpuResult::eInvalidCall},
        {dynamic, GpuMapMode::eWriteDiscard, GpuResult::eOk},
        {dynamic, GpuMapMode::eWriteNoOverwrite, GpuResult::eOk},
        {dynamic, GpuMapMode::eRead, GpuResult::eInvalidCall},
        {staging, GpuMapMode::eRead, GpuResult::eOk},
        {staging, GpuMapMode::eWrite, GpuResult::eInvalidCall},  // no write access
        {staging, GpuMapMode::eWriteDiscard, GpuResult::eInvalidCall},
        {dynamicTexture, GpuMapMode::eWriteDiscard, GpuResult::eOk},
        {dynamicTexture, GpuMapMode::eWriteNoOverwrite, GpuResult::eInvalidCall},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        GpuMapped mapped;
        EXPECT_EQ(context.Map(cases[i].mResource, 0, cases[i].mMode, &mapped), cases[i].mExpected) << "case " << i;
        // Unmapping just what was mapped matters twice over: an unmap without a map is refused
        // with a message, and a resource left mapped would refuse the next case that uses it.
        if (cases[i].mExpected == GpuResult::eOk) {
            EXPECT_EQ(mapped.mRowPitch, cases[i].mResource == GpuObjectId(dynamicTexture) ? 16u : 16u);
            context.Unmap(cases[i].mResource, 0);
        }
    }
    { // A subresource mapped twice, and an unmap of what is not mapped.
        GpuMapped mapped;
        ASSERT_EQ(context.Map(dynamic, 0, GpuMapMode::eWriteDiscard, &mapped), GpuResult::eOk);
        // The first map is still open, so this one is refused although its mode fits the buffer.
        // Of the two unmaps that follow, the second has nothing left to close and is refused as
        // well.
        EXPECT_EQ(context.Map(dynamic, 0, GpuMapMode::eWriteDiscard, &mapped), GpuResult::eInvalidCall);
        EXPECT_TRUE(device.HasMessage("mapped already"));
        context.Unmap(dynamic, 0);
        context.Unmap(dynamic, 0);
        EXPECT_TRUE(device.HasMessage("is not mapped"));
    }
    { // Updates: only default usage, and a constant buffer only whole.
        const uint8_t bytes[16] = {};
        // The null box stands for the whole resource, so the size is in order and the dynamic
        // usage is what gets refused. Such a buffer is written through Map instead.
        context.UpdateSubresource(dynamic, 0, nullptr, bytes, 16, 0);
        EXPECT_TRUE(device.HasMessage("only resources of default usage"));
        // A device without constant-buffer ranges updates constant buffers only whole.
        HeadlessDeviceOptions options;
        // Capabilities are handed over when a device is made, so this needs a second device. The
        // box covers 8 of the 16 bytes, a partial update which this device must refuse.
        options.mCapabilities.mbConstantBufferRanges = false;
        HeadlessDevice wholeOnly(options);
        GpuBuffer constants = wholeOnly.CreateBuffer(Buffer(16, eGpuBind_ConstantBuffer), nullptr);
        GpuBox box{0, 0, 0, 8, 1, 1};
        wholeOnly.GetImmediateContext()->UpdateSubresource(constants, 0, &box, bytes, 8, 0);
        EXPECT_TRUE(wholeOnly.HasMessage("updated whole"));
        wholeOnly.Release(constants);
    }
}

TEST(HeadlessDevice, DrawsAreCheckedAgainstWhatIsBound) {
    // The blocks below build on each other's bindings, so their order matters: a binding refused
    // in one block is an empty slot in a later one.
    DrawFixture f;
    GpuContext& context = f.context;
    { // Nothing bound: no vertex shader.
        context.Draw(3, 0);
        EXPECT_TRUE(f.device.HasMessage("no vertex shader bound"));
    }
    f.BindBasics();
    { // A buffer bound where its bind flags do not allow: the binding is refused.
        const uint32_t stride = 12, offset = 0;
        GpuBuffer constants = f.device.CreateBuffer(Buffer(16, eGpuBind_ConstantBuffer), nullptr);
        // The refused binding leaves slot 0 empty. The layout block further down depends on that
        // when it expects the slot to be reported as empty.
        context.SetVertexBuffers(0, 1, &constants, &stride, &offset);
        EXPECT_TRUE(f.device.HasMessage("not made to bind as a vertex buffer"));
        f.device.Release(constants);
    }
    { // Index buffers take 16- or 32-bit indices only; indices must lie within the buffer.
        GpuBuffer indices = f.device.CreateBuffer(Buffer(12, eGpuBind_IndexBuffer), nullptr);
        // Refused for its format, so no index buffer is bound afterwards, and the draw that
        // follows is refused for that reason.
        context.SetIndexBuffer(indices, GpuFormat::eR8_UNorm, 0);
        EXPECT_TRUE(f.device.HasMessage("neither R16_UInt nor R32_UInt"));
        context.DrawIndexed(3, 0, 0);
        EXPECT_TRUE(f.device.HasMessage("indexed draw without an index buffer"));
        context.SetIndexBuffer(indices, GpuFormat::eR16_UInt, 0);
        // Six 16-bit indices fill the 12 bytes exactly, so this draw passes. Starting at index 1
        // the next one would end at 7, which is 14 bytes. The ranges in these messages give the
        // end as exclusive.
        context.DrawIndexed(6, 0, 0);  // 12 bytes
        context.DrawIndexed(6, 1, 0);
        EXPECT_TRUE(f.device.HasMessage("indices 1-7 beyond an index buffer of 12 bytes"));
        f.device.Release(indices);
    }
    { // Vertices beyond the buffer the layout reads.
        // A single three-float position of 12 bytes read from slot 0. Once this layout is set, the
        // draws are checked against the vertex buffer in that slot.
        GpuInputElement position{"POSITION", 0, GpuFormat::eRGB32_Float, 0, 0, false, 0};
        GpuInputLayout layout = f.device.CreateInputLayout(&position, 1, kBytecode, sizeof(kBytecode));
        context.SetInputLayout(layout);
        context.Draw(3, 0);
        EXPECT_TRUE(f.device.HasMessage("reads vertex buffer slot 0, which is empty"));
        const uint32_t stride = 12, offset = 0;
        context.SetVertexBuffers(0, 1, &f.vertices, &stride, &offset);
        context.Draw(4, 0);  // 48 bytes: fits
        // Vertices 1 to 5, end exclusive, need 5 * 12 = 60 bytes of the 48. The draw before it
        // ended at exactly 48 and passed.
        context.Draw(4, 1);
        EXPECT_TRUE(f.device.HasMessage("vertices 1-5 beyond vertex buffer slot 0 of 48 bytes"));
        f.device.Release(layout);
    }
    { // A texture read while it is the bound target.
        // `targetRead` shows the same texture that BindBasics bound as the target. Binding it is
        // accepted; the conflict is reported by the draw. The slot is emptied again afterwards.
        context.SetShaderViews(GpuShaderStage::ePixel, 0, 1, &f.targetRead);
        context.Draw(3, 0);
        EXPECT_TRUE(f.device.HasMessage("pixel view 0 reads a resource bound as a target"));
        const GpuShaderView none{};
        context.SetShaderViews(GpuShaderStage::ePixel, 0, 1, &none);
    }
    { // Dispatches need a compute shader and at most 65535 groups a side.
        context.Dispatch(1, 1, 1);
        EXPECT_TRUE(f.device.HasMessage("no compute shader bound"));
        // 65536 is one above the limit. No compute shader is bound here either, so the group count
        // has to be reported even when that is missing.
        context.Dispatch(65536, 1, 1);
        EXPECT_TRUE(f.device.HasMessage("65536 x 1 x 1 groups"));
    }
    // Nothing was presented, so the open frame still holds the whole test. That is also why its
    // count of refused calls can equal the total of the device.
    const GpuFrameRecord frame = f.device.GetCurrentFrame();
    // Refused draws and dispatches leave no record, so two entries remain.
    EXPECT_EQ(frame.mDraws.size(), 2u);  // DrawIndexed(6, 0) and Draw(4, 0)
    EXPECT_EQ(frame.mCalls[size_t(GpuCall::eRefused)], uint32_t(f.device.GetRefusedCount()));
}

// The hazard check looks only at slots below the highest one bound: over random bindings of
// two textures as targets and as views (any slot of any drawing stage, with ClearState between),
// a draw is refused exactly when a plain scan of every slot finds a view of a bound target.
TEST(HeadlessDevice, HazardsMatchAPlainScanOfEverySlot) {
    DrawFixture f;
    GpuContext& context = f.context;
    const uint32_t bind = eGpuBind_RenderTarget | eGpuBind_ShaderResource;
    // Index 0 is the texture of the fixture, which BindBasics binds as target; index 1 is a second
    // one of the same size. `targets` and `views` use the same index, so equal numbers mean the
    // same texture.
    GpuTexture textures[2] = {f.target, f.device.CreateTexture(Texture2D(4, 4, GpuFormat::eRGBA8_UNorm, bind), nullptr)};
    GpuTargetView targets[2] = {f.targetView, f.device.CreateTargetView(textures[1], nullptr)};
    GpuShaderView views[2] = {f.targetRead, f.device.CreateShaderView(textures[1], nullptr)};
    const GpuShaderStage stages[] = {GpuShaderStage::eVertex, GpuShaderStage::ePixel, GpuShaderStage::eGeometry};
    // The test's own model of the bindings, with one entry per stage and slot. It has to change
    // along with each binding call, or the scan below would judge a state the device is not in.
    int bound[3][kGpuMaxShaderViews];  // -1, or the texture a slot shows
    int target = 0;
    // Clears the device and the model together. BindBasics is needed after ClearState because a
    // draw without a vertex shader would be refused for a reason the model does not know.
    const auto reset = [&] {
        context.ClearState();
        f.BindBasics();  // target 0
        target = 0;
        for (auto& stage : bound)
            for (int& slot : stage)
                slot = -1;
    };
    reset();
    // A fixed seed makes each run take the same steps, so the step printed on failure can be
    // reached again.
    uint32_t random = 12345;
    const auto next = [&random](uint32_t n) {
        // A linear congruential step in wrapping 32-bit arithmetic. The low bits of such a
        // generator repeat after short periods, so the low 8 are dropped before the modulo.
        random = random * 1103515245u + 12345u;
        return (random >> 8) % n;
    };
    const int32_t refusedBefore = f.device.GetRefusedCount();
    int32_t refused = refusedBefore;
    for (int step = 0; step < 400; ++step) {
        // Of ten values one resets, one changes the target, five (2 to 6) bind or empty a view
        // slot and three (7 to 9) draw. Over 400 steps that is about 120 draws, with roughly two
        // view changes before each.
        const uint32_t action = next(10);
        if (action == 0) {
            reset();
        } else if (action == 1) {
            // Gives -1, 0 or 1, where -1 unbinds the target. A draw without a target must pass.
            target = int(next(3)) - 1;
            context.SetRenderTargets(target < 0 ? 0 : 1, target < 0 ? nullptr : &targets[target], {});
        } else if (action < 7) {
            // Half the time the slot is one of the first four, so slots are often overwritten or
            // emptied again; otherwise it can be any slot, which moves the highest bound one. The
            // declarators are evaluated from left to right, so the random sequence stays fixed.
            const uint32_t stage = next(3), slot = next(2) == 0 ? next(4) : next(uint32_t(kGpuMaxShaderViews));
            const int texture = int(next(3)) - 1;
            const GpuShaderView view = texture < 0 ? GpuShaderView{} : views[texture];
            context.SetShaderViews(stages[stage], slot, 1, &view);
            // -1 records an emptied slot. Emptying the highest slot is the telling case, since the
            // device then has to go on finding hazards in the slots below it.
            bound[stage][slot] = texture;
        } else {
            bool hazard = false;
            for (const auto& stage : bound)
                for (int slot : stage)
                    hazard = hazard || (target >= 0 && slot == target);
            context.Draw(3, 0);
            // One refusal per draw, however many slots show the target.
            refused += hazard ? 1 : 0;
            // The count runs on from step to step, so after one mismatch the later comparisons
            // would mean nothing; the assertion ends the walk there. It also proves that the
            // binding calls since the last draw were not refused.
            ASSERT_EQ(f.device.GetRefusedCount(), refused) << "step " << step;
        }
    }
    EXPECT_GT(refused - refusedBefore, 10);  // the walk meets hazards often enough to count
    context.ClearState();
    // Only the second texture and its views were made here; the handles at index 0 belong to the
    // fixture.
    for (GpuObjectId id : {GpuObjectId(views[1]), GpuObjectId(targets[1]), GpuObjectId(textures[1])})
        f.device.Release(id);
}

TEST(HeadlessDevice, RecordsPresentedFramesWithTheirBindings) {
    DrawFixture f;
    GpuContext& context = f.context;
    // Serves to end frames through Present. The draw itself goes to the fixture's own texture.
    GpuSwapChain* swapChain = f.device.CreateSwapChain({nullptr, 4, 4, GpuFormat::eRGBA8_UNorm, 2});
    ASSERT_NE(swapChain, nullptr);
    GpuSamplerState sampler = f.device.CreateSamplerState(GpuSamplerDesc{});
    GpuBuffer constants = f.device.CreateBuffer(Buffer(64, eGpuBind_ConstantBuffer), nullptr);
    GpuTexture texture = f.device.CreateTexture(Texture2D(2, 2, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource), nullptr);
    GpuShaderView textureView = f.device.CreateShaderView(texture, nullptr);
    GpuRasterizerState raster = f.device.CreateRasterizerState(GpuRasterizerDesc{});
    const float black[4] = {};
    context.ClearTarget(f.targetView, black);
    f.BindBasics();
    const GpuViewport viewport{0, 0, 4, 4, 0, 1};
    context.SetViewport(viewport);
    const GpuRect scissor{1, 1, 3, 2};
    context.SetScissorRect(scissor);
    context.SetScissorRect({3, 0, 1, 4});  // ends before it starts: refused, the first one stays
    EXPECT_TRUE(f.device.HasMessage("SetScissorRect: the rectangle ends before it starts"));
    // Slot 3 is bound with the slots below it empty. The record lists bound slots with their
    // numbers, so one entry with slot 3 is expected and not four entries.
    context.SetShaderViews(GpuShaderStage::ePixel, 3, 1, &textureView);
    context.SetSamplers(GpuShaderStage::ePixel, 0, 1, &sampler);
    context.SetConstantBuffers(GpuShaderStage::eVertex, 1, 1, &constants);
    context.SetRasterizerState(raster);
    const uint32_t stride = 12, offset = 0;
    context.SetVertexBuffers(0, 1, &f.vertices, &stride, &offset);
    // Vertices 1 to 4, end exclusive, reach exactly the end of the 48-byte buffer. The start of 1
    // differs from the default, so the record has to carry it.
    context.Draw(3, 1);
    context.SetShader(GpuShaderStage::ePixel, f.ps);  // counted though it changes nothing
    // Present closes the record of the frame and keeps its sync interval. The second one closes a
    // frame without calls, which must still appear in the list.
    EXPECT_EQ(swapChain->Present(1), GpuResult::eOk);
    EXPECT_EQ(swapChain->Present(0), GpuResult::eOk);  // an empty frame

    const std::vector<GpuFrameRecord> frames = f.device.GetFrames();
    ASSERT_EQ(frames.size(), 2u);
    // Refers into `frames`, the test's own vector, which has to stay unchanged while it is read.
    const GpuFrameRecord& frame = frames[0];
    EXPECT_EQ(frame.mNumber, 1u);
    EXPECT_EQ(frame.mSyncInterval, 1u);
    ASSERT_EQ(frame.mClears.size(), 1u);
    EXPECT_EQ(frame.mClears[0].mView, GpuObjectId(f.targetView));
    ASSERT_EQ(frame.mDraws.size(), 1u);
    const GpuDrawRecord& draw = frame.mDraws[0];
    EXPECT_EQ(draw.mKind, GpuDrawKind::eDraw);
    EXPECT_EQ(draw.mCount, 3u);
    EXPECT_EQ(draw.mStart, 1u);
    EXPECT_EQ(draw.mTopology, GpuTopology::eTriangleList);
    EXPECT_EQ(draw.mViewport, viewport);
    EXPECT_EQ(draw.mScissor, scissor);
    ASSERT_EQ(draw.mTargets.size(), 1u);
    EXPECT_EQ(draw.mTargets[0], f.targetView);
    EXPECT_EQ(draw.mRasterizer, raster);
    ASSERT_EQ(draw.mVertexBuffers.size(), 1u);
    EXPECT_EQ(draw.mVertexBuffers[0].mBuffer, f.vertices);
    EXPECT_EQ(draw.mVertexBuffers[0].mStride, 12u);
    const GpuStageBindings& pixel = draw.mStages[size_t(GpuShaderStage::ePixel)];
    EXPECT_EQ(pixel.mShader, f.ps);
    ASSERT_EQ(pixel.mShaderViews.size(), 1u);
    EXPECT_EQ(pixel.mShaderViews[0].mSlot, 3u);
    EXPECT_EQ(pixel.mShaderViews[0].mObject, GpuObjectId(textureView));
    ASSERT_EQ(pixel.mSamplers.size(), 1u);
    const GpuStageBindings& vertex = draw.mStages[size_t(GpuShaderStage::eVertex)];
    ASSERT_EQ(vertex.mConstantBuffers.size(), 1u);
    EXPECT_EQ(vertex.mConstantBuffers[0].mSlot, 1u);
    // Two calls from BindBasics and the repeated one before Present.
    EXPECT_EQ(frame.mCalls[size_t(GpuCall::eSetShader)], 3u);
    EXPECT_EQ(frame.mCalls[size_t(GpuCall::eDraw)], 1u);
    EXPECT_EQ(frames[1].mNumber, 2u);
    EXPECT_TRUE(frames[1].mDraws.empty());
    // The call counts start again from zero with each frame, though the bindings were left in
    // place.
    EXPECT_EQ(frames[1].mCalls[size_t(GpuCall::eDraw)], 0u);
    swapChain->Release();
}

// The program's device skips the per-draw snapshots: the same calls are checked, refused and
// counted alike, and only the recorded draws differ.
TEST(HeadlessDevice, WithoutDrawRecordsCallsAreCheckedAndCountedAlike) {
    HeadlessDeviceOptions options;
    options.mbRecordDraws = false;
    // Two fresh devices with the same calls in the same order give their objects the same numbers,
    // so the messages can be compared word for word at the end.
    HeadlessDevice plain;
    HeadlessDevice skipping(options);
    GpuFrameRecord frames[2];
    HeadlessDevice* devices[2] = {&plain, &skipping};
    for (int d = 0; d < 2; ++d) {
        HeadlessDevice& device = *devices[d];
        GpuContext& context = *device.GetImmediateContext();
        GpuSwapChain* chain = device.CreateSwapChain({nullptr, 4, 4, GpuFormat::eRGBA8_UNorm, 2});
        const GpuShader vs = device.CreateShader(GpuShaderStage::eVertex, kBytecode, sizeof(kBytecode));
        const GpuShader cs = device.CreateShader(GpuShaderStage::eCompute, kBytecode, sizeof(kBytecode));
        const GpuBuffer vertices = device.CreateBuffer(Buffer(48, eGpuBind_VertexBuffer), nullptr);
        const GpuBuffer arguments = device.CreateBuffer(Buffer(64, 0, GpuUsage::eDefault, 0, eGpuResource_IndirectArgs), nullptr);
        context.Draw(3, 0);  // refused: no vertex shader
        context.SetShader(GpuShaderStage::eVertex, vs);
        context.SetTopology(GpuTopology::eTriangleList);
        const uint32_t stride = 12, offset = 0;
        context.SetVertexBuffers(0, 1, &vertices, &stride, &offset);
        // The later draws go past the four vertices of the buffer, with the last one reading 4 to
        // 7. They still pass, because no input layout is bound that would read the slot.
        for (uint32_t i = 0; i < 5; ++i)
            context.Draw(3, i);
        context.DrawInstancedIndirect(arguments, 0);
        // Offset 60 leaves 4 of the 64 bytes, too few for the arguments of an instanced draw.
        context.DrawInstancedIndirect(arguments, 60);  // refused: beyond the buffer
        context.Dispatch(1, 1, 1);                      // refused: no compute shader
        context.SetShader(GpuShaderStage::eCompute, cs);
        context.Dispatch(2, 1, 1);
        context.DispatchIndirect(arguments, 0);
        EXPECT_EQ(chain->Present(0), GpuResult::eOk);
        // Taken after Present, when the frame is finished, and assigned to the outer array so that
        // both can be compared after the loop.
        frames[d] = device.GetLastFrame();
        EXPECT_EQ(device.GetRefusedCount(), 3) << d;
        context.ClearState();
        for (GpuObjectId id : {GpuObjectId(vs), GpuObjectId(cs), GpuObjectId(vertices), GpuObjectId(arguments)})
            device.Release(id);
        chain->Release();
    }
    EXPECT_EQ(plain.GetMessages(), skipping.GetMessages());
    EXPECT_EQ(frames[0].mCalls, frames[1].mCalls);
    // Dispatches and indirect calls are counted under eDraw too, refused ones are not: 5 + 1 + 2 =
    // 8.
    EXPECT_EQ(frames[0].mCalls[size_t(GpuCall::eDraw)], 8u);
    EXPECT_EQ(frames[0].mDraws.size(), 8u);  // five draws, one indirect, two dispatches
    EXPECT_TRUE(frames[1].mDraws.empty());
}

TEST(HeadlessDevice, EqualStateDescriptionsShareOneObject) {
    HeadlessDevice device;
    GpuRasterizerDesc desc;
    desc.mCull = GpuCullMode::eNone;
    GpuRasterizerState a = device.CreateRasterizerState(desc);
    GpuRasterizerState b = device.CreateRasterizerState(desc);
    desc.mCull = GpuCullMode::eFront;
    GpuRasterizerState c = device.CreateRasterizerState(desc);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The second creation returned the same handle and added a reference. Each creation therefore
    // needs its own release: three releases below for two objects.
    EXPECT_EQ(device.GetRefCount(a), 2);
    device.Release(a);
    device.Release(b);
    device.Release(c);
    EXPECT_EQ(device.GetLiveObjectCount(), 0);
}

TEST(HeadlessDevice, FencesCompleteAsTheTestSays) {
    HeadlessDevice device;
    GpuContext& context = *device.GetImmediateContext();
    GpuSwapChain* swapChain = device.CreateSwapChain({nullptr, 8, 8, GpuFormat::eRGBA8_UNorm, 2});
    GpuFence fence = device.CreateFence(0);
    { // At once.
        // The device has had no fence mode set yet, so a signal completes as soon as it is made.
        context.Signal(fence, 1);
        EXPECT_EQ(device.GetFenceCompletedValue(fence), 1u);
    }
    { // Two frames behind.
        // A value completes with the second Present after its signal. Value 2 is signalled before
        // the first Present and completes at the second; value 3 comes after the first and
        // completes at the third. In between the fence stays at 1.
        device.SetFenceMode(HeadlessFenceMode::eLagFrames, 2);
        context.Signal(fence, 2);
        EXPECT_EQ(device.GetFenceCompletedValue(fence), 1u);
        swapChain->Present(1);
        context.Signal(fence, 3);
        EXPECT_EQ(device.GetFenceCompletedValue(fence), 1u);
        swapChain->Present(1);
        EXPECT_EQ(device.GetFenceCompletedValue(fence), 2u);
        swapChain->Present(1);
        EXPECT_EQ(device.GetFenceCompletedValue(fence), 3u);
    }
    { // By hand.
        // Presents no longer move the fence, so it stays at 3 with 4 and 5 pending. CompleteFence
        // stops at the value given, and CompleteAllFences brings it to the last one signalled.
        device.SetFenceMode(HeadlessFenceMode::eManual);
        context.Signal(fence, 4);
        context.Signal(fence, 5);
        swapChain->Present(1);
        EXPECT_EQ(device.GetFenceCompletedValue(fence), 3u);
        device.CompleteFence(fence, 4);
        EXPECT_EQ(device.GetFenceCompletedValue(fence), 4u);
        device.CompleteAllFences();
        EXPECT_EQ(device.GetFenceCompletedValue(fence), 5u);
    }
    device.Release(fence);
    swapChain->Release();
    EXPECT_EQ(device.GetLiveObjectCount(), 0);
}

TEST(HeadlessDevice, InjectedFaults) {
    HeadlessDevice device;
    GpuContext& context = *device.GetImmediateContext();
    { // The second creation from now fails; the others succeed.
        // Counts creations from this call on, starting at 1, and strikes once: the third buffer is
        // made as usual. The failed one gives an empty handle, so there is nothing of it to
        // release.
        device.FailNthCreation(2);
        GpuBuffer first = device.CreateBuffer(Buffer(16, eGpuBind_VertexBuffer), nullptr);
        GpuBuffer second = device.CreateBuffer(Buffer(16, eGpuBind_VertexBuffer), nullptr);
        GpuBuffer third = device.CreateBuffer(Buffer(16, eGpuBind_VertexBuffer), nullptr);
        EXPECT_TRUE(first);
        EXPECT_FALSE(second);
        EXPECT_TRUE(third);
        EXPECT_TRUE(device.HasMessage("out of memory making a buffer (injected)"));
        device.Release(first);
        device.Release(third);
    }
    { // A map fails.
        GpuBuffer dynamic = device.CreateBuffer(Buffer(16, eGpuBind_VertexBuffer, GpuUsage::eDynamic, eGpuCpu_Write), nullptr);
        device.FailNextMaps(1);
        GpuMapped mapped;
        // The injected failure leaves the buffer unmapped. Otherwise the same call right after it
        // would be refused as mapped already.
        EXPECT_EQ(context.Map(dynamic, 0, GpuMapMode::eWriteDiscard, &mapped), GpuResult::eOutOfMemory);
        EXPECT_EQ(mapped.mpData, nullptr);
        EXPECT_EQ(context.Map(dynamic, 0, GpuMapMode::eWriteDiscard, &mapped), GpuResult::eOk);
        context.Unmap(dynamic, 0);
        device.Release(dynamic);
    }
    { // A swap chain whose creation fails, then a present that reports a removed device.
        // 1 means the very next creation, and swap chains count as creations too. A failure comes
        // back as null, and the same description succeeds on the next line.
        device.FailNthCreation(1);
        EXPECT_EQ(device.CreateSwapChain({nullptr, 8, 8, GpuFormat::eRGBA8_UNorm, 2}), nullptr);
        GpuSwapChain* swapChain = device.CreateSwapChain({nullptr, 8, 8, GpuFormat::eRGBA8_UNorm, 2});
        ASSERT_NE(swapChain, nullptr);
        device.FailNextPresent(GpuResult::eDeviceRemoved);
        // The fault is armed for one Present, but the removal it reports lasts: the status keeps
        // it, the next Present returns it again and no fence can be made.
        EXPECT_EQ(swapChain->Present(1), GpuResult::eDeviceRemoved);
        EXPECT_EQ(device.GetStatus(), GpuResult::eDeviceRemoved);
        EXPECT_EQ(swapChain->Present(1), GpuResult::eDeviceRemoved);
        EXPECT_FALSE(device.CreateFence(0));
        swapChain->Release();  // releasing still works
    }
    EXPECT_EQ(device.GetLiveObjectCount(), 0);
}

TEST(HeadlessDevice, SwapChainResizeWaitsForBackBufferReferences) {
    HeadlessDevice device;
    GpuSwapChain* swapChain = device.CreateSwapChain({nullptr, 640, 480, GpuFormat::eRGBA8_UNorm, 2});
    ASSERT_NE(swapChain, nullptr);
    // Hands the caller a reference of its own. Until that is released the chain cannot replace its
    // buffers, so the resize below is refused.
    GpuTexture backBuffer = swapChain->GetBackBuffer();
    GpuTextureDesc desc;
    ASSERT_TRUE(device.GetTextureDesc(backBuffer, &desc));
    EXPECT_EQ(desc.mWidth, 640u);
    EXPECT_EQ(swapChain->ResizeBuffers(800, 600), GpuResult::eInvalidCall);
    EXPECT_TRUE(device.HasMessage("back buffer is still referenced"));
    device.Release(backBuffer);
    EXPECT_EQ(swapChain->ResizeBuffers(800, 0), GpuResult::eOk);  // 0 keeps the height
    // Fetched anew, since the old handle was released and the resize may have put another texture
    // in its place. The width is now 800 and the height still 480.
    backBuffer = swapChain->GetBackBuffer();
    ASSERT_TRUE(device.GetTextureDesc(backBuffer, &desc));
    EXPECT_EQ(desc.mWidth, 800u);
    EXPECT_EQ(desc.mHeight, 480u);
    device.Release(backBuffer);
    { // Sizes and formats a swap chain cannot have.
        // A size of 0 means "keep" when resizing, but a new chain has nothing to keep, so creation
        // refuses it. A depth format is refused as well.
        EXPECT_EQ(device.CreateSwapChain({nullptr, 0, 480, GpuFormat::eRGBA8_UNorm, 2}), nullptr);
        EXPECT_EQ(device.CreateSwapChain({nullptr, 64, 64, GpuFormat::eD32_Float, 2}), nullptr);
    }
    swapChain->Release();
    EXPECT_EQ(device.GetLiveObjectCount(), 0);
}

TEST(GpuFormat, SizesAndViewFamilies) {
    // Uncompressed rows are width times texel size: 7 * 4 = 28.
    EXPECT_EQ(GetGpuRowPitch(GpuFormat::eRGBA8_UNorm, 7), 28u);
    EXPECT_EQ(GetGpuRowPitch(GpuFormat::eBC1_UNorm, 7), 16u);  // two 4x4 blocks of 8 bytes
    // Compressed formats count rows of 4 x 4 blocks, rounded up: 5 texel rows need two.
    EXPECT_EQ(GetGpuRowCount(GpuFormat::eBC3_UNorm, 5), 2u);
    EXPECT_EQ(GetGpuFullMipCount(256, 256, 1), 9u);
    // The longest side decides, halved and rounded down to 1: 300, 150, 75, 37, 18, 9, 4, 2, 1
    // makes nine levels. The short side just stays at 1.
    EXPECT_EQ(GetGpuFullMipCount(1, 300, 1), 9u);
    // A typeless texture can be viewed in the formats of its own family, here as depth with
    // stencil or as the stencil part alone. A typed one takes its own format and not even the sRGB
    // variant.
    EXPECT_TRUE(IsGpuViewFormatCompatible(GpuFormat::eR24G8_Typeless, GpuFormat::eD24_UNorm_S8_UInt));
    EXPECT_TRUE(IsGpuViewFormatCompatible(GpuFormat::eR24G8_Typeless, GpuFormat::eX24_Typeless_G8_UInt));
    EXPECT_TRUE(IsGpuViewFormatCompatible(GpuFormat::eRGBA8_UNorm, GpuFormat::eRGBA8_UNorm));
    EXPECT_FALSE(IsGpuViewFormatCompatible(GpuFormat::eRGBA8_UNorm, GpuFormat::eRGBA8_UNorm_sRGB));  // not typeless
    EXPECT_FALSE(IsGpuViewFormatCompatible(GpuFormat::eRGBA8_Typeless, GpuFormat::eBGRA8_UNorm));
    // Equal formats are not enough here: eUnknown does not go with itself.
    EXPECT_FALSE(IsGpuViewFormatCompatible(GpuFormat::eUnknown, GpuFormat::eUnknown));
}

TEST(HeadlessDevice, ConstantBufferRangesNeedTheCapability) {
    {
        HeadlessDevice device;
        GpuContext& context = *device.GetImmediateContext();
        GpuBuffer constants = device.CreateBuffer(Buffer(4096, eGpuBind_ConstantBuffer), nullptr);
        // The range is read back through the device, so slot, first and count are each checked.
        // The next binding starts at 8 and is refused, which sets the refused count to 1.
        context.SetConstantBufferRange(GpuShaderStage::ePixel, 2, constants, 32, 16);
        uint32_t first = 0, count = 0;
        EXPECT_EQ(device.GetBoundConstantBuffer(GpuShaderStage::ePixel, 2, &first, &count), constants);
        EXPECT_EQ(first, 32u);
        EXPECT_EQ(count, 16u);
        context.SetConstantBufferRange(GpuShaderStage::ePixel, 2, constants, 8, 16);  // not a multiple of 16
        EXPECT_EQ(device.GetRefusedCount(), 1);
        // Part of a constant buffer may be updated through a box.
        const uint8_t bytes[16] = {9, 9, 9, 9};
        // Left and right select bytes 16 to 31; the other fields keep their defaults. Both pitches
        // passed are 0, as a buffer range is a single row. Byte 16 then holds the first source
        // byte, 9.
        GpuBox box;
        box.mLeft = 16;
        box.mRight = 32;
        context.UpdateSubresource(constants, 0, &box, bytes, 0, 0);
        EXPECT_EQ(device.ReadSubresource(constants, 0)[16], 9);
        // Still 1, the misaligned range from before, so the partial update was accepted.
        EXPECT_EQ(device.GetRefusedCount(), 1);
        EXPECT_TRUE(device.SupportsTypedUnorderedAccess(GpuFormat::eRGBA8_UNorm));
        EXPECT_FALSE(device.SupportsTypedUnorderedAccess(GpuFormat::eBC1_UNorm));
        EXPECT_FALSE(device.SupportsTypedUnorderedAccess(GpuFormat::eRGBA8_Typeless));
        context.ClearState();
        device.Release(constants);
    }
    HeadlessDeviceOptions options;
    options.mCapabilities.mbConstantBufferRanges = false;
    HeadlessDevice device(options);
    GpuBuffer constants = device.CreateBuffer(Buffer(256, eGpuBind_ConstantBuffer), nullptr);
    // The range starts at 0 and has the same count as the accepted one above, so the missing
    // capability is what makes this device refuse it.
    device.GetImmediateContext()->SetConstantBufferRange(GpuShaderStage::eVertex, 0, constants, 0, 16);
    EXPECT_TRUE(device.HasMessage("binds no constant-buffer ranges"));
    device.Release(constants);
}
