// The engine's own effects drawn through the effect cache on the Vulkan device (lavapipe):
// the variants come from the built engine package, each item issued with its variant's pass,
// and the frames compared with the reference images (128x72) in Engine/Tests/render/reference/.
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "os/files/PlatformFile.h"
#include "render/defaults/DefaultGeometry.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/DevicePassContext.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/draw/PassItemLists.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectTypes.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/state/K3RenderStateBlock.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "support/images/CheckerTextureSupport.h"
#include "support/engine/EngineEffectsSupport.h"
#include "support/images/ImageComparison.h"
#include "support/images/StreamedTextureSupport.h"
#include "support/engine/UnitSquareSupport.h"
#include "render/mesh/vertex/VertexElementPacking.h"

namespace effectframes {

constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 72;
constexpr uint64_t kVertexColor = uint64_t(1) << 6;
constexpr uint64_t kAlpha = uint64_t(1) << 52;

// A unit square of dynamic format 11: red, green, blue and white corners.
Ptr<K3GFXVertexState> MakeSquare() {
    return unitsquare::MakeSquare({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}});
}

using engineeffects::MemberOffset;

void SetMember(std::vector<float>& block, const char* name, std::initializer_list<float> values) {
    std::copy(values.begin(), values.end(), block.begin() + ptrdiff_t(MemberOffset(name)));
}

void SetMemberWords(std::vector<float>& block, const char* name, std::initializer_list<uint32_t> words) {
    std::memcpy(block.data() + MemberOffset(name), std::data(words), words.size() * 4);
}

// The tubes of default vertex state 12 with its index list, in format 11 (position, an unused uv,
// a colour) so that every variant of the cone finds its inputs: white at the apex end of each
// tube, blue at its far end.
Ptr<K3GFXVertexState> MakeConeTubes() {
    DefaultShape shape;
    EXPECT_TRUE(DefaultGeometry::BuildShape(12, &shape));
    struct Vertex {
        float mPosition[3];
        float mUv[2];
        uint8_t mColor[4];
    };
    std::vector<Vertex> vertices(shape.mVertexCount);
    const size_t stride = shape.mVertices.size() / shape.mVertexCount;
    for (uint32_t i = 0; i < shape.mVertexCount; ++i) {
        std::memcpy(vertices[i].mPosition, shape.mVertices.data() + i * stride, 12);
        const float along = vertices[i].mPosition[2] - std::floor(vertices[i].mPosition[2]);
        const auto fade = uint8_t(255.0f * (1.0f - along) + 0.5f);
        vertices[i] = {{vertices[i].mPosition[0], vertices[i].mPosition[1], vertices[i].mPosition[2]}, {0, 0},
                       {fade, fade, 255, 255}};
    }
    DynamicVertexElement elements[kDynamicVertexMaxElements];
    const int32_t count = GetDynamicVertexFormat(11, elements);
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    K3GFXBuffer* buffer = state->AddVertexBuffer(shape.mVertexCount, elements, uint32_t(count), 0, 0);
    EXPECT_TRUE(buffer && buffer->Upload(shape.mVertexCount, vertices.data()));
    Ptr<K3GFXBuffer> indices(new K3GFXBuffer());
    indices->mFlags = eGFXBuffer_Index;
    indices->mElementFormat = 16;  // R16_UINT
    indices->mElementCount = uint32_t(shape.mIndices.size());
    EXPECT_TRUE(indices->Upload(indices->mElementCount, shape.mIndices.data()));
    state->mpIndexBuffer = indices;
    return state;
}

// The unit square with its positions and vertex colours packed in `positionFormat` and
// `colourFormat` (uv float2 between them): red, green, blue and white corners.
Ptr<K3GFXVertexState> MakePackedSquare(int32_t positionFormat, int32_t colourFormat) {
    const float corners[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};  // top left, top right, bottom left, bottom right
    const float colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    const int order[6] = {0, 2, 1, 1, 2, 3};
    float positions[6][4], uvs[6][4], vertexColours[6][4];
    for (int i = 0; i < 6; ++i) {
        const int c = order[i];
        const float p[4] = {corners[c][0], corners[c][1], 0.0f, 1.0f}, uv[4] = {corners[c][0], 1 - corners[c][1], 0, 0};
        std::memcpy(positions[i], p, sizeof(p));
        std::memcpy(uvs[i], uv, sizeof(uv));
        std::memcpy(vertexColours[i], colours[c], sizeof(colours[c]));
    }
    const K3GFXVertexState::VertexElement elements[] = {{positionFormat, 0, 0}, {2, 6, 0}, {colourFormat, 5, 0}};
    int32_t slots[3] = {};
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    K3GFXBuffer* buffer = state->AddVertexBuffer(6, elements, 3, 0, 0, slots);
    EXPECT_NE(buffer, nullptr);
    if (buffer == nullptr)
        return state;
    std::vector<uint8_t> bytes(size_t(6) * buffer->mStride, 0);
    const float (*arrays[3])[4] = {positions, uvs, vertexColours};
    for (int e = 0; e < 3; ++e)
        PackVertexElements(bytes.data(), arrays[e], 6, elements[e].mFormat, buffer->mStride,
                           state->mAttributes[slots[e]].mBufferOffset);
    EXPECT_TRUE(buffer->Upload(6, bytes.data()));
    return state;
}

}  // namespace effectframes

class EffectFrames : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        OffscreenVulkanFrame frame;
        const bool opened = OpenOffscreenVulkanFrame(effectframes::kWidth, effectframes::kHeight, &mLog, &frame, &why);
        mpDevice = std::move(frame.mpDevice);
        mpSwapChain = frame.mpSwapChain;
        ASSERT_TRUE(opened) << why;
        mBackBuffer = frame.mBackBuffer;
        mTarget = frame.mTarget;
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);  // pass items are sorted in it
        mpPlatform = GFXPlatformContext_DX11::Create(mpDevice.get());
        ASSERT_NE(mpPlatform, nullptr);
        BuildSurfaceFormatTable();
        ASSERT_TRUE(engineeffects::Load());
        mpSquare = effectframes::MakeSquare();
        mpCone = effectframes::MakeConeTubes();
    }

    void TearDown() override {
        if (mpDevice == nullptr)
            return;
        mpDevice->GetImmediateContext()->ClearState();
        mpSquare = nullptr;
        mpCone = nullptr;
        mpTexture.reset();
        mpOffscreen.reset();
        K3EffectCache::Shutdown();
        GFXPlatformContext_DX11::Destroy();
        for (GpuObjectId object : {GpuObjectId(mTarget), GpuObjectId(mBackBuffer)})
            if (object)
                mpDevice->Release(object);
        if (mpSwapChain != nullptr)
            mpSwapChain->Release();
        EXPECT_FALSE(mLog.Contains("refused")) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
    }

    void BindTarget(GpuTargetView target, float width, float height, float x = 0, float y = 0) {
        mpPlatform->SetRenderTargets(&target, 1, {});
        GpuViewport viewport;
        viewport.mX = x;
        viewport.mY = y;
        viewport.mWidth = width;
        viewport.mHeight = height;
        mpDevice->GetImmediateContext()->SetViewport(viewport);
    }

    K3EffectCacheVariant* Variant(int32_t type, uint64_t features, int32_t level) {
        K3EffectCacheProgram* program = K3EffectCache::FindProgram(type, features, 0, level);
        EXPECT_NE(program, nullptr);
        K3EffectCacheVariant* variant =
            K3EffectCache::GetEffectForFrame(nullptr, 1, program, uint32_t(features >> kK3ProgramFeatureCount));
        EXPECT_NE(variant, nullptr);
        if (variant) {
            EXPECT_EQ(K3EffectCache::WaitForEffect(variant), 0);
        }
        return variant;
    }

    // A 4x4 checker of two colours to texture the squares with.
    void MakeTexture() {
        mpTexture = std::make_unique<K3Texture>();
        ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mHeap));
    }

    // Draws the unit square with `variant` at pixel rectangle (x, y, w, h) of a `width` x
    // `height` target, the simple colour `colour` and object alpha 0.5.
    void DrawSquare(K3EffectCacheVariant* variant, float x, float y, float w, float h, const float colour[4],
                    float width = effectframes::kWidth, float height = effectframes::kHeight) {
        // Clip space from pixels: the square's corner at (x, y + h), its size (w, h).
        const float sx = 2.0f * w / width, sy = 2.0f * h / height;
        const float tx = 2.0f * x / width - 1.0f, ty = 1.0f - 2.0f * (y + h) / height;
        Draw(variant, mpSquare.Get(), 2, {sx, 0, 0, tx, 0, sy, 0, ty, 0, 0, 1, 0.5f}, colour);
    }

    // Draws a cone of length 1 and full angle 0.8 with `variant` in pixel rectangle (x, y, w, h):
    // its apex at the middle of the top edge, its axis pointing down, its length the height, a
    // unit of its width w; local y goes into the depth.
    void DrawCone(K3EffectCacheVariant* variant, float x, float y, float w, float h, const float colour[4],
                  float width = effectframes::kWidth, float height = effectframes::kHeight) {
        const float sx = 2.0f * w / width, sz = -2.0f * h / height;
        const float tx = 2.0f * (x + 0.5f * w) / width - 1.0f, ty = 1.0f - 2.0f * y / height;
        Draw(variant, mpCone.Get(), 792, {sx, 0, 0, tx, 0, 0, sz, ty, 0, 0.5f, 0, 0.5f}, colour);
    }

    // Issues `primitives` triangles of `state` with `variant` through the world matrix `world`
    // (three rows) and an identity view, the simple colour `colour`, object alpha 0.5 and the
    // cone values of a cone of length 1 and full angle 0.8.
    void Draw(K3EffectCacheVariant* variant, const K3GFXVertexState* state, uint32_t primitives,
              std::initializer_list<float> world, const float colour[4]) {
        using effectframes::SetMember;
        const int32_t camera = K3EffectParameterTables::FindSlot("BufferCamera");
        const int32_t object = K3EffectParameterTables::FindSlot("BufferObject");
        const int32_t simple = K3EffectParameterTables::FindSlot("BufferSimple");
        const int32_t diffuse = K3EffectParameterTables::FindSlot("Sampler_sDiffuseMap");
        auto block = [&](int32_t slot) {
            mBlocks.push_back(std::make_unique<std::vector<float>>(K3EffectParameterTables::GetSlot(slot)->mSize, 0.0f));
            return mBlocks.back().get();
        };
        std::vector<float>* cameraBlock = block(camera);
        SetMember(*cameraBlock, "sViewProjectionMatrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        std::vector<float>* objectBlock = block(object);
        SetMember(*objectBlock, "sWorldMatrix", world);
        SetMember(*objectBlock, "sObjectAlpha", {0.5f});
        std::vector<float>* simpleBlock = block(simple);
        SetMember(*simpleBlock, "sSimpleColor", {colour[0], colour[1], colour[2], colour[3]});
        SetMember(*simpleBlock, "sTextureMatrix0", {1, 0, 0, 1});  // the whole map
        SetMember(*simpleBlock, "sPrimitiveParams",
                  {1.0f / std::cos(3.14159265f / 18.0f), std::sin(0.4f), std::cos(0.4f), 1.0f});
        K3EffectParameters parameters;
        for (auto [slot, data] : {std::pair{camera, cameraBlock}, {object, objectBlock}, {simple, simpleBlock}}) {
            K3EffectParameterGroup* group = parameters.AddSingleParameter(mHeap, slot);
            ASSERT_NE(group, nullptr);
            group->SetData(slot, data->data(), uint32_t(data->size()));
        }
        if (mpTexture) {
            K3EffectParameterGroup* group = parameters.AddSingleParameter(mHeap, diffuse);
            ASSERT_NE(group, nullptr);
            group->SetTexture(diffuse, mpTexture.get());
        }
        Issue(variant, state, primitives, &parameters);
    }

    void Issue(K3EffectCacheVariant* variant, const K3GFXVertexState* state, uint32_t primitives,
               const K3EffectParameters* parameters) {
        K3RenderInst item;
        item.mpVariant = variant;
        item.mpVertexState = state;
        item.mpParameters = parameters;
        item.SetPrimitives(4, 0, primitives, 1);
        item.mRenderState = K3RenderStateBlock::GetDefault();
        item.mRenderState.SetValue(eRSF_CullMode, 0);
        item.mRenderState.SetValue(eRSF_DepthTest, 0);
        item.mRenderState.SetValue(eRSF_DepthWrite, 0);
        DevicePassContext context(*mpPlatform, 1);
        PassItemLists lists;
        PushDrawItem(&lists, &item);
        ExecutePassItems(lists, context);
        EXPECT_EQ(context.GetCounters().mDraws, 1u);
    }

    // The rows of the scene-simple frame into a target of `width` x `height`: types 3, 4 and 5;
    // columns plain, vertex colour, alpha, both, at level 0 then level 3.
    void DrawSceneSimpleRows(float width, float height) {
        const float orange[4] = {1.0f, 0.6f, 0.2f, 1.0f}, stripe[4] = {0.1f, 0.1f, 0.1f, 1.0f};
        const float cellW = width / 8.0f, cellH = height / 3.0f;
        K3EffectCacheVariant* plain = Variant(3, 0, 0);
        for (int32_t row = 0; row < 3; ++row)  // a dark stripe behind each row shows blending
            DrawSquare(plain, 0, cellH * float(row) + cellH * 0.4f, width, cellH * 0.2f, stripe, width, height);
        const uint64_t features[4] = {0, effectframes::kVertexColor, effectframes::kAlpha,
                                      effectframes::kVertexColor | effectframes::kAlpha};
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t level = 0; level < 2; ++level)
                for (int32_t column = 0; column < 4; ++column) {
                    K3EffectCacheVariant* variant = Variant(3 + row, features[column], level * 3);
                    ASSERT_NE(variant, nullptr);
                    const float x = cellW * float(level * 4 + column) + 1.0f, y = cellH * float(row) + 1.0f;
                    if (row == 2)
                        DrawCone(variant, x, y, cellW - 2.0f, cellH - 2.0f, orange, width, height);
                    else
                        DrawSquare(variant, x, y, cellW - 2.0f, cellH - 2.0f, orange, width, height);
                }
    }

    void ExpectFrame(const char* name) {
        ASSERT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
        const RgbaImage image = ReadBackTexture(*mpDevice, mBackBuffer);
        ASSERT_EQ(image.mWidth, effectframes::kWidth);
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, name, PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    GpuMessageLog mLog;
    std::unique_ptr<GpuDevice> mpDevice;
    GpuSwapChain* mpSwapChain = nullptr;
    GpuTexture mBackBuffer;
    GpuTargetView mTarget;
    GFXPlatformContext_DX11* mpPlatform = nullptr;
    Ptr<K3GFXVertexState> mpSquare;
    Ptr<K3GFXVertexState> mpCone;
    std::unique_ptr<K3Texture> mpTexture;
    std::unique_ptr<K3Texture> mpOffscreen;
    LinearHeap mHeap;
    std::vector<std::unique_ptr<std::vector<float>>> mBlocks;
};

// Rows: "SceneSimple" (3), "SceneSimple_Texture" (4, a blue and white checker) and
// "SceneSimple_Cone" (5, the tubes of default vertex state 12 bent into a cone pointing down,
// fading towards its far end, linearly at level 3; its vertex colours run from white at the
// apex to blue); columns: plain,
// vertex colour, alpha (object alpha 0.5, blended by the pass), both; the left four at
// technique level 0, the right four at level 3. A dark stripe crosses each row behind them.
TEST_F(EffectFrames, SceneSimple) {
    MakeTexture();
    const float background[4] = {0.35f, 0.4f, 0.45f, 1.0f};
    BindTarget(mTarget, float(effectframes::kWidth), float(effectframes::kHeight));
    mpDevice->GetImmediateContext()->ClearTarget(mTarget, background);
    DrawSceneSimpleRows(float(effectframes::kWidth), float(effectframes::kHeight));
    ExpectFrame("effect-scenesimple");
}

// The null effect every frame's parameters take is made from the renderer's start, before
// any frame asks for it: the first frame then has nothing to wait for.
TEST_F(EffectFrames, NullEffectMadeBeforeAnyFrame) {
    auto nullVariants = [] {
        std::vector<K3EffectCacheVariant*> found;
        for (int32_t state : {int32_t(eVariantCreating), int32_t(eVariantReady)})
            for (K3EffectCacheVariant* variant : K3EffectCache::GetStateList(state))
                if (variant->mpProgram->mEffectType == 39)  // "FX_Null"
                    found.push_back(variant);
        return found;
    };
    ASSERT_TRUE(nullVariants().empty());
    RenderFrameGraph::StartNullEffectCreation();
    const std::vector<K3EffectCacheVariant*> started = nullVariants();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(K3EffectCache::WaitForEffect(started[0]), 0);
}

// A texture of five mips (16x16 down to 1x1), each a flat colour, streamed in one surface at
// a time from the smallest: the squares from left to right are drawn ("SceneSimple_Texture")
// with one, two, three and four surfaces loaded, the last once it is complete. Each shows the
// largest mip loaded so far: purple, yellow, blue, green, then the full texture's red.
TEST_F(EffectFrames, TextureStreaming) {
    const float background[4] = {0.35f, 0.4f, 0.45f, 1.0f}, white[4] = {1, 1, 1, 1};
    BindTarget(mTarget, float(effectframes::kWidth), float(effectframes::kHeight));
    mpDevice->GetImmediateContext()->ClearTarget(mTarget, background);
    mpTexture = std::make_unique<K3Texture>();
    streamedtexture::Make(*mpTexture, 16, 5);
    K3EffectCacheVariant* textured = Variant(4, 0, 0);
    ASSERT_NE(textured, nullptr);
    for (uint32_t loaded = 1; loaded <= 5; ++loaded) {
        ASSERT_TRUE(mpTexture->RequestSurfaces(loaded, loaded, true));
        ASSERT_EQ(mpTexture->mNumSurfacesLoaded, loaded);
        DrawSquare(textured, 4.0f + 24.0f * float(loaded - 1), 24.0f, 20.0f, 20.0f, white);
    }
    EXPECT_TRUE(mpTexture->IsStreamingComplete());
    ExpectFrame("texture-streaming");
}

// One square per packed vertex format ("SceneSimple" with vertex colours, corners red, green,
// blue and white). Top row, the colours in F32x4, F16x4, UN16x4, SN16x4, UN8x4 and SN8x4;
// bottom row, the positions in F32x3, F32x4, F16x4, UN16x4 and SN16x4 (colours UN8x4).
TEST_F(EffectFrames, VertexFormats) {
    const float background[4] = {0.35f, 0.4f, 0.45f, 1.0f}, white[4] = {1, 1, 1, 1};
    BindTarget(mTarget, float(effectframes::kWidth), float(effectframes::kHeight));
    mpDevice->GetImmediateContext()->ClearTarget(mTarget, background);
    K3EffectCacheVariant* coloured = Variant(3, effectframes::kVertexColor, 0);
    ASSERT_NE(coloured, nullptr);
    const int32_t colourFormats[] = {4, 6, 26, 25, 38, 37};
    const int32_t positionFormats[] = {3, 4, 6, 26, 25};
    std::vector<Ptr<K3GFXVertexState>> kept;
    for (size_t i = 0; i < std::size(colourFormats); ++i) {
        kept.push_back(effectframes::MakePackedSquare(3, colourFormats[i]));
        const float x = 2.0f + 21.0f * float(i), y = 6.0f, w = 19.0f, h = 26.0f;
        const float sx = 2.0f * w / effectframes::kWidth, sy = 2.0f * h / effectframes::kHeight;
        const float tx = 2.0f * x / effectframes::kWidth - 1.0f, ty = 1.0f - 2.0f * (y + h) / effectframes::kHeight;
        Draw(coloured, kept.back().Get(), 2, {sx, 0, 0, tx, 0, sy, 0, ty, 0, 0, 1, 0.5f}, white);
    }
    for (size_t i = 0; i < std::size(positionFormats); ++i) {
        kept.push_back(effectframes::MakePackedSquare(positionFormats[i], 38));
        const float x = 2.0f + 21.0f * float(i), y = 40.0f, w = 19.0f, h = 26.0f;
        const float sx = 2.0f * w / effectframes::kWidth, sy = 2.0f * h / effectframes::kHeight;
        const float tx = 2.0f * x / effectframes::kWidth - 1.0f, ty = 1.0f - 2.0f * (y + h) / effectframes::kHeight;
        Draw(coloured, kept.back().Get(), 2, {sx, 0, 0, tx, 0, sy, 0, ty, 0, 0, 1, 0.5f}, white);
    }
    ExpectFrame("vertex-formats");
}

// "FX_Copy" copies a 64x36 render target (the scene-simple rows drawn small) onto the back
// buffer: whole onto the left half, and its middle quarter magnified onto the right half.
TEST_F(EffectFrames, Copy) {
    MakeTexture();
    mpOffscreen = std::make_unique<K3Texture>();
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = 64;
    desc.mHeight = 36;
    desc.mUsage = eResourceUsage_RenderTarget;
    ASSERT_TRUE(mpOffscreen->Create(desc));
    const GpuTargetView offscreen = mpOffscreen->GetRenderTargetView(mpDevice.get(), 0, 0, false);
    ASSERT_TRUE(bool(offscreen));
    const float background[4] = {0.35f, 0.4f, 0.45f, 1.0f}, black[4] = {0, 0, 0, 1};
    BindTarget(offscreen, 64, 36);
    mpDevice->GetImmediateContext()->ClearTarget(offscreen, background);
    DrawSceneSimpleRows(64, 36);

    K3EffectCacheVariant* copy = Variant(40, 0, 0);
    ASSERT_NE(copy, nullptr);
    const int32_t simple = K3EffectParameterTables::FindSlot("BufferSimple");
    const int32_t source = K3EffectParameterTables::FindSlot("Sampler_sRenderTargetMap");
    BindTarget(mTarget, float(effectframes::kWidth), float(effectframes::kHeight));
    mpDevice->GetImmediateContext()->ClearTarget(mTarget, black);
    const struct {
        float x;
        uint32_t offset[2], size[2];
    } copies[] = {{0, {0, 0}, {64, 36}}, {64, {16, 9}, {32, 18}}};
    for (const auto& c : copies) {
        BindTarget(mTarget, 64, float(effectframes::kHeight), c.x, 0);
        mBlocks.push_back(std::make_unique<std::vector<float>>(K3EffectParameterTables::GetSlot(simple)->mSize, 0.0f));
        effectframes::SetMemberWords(*mBlocks.back(), "sCopyOffset", {c.offset[0], c.offset[1]});
        effectframes::SetMemberWords(*mBlocks.back(), "sCopySize", {c.size[0], c.size[1]});
        K3EffectParameters parameters;
        K3EffectParameterGroup* block = parameters.AddSingleParameter(mHeap, simple);
        ASSERT_NE(block, nullptr);
        block->SetData(simple, mBlocks.back()->data(), uint32_t(mBlocks.back()->size()));
        K3EffectParameterGroup* texture = parameters.AddSingleParameter(mHeap, source);
        ASSERT_NE(texture, nullptr);
        texture->SetTexture(source, mpOffscreen.get());
        // The full-screen triangle comes from the vertex index; the square's state gives the draw
        // a vertex state the shader reads nothing of.
        Issue(copy, mpSquare.Get(), 1, &parameters);
    }
    ExpectFrame("effect-copy");
}
