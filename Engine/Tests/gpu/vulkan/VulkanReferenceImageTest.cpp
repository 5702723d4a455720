// Frames drawn by the Vulkan device on lavapipe, compared with the reference images in
// Engine/Tests/render/reference/ (128x72). scripts/update-reference-images.sh rewrites them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/DxbcTestWriter.h"
#include "gpu/GpuFormat.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "support/images/ImageComparison.h"

namespace {

// Draws small scenes through the GPU interface into an offscreen swap chain, one test for each
// area: fixed-function state, texture formats, sRGB views, constants, compute, indirect calls,
// multisampling, geometry shaders, depth comparison and Direct3D bytecode. The fixture opens the
// device and binds the back buffer before a test body runs; its helpers create objects and
// register them for release afterwards. A test binds state, draws, and gives a reference name, at
// which the frame is presented, read back and compared. Bindings stay on the immediate context
// from draw to draw, so the order of steps matters. The message log is a second check: a logged
// refusal fails a test even if its image matches.
constexpr uint32_t kFrameWidth = 128;
// Both sizes are multiples of 8, which the compute tests need: they dispatch width / 8 by height /
// 8 groups, here 16 x 9, and integer division would drop a remainder.
constexpr uint32_t kFrameHeight = 72;

// Seven tightly packed floats, 28 bytes. The input layouts for this vertex name the colour's
// offset as 12, so moving or adding a field means changing those layouts too.
struct ColoredVertex {
    float mPosition[3];
    float mColor[4];
};

}  // namespace

// The fixture lives outside the anonymous namespace: the tests derive from it.
class VulkanReferenceImages : public ::testing::Test {
protected:
    // Opens the device and leaves the context ready to draw: back buffer bound without a depth
    // view, viewport covering the frame. Shaders, input layout and topology are left to the test.
    void SetUp() override {
        std::string why;
        OffscreenVulkanFrame frame;
        const bool opened = OpenOffscreenVulkanFrame(kFrameWidth, kFrameHeight, &mLog, &frame, &why);
        // The device and swap chain go into the members before the assertion, because a failed
        // ASSERT returns from here and GoogleTest still runs TearDown, which releases whatever was
        // opened.
        mpDevice = std::move(frame.mpDevice);
        mpSwapChain = frame.mpSwapChain;
        ASSERT_TRUE(opened) << why;
        mBackBuffer = frame.mBackBuffer;
        mTarget = frame.mTarget;
        mpContext = mpDevice->GetImmediateContext();
        mpContext->SetRenderTargets(1, &mTarget, {});
        GpuViewport viewport;
        viewport.mWidth = float(kFrameWidth);
        viewport.mHeight = float(kFrameHeight);
        mpContext->SetViewport(viewport);
    }

    // Undoes SetUp and the test in a fixed order: bindings, kept objects, back buffer view, back
    // buffer, swap chain. The device goes last, when the fixture's members are destroyed.
    void TearDown() override {
        // Opening can fail before there is a device; then mpContext is null as well and there is
        // nothing to release.
        if (mpDevice == nullptr)
            return;
        // Drops the context's bindings first, so that the objects released below are no longer
        // bound.
        mpContext->ClearState();
        for (GpuObjectId object : mObjects)
            mpDevice->Release(object);
        mpDevice->Release(mTarget);
        mpDevice->Release(mBackBuffer);
        if (mpSwapChain != nullptr)
            mpSwapChain->Release();
        // Catches calls the device turned down without the image showing it. GoogleTest evaluates
        // the streamed message on failure alone, so front() is not reached when the log is empty.
        EXPECT_FALSE(mLog.Contains("refused")) << mLog.mLines.front();
    }

    template <class T>
    T Keep(T object) {
        EXPECT_TRUE(bool(object));
        mObjects.push_back(object);
        return object;
    }

    // The name carries its stage suffix, such as "colored.vs", and must agree with the stage
    // passed in. The bytes live until this returns, so creation is the one moment the device can
    // read them from here.
    GpuShader Shader(GpuShaderStage stage, const std::string& name) {
        const std::vector<uint8_t> code = LoadTestShader(name);
        return Keep(mpDevice->CreateShader(stage, code.data(), code.size()));
    }

    // Binds `<name>.vs`, `<name>.ps` and an input layout of the elements.
    void UseShaders(const std::string& name, const std::vector<GpuInputElement>& elements) {
        mpContext->SetShader(GpuShaderStage::eVertex, Shader(GpuShaderStage::eVertex, name + ".vs"));
        mpContext->SetShader(GpuShaderStage::ePixel, Shader(GpuShaderStage::ePixel, name + ".ps"));
        // The vertex shader's bytes are loaded a second time because the input layout is created
        // against them: the elements are matched to that shader's inputs.
        const std::vector<uint8_t> vs = LoadTestShader(name + ".vs");
        mpContext->SetInputLayout(
            Keep(mpDevice->CreateInputLayout(elements.data(), uint32_t(elements.size()), vs.data(), vs.size())));
        // Tests that draw other primitives must set their topology after this call. The geometry
        // stage, blending, depth and rasterizer states are not touched here.
        mpContext->SetTopology(GpuTopology::eTriangleList);
    }

    // Layout for ColoredVertex in slot 0: three position floats at byte 0, then four colour floats
    // at byte 3 * 4 = 12.
    void UseColoredShaders() {
        UseShaders("colored", {{"POSITION", 0, GpuFormat::eRGB32_Float, 0, 0},
                               {"COLOR", 0, GpuFormat::eRGBA32_Float, 0, 12}});
    }

    // An immutable buffer takes its contents at creation and cannot be written later, so data must
    // hold the full byte count. New geometry means a new buffer, kept until TearDown.
    GpuBuffer VertexBuffer(const void* data, uint32_t bytes) {
        GpuBufferDesc desc;
        desc.mByteWidth = bytes;
        desc.mUsage = GpuUsage::eImmutable;
        desc.mBindFlags = eGpuBind_VertexBuffer;
        return Keep(mpDevice->CreateBuffer(desc, data));
    }

    // Draws with whatever shaders, topology and states are bound, so the same call serves
    // triangles and points. Six vertices make a 6 * 28 = 168 byte buffer; it replaces slot 0 and
    // stays bound after the draw.
    void DrawColored(const std::vector<ColoredVertex>& vertices) {
        const GpuBuffer buffer = VertexBuffer(vertices.data(), uint32_t(vertices.size() * sizeof(ColoredVertex)));
        const uint32_t stride = sizeof(ColoredVertex), offset = 0;
        mpContext->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
        mpContext->Draw(uint32_t(vertices.size()), 0);
    }

    // Ends a frame: present, read the back buffer back, compare. A failed ASSERT leaves this
    // helper and not the test that called it, so statements after the call still run. It may be
    // called more than once in a test, as ComparisonSampler does for its three formats.
    void ExpectFrame(const char* name) {
        ASSERT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
        const RgbaImage image = ReadBackTexture(*mpDevice, mBackBuffer);
        ASSERT_EQ(image.mWidth, kFrameWidth);
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, name, PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    // A depth-stencil target of the frame's size, bound with the back buffer and cleared.
    void UseDepthTarget() {
        GpuTextureDesc desc;
        desc.mWidth = kFrameWidth;
        desc.mHeight = kFrameHeight;
        desc.mFormat = GpuFormat::eD24_UNorm_S8_UInt;
        desc.mBindFlags = eGpuBind_DepthStencil;
        const GpuTexture depth = Keep(mpDevice->CreateTexture(desc, nullptr));
        const GpuDepthView view = Keep(mpDevice->CreateDepthView(depth, nullptr));
        mpContext->SetRenderTargets(1, &mTarget, view);
        mpContext->ClearDepth(view, eGpuClear_Depth | eGpuClear_Stencil, 1.0f, 0);
    }

    // Each of these three creates a new state object, even for a description used before, and
    // keeps it until TearDown. Binding is left to the caller.
    GpuDepthStencilState DepthState(const GpuDepthStencilDesc& desc) { return Keep(mpDevice->CreateDepthStencilState(desc)); }
    GpuBlendState BlendState(const GpuBlendDesc& desc) { return Keep(mpDevice->CreateBlendState(desc)); }
    GpuRasterizerState RasterizerState(const GpuRasterizerDesc& desc) { return Keep(mpDevice->CreateRasterizerState(desc)); }

    // Filled by the device through the pointer given in SetUp. Declared before mpDevice so that it
    // is destroyed after it, members being destroyed in reverse order.
    GpuMessageLog mLog;
    std::unique_ptr<GpuDevice> mpDevice;
    // Not owned by a smart pointer: TearDown calls its Release while the device still exists.
    GpuSwapChain* mpSwapChain = nullptr;
    GpuTexture mBackBuffer;
    GpuTargetView mTarget;
    GpuContext* mpContext = nullptr;
    // Objects passed through Keep, in order of creation, which is also the order TearDown releases
    // them in. The back buffer and its view are held apart and released after these.
    std::vector<GpuObjectId> mObjects;
};

namespace {

constexpr float kRed[4] = {1, 0, 0, 1}, kGreen[4] = {0, 1, 0, 1}, kBlue[4] = {0, 0, 1, 1}, kWhite[4] = {1, 1, 1, 1},
                kYellow[4] = {1, 1, 0, 1}, kHalfRed[4] = {1, 0, 0, 0.5f};

// A quad of two triangles, clockwise on screen, at depth z.
std::vector<ColoredVertex> Quad(float left, float top, float right, float bottom, float z, const float color[4]) {
    auto v = [&](float x, float y) {
        return ColoredVertex{{x, y, z}, {color[0], color[1], color[2], color[3]}};
    };
    return {v(left, top), v(right, top), v(left, bottom), v(left, bottom), v(right, top), v(right, bottom)};
}

}  // namespace

TEST_F(VulkanReferenceImages, Triangle) {
    const float background[4] = {0.1f, 0.2f, 0.4f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    UseColoredShaders();
    // Top, bottom right, bottom left: clockwise, so the default culling keeps it. The three vertex
    // colours also make the image show interpolation across the face. DirectXBytecodeTriangle
    // draws the same vertices over the same background.
    DrawColored({{{0.0f, 0.8f, 0.5f}, {1, 0, 0, 1}}, {{0.7f, -0.6f, 0.5f}, {0, 1, 0, 1}}, {{-0.7f, -0.6f, 0.5f}, {0, 0, 1, 1}}});
    ExpectFrame("vk-triangle");
}

// Four panels, left to right: depth (a nearer quad wins over a farther one drawn before and
// after it), blending (alpha over white, additive), stencil (a mask written without colour,
// then drawn inside and outside), culling (back faces culled, then front faces); across the
// bottom a quad over the whole frame that the scissor rectangle cuts to a strip.
TEST_F(VulkanReferenceImages, States) {
    const float background[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    UseDepthTarget();
    UseColoredShaders();

    GpuDepthStencilDesc depthTest;  // less, writing depth
    mpContext->SetDepthStencilState(DepthState(depthTest), 0);
    // Red fills the panel at 0.6. Green at 0.3 is nearer and replaces it from y 0.2 up; blue at
    // 0.8 fails against both depths, 0.3 above y 0.2 and 0.6 below, so blue in the image means the
    // test or the depth writes went wrong.
    DrawColored(Quad(-1.0f, 0.9f, -0.55f, -0.9f, 0.6f, kRed));
    DrawColored(Quad(-1.0f, 0.9f, -0.55f, 0.2f, 0.3f, kGreen));
    DrawColored(Quad(-1.0f, 0.5f, -0.55f, -0.5f, 0.8f, kBlue));  // behind both: hidden

    GpuDepthStencilDesc noDepth;
    // The remaining panels draw over each other at one depth, 0.5, where a less test would reject
    // the second layer. This description is also the base for the stencil states below.
    noDepth.mbDepthEnable = false;
    mpContext->SetDepthStencilState(DepthState(noDepth), 0);
    DrawColored(Quad(-0.5f, 0.0f, -0.05f, -0.9f, 0.5f, kWhite));
    GpuBlendDesc alpha;
    // Over white, half red gives 0.5 * (1, 0, 0) + 0.5 * (1, 1, 1) = (1, 0.5, 0.5), a pink. The
    // alpha channel has factors of its own, one and zero, and so takes the source's 0.5 unchanged.
    // 0xF writes the four channels.
    alpha.mTargets[0] = {true, GpuBlend::eSrcAlpha, GpuBlend::eInvSrcAlpha, GpuBlendOp::eAdd, GpuBlend::eOne, GpuBlend::eZero,
                         GpuBlendOp::eAdd, 0xF};
    mpContext->SetBlendState(BlendState(alpha), nullptr, 0xFFFFFFFF);
    DrawColored(Quad(-0.5f, 0.0f, -0.05f, -0.9f, 0.5f, kHalfRed));
    GpuBlendDesc additive;
    additive.mTargets[0] = {true, GpuBlend::eOne, GpuBlend::eOne, GpuBlendOp::eAdd, GpuBlend::eOne, GpuBlend::eOne,
                            GpuBlendOp::eAdd, 0xF};
    mpContext->SetBlendState(BlendState(additive), nullptr, 0xFFFFFFFF);
    // Added to the 0.2 grey background, red leaves green and blue at 0.2; the smaller blue quad
    // then raises blue over its own area, which shows both layers in one picture.
    DrawColored(Quad(-0.5f, 0.9f, -0.05f, 0.1f, 0.5f, kRed));   // grey + red
    DrawColored(Quad(-0.4f, 0.8f, -0.15f, 0.2f, 0.5f, kBlue));  // grey + red + blue
    // Back to default blending, or the stencil panel's quads would be added to the background.
    mpContext->SetBlendState({}, nullptr, 0xFFFFFFFF);

    GpuDepthStencilDesc writeMask = noDepth;
    writeMask.mbStencilEnable = true;
    // Front and back faces get the same operation, so the mask does not depend on winding. Replace
    // stores the reference value, the 1 passed with the state two statements below, over the
    // cleared 0.
    writeMask.mFront.mPass = writeMask.mBack.mPass = GpuStencilOp::eReplace;
    GpuBlendDesc noColor;
    // With no channel written, the white quad marks the stencil and leaves the colours alone;
    // white in this panel would show the mask being ignored.
    noColor.mTargets[0].mWriteMask = 0;
    mpContext->SetDepthStencilState(DepthState(writeMask), 1);
    mpContext->SetBlendState(BlendState(noColor), nullptr, 0xFFFFFFFF);
    DrawColored(Quad(0.1f, 0.5f, 0.4f, -0.5f, 0.5f, kWhite));
    // Colour writes must come back before the next two quads, which reuse the stencil marks and
    // have to be visible.
    mpContext->SetBlendState({}, nullptr, 0xFFFFFFFF);
    GpuDepthStencilDesc inside = noDepth;
    inside.mbStencilEnable = true;
    // Both quads cover the whole panel and compare with reference 1. Equal passes where the mask
    // quad wrote 1, so blue fills x 0.1 to 0.4, y -0.5 to 0.5; not equal passes on the cleared 0
    // around it, so yellow frames the blue. The first draw has to leave the stencil values as they
    // are for the second to fit.
    inside.mFront.mFunc = inside.mBack.mFunc = GpuCompare::eEqual;
    mpContext->SetDepthStencilState(DepthState(inside), 1);
    DrawColored(Quad(0.0f, 0.9f, 0.45f, -0.9f, 0.5f, kBlue));
    GpuDepthStencilDesc outside = inside;
    outside.mFront.mFunc = outside.mBack.mFunc = GpuCompare::eNotEqual;
    mpContext->SetDepthStencilState(DepthState(outside), 1);
    DrawColored(Quad(0.0f, 0.9f, 0.45f, -0.9f, 0.5f, kYellow));

    mpContext->SetDepthStencilState(DepthState(noDepth), 0);
    DrawColored(Quad(0.5f, 0.9f, 0.95f, 0.1f, 0.5f, kWhite));               // clockwise: drawn
    // Left top, left bottom, right middle: the opposite winding to Quad. Under the default culling
    // it vanishes; red on the white quad would mean faces are judged the wrong way round.
    DrawColored({{{0.5f, 0.8f, 0.5f}, {1, 0, 0, 1}}, {{0.5f, 0.2f, 0.5f}, {1, 0, 0, 1}},
                 {{0.95f, 0.5f, 0.5f}, {1, 0, 0, 1}}});                        // counter-clockwise: culled
    GpuRasterizerDesc cullFront;
    cullFront.mCull = GpuCullMode::eFront;
    mpContext->SetRasterizerState(RasterizerState(cullFront));
    DrawColored({{{0.5f, -0.1f, 0.5f}, {1, 0, 1, 1}}, {{0.5f, -0.9f, 0.5f}, {1, 0, 1, 1}},
                 {{0.95f, -0.5f, 0.5f}, {1, 0, 1, 1}}});                       // counter-clockwise: drawn
    // Drawn after the magenta triangle and over its whole area, so if front faces were not culled
    // green would hide it.
    DrawColored(Quad(0.5f, -0.1f, 0.95f, -0.9f, 0.5f, kGreen));              // clockwise: culled

    // A new description, so culling returns to the default and the clockwise cyan quad is drawn
    // again.
    GpuRasterizerDesc scissored;
    scissored.mbScissor = true;
    mpContext->SetRasterizerState(RasterizerState(scissored));
    // Left, top, right, bottom in pixels counted from the top left, the last two exclusive: a
    // strip 120 - 8 = 112 pixels wide and 70 - 67 = 3 high. It crosses the lower ends of the
    // panels, which reach y -0.9, about row 68.
    mpContext->SetScissorRect({8, 67, 120, 70});
    const float cyan[4] = {0, 1, 1, 1};
    DrawColored(Quad(-1.0f, 1.0f, 1.0f, -1.0f, 0.5f, cyan));
    ExpectFrame("vk-states");
}

namespace {

// Four floats, 16 bytes, with texture coordinates at byte 8, as the "textured" layouts state.
// There is no depth, so these quads are drawn without a depth target.
struct TexturedVertex {
    float mPosition[2];
    float mUv[2];
};

// A 4x4 texture of one format, in four 2x2 quadrants (mostly red, green, blue and a fourth
// colour or alpha), as bytes of that format.
struct FormatSample {
    GpuFormat mFormat;
    std::vector<uint8_t> mBytes;
    // Bytes from one row to the next as stored. For a 4x4 texture that is 4 texels * texel size
    // (16, 8 or 4); for block formats a row is a row of blocks, here a single one of 8 or 16
    // bytes.
    uint32_t mRowPitch;
};

// Lays out the rows from the top: tl tl tr tr twice, then bl bl br br twice. A texel may have any
// number of bytes, but the four must have the same number, or the rows would no longer fit the row
// pitch.
std::vector<uint8_t> QuadrantTexels(const std::vector<uint8_t>& tl, const std::vector<uint8_t>& tr,
                                    const std::vector<uint8_t>& bl, const std::vector<uint8_t>& br) {
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const std::vector<uint8_t>& texel = y < 2 ? (x < 2 ? tl : tr) : (x < 2 ? bl : br);
            bytes.insert(bytes.end(), texel.begin(), texel.end());
        }
    return bytes;
}

std::vector<uint8_t> Packed16(uint16_t tl, uint16_t tr, uint16_t bl, uint16_t br) {
    // Low byte first, as the 16-bit formats are stored: 0xF800 becomes 00, F8. Splitting by shifts
    // makes the result independent of the host's byte order.
    auto le = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v & 0xFF), uint8_t(v >> 8)}; };
    return QuadrantTexels(le(tl), le(tr), le(bl), le(br));
}

// BC1's colour block: red and blue end points, quadrants indexing red, 2/3 red, 1/3 red, blue.
std::vector<uint8_t> Bc1Block() { return {0x00, 0xF8, 0x1F, 0x00, 0xA0, 0xA0, 0x5F, 0x5F}; }

// BC3: an alpha block (255 and 0, quadrants 255, 0, 3/7 of 255, 255) before the colour block.
std::vector<uint8_t> Bc3Block() {
    uint64_t indices = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t x = i % 4, y = i / 4;
        const uint64_t index = y < 2 ? (x < 2 ? 0 : 1) : (x < 2 ? 4 : 0);
        // Texel i takes three bits from bit 3i, texel 0 lowest. The top row's indices 0, 0, 1, 1
        // set bits 6 and 9, which is 0x240. The last texel starts at bit 45, so the index has to
        // be 64 bits wide before it is shifted.
        indices |= index << (3 * i);
    }
    // The first end point being greater than the second selects BC3's mode of eight interpolated
    // alpha values; swapped, the same indices would mean other values.
    std::vector<uint8_t> block{255, 0};
    // 16 texels * 3 bits = 48 bits, hence six bytes, lowest first: 0x240 gives 40, 02. With the
    // two end points this makes the 8 byte alpha block, and 16 bytes once the colour block
    // follows.
    for (int b = 0; b < 6; ++b)
        block.push_back(uint8_t(indices >> (8 * b)));
    const std::vector<uint8_t> color = Bc1Block();
    block.insert(block.end(), color.begin(), color.end());
    return block;
}

// The order of entries is the order of columns in the reference image. Columns are 0.25 apart over
// a width of 2, so eight fill the frame; a ninth would start at x 1.02, outside it.
std::vector<FormatSample> FormatSamples() {
    return {
        {GpuFormat::eRGBA8_UNorm, QuadrantTexels({255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}), 16},
        {GpuFormat::eBGRA8_UNorm, QuadrantTexels({0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 255, 255, 255}), 16},
        {GpuFormat::eB5G6R5_UNorm, Packed16(0xF800, 0x07E0, 0x001F, 0xFFE0), 8},
        {GpuFormat::eB5G5R5A1_UNorm, Packed16(0xFC00, 0x83E0, 0x801F, 0x7FFF), 8},
        {GpuFormat::eB4G4R4A4_UNorm, Packed16(0xFF00, 0xF0F0, 0xF00F, 0x8FFF), 8},
        {GpuFormat::eA8_UNorm, QuadrantTexels({255}, {170}, {85}, {0}), 4},
        {GpuFormat::eBC1_UNorm, Bc1Block(), 8},
        {GpuFormat::eBC3_UNorm, Bc3Block(), 16},
    };
}

}  // namespace

// Columns: RGBA8, BGRA8, 565, 5551, 4444, A8, BC1, BC3. Rows: wrap with point and linear
// filtering, clamp with point and linear. Each quad shows texture coordinates -0.5 to 1.5.
TEST_F(VulkanReferenceImages, TextureFormats) {
    const float background[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    UseShaders("textured", {{"POSITION", 0, GpuFormat::eRG32_Float, 0, 0}, {"TEXCOORD", 0, GpuFormat::eRG32_Float, 0, 8}});
    GpuSamplerState samplers[4];
    for (int i = 0; i < 4; ++i) {
        GpuSamplerDesc desc;
        // The low bit of i picks the filter and the high bit the address mode, giving rows 0 to 3:
        // wrap point, wrap linear, clamp point, clamp linear.
        desc.mFilter = i % 2 == 0 ? GpuFilter::ePoint : GpuFilter::eLinear;
        desc.mAddressU = desc.mAddressV = desc.mAddressW = i < 2 ? GpuAddress::eWrap : GpuAddress::eClamp;
        samplers[i] = Keep(mpDevice->CreateSamplerState(desc));
    }
    const std::vector<FormatSample> samples = FormatSamples();
    for (size_t column = 0; column < samples.size(); ++column) {
        GpuTextureDesc desc;
        desc.mWidth = desc.mHeight = 4;
        desc.mFormat = samples[column].mFormat;
        desc.mUsage = GpuUsage::eImmutable;
        desc.mBindFlags = eGpuBind_ShaderResource;
        const GpuSubresourceData data{samples[column].mBytes.data(), samples[column].mRowPitch, 0};
        const GpuTexture texture = Keep(mpDevice->CreateTexture(desc, &data));
        const GpuShaderView view = Keep(mpDevice->CreateShaderView(texture, nullptr));
        mpContext->SetShaderViews(GpuShaderStage::ePixel, 0, 1, &view);
        for (int row = 0; row < 4; ++row) {
            mpContext->SetSamplers(GpuShaderStage::ePixel, 0, 1, &samplers[row]);
            // A column is 0.25 wide and its quad 0.21, a row 0.5 high and its quad 0.44, so grey
            // shows between them. Column 0, row 0 spans x -0.98 to -0.77 and y 0.97 to 0.53.
            const float left = -1.0f + 0.25f * float(column) + 0.02f, right = left + 0.21f;
            const float top = 1.0f - 0.5f * float(row) - 0.03f, bottom = top - 0.44f;
            // Coordinates run half a texture past each edge, which is where wrap (the opposite
            // half appears) and clamp (the edge texel is stretched) differ.
            const TexturedVertex vertices[] = {{{left, top}, {-0.5f, -0.5f}},     {{right, top}, {1.5f, -0.5f}},
                                               {{left, bottom}, {-0.5f, 1.5f}},   {{left, bottom}, {-0.5f, 1.5f}},
                                               {{right, top}, {1.5f, -0.5f}},     {{right, bottom}, {1.5f, 1.5f}}};
            const GpuBuffer buffer = VertexBuffer(vertices, sizeof(vertices));
            const uint32_t stride = sizeof(TexturedVertex), offset = 0;
            mpContext->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
            mpContext->Draw(6, 0);
        }
    }
    ExpectFrame("vk-texture-formats");
}

namespace {

// Two triangles covering a rectangle, with texture coordinates 0 to 1 across it.
std::vector<TexturedVertex> TexturedQuad(float left, float top, float right, float bottom) {
    return {{{left, top}, {0, 0}}, {{right, top}, {1, 0}}, {{left, bottom}, {0, 1}},
            {{left, bottom}, {0, 1}}, {{right, top}, {1, 0}}, {{right, bottom}, {1, 1}}};
}

}  // namespace

// One typeless texture of four grey levels (0, 64, 128, 192) read through a UNORM view (top
// band) and an sRGB view (middle band, darker); the bottom band reads, through a UNORM view, a
// typeless target drawn and cleared through an sRGB view (lighter; its right quarter is the
// clear to linear 0.5).
TEST_F(VulkanReferenceImages, SrgbViews) {
    const float background[4] = {0.0f, 0.0f, 0.3f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    UseShaders("textured", {{"POSITION", 0, GpuFormat::eRG32_Float, 0, 0}, {"TEXCOORD", 0, GpuFormat::eRG32_Float, 0, 8}});
    GpuSamplerDesc pointDesc;
    pointDesc.mFilter = GpuFilter::ePoint;
    const GpuSamplerState point = Keep(mpDevice->CreateSamplerState(pointDesc));
    mpContext->SetSamplers(GpuShaderStage::ePixel, 0, 1, &point);

    const uint8_t greys[16] = {0, 0, 0, 255, 64, 64, 64, 255, 128, 128, 128, 255, 192, 192, 192, 255};
    GpuTextureDesc desc;
    // Only the width is set: the data is one row of four texels, 16 bytes. The typeless format is
    // what lets a UNORM and an sRGB view be made of the same bytes; each view then has to name its
    // format.
    desc.mWidth = 4;
    desc.mFormat = GpuFormat::eRGBA8_Typeless;
    desc.mBindFlags = eGpuBind_ShaderResource;
    const GpuSubresourceData data{greys, 16, 0};
    const GpuTexture ramp = Keep(mpDevice->CreateTexture(desc, &data));
    GpuViewDesc unormDesc, srgbDesc;
    unormDesc.mFormat = GpuFormat::eRGBA8_UNorm;
    srgbDesc.mFormat = GpuFormat::eRGBA8_UNorm_sRGB;
    const GpuShaderView rampUnorm = Keep(mpDevice->CreateShaderView(ramp, &unormDesc));
    const GpuShaderView rampSrgb = Keep(mpDevice->CreateShaderView(ramp, &srgbDesc));

    // Takes the view by value so that its address can be passed to the binding call. Target,
    // viewport, shaders and sampler are whatever is bound at the time, which lets it serve the
    // back buffer and the small target alike.
    auto drawQuad = [&](GpuShaderView view, float left, float top, float right, float bottom) {
        mpContext->SetShaderViews(GpuShaderStage::ePixel, 0, 1, &view);
        const std::vector<TexturedVertex> vertices = TexturedQuad(left, top, right, bottom);
        const GpuBuffer buffer = VertexBuffer(vertices.data(), uint32_t(vertices.size() * sizeof(TexturedVertex)));
        const uint32_t stride = sizeof(TexturedVertex), offset = 0;
        mpContext->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
        mpContext->Draw(6, 0);
    };
    drawQuad(rampUnorm, -1.0f, 1.0f, 1.0f, 0.4f);
    // The sRGB view decodes on reading: 128 / 255 = 0.502 becomes about 0.216 linear, which is
    // stored in the frame as about 55 if the target does no encoding.
    drawQuad(rampSrgb, -1.0f, 0.3f, 1.0f, -0.3f);

    GpuTextureDesc targetDesc;
    targetDesc.mWidth = 128;
    targetDesc.mHeight = 16;
    targetDesc.mFormat = GpuFormat::eRGBA8_Typeless;
    targetDesc.mBindFlags = eGpuBind_RenderTarget | eGpuBind_ShaderResource;
    const GpuTexture encoded = Keep(mpDevice->CreateTexture(targetDesc, nullptr));
    const GpuTargetView encodedTarget = Keep(mpDevice->CreateTargetView(encoded, &srgbDesc));
    const GpuShaderView encodedUnorm = Keep(mpDevice->CreateShaderView(encoded, &unormDesc));
    const float linearHalf[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The sRGB target encodes on writing, clears included: linear 0.5 is stored as about 188. The
    // following quad goes through the same encoding, so its 128 level also ends up near 188.
    mpContext->ClearTarget(encodedTarget, linearHalf);
    mpContext->SetRenderTargets(1, &encodedTarget, {});
    // The viewport does not follow the target. Left at 128 x 72, the quad would be scaled for the
    // frame and overrun this 16 pixel high texture.
    GpuViewport small;
    small.mWidth = 128;
    small.mHeight = 16;
    mpContext->SetViewport(small);
    // Ends at x 0.5, pixel 96 of 128, so each grey level is 24 pixels wide and the last 32 pixels
    // keep the cleared value.
    drawQuad(rampUnorm, -1.0f, 1.0f, 0.5f, -1.0f);

    const GpuShaderView none{};
    mpContext->SetShaderViews(GpuShaderStage::ePixel, 0, 1, &none);
    // The small texture has to stop being the render target before the last quad reads it. The
    // viewport goes back to the frame's size with the target.
    mpContext->SetRenderTargets(1, &mTarget, {});
    GpuViewport frame;
    frame.mWidth = float(kFrameWidth);
    frame.mHeight = float(kFrameHeight);
    mpContext->SetViewport(frame);
    drawQuad(encodedUnorm, -1.0f, -0.4f, 1.0f, -1.0f);
    ExpectFrame("vk-srgb-views");
}

// Twelve quads placed and coloured by ranges of one constant buffer (sixteen constants a draw,
// written by one update), tinted by a dynamic constant buffer rewritten with write-discard
// after six draws: the first six keep the first tint.
TEST_F(VulkanReferenceImages, ConstantRanges) {
    const float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    UseShaders("constants", {{"POSITION", 0, GpuFormat::eRG32_Float, 0, 0}});
    // Two floats per vertex, hence the stride of 8, in the clockwise order of Quad. The one buffer
    // serves the twelve draws; the constants move it.
    const float unitQuad[12] = {-1, 1, 1, 1, -1, -1, -1, -1, 1, 1, 1, -1};
    const GpuBuffer quad = VertexBuffer(unitQuad, sizeof(unitQuad));
    const uint32_t stride = 8, offset = 0;
    mpContext->SetVertexBuffers(0, 1, &quad, &stride, &offset);

    constexpr uint32_t kDraws = 12, kFloatsPerDraw = 64;  // 16 constants of 4 floats
    std::vector<float> constants(kDraws * kFloatsPerDraw, 0.0f);
    for (uint32_t i = 0; i < kDraws; ++i) {
        float* c = &constants[i * kFloatsPerDraw];
        const float column = float(i % 4), row = float(i / 4);
        // Index 6 is column 2, row 1: centre (0.25, 0). Its bits 110 give red 0.3, green 1, blue
        // 1. Bit 3 is not used, so the bottom row repeats the colours of the top one. The other 56
        // floats of a range stay zero and pad it to sixteen constants.
        c[0] = -0.75f + 0.5f * column;
        c[1] = 0.66f - 0.66f * row;
        c[2] = 0.2f;
        c[3] = 0.25f;
        c[4] = (i & 1) ? 1.0f : 0.3f;
        c[5] = (i & 2) ? 1.0f : 0.3f;
        c[6] = (i & 4) ? 1.0f : 0.3f;
        c[7] = 1.0f;
    }
    GpuBufferDesc rangesDesc;
    rangesDesc.mByteWidth = uint32_t(constants.size() * sizeof(float));
    rangesDesc.mBindFlags = eGpuBind_ConstantBuffer;
    const GpuBuffer ranges = Keep(mpDevice->CreateBuffer(rangesDesc, nullptr));
    // Uploads the twelve ranges together, 12 * 64 * 4 = 3072 bytes, before the draws, so a draw
    // differs from the next by its range and not by new buffer contents.
    mpContext->UpdateSubresource(ranges, 0, nullptr, constants.data(), rangesDesc.mByteWidth, 0);

    GpuBufferDesc tintDesc;
    tintDesc.mByteWidth = 16;
    tintDesc.mUsage = GpuUsage::eDynamic;
    tintDesc.mBindFlags = eGpuBind_ConstantBuffer;
    tintDesc.mCpuAccess = eGpuCpu_Write;
    const GpuBuffer tint = Keep(mpDevice->CreateBuffer(tintDesc, nullptr));
    mpContext->SetConstantBuffers(GpuShaderStage::ePixel, 1, 1, &tint);
    // Write-discard gives fresh contents without disturbing draws already issued; the old bytes
    // are lost, so the whole 16 byte buffer is written. A failed ASSERT returns from this lambda
    // and the draw loop goes on.
    auto writeTint = [&](float value) {
        GpuMapped mapped;
        ASSERT_EQ(mpContext->Map(tint, 0, GpuMapMode::eWriteDiscard, &mapped), GpuResult::eOk);
        const float color[4] = {value, value, value, 1.0f};
        std::memcpy(mapped.mpData, color, sizeof(color));
        mpContext->Unmap(tint, 0);
    };
    for (uint32_t i = 0; i < kDraws; ++i) {
        // The tint is written before draw 0 and again before draw 6. The buffer is not bound a
        // second time, so the existing binding must pick up the new contents, while overwriting in
        // place could dim the first six quads too.
        if (i == 0 || i == kDraws / 2)
            writeTint(i == 0 ? 1.0f : 0.5f);
        // Offset and count are in constants of 16 bytes: draw 11 starts at constant 176 and ends
        // at 192, exactly the buffer's 3072 bytes.
        mpContext->SetConstantBufferRange(GpuShaderStage::eVertex, 0, ranges, i * 16, 16);
        mpContext->Draw(6, 0);
    }
    ExpectFrame("vk-constant-ranges");
}

// A compute shader writes a gradient (red to the right, green downwards) into a texture
// through an unordered view; the texture is then drawn over the frame but for a border.
TEST_F(VulkanReferenceImages, ComputeUnorderedView) {
    const float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    GpuTextureDesc desc;
    desc.mWidth = kFrameWidth;
    desc.mHeight = kFrameHeight;
    desc.mFormat = GpuFormat::eRGBA32_Float;
    desc.mBindFlags = eGpuBind_ShaderResource | eGpuBind_UnorderedAccess;
    const GpuTexture gradient = Keep(mpDevice->CreateTexture(desc, nullptr));
    const GpuUnorderedView write = Keep(mpDevice->CreateUnorderedView(gradient, nullptr));
    const GpuShaderView read = Keep(mpDevice->CreateShaderView(gradient, nullptr));
    mpContext->SetShader(GpuShaderStage::eCompute, Shader(GpuShaderStage::eCompute, "gradient.cs"));
    mpContext->SetUnorderedViews(GpuShaderStage::eCompute, 0, 1, &write);
    // The dispatch comes before the draw that samples the same texture, and there is no explicit
    // barrier here: the device has to make the writes visible to the pixel shader.
    mpContext->Dispatch(kFrameWidth / 8, kFrameHeight / 8, 1);

    UseShaders("textured", {{"POSITION", 0, GpuFormat::eRG32_Float, 0, 0}, {"TEXCOORD", 0, GpuFormat::eRG32_Float, 0, 8}});
    GpuSamplerDesc pointDesc;
    pointDesc.mFilter = GpuFilter::ePoint;
    const GpuSamplerState point = Keep(mpDevice->CreateSamplerState(pointDesc));
    mpContext->SetSamplers(GpuShaderStage::ePixel, 0, 1, &point);
    mpContext->SetShaderViews(GpuShaderStage::ePixel, 0, 1, &read);
    // Leaves a tenth of the clip range free on each side, about 6 pixels left and right and 4
    // above and below, so a wrongly placed quad shows against the black.
    const std::vector<TexturedVertex> vertices = TexturedQuad(-0.9f, 0.9f, 0.9f, -0.9f);
    const GpuBuffer buffer = VertexBuffer(vertices.data(), uint32_t(vertices.size() * sizeof(TexturedVertex)));
    const uint32_t stride = sizeof(TexturedVertex), offset = 0;
    mpContext->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
    mpContext->Draw(6, 0);
    ExpectFrame("vk-compute-uav");
}

// A compute shader writes the arguments of three indirect calls into a raw buffer: a dispatch
// of 16 x 9 groups fills a texture with the gradient, drawn over the left half; a draw of
// three vertices (a triangle) and an indexed draw of six indices (a quad) follow on the right.
TEST_F(VulkanReferenceImages, IndirectCalls) {
    const float background[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    GpuBufferDesc argumentsDesc;
    // Three argument records back to back: a draw of four 32-bit values at 0, an indexed draw of
    // five at 16, a dispatch of three at 36, ending at 48. The offsets passed to the indirect
    // calls have to match where "arguments.cs" writes.
    argumentsDesc.mByteWidth = 48;
    argumentsDesc.mBindFlags = eGpuBind_UnorderedAccess;
    argumentsDesc.mFlags = eGpuResource_Raw | eGpuResource_IndirectArgs;
    const GpuBuffer arguments = Keep(mpDevice->CreateBuffer(argumentsDesc, nullptr));
    GpuViewDesc raw;
    // A raw buffer is addressed in bytes, and its view has to be made with the typeless 32-bit
    // format.
    raw.mFormat = GpuFormat::eR32_Typeless;
    const GpuUnorderedView argumentWrites = Keep(mpDevice->CreateUnorderedView(arguments, &raw));
    mpContext->SetShader(GpuShaderStage::eCompute, Shader(GpuShaderStage::eCompute, "arguments.cs"));
    mpContext->SetUnorderedViews(GpuShaderStage::eCompute, 0, 1, &argumentWrites);
    mpContext->Dispatch(1, 1, 1);

    GpuTextureDesc desc;
    desc.mWidth = kFrameWidth;
    desc.mHeight = kFrameHeight;
    desc.mFormat = GpuFormat::eRGBA32_Float;
    desc.mBindFlags = eGpuBind_ShaderResource | eGpuBind_UnorderedAccess;
    const GpuTexture gradient = Keep(mpDevice->CreateTexture(desc, nullptr));
    const GpuUnorderedView write = Keep(mpDevice->CreateUnorderedView(gradient, nullptr));
    const GpuShaderView read = Keep(mpDevice->CreateShaderView(gradient, nullptr));
    mpContext->SetShader(GpuShaderStage::eCompute, Shader(GpuShaderStage::eCompute, "gradient.cs"));
    // Takes over slot 0 from the argument buffer, which is therefore no longer bound for writing
    // when the next call reads its group counts.
    mpContext->SetUnorderedViews(GpuShaderStage::eCompute, 0, 1, &write);
    mpContext->DispatchIndirect(arguments, 36);

    UseShaders("textured", {{"POSITION", 0, GpuFormat::eRG32_Float, 0, 0}, {"TEXCOORD", 0, GpuFormat::eRG32_Float, 0, 8}});
    GpuSamplerDesc pointDesc;
    pointDesc.mFilter = GpuFilter::ePoint;
    const GpuSamplerState point = Keep(mpDevice->CreateSamplerState(pointDesc));
    mpContext->SetSamplers(GpuShaderStage::ePixel, 0, 1, &point);
    mpContext->SetShaderViews(GpuShaderStage::ePixel, 0, 1, &read);
    const std::vector<TexturedVertex> textured = TexturedQuad(-1.0f, 1.0f, 0.0f, -1.0f);
    const GpuBuffer texturedBuffer = VertexBuffer(textured.data(), uint32_t(textured.size() * sizeof(TexturedVertex)));
    const uint32_t texturedStride = sizeof(TexturedVertex), offset = 0;
    mpContext->SetVertexBuffers(0, 1, &texturedBuffer, &texturedStride, &offset);
    mpContext->Draw(6, 0);

    UseColoredShaders();
    const std::vector<ColoredVertex> triangle = {
        {{0.5f, 0.9f, 0.5f}, {1, 0, 0, 1}}, {{0.9f, 0.1f, 0.5f}, {0, 1, 0, 1}}, {{0.1f, 0.1f, 0.5f}, {0, 0, 1, 1}}};
    const GpuBuffer triangleBuffer = VertexBuffer(triangle.data(), uint32_t(triangle.size() * sizeof(ColoredVertex)));
    const uint32_t stride = sizeof(ColoredVertex);
    mpContext->SetVertexBuffers(0, 1, &triangleBuffer, &stride, &offset);
    // The vertex count comes from the buffer the GPU filled, so the CPU side only has to provide
    // at least the three vertices it will ask for.
    mpContext->DrawInstancedIndirect(arguments, 0);

    const std::vector<ColoredVertex> corners = {{{0.2f, -0.1f, 0.5f}, {1, 1, 0, 1}}, {{0.8f, -0.1f, 0.5f}, {1, 1, 0, 1}},
                                                {{0.2f, -0.9f, 0.5f}, {1, 0, 1, 1}}, {{0.8f, -0.9f, 0.5f}, {1, 0, 1, 1}}};
    const GpuBuffer cornerBuffer = VertexBuffer(corners.data(), uint32_t(corners.size() * sizeof(ColoredVertex)));
    mpContext->SetVertexBuffers(0, 1, &cornerBuffer, &stride, &offset);
    // Corners are left top, right top, left bottom, right bottom; these indices give two clockwise
    // triangles sharing the diagonal 1-2. With non-indexed vertices the four corners could not
    // make a quad as a triangle list.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    GpuBufferDesc indexDesc;
    indexDesc.mByteWidth = sizeof(indices);
    indexDesc.mUsage = GpuUsage::eImmutable;
    indexDesc.mBindFlags = eGpuBind_IndexBuffer;
    const GpuBuffer indexBuffer = Keep(mpDevice->CreateBuffer(indexDesc, indices));
    mpContext->SetIndexBuffer(indexBuffer, GpuFormat::eR16_UInt, 0);
    mpContext->DrawIndexedInstancedIndirect(arguments, 16);
    ExpectFrame("vk-indirect");
}

// A triangle drawn into a 4-sample target, then read per sample by a whole-frame pass: the
// left half shows sample 0 (hard edges), the right half the mean of the four samples (soft
// edges).
TEST_F(VulkanReferenceImages, MultisampledTarget) {
    GpuTextureDesc desc;
    desc.mWidth = kFrameWidth;
    desc.mHeight = kFrameHeight;
    desc.mFormat = GpuFormat::eRGBA8_UNorm;
    // Bound first as a target and later as a shader resource, without a resolve between: the
    // second pass reads the separate samples itself. The size is the frame's, so the viewport from
    // SetUp fits both passes.
    desc.mSampleCount = 4;
    desc.mBindFlags = eGpuBind_RenderTarget | eGpuBind_ShaderResource;
    const GpuTexture samples = Keep(mpDevice->CreateTexture(desc, nullptr));
    const GpuTargetView samplesTarget = Keep(mpDevice->CreateTargetView(samples, nullptr));
    const GpuShaderView samplesRead = Keep(mpDevice->CreateShaderView(samples, nullptr));
    const float background[4] = {0.0f, 0.0f, 0.2f, 1.0f};
    mpContext->ClearTarget(samplesTarget, background);
    mpContext->SetRenderTargets(1, &samplesTarget, {});
    UseColoredShaders();
    DrawColored({{{-0.9f, 0.8f, 0.5f}, {1, 1, 1, 1}}, {{0.95f, 0.5f, 0.5f}, {1, 1, 0, 1}}, {{-0.2f, -0.9f, 0.5f}, {1, 0, 0, 1}}});

    // The multisampled texture must be unbound as a target before it is read. The back buffer is
    // not cleared, since the next pass covers the whole frame.
    mpContext->SetRenderTargets(1, &mTarget, {});
    mpContext->SetShader(GpuShaderStage::eVertex, Shader(GpuShaderStage::eVertex, "persample.vs"));
    mpContext->SetShader(GpuShaderStage::ePixel, Shader(GpuShaderStage::ePixel, "persample.ps"));
    // No input layout: the vertex shader of this pass takes nothing from a vertex buffer, and the
    // three vertices are told apart by their index. The triangle list topology is still the one
    // set by UseColoredShaders.
    mpContext->SetInputLayout({});
    mpContext->SetShaderViews(GpuShaderStage::ePixel, 0, 1, &samplesRead);
    mpContext->Draw(3, 0);
    ExpectFrame("vk-msaa");
}

// Six points, each expanded by the geometry stage into a quad of its colour.
TEST_F(VulkanReferenceImages, GeometryShader) {
    const float background[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    // The stages are bound by hand because UseShaders sets no geometry shader and would choose a
    // triangle list.
    mpContext->SetShader(GpuShaderStage::eVertex, Shader(GpuShaderStage::eVertex, "expand.vs"));
    mpContext->SetShader(GpuShaderStage::eGeometry, Shader(GpuShaderStage::eGeometry, "expand.gs"));
    mpContext->SetShader(GpuShaderStage::ePixel, Shader(GpuShaderStage::ePixel, "expand.ps"));
    const std::vector<GpuInputElement> elements = {{"POSITION", 0, GpuFormat::eRGB32_Float, 0, 0},
                                                   {"COLOR", 0, GpuFormat::eRGBA32_Float, 0, 12}};
    const std::vector<uint8_t> vs = LoadTestShader("expand.vs");
    mpContext->SetInputLayout(Keep(mpDevice->CreateInputLayout(elements.data(), uint32_t(elements.size()), vs.data(), vs.size())));
    mpContext->SetTopology(GpuTopology::ePointList);
    DrawColored({{{-0.6f, 0.5f, 0.5f}, {1, 0, 0, 1}},
                 {{0.0f, 0.5f, 0.5f}, {0, 1, 0, 1}},
                 {{0.6f, 0.5f, 0.5f}, {0, 0, 1, 1}},
                 {{-0.6f, -0.5f, 0.5f}, {1, 1, 0, 1}},
                 {{0.0f, -0.5f, 0.5f}, {0, 1, 1, 1}},
                 {{0.6f, -0.5f, 0.5f}, {1, 0, 1, 1}}});
    // A geometry shader of points refuses a triangle list.
    mpContext->SetTopology(GpuTopology::eTriangleList);
    mpContext->Draw(3, 0);
    ASSERT_EQ(mLog.mLines.size(), 1u);
    EXPECT_NE(mLog.mLines[0].find("reads other primitives"), std::string::npos) << mLog.mLines[0];
    // The expected message is removed so that TearDown, which fails on a logged refusal, sees the
    // state of the rest of the test alone.
    mLog.mLines.clear();
    ExpectFrame("vk-geometry-shader");
}

// The six points of vk-geometry-shader expanded into quads by a geometry shader of Direct3D
// bytecode, between the test writer's pass-through vertex shader and its pixel shader times
// white: the image is vk-geometry-shader's.
TEST_F(VulkanReferenceImages, DirectXBytecodeGeometryShader) {
    const float background[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    const std::vector<uint8_t> vs = DxbcTestWriter::PassThroughVertexShader();
    // Must produce the same quads as "expand.gs", because both tests are compared with one
    // reference image; a change to the size or placement of either has to be made in both.
    const std::vector<uint8_t> gs = DxbcTestWriter::ExpandPointsGeometryShader();
    const std::vector<uint8_t> ps = DxbcTestWriter::ConstantColourPixelShader();
    mpContext->SetShader(GpuShaderStage::eVertex, Keep(mpDevice->CreateShader(GpuShaderStage::eVertex, vs.data(), vs.size())));
    mpContext->SetShader(GpuShaderStage::eGeometry, Keep(mpDevice->CreateShader(GpuShaderStage::eGeometry, gs.data(), gs.size())));
    mpContext->SetShader(GpuShaderStage::ePixel, Keep(mpDevice->CreateShader(GpuShaderStage::ePixel, ps.data(), ps.size())));
    const GpuInputElement elements[] = {{"POSITION", 0, GpuFormat::eRGB32_Float, 0, 0},
                                        {"COLOR", 0, GpuFormat::eRGBA32_Float, 0, 12}};
    mpContext->SetInputLayout(Keep(mpDevice->CreateInputLayout(elements, 2, vs.data(), vs.size())));
    GpuBufferDesc constantsDesc;
    constantsDesc.mByteWidth = 16;
    constantsDesc.mUsage = GpuUsage::eImmutable;
    constantsDesc.mBindFlags = eGpuBind_ConstantBuffer;
    // Four floats, 16 bytes: the constant the pixel shader multiplies by. White leaves the vertex
    // colours unchanged, which the shared reference depends on.
    const GpuBuffer constants = Keep(mpDevice->CreateBuffer(constantsDesc, kWhite));
    mpContext->SetConstantBuffers(GpuShaderStage::ePixel, 0, 1, &constants);
    mpContext->SetTopology(GpuTopology::ePointList);
    DrawColored({{{-0.6f, 0.5f, 0.5f}, {1, 0, 0, 1}},
                 {{0.0f, 0.5f, 0.5f}, {0, 1, 0, 1}},
                 {{0.6f, 0.5f, 0.5f}, {0, 0, 1, 1}},
                 {{-0.6f, -0.5f, 0.5f}, {1, 1, 0, 1}},
                 {{0.0f, -0.5f, 0.5f}, {0, 1, 1, 1}},
                 {{0.6f, -0.5f, 0.5f}, {1, 0, 1, 1}}});
    EXPECT_TRUE(mLog.mLines.empty()) << mLog.mLines.front();
    ExpectFrame("vk-geometry-shader");
}

// A depth texture (0.25 in the left half, 0.75 in the right) compared through a comparison
// sampler (less) with a reference depth rising from 0 to 1 across the frame: white where the
// reference is nearer (the first and third quarters), black elsewhere. The same frame from
// each depth format a shadow map is made in: 32-bit float, 24-bit with stencil and 16-bit.
TEST_F(VulkanReferenceImages, ComparisonSampler) {
    // One texture seen three ways: mTexture is the typeless storage, mDepth the format it is
    // written in as a depth view, mRead the one a shader reads it in. Without typeless storage the
    // depth and colour formats could not both view it.
    struct DepthFormats {
        GpuFormat mTexture, mDepth, mRead;
    };
    const DepthFormats formats[] = {{GpuFormat::eR32_Typeless, GpuFormat::eD32_Float, GpuFormat::eR32_Float},
                                    {GpuFormat::eR24G8_Typeless, GpuFormat::eD24_UNorm_S8_UInt, GpuFormat::eR24_UNorm_X8_Typeless},
                                    {GpuFormat::eR16_Typeless, GpuFormat::eD16_UNorm, GpuFormat::eR16_UNorm}};
    for (const DepthFormats& f : formats) {
        // Adds the depth format's name to failures inside the loop, since the three rounds are
        // compared under one image name.
        SCOPED_TRACE(GetGpuFormatInfo(f.mDepth).mpName);
        GpuTextureDesc desc;
        desc.mWidth = kFrameWidth;
        desc.mHeight = kFrameHeight;
        desc.mFormat = f.mTexture;
        desc.mBindFlags = eGpuBind_DepthStencil | eGpuBind_ShaderResource;
        const GpuTexture depth = Keep(mpDevice->CreateTexture(desc, nullptr));
        GpuViewDesc depthDesc, readDesc;
        depthDesc.mFormat = f.mDepth;
        readDesc.mFormat = f.mRead;
        const GpuDepthView depthView = Keep(mpDevice->CreateDepthView(depth, &depthDesc));
        const GpuShaderView depthRead = Keep(mpDevice->CreateShaderView(depth, &readDesc));
        // Stencil is left out of the clear even for the 24-bit format; it is neither tested nor
        // read here.
        mpContext->ClearDepth(depthView, eGpuClear_Depth, 0.75f, 0);
        // The left half of the depth texture nearer: a quad drawn at depth 0.25 with depth writes.
        mpContext->SetRenderTargets(0, nullptr, depthView);
        UseColoredShaders();
        GpuDepthStencilDesc always;
        // The quad writes its depth whatever is stored, so the result does not hang on the
        // comparison under test elsewhere.
        always.mDepthFunc = GpuCompare::eAlways;
        mpContext->SetDepthStencilState(DepthState(always), 0);
        DrawColored(Quad(-1.0f, 1.0f, 0.0f, -1.0f, 0.25f, kWhite));
        mpContext->SetDepthStencilState({}, 0);

        // Also drops the depth view, which must not stay bound for writing while the shader reads
        // the same texture. The frame is not cleared between rounds, because the pass covers it
        // whole.
        mpContext->SetRenderTargets(1, &mTarget, {});
        mpContext->SetShader(GpuShaderStage::eVertex, Shader(GpuShaderStage::eVertex, "shadow.vs"));
        mpContext->SetShader(GpuShaderStage::ePixel, Shader(GpuShaderStage::ePixel, "shadow.ps"));
        mpContext->SetInputLayout({});
        GpuSamplerDesc compareDesc;
        compareDesc.mFilter = GpuFilter::eComparisonPoint;
        // Passes where reference < stored. Over the left half, 0.25, that holds for references 0
        // to 0.25; over the right, 0.75, for 0.5 to 0.75. The pixels beside the first edge have
        // references near 0.246 and 0.254, so the rounding of 16-bit depth does not move it and
        // one image fits the three formats.
        compareDesc.mCompare = GpuCompare::eLess;
        const GpuSamplerState compare = Keep(mpDevice->CreateSamplerState(compareDesc));
        mpContext->SetSamplers(GpuShaderStage::ePixel, 0, 1, &compare);
        mpContext->SetShaderViews(GpuShaderStage::ePixel, 0, 1, &depthRead);
        mpContext->Draw(3, 0);
        ExpectFrame("vk-comparison-sampler");
        EXPECT_TRUE(mLog.mLines.empty()) << mLog.mLines.front();
    }
}

// The triangle of vk-triangle drawn with Direct3D bytecode made by the test writer, translated
// by the device: a pass-through vertex shader whose input layout lists the colour before the
// position (matched by semantic through the input signature), and a pixel shader multiplying
// the colour by cb0[0] (white). The image is vk-triangle's.
TEST_F(VulkanReferenceImages, DirectXBytecodeTriangle) {
    const float background[4] = {0.1f, 0.2f, 0.4f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    const std::vector<uint8_t> vs = DxbcTestWriter::PassThroughVertexShader();
    const std::vector<uint8_t> ps = DxbcTestWriter::ConstantColourPixelShader();
    mpContext->SetShader(GpuShaderStage::eVertex, Keep(mpDevice->CreateShader(GpuShaderStage::eVertex, vs.data(), vs.size())));
    mpContext->SetShader(GpuShaderStage::ePixel, Keep(mpDevice->CreateShader(GpuShaderStage::ePixel, ps.data(), ps.size())));
    // Offsets describe the vertex memory and stay right in any listing order. If the device
    // numbered inputs by their place in this list and not by semantic, colours would be taken as
    // positions and the triangle would be lost.
    const GpuInputElement elements[] = {{"COLOR", 0, GpuFormat::eRGBA32_Float, 0, 12},
                                        {"POSITION", 0, GpuFormat::eRGB32_Float, 0, 0}};
    mpContext->SetInputLayout(Keep(mpDevice->CreateInputLayout(elements, 2, vs.data(), vs.size())));
    mpContext->SetTopology(GpuTopology::eTriangleList);
    const float white[4] = {1, 1, 1, 1};
    GpuBufferDesc constantsDesc;
    constantsDesc.mByteWidth = 16;
    constantsDesc.mUsage = GpuUsage::eImmutable;
    constantsDesc.mBindFlags = eGpuBind_ConstantBuffer;
    const GpuBuffer constants = Keep(mpDevice->CreateBuffer(constantsDesc, white));
    mpContext->SetConstantBuffers(GpuShaderStage::ePixel, 0, 1, &constants);
    DrawColored({{{0.0f, 0.8f, 0.5f}, {1, 0, 0, 1}}, {{0.7f, -0.6f, 0.5f}, {0, 1, 0, 1}}, {{-0.7f, -0.6f, 0.5f}, {0, 0, 1, 1}}});
    // Compared with a reference file of its own name, so it is rewritten separately from the one
    // Triangle uses.
    ExpectFrame("vk-dxbc-triangle");
}
