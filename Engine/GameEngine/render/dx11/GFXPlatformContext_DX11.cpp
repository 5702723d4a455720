/*
 * Turns the renderer's parameter numbers into slot bindings on the device's immediate context, and
 * tracks through a fence which frames the GPU has finished. Binding a program supplies the table
 * in which LookUp finds a parameter's slots, so programs are bound before parameters; Draw and
 * Dispatch then write the queued buffers before they issue work. EndFrame signals the fence with
 * the frame's number, retires finished frames and returns their constant buffers to the pool.
 * Without a device the frame counters still advance, and the binding calls reach no GPU context.
 */
#include "render/dx11/GFXPlatformContext_DX11.h"

#include "engine/steps/RendererStartup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/threads/Thread.h"
#include "gpu/GpuDevice.h"
#include "os/system/SystemTime.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformShader.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/texture/K3SamplerStateBlock.h"

namespace {
// A plain pointer, not an atomic one: Create and Destroy must not run while another thread calls
// Get or the static frame getters.
GFXPlatformContext_DX11* spContext = nullptr;
}

// A second call returns the existing context and ignores its `device` argument; a different device
// needs Destroy first. With a null device neither capability bit 1 nor bit 2 is set and the memory
// budget stays 0.
GFXPlatformContext_DX11* GFXPlatformContext_DX11::Create(GpuDevice* device) {
    if (spContext != nullptr)
        return spContext;
    auto* context = new (std::nothrow) GFXPlatformContext_DX11(device);
    if (context == nullptr)
        return nullptr;
    // Capability bit 1 (per-buffer constant ranges) or 2, then the bits every device has.
    context->mCapabilities = 1u << 0 | 1u << 3 | 1u << 4 | 1u << 6 | 1u << 7 | 1u << 8;
    if (device != nullptr) {
        context->mCapabilities |= device->GetCapabilities().mbConstantBufferRanges ? 1u << 1 : 1u << 2;
        context->mMemoryBudget = ComputeMemoryBudget(device->GetAdapterInfo().mDedicatedVideoMemory);
        // The fence starts at 0 and frames are numbered from 1, so no frame counts as complete
        // before its own signal.
        context->mFence = device->CreateFence(0);
        if (!context->mFence) {
            ConsolePrintf("Renderer: could not make the GPU frame fence\n");
            delete context;
            return nullptr;
        }
    }
    // Published only once the fence exists, so a failed Create leaves no half-made context behind
    // and can be called again.
    spContext = context;
    // Capability bit 0: the platform names how many workers may run device jobs at once.
    if (context->IsPlatformCapable(0))
        RendererStartup::ApplyWorkerLimit(1u, kPreferredWorkerCount);
    return context;
}

// Releases the pooled constant buffers and the cached sampler and state objects as well as the
// fence. The device is used here but not deleted, so it must still be alive at this call.
void GFXPlatformContext_DX11::Destroy() {
    if (spContext == nullptr)
        return;
    if (spContext->mpDevice != nullptr) {
        spContext->mpDevice->Release(spContext->mFence);
        // Both lists are walked because a buffer moves between them: it is in the used list from
        // its upload until its frame is retired, and in the free list otherwise.
        for (int32_t k = 0; k < kUniformClasses; ++k)
            for (auto* list : {&spContext->mFreeUniforms[k], &spContext->mUsedUniforms[k]})
                for (const UniformBuffer& u : *list)
                    spContext->mpDevice->Release(u.mBuffer);
        for (int32_t i = 0; i < spContext->mSamplerStates.GetSize(); ++i)
            spContext->mpDevice->Release(spContext->mSamplerStates[i].mSampler);
        for (int32_t i = 0; i < spContext->mRenderStates.GetSize(); ++i) {
            const RenderState& state = spContext->mRenderStates[i];
            spContext->mpDevice->Release(state.mBlend);
            spContext->mpDevice->Release(state.mDepthStencil);
            spContext->mpDevice->Release(state.mRasterizer);
        }
    }
    delete spContext;
    spContext = nullptr;
}

GFXPlatformContext_DX11* GFXPlatformContext_DX11::Get() {
    return spContext;
}

// The acquire load pairs with the release store in EndFrame, so another thread may read the number
// without holding the device.
uint32_t GFXPlatformContext_DX11::GetCurrentFrameNumber() {
    return spContext != nullptr ? spContext->mCurrentFrame.load(std::memory_order_acquire) : 0;
}

uint32_t GFXPlatformContext_DX11::GetLastCompletedFrame() {
    return spContext != nullptr ? spContext->mLastCompletedFrame.load(std::memory_order_acquire) : 0;
}

// The order matters: room is made in the ring before the new entry is written, the fence is
// signalled with the old frame number before the counter moves on, and recycling comes last so
// that it sees the frames just retired.
void GFXPlatformContext_DX11::EndFrame() {
    const uint32_t frame = mCurrentFrame.load(std::memory_order_relaxed);
    if (mpDevice != nullptr) {
        RetireFrames(1, false);  // room in the ring of four
        // The GPU gave no room within the wait's limit: the oldest query goes. Fences complete
        // in order, so the newer queries' completion stands for it.
        if (mOutstandingQueries > 3) {
            // Dropping the oldest entry only moves the ring's start. With frames 7, 8, 9 and 10
            // outstanding, 7 goes, and retiring 8 later raises the last completed frame past it.
            mQueryIndex = (mQueryIndex + 1) % 4;
            --mOutstandingQueries;
        }
        mpDevice->GetImmediateContext()->Signal(mFence, frame);
        // The new entry goes just behind the outstanding ones. With the oldest at index 3 and two
        // outstanding, slots 3 and 0 are taken and (3 + 2) % 4 gives slot 1.
        mQueryFrames[(mQueryIndex + mOutstandingQueries) % 4] = frame;
        ++mOutstandingQueries;
    } else {
        // With no GPU to wait for, a frame is complete as soon as it ends: the first EndFrame
        // leaves 1 completed and 2 current.
        mLastCompletedFrame.store(frame, std::memory_order_release);
    }
    mCurrentFrame.store(frame + 1, std::memory_order_release);
    RetireFrames(0, false);
    RecycleUniformBuffers();
}

// A limit of 0 turns a waiting poll into a single look at the fence, since the elapsed time has
// then already reached it.
void GFXPlatformContext_DX11::SetQueryWaitLimit(uint32_t milliseconds) {
    mQueryWaitLimit = milliseconds;
    mAbandonedFrame = 0;
}

// Every wait has a limit: a GPU that stops finishing frames without the device reporting
// itself lost would otherwise hold the render thread, and the wait for the GPU at shutdown,
// for ever.
bool GFXPlatformContext_DX11::PollQuery(uint32_t frame, bool wait, bool flush) {
    if (mpDevice == nullptr)
        return true;
    if (flush)
        mpDevice->GetImmediateContext()->Flush();
    // Elapsed time is taken as an unsigned difference from this start, which stays right when the
    // millisecond counter wraps round.
    const uint32_t start = ReadMillisecondTimer();
    for (uint32_t tries = 0;; ++tries) {
        // Fence values are frame numbers, so one read answers for `frame` and every frame before
        // it. It is read before the limit is tested, so a frame that finished during the last wait
        // still counts as complete.
        const uint64_t completed = mpDevice->GetFenceCompletedValue(mFence);
        if (mAbandonedFrame != 0 && completed >= mAbandonedFrame)
            mAbandonedFrame = 0;  // the GPU came back
        if (completed >= frame)
            return true;
        if (!wait || mpDevice->GetStatus() != GpuResult::eOk)
            return false;
        // After giving up on frame 10, waits for 10 or 11 return at once while a wait for 9 may
        // still run its full time. This keeps a stalled GPU from costing the whole limit again at
        // each EndFrame.
        if (mAbandonedFrame != 0 && frame >= mAbandonedFrame)
            return false;
        if (ReadMillisecondTimer() - start >= mQueryWaitLimit) {
            mAbandonedFrame = frame;
            ConsolePrintf("Renderer: the GPU has not finished frame %u after %u ms; going on without waiting for it\n",
                          frame, mQueryWaitLimit);
            return false;
        }
        // Blocked in the driver while the GPU works; a device that cannot wait so (or a frame
        // not flushed yet) answers at once, and the back-off spaces the tries.
        if (mpDevice->WaitForFenceValue(mFence, frame, 100))
            return true;
        GFXPlatform::BackOff(tries);
    }
}

uint32_t GFXPlatformContext_DX11::RetireFrames(int32_t mode, bool flush) {
    // Starts as true when no flush was asked for. Otherwise the first poll submits the queued work
    // and the later ones skip it, since one flush covers every signal already recorded.
    bool flushed = !flush;
    while (mOutstandingQueries > 0) {
        // Worked out afresh for each entry: in mode 1 with four outstanding, the oldest is waited
        // for, and the remaining three are then only looked at.
        const bool wait = mode == 2 || (mode == 1 && mOutstandingQueries > 3);
        const uint32_t frame = mQueryFrames[mQueryIndex];
        // Entries complete in order, so the first unfinished one ends the loop: no newer one can
        // be done.
        if (!PollQuery(frame, wait, !flushed))
            break;
        flushed = true;
        // QueryCompletedFrame may already have raised the counter past this entry; storing the
        // older number would then move it backwards.
        if (mLastCompletedFrame.load(std::memory_order_relaxed) < frame)
            mLastCompletedFrame.store(frame, std::memory_order_release);
        mQueryIndex = (mQueryIndex + 1) % 4;
        --mOutstandingQueries;
    }
    return mLastCompletedFrame.load(std::memory_order_acquire);
}

// Leaves the ring entries in place, so RetireFrames later meets frames that are already counted
// and just drops them.
uint32_t GFXPlatformContext_DX11::QueryCompletedFrame() {
    if (mpDevice == nullptr)
        return mLastCompletedFrame.load(std::memory_order_acquire);
    const uint32_t completed = uint32_t(mpDevice->GetFenceCompletedValue(mFence));
    uint32_t known = mLastCompletedFrame.load(std::memory_order_relaxed);
    // A failed exchange reloads `known`, so the loop ends either when this thread's value is
    // stored or when another thread has stored one at least as high. The counter is never lowered
    // here.
    while (known < completed && !mLastCompletedFrame.compare_exchange_weak(known, completed))
        ;
    return std::max(known, completed);
}

GpuContext* GFXPlatformContext_DX11::Context() const {
    return mpDevice != nullptr ? mpDevice->GetImmediateContext() : nullptr;
}

namespace {

// The slots of a parameter: the program's for the vertex, pixel and geometry stages, the
// compute shader's for the compute stage; none where there is no table.
GFXParameterSlots LookUp(const GFXBindingTable* program, const GFXBindingTable* compute, int32_t parameter) {
    // Starts with every slot at 255 and every size at 0, so an out-of-range parameter or a missing
    // table reads as "not used" and callers need no separate error path.
    GFXParameterSlots slots;
    if (parameter < 0 || parameter >= kGFXParameterCount)
        return slots;
    for (int32_t stage = 0; stage < 4; ++stage) {
        // Stages 0 to 2 read the program's table and stage 3 the compute shader's, so a parameter
        // can have slots from both when both tables are set.
        const GFXBindingTable* table = stage < 3 ? program : compute;
        if (table == nullptr)
            continue;
        const GFXParameterSlots& from = table->mParameters[parameter];
        slots.mSlot[stage] = from.mSlot[stage];
        slots.mSampler[stage] = from.mSampler[stage];
        slots.mSize[stage] = from.mSize[stage];
        if (stage == 3)
            slots.mComputeExtra = from.mExtra;
    }
    return slots;
}

GpuTopology TopologyOf(int32_t primitiveType) {
    switch (primitiveType) {
        case 1: return GpuTopology::ePointList;
        case 2: return GpuTopology::eLineList;
        case 3: return GpuTopology::eLineStrip;
        case 4: return GpuTopology::eTriangleList;
        case 5: return GpuTopology::eTriangleStrip;
        case 8: return GpuTopology::eTriangleListAdjacency;
        default: return GpuTopology::eUndefined;
    }
}

}  // namespace

// One buffer serves every stage that uses the parameter, so it is sized for the largest
// declaration among them. Each call takes a buffer not used by an unfinished frame, which lets
// several draws in one frame keep different constants.
void GFXPlatformContext_DX11::UploadUniforms(int32_t parameter, const void* data, uint32_t bytes) {
    GpuContext* context = Context();
    const GFXParameterSlots slots = LookUp(mpProgram, mpCompute, parameter);
    if (context == nullptr || std::all_of(slots.mSlot, slots.mSlot + 4, [](uint8_t s) { return s == 255; }))
        return;
    const uint32_t largest = *std::max_element(slots.mSize, slots.mSize + 4);
    // Rounds the words up to blocks of 64 (256 bytes), and class k holds buffers of (k + 1) * 256
    // bytes. A declaration of 70 words becomes 128 words or 512 bytes, and (512 - 1) / 256 gives
    // class 1. The last class, 255, holds 65536 bytes, so 16384 words fit and 16385 do not.
    const uint32_t rounded = (largest + 63) / 64 * 64;
    const int32_t k = rounded == 0 ? 0 : int32_t((rounded * 4 - 1) / 256);
    KV_FAIL_COND_MSG(k >= kUniformClasses, "Constant parameter %d declares %u words, more than a constant buffer holds",
                     parameter, largest);
    UniformBuffer uniform;
    if (!mFreeUniforms[k].empty()) {
        uniform = mFreeUniforms[k].back();
        mFreeUniforms[k].pop_back();
    } else {
        GpuBufferDesc desc;
        desc.mByteWidth = uint32_t(k + 1) * 256;
        desc.mUsage = GpuUsage::eDynamic;
        desc.mBindFlags = eGpuBind_ConstantBuffer;
        desc.mCpuAccess = eGpuCpu_Write;
        uniform.mBuffer = mpDevice->CreateBuffer(desc, nullptr);
        KV_FAIL_COND_MSG(!uniform.mBuffer, "No constant buffer of %u bytes for parameter %d", desc.mByteWidth, parameter);
    }
    // The stamp is the frame still being drawn, so the buffer cannot be reused until the fence has
    // passed that frame's end.
    uniform.mFrame = mCurrentFrame.load(std::memory_order_relaxed);
    mUsedUniforms[k].push_back(uniform);
    GpuMapped mapped;
    if (context->Map(uniform.mBuffer, 0, GpuMapMode::eWriteDiscard, &mapped) == GpuResult::eOk) {
        // The rest of the buffer is zeroed to its end: the device binds the whole buffer, and a
        // discarded map hands out memory whose bytes nothing has written.
        const size_t whole = size_t(k + 1) * 256;
        // Bounded by both sides: the declared size, so that a larger caller block cannot overrun
        // the buffer, and the caller's `bytes`, so that a short block is not read past its end.
        // Null data uploads zeros only.
        const size_t copied = data != nullptr ? std::min<size_t>(size_t(largest) * 4, bytes) : 0;
        if (copied != 0)
            std::memcpy(mapped.mpData, data, copied);
        std::memset(static_cast<uint8_t*>(mapped.mpData) + copied, 0, whole - copied);
        context->Unmap(uniform.mBuffer, 0);
    }
    for (int32_t stage = 0; stage < 4; ++stage)
        if (slots.mSlot[stage] != 255)
            context->SetConstantBuffers(GpuShaderStage(stage), slots.mSlot[stage], 1, &uniform.mBuffer);
}

// Relies on the last completed frame being up to date, which is why EndFrame retires frames just
// before calling it.
void GFXPlatformContext_DX11::RecycleUniformBuffers() {
    const uint32_t completed = mLastCompletedFrame.load(std::memory_order_acquire);
    for (int32_t k = 0; k < kUniformClasses; ++k) {
        std::vector<UniformBuffer>& used = mUsedUniforms[k];
        // Buffers still in use move to the front and the finished ones to the tail. With frame 5
        // completed, used frames 4, 6, 5, 7 become 6, 7 and then 4, 5; the tail is copied to the
        // free list before it is erased.
        auto done = std::stable_partition(used.begin(), used.end(), [completed](const UniformBuffer& u) { return u.mFrame > completed; });
        mFreeUniforms[k].insert(mFreeUniforms[k].end(), done, used.end());
        used.erase(done, used.end());
    }
}

int32_t GFXPlatformContext_DX11::GetUniformBufferCount() const {
    size_t count = 0;
    for (int32_t k = 0; k < kUniformClasses; ++k)
        count += mFreeUniforms[k].size() + mUsedUniforms[k].size();
    return int32_t(count);
}

// A null shader view differs from a cached one and so is bound, which unbinds the slot. A null
// unordered view is skipped instead and leaves the slot as it was; UnbindViews clears those.
void GFXPlatformContext_DX11::BindResourceViews(int32_t parameter, GpuShaderView view, GpuUnorderedView unordered,
                                                 bool computeWritesOnly) {
    GpuContext* context = Context();
    if (context == nullptr)
        return;
    const GFXParameterSlots slots = LookUp(mpProgram, mpCompute, parameter);
    for (int32_t stage = 0; stage < 4; ++stage) {
        const uint8_t slot = slots.mSlot[stage];
        if (slot == 255 || slot >= kStageBlock)
            continue;
        // A compute program's written parameter names an unordered slot: the shader view of the
        // same number belongs to another parameter (the texture the dispatch reads), so it is
        // left as that parameter bound it.
        GpuShaderView& cached = mShaderViews[stage * kStageBlock + slot];
        if (!(computeWritesOnly && stage == 3) && cached != view) {
            context->SetShaderViews(GpuShaderStage(stage), slot, 1, &view);
            cached = view;
            // The highest slot touched tells UnbindViews how far to clear, so it must be raised
            // with each bind.
            mHighestView[stage] = std::max<int32_t>(mHighestView[stage], slot);
        }
        // Only a compute program takes the parameter's unordered view beside its shader view: in
        // the pixel stage both at once would read and write the resource in one draw (a render
        // target sampled by the next pass has both), which the device refuses.
        if (!unordered || stage != 3 || slot >= kGpuMaxUnorderedViews)
            continue;
        // Block 1 of the unordered cache belongs to the compute stage and block 0 to the pixel
        // stage, the same split UnbindViews uses.
        const int32_t block = 1;
        GpuUnorderedView& cachedUnordered = mUnordered[block * kGpuMaxUnorderedViews + slot];
        if (cachedUnordered != unordered) {
            context->SetUnorderedViews(GpuShaderStage(stage), slot, 1, &unordered);
            cachedUnordered = unordered;
            mHighestUnordered[block] = std::max<int32_t>(mHighestUnordered[block], slot);
        }
    }
}

// Clears slots 0 to the highest one used in a single call per stage: a highest slot of 6 binds 7
// null views, and -1 means there is nothing to clear. The cache is emptied in step with the
// device; otherwise a later bind of the same view would be skipped as redundant.
void GFXPlatformContext_DX11::UnbindViews() {
    GpuContext* context = Context();
    static const GpuShaderView kNoViews[kStageBlock] = {};
    static const GpuUnorderedView kNoUnordered[kGpuMaxUnorderedViews] = {};
    for (int32_t stage = 0; stage < 4; ++stage) {
        if (mHighestView[stage] < 0)
            continue;
        if (context != nullptr)
            context->SetShaderViews(GpuShaderStage(stage), 0, uint32_t(mHighestView[stage] + 1), kNoViews);
        std::fill(mShaderViews + stage * kStageBlock, mShaderViews + (stage + 1) * kStageBlock, GpuShaderView{});
        mHighestView[stage] = -1;
    }
    for (int32_t block = 0; block < 2; ++block) {
        if (mHighestUnordered[block] < 0)
            continue;
        if (context != nullptr)
            context->SetUnorderedViews(block == 0 ? GpuShaderStage::ePixel : GpuShaderStage::eCompute, 0,
                                       uint32_t(mHighestUnordered[block] + 1), kNoUnordered);
        std::fill(mUnordered + block * kGpuMaxUnorderedViews, mUnordered + (block + 1) * kGpuMaxUnorderedViews,
                  GpuUnorderedView{});
        mHighestUnordered[block] = -1;
    }
}

void GFXPlatformContext_DX11::SetRenderTargets(const GpuTargetView* targets, uint32_t count, GpuDepthView depth) {
    UnbindViews();  // a view may read what becomes a target
    // Entries past `count` become null and the full set is passed on, so targets of an earlier,
    // longer list do not stay bound. `targets` is not read when `count` is 0 and may then be null.
    for (uint32_t i = 0; i < uint32_t(kGpuMaxTargets); ++i)
        mTargets[i] = i < count ? targets[i] : GpuTargetView{};
    mDepth = depth;
    if (GpuContext* context = Context())
        context->SetRenderTargets(kGpuMaxTargets, mTargets, mDepth);
}

void GFXPlatformContext_DX11::UnbindAll() {
    GpuContext* context = Context();
    // The stream count is needed here to know how many slots to clear, so it is reset only
    // afterwards.
    if (context != nullptr && mBoundStreams > 0) {
        static const GpuBuffer kNoBuffers[kGpuMaxVertexBuffers] = {};
        static const uint32_t kZeros[kGpuMaxVertexBuffers] = {};
        context->SetVertexBuffers(0, mBoundStreams, kNoBuffers, kZeros, kZeros);
    }
    if (context != nullptr) {
        context->SetIndexBuffer({}, GpuFormat::eR16_UInt, 0);
        context->SetInputLayout({});
    }
    // Matches the device's now empty vertex state: a draw without a binding has nothing to set,
    // and any real binding differs from null and is bound again.
    mpVertex = nullptr;
    mBoundStreams = 0;
    UnbindViews();
}

// A failed buffer write drops the draw, as it would otherwise read old contents. The shaders,
// views and render state are taken as they stand.
void GFXPlatformContext_DX11::Draw(const GFXDrawItem& item) {
    GpuContext* context = Context();
    if (context == nullptr || !FlushBufferUpdates())
        return;
    const GpuTopology topology = TopologyOf(item.mPrimitiveType);
    if (topology == GpuTopology::eUndefined)
        return;
    const GFXVertexBinding* vertex = item.mpVertex;
    // Bindings are compared by address, not by content. One that is edited in place after being
    // bound is not noticed until another is bound, UnbindAll runs or ForgetVertexBinding is called
    // for it.
    if (vertex != mpVertex || mbVertexUnknown) {
        mbVertexUnknown = false;
        context->SetInputLayout(vertex != nullptr ? vertex->mLayout : GpuInputLayout{});
        const uint32_t streams = vertex != nullptr ? std::min<uint32_t>(vertex->mStreamCount, kGpuMaxVertexBuffers) : 0;
        GpuBuffer buffers[kGpuMaxVertexBuffers] = {};
        uint32_t strides[kGpuMaxVertexBuffers] = {};
        const uint32_t offsets[kGpuMaxVertexBuffers] = {};
        for (uint32_t i = 0; i < streams; ++i) {
            buffers[i] = vertex->mBuffers[i];
            strides[i] = vertex->mStrides[i];
        }
        // Going from four streams to two still sets four slots, the last two with null buffers, so
        // no stale stream stays attached.
        const uint32_t slots = std::max(streams, mBoundStreams);  // null where the old state bound more
        if (slots > 0)
            context->SetVertexBuffers(0, slots, buffers, strides, offsets);
        if (vertex != nullptr && vertex->mIndexBuffer)
            context->SetIndexBuffer(vertex->mIndexBuffer, vertex->mIndexFormat, 0);
        else
            context->SetIndexBuffer({}, GpuFormat::eR16_UInt, 0);
        mpVertex = vertex;
        mBoundStreams = streams;
    }
    context->SetTopology(topology);
    // A negative count is clamped to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    const uint32_t count = uint32_t(std::max(0, GFXPlatform::GetIndexCount(item.mPrimitiveType, item.mPrimitiveCount)));
    const bool indexed = vertex != nullptr && vertex->mIndexBuffer;
    // An argument buffer takes precedence: the counts and start of the item are then ignored and
    // the GPU reads them from the buffer.
    if (item.mArguments) {
        if (indexed)
            context->DrawIndexedInstancedIndirect(item.mArguments, item.mArgumentsOffset);
        else
            context->DrawInstancedIndirect(item.mArguments, item.mArgumentsOffset);
    } else if (item.mInstanceCount >= 2) {
        // Reached for two or more instances; counts of 0 and 1 both take the plain calls below and
        // draw once. `mStart` is the first index for indexed draws and the first vertex for the
        // others.
        if (indexed)
            context->DrawIndexedInstanced(count, item.mInstanceCount, item.mStart, 0, 0);
        else
            context->DrawInstanced(count, item.mInstanceCount, item.mStart, 0);
    } else if (indexed) {
        context->DrawIndexed(count, item.mStart, 0);
    } else {
        context->Draw(count, item.mStart);
    }
}

// As in Draw, a failed buffer write drops the work instead of running it on old contents.
void GFXPlatformContext_DX11::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
    GpuContext* context = Context();
    if (context != nullptr && FlushBufferUpdates())
        context->Dispatch(x, y, z);
}

void GFXPlatformContext_DX11::DispatchIndirect(GpuBuffer arguments, uint32_t offset) {
    GpuContext* context = Context();
    if (context != nullptr && FlushBufferUpdates())
        context->DispatchIndirect(arguments, offset);
}

uint64_t GFXPlatformContext_DX11::ComputeMemoryBudget(uint64_t dedicatedVideoMemory) {
    constexpr uint64_t kMiB = 1024ull * 1024ull;
    constexpr uint64_t kGiB = 1024ull * kMiB;
    // The comparison guards the unsigned subtraction, which would wrap on adapters with less than
    // 512 MiB. A 2 GiB adapter gives 1.5 and is raised to 3 GiB, a 4 GiB one gives 3.5, and an 8
    // GiB one gives 7.5 and is cut to 4.
    const uint64_t budget = dedicatedVideoMemory > 512 * kMiB ? dedicatedVideoMemory - 512 * kMiB : 0;
    return std::min(std::max(budget, 3 * kGiB), 4 * kGiB);
}

// `stage` must be 0 to 3, as it indexes the cache of four. The cache is right only while these
// stages are set through this method; a direct SetShader call would leave it out of step.
void GFXPlatformContext_DX11::SetShaderIfChanged(int32_t stage, GpuShader shader) {
    if (mBoundShaders[stage] == shader)
        return;
    mBoundShaders[stage] = shader;
    if (GpuContext* context = Context())
        context->SetShader(GpuShaderStage(stage), shader);
}

void GFXPlatformContext_DX11::BindPlatformProgram(const GFXPlatformProgram* program) {
    // Leaving compute clears its views first, so that a resource a dispatch wrote is not still
    // bound for writing when a draw reads it.
    if (mpBoundCompute != nullptr) {
        UnbindAll();
        SetShaderIfChanged(3, {});
        mpBoundCompute = nullptr;
        mpCompute = nullptr;
    }
    if (program == mpBoundProgram)
        return;
    SetShaderIfChanged(0, program != nullptr ? program->mVertex : GpuShader{});
    SetShaderIfChanged(1, program != nullptr ? program->mPixel : GpuShader{});
    SetShaderIfChanged(2, program != nullptr ? program->mGeometry : GpuShader{});
    mpBoundProgram = program;
    // Points into the program itself, so the program must stay alive while bound. Parameters bound
    // from here on are looked up in its table.
    mpProgram = program != nullptr ? &program->mTable : nullptr;
}

void GFXPlatformContext_DX11::BindPlatformComputeProgram(const GFXPlatformShader* compute) {
    // Done even when the same compute shader is bound again, so one dispatch's output can become
    // the next one's input. Parameters must therefore be bound after each call.
    UnbindAll();
    if (mpBoundProgram != nullptr) {
        for (int32_t stage = 0; stage < 3; ++stage)
            SetShaderIfChanged(stage, {});
        mpBoundProgram = nullptr;
        mpProgram = nullptr;
    }
    mpBoundCompute = compute;
    mpCompute = compute != nullptr ? &compute->mTable : nullptr;
    SetShaderIfChanged(3, compute != nullptr ? compute->mShader : GpuShader{});
}

void GFXPlatformContext_DX11::BindConstantBufferRange(int32_t parameter, const GFXPlatformBuffer* buffer, uint32_t firstWord,
                                                      uint32_t rows) {
    GpuContext* context = Context();
    if (context == nullptr || buffer == nullptr)
        return;
    const GFXParameterSlots slots = LookUp(mpProgram, mpCompute, parameter);
    for (int32_t stage = 0; stage < 4; ++stage) {
        if (slots.mSlot[stage] == 255)
            continue;
        // Words become 16-byte constants, rounded up, and the count then becomes a multiple of 16,
        // the unit Direct3D 11.1 takes for ranges. A stage declaring 70 words needs 18 constants
        // and gets 32; with `rows` at 10 it gets 16.
        const uint32_t declared = (uint32_t(slots.mSize[stage]) + 3) / 4;
        const uint32_t count = (std::min(declared, rows) + 15) / 16 * 16;
        if (count == 0)
            continue;
        // The start is converted to constants too, and the same unit applies: `firstWord` should
        // be a multiple of 64, so that 128, for example, starts at constant 32.
        context->SetConstantBufferRange(GpuShaderStage(stage), slots.mSlot[stage], buffer->mBuffer, firstWord / 4, count);
    }
}

// The pending bit keeps a buffer from entering the list twice. The CPU copy is read at flush time,
// so several changes before one draw cost a single write of the latest contents.
void GFXPlatformContext_DX11::QueueBufferWrite(GFXPlatformBuffer* buffer) {
    if (buffer->IsPending())
        return;
    mPendingWrites.Append(buffer);
    buffer->mSizeAndPending |= GFXPlatformBuffer::kPendingBit;
}

// The list holds plain pointers, so a queued buffer has to be taken out here before it is
// destroyed. A buffer that is not queued is left untouched.
void GFXPlatformContext_DX11::ForgetBufferWrite(GFXPlatformBuffer* buffer) {
    if (!buffer->IsPending())
        return;
    mPendingWrites.Remove(buffer);
    buffer->mSizeAndPending &= ~GFXPlatformBuffer::kPendingBit;
}

bool GFXPlatformContext_DX11::FlushBufferUpdates() {
    GpuContext* context = Context();
    // Takes the head each time, and ForgetBufferWrite below removes it, which is what moves the
    // loop on. Without a context or a CPU copy the buffer is just dropped from the queue.
    while (GFXPlatformBuffer* buffer = mPendingWrites.mpHead) {
        if (context != nullptr && buffer->mpCpuCopy != nullptr) {
            GpuMapped mapped;
            // Returns before the buffer is removed, so it stays at the head and the next draw or
            // dispatch tries it again.
            if (context->Map(buffer->mBuffer, 0, GpuMapMode::eWriteDiscard, &mapped) != GpuResult::eOk)
                return false;
            std::memcpy(mapped.mpData, buffer->mpCpuCopy, buffer->GetSize());
            context->Unmap(buffer->mBuffer, 0);
        }
        ForgetBufferWrite(buffer);
    }
    return true;
}

void GFXPlatformContext_DX11::BindBuffer(int32_t parameter, const GFXPlatformBuffer* buffer) {
    // A compute shader that writes the buffer gets its unordered view alone, one that reads it
    // its shader view alone: both at once are one resource read and written in one dispatch,
    // which the device refuses.
    const bool written = (LookUp(mpProgram, mpCompute, parameter).mComputeExtra & kGFXBindingWritten) != 0;
    BindResourceViews(parameter, buffer != nullptr ? buffer->mView : GpuShaderView{},
                      buffer != nullptr && written ? buffer->mUnordered : GpuUnorderedView{}, written);
}

void GFXPlatformContext_DX11::BindTexture(int32_t parameter, K3Texture* texture, uint32_t samplerWord, uint32_t gpuFrame,
                                          const K3TextureViewKey* range, bool written) {
    GpuContext* context = Context();
    if (context == nullptr)
        return;
    const GFXParameterSlots slots = LookUp(mpProgram, mpCompute, parameter);
    if (std::any_of(slots.mSampler, slots.mSampler + 4, [](uint8_t s) { return s != 255; })) {
        const bool comparison = texture != nullptr && (texture->mSurfaceFormat == eSurface_DepthPCF16 ||
                                                       texture->mSurfaceFormat == eSurface_DepthPCF24);
        const K3SamplerStateBlock block{samplerWord};
        // The anisotropy level is part of the key, so after a change of level the next bind picks
        // a different sampler object.
        const GpuSamplerState sampler = GetSamplerState(block.GetDeviceKey(mAnisotropyLevel, comparison));
        for (int32_t stage = 0; stage < 4; ++stage)
            if (slots.mSampler[stage] != 255)
                context->SetSamplers(GpuShaderStage(stage), slots.mSampler[stage], 1, &sampler);
    }
    // Both views stay null for a missing texture or one without a resource, and binding the null
    // shader view clears the slot of whatever texture it held.
    GpuShaderView view;
    GpuUnorderedView unordered;
    if (texture != nullptr && texture->HasResource()) {
        // The renderer works in linear colour: textures are read through their sRGB views.
        view = texture->GetShaderResourceView(mpDevice, range != nullptr ? *range : texture->GetLoadedViewKey(), true);
        // A written range is one mip of one array slice (an EVSM region's slice of the cache).
        if (written && (texture->GetBindFlags() & eGpuBind_UnorderedAccess))
            unordered = texture->GetUnorderedAccessView(mpDevice, range != nullptr ? *range : K3TextureViewKey{});
        // The frame stamp only moves forward, so binding with an older number does not hide a
        // later use.
        if (texture->GetGpuFrame() < gpuFrame)
            K3RenderResource::SetGpuFrame(texture, gpuFrame);
    }
    BindResourceViews(parameter, view, unordered, written);
}

// The hull and domain stages have no entry in the shader cache, so these calls go to the device
// each time.
void GFXPlatformContext_DX11::UnbindTessellationShaders() {
    if (GpuContext* context = Context()) {
        context->SetShader(GpuShaderStage::eHull, {});
        context->SetShader(GpuShaderStage::eDomain, {});
    }
}

// The program pointers are cleared along with the shaders; otherwise binding the same program
// again would return early and leave its stages empty.
void GFXPlatformContext_DX11::ResetPipeline() {
    UnbindAll();
    for (int32_t stage = 0; stage < 4; ++stage)
        SetShaderIfChanged(stage, {});
    mpBoundProgram = nullptr;
    mpBoundCompute = nullptr;
    mpProgram = nullptr;
    mpCompute = nullptr;
    SetRenderTargets(nullptr, 0, {});
    InvalidateRenderState();
}

// Only the lifecycle table is filled in; no members are described, here or for RenderState below.
MetaClassDescription* MetaTypeDescriptor<GFXPlatformContext_DX11::SamplerState>::Get() {
    return MetaBuildDescription<GFXPlatformContext_DX11::SamplerState>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<GFXPlatformContext_DX11::SamplerState>::kTable;
    });
}

MetaClassDescription* MetaTypeDescriptor<GFXPlatformContext_DX11::RenderState>::Get() {
    return MetaBuildDescription<GFXPlatformContext_DX11::RenderState>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<GFXPlatformContext_DX11::RenderState>::kTable;
    });
}
