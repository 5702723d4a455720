/*
 * Reads the length-prefixed byte streams that compressed keys are decoded from, and hands out the
 * serial numbers that tell one attached set of streams from another.
 */
#include "animation/compressed/CompressedKeys.h"

#include <atomic>

#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/MetaStream.h"

const uint8_t* ReadCompressedStream(AnimationValueSerializeContext& context, uint32_t& outSize) {
    if (context.mpStream == nullptr) {
        ConsolePrintf("Compressed keys: read without a stream\n");
        return nullptr;
    }
    if (context.mpStream->IsWriting()) {
        ConsolePrintf("Compressed keys are read-only: they are not written\n");
        return nullptr;
    }
    uint8_t shortSize = 0;
    uint16_t longSize = 0;
    bool ok = context.mpStream->SerializeUInt8(&shortSize);
    if (ok && shortSize == 255)
        ok = context.mpStream->SerializeUInt16(&longSize);
    // A first byte of 200 means 200 bytes; a first byte of 255 followed by 300 means 300 bytes.
    outSize = shortSize == 255 ? longSize : shortSize;
    uint8_t* pBytes = ok ? context.Allocate(static_cast<int32_t>(outSize)) : nullptr;
    if (pBytes == nullptr || !context.mpStream->SerializeBytes(pBytes, outSize)) {
        ConsolePrintf("Compressed keys: a key stream of %u bytes is cut short or does not fit "
                      "the animation's key data\n",
                      outSize);
        return nullptr;
    }
    return pBytes;
}

uint32_t NextCompressedKeysSerial() {
    static std::atomic<uint32_t> sSerial{0};
    uint32_t serial = sSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    // Zero is passed over when the counter wraps, because it is the mSerial of keys that have had
    // nothing attached.
    while (serial == 0)
        serial = sSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    return serial;
}
