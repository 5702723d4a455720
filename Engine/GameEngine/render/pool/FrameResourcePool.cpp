/*
 * Recycles per-frame GPU objects through one free list per kind. Each Acquire function asks
 * TakeFree for a matching node, makes one if none fits, puts it in the frame's list and then
 * queues the frame's work on it. From that point the frame's list owns the node, so a failure
 * while queueing returns false without deleting anything. ReturnFrameResources later moves the
 * nodes to the free lists, and the frame stamp on each decides when TakeFree may hand it out
 * again.
 */
#include "render/pool/FrameResourcePool.h"

#include <new>

#include "gpu/GpuFormat.h"
#include "os/sync/CriticalSection.h"
#include "render/core/RenderFrame.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/K3EffectParameterBuffer.h"

namespace {

// The lists hold base pointers that are cast back without a check, so each list may hold only
// nodes of its own kind. The virtual destructor makes a delete through PoolNode run the derived
// node's cleanup.
struct PoolNode : GFXFrameResource {
    int32_t mKind = 0;
    virtual ~PoolNode() = default;
};

struct BufferNode final : PoolNode {
    K3GFXBuffer* mpBuffer = nullptr;
    FrameBufferDesc mDesc;
    ~BufferNode() override { K3GFXResource::ModifyRefCount(mpBuffer, -1); }
};

struct ParameterNode final : PoolNode {
    K3EffectParameterBuffer* mpBuffer = nullptr;
    uint32_t mWords = 0;
    ~ParameterNode() override { K3GFXResource::ModifyRefCount(mpBuffer, -1); }
};

// The node owns its texture outright: AcquireFrameTexture takes no reference, so the destructor
// destroys it instead of lowering a count.
struct TextureNode final : PoolNode {
    K3Texture* mpTexture = nullptr;
    FrameTextureDesc mDesc;
    ~TextureNode() override { K3RenderResource::Destroy(mpTexture); }
};

// With a lock for each kind, a thread taking a buffer does not wait for one taking a texture.
struct Pools {
    CriticalSection mLocks[kGFXFrameResourceKinds]{CriticalSection(4000), CriticalSection(4000), CriticalSection(4000)};
    GFXFrameResourceList mFree[kGFXFrameResourceKinds];
};

// Read without a lock, so Create and Destroy must not run while another thread uses the pool.
// While it is null the Acquire functions still work, but make a new object each time.
Pools* spPools = nullptr;

// An explicit stride wins; otherwise the element format supplies it, and with neither the result
// is 0. A description with stride 0 and a 12-byte format thus matches one that says 12.
uint32_t EffectiveStride(const FrameBufferDesc& desc) {
    if (desc.mStride != 0 || desc.mElementFormat == 0)
        return desc.mStride;
    return GetGpuFormatInfo(GetVertexElementFormat(desc.mElementFormat)).mBlockBytes;
}

// The element count must be equal, so a larger free buffer is not used for a smaller request.
bool SameBuffer(const FrameBufferDesc& a, const FrameBufferDesc& b) {
    return a.mElementFormat == b.mElementFormat && a.mFlags == b.mFlags && a.mElementCount == b.mElementCount &&
           EffectiveStride(a) == EffectiveStride(b) && a.mbGpuWritten == b.mbGpuWritten;
}

bool SameTexture(const FrameTextureDesc& a, const FrameTextureDesc& b) {
    return a.mTag == b.mTag && a.mSurfaceFormat == b.mSurfaceFormat && a.mWidth == b.mWidth && a.mHeight == b.mHeight &&
           a.mDepth == b.mDepth;
}

// The first free node of `kind` that the GPU has finished with and `match` accepts, unlinked.
template <class Node, class Match>
Node* TakeFree(int32_t kind, uint32_t completedGpuFrame, Match match) {
    if (spPools == nullptr)
        return nullptr;
    // Held over both the search and the removal, so two threads cannot take the same node.
    CriticalSectionGuard guard(spPools->mLocks[kind]);
    GFXFrameResourceList& free = spPools->mFree[kind];
    for (GFXFrameResource* r = free.mpHead; r != nullptr; r = r->mpNext) {
        Node* node = static_cast<Node*>(r);
        // The signed difference keeps the order right when the counter wraps: last used 0xFFFFFFFE
        // with frame 1 completed gives -3, reusable, while last used 10 with 8 completed gives 2,
        // still busy. The two must be less than 2^31 frames apart.
        if (int32_t(node->mLastUsedFrame - completedGpuFrame) <= 0 && match(*node)) {
            // Unlinking during the walk is fine only because the function returns before the loop
            // would read the node's next pointer.
            free.Remove(r);
            return node;
        }
    }
    return nullptr;
}

}  // namespace

void FrameResourcePool::Create() {
    if (spPools == nullptr)
        spPools = new (std::nothrow) Pools;
}

void FrameResourcePool::Destroy() {
    if (spPools == nullptr)
        return;
    for (GFXFrameResourceList& list : spPools->mFree)
        while (GFXFrameResource* r = list.PopHead())
            delete static_cast<PoolNode*>(r);
    delete spPools;
    spPools = nullptr;
}

bool FrameResourcePool::Exists() {
    return spPools != nullptr;
}

// With stamp 50, a node last used in 47 is raised to 50 and one at 52 keeps its value. The stamps
// are written before the lists are handed over, because after that another thread may already be
// taking the nodes.
void FrameResourcePool::ReturnFrameResourcesAt(GFXFrameResourceList* frameLists, uint32_t stamp) {
    for (int32_t kind = 0; kind < kGFXFrameResourceKinds; ++kind)
        for (GFXFrameResource* r = frameLists[kind].mpHead; r != nullptr; r = r->mpNext)
            if (int32_t(r->mLastUsedFrame - stamp) < 0)
                r->mLastUsedFrame = stamp;
    ReturnFrameResources(frameLists);
}

void FrameResourcePool::ReturnFrameResources(GFXFrameResourceList* frameLists) {
    for (int32_t kind = 0; kind < kGFXFrameResourceKinds; ++kind) {
        GFXFrameResourceList& list = frameLists[kind];
        if (list.IsEmpty())
            continue;
        // With no pool to go to, the nodes are deleted here, so a frame may still return its lists
        // after Destroy.
        if (spPools == nullptr) {
            while (GFXFrameResource* r = list.PopHead())
                delete static_cast<PoolNode*>(r);
            continue;
        }
        CriticalSectionGuard guard(spPools->mLocks[kind]);
        spPools->mFree[kind].Splice(list);
    }
}

bool FrameResourcePool::AcquireFrameBuffer(RenderFrame* frame, GFXFrameResourceList* list, const FrameBufferDesc& desc,
                                           FrameBufferResult* pOut) {
    *pOut = {};
    BufferNode* node = TakeFree<BufferNode>(eFramePool_Buffer, frame->GetGPUFrame(),
                                            [&](const BufferNode& n) { return SameBuffer(n.mDesc, desc); });
    const bool made = node == nullptr;
    if (made) {
        node = new (std::nothrow) BufferNode;
        auto* buffer = node != nullptr ? new (std::nothrow) K3GFXBuffer : nullptr;
        if (buffer == nullptr) {
            delete node;
            return false;
        }
        node->mKind = eFramePool_Buffer;
        node->mDesc = desc;
        // Stores the resolved stride, which the buffer below takes over as its own.
        node->mDesc.mStride = EffectiveStride(desc);
        buffer->mUsage = desc.mbGpuWritten ? 4 : 1;
        buffer->mElementFormat = desc.mElementFormat;
        buffer->mFlags = desc.mFlags;
        buffer->mStride = node->mDesc.mStride;
        // The node's own reference, given up in its destructor.
        K3GFXResource::ModifyRefCount(buffer, 1);
        node->mpBuffer = buffer;
    }
    list[eFramePool_Buffer].Prepend(node);
    pOut->mpBuffer = node->mpBuffer;
    // The CPU fills this kind of buffer, so new and reused ones alike need staging memory for this
    // frame's elements.
    if (!desc.mbGpuWritten) {
        pOut->mpData = frame->QueueBufferRefillKeep(node->mpBuffer, desc.mElementCount);
        return pOut->mpData != nullptr;
    }
    // A GPU-written buffer gets no data. A new one is given its element count and queued on the
    // frame; a reused one already has both and only needs its last-used frame moved on.
    if (made) {
        node->mpBuffer->mElementCount = desc.mElementCount;
        return frame->QueueBufferTouch(node->mpBuffer);
    }
    node->mpBuffer->SetLastUsedFrame(frame->GetFrameNumber());
    return true;
}

bool FrameResourcePool::AcquireFrameParameterBuffer(RenderFrame* frame, GFXFrameResourceList* list, uint32_t words,
                                                    FrameParameterBufferResult* pOut) {
    *pOut = {};
    if (list == nullptr)
        return false;  // a frame without its lists has nowhere to keep the buffer
    // Matches the exact word count, so each size in use builds up its own set of buffers.
    ParameterNode* node = TakeFree<ParameterNode>(eFramePool_ParameterBuffer, frame->GetGPUFrame(),
                                                  [&](const ParameterNode& n) { return n.mWords == words; });
    if (node == nullptr) {
        node = new (std::nothrow) ParameterNode;
        auto* buffer = node != nullptr ? new (std::nothrow) K3EffectParameterBuffer : nullptr;
        if (buffer == nullptr) {
            delete node;
            return false;
        }
        node->mKind = eFramePool_ParameterBuffer;
        node->mWords = words;
        // Streaming mode makes K3EffectParameterBuffer::Update write an existing constant buffer
        // directly instead of queueing it in the upload batch.
        SetParameterBufferLayout(buffer, words, eParameterBuffer_Streaming);
        buffer->mMemoryCategory = 19;
        K3GFXResource::ModifyRefCount(buffer, 1);
        node->mpBuffer = buffer;
    }
    // Done before the upload is queued: if that fails, the node still returns to the pool with the
    // frame's list.
    list[eFramePool_ParameterBuffer].Prepend(node);
    pOut->mpBuffer = node->mpBuffer;
    pOut->mSize = words;
    pOut->mpData = frame->QueueBufferUpload(node->mpBuffer, 0, words * 4, -1);
    return pOut->mpData != nullptr;
}

bool FrameResourcePool::AcquireFrameTexture(RenderFrame* frame, GFXFrameResourceList* list, const FrameTextureDesc& desc,
                                            FrameTextureResult* pOut) {
    *pOut = {};
    TextureNode* node = TakeFree<TextureNode>(eFramePool_Texture, frame->GetGPUFrame(),
                                              [&](const TextureNode& n) { return SameTexture(n.mDesc, desc); });
    if (node == nullptr) {
        node = new (std::nothrow) TextureNode;
        auto* texture = node != nullptr ? new (std::nothrow) K3Texture : nullptr;
        if (texture == nullptr) {
            delete node;
            return false;
        }
        node->mKind = eFramePool_Texture;
        node->mDesc = desc;
        node->mpTexture = texture;
    }
    list[eFramePool_Texture].Prepend(node);
    pOut->mpTexture = node->mpTexture;
    RenderTextureLayout layout;
    // Size and format are passed on every use, since the K3Texture made above is not given them.
    // The call also fills `layout`, so the pitches can be read only after it.
    pOut->mpData = frame->QueueTextureWrite3D(&layout, node->mpTexture, desc.mWidth, desc.mHeight, desc.mDepth,
                                              desc.mSurfaceFormat, 1);
    pOut->mRowPitch = layout.mRowPitch;
    pOut->mSlicePitch = layout.mSlicePitch;
    return pOut->mpData != nullptr;
}

// Counts nodes the GPU may still be using as well, so a count above 0 does not promise that the
// next request finds one.
int32_t FrameResourcePool::GetFreeCount(int32_t kind) {
    if (spPools == nullptr || kind < 0 || kind >= kGFXFrameResourceKinds)
        return 0;
    CriticalSectionGuard guard(spPools->mLocks[kind]);
    return spPools->mFree[kind].mCount;
}
