/*
 * Carries shader constants from the caller to the constant buffer, either directly or through a
 * CPU copy. Update picks the route from the buffer's mode and the platform's abilities, and queues
 * a buffer whose CPU copy has moved ahead. The batch is a linked list running through the buffers
 * themselves, so a buffer can be in only one batch at a time; kInBatch records that.
 * FlushParameterUploads empties the batch from the head.
 */
#include "render/pool/K3EffectParameterBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/threads/ThreadScratch.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"

namespace {

bool HasBufferRanges() {
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    return context != nullptr && context->IsPlatformCapable(1);
}

// Does not check for membership; the caller must test kInBatch first, or the links of a queued
// buffer would be overwritten.
void AppendToBatch(ParameterUploadBatch& batch, K3EffectParameterBuffer* buffer) {
    buffer->mFlags |= K3EffectParameterBuffer::kInBatch;
    buffer->mpBatchNext = nullptr;
    buffer->mpBatchPrev = batch.mpTail;
    if (batch.mpTail != nullptr)
        batch.mpTail->mpBatchNext = buffer;
    else
        batch.mpHead = buffer;
    batch.mpTail = buffer;
    ++batch.mCount;
}

// The batch must not be empty. Clearing the flag lets a later Update queue the buffer again.
void PopBatchHead(ParameterUploadBatch& batch) {
    K3EffectParameterBuffer* buffer = batch.mpHead;
    batch.mpHead = buffer->mpBatchNext;
    if (batch.mpHead != nullptr)
        batch.mpHead->mpBatchPrev = nullptr;
    else
        batch.mpTail = nullptr;
    buffer->mpBatchPrev = buffer->mpBatchNext = nullptr;
    buffer->mFlags &= ~K3EffectParameterBuffer::kInBatch;
    --batch.mCount;
}

}  // namespace

// Does not unlink the buffer from a batch, so it must have left its batch before it is destroyed.
K3EffectParameterBuffer::~K3EffectParameterBuffer() {
    ReleasePlatformBuffer(mpPlatformBuffer);
    std::free(mpCpuCopy);
}

// Only records the values. An existing CPU copy is not resized, so set the layout before the first
// Update.
void SetParameterBufferLayout(K3EffectParameterBuffer* buffer, uint32_t words, int32_t mode) {
    buffer->mSize = words;
    buffer->mUpdateMode = mode;
}

bool K3EffectParameterBuffer::Update(ParameterUploadBatch& batch, K3EffectParameterBuffer* buffer, const void* data,
                                     uint32_t length, uint32_t offset) {
    const uint32_t bytes = buffer->mSize * 4;
    const bool ranges = HasBufferRanges();
    const bool keepCopy = !ranges || buffer->mUpdateMode == eParameterBuffer_Updated;
    if (keepCopy && buffer->mpCpuCopy == nullptr) {
        // aligned_alloc needs a size that is a multiple of the alignment: 5 words are 20 bytes and
        // become 32, and an empty buffer still gets 16.
        buffer->mpCpuCopy = static_cast<uint8_t*>(std::aligned_alloc(16, std::max(16u, (bytes + 15) & ~15u)));
        if (buffer->mpCpuCopy == nullptr) {
            ThreadScratch::AddFailedAllocBytes(bytes);
            return false;
        }
        // Zeroed so that a first write covering only part of the buffer leaves the rest defined.
        std::memset(buffer->mpCpuCopy, 0, bytes);
    }
    // The offset is clamped first so that `bytes - offset` cannot wrap. For 112 bytes, offset 96
    // with length 32 writes 16 bytes, and offset 200 writes none.
    offset = std::min(offset, bytes);
    length = std::min(length, bytes - offset);
    const bool copied = buffer->mpCpuCopy != nullptr && length > 0;
    if (copied)
        std::memcpy(buffer->mpCpuCopy + offset, data, length);
    if (!ranges)
        return true;  // the context uploads the CPU copy when the buffer is bound
    bool initial = false;
    if (buffer->mpPlatformBuffer != nullptr && buffer->mUpdateMode != eParameterBuffer_Immutable) {
        if (buffer->mUpdateMode == eParameterBuffer_Streaming && length > 0)
            return UpdatePlatformBuffer(buffer->mpPlatformBuffer, data, length, offset);
    } else {
        initial = offset == 0 && length == bytes;
        GFXPlatformBufferDesc desc;
        desc.mMemoryCategory = buffer->mMemoryCategory;
        desc.mUsage = buffer->mUpdateMode == eParameterBuffer_Immutable ? 0 : 2;
        desc.mFlags = eGFXBuffer_Uniform;
        desc.mSize = bytes;
        desc.mpInitialData = initial ? data : buffer->mpCpuCopy;
        GFXPlatformBuffer* made = CreatePlatformBuffer(desc);
        if (made == nullptr)
            return false;
        // The old buffer is released only once its replacement exists, so a failed creation leaves
        // it in place.
        ReleasePlatformBuffer(buffer->mpPlatformBuffer);
        buffer->mpPlatformBuffer = made;
    }
    // A buffer just created from the full data is already up to date, and one already queued will
    // send its newest copy anyway.
    if (copied && !initial && (buffer->mFlags & kInBatch) == 0)
        AppendToBatch(batch, buffer);
    return true;
}

bool WriteSharedParameterBlock(int32_t kind, const void* source, uint32_t* block, uint32_t blockWords) {
    if (source == nullptr || block == nullptr)
        return false;
    const auto* in = static_cast<const uint32_t*>(source);
    // Drops words past the end of the block, so a smaller slot gets a shortened block and no
    // overrun.
    auto put = [&](uint32_t word, uint32_t value) {
        if (word < blockWords)
            block[word] = value;
    };
    if (kind == 24) {
        for (uint32_t word = 0; word < 4; ++word)
            put(word, in[word]);
        return true;
    }
    if (kind != 4)
        return false;
    for (uint32_t vector = 0; vector < 6; ++vector) {
        const uint32_t* xyzw = in + vector * 4;
        const uint32_t zwxy[4] = {xyzw[2], xyzw[3], xyzw[0], xyzw[1]};
        for (uint32_t k = 0; k < 4; ++k)
            put(vector * 4 + k, zwxy[k]);
    }
    const float gamma = RenderDevice::SupportsHighEndPath() ? 2.2f : 1.0f;
    uint32_t gammaWord;
    // Copies the float's bits unchanged: 2.2f is stored as 0x400CCCCD, not converted to the
    // integer 2.
    std::memcpy(&gammaWord, &gamma, sizeof(gammaWord));
    put(24, in[24]);
    put(25, gammaWord);
    put(26, in[25]);
    return true;
}

bool FlushParameterUploads(ParameterUploadBatch& batch) {
    while (K3EffectParameterBuffer* buffer = batch.mpHead) {
        // Sends the whole copy, so several Updates since the last flush cost one write. A buffer
        // lacking either side is simply dropped from the batch.
        if (buffer->mpPlatformBuffer != nullptr && buffer->mpCpuCopy != nullptr &&
            !UpdatePlatformBuffer(buffer->mpPlatformBuffer, buffer->mpCpuCopy, buffer->mSize * 4, 0))
            return false;
        // Comes after the write, so a failed buffer stays at the head and the next flush starts
        // with it.
        PopBatchHead(batch);
    }
    return true;
}
