// Debug shapes on a headless device: the items each shape becomes (layer, program, geometry,
// primitives), the vertices written for arcs, curves and lists, the quad and volume setters and
// the full-screen draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gpu/HeadlessDevice.h"
#include "render/debug/DebugDraw.h"
#include "render/screen/DrawTestSupport.h"
#include "render/defaults/DefaultGeometry.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "scene/world/Camera.h"

namespace debugdrawtest {

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 144;

// Fixture for drawing without a window: a headless device, the DX11 context made on it and the
// draw services with their package. TEST_F builds a new object for each test, so changes to
// mParams such as the layer or the world matrix do not reach the next test.
class DebugDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // The context is made before the services and destroyed after them. A failed ASSERT leaves
        // SetUp and skips the test body, but TearDown still runs, so mpServices may be null there;
        // reset() accepts that.
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
    }
    void TearDown() override {
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }

    // The first vertex buffer of an item's state, after the frame uploaded it.
    std::vector<uint8_t> Vertices(drawtest::DrawFrame& frame, const K3RenderInst& item) {
        // Vertex data reaches the device when the frame is processed, so the read has to follow.
        // EXPECT is used because ASSERT needs a function returning void.
        EXPECT_EQ(frame.mpFrame->Process(nullptr, true), eRenderUpdate_Done);
        return mDevice.ReadSubresource(GpuObjectId(item.mpVertexState->mpVertexBuffers[0]->mpPlatformBuffer->mBuffer), 0);
    }
    // Reads the position at the start of a vertex: index 33 at stride 12 begins at byte 396. The
    // range is not checked, so index * stride + 12 must not exceed the size of bytes.
    static Vector3 Point(const std::vector<uint8_t>& bytes, uint32_t stride, uint32_t index) {
        float xyz[3];
        std::memcpy(xyz, bytes.data() + size_t(index) * stride, sizeof(xyz));
        return Vector3(xyz[0], xyz[1], xyz[2]);
    }

    HeadlessDevice mDevice;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    DebugDrawParams mParams;
};

}  // namespace debugdrawtest

using debugdrawtest::DebugDraw;

// Each shape's items: the default state drawn (-1: dynamic data, -2: none), primitive type,
// first index, primitive count and vertex count, and the effect type and vertex colours.
TEST_F(DebugDraw, ShapesBecomeTheirItems) {
    const DebugLine3D line{Vector3(0, 0, 0), Vector3(1, 0, 0), Color(1, 0, 0, 1), Color(0, 1, 0, 1)};
    const DebugTriangle3D triangle{{Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}, Color(0, 0, 1, 1)};
    const DebugCurve curve{Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 0)};
    struct Item {
        int32_t state, type, first, primitives, vertices;
    };
    // The numbers of a row have to agree. Type 2 is a line list, 3 a line strip, 4 a triangle
    // list. The wire box is four strips from 0, 4, 8 and 12, since 4 indices give 3 segments. The
    // arrow is one line on vertices 0 and 1, then 4 triangles from vertex 2: 2 + 4 * 3 = 14
    // vertices. The full wire circle uses the ready-made state 15, while the partial arcs get
    // dynamic data. Box style 2, arc style 3 and a line count of 0 give no item.
    const struct {
        const char* name;
        // Captureless lambdas convert to this plain function pointer, which lets calls with
        // different signatures share one loop.
        void (*draw)(RenderView*, const DebugDrawParams&, const void*);
        const void* data;
        int32_t effectType;
        uint64_t features;
        std::vector<Item> items;
    } cases[] = {
        {"solid box", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawBox(v, p, 0, Vector3(-1, -1, -1), Vector3(1, 1, 1)); },
         nullptr, 3, 0, {{9, 4, 0, 12, 8}}},
        {"wire box", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawBox(v, p, 1, Vector3(-1, -1, -1), Vector3(1, 1, 1)); },
         nullptr, 3, 0, {{8, 3, 0, 3, 8}, {8, 3, 4, 3, 8}, {8, 3, 8, 3, 8}, {8, 3, 12, 3, 8}}},
        {"box style 2", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawBox(v, p, 2, Vector3(), Vector3(1, 1, 1)); },
         nullptr, 3, 0, {}},
        {"wire circle", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawArc(v, p, 1, 2.0f, 0.0f, 360.0f); },
         nullptr, 3, 0, {{15, 3, 0, 32, 34}}},
        {"wire arc", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawArc(v, p, 1, 2.0f, 350.0f, 10.0f); },
         nullptr, 3, 0, {{-1, 3, 0, 32, 34}}},
        {"filled arc", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawArc(v, p, 0, 2.0f, 0.0f, 90.0f); },
         nullptr, 3, 0, {{-1, 4, 0, 32, 34}}},
        {"arc style 3", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawArc(v, p, 3, 2.0f, 0.0f, 90.0f); },
         nullptr, 3, 0, {}},
        {"arrow", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawArrow(v, p, 2.0f); },
         nullptr, 3, 0, {{13, 3, 0, 1, 14}, {13, 4, 2, 4, 14}}},
        {"axis", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawAxis(v, p, 2.0f); },
         nullptr, 3, 0x40, {{14, 2, 0, 3, 6}}},
        {"lines", [](RenderView* v, const DebugDrawParams& p, const void* d) { DrawLines(v, p, static_cast<const DebugLine3D*>(d), 1); },
         &line, 3, 0x40, {{-1, 2, 0, 1, 2}}},
        {"no lines", [](RenderView* v, const DebugDrawParams& p, const void* d) { DrawLines(v, p, static_cast<const DebugLine3D*>(d), 0); },
         &line, 3, 0x40, {}},
        {"triangles", [](RenderView* v, const DebugDrawParams& p, const void* d) { DrawTriangles(v, p, static_cast<const DebugTriangle3D*>(d), 1); },
         &triangle, 3, 0x40, {{-1, 4, 0, 1, 3}}},
        {"solid sphere", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawSphere(v, p, 0, 1.5f); },
         nullptr, 3, 0, {{11, 4, 0, 432, 65535}}},
        {"wire sphere", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawSphere(v, p, 1, Vector3(1, 2, 3)); },
         nullptr, 3, 0, {{10, 2, 0, 400, 65535}}},
        {"solid cone", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawCone(v, p, 0, 2.0f, 0.5f); },
         nullptr, 5, 0, {{12, 4, 0, 792, 65535}}},
        {"wire cone", [](RenderView* v, const DebugDrawParams& p, const void*) { DrawCone(v, p, 1, 2.0f, 0.5f); },
         nullptr, 5, 0, {{-2, 0, 0, 0, 0}}},
        {"curve", [](RenderView* v, const DebugDrawParams& p, const void* d) { DrawCurve(v, p, *static_cast<const DebugCurve*>(d)); },
         &curve, 3, 0, {{-1, 3, 0, 20, 21}}},
    };
    mParams.mSortKey = 77;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new frame for each case, so Items() holds just what this one shape added.
        drawtest::DrawFrame frame(*mpServices, debugdrawtest::kWidth, debugdrawtest::kHeight, true);
        c.draw(frame.mpView, mParams, c.data);
        const std::vector<K3RenderInst*> items = frame.Items();
        // Fatal, because the loop below indexes c.items by the drawn item. For rows with an empty
        // list this count is what shows that nothing was drawn.
        ASSERT_EQ(items.size(), c.items.size());
        // The expected program is compared by pointer, so the drawing code must end up at the very
        // same cached variant.
        K3EffectCacheVariant* variant = K3EffectCache::GetEffect(nullptr, 1, c.effectType, c.features, 1u << 15, -1);
        ASSERT_NE(variant, nullptr);
        for (size_t i = 0; i < items.size(); ++i) {
            const K3RenderInst& item = *items[i];
            const Item& e = c.items[i];
            EXPECT_EQ(item.mpVariant, variant) << i;
            EXPECT_EQ(item.mSortKey, 77u) << i;
            EXPECT_EQ(item.mRenderState, mParams.mRenderState) << i;
            // From 0 up, the item must use that shared default state itself. -2 is the wire cone,
            // whose item is added with no vertex state and zero primitives. For -1 a state merely
            // has to exist. The gtest macros carry their own guard against a dangling else, so the
            // branches bind as they are indented.
            if (e.state >= 0)
                EXPECT_EQ(item.mpVertexState, DefaultRenderResources::GetDefaultVertexState(e.state, 1)) << i;
            else if (e.state == -2)
                EXPECT_EQ(item.mpVertexState, nullptr) << i;
            else
                EXPECT_NE(item.mpVertexState, nullptr) << i;
            EXPECT_EQ(item.mPrimitiveType, e.type) << i;
            EXPECT_EQ(int32_t(item.mFirst), e.first) << i;
            EXPECT_EQ(item.mPrimitiveCount, e.primitives) << i;
            EXPECT_EQ(item.mVertexCount, e.vertices) << i;
            // All items of a shape share its parameters: object and simple blocks, no view block.
            EXPECT_TRUE(item.mpParameters->Provides(3) && item.mpParameters->Provides(12)) << i;
            EXPECT_FALSE(item.mpParameters->Provides(0)) << i;
            EXPECT_EQ(item.mpParameters, items[0]->mpParameters) << i;
        }
    }
}

// The layer picks the pass; a missing layer draws nothing; a camera adds the view block; a
// fourth shader-vector component picks the clip-plane variant.
TEST_F(DebugDraw, LayerCameraAndClipVariant) {
    drawtest::DrawFrame frame(*mpServices, debugdrawtest::kWidth, debugdrawtest::kHeight, false);
    // Layer 7 has no pass in this frame, so the axis is dropped. The count of 1 after the box goes
    // to layer 6 also shows that the axis was not kept for later.
    mParams.mLayer = 7;
    DrawAxis(frame.mpView, mParams, 1.0f);
    EXPECT_TRUE(frame.Items().empty());
    mParams.mLayer = 6;
    Camera camera;
    mParams.mpCamera = &camera;
    mParams.mShaderVector[3] = 1.0f;
    mParams.SetBlendMode(0);  // the package has clip-plane variants of the opaque effects
    DrawBox(frame.mpView, mParams, 0, Vector3(0, 0, 0), Vector3(2, 4, 6));
    ASSERT_EQ(frame.Items().size(), 1u);
    // Items() returns a temporary list, but the item it points to belongs to the frame, so the
    // reference outlives the list.
    const K3RenderInst& item = *frame.Items()[0];
    EXPECT_TRUE(item.mpParameters->Provides(0));
    // The clip-plane variant is looked up with 0x200 where the plain shapes above use 1u << 15.
    EXPECT_EQ(item.mpVariant, K3EffectCache::GetEffect(nullptr, 1, 3, 0, 0x200, -1));
    // The box's shape matrix: half the extent and the centre, then the world matrix.
    const float* object = drawtest::DrawFrame::Block(item, 3);
    // Corners (0, 0, 0) and (2, 4, 6) give half extents 1, 2, 3 and centre 1, 2, 3. The block
    // stores rows of four floats: the scale is on the diagonal at 0, 5 and 10, and the translation
    // ends each row at 3, 7 and 11. This maps the shared box from -1..1 onto the requested one;
    // for x, -1 * 1 + 1 = 0 and 1 * 1 + 1 = 2.
    ASSERT_NE(object, nullptr);
    EXPECT_FLOAT_EQ(object[0], 1.0f);
    EXPECT_FLOAT_EQ(object[5], 2.0f);
    EXPECT_FLOAT_EQ(object[10], 3.0f);
    EXPECT_FLOAT_EQ(object[3], 1.0f);
    EXPECT_FLOAT_EQ(object[7], 2.0f);
    EXPECT_FLOAT_EQ(object[11], 3.0f);
    // The simple block carries the shader vector as the clip plane.
    EXPECT_FLOAT_EQ(drawtest::DrawFrame::Block(item, 12)[7], 1.0f);
}

// Arcs run from the smaller angle; a degenerate curve is one point; the cone's values.
TEST_F(DebugDraw, ArcCurveAndConeValues) {
    {
        drawtest::DrawFrame frame(*mpServices, debugdrawtest::kWidth, debugdrawtest::kHeight, true);
        DrawArc(frame.mpView, mParams, 1, 1.0f, 350.0f, 10.0f);
        DrawArc(frame.mpView, mParams, 0, 1.0f, 0.0f, 90.0f);
        const std::vector<K3RenderInst*> items = frame.Items();
        ASSERT_EQ(items.size(), 2u);
        // The angles are sorted, not wrapped: 350 to 10 is drawn as 10 to 350, the long way round,
        // in 32 steps of 340 / 32 = 10.625 degrees.
        const std::vector<Vector3> expected = DefaultGeometry::ArcPoints(10.0f, 350.0f);
        std::vector<uint8_t> bytes = Vertices(frame, *items[0]);
        // The strip's 32 segments use vertices 0 to 32; the 34th vertex that the item counts is
        // not drawn.
        for (uint32_t i = 0; i < 33; ++i) {
            const Vector3 p = Point(bytes, 12, i);
            EXPECT_NEAR(p.x, expected[i].x, 1e-6) << i;
            EXPECT_NEAR(p.z, expected[i].z, 1e-6) << i;
        }
        // Filled: the centre first, then the points; triangles (centre, i, i + 1).
        bytes = mDevice.ReadSubresource(GpuObjectId(items[1]->mpVertexState->mpVertexBuffers[0]->mpPlatformBuffer->mBuffer), 0);
        EXPECT_EQ(Point(bytes, 12, 0), Vector3(0, 0, 0));
        EXPECT_NEAR(Point(bytes, 12, 33).x, -1.0f, 1e-6);  // 90 degrees: (-sin, 0, cos)
        const std::vector<uint8_t> indices = mDevice.ReadSubresource(
            GpuObjectId(items[1]->mpVertexState->mpIndexBuffer->mpPlatformBuffer->mBuffer), 0);
        // Here i runs from 1 to 32, which makes the last triangle (0, 32, 33). Three 16-bit
        // indices take 6 bytes, so it starts at byte 31 * 6 = 186.
        const uint16_t last[3] = {0, 32, 33};
        EXPECT_EQ(std::memcmp(indices.data() + 31 * 6, last, 6), 0);
    }
    {
        drawtest::DrawFrame frame(*mpServices, debugdrawtest::kWidth, debugdrawtest::kHeight, true);
        // The fourth vector is the constant term and the third is multiplied by t. With the other
        // terms zero, this curve stays at (1, 2, 3) for its 21 points, and the next runs from x =
        // 0 to x = 2.
        DrawCurve(frame.mpView, mParams, DebugCurve{Vector3(), Vector3(), Vector3(), Vector3(1, 2, 3)});
        DrawCurve(frame.mpView, mParams, DebugCurve{Vector3(), Vector3(), Vector3(2, 0, 0), Vector3()});
        const std::vector<K3RenderInst*> items = frame.Items();
        ASSERT_EQ(items.size(), 2u);
        const std::vector<uint8_t> point = Vertices(frame, *items[0]);
        for (uint32_t i = 0; i < 21; ++i)
            EXPECT_EQ(Point(point, 12, i), Vector3(1, 2, 3)) << i;
        const std::vector<uint8_t> line =
            mDevice.ReadSubresource(GpuObjectId(items[1]->mpVertexState->mpVertexBuffers[0]->mpPlatformBuffer->mBuffer), 0);
        EXPECT_NEAR(Point(line, 12, 10).x, 1.0f, 1e-5);   // t = 0.5 (accumulated)
        // Compared exactly, so this point cannot depend on the summed steps, whose rounding error
        // could miss 2.0.
        EXPECT_EQ(Point(line, 12, 20).x, 2.0f);          // the end point is exact
    }
    drawtest::DrawFrame frame(*mpServices, debugdrawtest::kWidth, debugdrawtest::kHeight, false);
    mParams.mWorld.MakeTranslation(Vector3(5, 0, 0));
    // The limit applies to the half angle: 4 / 2 = 2 becomes 1.5707954. Without it the cosine
    // below would be negative, as cos 2 is about -0.42.
    DrawCone(frame.mpView, mParams, 0, 3.0f, 4.0f);  // half of 4 clamps to just under pi / 2
    ASSERT_EQ(frame.Items().size(), 1u);
    const float* simple = drawtest::DrawFrame::Block(*frame.Items()[0], 12);
    // The cone's rings have 18 points, so its flat sides lie closer to the axis than its corners
    // by the factor cos(pi / 18). Dividing by that, about 1.015, pushes the sides out until they
    // enclose the round cone.
    EXPECT_FLOAT_EQ(simple[16], 1.0f / std::cos(float(M_PI) / 18.0f));
    EXPECT_FLOAT_EQ(simple[17], std::sin(1.5707954f));
    EXPECT_FLOAT_EQ(simple[18], std::cos(1.5707954f));
    EXPECT_FLOAT_EQ(simple[19], 3.0f);
    EXPECT_FLOAT_EQ(drawtest::DrawFrame::Block(*frame.Items()[0], 3)[3], 5.0f);  // the world matrix alone
}

// The quad and volume setters, the SMAA item and the state of a full-screen draw issued now.
TEST_F(DebugDraw, FullScreenItems) {
    // The quads are triangle strips, where 4 vertices give 2 triangles. The light volumes reuse
    // the states and triangle counts of the solid debug sphere and cone.
    const struct {
        void (*set)(K3RenderInst*, uint32_t);
        int32_t state, type, primitives, vertices;
    } setters[] = {{SetFullScreenQuad, 6, 5, 2, 4},
                   {SetCenteredQuad, 5, 5, 2, 4},
                   {SetPointLightVolume, 11, 4, 432, 65535},
                   {SetSpotLightVolume, 12, 4, 792, 65535}};
    for (const auto& s : setters) {
        K3RenderInst item;
        s.set(&item, 42);
        ASSERT_NE(item.mpVertexState, nullptr);
        EXPECT_EQ(item.mpVertexState->GetLastUsed(), 42u);  // raised by the setter
        EXPECT_EQ(item.mpVertexState, DefaultRenderResources::GetDefaultVertexState(s.state, 1));
        EXPECT_EQ(item.mPrimitiveType, s.type);
        EXPECT_EQ(item.mPrimitiveCount, s.primitives);
        EXPECT_EQ(item.mVertexCount, s.vertices);
    }

    drawtest::DrawFrame frame(*mpServices, debugdrawtest::kWidth, debugdrawtest::kHeight, false);
    K3EffectCacheVariant* program = K3EffectCache::GetEffect(nullptr, 1, 3, 0, 0, -1);
    K3EffectParameters extra;
    extra.AddSingleParameter(frame.mHeap, 40);
    K3RenderStateBlock state = K3RenderStateBlock::GetDefault();
    // Cull mode is set to 1 so that the 0 expected below has to come from the draw overriding the
    // caller's state.
    state.SetValue(eRSF_CullMode, 1);
    K3RenderInst* item = DrawFullScreenSMAA(frame.mpPass, program, &extra, state, 3);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->mpVertexState, DefaultRenderResources::GetDefaultVertexState(6, 1));
    EXPECT_EQ(item->mVertexCount, 3);
    EXPECT_EQ(item->mRenderState.GetValue(eRSF_CullMode), 0u);
    // 0 and 3 are the view and object blocks, 75 and 76 the area and search lookup textures, and
    // 40 is the caller's extra entry passed along.
    for (int32_t id : {0, 3, 75, 76, 40})
        EXPECT_TRUE(item->mpParameters->Provides(id)) << id;

    // Row one turns both tests off, row two turns both on. Stencil function, operations, mask and
    // reference are compared in row two alone, since they have no effect while the test is off.
    const struct {
        bool depth, stencil;
        uint32_t depthTest, depthFunc, stencilTest, stencilFunc, passOp, writeMask, ref;
    } states[] = {{false, false, 0, 3, 0, 7, 0, 255, 0}, {true, true, 1, 7, 1, 7, 2, 255, 9}};
    const K3RenderStateBlock& base = K3RenderStateBlock::GetDefault();
    for (const auto& s : states) {
        FullScreenDepthStencil settings;
        settings.mbDepthTest = s.depth;
        settings.mbStencilTest = s.stencil;
        settings.mStencilRef = 9;
        const K3RenderStateBlock got = GetFullScreenNowState(settings);
        EXPECT_EQ(got.GetValue(eRSF_DepthTest), s.depthTest);
        // One setting drives both: depth writes are on exactly when the depth test is.
        EXPECT_EQ(got.GetValue(eRSF_DepthWrite), s.depthTest);
        EXPECT_EQ(got.GetValue(eRSF_DepthFunc), s.depth ? 7u : base.GetValue(eRSF_DepthFunc));
        EXPECT_EQ(got.GetValue(eRSF_StencilTest), s.stencilTest);
        if (s.stencil) {
            EXPECT_EQ(got.GetValue(eRSF_StencilFunc), s.stencilFunc);
            // The settings name no operations, so 2 for all three is what an otherwise untouched
            // FullScreenDepthStencil yields.
            for (int32_t f : {eRSF_StencilPassOp, eRSF_StencilFailOp, eRSF_StencilDepthFailOp})
                EXPECT_EQ(got.GetValue(f), 2u);
            EXPECT_EQ(got.GetValue(eRSF_StencilWriteMask), 255u);
            EXPECT_EQ(got.GetValue(eRSF_StencilRef), 9u);
        }
    }
}
