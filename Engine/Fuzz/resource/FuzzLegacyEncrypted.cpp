// The legacy enciphered stream: each variant's block rules over any bytes, read whole and
// across block boundaries.
#include "FuzzSupport.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/legacy/DataStreamLegacyEncrypted.h"

// Reads the input's tail through DataStreamLegacyEncrypted at four offsets, with a variant of 1 to
// 3 and a base of 0 to 255 taken from the first two bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    if (size < 2)
        return 0;
    const int32_t variant = 1 + data[0] % 3;
    const uint64_t base = data[1];
    Ptr<DataStream> source = FuzzMemoryStream(data + 2, size - 2);
    Ptr<DataStream> stream(
        new DataStreamLegacyEncrypted(source, source->GetAddress(), Ptr<BlowfishCipher>(), variant, base));
    std::vector<uint8_t> buffer(size + 16);
    for (uint64_t offset : {uint64_t{0}, base, base + 7, uint64_t{size / 2}}) {
        DataStreamOp op;
        op.mpBuffer = buffer.data();
        // Reaches past the source's end but never past the buffer. With size 10 and offset 262 the
        // subtraction would wrap, so one byte is requested.
        op.mSize = size + 16 > offset ? size + 16 - offset : 1;
        op.mOffset = offset;
        stream->Read(op);
    }
    return 0;
}
