/*
 * Builds a frame as linked lists on one linear heap: a graph holds scenes and views, a view holds
 * passes and links to sub views, and a pass holds draws, dispatches and callbacks. Parameters are
 * handed down at creation, from frame to scene to view to pass, so a set should be complete before
 * the level below it is made. Passes also ask their scene for a camera block, shared by passes
 * with the same camera and size. The contents of those blocks are written last, in Prepare, once
 * the views and passes exist.
 */
#include "render/frame/RenderFrameGraph.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/memory/LinearHeap.h"
#include "core/time/FrameTimer.h"
#include "render/core/RenderFrame.h"
#include "render/device/RenderDevice.h"
#include "render/draw/K3RenderInst.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/MipGeneration.h"
#include "render/target/FrameRenderTargets.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace renderframegraph {

// Constructs a T in heap memory aligned to 8 bytes, so T must not need a stricter alignment. Null
// means the heap had no room, and callers have to check for it.
template <class T>
T* Make(LinearHeap& heap) {
    void* block = heap.Alloc(int32_t(sizeof(T)), 8);
    return block != nullptr ? new (block) T() : nullptr;
}

// printf into a 1024-byte buffer, the result (at most 1023 characters) copied onto the heap;
// a formatting error gives the empty name.
const char* FormatName(LinearHeap& heap, const char* format, va_list args) {
    char text[1024];
    if (format == nullptr || std::vsnprintf(text, sizeof(text), format, args) < 0)
        text[0] = '\0';
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(heap.Alloc(int32_t(length), 1));
    // Falling back to a literal keeps the name a valid string, so it can still be printed or used
    // in another name.
    if (copy == nullptr)
        return "";
    std::memcpy(copy, text, length);
    return copy;
}

// View types that AppendView and PrependView also link into their scene's own list, and that can
// have a light group and a light assignment view.
bool IsSceneViewType(int32_t type) { return type == 0 || type == 5 || type == 6 || type == 7; }

// The id must lie from 0 to 127. Id 36 sets bit 4 of word 1 (36 = 32 + 4), and id 71 sets bit 7 of
// word 2 (71 = 64 + 7).
void SetBit(uint32_t mask[4], int32_t id) { mask[id >> 5] |= 1u << (id & 31); }

// Compares exactly, without a tolerance: planes that differ by rounding count as different, and a
// count of 0 counts as equal.
bool SamePlanes(const Vector4* a, const Vector4* b, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z || a[i].w != b[i].w)
            return false;
    return true;
}

// Indexed by slot - 3: AddMainPasses uses slots 3 to 8 in this order.
const char* const kMainPassNames[6] = {"Main_Compute", "Main_Shadows", "Main_NoShadows",
                                       "Main_Alpha",   "Main_AfterPostEffects", "Main_AfterAntialiasing"};

// Links `item` at the back, or the front, of the doubly linked list first..last that runs
// through the members `prev` and `next` (a graph's views, and a scene's views, are two such lists).
template <class T>
void LinkAtBack(T*& first, T*& last, T* item, T* T::*prev, T* T::*next) {
    // The old last item is read here before `last` moves on. The item's links are overwritten, so
    // it must not already be in a list that uses the same two members.
    item->*prev = last;
    item->*next = nullptr;
    (last != nullptr ? last->*next : first) = item;
    last = item;
}
template <class T>
void LinkAtFront(T*& first, T*& last, T* item, T* T::*prev, T* T::*next) {
    item->*prev = nullptr;
    item->*next = first;
    (first != nullptr ? first->*prev : last) = item;
    first = item;
}

}  // namespace renderframegraph

// Slots 0, 1 and 14 give 0, slot 17 gives 2, and any other number gives 1, even one outside the
// slot range. The main passes, slots 3 to 8, thus get 1.
int32_t GetRenderPassSlotKind(int32_t slot) {
    if (slot == 0 || slot == 1 || slot == 14)
        return 0;
    return slot == 17 ? 2 : 1;
}

// Ids keep the order in which they were added, and duplicates are kept. With a full heap the id is
// dropped and mCount stays equal to the number of nodes.
void RenderTargetIdList::Append(LinearHeap& heap, int32_t id) {
    auto* node = static_cast<Node*>(heap.Alloc(int32_t(sizeof(Node)), 8));
    if (node == nullptr)
        return;
    *node = Node{nullptr, id};
    if (mpTail != nullptr)
        mpTail->mpNext = node;
    else
        mpHead = node;
    mpTail = node;
    ++mCount;
}

// ---- Pass ---------------------------------------------------------------------------------

void RenderPass::SetName(const char* format, ...) {
    va_list args;
    va_start(args, format);
    mpName = renderframegraph::FormatName(*mpHeap, format, args);
    va_end(args);
}

// The item is a copy, so later changes to `inst` do not reach it. Its parameter pointers are
// replaced whatever `inst` held: the pass's set becomes the item's main set, and the second
// pointer stays null until NewInstWithParameters gives the item a set of its own.
K3RenderInst* RenderPass::AddInst(const K3RenderInst& inst) {
    K3RenderInst* item = renderframegraph::Make<K3RenderInst>(*mpHeap);
    if (item == nullptr)
        return nullptr;
    *item = inst;
    item->mpParameters = &mPassParams;
    item->mpPassParameters = nullptr;
    PushDrawItem(&mDraws, item);
    return item;
}

K3RenderInst* RenderPass::NewInst() { return AddInst(K3RenderInst()); }

// Copies the set to the heap because callers such as AddDepthBufferCopyDraw pass a local one. The
// copy becomes the item's main set and the pass's set moves to the second place. If only the copy
// fails, the item is still returned, already in the draw list and using the pass's set alone.
K3RenderInst* RenderPass::NewInstWithParameters(const K3EffectParameters& params) {
    K3RenderInst* item = NewInst();
    auto* copy = item != nullptr ? renderframegraph::Make<K3EffectParameters>(*mpHeap) : nullptr;
    if (copy == nullptr)
        return item;
    *copy = params;
    item->mpParameters = copy;
    item->mpPassParameters = &mPassParams;
    return item;
}

// Pairs the sets as NewInstWithParameters does for draws, including the fallback to the pass's set
// when there is no room for the copy.
K3ComputeInst* RenderPass::AddDispatch(const K3EffectParameters& params) {
    K3ComputeInst* item = NewDispatch();
    auto* copy = item != nullptr ? renderframegraph::Make<K3EffectParameters>(*mpHeap) : nullptr;
    if (copy == nullptr)
        return item;
    *copy = params;
    item->mpParameters = copy;
    item->mpPassParameters = &mPassParams;
    return item;
}

// The dispatch goes into the same mDraws as the draws of the pass.
K3ComputeInst* RenderPass::NewDispatch() {
    K3ComputeInst* item = renderframegraph::Make<K3ComputeInst>(*mpHeap);
    if (item == nullptr)
        return nullptr;
    item->mpParameters = &mPassParams;
    PushComputeItem(&mDraws, item);
    return item;
}

void RenderPass::AddReleaseTarget(FrameRenderTargets& uses, int32_t id) {
    mReleaseList.Append(*mpHeap, id);
    uses.AddUse(id);
}

// Callbacks are kept in the order they were added. Only the pointer `data` is stored, so what it
// points to has to live until the callback has run.
void RenderPass::AddCallback(Callback callback, void* data) {
    auto* node = static_cast<CallbackNode*>(mpHeap->Alloc(int32_t(sizeof(CallbackNode)), 8));
    if (node == nullptr)
        return;
    *node = CallbackNode{nullptr, callback, data};
    if (mpCallbacksTail != nullptr)
        mpCallbacksTail->mpNext = node;
    else
        mpCallbacks = node;
    mpCallbacksTail = node;
}

// ---- View ---------------------------------------------------------------------------------

void RenderView::SetName(const char* format, ...) {
    va_list args;
    va_start(args, format);
    mpName = renderframegraph::FormatName(*mpHeap, format, args);
    va_end(args);
}

// Passes and sub view links share this one list, so their relative order is the order in which
// they were added. An item can be in one view's list only, since it carries the links itself.
void RenderView::AppendItem(RenderViewItem* item) {
    item->mpPrev = mpLastItem;
    item->mpNext = nullptr;
    if (mpLastItem != nullptr)
        mpLastItem->mpNext = item;
    else
        mpFirstItem = item;
    mpLastItem = item;
}

Scene* RenderView::GetGameScene() const { return mpScene != nullptr ? mpScene->mpGameScene : nullptr; }

// Creates a pass and links it into the scene's pass list, but not yet into a view's items;
// RegisterPass does that. The view needs a scene here, as the camera parameters come from it.
RenderPass* RenderView::CreatePass(const RenderPassParams& p, FrameRenderTargets& uses) {
    RenderPass* pass = renderframegraph::Make<RenderPass>(*mpHeap);
    if (pass == nullptr)
        return nullptr;
    pass->mItemKind = 0;
    pass->mpView = this;
    pass->mpHeap = mpHeap;
    pass->mParams = p;
    int32_t width = 0, height = 0;
    // One positive side is enough to take both from the description. A width of 256 with a height
    // of 0 therefore gives a 256 x 0 pass, which keeps the default viewport because the block
    // below needs both sides positive.
    if (p.mWidth > 0 || p.mHeight > 0) {
        width = p.mWidth;
        height = p.mHeight;
    } else if (p.mBackBuffer) {
        RenderDevice::GetWindowSize(&width, &height);
    } else {
        uint32_t w = 0, h = 0;
        uses.GetSetSize(p.mTargets, &w, &h);
        width = int32_t(w);
        height = int32_t(h);
    }
    pass->mWidth = width;
    pass->mHeight = height;
    PixelViewport viewport;
    if (width > 0 && height > 0) {
        // Fractions come from the pass if it has its own viewport, otherwise from the view, while
        // the border is the view's in both cases. For a width of 1920, fractions of 0.5 for width
        // and x, and a border of 2, the viewport is 960 - 4 = 956 wide and starts at 960 + 2 =
        // 962. The casts cut off fractions of a pixel.
        const bool own = p.mOwnViewport != 0;
        const float wf = own ? p.mWidthFraction : mParams.mWidthFraction;
        const float hf = own ? p.mHeightFraction : mParams.mHeightFraction;
        const float xf = own ? p.mXFraction : mParams.mXFraction;
        const float yf = own ? p.mYFraction : mParams.mYFraction;
        const int32_t b = mParams.mBorder;
        viewport.mWidth = int32_t(float(width) * wf) - 2 * b;
        viewport.mHeight = int32_t(float(height) * hf) - 2 * b;
        viewport.mOriginX = int32_t(float(width) * xf) + b;
        viewport.mOriginY = int32_t(float(height) * yf) + b;
        viewport.mMinDepth = own ? p.mMinDepth : mParams.mMinDepth;
        viewport.mMaxDepth = own ? p.mMaxDepth : mParams.mMaxDepth;
    }
    pass->mViewport = viewport;
    // The viewport must be final by now, since it is part of what decides whether an existing
    // camera block can be shared.
    const K3EffectParameters camera = mpScene->GetCameraParameters(
        mParams.mViewType, mParams.mpCamera, mParams.mClipPlanes, mParams.mClipPlaneCount, width, height, viewport);
    // Starts from the view's set and merges the pass's own parameters, then the camera's. This is
    // done once, so groups added to the view afterwards are not merged into this pass.
    pass->mPassParams = mViewParams;
    pass->mPassParams.Merge(*mpHeap, p.mParams);
    pass->mPassParams.Merge(*mpHeap, camera);
    // The scene's list holds passes in order of creation, across its views; it can differ from the
    // order of items within a view.
    pass->mpScenePrev = mpScene->mpLastPass;
    if (mpScene->mpLastPass != nullptr)
        mpScene->mpLastPass->mpSceneNext = pass;
    else
        mpScene->mpFirstPass = pass;
    mpScene->mpLastPass = pass;
    return pass;
}

// Two views can be involved: the pass joins the items of the view this is called on, while its
// slot is recorded in the view that created it. With AddPassOf a pass can so run among one view's
// items and be found through another view's slots.
void RenderView::RegisterPass(RenderPass* pass, FrameRenderTargets& uses) {
    if (pass == nullptr)
        return;
    const int32_t slot = pass->mParams.mSlot;
    RenderView* owner = pass->mpView;
    // A later pass with the same slot takes the place of the earlier one in the table, but both
    // remain in the item list. A slot out of range leaves the pass without an entry.
    if (slot >= 0 && slot < kRenderPassSlotCount)
        owner->mpSlots[slot] = pass;
    // A back buffer pass draws to the window, so no render target uses are counted for it.
    if (!pass->mParams.mBackBuffer)
        uses.AddUses(pass->mParams.mTargets);
    // Slot 17 sets bit 17 of word 0; slots from 32 on would go to word 1.
    if (slot >= 0 && slot < 64)
        owner->mSlotMask[slot >> 5] |= 1u << (slot & 31);
    AppendItem(pass);
}

RenderPass* RenderView::AddPass(const RenderPassParams& params, FrameRenderTargets& uses) {
    return AddPassOf(this, params, uses);
}

// A null pass from a full heap goes straight through, because RegisterPass ignores it, and is what
// the caller gets.
RenderPass* RenderView::AddPassOf(RenderView* owner, const RenderPassParams& params, FrameRenderTargets& uses) {
    RenderPass* pass = owner->CreatePass(params, uses);
    RegisterPass(pass, uses);
    return pass;
}

// The sub view takes its place among this view's items through the link; it is not added to the
// graph's view list. The three flags are copied, so the caller's array may be temporary.
void RenderView::AddSubView(const uint8_t flags[3], RenderView* view) {
    auto* link = renderframegraph::Make<RenderViewLink>(*mpHeap);
    if (link == nullptr)
        return;
    link->mItemKind = 1;
    for (int i = 0; i < 3; ++i)
        link->mFlags[i] = flags[i];
    link->mpView = view;
    AppendItem(link);
}

RenderView* RenderView::CreateSubView(const uint8_t flags[3], const RenderViewParams& params) {
    RenderView* view = mpScene->CreateView(params);
    if (view != nullptr)
        AddSubView(flags, view);
    return view;
}

RenderView* RenderView::CreateSubViewLike(const uint8_t flags[3]) { return CreateSubView(flags, mParams); }

RenderView* RenderView::CreateSubViewLikeBefore(const uint8_t flags[3], RenderViewItem* before) {
    return CreateSubViewBefore(flags, mParams, before);
}

// First appends the sub view as usual, then moves its link. `before` has to be an item of this
// view. With items A, B and the new link L, a call with B gives A, L, B, and a call with A gives
// L, A, B.
RenderView* RenderView::CreateSubViewBefore(const uint8_t flags[3], const RenderViewParams& params,
                                            RenderViewItem* before) {
    RenderView* view = CreateSubView(flags, params);
    RenderViewItem* link = mpLastItem;
    // When one of these holds, the link cannot or need not be moved, and the view is returned with
    // the list as it is. The kind test makes sure that the last item is a link and not a pass.
    if (view == nullptr || before == nullptr || link == nullptr || link == before || link->mItemKind != 1 ||
        link->mpPrev == nullptr)
        return view;
    // Unlink the new link from the tail and put it in front of `before`.
    mpLastItem = link->mpPrev;
    if (mpLastItem != nullptr)
        mpLastItem->mpNext = nullptr;
    // The neighbour before `before` is read here and in the line after next, so before->mpPrev may
    // only be overwritten at the end.
    link->mpPrev = before->mpPrev;
    link->mpNext = before;
    (before->mpPrev != nullptr ? before->mpPrev->mpNext : mpFirstItem) = link;
    before->mpPrev = link;
    return view;
}

// Creates the light assignment view on the first call and returns the same one afterwards, so the
// width and height of later calls have no effect. Views of other types simply get the stored
// pointer back.
RenderView* RenderView::GetLightAssignmentView(FrameRenderTargets& uses, int32_t width, int32_t height) {
    if (!renderframegraph::IsSceneViewType(mParams.mViewType) || mpLightAssignment != nullptr)
        return mpLightAssignment;
    // The compute form needs both technique level 0 and the device capability; it turns the flags
    // from 0, 0, 1 into 1, 1, 0 and adds a compute pass.
    const bool compute = RenderFeatures::GetTechniqueLevel() == 0 && RenderDevice::HasCapability(7);
    RenderViewParams params;
    params.mpCamera = mParams.mpCamera;
    params.mViewType = 8;
    // Hands over the view's merged set, light group included, so the sub view works with the same
    // light parameters as this view.
    params.mParams = mViewParams;
    const uint8_t flags[3] = {uint8_t(compute ? 1 : 0), uint8_t(compute ? 1 : 0), uint8_t(compute ? 0 : 1)};
    mpLightAssignment = CreateSubView(flags, params);
    if (mpLightAssignment == nullptr)
        return nullptr;
    mpLightAssignment->SetName("%s Light Assignment", mpName);
    if (compute) {
        RenderPassParams pass;
        // AddDispatch looks for its pass in slot 3, so dispatches added to the sub view end up in
        // this pass.
        pass.mSlot = 3;
        pass.mKind = 1;
        pass.mWidth = width;
        pass.mHeight = height;
        if (RenderPass* created = mpLightAssignment->AddPass(pass, uses))
            created->SetName("%s Light Assignment Compute", mpName);
    }
    return mpLightAssignment;
}

void RenderView::AddMainPasses(FrameRenderTargets& uses, const RenderTargetSetup& setup, int32_t gameWidth,
                               int32_t gameHeight) {
    // Comes before the loop so that the link to the light assignment stands ahead of the main
    // passes in the item list.
    GetLightAssignmentView(uses, gameWidth, gameHeight);
    for (int32_t i = 0; i < 6; ++i) {
        RenderPassParams params;
        params.mSlot = i + 3;
        params.mKind = GetRenderPassSlotKind(i + 3);
        params.mTargets = setup.mTargets;
        params.mBackBuffer = setup.mBackBuffer;
        // Only the first main pass takes over the clear settings. The other five share its targets
        // and keep the default settings, so the setup's clear is not requested again over what was
        // already drawn.
        if (i == 0) {
            for (int c = 0; c < 4; ++c)
                params.mClearColor[c] = setup.mClearColor[c];
            params.mClearDepth = setup.mClearDepth;
            params.mClearStencil = setup.mClearStencil;
            params.mClearColorFlag = setup.mClearColorFlag;
            params.mClearDepthFlag = setup.mClearDepthFlag;
            params.mClearStencilFlag = setup.mClearStencilFlag;
            params.mOwnClearValues = setup.mbOwnClearValues;
        }
        if (RenderPass* pass = AddPass(params, uses))
            pass->SetName("%s", renderframegraph::kMainPassNames[i]);
    }
}

void RenderView::AddReleaseTarget(FrameRenderTargets& uses, int32_t id) {
    mReleaseList.Append(*mpHeap, id);
    uses.AddUse(id);
}

// Reads four floats per region, x, y, width and height, so region 1 uses floats 4 to 7. A missing
// array, a count of 0 or less, or a full heap all lead to a count of 0, and the mip passes are
// then added without draws.
bool RenderView::GenerateRegionMips(FrameRenderTargets& uses, int32_t id, int32_t slice, const float* regions,
                                    int32_t regionCount, int32_t quality) {
    const int32_t count = regions != nullptr && regionCount > 0 ? regionCount : 0;
    auto* list = count > 0 ? static_cast<MipRegion*>(mpHeap->Alloc(int32_t(sizeof(MipRegion)) * count, 8)) : nullptr;
    for (int32_t i = 0; list != nullptr && i < count; ++i)
        list[i] = MipRegion{regions[4 * i], regions[4 * i + 1], regions[4 * i + 2], regions[4 * i + 3]};
    return GenerateArraySliceMips(this, uses, id, slice, list, list != nullptr ? count : 0, quality);
}

K3RenderInst* RenderView::NewInst(int32_t slot) {
    RenderPass* pass = GetPass(slot);
    return pass != nullptr ? pass->NewInst() : nullptr;
}

K3RenderInst* RenderView::AppendInst(int32_t slot, const K3RenderInst& inst) {
    RenderPass* pass = GetPass(slot);
    return pass != nullptr ? pass->AddInst(inst) : nullptr;
}

// Needs a pass in slot 3, as AddMainPasses or the compute form of the light assignment makes it;
// without one the result is null.
K3ComputeInst* RenderView::AddDispatch(const K3EffectParameters& params) {
    RenderPass* pass = GetPass(3);
    return pass != nullptr ? pass->AddDispatch(params) : nullptr;
}

// ---- Scene --------------------------------------------------------------------------------

void RenderScene::SetName(const char* format, ...) {
    va_list args;
    va_start(args, format);
    mpName = renderframegraph::FormatName(*mpHeap, format, args);
    va_end(args);
}

// Makes a view that belongs to the scene but is in no list yet; it has to be appended to the graph
// or linked as a sub view. The description is copied, and the scene's parameters are taken as they
// are at this moment.
RenderView* RenderScene::CreateView(const RenderViewParams& p) {
    RenderView* view = renderframegraph::Make<RenderView>(*mpHeap);
    if (view == nullptr)
        return nullptr;
    view->mpHeap = mpHeap;
    view->mpScene = this;
    view->mFrameNumber = mFrameNumber;
    // A description can add flags to the scene's but cannot remove one.
    view->mFlags = mFlags | p.mFlags;
    view->mViewParams = mSceneParams;
    view->mParams = p;
    if (p.mViewType == 2 || p.mViewType == 4)
        view->mFlags |= 0x800;
    // Without the device capability the flag stays off, although the planes are still kept in the
    // view's parameters and passed on to its camera blocks.
    if (p.mClipPlaneCount != 0 && RenderDevice::HasCapability(4))
        view->mFlags |= 0x400;
    view->mViewParams.Merge(*mpHeap, p.mParams);
    // The group is added to this view's own set, so two views of a scene have separate light
    // groups. Scenes of kind 0 get four parameters in it and those of kind 1 only two.
    if ((mKind == 0 || mKind == 1) && renderframegraph::IsSceneViewType(p.mViewType)) {
        uint32_t mask[4] = {};
        renderframegraph::SetBit(mask, 20);  // BufferLightEnvView
        renderframegraph::SetBit(mask, 71);  // Sampler_sLightGrid
        if (mKind == 0) {
            renderframegraph::SetBit(mask, 36);  // sLightEnvDepthParameters
            renderframegraph::SetBit(mask, 39);  // sBufferShadowCascades
        }
        view->mpLightGroup = view->mViewParams.AddGroupFromMask(*mpHeap, mask);
    }
    // The camera is stored in the view's copy of the description and not in the caller's.
    // CreateSubViewLike passes that copy on, so the sub view shares this camera instead of getting
    // another.
    if (view->mParams.mpCamera == nullptr) {
        Camera* camera = mpHeap->New<Camera>();
        if (camera != nullptr) {
            // x from 0 to 1 across the viewport, y from 0 at its top to 1 at its bottom, depth
            // from 0 to 1 in front of it: the view looks down -z without the camera's turn.
            camera->SetOrthographic(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
            camera->SetNearClip(0.0f);
            camera->SetFarClip(1.0f);
            camera->SetViewMatrix(Matrix4());
        }
        view->mParams.mpCamera = camera;
    }
    return view;
}

// Looks for a block that matches in view type, size, viewport, camera and clip planes, and makes a
// new one only if there is none. Ten passes of one view with the same size and viewport thus share
// one camera buffer. Cameras are compared by address and not by their values, which are read later
// in UpdateCameraBuffers.
K3EffectParameters RenderScene::GetCameraParameters(int32_t viewType, Camera* camera, const Vector4* planes,
                                                    uint32_t planeCount, int32_t width, int32_t height,
                                                    const PixelViewport& viewport) {
    for (RenderCameraBlock* block = mpCameraBlocks; block != nullptr; block = block->mpNext) {
        const PixelViewport& v = block->mViewport;
        // The plane counts are compared before SamePlanes runs, so it reads no more planes than
        // the block has stored.
        if (block->mViewType == viewType && block->mWidth == width && block->mHeight == height &&
            v.mWidth == viewport.mWidth && v.mHeight == viewport.mHeight && v.mOriginX == viewport.mOriginX &&
            v.mOriginY == viewport.mOriginY && v.mMinDepth == viewport.mMinDepth && v.mMaxDepth == viewport.mMaxDepth &&
            block->mpCamera == camera && block->mClipPlaneCount == planeCount &&
            renderframegraph::SamePlanes(block->mClipPlanes, planes, planeCount))
            return block->mParams;
    }
    RenderCameraBlock* block = renderframegraph::Make<RenderCameraBlock>(*mpHeap);
    if (block == nullptr)
        return K3EffectParameters();
    uint32_t mask[4] = {};
    renderframegraph::SetBit(mask, 0);  // BufferCamera
    // The game scene has to be set before the first pass is created, or the block is made without
    // the post and brush buffers. UpdateCameraBuffers uses the same condition to decide whether to
    // fill them.
    if (mpGameScene != nullptr && viewType == 0) {
        renderframegraph::SetBit(mask, 13);  // BufferPost
        renderframegraph::SetBit(mask, 14);  // BufferBrush
    }
    block->mViewType = viewType;
    block->mpCamera = camera;
    block->mViewport = viewport;
    // At most 4 planes are stored; further ones are left out.
    block->mClipPlaneCount = planeCount > 4 ? 4 : planeCount;
    for (uint32_t i = 0; i < block->mClipPlaneCount; ++i)
        block->mClipPlanes[i] = planes[i];
    block->mWidth = width;
    block->mHeight = height;
    RenderFrame* frame = mpGraph->mpRenderFrame;
    // Places the buffer pointers in mpBufferData, indexed by the same ids as the mask: 0, 13 and
    // 14. They are still to be filled when this returns.
    block->mpGroup = block->mParams.AddGroup(*mpHeap, frame, frame != nullptr ? frame->GetParameterLists() : nullptr,
                                             block->mpBufferData, mask);
    if (mpCameraBlocksTail != nullptr)
        mpCameraBlocksTail->mpNext = block;
    else
        mpCameraBlocks = block;
    mpCameraBlocksTail = block;
    return block->mParams;
}

int32_t RenderScene::GetCameraBlockCount() const {
    int32_t count = 0;
    for (const RenderCameraBlock* block = mpCameraBlocks; block != nullptr; block = block->mpNext)
        ++count;
    return count;
}

// Takes the settings from the camera if it has depth of field enabled, else from the scene, then
// limits them and derives the values for the buffer. If neither has it enabled, the function
// returns without writing to P.
void BuildDepthOfFieldValues(const Camera& camera, const ScenePostSettings& scene, int32_t techniqueLevel,
                             int32_t gameViewMax, RenderPostValues* P) {
    const float farClip = camera.GetFarClip(), nearClip = camera.GetNearClip();
    if (camera.IsDOFEnabled()) {
        // Far comes before near in each pair of this call.
        camera.GetDOFParams(&P->mDofFar, &P->mDofNear, &P->mDofFarFalloff, &P->mDofNearFalloff, &P->mDofFarMax,
                            &P->mDofNearMax, &P->mDofDebug, &P->mDofCoverageBoost);
    } else if (scene.mbDofEnabled) {
        P->mDofNear = scene.mDofNear;
        P->mDofFar = scene.mDofFar;
        P->mDofNearFalloff = scene.mDofNearFalloff;
        P->mDofFarFalloff = scene.mDofFarFalloff;
        P->mDofNearMax = scene.mDofNearMax;
        P->mDofFarMax = scene.mDofFarMax;
        P->mDofDebug = scene.mDofDebug;
        P->mDofCoverageBoost = scene.mDofCoverageBoost;
    } else {
        return;
    }
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
    P->mDofCoverageBoost = clamp01(P->mDofCoverageBoost);
    // The lower limit keeps the reciprocals taken further down finite: a falloff of 0 becomes 0.01
    // and its reciprocal 100.
    P->mDofNearFalloff = P->mDofNearFalloff < 0.01f ? 0.01f : P->mDofNearFalloff;
    P->mDofFarFalloff = P->mDofFarFalloff < 0.01f ? 0.01f : P->mDofFarFalloff;
    P->mDofNearMax = clamp01(P->mDofNearMax);
    P->mDofFarMax = clamp01(P->mDofFarMax);
    // Written with a negation so that NaN falls back to the far clip as well, along with zero and
    // negative distances.
    if (!(P->mDofFar > 0.0f))
        P->mDofFar = farClip;
    const bool hq = camera.GetUseHQDOF();
    float taps = 5.0f;
    // The high-quality setting raises the taps from 5 to 6 only at technique level 0. At other
    // levels the smaller kernel is used whatever the camera asks for.
    if (hq && techniqueLevel == 0) {
        taps = 6.0f;
        P->mDofBlurScale = 1.0f;
        P->mDofSecondScale = 0.5f;
        P->mDofKernel = 6.0f;
    } else if (techniqueLevel == 0) {
        P->mDofBlurScale = 1.0f;
        P->mDofSecondScale = 0.5f;
        P->mDofKernel = 4.0f;
    } else {
        P->mDofBlurScale = 0.5f;
        P->mDofSecondScale = 1.0f;
        P->mDofKernel = 2.0f;
    }
    // At least 1, since the next line divides by it.
    const float m = float(gameViewMax > 0 ? gameViewMax : 1);
    const float t = taps / m;
    P->mDofTapCount = taps > 0.0f ? std::trunc(taps) : 0.0f;
    // Gives 1 as long as t is at least 0.0001: with 5 taps and a game view of 1920, t is about
    // 0.0026. For smaller t the scale falls below 1.
    P->mDofTapScale = t / (t > 0.0001f ? t : 0.0001f);
    // Multiplying by the size again leads back to the taps, apart from rounding: 1920 * (5 / 1920)
    // = 5, with a reciprocal of 0.2.
    P->mDofTaps = m * t;
    if (P->mDofTaps < 2.0f && !hq)
        P->mDofTaps = 0.0f;
    P->mDofInvTaps = 1.0f / (P->mDofTaps > 0.000001f ? P->mDofTaps : 0.000001f);
    P->mDepthRange = farClip - nearClip;
    P->mCameraNear = nearClip;
    // Distances are stored negated, matching a camera that looks down -z. With near 2 and falloff
    // 0.5 the near pair is -2 and -1.5; with far 10 and falloff 4 the far pair is -10 and -14. The
    // reciprocals are then 2 and 0.25.
    P->mNearRampStart = P->mDofNearFalloff - P->mDofNear;
    P->mNegNear = -P->mDofNear;
    P->mNegFar = -P->mDofFar;
    P->mFarRampEnd = -(P->mDofFar + P->mDofFarFalloff);
    P->mInvNearFalloff = 1.0f / P->mDofNearFalloff;
    P->mInvFarFalloff = 1.0f / P->mDofFarFalloff;
    // These two, like the focus range below, come from the scene even when the camera supplied the
    // rest.
    P->mDofVignetteMax = scene.mDofVignetteMax;
    P->mbFovAdjust = scene.mbDofFovAdjust;
    if (scene.mbAutoFocus) {
        // A range that is empty or reversed, such as 8 to 3, is replaced by 0 to the far clip.
        const bool ordered = scene.mAutoFocusNear < scene.mAutoFocusFar;
        P->mFocusNear = ordered ? scene.mAutoFocusNear : 0.0f;
        P->mFocusFar = ordered ? scene.mAutoFocusFar : farClip;
    }
}

void FillCameraPostValues(const Camera& camera, bool linear, RenderPostValues* P) {
    P->mCameraFar = camera.GetFarClip();
    // The camera's own focal length, from its horizontal field of view alone: the field of view
    // across the viewport also holds the aspect ratio.
    P->mCameraFocalScale = camera.GetFocalLength();
    Color tint = camera.GetFXRadialBlurTint();
    // Only the color is converted for linear rendering; the intensities and radii are not color
    // values and stay unchanged.
    if (linear)
        tint.GammaToLinear();
    P->mRadialBlurTint[0] = tint.r;
    P->mRadialBlurTint[1] = tint.g;
    P->mRadialBlurTint[2] = tint.b;
    P->mRadialBlurTintIntensity = camera.GetFXRadialBlurTintIntensity();
    P->mRadialBlurInner = camera.GetFXRadialBlurInnerRadius();
    P->mRadialBlurOuter = camera.GetFXRadialBlurOuterRadius();
    P->mRadialBlurIntensity = camera.GetFXRadialBlurIntensity();
    P->mRadialBlurScale = camera.GetFXRadialBlurScale();
}

// Writes the contents of the camera blocks collected while the passes were created. Camera values
// are read now, so a camera moved after its passes were made still counts with its new position.
void RenderScene::UpdateCameraBuffers() {
    int32_t gameWidth = 0, gameHeight = 0;
    mpGraph->GetGameViewSize(&gameWidth, &gameHeight);
    for (RenderCameraBlock* block = mpCameraBlocks; block != nullptr; block = block->mpNext) {
        Camera* camera = block->mpCamera;
        // The camera is null when none was given and the heap had no room for the default one; the
        // block's buffers are then left alone.
        if (camera == nullptr)
            continue;
        CameraViewRecord record;
        FillCameraViewRecord(&record, *camera, false);
        record.mViewport[0] = float(block->mViewport.mOriginX);
        record.mViewport[1] = float(block->mViewport.mOriginY);
        record.mViewport[2] = float(block->mViewport.mWidth);
        record.mViewport[3] = float(block->mViewport.mHeight);
        record.mClipPlaneCount = block->mClipPlaneCount;
        for (uint32_t i = 0; i < block->mClipPlaneCount; ++i)
            record.mClipPlanes[i] = block->mClipPlanes[i];
        record.mTargetWidth = block->mWidth;
        record.mTargetHeight = block->mHeight;
        if (block->mpBufferData[0] != nullptr)
            BufferCamera_Fill(block->mpBufferData[0], record, gameWidth, gameHeight);
        // Other view types have only the camera buffer, so their block is finished here.
        if (mpGameScene == nullptr || block->mViewType != 0)
            continue;
        const bool linear = RenderDevice::SupportsHighEndPath();
        RenderPostValues post;
        // The scene's values are filled in first, then the camera's, then depth of field; a later
        // step wins where two of them write the same field.
        FillScenePostValues(*mpGameScene, linear, &post);
        FillCameraPostValues(*camera, linear, &post);
        post.mWidth = block->mWidth;
        post.mHeight = block->mHeight;
        // The motion blur scales a frame's motion to 1/60 s. A frame in which no time passed
        // (stalled or paused) counts as 1/60 s: its reciprocal would throw the taps off screen.
        const float step = FrameTimer::Get().GetFrameTime();
        post.mFrameTimeStep = step > 0.0f ? step : 1.0f / 60.0f;
        // The automatic focus range is the scene's for this block's camera.
        ScenePostSettings dof = mPostSettings;
        // The range goes into a local copy, so one camera's focus range does not carry over to the
        // next block or change the scene's settings.
        if (dof.mbAutoFocus)
            mpGameScene->GetAutoFocusRange(camera, &dof.mAutoFocusNear, &dof.mAutoFocusFar);
        BuildDepthOfFieldValues(*camera, dof, RenderFeatures::GetTechniqueLevel(),
                                gameWidth > gameHeight ? gameWidth : gameHeight, &post);
        if (block->mpBufferData[13] != nullptr)
            FillPostBuffer(block->mpBufferData[13], post);
        RenderBrushValues brush;
        FillSceneBrushValues(*mpGameScene, &brush);
        float hfov = 0.0f, vfov = 0.0f;
        camera->GetFieldOfView(&hfov, &vfov);
        // Reuses values worked out for the post buffer, so this must stay after the calls that
        // fill `post`.
        brush.mCameraFar = post.mCameraFar;
        brush.mCameraFocalScale = post.mCameraFocalScale;
        brush.mFovX = hfov;
        brush.mFovY = vfov;
        brush.mWidth = block->mWidth;
        brush.mHeight = block->mHeight;
        brush.mbFovAdjust = post.mbFovAdjust;
        if (block->mpBufferData[14] != nullptr)
            FillBrushBuffer(block->mpBufferData[14], brush);
    }
}

// ---- Graph --------------------------------------------------------------------------------

RenderFrameGraph::RenderFrameGraph(LinearHeap& heap, uint32_t frameNumber, RenderFrame* renderFrame)
    : mHeap(heap), mFrameNumber(frameNumber), mpRenderFrame(renderFrame) {
    // Set in the constructor because scenes copy the graph's flags when created, and their views
    // take them from the scene.
    if (!RenderFeatures::IsEnabled(8))
        mFlags |= kFlagNoLinearDepth;
}

void RenderFrameGraph::SetGameViewSize(int32_t width, int32_t height) {
    mGameWidth = width;
    mGameHeight = height;
}

void RenderFrameGraph::GetGameViewSize(int32_t* pWidth, int32_t* pHeight) const {
    // A negative width means that no size was set and the device is asked instead. Only the width
    // is tested, so a width of 0 counts as set.
    if (mGameWidth >= 0) {
        *pWidth = mGameWidth;
        *pHeight = mGameHeight;
    } else {
        RenderDevice::GetGameViewSize(pWidth, pHeight);
    }
}

RenderScene* RenderFrameGraph::CreateScene(const RenderSceneParams& params) {
    RenderScene* scene = CreateEmptyScene();
    if (scene == nullptr)
        return nullptr;
    // Game scene and kind must be known before the layer is built, because views choose their
    // light group by the kind and camera blocks their buffers by the game scene.
    scene->mpGameScene = params.mpGameScene;
    scene->mKind = params.mKind;
    return scene->BuildSceneLayer(params) ? scene : nullptr;
}

// The scene is linked at once, so Prepare visits it even if it never gets a view. The frame
// parameters are taken over here and should be set before.
RenderScene* RenderFrameGraph::CreateEmptyScene() {
    RenderScene* scene = renderframegraph::Make<RenderScene>(mHeap);
    if (scene == nullptr)
        return nullptr;
    scene->mpHeap = &mHeap;
    scene->mFrameNumber = mFrameNumber;
    scene->mpGraph = this;
    scene->mFlags = mFlags;
    scene->mSceneParams = mFrameParams;
    scene->mpPrev = mpLastScene;
    if (mpLastScene != nullptr)
        mpLastScene->mpNext = scene;
    else
        mpFirstScene = scene;
    mpLastScene = scene;
    return scene;
}

// Adds the view to the graph's list and, for view types 0, 5, 6 and 7, to its scene's list as
// well. A view must be added only once, since its links serve a single place in each list.
void RenderFrameGraph::AppendView(RenderView* view) {
    if (view == nullptr)
        return;
    renderframegraph::LinkAtBack(mpFirstView, mpLastView, view, &RenderView::mpPrev, &RenderView::mpNext);
    ++mViewCount;
    if (renderframegraph::IsSceneViewType(view->mParams.mViewType))
        renderframegraph::LinkAtBack(view->mpScene->mpFirstView, view->mpScene->mpLastView, view,
                                     &RenderView::mpScenePrev, &RenderView::mpSceneNext);
}

// Puts the view ahead of the others in both lists: with A and B present, adding C gives C, A, B.
// Several views added this way end up in reverse order.
void RenderFrameGraph::PrependView(RenderView* view) {
    if (view == nullptr)
        return;
    renderframegraph::LinkAtFront(mpFirstView, mpLastView, view, &RenderView::mpPrev, &RenderView::mpNext);
    ++mViewCount;
    if (renderframegraph::IsSceneViewType(view->mParams.mViewType))
        renderframegraph::LinkAtFront(view->mpScene->mpFirstView, view->mpScene->mpLastView, view,
                                      &RenderView::mpScenePrev, &RenderView::mpSceneNext);
}

RenderView* RenderFrameGraph::CreateView(RenderScene* scene, const RenderViewParams& params) {
    RenderView* view = scene->CreateView(params);
    AppendView(view);
    return view;
}

RenderView* RenderFrameGraph::CreateViewFirst(RenderScene* scene, const RenderViewParams& params) {
    RenderView* view = scene->CreateView(params);
    PrependView(view);
    return view;
}

// Call this once the views and passes are complete: a camera block created afterwards would miss
// the fill. If the targets cannot be set up, it returns false before a camera buffer is written.
bool RenderFrameGraph::Prepare(const FrameRenderTargets& uses) {
    if (!mTargets.Fill(mHeap, uses, mFrameNumber))
        return false;
    for (RenderScene* scene = mpFirstScene; scene != nullptr; scene = scene->mpNext)
        scene->UpdateCameraBuffers();
    // The graph's dynamic vertices stay with it until it has been drawn (Reset gives them
    // back): handed back now, a later frame built meanwhile could take and overwrite them.
    return true;
}
