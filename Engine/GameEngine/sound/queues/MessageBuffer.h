#pragma once
// One batch of sound messages: records of {uint64 id, uint64 length, payload} packed one after
// the other in a block taken once from the engine heap. The id is the Symbol of the message's
// name; payloads hold plain values and pointers in host byte order. Nothing is allocated per
// message, and a buffer is only ever touched by one thread at a time (see MessageQueue).
#include <cstdint>
#include <cstring>

#include "core/text/Symbol.h"

namespace SoundSystemInternal {

class MessageBuffer {
public:
    // Bytes of a record's header (id and length).
    static constexpr uint64_t kHeaderSize = 16;

    // A buffer of `capacity` bytes; 0 gives a buffer with no block that takes nothing.
    explicit MessageBuffer(uint64_t capacity = 0);
    ~MessageBuffer();
    MessageBuffer(const MessageBuffer&) = delete;
    MessageBuffer& operator=(const MessageBuffer&) = delete;

    // Appends one record. False, with nothing written, when capacity < used + length + 16 or
    // the payload pointer is null with a length above 0.
    // Inline: the frame's update appends a record for each changed value, most of a few bytes.
    bool Append(const Symbol& id, const void* payload, uint64_t length) {
        if (!Fits(length) || (payload == nullptr && length > 0))
            return false;
        const uint64_t idValue = id.GetCRC();
        std::memcpy(mpData + mUsed, &idValue, sizeof(idValue));
        std::memcpy(mpData + mUsed + 8, &length, sizeof(length));
        mUsed += kHeaderSize;
        if (length > 0)
            std::memcpy(mpData + mUsed, payload, length);
        mUsed += length;
        return true;
    }
    // Appends a record without payload.
    bool AppendEmpty(const Symbol& id) { return Append(id, nullptr, 0); }
    // Whether a record with `length` payload bytes would fit now.
    bool Fits(uint64_t length) const { return mCapacity >= mUsed + length + kHeaderSize && length <= mCapacity; }

    void Clear() { mUsed = 0; }
    bool IsEmpty() const { return mUsed == 0; }
    uint64_t GetCapacity() const { return mCapacity; }
    uint64_t GetUsed() const { return mUsed; }
    const uint8_t* GetData() const { return mpData; }

    // Walks the records: with *pCursor null, finds the first record, else the one after the
    // record whose payload *pCursor points to. True with the id in *pOutId and *pCursor set to
    // the record's payload; false at the end. A record whose stated length runs past the used
    // bytes ends the walk.
    bool Next(Symbol* pOutId, const uint8_t** pCursor) const;
    // The payload length of the record whose payload `cursor` points to (from Next).
    static uint64_t PayloadLength(const uint8_t* cursor);

private:
    uint8_t* mpData = nullptr;
    uint64_t mCapacity = 0;
    uint64_t mUsed = 0;
};

}  // namespace SoundSystemInternal
