// Executing a frame graph on the render thread: pass by pass, whether it runs, what it binds
// and clears, and when transient targets are flipped or released; then the reset.
#include <algorithm>
#include <cmath>

#include "core/math/transforms/Matrix4.h"
#include "render/device/RenderDevice.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderGraphDevice.h"
#include "scene/world/Camera.h"

namespace renderframegraphexecute {

// Remembers what one level of the target stack has bound. RunPass compares a pass's targets with
// this record to decide whether the device must bind anything, so it has to be updated together
// with every binding the device is given.
struct Level {
    K3RenderTargetIDSet mBinding;
    uint8_t mBackBuffer = 0;
    uint8_t mFirstUseDone = 0;
};

// Shared by all views of one Execute call, sub-views and the second graph included. Bindings
// therefore carry over from view to view, and a pass that names the targets already bound costs no
// new binding.
struct ExecState {
    // Indexed by mDepth. RunPass stops raising the depth at 3 and Run stops lowering it at 0,
    // which keeps the index inside these four entries.
    Level mLevels[4];
    int32_t mCurrentKind = -1;
    float mStateA = -1.0f, mStateB = -1.0f;
    int32_t mDepth = 0;
    bool mbBackBufferDrawn = false;
    uint32_t mFrameNumber = 0;
    uint32_t mFrameCounter = 0;
    RenderGraphDevice* mpDevice = nullptr;

    ExecState() {
        for (Level& level : mLevels)
            level.mBinding.Init(-1);
    }
};

// Mip and slice count as well as the ID, so moving from mip 0 to mip 1 of the same target is a
// change of binding.
bool SameEntry(const K3RenderTargetIDEntry& a, const K3RenderTargetIDEntry& b) {
    return a.mID == b.mID && a.mMip == b.mMip && a.mSlice == b.mSlice;
}

void ReleaseList(RenderTargetTable& table, const RenderTargetIdList& list) {
    for (const RenderTargetIdList::Node* node = list.mpHead; node != nullptr; node = node->mpNext)
        table.Release(node->mID);
}

// Does the releases that a disabled view would have done had it run, so that its targets are still
// given back to the table. It descends into linked views whatever their own mEnabled says, and it
// draws, binds and flips nothing.
void Skip(RenderView* view, RenderTargetTable& table) {
    ReleaseList(table, view->mReleaseList);
    for (RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind == 1) {
            Skip(static_cast<RenderViewLink*>(item)->mpView, table);
            continue;
        }
        auto* pass = static_cast<RenderPass*>(item);
        // A back buffer pass takes no targets from the table, so it has none to release. RunPass
        // makes the same test at its end.
        if (!pass->mParams.mBackBuffer)
            table.ReleaseBinding(pass->mParams.mTargets);
        ReleaseList(table, pass->mReleaseList);
    }
}

// The formats and size a pass draws into: the back buffer's window size, or the largest size
// of the bound targets' descriptions at their mips, with their usages.
PassTargetFormats TargetFormats(const RenderTargetTable& table, const RenderPassParams& D) {
    PassTargetFormats formats;
    if (D.mBackBuffer) {
        formats.mBackBuffer = 1;
        formats.mWidth = int32_t(RenderDevice::GetBackBufferWidth());
        formats.mHeight = int32_t(RenderDevice::GetBackBufferHeight());
        return formats;
    }
    // Handles one attachment. An ID the table doesn't know leaves the usage and the size as they
    // were, so empty slots don't disturb the result.
    auto take = [&](const K3RenderTargetIDEntry& bound, int32_t* pUsage) {
        const RenderTargetTableEntry* entry = table.Find(bound.mID);
        if (entry == nullptr)
            return;
        *pUsage = entry->mDesc.mUsage;
        // A negative mip is read as mip 0, since a negative shift count would be invalid. A
        // 1280x720 target bound at mip 2 counts as 320x180, and the lower bound of 1 covers small
        // targets: a width of 4 at mip 3 shifts to 0 and becomes 1.
        const uint32_t mip = uint32_t(bound.mMip > 0 ? bound.mMip : 0);
        const int32_t width = int32_t(std::max(entry->mDesc.mWidth >> mip, 1u));
        const int32_t height = int32_t(std::max(entry->mDesc.mHeight >> mip, 1u));
        formats.mWidth = std::max(formats.mWidth, width);
        formats.mHeight = std::max(formats.mHeight, height);
    };
    for (int i = 0; i < 4; ++i)
        take(D.mTargets.mColor[i], &formats.mColor[i]);
    take(D.mTargets.mDepth, &formats.mDepth);
    return formats;
}

// A user clip plane moved into clip space with the camera's view-projection matrix.
Vector4 PlaneToClipSpace(const Vector4& plane, const Matrix4& m) {
    // Takes the point on the plane nearest the origin, which holds for a unit normal. For the
    // plane (0, 1, 0, -2) it is (0, 2, 0), and 1 * 2 - 2 = 0 confirms that it lies on the plane.
    const float px = -plane.w * plane.x, py = -plane.w * plane.y, pz = -plane.w * plane.z;
    const Vector4 point = Vector4(px, py, pz, 1.0f) * m;
    // Divides by w to get back from homogeneous coordinates; a w of zero leaves the point
    // undivided instead of producing infinities.
    const float iw = point.w != 0.0f ? 1.0f / point.w : 1.0f;
    const float qx = point.x * iw, qy = point.y * iw, qz = point.z * iw;
    const float nx = plane.x * m[0][0] + plane.y * m[1][0] + plane.z * m[2][0];
    const float ny = plane.x * m[0][1] + plane.y * m[1][1] + plane.z * m[2][1];
    const float nz = plane.x * m[0][2] + plane.y * m[1][2] + plane.z * m[2][2];
    // The distance term is solved from the moved point, so that the new plane passes through it.
    // Normal and distance are then scaled by the same factor, which leaves the plane itself where
    // it is.
    const float d = -(nx * qx + ny * qy + nz * qz);
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const float s = length > 0.0f ? 1.0f / length : 1.0f;
    return Vector4(nx * s, ny * s, nz * s, d * s);
}

// Runs the items of one view and lives only as long as that run. A requested push of targets isn't
// done at the start but kept pending in mbPush until a pass really binds something, so a view that
// draws nothing pushes nothing.
class ViewRun {
public:
    ViewRun(ExecState& state, RenderTargetTable& table, RenderView* view, uint32_t* inherited, const uint8_t* flags)
        : S(state), T(table), V(view), F(flags) {
        // The parent's mask is copied, not shared: slots filled in this view are seen by its own
        // passes and sub-views but never by the parent or by sibling views.
        mMask[0] = inherited != nullptr ? inherited[0] : 0;
        mMask[1] = inherited != nullptr ? inherited[1] : 0;
        for (int32_t slot = 0; slot < kRenderPassSlotCount; ++slot)
            if (V->mpSlots[slot] != nullptr && V->mpSlots[slot]->HasItems())
                mMask[0] |= 1u << slot;
        // Execute passes null flags for top-level views, so those never push targets.
        mbPush = F != nullptr && F[0] != 0;
        const RenderViewParams& p = V->mParams;
        // More than four planes are cut to the first four, the size of mClipPlanes.
        mClipCount = p.mClipPlaneCount > 4 ? 4 : p.mClipPlaneCount;
        for (uint32_t i = 0; i < mClipCount; ++i)
            mClipPlanes[i] = p.mClipPlanes[i];
        // The view matrix comes first in the product because PlaneToClipSpace multiplies row
        // vectors from the left. Without a camera the planes stay as the view gave them.
        if (mClipCount != 0 && !RenderDevice::HasCapability(4) && p.mpCamera != nullptr) {
            const Matrix4 viewProjection = p.mpCamera->GetViewMatrix() * p.mpCamera->GetProjectionMatrix();
            for (uint32_t i = 0; i < mClipCount; ++i)
                mClipPlanes[i] = PlaneToClipSpace(mClipPlanes[i], viewProjection);
        }
    }

    // Items run strictly in list order, since each pass is compared with the binding its
    // predecessor left.
    void Run() {
        for (RenderViewItem* item = V->mpFirstItem; item != nullptr; item = item->mpNext) {
            if (item->mItemKind == 1)
                RunLink(static_cast<RenderViewLink*>(item));
            else
                RunPass(static_cast<RenderPass*>(item));
        }
        if (mbPopAtEnd) {
            // The level must be taken before mDepth goes down, because the colour targets to flip
            // are those of the level being left, not the parent's.
            Level& cur = S.mLevels[S.mDepth];
            for (const K3RenderTargetIDEntry& entry : cur.mBinding.mColor)
                T.Flip(entry.mID);
            if (S.mDepth > 0)
                --S.mDepth;
            S.mpDevice->PopTargets();
            S.mpDevice->ForgetProgram();
        }
        // Comes after all items and the pop, so no pass of this view can still be drawing with the
        // listed targets.
        ReleaseList(T, V->mReleaseList);
    }

    uint32_t* GetMask() { return mMask; }

private:
    void RunLink(RenderViewLink* link);
    void RunPass(RenderPass* pass);

    ExecState& S;
    RenderTargetTable& T;
    RenderView* V;
    // Three flags from the link, or null: [0] asks for a push, [1] asks for the matching pop at
    // the end of the view, [2] flips the parent's colour targets when pushing.
    const uint8_t* F;
    uint32_t mMask[2] = {};
    bool mbPush = false;
    bool mbPopAtEnd = false;
    Vector4 mClipPlanes[4];
    uint32_t mClipCount = 0;
};

// RunLink calls this for sub-views, so views nest by recursion through ViewRun.
void ExecuteView(ExecState& state, RenderTargetTable& table, RenderView* view, uint32_t* mask, const uint8_t* flags) {
    if (!view->mParams.mEnabled) {
        Skip(view, table);
        return;
    }
    ViewRun run(state, table, view, mask, flags);
    run.Run();
}

void ViewRun::RunLink(RenderViewLink* link) {
    // Works on a copy, so a push forced onto the child doesn't change the flags stored in the
    // link.
    uint8_t childFlags[3] = {link->mFlags[0], link->mFlags[1], link->mFlags[2]};
    bool forced = false;
    // This view's own push is still pending and the child asks for none, so the child is told to
    // do it with its first binding pass. Otherwise the child would draw into the targets of this
    // view's parent.
    if (mbPush && childFlags[0] == 0) {
        childFlags[0] = 1;
        forced = true;
    }
    const int32_t depth = S.mDepth;
    ExecuteView(S, T, link->mpView, mMask, childFlags);
    // A greater depth shows that the child pushed and did not pop. With depth 1 before and 2
    // after, this view takes over the push as its own and pops it at its end if its flags say so.
    // If the depth is unchanged, the push stays pending for the next item.
    if (forced && S.mDepth > depth) {
        mbPush = false;
        mbPopAtEnd = F != nullptr && F[1] != 0;
    }
}

void ViewRun::RunPass(RenderPass* P) {
    const RenderPassParams& D = P->mParams;
    RenderGraphDevice& device = *S.mpDevice;
    // When a pass sets both masks, meeting either is enough; with neither set it passes. For a
    // mask of 0b0010, requiring all of 0b0110 fails, but an any-mask of 0b0010 still lets the pass
    // run.
    const bool any = D.mRequireAnySlot != 0 && (mMask[0] & D.mRequireAnySlot) != 0;
    const bool all = D.mRequireAllSlots != 0 && (mMask[0] & D.mRequireAllSlots) == D.mRequireAllSlots;
    const bool slotTest = (D.mRequireAllSlots == 0 && D.mRequireAnySlot == 0) || all || any;
    const bool hasDraws = P->HasItems();
    const bool clears = D.mClearColorFlag || D.mClearDepthFlag || D.mClearStencilFlag;
    // A pass without draws still runs if it clears something. A pass that fails this test skips
    // binding and drawing only; its callbacks and releases further down still happen.
    if (D.mEnabled && slotTest && (hasDraws || clears)) {
        Level* cur = &S.mLevels[S.mDepth];
        // A sub-view whose first pass draws to the back buffer pushes no targets of its own:
        // the pass binds the back buffer as in its parent (pushed, it reached no target).
        const bool pushToBackBuffer = mbPush && D.mBackBuffer;
        if (pushToBackBuffer)
            mbPush = false;
        const bool bbChanged = cur->mBackBuffer != D.mBackBuffer;
        bool differs = false;
        for (int i = 0; i < 4; ++i)
            differs = differs || !SameEntry(cur->mBinding.mColor[i], D.mTargets.mColor[i]);
        const bool depthDiffers = !SameEntry(cur->mBinding.mDepth, D.mTargets.mDepth);
        bool bindingChanged = pushToBackBuffer || mbPush || bbChanged || differs || depthDiffers;
        // Switching to or from the back buffer replaces depth as well, even when the recorded
        // depth entries are equal.
        const bool depthChanged = bbChanged || depthDiffers;
        bool colorChanged = bbChanged || depthChanged || mbPush;
        if (D.mFirstUseHook && !cur->mFirstUseDone)
            cur->mFirstUseDone = 1;  // the device's first-use hook does nothing here
        // Catches the case where only colour entries differ. With the same depth and a new colour
        // target in slot 0, depthChanged stays false and colorChanged becomes true, which leads to
        // the binding that keeps depth.
        if (bindingChanged && !colorChanged)
            colorChanged = differs;
        bool flipAll = false;
        if (!cur->mBackBuffer) {
            if (mbPush) {
                if (F != nullptr && F[2]) {
                    for (const K3RenderTargetIDEntry& entry : cur->mBinding.mColor)
                        T.Flip(entry.mID);
                    flipAll = true;
                }
            } else {
                // Flips only the colour targets the pass leaves behind. IDs alone are compared, so
                // another mip or slice of the same target causes no flip here.
                for (int i = 0; i < 4; ++i)
                    if (D.mBackBuffer || D.mTargets.mColor[i].mID != cur->mBinding.mColor[i].mID)
                        T.Flip(cur->mBinding.mColor[i].mID);
            }
            // Flips the slots whose ID stays the same. The loop above took the others, so each
            // slot is flipped once. The entries may compare as equal, so both flags are forced to
            // get a new binding after the flip.
            if (D.mFlipSameTargets && !D.mBackBuffer && !mbPush) {
                for (int i = 0; i < 4; ++i)
                    if (cur->mBinding.mColor[i].mID == D.mTargets.mColor[i].mID)
                        T.Flip(cur->mBinding.mColor[i].mID);
                bindingChanged = true;
                colorChanged = true;
            }
        }
        K3RenderTargetSet set;
        // Filled after the flips, so that the set is built from the table's state once they are
        // done.
        RenderTargetClear clear;
        if (!D.mBackBuffer)
            T.BindTargets(&set, &clear, D.mTargets, S.mFrameNumber);
        // mClearOnChange clears just the part that was newly bound: after a change of colour
        // alone, colour is cleared while depth and stencil keep their contents.
        clear.mbClearColor = D.mClearColorFlag || (colorChanged && D.mClearOnChange);
        clear.mbClearDepth = D.mClearDepthFlag || (depthChanged && D.mClearOnChange);
        clear.mbClearStencil = D.mClearStencilFlag || (depthChanged && D.mClearOnChange);
        // The pass's own values replace only those it explicitly asked to clear. A clear that
        // comes from mClearOnChange alone keeps the value already in the structure.
        if (D.mOwnClearValues) {
            if (D.mClearColorFlag)
                for (int c = 0; c < 4; ++c)
                    clear.mColor[c] = D.mClearColor[c];
            if (D.mClearDepthFlag)
                clear.mDepth = D.mClearDepth;
            if (D.mClearStencilFlag)
                clear.mStencil = uint8_t(D.mClearStencil);
        }
        const bool anyClear = clear.mbClearColor || clear.mbClearDepth || clear.mbClearStencil;
        if (bindingChanged) {
            if (mbPush) {
                mbPush = false;
                // With the back buffer bound at this level the targets are set in place. No level
                // is added, so mbPopAtEnd must stay unset.
                if (cur->mBackBuffer) {
                    device.SetTargets(set, clear);
                } else {
                    // A flip-all push binds no empty set first: clearing one would clear the
                    // parent's depth buffer. The parent's colour targets were flipped away, so
                    // its level holds none of them: its next pass binds fresh ones rather than
                    // drawing into the textures the push left for reading.
                    if (flipAll)
                        for (K3RenderTargetIDEntry& entry : cur->mBinding.mColor)
                            entry = K3RenderTargetIDEntry{};
                    if (S.mDepth < 3)
                        ++S.mDepth;
                    // From here on the new level is the current one, so the record written below
                    // goes there and the parent's entry still describes what is bound again after
                    // the pop.
                    cur = &S.mLevels[S.mDepth];
                    device.PushTargets(set, clear);
                    mbPopAtEnd = F != nullptr && F[1] != 0;
                }
                device.SetViewport(P->mViewport);
            } else if (D.mBackBuffer) {
                if (!(D.mOwnClearValues && D.mClearColorFlag))
                    device.GetBackBufferClearColor(clear.mColor);
                device.SetBackBufferTargets(clear);
                device.SetViewport(P->mViewport);
                S.mbBackBufferDrawn = true;
            } else if (depthChanged || (colorChanged && (clear.mbClearDepth || clear.mbClearStencil))) {
                // Clearing depth or stencil needs the full binding, even if only colour changed.
                // The variant that keeps depth is left for passes that clear neither.
                device.SetTargets(set, clear);
                device.SetViewport(P->mViewport);
            } else if (colorChanged) {
                device.SetTargetsKeepDepth(set, clear);
                device.SetViewport(P->mViewport);
            } else {
                device.SetViewport(P->mViewport);
                if (anyClear)
                    device.Clear(clear);
            }
            cur->mBackBuffer = D.mBackBuffer;
            cur->mBinding = D.mTargets;
            if (depthChanged)
                cur->mFirstUseDone = 0;
            device.ForgetProgram();
        } else {
            // The targets are already bound, so only the viewport and any requested clear are
            // sent.
            device.SetViewport(P->mViewport);
            if (anyClear)
                device.Clear(clear);
        }
        if (hasDraws) {
            if (D.mKind != -1 && D.mKind != S.mCurrentKind)
                S.mCurrentKind = D.mKind;  // the pass-kind hook does nothing here
            if (D.mStateA != S.mStateA || D.mStateB != S.mStateB) {
                S.mStateA = D.mStateA;
                S.mStateB = D.mStateB;
            }
            // Must precede DrawPass, which draws into the formats and size announced here.
            device.SetPassTargets(TargetFormats(T, D));
            device.DrawPass(*P, T, mClipPlanes, mClipCount);
        }
    }
    // Callbacks run even if the pass drew nothing, and after its draws if it did. The list is
    // emptied afterwards, so a registration is called once.
    for (RenderPass::CallbackNode* node = P->mpCallbacks; node != nullptr; node = node->mpNext)
        node->mpFunction(P, S.mFrameCounter, node->mpData);
    P->mpCallbacks = P->mpCallbacksTail = nullptr;
    if (!D.mBackBuffer)
        T.ReleaseBinding(D.mTargets);
    ReleaseList(T, P->mReleaseList);
}

// Takes a view's item list apart, linked views included, without freeing the items. The head is
// cleared before the walk, so a view reached again through another link has an empty list and the
// recursion ends.
void UnlinkItems(RenderView* view) {
    RenderViewItem* item = view->mpFirstItem;
    view->mpFirstItem = view->mpLastItem = nullptr;
    while (item != nullptr) {
        RenderViewItem* next = item->mpNext;
        if (item->mItemKind == 1 && static_cast<RenderViewLink*>(item)->mpView != nullptr)
            UnlinkItems(static_cast<RenderViewLink*>(item)->mpView);
        item->mpPrev = item->mpNext = nullptr;
        item = next;
    }
}

}  // namespace renderframegraphexecute

// Runs this graph's views and then those of the optional second graph within one device frame. The
// result tells whether any pass bound the back buffer.
bool RenderFrameGraph::Execute(RenderGraphDevice& device, RenderFrameGraph* second, uint32_t frameCounter) {
    using namespace renderframegraphexecute;
    mTargets.BeginExecute();
    ExecState state;
    state.mFrameNumber = mFrameNumber;
    state.mFrameCounter = frameCounter;
    state.mpDevice = &device;
    mTargets.ResetUseCounts();
    if (second != nullptr)
        second->mTargets.ResetUseCounts();
    // With no view in either graph the device frame is never opened, but the tables are still
    // closed below and the result is false.
    if (mpFirstView != nullptr || (second != nullptr && second->mpFirstView != nullptr)) {
        device.BeginFrameTargets();
        device.BeginFrame();
        for (RenderView* view = mpFirstView; view != nullptr; view = view->mpNext) {
            // A fresh mask for each top-level view keeps the slots filled in one from satisfying
            // the tests of the next.
            uint32_t mask[2] = {0, 0};
            ExecuteView(state, mTargets, view, mask, nullptr);
        }
        if (second != nullptr) {
            // Targets of the second graph are bound with its own frame number, while callbacks
            // keep getting the one shared frameCounter.
            state.mFrameNumber = second->mFrameNumber;
            for (RenderView* view = second->mpFirstView; view != nullptr; view = view->mpNext) {
                uint32_t mask[2] = {0, 0};
                ExecuteView(state, second->mTargets, view, mask, nullptr);
            }
        }
        device.EndFrame();
        device.EndFrameTargets();
    }
    mTargets.EndExecute();
    if (second != nullptr) {
        second->mTargets.EndExecute();
        // The second graph's dynamic draw data is let go here, after its last draw; this graph's
        // own is released in Reset.
        ReleaseFrameDynamicDrawData(&second->mDynamicData);
    }
    return state.mbBackBufferDrawn;
}

// Detaches scenes, views and passes from one another and empties the graph's lists; it doesn't
// delete the objects. Each loop reads the next pointer before clearing it, or the walk would stop
// at the first element.
void RenderFrameGraph::Reset() {
    ReleaseFrameDynamicDrawData(&mDynamicData);
    for (RenderScene* scene = mpFirstScene; scene != nullptr;) {
        RenderScene* next = scene->mpNext;
        for (RenderPass* pass = scene->mpFirstPass; pass != nullptr;) {
            RenderPass* following = pass->mpSceneNext;
            pass->mpScenePrev = pass->mpSceneNext = nullptr;
            pass = following;
        }
        for (RenderView* view = scene->mpFirstView; view != nullptr;) {
            RenderView* following = view->mpSceneNext;
            view->mpScenePrev = view->mpSceneNext = nullptr;
            view = following;
        }
        scene->mpFirstPass = scene->mpLastPass = nullptr;
        scene->mpFirstView = scene->mpLastView = nullptr;
        scene->mpPrev = scene->mpNext = nullptr;
        scene = next;
    }
    mpFirstScene = mpLastScene = nullptr;
    // Views and passes sit in two lists, one of their scene and one of the graph or view. The
    // scene links were cleared above, so the others still have to be undone here.
    for (RenderView* view = mpFirstView; view != nullptr;) {
        RenderView* next = view->mpNext;
        renderframegraphexecute::UnlinkItems(view);
        view->mpPrev = view->mpNext = nullptr;
        view = next;
    }
    mpFirstView = mpLastView = nullptr;
    mViewCount = 0;
}
