// Container streams: reading a 64 MiB payload through container streams (plain, raw deflate,
// zstd (the fast codec), deflate and enciphered, deflate from a file) beside the peers that decode the same pages
// with libdeflate or libzstd on the same number of plain threads:
//   - 1 MiB requests from one reader, the scheduler with 1, 2, 4 or 8 groups (one page job
//     per group at a time): whole pages decoded straight into the caller's buffer in
//     parallel. Peer: the threads decode all pages, each taking the next one, into a buffer
//     of each thread's own; a second peer decodes them into one shared 1 MiB buffer, as the
//     pages of a request reach its caller.
//   - 16 KiB requests from 1, 2, 4 or 8 readers, each reading its own slice, with as many
//     groups: each page decoded once into the page cache and copied out. Peer: each thread
//     decodes the pages of its slice and copies them out in 16 KiB pieces.
//   - The fixed cost of a request: one-page requests timed beside decoding the same page on
//     the calling thread.
// Then raw inflate of the same pages through the engine's decoder beside libdeflate.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zstd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "StreamServices.h"
#include "core/jobs/JobScheduler.h"
#include "resource/container/Compression.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/container/DataStream_Container.h"

namespace {

constexpr uint64_t kPayloadSize = 64ull << 20;
constexpr uint32_t kPageSize = 0x10000;
constexpr uint32_t kPageCount = uint32_t(kPayloadSize / kPageSize);
constexpr int64_t kLargeChunk = 1 << 20;
constexpr int64_t kSmallChunk = 16 << 10;

// The scheduler with `groups` groups, made anew when the count changes.
void UseSchedulerGroups(int32_t groups) {
    EnsureStreamServices();
    if (JobScheduler* scheduler = JobScheduler::Get(); scheduler && scheduler->GetGroupCount() == groups)
        return;
    JobScheduler::Shutdown();
    JobScheduler::Initialize(groups);
}

// Game-data-like bytes: words with numbers and a share of noise, about 3:1 under deflate.
const std::vector<uint8_t>& Payload() {
    static const std::vector<uint8_t> sPayload = [] {
        std::vector<uint8_t> bytes(kPayloadSize);
        const char* words[] = {"agent ", "scene ", "chore ", "dialog ", "walkbox ", "light ", "mesh ", "0.25 ", "1 "};
        uint32_t x = 2463534242u;
        size_t i = 0;
        while (i < bytes.size()) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            if ((x & 7) == 0) {
                bytes[i++] = uint8_t(x >> 8);
                continue;
            }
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
    op.mpBuffer = const_cast<uint8_t*>(bytes.data());
    op.mSize = bytes.size();
    stream->Write(op);
    return stream;
}

// eDeflateFile: the deflate container read from a file (pages fetched by read jobs).
enum Kind { eRaw, ePlain, eDeflate, eZstd, eDeflateEnciphered, eDeflateFile, eKindCount };

// `stream`'s bytes in a temporary file, opened for reading; the file's name is gone at once.
Ptr<DataStream> FileCopyOf(const Ptr<DataStream>& stream) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("playhost_bench_streams_" + std::to_string(::getpid()) + ".bin"))
                                 .string();
    Ptr<DataStream> file = DataStreamFile::Open(path.c_str(), ePlatformFile_Read | ePlatformFile_Write,
                                                ePlatformFile_CreateAlways);
    if (!file || stream->CopyTo(file, 0, 0, 0) != stream->GetSize())
        file = Ptr<DataStream>();
    file = file ? DataStreamFile::Open(path.c_str(), ePlatformFile_Read, ePlatformFile_OpenExisting) : file;
    std::filesystem::remove(path);
    return file;
}

// The payload as a container of `kind` in memory, made once.
Ptr<DataStream> StreamOf(Kind kind) {
    static Ptr<DataStream> sStreams[eKindCount];
    if (!sStreams[kind]) {
        EnsureStreamServices();
        Ptr<DataStream> payload = MemoryOf(Payload());
        if (kind == eRaw) {
            sStreams[kind] = payload;
        } else {
            ContainerStreamParams params;
            params.mpDestination = DataStreamMemory::Create(ResourceAddress(), DataStreamMemory::kLoadPageSize, nullptr);
            params.mpSource = payload;
            params.mPageSize = kPageSize;
            params.mbCompress = kind != ePlain;
            params.mbEncipher = kind == eDeflateEnciphered;
            params.mMethod = kind == eZstd ? 1 : 0;
            Ptr<DataStream> source = DataStream_Container::Write(params) != 0 ? params.mpDestination : Ptr<DataStream>();
            if (source && kind == eDeflateFile)
                source = FileCopyOf(source);
            if (source)
                sStreams[kind] = DataStream_Container::Create(source, 0);
        }
    }
    return sStreams[kind];
}

// Reads [begin, end) of the stream in `chunk` requests into `buffer`; false on a failed read.
bool ReadRange(DataStream& stream, uint64_t begin, uint64_t end, uint64_t chunk, uint8_t* buffer) {
    for (uint64_t offset = begin; offset < end; offset += chunk) {
        DataStreamOp op;
        op.mpBuffer = buffer;
        op.mSize = chunk;
        op.mOffset = offset;
        if (!stream.Read(op) || op.mDone != chunk)
            return false;
    }
    return true;
}

// Plain threads for the peers (and the readers of the 16 KiB rows), started once per row:
// Run calls body(index) on `count` threads, the calling one among them, and returns when all
// have finished.
class ThreadGang {
public:
    explicit ThreadGang(int32_t count) : mStart(count), mDone(count) {
        for (int32_t i = 1; i < count; ++i)
            mThreads.emplace_back([this, i] { Serve(i); });
    }
    ~ThreadGang() {
        mbStop = true;
        mStart.arrive_and_wait();
        for (std::thread& thread : mThreads)
            thread.join();
    }

    void Run(const std::function<void(int32_t)>& body) {
        mpBody = &body;
        mStart.arrive_and_wait();
        body(0);
        mDone.arrive_and_wait();
    }

private:
    void Serve(int32_t index) {
        for (;;) {
            mStart.arrive_and_wait();
            if (mbStop)
                return;
            (*mpBody)(index);
            mDone.arrive_and_wait();
        }
    }

    std::barrier<> mStart;
    std::barrier<> mDone;
    std::vector<std::thread> mThreads;
    const std::function<void(int32_t)>* mpBody = nullptr;
    std::atomic<bool> mbStop{false};
};

void BM_ReadStream(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const uint64_t chunk = uint64_t(state.range(1));
    const int32_t threads = int32_t(state.range(2));
    UseSchedulerGroups(threads);
    Ptr<DataStream> stream = StreamOf(kind);
    if (!stream) {
        state.SkipWithError("container could not be made");
        return;
    }
    // 1 MiB requests come from one reader; 16 KiB requests from one reader per thread, each
    // over its own slice of the payload.
    const int32_t readers = chunk == uint64_t(kLargeChunk) ? 1 : threads;
    const uint64_t slice = kPayloadSize / uint64_t(readers);
    std::vector<std::vector<uint8_t>> buffers(static_cast<size_t>(readers), std::vector<uint8_t>(chunk));
    ThreadGang gang(readers);
    std::atomic<bool> failed{false};
    const std::function<void(int32_t)> read = [&](int32_t reader) {
        const uint64_t begin = slice * uint64_t(reader);
        if (!ReadRange(*stream, begin, begin + slice, chunk, buffers[size_t(reader)].data()))
            failed = true;
    };
    for (auto _ : state) {
        gang.Run(read);
        benchmark::ClobberMemory();
    }
    if (failed)
        state.SkipWithError("read failed");
    else if (std::memcmp(buffers[0].data(), Payload().data() + slice - chunk, chunk) != 0)
        state.SkipWithError("wrong bytes");
    state.SetBytesProcessed(int64_t(state.iterations() * kPayloadSize));
    state.counters["stored_MiB"] = double(DataStream_Container::GetStoredBytes(stream.Get(), 0, kPayloadSize)) / (1 << 20);
}

void ReadArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "chunk", "threads"});
    for (int64_t chunk : {kLargeChunk, kSmallChunk}) {
        for (int kind = 0; kind < eKindCount; ++kind) {
            for (int64_t threads : {1, 2, 4, 8}) {
                // Reads without page jobs do not depend on the scheduler; one row each, as the
                // reads from a file, whose transfers run one at a time.
                if ((kind == eRaw || kind == ePlain || kind == eDeflateFile) && threads != 8)
                    continue;
                b->Args({kind, chunk, threads});
            }
        }
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ReadStream)->Apply(ReadArgs);

// The pages of the payload compressed as the container writer stores them (raw deflate at
// level 1, or zstd level 1), made once.
struct CompressedPages {
    std::vector<std::vector<uint8_t>> mPages;
    explicit CompressedPages(Kind kind) {
        const std::vector<uint8_t>& payload = Payload();
        for (uint64_t offset = 0; offset < kPayloadSize; offset += kPageSize) {
            std::vector<uint8_t> out(FastCodec_GetCompressedBufferSizeNeeded(kPageSize));
            uint32_t size = uint32_t(out.size());
            const bool ok = kind == eZstd ? FastCodec_Compress(payload.data() + offset, kPageSize, out.data(), &size)
                                          : Deflate_Compress(payload.data() + offset, kPageSize, out.data(), &size);
            if (ok) {
                out.resize(size);
                mPages.push_back(std::move(out));
            }
        }
    }
};

const CompressedPages& PagesOf(Kind kind) {
    static const CompressedPages sDeflate(eDeflate);
    static const CompressedPages sZstd(eZstd);
    return kind == eZstd ? sZstd : sDeflate;
}

// One peer decoder per thread: libdeflate or libzstd called directly.
class PeerDecoder {
public:
    PeerDecoder() : mpDeflate(libdeflate_alloc_decompressor()), mpZstd(ZSTD_createDCtx()) {}
    ~PeerDecoder() {
        libdeflate_free_decompressor(mpDeflate);
        ZSTD_freeDCtx(mpZstd);
    }
    PeerDecoder(const PeerDecoder&) = delete;
    PeerDecoder& operator=(const PeerDecoder&) = delete;

    bool Decode(Kind kind, const std::vector<uint8_t>& page, uint8_t* out) {
        if (kind == eZstd)
            return ZSTD_decompressDCtx(mpZstd, out, kPageSize, page.data(), page.size()) == kPageSize;
        size_t produced = 0;
        return libdeflate_deflate_decompress(mpDeflate, page.data(), page.size(), out, kPageSize, &produced) ==
                   LIBDEFLATE_SUCCESS &&
               produced == kPageSize;
    }

private:
    libdeflate_decompressor* mpDeflate;
    ZSTD_DCtx* mpZstd;
};

// Runs a peer's rows: `decode` on `threads` plain threads per iteration, `next` reset first.
void RunPeer(benchmark::State& state, int32_t threads, const std::function<void(int32_t)>& decode,
             std::atomic<uint32_t>& next, const std::atomic<bool>& failed) {
    ThreadGang gang(threads);
    for (auto _ : state) {
        next = 0;
        gang.Run(decode);
        benchmark::ClobberMemory();
    }
    if (failed)
        state.SkipWithError("peer decode failed");
    state.SetBytesProcessed(int64_t(state.iterations() * kPayloadSize));
}

// The peer of BM_ReadStream's deflate and zstd rows on the same number of threads.
void BM_PeerDecode(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const uint64_t chunk = uint64_t(state.range(1));
    const int32_t threads = int32_t(state.range(2));
    const CompressedPages& pages = PagesOf(kind == eDeflateFile ? eDeflate : kind);
    if (pages.mPages.size() != kPageCount) {
        state.SkipWithError("pages could not be made");
        return;
    }
    std::vector<PeerDecoder> decoders(static_cast<size_t>(threads));
    // Each thread decodes into its own 1 MiB output, page by page, as a 1 MiB request would.
    std::vector<std::vector<uint8_t>> outputs(static_cast<size_t>(threads), std::vector<uint8_t>(kLargeChunk));
    std::vector<std::vector<uint8_t>> pieces(static_cast<size_t>(threads), std::vector<uint8_t>(chunk));
    std::atomic<uint32_t> next{0};
    std::atomic<bool> failed{false};
    const uint32_t pagesPerSlice = kPageCount / uint32_t(threads);
    const std::function<void(int32_t)> decode = [&](int32_t thread) {
        PeerDecoder& decoder = decoders[size_t(thread)];
        uint8_t* output = outputs[size_t(thread)].data();
        if (chunk == uint64_t(kLargeChunk)) {
            for (uint32_t page = next++; page < kPageCount; page = next++) {
                if (!decoder.Decode(kind, pages.mPages[page], output + (page % 16) * kPageSize))
                    failed = true;
            }
            return;
        }
        // Small requests: the page once, then copied out piece by piece.
        uint8_t* piece = pieces[size_t(thread)].data();
        for (uint32_t page = pagesPerSlice * uint32_t(thread); page < pagesPerSlice * uint32_t(thread + 1); ++page) {
            if (!decoder.Decode(kind, pages.mPages[page], output))
                failed = true;
            for (uint64_t offset = 0; offset < kPageSize; offset += chunk) {
                std::memcpy(piece, output + offset, chunk);
                benchmark::DoNotOptimize(piece);
            }
        }
    };
    RunPeer(state, threads, decode, next, failed);
}

void PeerArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "chunk", "threads"});
    for (int64_t chunk : {kLargeChunk, kSmallChunk})
        for (int kind : {eDeflate, eZstd})
            for (int64_t threads : {1, 2, 4, 8})
                b->Args({kind, chunk, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_PeerDecode)->Apply(PeerArgs);

// The 1 MiB rows' peer as a request sees it: the threads decode every page into one 1 MiB
// buffer, as pages of one request land in its caller's buffer, so decoded bytes move between
// the cores' caches as they do for a container read (the peer above keeps a buffer per thread,
// so its pages never leave the core that decoded them).
void BM_PeerDecodeIntoOneBuffer(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const int32_t threads = int32_t(state.range(1));
    const CompressedPages& pages = PagesOf(kind);
    if (pages.mPages.size() != kPageCount) {
        state.SkipWithError("pages could not be made");
        return;
    }
    std::vector<PeerDecoder> decoders(static_cast<size_t>(threads));
    std::vector<uint8_t> output(kLargeChunk);
    std::atomic<uint32_t> next{0};
    std::atomic<bool> failed{false};
    const std::function<void(int32_t)> decode = [&](int32_t thread) {
        PeerDecoder& decoder = decoders[size_t(thread)];
        for (uint32_t page = next++; page < kPageCount; page = next++) {
            if (!decoder.Decode(kind, pages.mPages[page], output.data() + (page % 16) * kPageSize))
                failed = true;
        }
    };
    RunPeer(state, threads, decode, next, failed);
}
BENCHMARK(BM_PeerDecodeIntoOneBuffer)
    ->ArgNames({"kind", "threads"})
    ->ArgsProduct({{eDeflate, eZstd}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The fixed cost of a request: one whole page read through the container (a page job on a
// worker while the caller waits) beside the same page decoded directly on the calling thread.
// fixed_us is the difference per request. The pages are taken three apart, so that no request
// starts where the last one ended and none finds its page read ahead.
void BM_RequestFixedCost(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    UseSchedulerGroups(int32_t(state.range(1)));
    Ptr<DataStream> stream = StreamOf(kind);
    const CompressedPages& pages = PagesOf(kind == eDeflateFile ? eDeflate : kind);
    if (!stream || pages.mPages.size() != kPageCount) {
        state.SkipWithError("container could not be made");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> buffer(kPageSize);
    std::vector<uint8_t> direct(kPageSize);
    PeerDecoder decoder;
    Clock::duration requestTime{};
    Clock::duration decodeTime{};
    uint32_t page = 0;
    int64_t requests = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        DataStreamOp op;
        op.mpBuffer = buffer.data();
        op.mSize = kPageSize;
        op.mOffset = uint64_t(page) * kPageSize;
        if (!stream->Read(op) || op.mDone != kPageSize) {
            state.SkipWithError("read failed");
            return;
        }
        const Clock::time_point read = Clock::now();
        if (!decoder.Decode(kind == eDeflateFile ? eDeflate : kind, pages.mPages[page], direct.data())) {
            state.SkipWithError("peer decode failed");
            return;
        }
        const Clock::time_point decoded = Clock::now();
        requestTime += read - start;
        decodeTime += decoded - read;
        page = (page + 3) % kPageCount;
        ++requests;
    }
    const auto micros = [requests](Clock::duration time) {
        return std::chrono::duration<double, std::micro>(time).count() / double(requests > 0 ? requests : 1);
    };
    state.counters["request_us"] = micros(requestTime);
    state.counters["decode_us"] = micros(decodeTime);
    state.counters["fixed_us"] = micros(requestTime - decodeTime);
}
BENCHMARK(BM_RequestFixedCost)
    ->ArgNames({"kind", "threads"})
    ->Args({eDeflate, 1})
    ->Args({eDeflate, 8})
    ->Args({eZstd, 8})
    ->Args({eDeflateFile, 8})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_InflateEngine(benchmark::State& state) {
    const CompressedPages& pages = PagesOf(eDeflate);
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
    state.SetBytesProcessed(int64_t(state.iterations() * pages.mPages.size() * kPageSize));
    state.counters["pages"] = double(pages.mPages.size());
}
BENCHMARK(BM_InflateEngine)->Unit(benchmark::kMillisecond);

void BM_InflateLibdeflate(benchmark::State& state) {
    const CompressedPages& pages = PagesOf(eDeflate);
    std::vector<uint8_t> out(kPageSize);
    PeerDecoder decoder;
    for (auto _ : state) {
        for (const std::vector<uint8_t>& page : pages.mPages) {
            if (!decoder.Decode(eDeflate, page, out.data())) {
                state.SkipWithError("libdeflate failed");
                return;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * pages.mPages.size() * kPageSize));
}
BENCHMARK(BM_InflateLibdeflate)->Unit(benchmark::kMillisecond);

}  // namespace
