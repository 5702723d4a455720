// Container streams: reading a 64 MiB payload through container streams (plain, raw deflate,
// the fast codec, deflate and enciphered) beside reading the same bytes from a memory stream,
// in whole 1 MiB requests (pages decoded straight into the caller's buffer by parallel jobs)
// and in 16 KiB requests (pages decoded once into the page cache and copied out). Then raw
// inflate of the same 64 KiB pages through the engine's decoder beside libdeflate called directly.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstring>
#include <vector>

#include "StreamServices.h"
#include "core/AsyncHeap.h"
#include "core/JobScheduler.h"
#include "core/KVAllocator.h"
#include "core/ThreadRegistry.h"
#include "resource/BlowfishCipher.h"
#include "resource/CachePageAllocator.h"
#include "resource/Compression.h"
#include "resource/DataStreamContainerCache.h"
#include "resource/DataStreamMemory.h"
#include "resource/DataStream_Container.h"

namespace {

// The inputs are costly to make, so Payload, StreamOf and Pages each build theirs on first use and
// keep it in a static for later benchmarks. StreamOf wraps the payload in one container per Kind,
// and BM_ReadStream reads that stream from start to end in chunks of the requested size. The two
// inflate benchmarks work on the same deflated pages, cut from the same payload. All of these are
// fetched before the timed loop begins.
constexpr uint64_t kPayloadSize = 64ull << 20;
// The payload is exactly 1024 of these pages, so no page is short. A 1 MiB request covers 16 pages
// and a 16 KiB request a quarter of one.
constexpr uint32_t kPageSize = 0x10000;

void EnsureServices() {
    EnsureStreamServices();
}

// Game-data-like bytes: words with numbers and a share of noise, about 3:1 under deflate.
const std::vector<uint8_t>& Payload() {
    static const std::vector<uint8_t> sPayload = [] {
        std::vector<uint8_t> bytes(kPayloadSize);
        const char* words[] = {"agent ", "scene ", "chore ", "dialog ", "walkbox ", "light ", "mesh ", "0.25 ", "1 "};
        // The seed is fixed, so every run gets the same bytes. It must not be zero, because the
        // xorshift steps below would then yield zero for ever.
        uint32_t x = 2463534242u;
        size_t i = 0;
        while (i < bytes.size()) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // The low three bits choose between one noise byte, about one step in eight, and a
            // word; the word comes from higher bits. With x = 323 the low bits are 3, and 323 >> 4
            // = 20, 20 % 9 = 2 selects "chore ".
            if ((x & 7) == 0) {
                bytes[i++] = uint8_t(x >> 8);
                continue;
            }
            // The size is tested for every character, so a word that meets the end of the payload
            // is cut off instead of written past it.
            for (const char* c = words[(x >> 4) % 9]; *c && i < bytes.size(); ++c)
                bytes[i++] = uint8_t(*c);
        }
        return bytes;
    }();
    return sPayload;
}

Ptr<DataStream> MemoryOf(const std::vector<uint8_t>& bytes) {
    Ptr<DataStream> stream = DataStreamMemory::Create(ResourceAddress(Symbol("bench"), ResourceAddress::eScheme_Memory),
                                                      DataStreamMemory::kLoadPageSize, nullptr);
    DataStreamOp op;
    // The operation's buffer pointer is not const, since Read fills the same field, so the cast is
    // needed to pass constant bytes to Write.
    op.mpBuffer = const_cast<uint8_t*>(bytes.data());
    op.mSize = bytes.size();
    stream->Write(op);
    return stream;
}

// The values serve as benchmark arguments and as indexes into the stream array, so they must stay
// contiguous from 0 with eKindCount last.
enum Kind { eRaw, ePlain, eDeflate, eFastCodec, eDeflateEnciphered, eKindCount };

// The payload as a container of `kind` in memory, made once.
Ptr<DataStream> StreamOf(Kind kind) {
    // An entry stays null when its container could not be written; the caller tests for that, and
    // a later call tries again.
    static Ptr<DataStream> sStreams[eKindCount];
    if (!sStreams[kind]) {
        EnsureServices();
        Ptr<DataStream> payload = MemoryOf(Payload());
        if (kind == eRaw) {
            sStreams[kind] = payload;
        } else {
            ContainerStreamParams params;
            params.mpDestination = DataStreamMemory::Create(ResourceAddress(), DataStreamMemory::kLoadPageSize, nullptr);
            params.mpSource = payload;
            params.mPageSize = kPageSize;
            // Every container but the plain one is compressed. The fast codec differs from deflate
            // only in its method, 1 instead of 0, and the enciphered kind is deflate with
            // mbEncipher set.
            params.mbCompress = kind != ePlain;
            params.mbEncipher = kind == eDeflateEnciphered;
            params.mMethod = kind == eFastCodec ? 1 : 0;
            // A result of 0 from Write is taken as failure.
            if (DataStream_Container::Write(params) != 0)
                sStreams[kind] = DataStream_Container::Create(params.mpDestination, 0);
        }
    }
    return sStreams[kind];
}

void BM_ReadStream(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const uint64_t chunk = uint64_t(state.range(1));
    Ptr<DataStream> stream = StreamOf(kind);
    if (!stream) {
        state.SkipWithError("container could not be made");
        return;
    }
    std::vector<uint8_t> buffer(chunk);
    uint64_t stored = 0;
    for (auto _ : state) {
        // The chunk has to divide the payload size, or the last request would reach past the end
        // and fail the test of mDone. The two sizes used give 64 and 4096 requests a pass.
        for (uint64_t offset = 0; offset < kPayloadSize; offset += chunk) {
            DataStreamOp op;
            op.mpBuffer = buffer.data();
            op.mSize = chunk;
            op.mOffset = offset;
            if (!stream->Read(op) || op.mDone != chunk) {
                state.SkipWithError("read failed");
                return;
            }
        }
        benchmark::ClobberMemory();
        stored = DataStream_Container::GetStoredBytes(stream.Get(), 0, kPayloadSize);
    }
    // After the loop the buffer still holds the last chunk read, which is compared with the
    // payload's tail, from 63 MiB on for 1 MiB chunks. The check stays out of the timing.
    if (std::memcmp(buffer.data(), Payload().data() + kPayloadSize - chunk, chunk) != 0)
        state.SkipWithError("wrong bytes");
    state.SetBytesProcessed(int64_t(state.iterations() * kPayloadSize));
    state.counters["stored_MiB"] = double(stored) / (1 << 20);
}

// Two chunk sizes by five kinds make ten runs. Real time is used because pages are decoded by jobs
// on other threads, whose work the calling thread's CPU time would not show.
void ReadArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "chunk"});
    for (int64_t chunk : {1 << 20, 16 << 10})
        for (int kind = 0; kind < eKindCount; ++kind)
            b->Args({kind, chunk});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ReadStream)->Apply(ReadArgs);

// Deflated pages of the payload (level 1, raw), made once.
struct DeflatedPages {
    std::vector<std::vector<uint8_t>> mPages;
    DeflatedPages() {
        const std::vector<uint8_t>& payload = Payload();
        for (uint64_t offset = 0; offset < kPayloadSize; offset += kPageSize) {
            std::vector<uint8_t> out(kPageSize);
            // The size passes the buffer's capacity in and the compressed length out. A page for
            // which compression fails is left out, so users must count mPages and not assume 1024.
            uint32_t size = kPageSize;
            if (Deflate_Compress(payload.data() + offset, kPageSize, out.data(), &size)) {
                out.resize(size);
                mPages.push_back(std::move(out));
            }
        }
    }
};

const DeflatedPages& Pages() {
    static const DeflatedPages sPages;
    return sPages;
}

void BM_InflateEngine(benchmark::State& state) {
    const DeflatedPages& pages = Pages();
    std::vector<uint8_t> out(kPageSize);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& page : pages.mPages) {
            if (!Deflate_Decompress(page.data(), uint32_t(page.size()), out.data(), kPageSize)) {
                state.SkipWithError("inflate failed");
                return;
            }
        }
        benchmark::ClobberMemory();
    }
    // The bytes are counted from the pages actually kept, each of which inflates to a full page.
    state.SetBytesProcessed(int64_t(state.iterations() * pages.mPages.size() * kPageSize));
    state.counters["pages"] = double(pages.mPages.size());
}
BENCHMARK(BM_InflateEngine)->Unit(benchmark::kMillisecond);

void BM_InflateLibdeflate(benchmark::State& state) {
    const DeflatedPages& pages = Pages();
    std::vector<uint8_t> out(kPageSize);
    // One decompressor serves all pages and iterations, so its allocation is not timed.
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        for (const std::vector<uint8_t>& page : pages.mPages) {
            size_t produced = 0;
            // Because a pointer for the produced size is passed, libdeflate reports success for a
            // page that comes out short too; the comparison with kPageSize catches that.
            if (libdeflate_deflate_decompress(decompressor, page.data(), page.size(), out.data(), kPageSize,
                                              &produced) != LIBDEFLATE_SUCCESS ||
                produced != kPageSize) {
                state.SkipWithError("libdeflate failed");
                // Leaving by break rather than return lets control reach the call that frees the
                // decompressor.
                break;
            }
        }
        benchmark::ClobberMemory();
    }
    libdeflate_free_decompressor(decompressor);
    state.SetBytesProcessed(int64_t(state.iterations() * pages.mPages.size() * kPageSize));
}
BENCHMARK(BM_InflateLibdeflate)->Unit(benchmark::kMillisecond);

}  // namespace
