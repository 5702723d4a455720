/*
 * Owns the block behind a batch of records and walks them; Next reads back the header layout that
 * the inline Append writes, so the two must change together.
 */
#include "sound/queues/MessageBuffer.h"

#include <cstring>

#include "core/memory/EngineHeap.h"

namespace SoundSystemInternal {

MessageBuffer::MessageBuffer(uint64_t capacity) {
    if (capacity == 0)
        return;
    mpData = static_cast<uint8_t*>(EngineHeap::Alloc(capacity, 16));
    // Stays 0 when the allocation fails, so Fits refuses every record.
    if (mpData != nullptr)
        mCapacity = capacity;
}

MessageBuffer::~MessageBuffer() {
    if (mpData != nullptr)
        EngineHeap::Free(mpData);
}

uint64_t MessageBuffer::PayloadLength(const uint8_t* cursor) {
    uint64_t length = 0;
    std::memcpy(&length, cursor - 8, sizeof(length));
    return length;
}

bool MessageBuffer::Next(Symbol* pOutId, const uint8_t** pCursor) const {
    uint64_t position = 0;
    // A first record with 8 payload bytes has its cursor at 16, so the next header is at 16 + 8 =
    // 24.
    if (*pCursor != nullptr)
        position = static_cast<uint64_t>(*pCursor - mpData) + PayloadLength(*pCursor);
    if (mpData == nullptr || position + kHeaderSize > mUsed)
        return false;
    uint64_t idValue = 0;
    uint64_t length = 0;
    std::memcpy(&idValue, mpData + position, sizeof(idValue));
    std::memcpy(&length, mpData + position + 8, sizeof(length));
    // Subtracting cannot go below zero after the check above, while adding a corrupt length could
    // wrap.
    if (length > mUsed - position - kHeaderSize)
        return false;
    *pOutId = Symbol(idValue);
    *pCursor = mpData + position + kHeaderSize;
    return true;
}

}  // namespace SoundSystemInternal
