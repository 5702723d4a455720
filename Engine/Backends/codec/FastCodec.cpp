#include "codec/FastCodec.h"

#include <zstd.h>
#include <zstd_errors.h>

namespace {

// zstd level 1: the fastest of the standard levels, which matches the speed-first level the
// page writer asks of this method.
constexpr int kCompressionLevel = 1;

// One compression and one decompression context per thread, made on first use and freed when
// the thread ends: pages are small and contexts are costly to set up each time.
struct ThreadContexts {
    ZSTD_CCtx* mpCompress = nullptr;
    ZSTD_DCtx* mpDecompress = nullptr;
    ~ThreadContexts() {
        ZSTD_freeCCtx(mpCompress);
        ZSTD_freeDCtx(mpDecompress);
    }
};

thread_local ThreadContexts tContexts;

// A frame of this codec starts with its magic number, stored little-endian.
bool StartsWithFrameMagic(const void* input, uint64_t size) {
    if (size < 4)
        return false;
    const unsigned char* p = static_cast<const unsigned char*>(input);
    const uint32_t magic = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return magic == ZSTD_MAGICNUMBER;
}

}  // namespace

uint64_t FastCodec::GetCompressedBufferSizeNeeded(uint64_t plainSize) {
    return ZSTD_compressBound(static_cast<size_t>(plainSize));
}

uint64_t FastCodec::GetDecodeBufferSize(uint64_t plainSize) {
    return plainSize;
}

bool FastCodec::Compress(const void* input, uint64_t inputSize, void* output, uint64_t capacity,
                         uint64_t* pOutSize) {
    if (pOutSize)
        *pOutSize = 0;
    if (!output || !pOutSize || (!input && inputSize > 0))
        return false;
    if (!tContexts.mpCompress)
        tContexts.mpCompress = ZSTD_createCCtx();
    if (!tContexts.mpCompress)
        return false;
    const size_t written = ZSTD_compressCCtx(tContexts.mpCompress, output, static_cast<size_t>(capacity), input,
                                             static_cast<size_t>(inputSize), kCompressionLevel);
    if (ZSTD_isError(written))
        return false;
    *pOutSize = written;
    return true;
}

FastCodecStatus FastCodec::Decompress(const void* input, uint64_t storedSize, void* output,
                                      uint64_t plainSize) {
    if (!input || (!output && plainSize > 0))
        return FastCodecStatus::eBadArguments;
    // Only a real frame with a recorded size is accepted; skippable frames and foreign data
    // stop here.
    if (!StartsWithFrameMagic(input, storedSize))
        return FastCodecStatus::eNotAFrame;
    const unsigned long long contentSize = ZSTD_getFrameContentSize(input, static_cast<size_t>(storedSize));
    if (contentSize == ZSTD_CONTENTSIZE_ERROR)
        return FastCodecStatus::eNotAFrame;
    if (contentSize != ZSTD_CONTENTSIZE_UNKNOWN && contentSize != plainSize)
        return FastCodecStatus::eWrongSize;
    if (!tContexts.mpDecompress)
        tContexts.mpDecompress = ZSTD_createDCtx();
    if (!tContexts.mpDecompress)
        return FastCodecStatus::eNoMemory;
    const size_t produced = ZSTD_decompressDCtx(tContexts.mpDecompress, output, static_cast<size_t>(plainSize),
                                                input, static_cast<size_t>(storedSize));
    if (ZSTD_isError(produced)) {
        // A frame that needs more room than the page holds decodes to a larger size.
        return ZSTD_getErrorCode(produced) == ZSTD_error_dstSize_tooSmall ? FastCodecStatus::eWrongSize
                                                                         : FastCodecStatus::eCorrupt;
    }
    return produced == plainSize ? FastCodecStatus::eOk : FastCodecStatus::eWrongSize;
}

const char* FastCodec::StatusText(FastCodecStatus status) {
    switch (status) {
    case FastCodecStatus::eOk:
        return "no error";
    case FastCodecStatus::eNotAFrame:
        return "not a frame of this codec";
    case FastCodecStatus::eCorrupt:
        return "damaged frame";
    case FastCodecStatus::eWrongSize:
        return "frame decodes to the wrong size";
    case FastCodecStatus::eNoMemory:
        return "out of memory";
    case FastCodecStatus::eBadArguments:
        return "bad arguments";
    }
    return "unknown error";
}
