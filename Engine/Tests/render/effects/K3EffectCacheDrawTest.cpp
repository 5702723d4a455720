// The effect cache on the headless device with the engine's own package: what the package
// tool wrote for each shader (registers, samplers, vertex inputs, pass states), the input
// layouts per vertex shader and vertex state with their eviction, drawing and dispatching
// items, the information calls, preloads and the render thread's listener.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/digest/CRC.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "core/time/FrameTimer.h"
#include "gpu/HeadlessDevice.h"
#include "os/files/PlatformFile.h"
#include "render/core/RenderThread.h"
#include "render/draw/DevicePassContext.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/draw/PassItemLists.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/dx11/GFXPlatformShader.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectPreloadPack.h"
#include "render/effects/K3EffectTypes.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/state/K3RenderStateBlock.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/EngineEffectsSupport.h"

namespace k3ecdt {

constexpr uint64_t kVertexColor = uint64_t(1) << 6;
constexpr uint64_t kAlpha = uint64_t(1) << 52;

// A vertex state of dynamic format 11 (POSITION float3, TEXCOORD float2, COLOR) with three
// vertices.
Ptr<K3GFXVertexState> MakeState() {
    DynamicVertexElement elements[kDynamicVertexMaxElements];
    const int32_t count = GetDynamicVertexFormat(11, elements);
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    K3GFXBuffer* buffer = state->AddVertexBuffer(3, elements, uint32_t(count), 0, 0);
    const std::vector<uint8_t> zeros(3 * 24);
    EXPECT_TRUE(buffer && buffer->Upload(3, zeros.data()));
    return state;
}

}  // namespace k3ecdt

class EffectCacheDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);  // pass items are sorted in it
        mpPlatform = GFXPlatformContext_DX11::Create(&mDevice);
        ASSERT_NE(mpPlatform, nullptr);
        ASSERT_TRUE(engineeffects::Load());
    }
    void TearDown() override {
        K3EffectCache::Shutdown();
        GFXPlatformContext_DX11::Destroy();
    }

    // The created variant of (type, features) at level 0.
    K3EffectCacheVariant* Ready(int32_t type, uint64_t features, uint32_t frame = 1) {
        K3EffectCacheProgram* program = K3EffectCache::FindProgram(type, features, 0, 0);
        EXPECT_NE(program, nullptr);
        K3EffectCacheVariant* variant =
            K3EffectCache::GetEffectForFrame(nullptr, frame, program, uint32_t(features >> kK3ProgramFeatureCount));
        EXPECT_NE(variant, nullptr);
        if (variant) {
            EXPECT_EQ(K3EffectCache::WaitForEffect(variant), 0);
        }
        return variant;
    }

    HeadlessDevice mDevice;
    GFXPlatformContext_DX11* mpPlatform = nullptr;
};

// What the tool wrote, read back through the platform's shader reader: each block and texture
// at the register its shader names, a texture's sampler at its sampler's register (255 when it
// has none), the vertex inputs from the semantics, and the pass states of the manifest.
TEST_F(EffectCacheDraw, TheToolWritesRegistersSamplersInputsAndPassStates) {
    const int32_t camera = K3EffectParameterTables::FindSlot("BufferCamera");
    const int32_t object = K3EffectParameterTables::FindSlot("BufferObject");
    const int32_t simple = K3EffectParameterTables::FindSlot("BufferSimple");
    const int32_t diffuse = K3EffectParameterTables::FindSlot("Sampler_sDiffuseMap");
    const int32_t target = K3EffectParameterTables::FindSlot("Sampler_sRenderTargetMap");
    ASSERT_GE(camera, 0);
    ASSERT_GE(diffuse, 0);
    ASSERT_GE(target, 0);
    struct Binding {
        int32_t parameter, stage;
        uint8_t slot, sampler;
    };
    const struct {
        int32_t type;
        uint64_t features;
        uint64_t inputMask;  // bit (index x 8 + attribute): 0 position, 5 colour, 6 texture coordinate
        std::vector<Binding> bindings;
        bool blended;
    } cases[] = {
        {3, 0, 0x01, {{camera, 0, 0, 255}, {object, 0, 1, 255}, {simple, 0, 2, 255}}, false},
        {3, k3ecdt::kVertexColor, 0x21, {{camera, 0, 0, 255}}, false},
        {3, k3ecdt::kAlpha, 0x01, {{object, 0, 1, 255}}, true},
        {4, 0, 0x41, {{diffuse, 1, 0, 0}, {camera, 0, 0, 255}}, false},
        // The cone reads positions only: default vertex state 12 has nothing else.
        {5, 0, 0x01, {{simple, 0, 2, 255}}, true},
        {5, k3ecdt::kVertexColor, 0x21, {{simple, 0, 2, 255}}, true},
        {40, 0, 0x00, {{simple, 1, 0, 255}, {target, 1, 0, 255}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " features 0x" << std::hex << c.features);
        K3EffectCacheVariant* variant = Ready(c.type, c.features);
        ASSERT_NE(variant, nullptr);
        ASSERT_EQ(variant->mPasses.size(), 1u);
        const K3EffectCachePass& pass = variant->mPasses[0];
        const GFXPlatformShader* vertex = pass.mpShaders[0]->mpPlatformShader;
        ASSERT_NE(vertex, nullptr);
        EXPECT_EQ(vertex->mInputMask, c.inputMask);
        for (const Binding& b : c.bindings) {
            const GFXParameterSlots& slots = pass.mpProgram->mTable.mParameters[b.parameter];
            EXPECT_EQ(slots.mSlot[b.stage], b.slot) << "parameter " << b.parameter;
            EXPECT_EQ(slots.mSampler[b.stage], b.sampler) << "parameter " << b.parameter;
            EXPECT_TRUE((pass.mParameterMask[b.parameter / 32] >> (b.parameter % 32)) & 1u);
        }
        K3RenderStateBlock mask, values;
        std::copy(pass.mRenderStateMask, pass.mRenderStateMask + 3, mask.mData.begin());
        std::copy(pass.mRenderStateValues, pass.mRenderStateValues + 3, values.mData.begin());
        EXPECT_EQ(mask.GetValue(eRSF_BlendEnable), c.blended ? 1u : 0u);
        EXPECT_EQ(values.GetValue(eRSF_SrcBlend), c.blended ? 4u : 0u);
        EXPECT_EQ(values.GetValue(eRSF_DestBlend), c.blended ? 5u : 0u);
        EXPECT_EQ(mask.GetValue(eRSF_DepthTest), 0u);  // fields not named stay the draw's
    }
}

TEST_F(EffectCacheDraw, InputLayoutsAreMadeOncePerShaderAndStateAndGoWithEither) {
    K3EffectCacheVariant* plain = Ready(3, 0);
    K3EffectCacheVariant* coloured = Ready(3, k3ecdt::kVertexColor);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(coloured, nullptr);
    Ptr<K3GFXVertexState> a = k3ecdt::MakeState(), b = k3ecdt::MakeState();
    const GFXPlatformProgram* p1 = plain->mPasses[0].mpProgram;
    const GFXPlatformProgram* p2 = coloured->mPasses[0].mpProgram;
    const GFXVertexBinding* first = K3EffectCache::GetInputLayout(a.Get(), p1, 5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(K3EffectCache::GetInputLayout(a.Get(), p1, 6), first);
    EXPECT_EQ(first->mStreamCount, 1u);
    EXPECT_EQ(first->mStrides[0], 24u);
    EXPECT_NE(K3EffectCache::GetInputLayout(b.Get(), p1, 6), nullptr);
    EXPECT_NE(K3EffectCache::GetInputLayout(a.Get(), p2, 6), first);
    EXPECT_EQ(K3EffectCache::GetInputLayout(a.Get(), nullptr, 6), nullptr);
    EXPECT_EQ(K3EffectCache::GetInputLayoutCount(), 3u);

    K3EffectCache::RemoveInputLayoutsForVertexState(b.Get());
    EXPECT_EQ(K3EffectCache::GetInputLayoutCount(), 2u);
    // A vertex state that goes takes its layouts with it (the cache installs the remover).
    b = nullptr;
    a = nullptr;
    EXPECT_EQ(K3EffectCache::GetInputLayoutCount(), 0u);

    // Releasing a variant's shaders drops the layouts made for its vertex shader.
    Ptr<K3GFXVertexState> c = k3ecdt::MakeState();
    ASSERT_NE(K3EffectCache::GetInputLayout(c.Get(), p2, 10), nullptr);
    K3EffectCache::ReleaseAllPrograms();
    EXPECT_EQ(coloured->mState, eVariantLoaded);
    EXPECT_EQ(plain->mState, eVariantLoaded);
    EXPECT_EQ(coloured->mPasses[0].mpProgram, nullptr);
    EXPECT_EQ(K3EffectCache::GetInputLayoutCount(), 0u);
    const int32_t layouts = mDevice.GetLiveObjectCount(GpuObjectKind::eInputLayout);
    EXPECT_EQ(layouts, 0);
}

// Input layouts age out only while more than 511 exist: 32 entries examined per call, those
// whose last use is 120 GPU frames old going.
TEST_F(EffectCacheDraw, InputLayoutEvictionKeeps511AndExamines32PerCall) {
    const GFXPlatformProgram* program = Ready(3, 0)->mPasses[0].mpProgram;
    std::vector<Ptr<K3GFXVertexState>> states;
    for (int i = 0; i < 512; ++i) {
        states.push_back(k3ecdt::MakeState());
        ASSERT_NE(K3EffectCache::GetInputLayout(states.back().Get(), program, 1000), nullptr);
    }
    const struct {
        uint32_t gpuFrame;
        size_t left;
    } calls[] = {{1119, 512}, {900, 512}, {1120, 480}, {5000, 480}};
    for (const auto& call : calls) {
        K3EffectCache::Evict(0, call.gpuFrame, 0);
        EXPECT_EQ(K3EffectCache::GetInputLayoutCount(), call.left) << "GPU frame " << call.gpuFrame;
    }
}

TEST_F(EffectCacheDraw, InternedLayoutsAreKeptOncePerHash) {
    K3EffectCacheLayoutDesc layout;
    layout.mBufferCount = 1;
    layout.mStrides[0] = 24;
    layout.mAttributeCount = 1;
    layout.mAttributes[0] = GFXPlatformAttributeParams{0, 3, 0, 0, 0, 0};
    const K3EffectCacheLayoutDesc* copy = K3EffectCache::InternVertexLayout(layout);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &layout);
    EXPECT_EQ(K3EffectCache::InternVertexLayout(layout), copy);
    // Unused slots past the counts are not part of the layout.
    K3EffectCacheLayoutDesc same = layout;
    same.mStrides[5] = 99;
    EXPECT_EQ(K3EffectCache::InternVertexLayout(same), copy);
    K3EffectCacheLayoutDesc other = layout;
    other.mStrides[0] = 28;
    EXPECT_NE(K3EffectCache::InternVertexLayout(other), copy);
    EXPECT_EQ(K3EffectCache::GetInternedLayoutCount(), 2u);
}

// The hash continues the engine's CRC-64 over little-endian words, written here by hand.
TEST(EffectCacheLayoutDesc, TheHashCoversTheCountsThenTheUsedStridesAndAttributes) {
    K3EffectCacheLayoutDesc layout;
    layout.mIndexValue = 16;
    layout.mAttributeCount = 1;
    layout.mBufferCount = 1;
    layout.mVertexStateValue = 7;
    layout.mStrides[0] = 12;
    layout.mAttributes[0] = GFXPlatformAttributeParams{0, 3, 0, 0, 0, 0};
    const uint8_t bytes[] = {16, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 12, 0, 0, 0,
                             0,  0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(layout.Hash(), CRC64_Buffer(0, bytes, sizeof(bytes)));
}

// An item drawn with a variant: the pass's masked fields over the item's state, the pass
// program, the parameters the pass reads; a missing part skips the draw.
TEST_F(EffectCacheDraw, IssueDrawMergesThePassStateAndSkipsWhatIsMissing) {
    K3EffectCacheVariant* alpha = Ready(3, k3ecdt::kAlpha);
    K3EffectCacheVariant* loaded = K3EffectCache::GetStateList(eVariantLoaded).front();
    ASSERT_NE(alpha, nullptr);
    Ptr<K3GFXVertexState> state = k3ecdt::MakeState();
    LinearHeap heap;
    K3EffectParameters parameters;
    const int32_t simple = K3EffectParameterTables::FindSlot("BufferSimple");
    K3EffectParameterGroup* group = parameters.AddSingleParameter(heap, simple);
    ASSERT_NE(group, nullptr);
    std::vector<float> colour(K3EffectParameterTables::GetSlot(simple)->mSize, 0.5f);
    group->SetData(simple, colour.data(), uint32_t(colour.size()));

    const struct {
        const char* name;
        K3EffectCacheVariant* variant;
        bool withState;
        uint8_t pass;
        uint32_t draws;
    } cases[] = {
        {"whole", alpha, true, 0, 1},
        {"no vertex state", alpha, false, 0, 0},
        {"pass out of range", alpha, true, 1, 0},
        {"variant not created", loaded, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        K3RenderInst item;
        item.mpVariant = c.variant;
        item.mpVertexState = c.withState ? state.Get() : nullptr;
        item.mPass = c.pass;
        item.mpParameters = &parameters;
        item.SetPrimitives(4, 0, 1, 1);
        item.mRenderState = K3RenderStateBlock::GetDefault();
        item.mRenderState.SetValue(eRSF_DepthTest, 1);
        DevicePassContext context(*mpPlatform, 7);
        const size_t before = mDevice.GetCurrentFrame().mDraws.size();
        PassItemLists lists;
        PushDrawItem(&lists, &item);
        ExecutePassItems(lists, context);
        EXPECT_EQ(mDevice.GetCurrentFrame().mDraws.size() - before, c.draws);
        EXPECT_EQ(context.GetCounters().mDraws, c.draws);
        if (c.draws == 0)
            continue;
        EXPECT_EQ(mpPlatform->GetBoundProgram(), alpha->mPasses[0].mpProgram);
        K3RenderStateBlock applied;
        std::copy(mpPlatform->GetCurrentRenderState(), mpPlatform->GetCurrentRenderState() + 3, applied.mData.begin());
        EXPECT_EQ(applied.GetValue(eRSF_BlendEnable), 1u);  // the pass's
        EXPECT_EQ(applied.GetValue(eRSF_SrcBlend), 4u);
        EXPECT_EQ(applied.GetValue(eRSF_DepthTest), 1u);    // the item's
        const GpuDrawRecord draw = mDevice.GetCurrentFrame().mDraws.back();
        EXPECT_EQ(draw.mCount, 3u);
        EXPECT_TRUE(bool(draw.mInputLayout));
        // BufferSimple is read by the vertex stage at b2.
        uint32_t first = 0, count = 0;
        EXPECT_TRUE(bool(mDevice.GetBoundConstantBuffer(GpuShaderStage::eVertex, 2, &first, &count)));
    }
}

TEST_F(EffectCacheDraw, DispatchesNeedAComputeVariant) {
    K3EffectCacheVariant* graphics = Ready(3, 0);
    K3ComputeInst item;
    item.mpVariant = graphics;
    DevicePassContext context(*mpPlatform, 1);
    EXPECT_FALSE(K3EffectCache::IssueDispatch(item, context));
    item.mpVariant = nullptr;
    EXPECT_FALSE(K3EffectCache::IssueDispatch(item, context));
    EXPECT_EQ(context.GetCounters().mDispatches, 0u);
}

TEST_F(EffectCacheDraw, InformationCallsWaitAndCheckTheirArguments) {
    K3EffectCacheVariant* variant = Ready(4, 0);
    uint32_t mask[4] = {}, passes = 0, group[3] = {9, 9, 9};
    EXPECT_FALSE(K3EffectCache::GetEffectInfo(nullptr, mask, &passes));
    ASSERT_TRUE(K3EffectCache::GetEffectInfo(variant, mask, &passes));
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(std::memcmp(mask, variant->mParameterMask, sizeof(mask)), 0);
    EXPECT_TRUE(K3EffectCache::GetPassInfo(variant, 0, mask, group));
    EXPECT_EQ(group[0], 9u);  // graphics passes have no thread group
    EXPECT_FALSE(K3EffectCache::GetPassInfo(variant, 1, mask, group));
    EXPECT_FALSE(K3EffectCache::GetPassInfo(nullptr, 0, mask, group));
    EXPECT_EQ(K3EffectCache::WaitForEffect(variant), 0);
    EXPECT_EQ(K3EffectCache::WaitForEffect(nullptr), -1);
}

TEST_F(EffectCacheDraw, PreloadsCreateAndMarkOrSayTheEffectIsMissing) {
    ConsoleCapture console;
    const uint32_t state[3] = {0x04000058u, 0x000000F0u, 0x80000000u};
    EXPECT_TRUE(K3EffectCache::PreloadEffect(7, 0, 0, state, nullptr, 0.0f, 1).IsEmpty());
    EXPECT_TRUE(console.Contains("*** Trying to preload missing effect"));

    K3EffectCache::BeginPreloadMarking();
    JobHandleBase handle = K3EffectCache::PreloadEffect(3, k3ecdt::kVertexColor, 0, state, nullptr, 0.0f, 1);
    K3EffectCache::EndPreloadMarking();
    K3EffectCacheProgram* program = K3EffectCache::FindProgram(3, k3ecdt::kVertexColor, 0, -1);
    ASSERT_NE(program, nullptr);
    K3EffectCacheVariant* variant = program->mKeys.front().mpVariant;
    EXPECT_EQ(variant->mState, eVariantReady);
    EXPECT_EQ(variant->mPreloadMark, K3EffectCache::GetPreloadGeneration());
    // Marked: eviction spares it however old; a frame's use clears the mark.
    K3EffectCache::Evict(5000, 5000, 50);
    EXPECT_EQ(variant->mState, eVariantReady);
}

// Only a preload that starts a creation hands out its handle: one of an effect whose creation
// is already under way hurries it and hands none (the pack's replay holds its frame only for
// what it started). Creation jobs are device jobs: queued until this thread waits for them.
TEST_F(EffectCacheDraw, APreloadHandsAHandleOnlyWhenItStartsTheCreation) {
    ASSERT_TRUE(JobScheduler::Initialize(1));
    const uint32_t state[3] = {0x04000058u, 0x000000F0u, 0x80000000u};
    JobHandleBase started = K3EffectCache::PreloadEffect(3, k3ecdt::kVertexColor, 0, state, nullptr, 0.0f, 1);
    EXPECT_FALSE(started.IsEmpty());
    K3EffectCacheProgram* program = K3EffectCache::FindProgram(3, k3ecdt::kVertexColor, 0, -1);
    ASSERT_NE(program, nullptr);
    K3EffectCacheVariant* variant = program->mKeys.front().mpVariant;
    EXPECT_EQ(variant->mState, eVariantCreating);
    EXPECT_TRUE(K3EffectCache::PreloadEffect(3, k3ecdt::kVertexColor, 0, state, nullptr, 0.0f, 1).IsEmpty());
    EXPECT_EQ(K3EffectCache::WaitForEffect(variant), 0);
    EXPECT_EQ(variant->mState, eVariantReady);
    EXPECT_TRUE(K3EffectCache::PreloadEffect(3, k3ecdt::kVertexColor, 0, state, nullptr, 0.0f, 1).IsEmpty());
    started = JobHandleBase();
    JobScheduler::Shutdown();
}

// The render thread's effect-cache listener runs the eviction with the retired frame.
TEST_F(EffectCacheDraw, TheRenderThreadListenerEvictsUnusedVariants) {
    K3EffectCacheVariant* variant = Ready(3, 0, 1000);
    auto listener = RenderThread::GetDefaultHooks().mpAnnounce[RenderThreadHooks::eEffectCache];
    ASSERT_NE(listener, nullptr);
    listener(1599, 0);
    EXPECT_EQ(variant->mState, eVariantReady);
    listener(1600, 0);
    EXPECT_EQ(variant->mState, eVariantLoaded);
    EXPECT_EQ(variant->mPasses[0].mpProgram, nullptr);
}

// A pack records each drawn effect with the draw's render state and the layout of its vertex
// state, at the engine's running time (the sum of the frame steps: a paused frame adds nothing
// and the time scale stretches a step, as they do for the game); a lookup alone records
// nothing.
TEST_F(EffectCacheDraw, APackRecordsEachDrawWithItsStateAndLayoutAtTheEngineRunningTime) {
    K3EffectCacheVariant* plain = Ready(3, 0);
    K3EffectCacheVariant* other = Ready(4, 0);
    ASSERT_TRUE(plain && other);
    Ptr<K3GFXVertexState> vertices = k3ecdt::MakeState();
    K3RenderStateBlock depth = K3RenderStateBlock::GetDefault();
    depth.SetValue(eRSF_DepthTest, 1);
    auto draw = [&](K3EffectCacheVariant* variant, const K3RenderStateBlock& state) {
        K3RenderInst item;
        item.mpVariant = variant;
        item.mpVertexState = vertices.Get();
        item.SetPrimitives(4, 0, 1, 1);
        item.mRenderState = state;
        DevicePassContext context(*mpPlatform, 7);
        K3EffectCache::IssueDraw(item, context);
    };
    FrameTimer& timer = FrameTimer::Get();
    const float fixedStep = timer.GetFixedStep(), timeScale = timer.GetTimeScale();
    K3EffectPreloadPack::Create();
    Ptr<DataStream> stream = DataStreamMemory::CreateNamed(Symbol("clock.k3fxpreloadpack"));
    ASSERT_TRUE(K3EffectPreloadPack::BeginRecordingTo(stream));
    Ready(3, k3ecdt::kVertexColor);
    EXPECT_EQ(K3EffectPreloadPack::GetEntryCount(), 0);
    timer.SetFixedStep(0.1f);
    const float start = timer.GetGameTime();
    draw(plain, K3RenderStateBlock::GetDefault());
    timer.SetTimeScale(0.0f);  // paused
    timer.Update();
    draw(plain, depth);
    timer.SetTimeScale(2.0f);
    timer.Update();
    draw(other, depth);
    draw(plain, depth);  // drawn before: keeps its time
    const float scaled = timer.GetGameTime() - start;
    timer.SetFixedStep(fixedStep);
    timer.SetTimeScale(timeScale);
    K3EffectPreloadPack::Write();

    K3EffectPreloadPackContents read;
    ASSERT_TRUE(engineeffects::ReadPack(*stream, "clock", &read));
    K3EffectPreloadPack::EndRecording();
    K3EffectPreloadPack::Destroy();
    ASSERT_EQ(read.mEntries.size(), 3u);
    EXPECT_FLOAT_EQ(scaled, 0.2f);
    const struct {
        int32_t mEffectType;
        const K3RenderStateBlock* mpState;
        float mTime;
    } expected[] = {{3, &K3RenderStateBlock::GetDefault(), 0.0f}, {3, &depth, 0.0f}, {4, &depth, scaled}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const K3EffectPreloadEntry* found = nullptr;
        for (const K3EffectPreloadEntry& entry : read.mEntries)
            if (entry.mEffectType == expected[i].mEffectType &&
                std::memcmp(entry.mRenderState, expected[i].mpState->mData.GetData(), 12) == 0)
                found = &entry;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->mTime, expected[i].mTime);
        EXPECT_EQ(found->mpLayout, read.mLayouts.data());  // the one vertex state drawn with
    }
    ASSERT_EQ(read.mLayouts.size(), 1u);
    const K3EffectCacheLayoutDesc& layout = read.mLayouts[0];
    EXPECT_EQ(layout.mBufferCount, 1u);
    EXPECT_EQ(layout.mStrides[0], 24u);
    ASSERT_EQ(layout.mAttributeCount, vertices->mAttributeCount);
    for (uint32_t a = 0; a < layout.mAttributeCount; ++a)
        EXPECT_EQ(layout.mAttributes[a], vertices->mAttributes[a]) << a;
    EXPECT_EQ(layout.mIndexValue, 0u);  // no index buffer
}
