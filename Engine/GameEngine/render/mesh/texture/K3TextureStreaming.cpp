// K3Texture's streaming: requests from frames, reads of the payload window on job workers,
// and the copies of read regions into the GPU texture on the render thread.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/console/ConsoleBase.h"
#include "core/jobs/Job.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/AsyncHeap.h"
#include "core/time/FrameTimer.h"
#include "render/core/RenderFrame.h"
#include "render/core/RenderThread.h"
#include "render/device/SurfaceConversion.h"
#include "render/device/SurfaceFormat.h"
#include "render/mesh/texture/K3Texture.h"

namespace {

constexpr int32_t kStreamLane = 1;  // drained by the render thread before it processes a frame
// Shared by all textures. GetNumStreamableSurfaces reads it afresh on each call, so a change takes
// effect at the next request without touching any texture.
std::atomic<int32_t> sMipSkip{0};
std::atomic<uint32_t> sRenderFrameCounter{0};

// Types whose every mip is kept: environments, toon ramps and distance fields.
bool KeepsAllMips(int32_t type) {
    switch (type) {
        case 11: case 12: case 14: case 25: case 29: case 30: case 35: return true;
        default: return false;
    }
}

}  // namespace

// Reads one batch of regions of a texture's payload window into its own block.
class K3TextureReadJob final : public Job {
public:
    K3TextureReadJob(Ptr<MetaStreamStorage> storage, uint64_t offset, uint32_t size, float deadline)
        : Job(0, kDefaultLane, JobPriority{0, deadline, JobPriority::NextSequence()}),
          mpStorage(std::move(storage)), mOffset(offset), mSize(size) {}

    Job* Execute(JobWorker*) override {
        uint32_t done = 0;
        // The bytes live in the job, so whoever copies them must keep the job alive until
        // CopyReadRegions has returned.
        mBytes.resize(mSize);
        // A short read counts as a failure, since CopyReadRegions would otherwise upload regions
        // whose tail was never filled. An empty batch succeeds without touching the storage.
        const bool read = mSize == 0 || (mpStorage->Read(mOffset, mBytes.data(), mSize, MetaStreamReadSettings{}, &done) &&
                                         done == mSize);
        SetResult(read ? 0 : 2);
        // The reference goes as soon as the read is done, so a job still waiting for its
        // completion call does not hold the storage.
        mpStorage = nullptr;
        return nullptr;
    }

    const std::vector<uint8_t>& GetBytes() const { return mBytes; }

private:
    Ptr<MetaStreamStorage> mpStorage;
    uint64_t mOffset;
    uint32_t mSize;
    std::vector<uint8_t> mBytes;
};

uint32_t K3Texture::GetSurfacesPerMip() const {
    return GetFaceCount();
}

// Negative values become 0, which lets GetNumStreamableSurfaces cast the skip to unsigned without
// it turning into a huge count.
void K3Texture::SetMipSkip(int32_t skip) {
    sMipSkip.store(std::max(skip, 0));
}

int32_t K3Texture::GetMipSkip() {
    return sMipSkip.load();
}

// RequestSurfaces and OnStreamingReadDone compare this counter with mStreamingMark to hold back
// optional reads for a texture marked in the current frame.
void K3Texture::AdvanceRenderFrameCounter() {
    sRenderFrameCounter.fetch_add(1);
}

uint32_t K3Texture::GetRenderFrameCounter() {
    return sRenderFrameCounter.load();
}

// The upper bound for all streaming counts, in surfaces rather than mips. With 10 mips, 6 surfaces
// per mip and a skip of 2 it is 8 x 6 = 48. A skip of 20 is cut to 9, so one mip and thus 6
// surfaces always remain.
uint32_t K3Texture::GetNumStreamableSurfaces() const {
    uint32_t mips = mNumMipLevels;
    if (mips > 1 && !KeepsAllMips(mType))
        mips -= std::min<uint32_t>(uint32_t(GetMipSkip()), mips - 1);
    return mips * GetSurfacesPerMip();
}

// Differs from IsStreamingComplete when there is no stream or no region: pixels still waiting in
// mPendingPixelData without a resource then count as not streamed.
bool K3Texture::IsFullyStreamed() const {
    if (mpRegionStream == nullptr || mRegionHeaders.GetSize() == 0)
        return HasResource() || mPendingPixelData.empty();
    return mNumSurfacesLoaded >= GetNumStreamableSurfaces();
}

// A missing stream counts as complete, whether everything was loaded or a read failed and
// EndStreaming dropped it. The waiting loops rely on this to stop after a failure.
bool K3Texture::IsStreamingComplete() const {
    return mpRegionStream == nullptr || mNumSurfacesLoaded >= GetNumStreamableSurfaces();
}

// Required surfaces start a read whenever none is pending; requested ones beyond them are optional
// and can be put off. Returning true means that nothing failed, not that the surfaces are
// resident.
bool K3Texture::RequestSurfaces(uint32_t required, uint32_t requested, bool raisePriority) {
    const uint32_t streamable = GetNumStreamableSurfaces();
    if (mNumSurfacesLoaded >= required && mNumSurfacesLoaded >= requested)
        return true;
    // Partly resident textures keep the two counts apart; both only grow.
    mNumSurfacesRequired = std::min(std::max(mNumSurfacesRequired, required), streamable);
    // Clamping to the streamable count keeps StartStreaming from chasing mips that the skip leaves
    // out: a request for 60 with 48 streamable is stored as 48.
    mNumSurfacesRequested = std::min(std::max(mNumSurfacesRequested, requested), streamable);
    if (!HasPendingRead()) {
        // Optional surfaces wait while the mark equals the current frame counter; a later request
        // can start them once the counter has moved on.
        const bool optional = mNumSurfacesLoaded < mNumSurfacesRequested &&
                              mStreamingMark != int32_t(GetRenderFrameCounter());
        if (mNumSurfacesLoaded < mNumSurfacesRequired || optional)
            return StartStreaming();
    } else if (raisePriority && mNumSurfacesLoaded < mNumSurfacesRequired) {
        if (JobScheduler* scheduler = JobScheduler::Get())
            scheduler->RaisePriority(mpStreamingCall->GetJobs(), 1, FrameTimer::Get().GetGameTime());
    }
    return true;
}

// Here a larger lod asks for more mips. The required count rounds to nearest and the requested one
// takes the next whole mip: with 6 surfaces per mip, a lod of 2.3 requires 2 x 6 = 12 and requests
// 3 x 6 = 18. Negative lods count as 0.
bool K3Texture::RequestSurfacesForLOD(float lod) {
    const float l = std::max(lod, 0.0f);
    const uint32_t perMip = GetSurfacesPerMip();
    return RequestSurfaces(perMip * uint32_t(l + 0.5f), perMip * uint32_t(l + 1.0f), true);
}

// Passes 0 as the required count, so this call never makes a surface required and never raises the
// priority of a read under way.
bool K3Texture::RequestOptionalSurfaces(float lod) {
    const float l = std::max(lod, 0.0f);
    return RequestSurfaces(0, GetSurfacesPerMip() * uint32_t(l + 0.5f), false);
}

bool K3Texture::RequestAllSurfaces() {
    const uint32_t all = mNumMipLevels * GetSurfacesPerMip();
    return mNumSurfacesLoaded >= all || RequestSurfaces(all, all, true);
}

// Must be called with no read pending: the batch starts from mNumSurfacesLoaded and
// mBytesStreamed, which move only when a finished read is copied.
bool K3Texture::StartStreaming() {
    if (mpRegionStream == nullptr || mRegionHeaders.GetSize() == 0)
        return true;
    const uint32_t streamable = GetNumStreamableSurfaces();
    const uint32_t perMip = GetSurfacesPerMip();
    // Every streamable mip is allocated at once; the views show only the loaded ones.
    if (!HasResource() && !EnsureResource(std::max(1u, streamable / perMip)))
        return false;
    // Required surfaces come first. Only once they are all resident does a batch aim at the
    // optional ones.
    const uint32_t target = mNumSurfacesLoaded < mNumSurfacesRequired ? mNumSurfacesRequired : mNumSurfacesRequested;
    uint32_t surfaces = mNumSurfacesLoaded;
    uint64_t bytes = 0;
    const int32_t first = mRegionsRequested;
    // One region at a time while the asynchronous heap is nearly full.
    const uint64_t limit = AsyncHeap::Exists() && AsyncHeap::IsNearlyFull() ? 1u : kStreamBatchBytes;
    // The size is tested before a region is added, so the last one may take the batch past the
    // limit. With a limit of 1, the first region that has data ends the batch, so progress is made
    // even when memory is short.
    while (surfaces < target && bytes < limit) {
        if (mRegionsRequested >= mRegionHeaders.GetSize())
            return false;  // the regions do not cover the surfaces asked for
        const RegionStreamHeader& region = mRegionHeaders[mRegionsRequested++];
        surfaces += uint32_t(region.mMipCount);
        bytes += uint64_t(region.mDataSize);
    }
    if (mRegionsRequested == first)
        return true;
    float deadline = std::max(mStreamingPriority - FrameTimer::Get().GetGameTime(), 0.0f);
    // A read for optional surfaces gets a later deadline, growing with what is already loaded
    // beyond need: 8 loaded and 6 required add 3. The condition also keeps the unsigned
    // subtraction from wrapping.
    if (mNumSurfacesLoaded >= mNumSurfacesRequired)
        deadline += float(mNumSurfacesLoaded - mNumSurfacesRequired + 1);
    auto* job = new K3TextureReadJob(mpRegionStream, uint64_t(mBytesStreamed), uint32_t(bytes), deadline);
    JobScheduler* scheduler = JobScheduler::Get();
    DeferredCallQueue* queue = DeferredCallQueue::Get();
    if (scheduler == nullptr || queue == nullptr) {
        // No workers: the read is done here and its copy at once.
        job->Execute(nullptr);
        // The bytes belong to the job, so the copy has to come before the delete.
        const bool copied = job->GetResult() == 0 && CopyReadRegions(job->GetBytes().data(), job->GetBytes().size());
        delete job;
        if (!copied || mNumSurfacesLoaded >= streamable)
            EndStreaming();
        return copied;
    }
    const JobHandleBase handle = scheduler->Submit(job);
    // The texture is passed as a bare pointer, so this call must have run or been dropped before
    // the texture goes away; ReleaseData completes it for that reason.
    queue->QueueAfterJobs(mpStreamingCall, handle, &K3Texture::OnStreamingReadDone, this, kStreamLane);
    if (mpStreamingCall == nullptr) {
        scheduler->Wait(handle);
        return CopyReadRegions(job->GetBytes().data(), job->GetBytes().size());
    }
    return true;
}

// Regions lie back to back in the payload, and the buffer begins at the first one not yet loaded.
// If 4096 bytes were streamed and the batch holds regions of 1024 and 4096 bytes, the second is
// taken from offset 1024 and mBytesStreamed ends at 9216.
bool K3Texture::CopyReadRegions(const uint8_t* bytes, uint64_t size) {
    uint64_t at = 0;
    for (; mRegionsLoaded < mRegionsRequested; ++mRegionsLoaded) {
        const RegionStreamHeader& region = mRegionHeaders[mRegionsLoaded];
        // Checked before the lock, so a region that runs past the buffer is neither read nor left
        // locked.
        if (at + uint64_t(region.mDataSize) > size)
            return false;
        K3TextureLockParams params;
        params.mSurfaceFormat = mSurfaceFormat;
        params.mMipIndex = uint32_t(region.mMipIndex);
        params.mFace = uint32_t(region.mFaceIndex);
        params.mbCallerSuppliesData = 1;  // the read bytes are uploaded as they lie
        params.mbUploadOnUnlock = 1;
        K3TextureLockResult locked;
        if (!K3Texture_DX11::Lock(&locked, params))
            return false;
        const uint8_t* from = bytes + at;
        if (locked.mbMapped) {
            // A texture kept in system memory: its rows are copied into the mapped surface.
            auto* to = static_cast<uint8_t*>(locked.mpData);
            // Rounds a row up to whole bytes: 5 blocks of 4 bits are 20 bits, so 3 bytes. Taking
            // the smaller of this and the region's pitch leaves row padding out of the copy.
            const uint64_t rowBytes = (uint64_t(locked.mBitsPerBlock) * locked.mBlocksPerRow + 7) / 8;
            const uint64_t copy = std::min<uint64_t>(rowBytes, uint64_t(region.mPitch));
            // The reader checked that pitch x rows and slice pitch x depth stay within the region.
            for (uint32_t slice = 0; slice < locked.mDepth; ++slice)
                for (uint32_t row = 0; row < locked.mBlockRows; ++row)
                    std::memcpy(to + uint64_t(slice) * locked.mSlicePitch + uint64_t(row) * locked.mRowPitch,
                                from + uint64_t(slice) * uint64_t(region.mSlicePitch) +
                                    uint64_t(row) * uint64_t(region.mPitch),
                                size_t(copy));
        } else {
            // No copy is made here: the lock result points straight at the read bytes, with the
            // file's pitches, and Unlock uploads from them. The buffer must therefore outlive the
            // Unlock call.
            locked.mpData = const_cast<uint8_t*>(from);
            locked.mRowPitch = uint32_t(region.mPitch);
            locked.mSlicePitch = uint32_t(region.mSlicePitch);
        }
        K3Texture_DX11::Unlock(&locked);
        // The counters advance region by region, after the unlock. If a later region fails, they
        // still describe exactly what was copied.
        mNumSurfacesLoaded += uint32_t(region.mMipCount);
        mBytesStreamed += region.mDataSize;
        at += uint64_t(region.mDataSize);
    }
    return true;
}

// Completion of one read, run from the stream lane. It copies the bytes, then either chains the
// next batch or ends the streaming.
void K3Texture::OnStreamingReadDone(void* user) {
    auto* texture = static_cast<K3Texture*>(user);
    // Taking the call out of the member frees it for the read that StartStreaming may queue below,
    // while the local reference keeps the job and its bytes alive during the copy.
    Ptr<DeferredCall> call = std::move(texture->mpStreamingCall);
    auto* job = call != nullptr ? static_cast<K3TextureReadJob*>(call->GetJobs().GetJob(0)) : nullptr;
    if (job == nullptr || job->GetResult() != 0 ||
        !texture->CopyReadRegions(job->GetBytes().data(), job->GetBytes().size())) {
        ConsolePrintf("Texture '%s': a streaming read failed; it keeps %u surfaces\n", texture->mName.c_str(),
                      texture->mNumSurfacesLoaded);
        texture->EndStreaming();
        return;
    }
    bool started = true;
    // The same test as in RequestSurfaces, made again because the counts may have grown while the
    // read was under way.
    if (texture->mNumSurfacesLoaded < texture->mNumSurfacesRequired ||
        (texture->mNumSurfacesLoaded < texture->mNumSurfacesRequested &&
         texture->mStreamingMark != int32_t(GetRenderFrameCounter())))
        started = texture->StartStreaming();
    if (texture->mNumSurfacesLoaded >= texture->GetNumStreamableSurfaces() || !started)
        texture->EndStreaming();
}

void K3Texture::EndStreaming() {
    // Without the stream, StartStreaming returns at once and IsStreamingComplete is true, so a
    // failed texture is not read again and keeps the surfaces it has.
    mpRegionStream = nullptr;
    if (mResourceUsage == eResourceUsage_System && mNumSurfacesLoaded >= GetNumStreamableSurfaces())
        SetFlags(0x2u);  // complete in system memory
}

// Completes pending reads on the calling thread, including those chained by a completion, but
// starts none itself. FinishStreaming adds the requests for what is still missing.
void K3Texture::WaitForStreaming() {
    DeferredCallQueue* queue = DeferredCallQueue::Get();
    // Each completion may start the next read; the count of regions bounds the loop.
    for (int32_t guard = 0; mpStreamingCall != nullptr && guard <= mRegionHeaders.GetSize(); ++guard) {
        if (queue == nullptr)
            break;
        // The extra reference keeps the call alive while OnStreamingReadDone empties the member,
        // and gives the comparison below something to test against.
        Ptr<DeferredCall> call = mpStreamingCall;
        queue->CompleteNow(call, kStreamLane);
        if (mpStreamingCall == call)
            break;  // not run: nothing more to wait for here
    }
}

void K3Texture::FinishStreaming() {
    if (IsStreamingComplete() || mRegionHeaders.GetSize() == 0)
        return;
    // Other threads let the render thread finish its work first, then test again, as that work may
    // have completed the streaming.
    if (!RenderThread::IsRenderingThread())
        RenderThread::Flush();
    if (IsStreamingComplete())
        return;
    // Outstanding requests for this texture are dropped, since everything streamable is about to
    // be loaded here.
    if (mGlobalRequestCount.load() > 0)
        RenderFrame::ForgetTexture(this);
    if (RenderFrame* frame = RenderThread::GetCurrentFrame())
        frame->CancelTextureRequests(this);
    const uint32_t streamable = GetNumStreamableSurfaces();
    // Each turn starts a read if none is pending, then waits for it. A turn loads at least one
    // region in the normal case, so the region count is enough as a bound.
    for (int32_t guard = 0; !IsStreamingComplete() && guard <= mRegionHeaders.GetSize(); ++guard) {
        if (!HasPendingRead() && !RequestSurfaces(streamable, streamable, true))
            break;
        WaitForStreaming();
    }
}

void K3Texture::MarkUsed(RenderFrame& frame) {
    // When the frame does not take the request, the last used frame number is raised here instead.
    if (!frame.RequestTexture(this, 2, float(mNumMipLevels)))
        RaiseLastUsed(frame.GetFrameNumber());
}

// Does by hand what the render thread would do, hence the early return while it runs. Requests are
// processed before the lane is drained, so reads they start can be completed by the same call.
void K3Texture::UpdateAll() {
    if (RenderThread::IsRunning())
        return;
    RenderFrame::ProcessGlobalTextureRequestsNow();
    if (DeferredCallQueue* queue = DeferredCallQueue::Get())
        queue->Drain(kStreamLane);
}

// Reads the whole payload into memory in one go. A filled buffer is taken as already loaded, which
// is why a failed or short read clears it again.
bool K3Texture::LoadPendingPixels() {
    if (!mPendingPixelData.empty())
        return true;
    if (mpRegionStream == nullptr)
        return false;
    const uint64_t size = mpRegionStream->GetSize();
    // The bound keeps the size within the 32-bit count that Read is given below.
    if (size == 0 || size > (uint64_t(1) << 31))
        return false;
    mPendingPixelData.resize(size_t(size));
    uint32_t done = 0;
    if (!mpRegionStream->Read(0, mPendingPixelData.data(), uint32_t(size), MetaStreamReadSettings{}, &done) ||
        done != size) {
        mPendingPixelData.clear();
        return false;
    }
    return true;
}

// Brings the streaming to rest before the surface is touched. On the render thread the caller
// chooses between full data and merely settling pending reads; other threads always finish the
// streaming. A successful lock must be paired with UnlockSurface, because only one lock per
// texture can be held.
bool K3Texture::LockSurface(K3TextureLockResult* pResult, const K3TextureLockParams& params, bool needCompleteData) {
    *pResult = {};
    if (RenderThread::IsRenderingThread()) {
        if (needCompleteData)
            FinishStreaming();
        else
            WaitForStreaming();
    } else if (!IsStreamingComplete()) {
        FinishStreaming();
    }
    // The allocated mips are the smallest ones. With 10 levels and 8 allocated, mip 2 needs 8 and
    // passes, while mip 1 needs 9 and is refused.
    if (mbLocked || params.mMipIndex >= mNumMipLevels || mNumMipLevelsAllocated < mNumMipLevels - params.mMipIndex)
        return false;
    K3TextureLockParams own = params;
    if (own.mSurfaceFormat < 0)
        own.mSurfaceFormat = mSurfaceFormat;
    if (!K3Texture_DX11::Lock(pResult, own))
        return false;
    // Callers step through slices by this pitch, so a zero is replaced by the size of one slice:
    // 64 block rows of 256 bytes give 16384.
    if (pResult->mSlicePitch == 0)
        pResult->mSlicePitch = pResult->mBlockRows * pResult->mRowPitch;
    mbLocked = true;
    return true;
}

void K3Texture::UnlockSurface(K3TextureLockResult* pResult) {
    K3Texture_DX11::Unlock(pResult);
    mbLocked = false;
}

// Pending work is settled before any field is reset, because a completion still writes the
// counters and reads the region headers.
void K3Texture::ReleaseData() {
    if (!RenderThread::IsRenderingThread()) {
        OnDeleted();
        RenderThread::Flush();
    }
    mpRegionStream = nullptr;  // so that completing the read starts no other
    // Completed rather than just dropped, since the queued call holds a bare pointer to this
    // texture. With the stream gone, StartStreaming does nothing if the completion asks for more.
    if (DeferredCallQueue* queue = DeferredCallQueue::Get())
        queue->CompleteNowIfSet(mpStreamingCall, kStreamLane);
    mpStreamingCall = nullptr;
    ReleaseResource();
    mAuxData.clear();
    mArrayFrameNames.ClearElements();
    mPendingPixelData.clear();
    mRegionHeaders.ClearElements();
    mRegionsLoaded = mRegionsRequested = 0;
    mBytesStreamed = 0;
    mWidth = mHeight = mNumMipLevels = 0;
    mType = 0;
    mSwizzle = RenderSwizzleParams{};
    mSurfaceFormat = -1;
    mNumSurfacesLoaded = mNumSurfacesRequested = mNumSurfacesRequired = 0;
}

// Takes over the resource, the fields that describe its layout and the surface counts. Name, type,
// swizzle, sampler state and the like stay those of this texture, which ConvertFormat depends on.
void K3Texture::TakeDataFrom(K3Texture& other) {
    TakeResourceFrom(other);
    mWidth = other.mWidth;
    mHeight = other.mHeight;
    mDepth = other.mDepth;
    mArraySize = other.mArraySize;
    mNumMipLevels = other.mNumMipLevels;
    mTextureLayout = other.mTextureLayout;
    mSurfaceFormat = other.mSurfaceFormat;
    mSurfaceGamma = other.mSurfaceGamma;
    mSurfaceMultisample = other.mSurfaceMultisample;
    mResourceUsage = other.mResourceUsage;
    mNumMipLevelsAllocated = other.mNumMipLevelsAllocated;
    mNumSurfacesLoaded = other.mNumSurfacesLoaded;
    mNumSurfacesRequested = other.mNumSurfacesRequested;
    mNumSurfacesRequired = other.mNumSurfacesRequired;
    mpRegionStream = nullptr;
    mBytesStreamed = 0;
    if ((other.GetFlags() & 0x2u) != 0)
        SetFlags(0x2u);
    // Comes last, as it resets the fields read above and leaves the other texture empty.
    other.ReleaseData();
}

// Creates this texture anew and copies it surface by surface through locks. A negative format
// keeps the source's, and a mip limit of 4 on a 10-mip source copies mips 0 to 3; a limit of 0
// still gives one mip.
bool K3Texture::CopyFrom(K3Texture& source, int32_t format, uint32_t mipLimit) {
    constexpr int32_t kA8 = 16, kL8 = 17;
    const int32_t to = format < 0 ? source.mSurfaceFormat : format;
    // A8 and L8 take each other's bytes as they are: alpha becomes luminance and back.
    const bool bytesOnly = (to == kA8 && source.mSurfaceFormat == kL8) || (to == kL8 && source.mSurfaceFormat == kA8);
    // Normally the source is locked in the target format, so its lock delivers converted bytes.
    // Between formats 16 and 17 it is locked in its own format and the bytes go across unchanged.
    const int32_t readAs = bytesOnly ? source.mSurfaceFormat : to;
    if (source.IsEmpty() || !source.HasPlatformTexture() ||
        (readAs != source.mSurfaceFormat && !CanConvertSurfaceFormat(source.mSurfaceFormat, readAs))) {
        ConsolePrintf("Texture '%s' cannot be copied into format %d\n", source.mName.c_str(), to);
        return false;
    }
    K3TextureCreateDesc desc;
    desc.mLayout = source.mTextureLayout;
    desc.mUsage = source.mResourceUsage;
    desc.mGamma = source.mSurfaceGamma;
    desc.mSurfaceFormat = to;
    desc.mWidth = uint16_t(source.mWidth);
    desc.mHeight = uint16_t(source.mHeight);
    desc.mDepth = uint16_t(source.mDepth);
    desc.mArraySize = uint16_t(source.mArraySize);
    desc.mMipCount = uint16_t(std::max(1u, std::min(mipLimit, source.mNumMipLevels)));
    if (!Create(desc))
        return false;
    for (uint32_t mip = 0; mip < mNumMipLevels; ++mip) {
        for (uint32_t surface = 0; surface < GetSurfacesPerMip(); ++surface) {
            K3TextureLockParams params;
            params.mMipIndex = mip;
            params.mFace = surface;
            params.mSurfaceFormat = readAs;
            params.mbReadContents = 1;
            K3TextureLockResult from, into;
            // Asks for complete data, so the first lock finishes any streaming of the source.
            if (!source.LockSurface(&from, params, true))
                return false;
            params.mSurfaceFormat = to;
            params.mbReadContents = 0;
            params.mbUploadOnUnlock = 1;
            if (!LockSurface(&into, params, false)) {
                // The source's lock is released on this path too; otherwise its mbLocked would
                // stay set and block later locks.
                source.UnlockSurface(&from);
                return false;
            }
            // Source and target may pad their rows differently, so each steps by its own pitch and
            // the copied length is capped by both.
            const uint64_t rowBytes = (uint64_t(from.mBitsPerBlock) * from.mBlocksPerRow + 7) / 8;
            for (uint32_t slice = 0; slice < from.mDepth; ++slice)
                for (uint32_t row = 0; row < from.mBlockRows; ++row)
                    std::memcpy(static_cast<uint8_t*>(into.mpData) + uint64_t(slice) * into.mSlicePitch +
                                    uint64_t(row) * into.mRowPitch,
                                static_cast<const uint8_t*>(from.mpData) + uint64_t(slice) * from.mSlicePitch +
                                    uint64_t(row) * from.mRowPitch,
                                size_t(std::min<uint64_t>(rowBytes, std::min(from.mRowPitch, into.mRowPitch))));
            UnlockSurface(&into);
            source.UnlockSurface(&from);
        }
    }
    // Copied only once all surfaces have succeeded, so a failed copy does not take on the source's
    // name or type.
    mName = source.mName;
    mType = source.mType;
    mSwizzle = source.mSwizzle;
    mSpecularGlossExponent = source.mSpecularGlossExponent;
    mHDRLightmapScale = source.mHDRLightmapScale;
    mAlphaMode = source.mAlphaMode;
    mColorMode = source.mColorMode;
    mSamplerState = source.mSamplerState;
    return true;
}

K3Texture::K3Texture(const K3Texture& other) : K3Texture() {
    // Locking the source may finish its streaming; its contents are what gets copied.
    CopyFrom(const_cast<K3Texture&>(other), -1, other.mNumMipLevels);
}

K3Texture& K3Texture::operator=(const K3Texture& other) {
    // Without this test, assigning a texture to itself would release the very data about to be
    // copied.
    if (this != &other) {
        ReleaseData();
        CopyFrom(const_cast<K3Texture&>(other), -1, other.mNumMipLevels);
    }
    return *this;
}

// Converts into a temporary and takes its data over only on success. After a failure the texture
// keeps its format and surfaces, though the attempt may have finished its streaming.
bool K3Texture::ConvertFormat(int32_t format) {
    if (format == mSurfaceFormat)
        return true;
    K3Texture converted;
    if (!converted.CopyFrom(*this, format, mNumMipLevels))
        return false;
    TakeDataFrom(converted);
    return true;
}
