/*
 * Gives each eligible view a 3D volume of light clusters filled by compute dispatches, and binds
 * it to the views that share its camera. BuildLightClustersGPU gathers the record's views into a
 * ClusterViewSet, works once for each view that owns itself, and notes the volume and slicing
 * buffer in an output slot. A last loop then binds each view to its owner's output, so nested
 * views reuse the clusters instead of building their own. The slicing buffers outlive the frame in
 * one static list, which the builder ages by frame number and ReleaseLightClusterDepthBuffers
 * empties. The depth reduction has to be linked into the view before its compute view is made,
 * because the place of that view is fixed on creation.
 */
#include "render/lighting/cluster/LightClusteringGPU.h"

#include <cstring>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/device/RenderDevice.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"

namespace lightclusteringgpu {

constexpr int32_t kDepthParametersEffect = 103;  // CS_LightDepthParameters
constexpr int32_t kClusteringEffect = 104;       // CS_LightClustering
constexpr int32_t kViewBlock = 20;               // BufferLightEnvView
constexpr int32_t kDepthRange = 35;              // sBufferDepthRange
constexpr int32_t kDepthParameters = 36;         // sLightEnvDepthParameters
constexpr int32_t kCascades = 39;                // sBufferShadowCascades
constexpr int32_t kVolume = 71;                  // Sampler_sLightGrid
constexpr int32_t kOutput = 101;                 // Sampler_sPostOutput0
constexpr int32_t kLightAssignmentViewType = 8;
constexpr uint32_t kKeepFrames = 8;              // more than the frames the device may have in flight
constexpr const char* kDepthReductionName = "ComputeDepthReduction";

// A slicing buffer: six floats (scale, bias, nearest, farthest, where the last slice starts,
// far clip). Those made from the CPU's slicing are fixed once made and kept per far clip;
// those the depth range feeds are rewritten each frame by effect 103, one per range buffer.
struct DepthBufferEntry {
    // Serves only as a key and is null for an entry made from the CPU's slicing.
    const void* mpRange;
    // Filled in for every entry, but compared only when mpRange is null.
    uint32_t mFarBits;
    GFXPlatformBuffer* mpBuffer;
    uint32_t mLastFrame;
};

// Built on first use. Nothing here locks the list, so calls must come from one thread.
std::vector<DepthBufferEntry>& DepthBuffers() {
    static std::vector<DepthBufferEntry> entries;
    return entries;
}

// Copies the bytes so that far clips compare exactly as integers, without the aliasing trouble of
// a pointer cast.
uint32_t BitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Releases buffers not asked for in more than kKeepFrames frames, since the device may still be
// reading younger ones. The unsigned difference survives the wrap: last used at 0xFFFFFFFE and now
// at frame 7 gives an age of 9, so the buffer goes. An entry stamped later than frameNumber gives
// a huge age, which the upper bound keeps.
void ReleaseStaleDepthBuffers(uint32_t frameNumber) {
    std::vector<DepthBufferEntry>& entries = DepthBuffers();
    for (size_t i = 0; i < entries.size();) {
        const uint32_t age = frameNumber - entries[i].mLastFrame;  // frame numbers wrap
        if (age > kKeepFrames && age < 0x80000000u) {
            ReleasePlatformBuffer(entries[i].mpBuffer);
            // The last entry fills the hole, so i stays put and the moved entry is tested next.
            // The order of the list means nothing.
            entries[i] = entries.back();
            entries.pop_back();
        } else {
            ++i;
        }
    }
}

// Finds or makes the slicing buffer for a depth range, or for a far clip when range is null.
// Returns null without a device or when creation fails; a failure is not stored, so the next call
// tries again.
GFXPlatformBuffer* GetDepthBuffer(const void* range, float farClip, uint32_t frameNumber) {
    if (RenderDevice::GetDevice() == nullptr)
        return nullptr;
    // Runs before the lookup, so an entry that has itself gone stale is released and made anew
    // rather than returned.
    ReleaseStaleDepthBuffers(frameNumber);
    const uint32_t farBits = BitsOf(farClip);
    for (DepthBufferEntry& entry : DepthBuffers())
        if (entry.mpRange == range && (range != nullptr || entry.mFarBits == farBits)) {
            // A hit renews the age; without this a buffer in steady use would be released after
            // kKeepFrames frames.
            entry.mLastFrame = frameNumber;
            return entry.mpBuffer;
        }
    const ClusterDepthParams depth = ClusterDepthParams::ForFarClip(farClip);
    // The CPU knows no depth bounds, so nearest is 0 and farthest is the far clip, and the last
    // slice also starts at the far clip.
    const float values[6] = {depth.mScale, depth.mBias, 0.0f, farClip, farClip, farClip};
    GFXPlatformBufferDesc desc;
    desc.mUsage = 4;
    desc.mFlags = eGFXBuffer_UnorderedAccess | eGFXBuffer_ShaderResource | eGFXBuffer_Raw;
    desc.mSize = sizeof(values);
    desc.mpInitialData = values;
    GFXPlatformBuffer* buffer = CreatePlatformBuffer(desc);
    if (buffer != nullptr)
        DepthBuffers().push_back(DepthBufferEntry{range, farBits, buffer, frameNumber});
    return buffer;
}

// The mask holds 128 bits, so id must lie in 0 to 127. Id 35 sets bit 3 of word 1, and id 101 sets
// bit 5 of word 3.
void SetMaskBit(uint32_t (&mask)[4], int32_t id) { mask[id / 32] |= 1u << (id % 32); }

// The view's own scene passes and the views nested in it with its camera (its depth, post
// and light-assignment views), which share its clusters.
struct ClusterViewSet {
    // The three arrays run in parallel: index i is the same view in each. An owner equal to its
    // own view means that view gets clusters built for it.
    RenderView* mpViews[FrameLightingData::kMaxViews] = {};
    const FrameLightingData::View* mpEntries[FrameLightingData::kMaxViews] = {};
    RenderView* mpOwners[FrameLightingData::kMaxViews] = {};
    int32_t mCount = 0;

    // Returns the index shared by the parallel arrays, or -1 for a view that was not collected.
    int32_t Find(const RenderView* view) const {
        for (int32_t i = 0; i < mCount; ++i)
            if (mpViews[i] == view)
                return i;
        return -1;
    }
    // Walks the views linked below `view` and hands those with the owner's camera to `owner`. A
    // nested view with another camera is skipped together with all below it, since its clusters
    // would not fit.
    void MarkNested(RenderView* owner, RenderView* view, int32_t depth) {
        // Bounds the recursion should views link to each other in a loop.
        if (depth > 8)
            return;
        for (RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext) {
            if (item->mItemKind != 1)
                continue;
            RenderView* nested = static_cast<RenderViewLink*>(item)->mpView;
            if (nested == nullptr || nested->mParams.mpCamera != owner->mParams.mpCamera)
                continue;
            const int32_t at = Find(nested);
            // Only a view that still owns itself is taken, so an owner assigned earlier stays.
            if (at >= 0 && mpOwners[at] == nested)
                mpOwners[at] = owner;
            // Goes on even when the nested view was not collected, as collected ones may lie
            // beneath it.
            MarkNested(owner, nested, depth + 1);
        }
    }
    // Keeps one entry for each view that has a camera; when several entries name the same view,
    // the first wins. The entries are pointers into the record, which must outlive the set.
    void Collect(const FrameLightingData& record) {
        for (int32_t v = 0; v < record.mViewCount && mCount < FrameLightingData::kMaxViews; ++v) {
            const FrameLightingData::View& entry = record.mpViews[v];
            RenderView* view = entry.mpPass != nullptr ? entry.mpPass->mpView : nullptr;
            if (view == nullptr || view->mParams.mpCamera == nullptr || Find(view) >= 0)
                continue;
            mpViews[mCount] = view;
            mpEntries[mCount] = &entry;
            mpOwners[mCount] = view;
            ++mCount;
        }
        // Needs the full list from the loop above, because MarkNested can only reassign views that
        // Find already knows.
        for (int32_t i = 0; i < mCount; ++i)
            if (mpOwners[i] == mpViews[i])
                MarkNested(mpViews[i], mpViews[i], 0);
    }
};

// The link of the view's depth reduction this frame, or null.
RenderViewItem* FindDepthReduction(RenderView& view) {
    // The scan runs to the end, so with several matches the last one is returned and a view placed
    // after it follows them all. Only direct children are looked at.
    RenderViewItem* found = nullptr;
    for (RenderViewItem* item = view.mpFirstItem; item != nullptr; item = item->mpNext) {
        const RenderView* nested = item->mItemKind == 1 ? static_cast<RenderViewLink*>(item)->mpView : nullptr;
        if (nested != nullptr && nested->GetName() != nullptr && std::strcmp(nested->GetName(), kDepthReductionName) == 0)
            found = item;
    }
    return found;
}

// The view's light-assignment view: the one its main passes made, else a new one placed after
// its depth reduction (which it reads) or at its start, before every pass that draws.
RenderView* ClusterComputeView(RenderView& view, RenderViewItem* reduction) {
    // An existing view is returned wherever it sits, and `reduction` is then ignored.
    if (view.mpLightAssignment != nullptr)
        return view.mpLightAssignment;
    RenderViewParams params;
    params.mpCamera = view.mParams.mpCamera;
    params.mViewType = kLightAssignmentViewType;
    params.mParams = view.mViewParams;
    static constexpr uint8_t kComputeFlags[3] = {1, 1, 0};
    RenderViewItem* before = reduction != nullptr ? reduction->mpNext : view.mpFirstItem;
    RenderView* created = view.CreateSubViewBefore(kComputeFlags, params, before);
    if (created != nullptr)
        created->SetName("%s Light Assignment", view.GetName());
    // Remembered on the view so that later calls in the frame share it. A failed creation stores
    // null, and the next call tries again.
    view.mpLightAssignment = created;
    return created;
}

K3ComputeInst* AddClusterDispatch(RenderPass& pass, const K3EffectParameters& parameters, K3EffectCacheVariant* variant,
                                  uint32_t x, uint32_t y, uint32_t z) {
    K3ComputeInst* dispatch = pass.AddDispatch(parameters);
    if (dispatch == nullptr)
        return nullptr;
    dispatch->mpVariant = variant;
    dispatch->mPass = 0;
    // The issuer divides the threads by the group size.
    dispatch->mThreadCount[0] = x;
    // All three counts are threads, not groups: the cluster fill passes tiles across, tiles down
    // and slices, one thread a cluster.
    dispatch->mThreadCount[1] = y;
    dispatch->mThreadCount[2] = z;
    return dispatch;
}

struct ClusterViewOutput {
    // Stays -1 until every step for the view has succeeded; the binding loop tests this.
    int32_t mVolume = -1;
    GFXPlatformBuffer* mpDepth = nullptr;
};

// Puts the clusters into the view's light group, where its lit passes read them. A view without
// that group is left alone.
void BindClusters(RenderView& view, RenderFrame& frame, const ClusterViewOutput& out, void* cascades) {
    K3EffectParameterGroup* group = view.mpLightGroup;
    if (group == nullptr)
        return;
    // The same block number carries other contents in the fill's own group, which gets scale, bias
    // and the view's size.
    if (auto* data = static_cast<float*>(group->AllocateData(&frame, kViewBlock, 0))) {
        data[0] = 1.0f;  // the view has clusters; the slicing is in the buffer
        data[1] = 0.0f;
    }
    group->SetRenderTarget(kVolume, uint32_t(out.mVolume));
    group->SetResource(kDepthParameters, out.mpDepth);
    if (cascades != nullptr)
        group->SetResource(kCascades, cascades);
}

}  // namespace lightclusteringgpu

// Lets a caller have the compute view before the clusters are built; BuildLightClustersGPU then
// adds its passes to that same view.
RenderView* GetLightAssignmentComputeView(RenderView& view) {
    return lightclusteringgpu::ClusterComputeView(view, lightclusteringgpu::FindDepthReduction(view));
}

LightClusterGPUResult BuildLightClustersGPU(FrameLightingData& record, RenderFrame& frame, FrameRenderTargets& uses,
                                            const K3EffectParameters& lightParameters, void* cascades) {
    using namespace lightclusteringgpu;
    LightClusterGPUResult result;
    if (record.GetTechniqueLevel() != 0 || record.mViewCount == 0 || record.mpViews == nullptr)
        return result;
    ClusterViewSet set;
    set.Collect(record);
    // Indexed like the set. A slot left at its defaults, by a nested view or a failed build, binds
    // nothing.
    ClusterViewOutput outputs[FrameLightingData::kMaxViews];
    for (int32_t i = 0; i < set.mCount; ++i) {
        if (set.mpOwners[i] != set.mpViews[i])
            continue;
        RenderView& view = *set.mpViews[i];
        const FrameLightingData::View& entry = *set.mpEntries[i];
        const uint32_t frameNumber = view.mFrameNumber;
        int32_t tilesX = 0, tilesY = 0;
        GetLightClusterGrid(entry.mWidth, entry.mHeight, &tilesX, &tilesY);
        K3EffectCacheVariant* clustering = K3EffectCache::GetEffect(&frame, frameNumber, kClusteringEffect, 0, 0, 0);
        if (tilesX == 0 || tilesY == 0 || clustering == nullptr || view.mpHeap == nullptr)
            continue;
        LinearHeap& heap = *view.mpHeap;
        // Without a depth range in the record there is nothing for effect 103 to read, so the
        // CPU's slicing is used.
        RenderViewItem* reduction = record.GetDepthRange() != nullptr ? FindDepthReduction(view) : nullptr;
        K3EffectCacheVariant* slicing =
            reduction != nullptr ? K3EffectCache::GetEffect(&frame, frameNumber, kDepthParametersEffect, 0, 0, 0) : nullptr;
        // Lacking the effect, drop the reduction as well, so that the buffer below is picked by
        // far clip.
        if (slicing == nullptr)
            reduction = nullptr;
        GFXPlatformBuffer* depth = GetDepthBuffer(reduction != nullptr ? record.GetDepthRange() : nullptr,
                                                  entry.mFarClip, frameNumber);
        RenderView* compute = ClusterComputeView(view, reduction);
        RenderPassParams params;
        params.mWidth = tilesX;
        params.mHeight = tilesY;
        if (compute == nullptr || depth == nullptr)
            continue;
        // The slicing first, in a pass of its own: the fill reads what it writes.
        RenderPass* slicingPass = reduction != nullptr ? compute->AddPass(params, uses) : nullptr;
        if (slicingPass != nullptr)
            slicingPass->SetName("%s Light Depth Parameters", view.GetName());
        else
            reduction = nullptr;
        RenderPass* pass = compute->AddPass(params, uses);
        if (pass == nullptr)
            continue;
        pass->SetName("%s Light Clusters", view.GetName());
        if (reduction != nullptr) {
            K3EffectParameters inputs;
            uint32_t mask[4] = {};
            SetMaskBit(mask, kDepthRange);
            SetMaskBit(mask, kDepthParameters);
            K3EffectParameterGroup* group = inputs.AddGroupFromMask(heap, mask);
            if (group == nullptr)
                continue;
            group->SetResource(kDepthRange, record.GetDepthRange());
            group->SetResource(kDepthParameters, depth);
            // One thread is enough: the dispatch writes a single set of six floats.
            AddClusterDispatch(*slicingPass, inputs, slicing, 1, 1, 1);
        }
        RenderTargetDescription desc;
        desc.mWidth = uint32_t(tilesX);
        desc.mHeight = uint32_t(tilesY);
        desc.mDepth = uint32_t(kLightClusterSlices);
        desc.mMipCount = 1;
        desc.mUsage = eRenderTargetUsage_RGBA32;
        const int32_t volume = uses.Declare(desc);
        if (volume < 0)
            continue;
        uses.SetDebugName(volume, "%s Light Clusters", view.GetName());
        K3EffectParameters inputs;
        // Brings the caller's light parameters into the fill's inputs before its own group is
        // added.
        if (!inputs.Merge(heap, lightParameters))
            continue;
        uint32_t mask[4] = {};
        SetMaskBit(mask, kViewBlock);
        SetMaskBit(mask, kDepthParameters);
        SetMaskBit(mask, kOutput);
        K3EffectParameterGroup* group = inputs.AddGroupFromMask(heap, mask);
        auto* block = group != nullptr ? static_cast<float*>(group->AllocateData(&frame, kViewBlock, 0)) : nullptr;
        if (block == nullptr)
            continue;
        // The block always carries the CPU's slicing, even when the buffer bound beside it is fed
        // by the depth range.
        const ClusterDepthParams cpu = ClusterDepthParams::ForFarClip(entry.mFarClip);
        block[0] = cpu.mScale;
        block[1] = cpu.mBias;
        // The view's size as recorded, not the tile counts.
        block[2] = float(entry.mWidth);
        block[3] = float(entry.mHeight);
        group->SetResource(kDepthParameters, depth);
        group->SetRenderTarget(kOutput, uint32_t(volume), true);
        if (AddClusterDispatch(*pass, inputs, clustering, uint32_t(tilesX), uint32_t(tilesY), kLightClusterSlices) ==
            nullptr)
            continue;
        view.AddReleaseTarget(uses, volume);  // read by the view's lit passes, released at its end
        // Set only once the dispatch exists, so no view is bound to a volume that nothing fills.
        outputs[i] = ClusterViewOutput{volume, depth};
        ++result.mViews;
        // With several views built, the result keeps the last one's volume, buffer and compute
        // view, while mViews counts them all.
        result.mVolumeTarget = volume;
        result.mpDepthParameters = depth;
        result.mpComputeView = compute;
    }
    // Runs after all builds because a nested view may stand before its owner in the set. Owners
    // find themselves here and are bound the same way.
    for (int32_t i = 0; i < set.mCount; ++i) {
        const int32_t owner = set.Find(set.mpOwners[i]);
        if (owner >= 0 && outputs[owner].mVolume >= 0)
            BindClusters(*set.mpViews[i], frame, outputs[owner], cascades);
    }
    return result;
}

// The entries hold plain pointers, so each buffer is released by hand before the list is cleared.
// A later build makes new ones.
void ReleaseLightClusterDepthBuffers() {
    for (const lightclusteringgpu::DepthBufferEntry& entry : lightclusteringgpu::DepthBuffers())
        ReleasePlatformBuffer(entry.mpBuffer);
    lightclusteringgpu::DepthBuffers().clear();
}

int32_t GetLightClusterDepthBufferCount() { return int32_t(lightclusteringgpu::DepthBuffers().size()); }
