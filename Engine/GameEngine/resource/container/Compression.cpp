#include "resource/container/Compression.h"

#include <libdeflate.h>

#include <memory>

#include "codec/FastCodec.h"
#include "core/console/ErrorMacros.h"

namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// Pages are deflated with libdeflate at its fastest level: plain raw deflate that every inflater
// reads, written about three times as fast as zlib's level 1 (a bundle save's text pages) and
// no larger. Each thread keeps one compressor, made on first use: its tables are all the
// working memory it needs, so compressing a page allocates nothing.
constexpr int kDeflateLevel = 1;

libdeflate_compressor* ThreadCompressor() {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(kDeflateLevel));
    return compressor.get();
}

}  // namespace

bool Deflate_Compress(const void* input, uint32_t inputSize, void* output, uint32_t* pInOutSize) {
    if (!pInOutSize || !output || (!input && inputSize > 0))
        return false;
    libdeflate_compressor* compressor = ThreadCompressor();
    if (!compressor)
        return false;
    // 0 means the stream did not fit in the output buffer.
    const size_t packed = libdeflate_deflate_compress(compressor, input, inputSize, output, *pInOutSize);
    if (packed == 0)
        return false;
    *pInOutSize = static_cast<uint32_t>(packed);
    return true;
}

namespace {

struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// Each thread keeps one libdeflate decompressor (a few KiB, no history between calls): pages
// are inflated whole, so there is no stream state to carry.
libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

}  // namespace

bool Deflate_Decompress(const void* input, uint32_t storedSize, void* output, uint32_t plainSize) {
    if (!input || (!output && plainSize > 0))
        return false;
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    if (!decompressor)
        return false;
    // Without an actual-size pointer libdeflate succeeds only when the data decodes to exactly
    // plainSize bytes.
    return libdeflate_deflate_decompress(decompressor, input, storedSize, output, plainSize, nullptr) ==
           LIBDEFLATE_SUCCESS;
}

uint32_t FastCodec_GetCompressedBufferSizeNeeded(uint32_t inputSize) {
    const uint64_t needed = FastCodec::GetCompressedBufferSizeNeeded(inputSize);
    return needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(needed);
}

bool FastCodec_Compress(const void* input, uint32_t inputSize, void* output, uint32_t* pInOutSize) {
    if (!pInOutSize)
        return false;
    uint64_t size = 0;
    const bool ok = FastCodec::Compress(input, inputSize, output, *pInOutSize, &size);
    *pInOutSize = static_cast<uint32_t>(size);
    return ok;
}

bool FastCodec_Decompress(const void* input, uint32_t storedSize, void* output, uint32_t plainSize) {
    const FastCodecStatus status = FastCodec::Decompress(input, storedSize, output, plainSize);
    KV_FAIL_COND_V_MSG(status != FastCodecStatus::eOk, false,
                       "Fast-codec page of %u bytes cannot be read by this build: %s", storedSize,
                       FastCodec::StatusText(status));
    return true;
}

bool DecodePage(uint32_t method, const void* input, uint32_t storedSize, void* output, uint32_t plainSize) {
    if (method == eCompression_Deflate)
        return Deflate_Decompress(input, storedSize, output, plainSize);
    return method == eCompression_FastCodec && FastCodec_Decompress(input, storedSize, output, plainSize);
}

bool DecompressPage(uint32_t method, const void* input, uint32_t storedSize, void* output, uint32_t plainSize) {
    KV_FAIL_COND_V_MSG(method != eCompression_Deflate && method != eCompression_FastCodec, false,
                       "Unknown compression method %u", method);
    KV_FAIL_COND_V_MSG(!DecodePage(method, input, storedSize, output, plainSize), false, "%s",
                       UndecodablePageText(storedSize, plainSize, method).c_str());
    return true;
}

String UndecodablePageText(uint32_t storedSize, uint32_t plainSize, uint32_t method) {
    return String::Format("A compressed page of %u bytes does not decompress to its %u bytes (method %u)", storedSize,
                          plainSize, method);
}
