#pragma once
// Effect parameter buffers: a block of 32-bit words that shaders read as constants, with a CPU
// copy and the constant buffer behind it. Updates either write the constant buffer at once
// (streaming buffers), make it with its first contents, or copy into the CPU copy and queue
// the buffer in the frame's upload batch, which is flushed before drawing.
#include <cstdint>

#include "render/core/K3GFXResource.h"

struct GFXPlatformBuffer;
class K3EffectParameterBuffer;

// The buffers of a frame whose CPU copy is newer than their constant buffer.
struct ParameterUploadBatch {
    int32_t mCount = 0;
    K3EffectParameterBuffer* mpHead = nullptr;
    K3EffectParameterBuffer* mpTail = nullptr;
};

enum ParameterBufferMode : int32_t {
    eParameterBuffer_Immutable = 0,  // contents set once
    eParameterBuffer_Updated = 1,    // updated from time to time
    eParameterBuffer_Streaming = 2,  // rewritten every use
};

class K3EffectParameterBuffer : public K3GFXResource {
public:
    static constexpr uint32_t kInBatch = 1u << 0;

    K3EffectParameterBuffer() = default;
    // Releases the constant buffer and frees the CPU copy.
    ~K3EffectParameterBuffer() override;

    // Writes `length` bytes at byte `offset` (clamped to the buffer). False when the CPU copy
    // or the constant buffer cannot be made (the size is counted as a failed allocation) or a
    // direct write fails; the buffer is then unchanged.
    static bool Update(ParameterUploadBatch& batch, K3EffectParameterBuffer* buffer, const void* data, uint32_t length,
                       uint32_t offset);

    K3EffectParameterBuffer* mpBatchPrev = nullptr;
    K3EffectParameterBuffer* mpBatchNext = nullptr;
    GFXPlatformBuffer* mpPlatformBuffer = nullptr;
    uint8_t* mpCpuCopy = nullptr;
    uint32_t mFlags = 0;
    int32_t mMemoryCategory = 18;  // "Uniform Buffer"; pooled buffers 19 "Streaming Uniform"
    int32_t mUpdateMode = eParameterBuffer_Updated;
    uint32_t mSize = 0;            // 32-bit words
};

void SetParameterBufferLayout(K3EffectParameterBuffer* buffer, uint32_t words, int32_t mode);
// The writers of the shared constant blocks (SharedParameterBlocks) into a slot of
// `blockWords` words. Kind 4 reads six four-float vectors (x, y, z, w) and two 32-bit words
// and stores each vector as (z, w, x, y), then at word 24 the first word, at word 25 the
// power colours are raised by (2.2 on the high-end path, else 1.0) and at word 26 the second
// word; kind 24 copies its 16 bytes. Words at or past `blockWords` are not written (the
// shared slots hold the declared 28 and 4 words). False for any other kind.
bool WriteSharedParameterBlock(int32_t kind, const void* source, uint32_t* block, uint32_t blockWords);
// Writes every queued buffer's CPU copy whole into its constant buffer, oldest first; a failed
// write stops the flush with false, leaving it and the rest queued.
bool FlushParameterUploads(ParameterUploadBatch& batch);
