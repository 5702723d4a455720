#pragma once
// The fast page codec (compression method 1). Backed by zstd: pages this engine writes with
// method 1 are zstd frames and read back; data in any other format (such as the output of the
// codec that content made elsewhere was written with) is refused with a reason, never decoded
// into garbage.
#include <cstdint>

enum class FastCodecStatus : int32_t {
    eOk = 0,
    eNotAFrame,      // the bytes are not a frame of this codec
    eCorrupt,        // a frame that fails to decode
    eWrongSize,      // a frame that decodes to another size than expected
    eNoMemory,       // the codec could not get its working memory
    eBadArguments,   // null buffers or sizes the codec cannot take
};

class FastCodec {
public:
    // Bytes of output room that Compress needs for `plainSize` input bytes in the worst case.
    static uint64_t GetCompressedBufferSizeNeeded(uint64_t plainSize);
    // Bytes of output room that Decompress needs to produce `plainSize` bytes.
    static uint64_t GetDecodeBufferSize(uint64_t plainSize);

    // Compresses `inputSize` bytes into `output` (room for `capacity` bytes) and stores the
    // compressed length in *pOutSize. False when the output does not fit or the codec fails;
    // *pOutSize is then 0.
    static bool Compress(const void* input, uint64_t inputSize, void* output, uint64_t capacity,
                         uint64_t* pOutSize);

    // Decodes one frame of `storedSize` bytes into `output`, which must come to exactly
    // `plainSize` bytes. Anything else is a failure status; the output may then hold
    // partial data.
    static FastCodecStatus Decompress(const void* input, uint64_t storedSize, void* output,
                                      uint64_t plainSize);

    // A short English text for a status ("not a frame of this codec", ...).
    static const char* StatusText(FastCodecStatus status);
};
