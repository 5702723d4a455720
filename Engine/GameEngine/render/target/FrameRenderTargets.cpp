/*
 * Keeps the frame's list of declared render targets and counts the uses of these and of the fixed
 * ones. An identifier below kRenderTargetConstantCount indexes mUseCounts and the fixed table; a
 * larger one is looked up in a linked list of nodes on the frame's heap. The declaring methods all
 * go through Add and then fill in what sets their kind apart. Descriptions and sizes of fixed
 * targets are worked out on request from the game view, so the fixed table must be built before
 * they are asked for.
 */
#include "render/target/FrameRenderTargets.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/memory/LinearHeap.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/device/SurfaceFormat.h"
#include "render/target/K3RenderTargetSet.h"
#include "render/texture/MipLevels.h"

FrameRenderTargets::FrameRenderTargets(LinearHeap& heap, int32_t gameViewWidth, int32_t gameViewHeight, float renderScale)
    : mHeap(heap), mGameViewWidth(gameViewWidth), mGameViewHeight(gameViewHeight), mRenderScale(renderScale) {}

// Walks the list from the head, so the cost grows with the number of declarations. Fixed
// identifiers have no node and give null, which is why callers that support them test the range
// first.
FrameRenderTargets::Node* FrameRenderTargets::Find(int32_t id) const {
    for (Node* node = mpHead; node != nullptr; node = node->mpNext)
        if (node->mID == id)
            return node;
    return nullptr;
}

// Appends a node, which keeps declaration order for ForEachDeclared. A failed allocation returns
// before mNextID moves, so identifiers stay consecutive: 46, 47 and so on.
FrameRenderTargets::Node* FrameRenderTargets::Add(const RenderTargetDescription& desc) {
    auto* node = static_cast<Node*>(mHeap.Alloc(int32_t(sizeof(Node)), alignof(Node)));
    if (node == nullptr)
        return nullptr;
    *node = Node{mpTail, nullptr, nullptr, mNextID++, desc, 0, nullptr, nullptr, nullptr, {}};
    // The chain length is computed with RGBA8 blocks whatever the target's usage is. Only the
    // node's copy changes; the caller's description keeps its 0.
    if (node->mDesc.mMipCount == 0) {
        const K3SurfaceFormatInfo info = GetSurfaceFormatInfo(eSurface_RGBA8);
        node->mDesc.mMipCount = GetMipCountForBlocks(uint32_t(info.mBlockWidth), uint32_t(info.mBlockHeight),
                                                     desc.mWidth, desc.mHeight);
    }
    if (mpTail != nullptr)
        mpTail->mpNext = node;
    else
        mpHead = node;
    mpTail = node;
    ++mCount;
    return node;
}

int32_t FrameRenderTargets::Declare(const RenderTargetDescription& desc) {
    Node* node = Add(desc);
    return node != nullptr ? node->mID : -1;
}

int32_t FrameRenderTargets::DeclareSized(uint32_t width, uint32_t height, int32_t usage, int32_t msaaType) {
    RenderTargetDescription desc;
    desc.mWidth = width;
    desc.mHeight = height;
    desc.mUsage = usage;
    desc.mMSAAType = msaaType;
    desc.mValueB = 3;  // the last field; the one before it keeps its 3
    return Declare(desc);
}

// Starts with one use, so the target counts as used even if no pass adds another. Only the counter
// is updated atomically; the list has no lock, so declarations on one registry must not overlap.
int32_t FrameRenderTargets::DeclareCounted(int32_t* counter, const RenderTargetDescription& desc) {
    Node* node = Add(desc);
    if (node == nullptr)
        return -1;
    node->mpCounter = counter;
    node->mUseCount = 1;
    if (counter != nullptr)
        std::atomic_ref<int32_t>(*counter).fetch_add(1);
    return node->mID;
}

int32_t FrameRenderTargets::DeclareForTexture(RenderFrame* frame, K3Texture* texture, const RenderTargetDescription& desc) {
    Node* node = Add(desc);
    if (node == nullptr)
        return -1;
    node->mpTexture = texture;
    node->mUseCount = 1;
    if (texture != nullptr && frame != nullptr)
        K3RenderResource::MarkUsed(texture, frame);
    return node->mID;
}

int32_t FrameRenderTargets::DeclareForTextureSource(const RenderTargetTextureSource& source,
                                                    const RenderTargetDescription& desc) {
    // Tested before Add so that a refused source takes no identifier or heap space.
    // ForEachDeclared also relies on it, as it tells source-backed nodes by a non-null mpResolve.
    if (source.mpResolve == nullptr)
        return -1;
    Node* node = Add(desc);
    if (node == nullptr)
        return -1;
    // Overrides whatever the caller's description said.
    node->mDesc.mbWithoutContents = true;
    node->mSource = source;
    node->mUseCount = 1;
    return node->mID;
}

// Unlike the counted and texture-backed kinds, this one starts with no uses and stays unused until
// AddUse is called for it.
int32_t FrameRenderTargets::DeclareWithHistory(RenderTargetHistoryRequest* request, const RenderTargetDescription& desc) {
    Node* node = Add(desc);
    if (node == nullptr)
        return -1;
    node->mpHistory = request;
    return node->mID;
}

void FrameRenderTargets::SetDebugName(int32_t id, const char* format, ...) {
    Node* node = Find(id);
    if (node == nullptr || format == nullptr)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer names are cut to 1023 characters and a terminator, so the copy below never exceeds
    // 1024 bytes. Naming a target again takes new heap space, and if that fails the earlier name
    // stays.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(mHeap.Alloc(int32_t(length), 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        node->mpDebugName = copy;
    }
}

const char* FrameRenderTargets::GetDebugName(int32_t id) const {
    const Node* node = Find(id);
    return node != nullptr ? node->mpDebugName : nullptr;
}

void FrameRenderTargets::AddUse(int32_t id) {
    if (id < 0)
        return;
    if (id < kRenderTargetConstantCount)
        ++mUseCounts[id];
    else if (Node* node = Find(id))
        ++node->mUseCount;
}

// Counts slots, not distinct targets: one identifier in two colour slots gains two uses.
void FrameRenderTargets::AddUses(const K3RenderTargetIDSet& set) {
    for (const K3RenderTargetIDEntry& entry : set.mColor)
        AddUse(entry.mID);
    AddUse(set.mDepth.mID);
}

int32_t FrameRenderTargets::GetUseCount(int32_t id) const {
    if (id < 0)
        return 0;
    if (id < kRenderTargetConstantCount)
        return mUseCounts[id];
    const Node* node = Find(id);
    return node != nullptr ? node->mUseCount : 0;
}

bool FrameRenderTargets::IsUsed(int32_t id) const {
    if (id < 0)
        return false;
    if (id < kRenderTargetConstantCount)
        return mUseCounts[id] > 0;
    const Node* node = Find(id);
    return node != nullptr && node->mUseCount > 0;
}

// For a fixed target only usage, clear values and size are filled in; the rest keep their
// defaults, such as one mip and one slice. For an unknown identifier `pOut` is left untouched.
bool FrameRenderTargets::Describe(int32_t id, RenderTargetDescription* pOut) const {
    if (id >= 0 && id < kRenderTargetConstantCount) {
        const K3RenderTargetConstantEntry* entry = GetRenderTargetEntry(id);
        *pOut = RenderTargetDescription{};
        pOut->mUsage = entry->mUsage;
        pOut->mClear = entry->mClear;
        GetRenderTargetEntrySize(entry, mGameViewWidth, mGameViewHeight, mRenderScale, 0, &pOut->mWidth, &pOut->mHeight);
        return true;
    }
    const Node* node = Find(id);
    if (node == nullptr)
        return false;
    *pOut = node->mDesc;
    return true;
}

bool FrameRenderTargets::GetSize(int32_t id, uint32_t mip, uint32_t* pWidth, uint32_t* pHeight) const {
    RenderTargetDescription desc;
    *pWidth = *pHeight = 0;
    if (!Describe(id, &desc))
        return false;
    GetMipDimensions(desc.mWidth, desc.mHeight, mip, pWidth, pHeight);
    return true;
}

// Takes the largest width and the largest height separately, so targets of 1280x720 and 640x1024
// give 1280x1024, the size of neither. Unknown identifiers add nothing, and a set without known
// targets gives 0x0.
void FrameRenderTargets::GetSetSize(const K3RenderTargetIDSet& set, uint32_t* pWidth, uint32_t* pHeight) const {
    *pWidth = *pHeight = 0;
    auto widen = [&](const K3RenderTargetIDEntry& entry) {
        uint32_t w = 0, h = 0;
        // A negative mip is read as mip 0; cast directly it would become a huge unsigned level.
        if (GetSize(entry.mID, uint32_t(std::max(0, entry.mMip)), &w, &h)) {
            *pWidth = std::max(*pWidth, w);
            *pHeight = std::max(*pHeight, h);
        }
    };
    for (const K3RenderTargetIDEntry& entry : set.mColor)
        widen(entry);
    widen(set.mDepth);
}
