/*
 * Runs the shared default render resources against a headless device and reads buffers and
 * textures back as bytes. A fixture brings up the engine's global services in order and takes them
 * down again; a test starts the resources, asks for them by number or name, often with the frame
 * that uses them, and compares them with DefaultGeometry or with bytes written by hand. Work left
 * to a frame, such as toon ramps and streamed surfaces, shows after that frame's Process. The last
 * two tests check a constant table and the animation module's defaults file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/jobs/JobScheduler.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/RenderFrame.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/DynamicDrawData.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/pool/FrameResourcePool.h"
#include "render/defaults/DefaultGeometry.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "support/engine/ConsoleCapture.h"
#include "support/images/StreamedTextureSupport.h"
#include "render/defaults/UnitContributionTable.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/params/ParameterBindCache.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "core/memory/LinearHeap.h"
#include "scene/SceneTestGame.h"
#include "app/prefs/GamePreferences.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"

namespace defaultrenderresourcestest {

// Sets up the global services that the resources and frames rely on. The device is the first
// member, so it is destroyed after the lists and after the destructor body has run. Because the
// services are global, two fixtures must not be alive at once.
struct Fixture {
    HeadlessDevice device;
    GFXFrameResourceList lists[kGFXFrameResourceKinds];

    explicit Fixture(const HeadlessDeviceOptions& options = {}) : device(options) {
        KVAllocator::Setup();
        AsyncHeap::Create();
        BuildSurfaceFormatTable();
        GFXPlatformContext_DX11::Create(&device);
        FrameResourcePool::Create();
        DynamicDrawDataCache::Create();
        HandleObjectCache::Create();
    }
    // The default resources go first, while the context, the handle cache and the dynamic draw
    // data still exist, and the frame lists go back to the pool before the pool is destroyed.
    // Tests that have already called Shutdown end here too, so calling it a second time has to be
    // accepted.
    ~Fixture() {
        DefaultRenderResources::Shutdown();
        HandleObjectCache::Destroy();
        DynamicDrawDataCache::Destroy();
        FrameResourcePool::ReturnFrameResources(lists);
        FrameResourcePool::Destroy();
        GFXPlatformContext_DX11::Destroy();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
    }

    // Gives the bytes as the device holds them, so a test sees what was uploaded and not a copy in
    // memory.
    std::vector<uint8_t> Contents(const K3GFXBuffer* buffer) {
        return device.ReadSubresource(GpuObjectId(buffer->mpPlatformBuffer->mBuffer), 0);
    }
    std::vector<uint8_t> Texels(const K3Texture* texture) {
        return device.ReadSubresource(GpuObjectId(texture->GetResource()), 0);
    }
};

}  // namespace defaultrenderresourcestest

// The quad list and the corner state, checked against bytes written by hand, and handed to
// the dynamic draw data for quad batches.
TEST(DefaultRenderResources, TheQuadListAndTheCornerStateFeedQuadBatches) {
    defaultrenderresourcestest::Fixture f;
    DefaultRenderResources::Initialise();
    K3GFXBuffer* quads = DefaultRenderResources::GetQuadIndexBuffer();
    ASSERT_NE(quads, nullptr);
    // 98304 is 16384 quads of 6 indices, and their 16384 * 4 = 65536 vertices are just what a
    // 16-bit index can reach.
    EXPECT_EQ(quads->mElementCount, 98304u);
    const std::vector<uint8_t> indices = f.Contents(quads);
    ASSERT_EQ(indices.size(), 98304u * 2);
    // Little-endian 16-bit indices: triangles (0, 1, 2) and (2, 3, 0), then the same plus 4.
    const uint8_t firstTwoQuads[] = {0, 0, 1, 0, 2, 0, 2, 0, 3, 0, 0, 0, 4, 0, 5, 0, 6, 0, 6, 0, 7, 0, 4, 0};
    EXPECT_EQ(std::memcmp(indices.data(), firstTwoQuads, sizeof(firstTwoQuads)), 0);
    // The last quad starts at 65532 = 0xFFFC, and its highest index is 0xFFFF.
    const uint8_t lastQuad[] = {0xFC, 0xFF, 0xFD, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF};
    EXPECT_EQ(std::memcmp(indices.data() + indices.size() - 12, lastQuad, sizeof(lastQuad)), 0);

    K3GFXVertexState* corners = DefaultRenderResources::GetDefaultVertexState(3, 12);
    ASSERT_NE(corners, nullptr);
    EXPECT_EQ(corners->mAttributeCount, 1u);
    EXPECT_EQ(corners->mAttributes[0].mAttribute, 6);  // TEXCOORD
    const std::vector<uint8_t> bytes = f.Contents(corners->mpVertexBuffers[0].Get());
    const float expected[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof(expected)), 0);
    for (int32_t index : {-1, 2, 17})
        EXPECT_EQ(DefaultRenderResources::GetDefaultVertexState(index, 12), nullptr) << index;

    LinearHeap heap(1 << 16);
    RenderFrame* frame = heap.New<RenderFrame>(heap, f.lists, 3u, 0u);
    DynamicDrawBuffers out;
    ASSERT_TRUE(AcquireDynamicDrawData(frame, frame->GetDynamicDrawData(), &out, 8, 40, true));
    // The batch must carry the shared quad list itself, not a copy.
    EXPECT_EQ(out.mpVertexState->mpIndexBuffer.Get(), quads);
    heap.Reset();

    // A second start-up keeps what is built; shutdown destroys the dynamic draw data with
    // the list, and the next start-up makes both again.
    DefaultRenderResources::Initialise();
    EXPECT_EQ(DefaultRenderResources::GetQuadIndexBuffer(), quads);
    DefaultRenderResources::Shutdown();
    EXPECT_EQ(DefaultRenderResources::GetQuadIndexBuffer(), nullptr);
    EXPECT_EQ(DefaultRenderResources::GetDefaultVertexState(3, 13), nullptr);
    EXPECT_FALSE(DynamicDrawDataCache::Exists());
    // This frame fails to get draw data now and succeeds after the next start-up, so a failed
    // request must leave nothing behind that blocks a later one.
    RenderFrame* later = heap.New<RenderFrame>(heap, f.lists, 4u, 0u);
    EXPECT_FALSE(AcquireDynamicDrawData(later, later->GetDynamicDrawData(), &out, 8, 40, true));
    DefaultRenderResources::Initialise();
    ASSERT_TRUE(AcquireDynamicDrawData(later, later->GetDynamicDrawData(), &out, 8, 40, true));
    EXPECT_EQ(out.mpVertexState->mpIndexBuffer.Get(), DefaultRenderResources::GetQuadIndexBuffer());
    ReleaseFrameDynamicDrawData(later->GetDynamicDrawData());
    heap.Reset();
}

// Every state but 2 is built with the bytes of the default geometry; the boxes share the
// corners' vertex buffer.
TEST(DefaultRenderResources, VertexStatesHoldTheDefaultGeometry) {
    defaultrenderresourcestest::Fixture f;
    DefaultRenderResources::Initialise();
    for (int32_t index = 0; index < DefaultRenderResources::kVertexStateCount; ++index) {
        K3GFXVertexState* state = DefaultRenderResources::GetDefaultVertexState(index, 5);
        DefaultShape shape;
        // BuildShape decides which numbers exist: where it returns false, as for 2, the resources
        // must have no state either.
        if (!DefaultGeometry::BuildShape(index, &shape)) {
            EXPECT_EQ(state, nullptr) << index;
            continue;
        }
        ASSERT_NE(state, nullptr) << index;
        EXPECT_EQ(state->GetLastUsed(), 5u) << index;
        // A negative source means the shape has vertices of its own. The boxes 8 and 9 take theirs
        // from 7 and are checked by pointer after the loop.
        if (shape.mVertexSource < 0) {
            EXPECT_EQ(f.Contents(state->mpVertexBuffers[0].Get()), shape.mVertices) << index;
        }
        if (shape.mIndices.empty())
            continue;
        ASSERT_NE(state->mpIndexBuffer.Get(), nullptr) << index;
        const std::vector<uint8_t> indices = f.Contents(state->mpIndexBuffer.Get());
        ASSERT_EQ(indices.size(), shape.mIndices.size() * 2) << index;
        EXPECT_EQ(std::memcmp(indices.data(), shape.mIndices.data(), indices.size()), 0) << index;
    }
    K3GFXVertexState* corners = DefaultRenderResources::GetDefaultVertexState(7, 5);
    EXPECT_EQ(DefaultRenderResources::GetDefaultVertexState(8, 5)->mpVertexBuffers[0], corners->mpVertexBuffers[0]);
    EXPECT_EQ(DefaultRenderResources::GetDefaultVertexState(9, 5)->mpVertexBuffers[0], corners->mpVertexBuffers[0]);
    ASSERT_NE(DefaultRenderResources::GetOctagonIndexBuffer(), nullptr);
    EXPECT_EQ(DefaultRenderResources::GetOctagonIndexBuffer()->mElementCount, 42u);

    // A second start-up makes 4, 5 and 6 anew and keeps the rest.
    K3GFXVertexState* quad = DefaultRenderResources::GetDefaultVertexState(4, 5);
    K3GFXVertexState* sphere = DefaultRenderResources::GetDefaultVertexState(10, 5);
    // Keeps the old state alive across the start-up. If it were freed, the new one could get the
    // same address and the EXPECT_NE would fail by chance.
    Ptr<K3GFXVertexState> keep(quad);
    DefaultRenderResources::Initialise();
    EXPECT_NE(DefaultRenderResources::GetDefaultVertexState(4, 5), quad);
    EXPECT_EQ(DefaultRenderResources::GetDefaultVertexState(10, 5), sphere);
}

// With a job scheduler the buffers are made by a job: whatever hands them out waits for it,
// so they are there at once and hold what a start-up on the calling thread makes. Without a
// scheduler the start-up is Initialise itself.
TEST(DefaultRenderResources, BuffersMadeByAJobHoldTheSameBytes) {
    for (const bool withScheduler : {true, false}) {
        SCOPED_TRACE(withScheduler ? "with a job scheduler" : "without one");
        if (withScheduler) {
            ASSERT_TRUE(JobScheduler::Initialize(2));
        }
        {
            // The inner scope ends the fixture, and with it the default resources, before the
            // scheduler that ran their job is shut down.
            defaultrenderresourcestest::Fixture f;
            DefaultRenderResources::StartInitialise();
            EXPECT_NE(DefaultRenderResources::GetWhiteTexture(3), nullptr);
            // No explicit wait comes before this: the getter itself must hold the caller until the
            // job has made the buffer.
            K3GFXBuffer* quads = DefaultRenderResources::GetQuadIndexBuffer();
            ASSERT_NE(quads, nullptr);
            const std::vector<uint8_t> indices = f.Contents(quads);
            ASSERT_EQ(indices.size(), size_t(DefaultRenderResources::kQuadIndexCount) * 2);
            // Samples 99 of the 98304 indices. 997 is one more than a multiple of 6, so successive
            // samples move through the six places of a quad in turn.
            for (uint32_t i = 0; i < DefaultRenderResources::kQuadIndexCount; i += 997)
                EXPECT_EQ(indices[i * 2] | indices[i * 2 + 1] << 8, DefaultRenderResources::QuadIndex(i)) << i;
            for (int32_t index = 0; index < DefaultRenderResources::kVertexStateCount; ++index) {
                DefaultShape shape;
                K3GFXVertexState* state = DefaultRenderResources::GetDefaultVertexState(index, 5);
                if (!DefaultGeometry::BuildShape(index, &shape)) {
                    EXPECT_EQ(state, nullptr) << index;
                    continue;
                }
                ASSERT_NE(state, nullptr) << index;
                if (shape.mVertexSource < 0) {
                    EXPECT_EQ(f.Contents(state->mpVertexBuffers[0].Get()), shape.mVertices) << index;
                }
            }
            ASSERT_NE(DefaultRenderResources::GetOctagonIndexBuffer(), nullptr);

            // The dynamic draw data holds the quad list once the buffers are waited for.
            DefaultRenderResources::WaitForBuffers();
            LinearHeap heap(1 << 16);
            RenderFrame* frame = heap.New<RenderFrame>(heap, f.lists, 3u, 0u);
            DynamicDrawBuffers out;
            ASSERT_TRUE(AcquireDynamicDrawData(frame, frame->GetDynamicDrawData(), &out, 8, 40, true));
            EXPECT_EQ(out.mpVertexState->mpIndexBuffer.Get(), quads);
            heap.Reset();
        }
        if (withScheduler)
            JobScheduler::Shutdown();
    }
}

// The solid textures live in the handle cache under their "kvcache:" names; toon ramps are
// made once per ramp number and built when the frame is processed.
TEST(DefaultRenderResources, SolidAndToonTextures) {
    defaultrenderresourcestest::Fixture f;
    DefaultRenderResources::Initialise();
    K3Texture* white = DefaultRenderResources::GetWhiteTexture(7);
    K3Texture* black = DefaultRenderResources::GetBlackTexture(7);
    ASSERT_NE(white, nullptr);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(white->mName, String("Static White Texture"));
    EXPECT_EQ(white->GetLastUsed(), 7u);
    EXPECT_EQ(f.Texels(white), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(f.Texels(black), (std::vector<uint8_t>{0, 0, 0, 0}));
    Handle<K3Texture> byName;
    byName.SetObject(ResourceAddress(DefaultRenderResources::kWhiteTextureAddress), GetTypeDescription<K3Texture>());
    EXPECT_EQ(byName.GetObject(), white);
    // Emptied so that the lookup after Shutdown resolves the name anew.
    byName.Clear();

    LinearHeap heap(1 << 16);
    RenderFrame* frame = heap.New<RenderFrame>(heap, f.lists, 9u, 0u);
    // Number 0 has no ramp of its own and gives the plain white texture.
    EXPECT_EQ(DefaultRenderResources::GetToonTexture(frame, 0), white);
    K3Texture* one = DefaultRenderResources::GetToonTexture(frame, 1);
    K3Texture* two = DefaultRenderResources::GetToonTexture(frame, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(DefaultRenderResources::GetToonTexture(frame, 2), two);
    EXPECT_EQ(one->mName, String("ToonTexture_1"));
    // Ramp 3 has not been made yet, and with no frame to build it in the result is null.
    EXPECT_EQ(DefaultRenderResources::GetToonTexture(nullptr, 3), nullptr);
    uint32_t failed[2] = {};
    // The ramps are filled while the frame is processed, so the texel reads have to come after
    // this.
    EXPECT_EQ(frame->Process(failed, true), eRenderUpdate_Done);
    const std::vector<uint8_t> ramp = f.Texels(two);
    ASSERT_EQ(ramp.size(), 64u * 4);
    // 0.7 * 255 = 178.5, stored without the half. Texels take 4 bytes, so texel 31 starts at byte
    // 124.
    EXPECT_EQ(ramp[0], 178);        // 0.7 grey ...
    EXPECT_EQ(ramp[31 * 4], 178);   // ... for 32 texels
    EXPECT_EQ(ramp[32 * 4], 255);   // then white
    EXPECT_EQ(ramp[63 * 4], 255);
    EXPECT_EQ(f.Texels(one)[63 * 4], 178);  // ramp 1: all grey
    heap.Reset();

    // Shutdown empties everything; releasing the textures again does nothing.
    DefaultRenderResources::Shutdown();
    EXPECT_EQ(DefaultRenderResources::GetWhiteTexture(8), nullptr);
    EXPECT_EQ(DefaultRenderResources::GetDefaultVertexState(10, 8), nullptr);
    DefaultRenderResources::ReleaseTextures();
    // The name no longer leads to a texture, so Shutdown must have taken it out of the cache as
    // well.
    byName.SetObject(ResourceAddress(DefaultRenderResources::kWhiteTextureAddress), GetTypeDescription<K3Texture>());
    EXPECT_EQ(byName.GetObject(), nullptr);
}

// Without "default.font" in the game data the default font is null, with a console line.
TEST(DefaultRenderResources, AMissingDefaultFontGivesNull) {
    defaultrenderresourcestest::Fixture f;
    // Has to exist before the load, or it would miss the line.
    ConsoleCapture console;
    EXPECT_FALSE(DefaultRenderResources::LoadDefaultFont());
    EXPECT_TRUE(console.Contains("default font"));
    EXPECT_EQ(DefaultRenderResources::GetDefaultFont(nullptr), nullptr);
}

// On a device that binds constant-buffer ranges every block's declared defaults sit in one
// buffer, each block at a multiple of 64 words; a device without ranges gets no buffer.
TEST(DefaultRenderResources, TheDefaultParameterBufferHoldsEveryBlocksDefaults) {
    {
        defaultrenderresourcestest::Fixture f;
        // The tables give each block's size and declared defaults, which are what the buffer is
        // checked against.
        K3EffectParameterTables::Initialize();
        DefaultRenderResources::Initialise();
        K3EffectParameterBuffer* buffer = DefaultRenderResources::GetDefaultParameterBuffer();
        ASSERT_NE(buffer, nullptr);
        ASSERT_NE(buffer->mpPlatformBuffer, nullptr);
        const std::vector<uint8_t> bytes = f.device.ReadSubresource(GpuObjectId(buffer->mpPlatformBuffer->mBuffer), 0);
        uint32_t expectedOffset = 0;
        for (int32_t id = 0; id < kK3EffectBufferParameterCount; ++id) {
            SCOPED_TRACE(id);
            const K3EffectParameterSlot* slot = K3EffectParameterTables::GetSlot(id);
            EXPECT_EQ(DefaultRenderResources::GetDefaultParameterOffset(id), expectedOffset);
            // A block without declared data still takes its room in the buffer; there is just
            // nothing to compare.
            if (slot->mpDefault != nullptr && slot->mSize > 0) {
                ASSERT_LE((expectedOffset + slot->mSize) * 4, bytes.size());
                EXPECT_EQ(std::memcmp(bytes.data() + expectedOffset * 4, slot->mpDefault, slot->mSize * 4), 0);
            }
            // Rounds up to 64 words: 20 becomes 64, 64 stays 64, 65 becomes 128, and a block of
            // size 0 takes no room. 64 words are 256 bytes, or 16 constants, the step at which
            // Direct3D lets a constant-buffer range begin.
            expectedOffset += (slot->mSize + 63) / 64 * 64;
        }
        // mSize counts words, like the offsets, and includes the padding after the last block.
        EXPECT_EQ(buffer->mSize, expectedOffset);
        // Every frame's parameter layer marks it used.
        LinearHeap heap(64 * 1024);
        RenderFrameGraph graph(heap, 9, nullptr);
        ASSERT_TRUE(graph.BuildFrameParameters());
        EXPECT_EQ(buffer->GetLastUsed(), 9u);
        graph.Reset();
        // A second start-up replaces it.
        DefaultRenderResources::Initialise();
        EXPECT_NE(DefaultRenderResources::GetDefaultParameterBuffer(), nullptr);
        DefaultRenderResources::Shutdown();
        EXPECT_EQ(DefaultRenderResources::GetDefaultParameterBuffer(), nullptr);
    }
    HeadlessDeviceOptions noRanges;
    noRanges.mCapabilities.mbConstantBufferRanges = false;
    // The first fixture's scope has ended above, so its global services are gone before this one
    // makes them again.
    defaultrenderresourcestest::Fixture f(noRanges);
    DefaultRenderResources::Initialise();
    EXPECT_EQ(DefaultRenderResources::GetDefaultParameterBuffer(), nullptr);
}

namespace defaultrenderresourcestest {

// Takes the place of the device under a ParameterBindCache and notes how constant blocks arrive:
// as a range of a buffer or as uploaded data. Texture and unordered binds are ignored.
struct RangeRecorder : ParameterBindDevice {
    std::vector<std::pair<int32_t, uint32_t>> mRanges;  // id, word offset
    int32_t mUploads = 0;
    void BindConstantRange(int32_t id, const K3EffectParameterBuffer*, uint32_t offset, uint32_t) override {
        mRanges.emplace_back(id, offset);
    }
    void UploadConstants(int32_t, const void*, uint32_t) override { ++mUploads; }
    void BindTexture(int32_t, K3Texture*, uint32_t) override {}
    void BindUnordered(int32_t, const void*) override {}
};

}  // namespace defaultrenderresourcestest

// A block no group supplies is bound from the default buffer at its offset when one is set.
TEST(DefaultRenderResources, MissingBlocksBindTheDefaultBuffer) {
    defaultrenderresourcestest::Fixture f;
    K3EffectParameterTables::Initialize();
    DefaultRenderResources::Initialise();
    defaultrenderresourcestest::RangeRecorder recorder;
    ParameterBindCache cache(recorder, 1);
    // One bit per parameter id, 32 ids to a word, so this asks for blocks 3 and 12. Apply gets no
    // groups, which makes both of them missing.
    const uint32_t mask[4] = {(1u << 3) | (1u << 12), 0, 0, 0};
    cache.Apply(nullptr, nullptr, mask, nullptr, nullptr);
    EXPECT_EQ(recorder.mUploads, 2);  // without a buffer: the declared data
    // Drops what the first Apply bound, so that the second binds both blocks again instead of
    // finding them unchanged.
    cache.Reset();
    cache.SetDefaultBuffer(DefaultRenderResources::GetDefaultParameterBuffer(),
                           DefaultRenderResources::GetDefaultParameterOffsets());
    cache.Apply(nullptr, nullptr, mask, nullptr, nullptr);
    // Comparing the whole list also shows that the first Apply bound no range. The ids are
    // expected in ascending order.
    EXPECT_EQ(recorder.mRanges,
              (std::vector<std::pair<int32_t, uint32_t>>{{3, DefaultRenderResources::GetDefaultParameterOffset(3)},
                                                          {12, DefaultRenderResources::GetDefaultParameterOffset(12)}}));
}

// The requirement word picks which lookup entries are set (to null here: no game data holds
// the textures); entries the group lacks are left alone.
TEST(DefaultRenderResources, BindLookupTexturesSetsTheRequestedEntries) {
    defaultrenderresourcestest::Fixture f;
    LinearHeap heap(4096);
    const struct {
        uint32_t requirements;
        bool area, search, random;
    } cases[] = {{0, false, false, false},
                 {0x800, true, false, false},
                 {0x1000 | 0x2000, false, true, true},
                 {0x3800, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requirements);
        // Word 2 starts at id 64, so bits 11, 12 and 13 are ids 75, 76 and 77: the area, search
        // and random entries. The requirement bits 0x800, 0x1000 and 0x2000 pick them in the same
        // order.
        const uint32_t mask[4] = {0, 0, (1u << 11) | (1u << 12) | (1u << 13), 0};
        K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
        ASSERT_NE(group, nullptr);
        DefaultRenderResources::BindLookupTextures(*group, c.requirements, nullptr);
        // The textures are null here, so the entry's kind is what tells a set entry from an
        // untouched one.
        EXPECT_EQ(group->GetKind(group->Find(75)) == eK3Parameter_Texture, c.area);
        EXPECT_EQ(group->GetKind(group->Find(76)) == eK3Parameter_Texture, c.search);
        EXPECT_EQ(group->GetKind(group->Find(77)) == eK3Parameter_Texture, c.random);
    }
    const uint32_t onlyArea[4] = {0, 0, 1u << 11, 0};
    K3EffectParameterGroup* small = K3EffectParameterGroup::Create(heap, onlyArea);
    DefaultRenderResources::BindLookupTextures(*small, 0x3800, nullptr);
    // Asking for all three leaves the group with its one entry: the missing ones are not added.
    EXPECT_EQ(small->mEntryCount, 1);
}

// A lookup texture fetched for a frame is asked for in that frame: its surfaces that are not
// resident yet stream in when the frame is processed.
TEST(DefaultRenderResources, LookupTexturesStreamInTheFrameThatAsksForThem) {
    defaultrenderresourcestest::Fixture f;
    auto* lookup = new K3Texture();
    streamedtexture::Make(*lookup, 4, 3);
    // Placed in the cache under the lookup's name, so the getter finds it although no game data is
    // present. The test hands the object over and does not delete it.
    HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("random_lookup.d3dtx")), lookup,
                                              GetTypeDescription<K3Texture>());
    LinearHeap heap(1 << 16);
    RenderFrame* frame = heap.New<RenderFrame>(heap, f.lists, 9u, 0u);
    EXPECT_EQ(DefaultRenderResources::GetRandomLookupTexture(frame), lookup);
    // Fetching the texture files one request with the frame, and Process then loads the surfaces.
    EXPECT_EQ(frame->GetTextureRequestCount(), 1);
    EXPECT_EQ(frame->Process(nullptr, true), eRenderUpdate_Done);
    EXPECT_EQ(lookup->mNumSurfacesLoaded, 3u);
    heap.Reset();
    // Global requests are not tied to this frame's heap, so they are cleared separately for the
    // tests that follow.
    RenderFrame::ClearGlobalTextureRequests();
}

// A font drawn in a frame asks that frame for its pages, as textures: a page that is not
// resident yet streams in when the frame is processed.
TEST(DefaultRenderResources, AFontsPagesStreamInTheFrameThatDrawsIt) {
    defaultrenderresourcestest::Fixture f;
    Font font;
    // The font gets a single page, which is why a single request is expected below.
    streamedtexture::Make(*font.mTexturePages.AddPage(), 4, 3);
    LinearHeap heap(1 << 16);
    RenderFrame* frame = heap.New<RenderFrame>(heap, f.lists, 9u, 0u);
    font.MarkUsed(frame);
    EXPECT_EQ(frame->GetTextureRequestCount(), 1);
    EXPECT_EQ(frame->Process(nullptr, true), eRenderUpdate_Done);
    EXPECT_EQ(font.mTexturePages[0].mNumSurfacesLoaded, 3u);
    heap.Reset();
    RenderFrame::ClearGlobalTextureRequests();
}

TEST(DefaultRenderResources, TheUnitContributionTableIsAllOnes) {
    // The table is filled here, so this has to run before the values are read.
    InitUnitContributionTable();
    const float* table = GetUnitContributionTable();
    for (int32_t i = 0; i < kUnitContributionCount; ++i)
        ASSERT_EQ(table[i], 1.0f) << i;
}

// Adds nothing to the scene game's setup; it gives the test a suite name of its own.
class AnimationModuleDefaults : public SceneTestGame {};

// The animation module's defaults file is an empty set written into the location.
TEST_F(AnimationModuleDefaults, AreWrittenAsAnEmptySet) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol("<Game>/"));
    ASSERT_TRUE(location);
    WriteAnimationModuleDefaults(location);
    PropertySet read;
    // A successful read shows that the file was written; the key count of 0 then tells an empty
    // set from a missing one.
    ASSERT_TRUE(GameEngine::ReadPropertySetFile(*location, Symbol("module_animation.prop"), &read));
    EXPECT_EQ(read.GetNumKeys(false), 0);
}
