// A laid-out page of 5,000 glyphs with shadows (50 lines of 100) on the headless device:
// rebuilding its geometry (chunking, emitting the boxes' quads and writing 40,000 vertices;
// the layout is kept) and drawing it for one view (the draw items of its chunks), in µs; beside
// a plain loop writing the same 40,000 vertices, and the same number of draw items copied
// ready-made into the pass, which leaves the cost of the collector, the ranges and the
// parameter blocks.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "gpu/HeadlessDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "render/text/boxes/GlyphQuadCollector.h"
#include "render/text/geometry/TextDrawParams.h"
#include "render/text/geometry/TextGeometryGroup.h"
#include "render/text/layout/TextLayout.h"
#include "render/text/objects/RenderObject_Text2.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "scene/world/Camera.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kLines = 50, kGlyphsPerLine = 100;
// Two quads per glyph, its own and its shadow's, with four vertices each: 50 * 100 * 2 * 4 =
// 40,000.
constexpr int32_t kVertices = kLines * kGlyphsPerLine * 2 * 4;

// The device, the draw services, and a text object laid out over a font of one page.
struct Page {
    HeadlessDeviceOptions mOptions;
    HeadlessDevice mDevice{mOptions};
    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<RenderObject_Text2> mpText;
    // Turns true only at the end of the constructor, so an early return leaves it false and each
    // benchmark that uses the page skips itself.
    bool mbReady = false;

    Page() {
        if (GFXPlatformContext_DX11::Create(&mDevice) == nullptr)
            return;
        mpServices = std::make_unique<drawtest::DrawServices>();
        // Done before the font is added to the object cache below under its type description.
        Meta_RegisterResourceOperations();
        auto* font = new Font;
        font->mHeight = 16.0f;
        font->mBase = 12.0f;
        // Covers printable ASCII, of which the text uses only a to z. Every glyph has the same
        // size and advance, so a line of 100 is 100 * 8 = 800 units wide.
        for (uint32_t code = 32; code < 127; ++code) {
            Font::GlyphInfo glyph;
            glyph.mGlyph = {0.0f, 0.0625f, 0.0f, 0.125f};
            glyph.mWidth = 7.0f;
            glyph.mHeight = 14.0f;
            glyph.mXAdvance = 8.0f;
            font->mGlyphInfo[code] = glyph;
        }
        K3TextureCreateDesc desc;
        desc.mSurfaceFormat = eSurface_RGBA8;
        desc.mWidth = desc.mHeight = 128;
        K3Texture* page = font->mTexturePages.AddPage();
        if (page == nullptr || !page->Create(desc))
            return;
        const Handle<Font> handle(HandleObjectCache::Get()->AddGeneratedObject(
            font, GetTypeDescription<Font>(), Symbol("bench_text_geometry.font"), false));
        std::string text;
        for (int32_t line = 0; line < kLines; ++line) {
            for (int32_t i = 0; i < kGlyphsPerLine; ++i)
                text.push_back(char('a' + (line + i) % 26));
            text.push_back('\n');
        }
        mpText = std::make_unique<RenderObject_Text2>(nullptr);
        TextLayout& layout = mpText->GetLayout();
        layout.SetFont(handle);
        layout.SetText(String(text.c_str()));
        layout.SetShadowHeight(1.0f);
        // Runs after the font, text and shadow height are set, and only once; the benchmarks then
        // reuse this layout.
        layout.Layout();
        // The total must be exactly 5,000, so newlines and shadows must not count as glyphs. This
        // also keeps the vertex figure honest if the layout drops something.
        mbReady = mpServices->mbPackageLoaded && layout.GetTotalGlyphs() == kLines * kGlyphsPerLine;
    }
    // The text goes first, then the services, then the platform context. Leaving the two pointers
    // to normal member destruction would release them after Destroy. The device is a member, so it
    // outlives this whole body.
    ~Page() {
        mpText.reset();
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }
};

void BM_RebuildTextGeometry(benchmark::State& state) {
    Page page;
    if (!page.mbReady) {
        state.SkipWithError("no device or effect package");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The frame is on the heap so that it can be destroyed while the clock is paused; a local
        // object would be torn down at the end of the loop body, after timing has resumed.
        auto frame = std::make_unique<drawtest::DrawFrame>(*page.mpServices, kWidth, kHeight, true);
        state.ResumeTiming();
        page.mpText->RebuildGeometry(frame->mpFrame);
        benchmark::DoNotOptimize(page.mpText->GetGeometry());
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
    state.counters["vertices"] = double(kVertices);
}

void BM_PlainVertexLoop(benchmark::State& state) {
    std::vector<TextVertex> vertices(kVertices);
    for (auto _ : state) {
        TextVertex* out = vertices.data();
        for (int32_t quad = 0; quad < kVertices / 4; ++quad) {
            // Quads are placed in rows of 100. Quad 250 is number 50 in row 2, so x = 400 and y =
            // -32.
            const float x = float(quad % kGlyphsPerLine) * 8.0f, y = float(quad / kGlyphsPerLine) * -16.0f;
            const float corners[4][2] = {{x, y}, {x, y + 14.0f}, {x + 7.0f, y + 14.0f}, {x + 7.0f, y}};
            for (const auto& corner : corners) {
                out->x = corner[0];
                out->y = corner[1];
                out->z = 0.0f;
                out->u = corner[0] * 0.001f;
                out->v = corner[1] * 0.001f;
                out->rgba[0] = out->rgba[1] = out->rgba[2] = out->rgba[3] = 255;
                ++out;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        // Together with the escaped pointer above, this makes the compiler treat the vertices as
        // read, so the writes cannot be removed.
        benchmark::ClobberMemory();
    }
}

// The draw items of one view: the group draws into the frame's slot-6 pass.
void BM_DrawTextGeometry(benchmark::State& state) {
    Page page;
    if (!page.mbReady) {
        state.SkipWithError("no device or effect package");
        return;
    }
    // This frame only serves the one untimed rebuild and stays alive throughout the loop that
    // draws the geometry. Being declared after the page, it is destroyed before it.
    drawtest::DrawFrame built(*page.mpServices, kWidth, kHeight, true);
    page.mpText->RebuildGeometry(built.mpFrame);
    TextGeometryGroup* group = const_cast<TextGeometryGroup*>(page.mpText->GetGeometry());
    Camera camera;
    camera.SetOrthographic(0.0f, 800.0f, 0.0f, 450.0f, 0.0f, 100.0f);
    TextDrawParams params;
    params.mScale = Vector3(1.0f, 1.0f, 1.0f);
    params.mAlphaMultiply = 1.0f;
    // The end of the glyph range equals the glyph count, so the range reaches the last glyph of
    // the page.
    params.mEndGlyph = kLines * kGlyphsPerLine;
    int64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = std::make_unique<drawtest::DrawFrame>(*page.mpServices, kWidth, kHeight, true);
        state.ResumeTiming();
        group->Draw(*frame->mpView, &camera, params);
        // Each iteration has a new frame and pass, so this is the count for one draw and not a
        // running sum; the last value is reported.
        items = frame->mpPass->mDraws.mDrawItemCount;
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = double(items);
}

// The same number of items as the group makes, copied ready-made into the pass.
void BM_CopyReadyDrawItems(benchmark::State& state) {
    Page page;
    if (!page.mbReady) {
        state.SkipWithError("no device or effect package");
        return;
    }
    // Rebuilt without a frame, since only the number of chunks is read from the geometry here.
    page.mpText->RebuildGeometry(nullptr);
    // Assumes two items per chunk. The items counters of this benchmark and the draw benchmark
    // should agree; if the group starts to emit a different number, this factor must follow.
    const int32_t count = 2 * int32_t(page.mpText->GetGeometry()->GetChunks().size());
    K3RenderInst ready;
    // One instance is prepared outside the loop and added again and again, so the timed part is
    // only the AddInst calls.
    ready.SetPrimitives(4, 0, 2 * 5000, 1);
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = std::make_unique<drawtest::DrawFrame>(*page.mpServices, kWidth, kHeight, true);
        state.ResumeTiming();
        for (int32_t i = 0; i < count; ++i)
            benchmark::DoNotOptimize(frame->mpPass->AddInst(ready));
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = double(count);
}

}  // namespace

BENCHMARK(BM_RebuildTextGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainVertexLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTextGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyReadyDrawItems)->Unit(benchmark::kMicrosecond);
