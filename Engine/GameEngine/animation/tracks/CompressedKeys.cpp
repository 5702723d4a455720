/*
 * Finds memory for a track's arrays, and checks a stored key count against the stream before any
 * array is taken.
 */
#include "animation/tracks/CompressedKeys.h"

#include "core/console/ErrorMacros.h"

namespace compressed_track {

uint8_t* TakeBytes(AnimationValueSerializeContext& context, int32_t bytes, uint16_t ownBit, uint16_t& storage) {
    if (uint8_t* piece = context.Allocate(bytes))
        return piece;
    // Zero bytes still asks for 4, so a null result means the heap failed. Only this path sets
    // ownBit, which ReleaseKeys tests before freeing.
    auto* block = static_cast<uint8_t*>(EngineHeap::Alloc(static_cast<uint64_t>(bytes > 0 ? bytes : 4), kValueAlignment));
    if (block != nullptr)
        storage |= ownBit;
    return block;
}

bool KeyCountFits(MetaStream& stream, uint32_t count) {
    // For 10 keys this is 50 + 3 = 53 bytes.
    const uint64_t least = static_cast<uint64_t>(count) * 5 + static_cast<uint64_t>(TangentBytes(static_cast<int32_t>(count)));
    KV_FAIL_COND_V_MSG(least > stream.GetBytesLeft(), false,
                       "Compressed keys: %u keys do not fit in the %llu bytes left of the stream\n", count,
                       static_cast<unsigned long long>(stream.GetBytesLeft()));
    return true;
}

}  // namespace compressed_track
