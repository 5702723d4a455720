#include "resource/container/Compression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>

#include "codec/FastCodec.h"
#include "core/memory/AsyncHeap.h"
#include "core/console/ErrorMacros.h"
#include "core/memory/EngineHeap.h"
#include "core/threads/ThreadScratch.h"

namespace {

// zlib's working memory for one compression: thread scratch first, then heap blocks kept in a small
// list. zlib's frees do nothing; everything goes when the arena does.
class CodecArena {
public:
    CodecArena() : mMark(ThreadScratch::GetMark()) {}
    ~CodecArena() {
        for (int32_t i = 0; i < mHeapBlockCount; ++i) {
            if (mbFromAsyncHeap[i])
                AsyncHeap::Free(mpHeapBlocks[i]);
            else
                EngineHeap::Free(mpHeapBlocks[i]);
        }
        ThreadScratch::SetMark(mMark);
    }
    CodecArena(const CodecArena&) = delete;
    CodecArena& operator=(const CodecArena&) = delete;

    void* Alloc(uint64_t size) {
        if (void* block = ThreadScratch::Alloc(size, kAlignment))
            return block;
        if (mHeapBlockCount == kMaxHeapBlocks)
            return nullptr;
        bool fromAsyncHeap = true;
        void* block = AsyncHeap::Alloc(nullptr, size, kAlignment);
        if (!block) {
            fromAsyncHeap = false;
            block = EngineHeap::Alloc(size, kAlignment);
        }
        if (block) {
            mbFromAsyncHeap[mHeapBlockCount] = fromAsyncHeap;
            mpHeapBlocks[mHeapBlockCount++] = block;
        }
        return block;
    }

    static voidpf ZAlloc(voidpf opaque, uInt items, uInt size) {
        return static_cast<CodecArena*>(opaque)->Alloc(uint64_t(items) * size);
    }
    static void ZFree(voidpf, voidpf) {}

    void Attach(z_stream& stream) {
        stream.zalloc = &CodecArena::ZAlloc;
        stream.zfree = &CodecArena::ZFree;
        stream.opaque = this;
    }

private:
    // zlib asks for a handful of blocks per stream (state, window, hash tables, buffers).
    static constexpr int32_t kMaxHeapBlocks = 8;
    static constexpr uint32_t kAlignment = 16;

    int32_t mMark;
    int32_t mHeapBlockCount = 0;
    void* mpHeapBlocks[kMaxHeapBlocks] = {};
    bool mbFromAsyncHeap[kMaxHeapBlocks] = {};
};

constexpr int kDeflateLevel = 1;
constexpr int kRawWindowBits = -15;
constexpr int kDeflateMemoryLevel = 9;

}  // namespace

bool Deflate_Compress(const void* input, uint32_t inputSize, void* output, uint32_t* pInOutSize) {
    if (!pInOutSize || !output || (!input && inputSize > 0))
        return false;
    CodecArena arena;
    z_stream stream{};
    arena.Attach(stream);
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, kRawWindowBits, kDeflateMemoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return false;
    }
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    stream.avail_in = inputSize;
    stream.next_out = static_cast<Bytef*>(output);
    stream.avail_out = *pInOutSize;
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        deflateEnd(&stream);
        return false;
    }
    *pInOutSize = static_cast<uint32_t>(stream.total_out);
    return deflateEnd(&stream) == Z_OK;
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

bool DecompressPage(uint32_t method, const void* input, uint32_t storedSize, void* output, uint32_t plainSize) {
    KV_FAIL_COND_V_MSG(method != eCompression_Deflate && method != eCompression_FastCodec, false,
                       "Unknown compression method %u", method);
    const bool ok = method == eCompression_Deflate ? Deflate_Decompress(input, storedSize, output, plainSize)
                                                   : FastCodec_Decompress(input, storedSize, output, plainSize);
    KV_FAIL_COND_V_MSG(!ok, false, "A compressed page of %u bytes does not decompress to its %u bytes (method %u)",
                       storedSize, plainSize, method);
    return true;
}
