#pragma once
// A frame being built for the screen and debug draw tests: the effect package loaded, the
// default resources made, a render frame with its dynamic draw data, and a graph of one scene
// whose view has a pass in slot 6 covering the whole target. The platform context (a headless
// device, or the Vulkan device behind RenderDevice) is the test's. Shared with the screen
// drawing benchmark.
#include <vector>

#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "render/core/RenderFrame.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectTypes.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/pool/FrameResourcePool.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/target/FrameRenderTargets.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/streams/kinds/DataStreamFile.h"

namespace drawtest {

// The renderer services the draws need; made after the platform context, gone before it.
struct DrawServices {
    // Without `ownCache` the handle object cache is the caller's (a scene test game's).
    explicit DrawServices(bool ownCache = true) : mbOwnCache(ownCache) {
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);
        KVAllocator::Setup();
        AsyncHeap::Create();
        BuildSurfaceFormatTable();
        K3RenderStateBlock::InitTables();
        K3EffectTypes::Build();
        K3EffectParameterTables::Initialize();
        K3EffectCache::Initialize();
        Ptr<DataStream> file = DataStreamFile::Open(String(PLAYHOST_ENGINE_EFFECT_PACKAGE), ePlatformFile_Read,
                                                    ePlatformFile_OpenExisting);
        mbPackageLoaded = file && K3EffectCache::LoadPackage(file);
        FrameResourcePool::Create();
        DynamicDrawDataCache::Create();
        if (mbOwnCache)
            HandleObjectCache::Create();
        DefaultRenderResources::Initialise();
    }
    ~DrawServices() {
        DefaultRenderResources::Shutdown();
        if (mbOwnCache)
            HandleObjectCache::Destroy();
        DynamicDrawDataCache::Destroy();
        FrameResourcePool::ReturnFrameResources(mLists);
        FrameResourcePool::Destroy();
        K3EffectCache::Shutdown();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
    }
    bool mbOwnCache = true;
    GFXFrameResourceList mLists[kGFXFrameResourceKinds];
    bool mbPackageLoaded = false;
};

// One frame's graph: scene, view and the slot-6 pass, `width` x `height`.
struct DrawFrame {
    // Without `withFrame` the graph has no render frame: blocks stay on the heap, where a test
    // reads them, and nothing needing dynamic draw data is drawn.
    DrawFrame(DrawServices& services, int32_t width, int32_t height, bool withFrame, Camera* camera = nullptr,
              uint32_t frameNumber = 1)
        : mpFrame(withFrame ? mHeap.New<RenderFrame>(mHeap, services.mLists, frameNumber, 0u) : nullptr),
          mUses(mHeap, width, height, 1.0f),
          mGraph(mHeap, frameNumber, mpFrame) {
        mGraph.SetGameViewSize(width, height);
        mpScene = mGraph.CreateEmptyScene();
        RenderViewParams view;
        view.mpCamera = camera;  // null: the unit orthographic camera
        mpView = mGraph.CreateView(mpScene, view);
        RenderPassParams params(-1);
        params.mSlot = 6;
        params.mBackBuffer = 1;
        params.mWidth = width;
        params.mHeight = height;
        params.mClearColorFlag = 1;  // to the display's clear colour, as back-buffer passes are
        mpPass = mpView->AddPass(params, mUses);
        mpPass->SetName("Screen");
    }
    ~DrawFrame() {
        mGraph.Reset();
        mHeap.Reset();  // the frame's dynamic draw records return to the free list
    }

    // The pass's draw items, oldest first.
    std::vector<K3RenderInst*> Items() const {
        std::vector<K3RenderInst*> items;
        for (K3RenderInst* item = mpPass->mDraws.mpDrawItems; item != nullptr; item = item->mpNext)
            items.insert(items.begin(), item);
        return items;
    }

    // The block `id` an item's own parameters give, as floats (null when absent).
    static const float* Block(const K3RenderInst& item, int32_t id) {
        const K3EffectParameterGroup* group = item.mpParameters ? item.mpParameters->FindGroup(id) : nullptr;
        K3EffectParameterEntry entry;
        return group && group->FindEntry(id, &entry) && entry.mKind == eK3Parameter_Data
                   ? static_cast<const float*>(entry.mpObject)
                   : nullptr;
    }

    // The object entry `id` of a group holds (null when absent).
    static const void* Object(const K3EffectParameterGroup* group, int32_t id) {
        K3EffectParameterEntry entry;
        return group && group->FindEntry(id, &entry) ? entry.mpObject : nullptr;
    }

    LinearHeap mHeap{1 << 20};
    RenderFrame* mpFrame;
    FrameRenderTargets mUses;
    RenderFrameGraph mGraph;
    RenderScene* mpScene = nullptr;
    RenderView* mpView = nullptr;
    RenderPass* mpPass = nullptr;
};

}  // namespace drawtest
