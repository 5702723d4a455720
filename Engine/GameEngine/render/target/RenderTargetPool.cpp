/*
 * Keeps transient render targets on three lists (in use, returned, free), guarded by the render
 * thread's resource lock. Acquire takes a matching free target or creates one and puts it in use;
 * from there Release frees it at once, Return parks it until the next Recycle, and Detach leaves
 * its texture with the caller. Recycle and DestroyAll move the targets to be deleted onto a local
 * list under the lock and delete them after leaving it. The list links are members of the target,
 * so a target can be on one list at a time.
 */
#include "render/target/RenderTargetPool.h"

#include <algorithm>
#include <new>

#include "core/console/ConsoleBase.h"
#include "gpu/GpuDevice.h"
#include "os/sync/CriticalSection.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/texture/K3Texture.h"

namespace {

struct Pool {
    LinkedList<PooledRenderTarget> mFree;
    LinkedList<PooledRenderTarget> mInUse;
    LinkedList<PooledRenderTarget> mReturned;
};

// Built on the first call, so the lists exist however early the pool is used.
Pool& ThePool() {
    static Pool sPool;
    return sPool;
}

// Holds the render thread's resource lock when there is a render thread.
class ResourceLockGuard {
public:
    ResourceLockGuard() : mpLock(RenderThread::GetResourceLock(false)) {
        if (mpLock != nullptr)
            mpLock->Enter();
    }
    ~ResourceLockGuard() {
        if (mpLock != nullptr)
            mpLock->Leave();
    }
    // A copy would leave the lock a second time.
    ResourceLockGuard(const ResourceLockGuard&) = delete;
    ResourceLockGuard& operator=(const ResourceLockGuard&) = delete;

private:
    CriticalSection* mpLock;
};

// The target must be off its list already, or its neighbours would keep links to freed memory.
void DeleteTarget(PooledRenderTarget* target) {
    K3RenderResource::Destroy(target->mpTexture);
    delete target;
}

// Any count other than 2, 4, 8 or 16, such as 1, means no multisampling.
int32_t MultisampleOf(uint32_t sampleCount) {
    switch (sampleCount) {
        case 2: return eSurfaceMultisample_2x;
        case 4: return eSurfaceMultisample_4x;
        case 8: return eSurfaceMultisample_8x;
        case 16: return eSurfaceMultisample_16x;
        default: return eSurfaceMultisample_None;
    }
}

}  // namespace

RenderTargetKindFormat RenderTargetPool::GetKindFormat(int32_t kind) {
    // kDefaultUsageMask is 7, so kKeep is 4 and kPlain is 0; the kPlain | 4u of the PCF cases is 4
    // again.
    constexpr uint32_t kKeep = kDefaultUsageMask & ~3u;
    constexpr uint32_t kPlain = kKeep & ~4u;
    const bool pcf = RenderDevice::HasCapability(kPCFCapability);
    switch (kind) {
        case 2: return {10, 1, kKeep, true};
        case 3: return {2, 1, kKeep, false};
        case 4: return {2, 1, kKeep, true};
        case 5: return {34, 1, kKeep, false};
        case 6: return {37, 1, kKeep, false};
        case 7: return {38, 1, kKeep, false};
        case 8: return {39, 1, kKeep, false};
        case 9: return {40, 1, kKeep, false};
        case 10: return {33, 1, kKeep, false};
        case 11: return {32, 1, kPlain, false};
        case 12:
        case 25: return {35, 1, kPlain, false};
        case 13: return {36, 1, kKeep, false};
        case 14: return {8, 1, kKeep, false};
        case 15: return {7, 1, kKeep, false};
        case 16: return {6, 1, kKeep, false};
        case 17: return {13, 1, kPlain, false};
        // Without the PCF capability kinds 18 and 19 use the same formats as kinds 20 and 21.
        // Acquire matches by kind and not by format, so even then a free target of kind 20 does
        // not serve a request for kind 18.
        case 18: return pcf ? RenderTargetKindFormat{48, 1, kPlain | 4u, false} : RenderTargetKindFormat{50, 1, kPlain, false};
        case 19: return pcf ? RenderTargetKindFormat{49, 1, kPlain | 4u, false} : RenderTargetKindFormat{51, 1, kPlain, false};
        case 20: return {50, 1, kPlain, false};
        case 21: return {51, 1, kPlain, false};
        case 22: return {52, 1, kPlain, false};
        case 23: return {53, 1, kPlain, false};
        case 24: return {52, 2, kPlain, false};
        // Kinds without a case, such as 0, 1 and -1, get the format of kind 2 with the flag off.
        default: return {10, 1, kKeep, false};
    }
}

bool RenderTargetPool::CreateTexture(K3Texture* texture, const RenderTargetDesc& desc) {
    // An existing GPU texture is accepted as it is; its size and format are not compared with the
    // description.
    if (texture->HasGpuTexture())
        return true;
    const RenderTargetKindFormat kind = GetKindFormat(desc.mKind);
    K3TextureCreateDesc create;
    // Depth wins over array size: depth 4 with array size 6 makes a 3D texture of array size 1,
    // and depth 1 with array size 0 makes a plain 2D one of array size 1.
    create.mLayout = desc.mDepth > 1       ? eTextureLayout_3D
                     : desc.mArraySize > 1 ? eTextureLayout_2DArray
                                           : eTextureLayout_2D;
    create.mArraySize = uint16_t(desc.mDepth > 1 ? 1 : std::max(desc.mArraySize, 1u));
    create.mSurfaceFormat = kind.mFormat;
    create.mGamma = eSurfaceGamma_Linear;
    create.mMultisample = MultisampleOf(desc.mSampleCount);
    create.mUsage = eResourceUsage_RenderTarget;
    create.mCreationMode = kind.mCreationValue;
    // Sizes and counts pass through 16 bits here, so the description must keep them at 65535 or
    // below.
    create.mWidth = uint16_t(desc.mWidth);
    create.mHeight = uint16_t(desc.mHeight);
    create.mDepth = uint16_t(desc.mDepth);
    create.mMipCount = uint16_t(desc.mMipCount);
    create.mbTypedFormat = kind.mbFlag ? 1 : 0;
    create.mbUninitialised = desc.mbWithoutContents ? 1 : 0;
    return texture->Create(create);
}

void RenderTargetPool::ZeroSlices(K3Texture* texture, uint32_t slices) {
    GpuDevice* device = RenderDevice::GetDevice();
    GpuContext* context = RenderDevice::GetContext();
    if (texture == nullptr || !texture->HasGpuTexture() || device == nullptr || context == nullptr)
        return;
    const uint32_t sliceCount = texture->GetSliceCount();
    const float zero[4] = {};
    // The mask can name slices 0 to 31 only, and shifting 1u by 32 or more is undefined, hence the
    // second bound. With slices = 5 and four slices, slices 0 and 2 are zeroed.
    for (uint32_t slice = 0; slice < sliceCount && slice < 32; ++slice) {
        if ((slices & (1u << slice)) == 0)
            continue;
        for (uint32_t mip = 0; mip < texture->mNumMipLevelsAllocated; ++mip) {
            // The depth view is tried only where there is no colour view. Depth is cleared to 0.0,
            // as zeroed memory would hold, and not to the 1.0 that is the default clear depth.
            if (const GpuTargetView view = texture->GetRenderTargetView(device, mip, slice, false)) {
                context->ClearTarget(view, zero);
            } else if (const GpuDepthView depth = texture->GetDepthStencilView(device, mip, slice)) {
                context->ClearDepth(depth, eGpuClear_Depth | eGpuClear_Stencil, 0.0f, 0);
            } else {
                ConsolePrintf("Render target '%s': slice %u cannot be cleared (no target view)\n",
                              texture->mName.c_str(), slice);
                return;
            }
        }
    }
}

K3Texture* RenderTargetPool::Acquire(const RenderTargetDesc& desc, const char* name) {
    Pool& pool = ThePool();
    PooledRenderTarget* target = nullptr;
    {
        // The lock covers only the search and the removal. A target taken off the free list is on
        // no list, so no other thread can find it while it is renamed, and a new texture is
        // created without holding the lock.
        ResourceLockGuard guard;
        for (PooledRenderTarget* t = pool.mFree.mpHead; t != nullptr; t = t->mpNext) {
            const K3Texture* texture = t->mpTexture;
            // The fit must be exact; a larger free target is not taken. The clear value and
            // mbWithoutContents are not compared, and nothing here clears a reused texture.
            if (t->mKind == desc.mKind && t->mValueA == desc.mValueA && t->mValueB == desc.mValueB &&
                texture->mWidth == desc.mWidth && texture->mHeight == desc.mHeight && texture->mDepth == desc.mDepth &&
                texture->mArraySize == std::max(desc.mArraySize, 1u) &&
                texture->mNumMipLevels == desc.mMipCount && t->mSampleCount == desc.mSampleCount && t->mTrailing == 0) {
                target = t;
                pool.mFree.Remove(t);
                break;
            }
        }
    }
    if (target == nullptr) {
        target = new (std::nothrow) PooledRenderTarget;
        K3Texture* texture = target != nullptr ? new (std::nothrow) K3Texture : nullptr;
        if (texture == nullptr || !CreateTexture(texture, desc)) {
            ConsolePrintf("Render target '%s' (%ux%u, kind %d) could not be created\n", name != nullptr ? name : "",
                          desc.mWidth, desc.mHeight, desc.mKind);
            // A texture object exists here only when its creation failed; after a failed
            // allocation just the target, possibly null, is deleted.
            if (texture != nullptr)
                K3RenderResource::Destroy(texture);
            delete target;
            return nullptr;
        }
        target->mpTexture = texture;
        // Kept for the match in later Acquire calls, which read these from the target and the
        // dimensions from the texture.
        target->mKind = desc.mKind;
        target->mValueA = desc.mValueA;
        target->mValueB = desc.mValueB;
        target->mSampleCount = desc.mSampleCount;
        target->mUsageMask = GetKindFormat(desc.mKind).mUsageMask;
    }
    target->mpTexture->mName = String(name != nullptr ? name : "");
    ResourceLockGuard guard;
    pool.mInUse.Append(target);
    return target->mpTexture;
}

PooledRenderTarget* RenderTargetPool::FindInUse(const K3Texture* texture) {
    // TakeInUse calls this with the lock held, so the lock must allow the same thread to enter it
    // twice.
    ResourceLockGuard guard;
    for (PooledRenderTarget* t = ThePool().mInUse.mpHead; t != nullptr; t = t->mpNext)
        if (t->mpTexture == texture)
            return t;
    return nullptr;
}

// The in-use target holding `texture`, taken off the in-use list; null when none holds it.
// The caller holds the resource lock.
static PooledRenderTarget* TakeInUse(K3Texture* texture) {
    PooledRenderTarget* target = RenderTargetPool::FindInUse(texture);
    if (target != nullptr)
        ThePool().mInUse.Remove(target);
    return target;
}

// The texture is free at once, so a later pass of the same frame may get it from Acquire.
bool RenderTargetPool::Release(K3Texture* texture) {
    ResourceLockGuard guard;
    PooledRenderTarget* target = TakeInUse(texture);
    if (target != nullptr)
        ThePool().mFree.Append(target);
    return target != nullptr;
}

bool RenderTargetPool::Detach(K3Texture* texture) {
    ResourceLockGuard guard;
    PooledRenderTarget* target = TakeInUse(texture);
    delete target;  // the texture stays: it is the caller's now
    return target != nullptr;
}

void RenderTargetPool::Return(PooledRenderTarget* target) {
    ResourceLockGuard guard;
    Pool& pool = ThePool();
    // Only a target found on the in-use list is unlinked; one on no list is simply appended. A
    // target on the free list must not be passed, since appending would overwrite the links that
    // list relies on.
    for (PooledRenderTarget* t = pool.mInUse.mpHead; t != nullptr; t = t->mpNext)
        if (t == target) {
            pool.mInUse.Remove(t);
            break;
        }
    pool.mReturned.Append(target);
}

bool RenderTargetPool::Recycle(uint32_t gpuFrame) {
    Pool& pool = ThePool();
    LinkedList<PooledRenderTarget> old;
    {
        ResourceLockGuard guard;
        // Joined before the age test, so a returned target that is old enough can go in this same
        // call.
        pool.mFree.Splice(pool.mReturned);
        PooledRenderTarget* t = pool.mFree.mpHead;
        while (t != nullptr) {
            // Read first, because moving t to the other list rewrites its links.
            PooledRenderTarget* next = t->mpNext;
            const uint32_t used = t->mpTexture->GetGpuFrame();
            // The signed difference survives wrap-around: with used = 0xFFFFFFFA, gpuFrame 3 gives
            // 9 and keeps the target, while 4 gives 10 and lets it go. A texture used later than
            // gpuFrame gives a negative age and stays.
            if (int32_t(gpuFrame - used) >= 10 && !t->mpTexture->IsInUseByGpu()) {
                pool.mFree.Remove(t);
                old.Append(t);
            }
            t = next;
        }
    }
    while (PooledRenderTarget* t = old.PopHead())
        DeleteTarget(t);
    return true;
}

void RenderTargetPool::DestroyAll() {
    Pool& pool = ThePool();
    LinkedList<PooledRenderTarget> all;
    {
        // Targets in use go too, so textures from Acquire must not be touched afterwards; detached
        // ones are on no list and survive.
        ResourceLockGuard guard;
        all.Splice(pool.mInUse);
        all.Splice(pool.mFree);
        all.Splice(pool.mReturned);
    }
    while (PooledRenderTarget* t = all.PopHead())
        DeleteTarget(t);
}

void RenderTargetPool::List() {
    ResourceLockGuard guard;
    for (PooledRenderTarget* t = ThePool().mFree.mpHead; t != nullptr; t = t->mpNext)
        ConsolePrintf("Render Target %s (%dx%d)\n", t->mpTexture->mName.c_str(), int32_t(t->mpTexture->mWidth),
                      int32_t(t->mpTexture->mHeight));
}

// The counts are snapshots that may change once the lock is left. A target that Acquire is still
// creating is in none of the three.
int32_t RenderTargetPool::GetFreeCount() {
    ResourceLockGuard guard;
    return ThePool().mFree.mCount;
}

int32_t RenderTargetPool::GetInUseCount() {
    ResourceLockGuard guard;
    return ThePool().mInUse.mCount;
}

int32_t RenderTargetPool::GetReturnedCount() {
    ResourceLockGuard guard;
    return ThePool().mReturned.mCount;
}
