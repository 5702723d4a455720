/*
 * Binds up to four colour views and one depth view, and keeps what is bound in one shared record
 * that the clears, the getters and the target stack work from. A bind first puts its views in the
 * record through Hold, then ApplyBinding sends the whole record to the context. BindTargets also
 * resets the viewport to the full size of the set, so a caller that wants another viewport sets it
 * afterwards, as PopTargets and BindBackBuffer do.
 */
#include <vector>

#include "core/math/shapes/Viewport.h"
#include "gpu/GpuDevice.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/K3RenderTargetSet.h"

namespace {

// The views are not saved: PopTargets gets them again from the textures of the set.
struct StackEntry {
    K3RenderTargetSet mSet;
    Viewport mViewport;
};

// What is bound: the set, the views (each holding a reference), the depth target's size.
struct BoundTargets {
    K3RenderTargetSet mSet;
    GpuTargetView mViews[4];
    GpuDepthView mDepth;
    // Size of the set that brought the depth view, not of the current set: BindTargets compares
    // the two when it keeps the old depth.
    int32_t mDepthWidth = 0;
    int32_t mDepthHeight = 0;
    bool mbDefaultBegun = false;
    std::vector<StackEntry> mStack;
};

BoundTargets& Bound() {
    static BoundTargets sBound;
    return sBound;
}

// Holds `view` in `slot`: a reference on the new view, the old one let go.
template <class View>
void Hold(View& slot, View view) {
    GpuDevice* device = RenderDevice::GetDevice();
    // The new reference is taken before the old one is dropped: when both are the same view, its
    // count cannot reach zero in between.
    if (device != nullptr && view)
        device->AddRef(view);
    if (device != nullptr && slot)
        device->Release(slot);
    slot = view;
}

// Sends all four colour slots, empty ones included, so that a view from an earlier pass does not
// stay bound. With neither a platform context nor a GPU context, only the record changes.
void ApplyBinding() {
    BoundTargets& b = Bound();
    if (GFXPlatformContext_DX11* platform = GFXPlatformContext_DX11::Get())
        platform->SetRenderTargets(b.mViews, 4, b.mDepth);
    else if (GpuContext* context = RenderDevice::GetContext())
        context->SetRenderTargets(4, b.mViews, b.mDepth);
}

void ClearDepthView(GpuDepthView view, const RenderTargetClear& clear) {
    const uint32_t flags = (clear.mbClearDepth ? eGpuClear_Depth : 0u) | (clear.mbClearStencil ? eGpuClear_Stencil : 0u);
    GpuContext* context = RenderDevice::GetContext();
    // Callers pass the depth slot as it is, so an empty view or a clear without depth and stencil
    // flags ends here.
    if (flags != 0 && view && context != nullptr)
        context->ClearDepth(view, flags, clear.mDepth, clear.mStencil);
}

}  // namespace

// Each half that is not bound keeps its views in the record. `allowClear` overrules the flags in
// `clear`: PopTargets passes false so that the restored targets keep their contents.
void RenderDevice::BindTargets(const K3RenderTargetSet& set, const RenderTargetClear& clear, bool bindColor,
                               bool bindDepth, bool allowClear) {
    BoundTargets& b = Bound();
    GpuDevice* device = GetDevice();
    GpuContext* context = GetContext();
    if (bindDepth) {
        const K3RenderTargetEntry& d = set.mDepth;
        GpuDepthView view;
        if (d.mpTexture != nullptr)
            view = d.mpTexture->GetDepthStencilView(device, uint32_t(d.mMip), uint32_t(d.mSlice));
        // A set without a depth texture holds an empty view here, which unbinds the earlier depth
        // target.
        Hold(b.mDepth, view);
        b.mDepthWidth = set.mWidth;
        b.mDepthHeight = set.mHeight;
    }
    if (bindColor) {
        for (int32_t i = 0; i < 4; ++i) {
            const K3RenderTargetEntry& c = set.mColor[i];
            GpuTargetView view;
            if (c.mpTexture != nullptr)
                view = c.mpTexture->GetRenderTargetView(device, uint32_t(c.mMip), uint32_t(c.mSlice), true);
            Hold(b.mViews[i], view);
            if (view && clear.mbClearColor && allowClear && context != nullptr)
                context->ClearTarget(view, clear.mColor);
        }
    }
    // A depth target of another size cannot be bound beside these targets.
    if (!bindDepth && b.mDepth && set.mWidth != b.mDepthWidth && set.mHeight != b.mDepthHeight)
        Hold(b.mDepth, GpuDepthView{});
    ApplyBinding();
    if (bindDepth && allowClear)
        ClearDepthView(b.mDepth, clear);
    b.mSet = set;
    SetViewport(0.0f, 0.0f, float(set.mWidth), float(set.mHeight), 0.0f, 1.0f);
}

void RenderDevice::Clear(const RenderTargetClear& clear) {
    BoundTargets& b = Bound();
    GpuContext* context = GetContext();
    if (context == nullptr)
        return;
    if (clear.mbClearColor)
        for (GpuTargetView view : b.mViews)
            if (view)
                context->ClearTarget(view, clear.mColor);
    ClearDepthView(b.mDepth, clear);
}

// Set and viewport are saved before BindTargets, which overwrites both. The new targets are
// cleared as `clear` says.
void RenderDevice::PushTargets(const K3RenderTargetSet& set, const RenderTargetClear& clear) {
    StackEntry entry;
    entry.mSet = Bound().mSet;
    GetViewport(&entry.mViewport);
    Bound().mStack.push_back(entry);
    BindTargets(set, clear, true, true, true);
}

void RenderDevice::PopTargets() {
    BoundTargets& b = Bound();
    if (b.mStack.empty())
        return;
    // A copy, not a reference: pop_back destroys the element. An empty stack has already returned
    // above, leaving the binding alone.
    const StackEntry entry = b.mStack.back();
    b.mStack.pop_back();
    BindTargets(entry.mSet, RenderTargetClear{}, true, true, false);
    const Viewport& v = entry.mViewport;
    // Must follow BindTargets, which has just set the viewport to the whole set.
    SetViewport(v.mOriginX, v.mOriginY, v.mWidth, v.mHeight, v.mMinDepth, v.mMaxDepth);
}

int32_t RenderDevice::GetTargetStackDepth() {
    return int32_t(Bound().mStack.size());
}

void RenderDevice::BindBackBuffer(const RenderTargetClear& clear) {
    BoundTargets& b = Bound();
    // The back buffer views come from the device, not from a texture, so they go straight into the
    // slots. Slots 1 to 3 are emptied, or targets of an earlier pass would be drawn to as well.
    Hold(b.mViews[0], GetBackBufferTarget());
    for (int32_t i = 1; i < 4; ++i)
        Hold(b.mViews[i], GpuTargetView{});
    Hold(b.mDepth, GetDepthTarget());
    b.mSet = K3RenderTargetSet{};
    // The set gets the back buffer's size although no texture is put in it, so GetRenderTargetSize
    // reports real pixels.
    b.mSet.mWidth = b.mDepthWidth = int32_t(GetBackBufferWidth());
    b.mSet.mHeight = b.mDepthHeight = int32_t(GetBackBufferHeight());
    ApplyBinding();
    Clear(clear);
    // The mode goes on first: the game viewport takes the letterbox offset only in it, and an
    // offscreen pass before (mode off) would otherwise leave the view in the window's corner.
    SetGameViewViewportMode(true);
    SetGameViewport();
}

void RenderDevice::BindTargetsNoGameView(const K3RenderTargetSet& set, const RenderTargetClear& clear) {
    SetGameViewViewportMode(false);
    BindTargets(set, clear, true, true, true);
}

// Swaps the colour targets only; the depth view of the earlier bind stays and is not cleared, so
// its contents can still be tested against.
void RenderDevice::BindTargetsKeepDepth(const K3RenderTargetSet& set, const RenderTargetClear& clear) {
    BindTargets(set, clear, true, false, true);
}

// Returns true just for the call that did the binding; a call before EndDefaultTargets gets false
// and changes nothing.
bool RenderDevice::BeginDefaultTargets() {
    BoundTargets& b = Bound();
    if (b.mbDefaultBegun)
        return false;
    RenderTargetClear clear;
    clear.mbClearColor = clear.mbClearDepth = clear.mbClearStencil = true;
    BindTargets(K3RenderTargetSet{}, clear, true, true, true);
    SetGameViewViewportMode(false);
    b.mbDefaultBegun = true;
    return true;
}

void RenderDevice::EndDefaultTargets() {
    BoundTargets& b = Bound();
    if (!b.mbDefaultBegun)
        return;
    ResetTargets();
    b.mbDefaultBegun = false;
}

// Drops the references the record holds. Initialize calls this before ResizeBackBuffer, as a swap
// chain cannot be resized while views of its back buffer are still referenced. The stack and the
// begun flag are left as they are.
void RenderDevice::ResetTargets() {
    BoundTargets& b = Bound();
    b.mSet = K3RenderTargetSet{};
    Hold(b.mDepth, GpuDepthView{});
    for (GpuTargetView& view : b.mViews)
        Hold(view, GpuTargetView{});
    b.mDepthWidth = b.mDepthHeight = 0;
}

const K3RenderTargetSet& RenderDevice::GetCurrentTargets() {
    return Bound().mSet;
}

void RenderDevice::GetRenderTargetSize(int32_t* pWidth, int32_t* pHeight) {
    *pWidth = Bound().mSet.mWidth;
    *pHeight = Bound().mSet.mHeight;
}

// An index outside 0 to 3 gives an empty view. No reference is added for the caller.
GpuTargetView RenderDevice::GetBoundTargetView(int32_t index) {
    return index >= 0 && index < 4 ? Bound().mViews[index] : GpuTargetView{};
}

GpuDepthView RenderDevice::GetBoundDepthView() {
    return Bound().mDepth;
}
