// Text and names: Symbol construction, CRC-64 and CRC-32 throughput beside memcpy of the same
// buffer and zlib's crc32, and String formatting beside snprintf into a stack buffer.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/digest/CRC.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"

namespace {

// This is 1,048,576 bytes, the same as the largest size in SetBufferArgs. Neither MakeBuffer nor
// the memcpy checks its size against the arrays, so a larger argument there needs a larger value
// here too.
constexpr size_t kMaxBuffer = 1 << 20;
unsigned char gSource[kMaxBuffer];
unsigned char gTarget[kMaxBuffer];

// The first `size` bytes of a pseudo-random source buffer (xorshift32).
const unsigned char* MakeBuffer(size_t size) {
    // The state must start nonzero, since xorshift maps zero to zero and would fill the buffer
    // with zeros. Restarting from the same seed on each call gives every benchmark the same bytes,
    // and a 64-byte buffer is the start of the 4096-byte one.
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        gSource[i] = static_cast<unsigned char>(x);
    }
    return gSource;
}

void SetBufferArgs(benchmark::internal::Benchmark* b) {
    for (int64_t size : {64, 4096, 1 << 20})
        b->Arg(size);
}

void BM_Memcpy(benchmark::State& state) {
    const size_t size = state.range(0);
    // Filled once ahead of the loop, so generating the data is not part of the measured time.
    const unsigned char* source = MakeBuffer(size);
    for (auto _ : state) {
        std::memcpy(gTarget, source, size);
        benchmark::ClobberMemory();
    }
    // Total bytes over all iterations, from which the library derives a rate: 100 iterations at
    // 4096 count as 409,600 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Memcpy)->Apply(SetBufferArgs);

void BM_CRC32(benchmark::State& state) {
    const size_t size = state.range(0);
    const unsigned char* source = MakeBuffer(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32(0, source, size));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CRC32)->Apply(SetBufferArgs);

void BM_ZlibCrc32(benchmark::State& state) {
    const size_t size = state.range(0);
    const unsigned char* source = MakeBuffer(size);
    // Runs before the timed loop, so the comparison costs nothing in the result. After
    // SkipWithError the loop body does not run and the benchmark reports the error instead of a
    // time. The cast to uInt loses nothing at these sizes.
    if (CRC32(0, source, size) != crc32(0, source, static_cast<uInt>(size)))
        state.SkipWithError("CRC-32 differs from zlib");
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, source, static_cast<uInt>(size)));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibCrc32)->Apply(SetBufferArgs);

void BM_CRC64_Buffer(benchmark::State& state) {
    const size_t size = state.range(0);
    const unsigned char* source = MakeBuffer(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC64_Buffer(0, source, size));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CRC64_Buffer)->Apply(SetBufferArgs);

// Names as the engine hashes them: keys, resource names, type names.
const char* const kNames[] = {
    "Runtime: Visible", "module_selectable.prop", "Game Window Position", "EnvLightOverflow",
    "adv_forest_exterior.scene", "HLS - Source", "class Handle<class PropertySet>", "a",
};
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

// Terminators are not counted, so "a" adds 1.
size_t TotalNameBytes() {
    size_t bytes = 0;
    for (const char* name : kNames)
        bytes += std::strlen(name);
    return bytes;
}

// One iteration hashes the whole table, so the reported time is for eight names; the item rate is
// per name.
void BM_SymbolFromText(benchmark::State& state) {
    for (auto _ : state)
        for (const char* name : kNames) {
            benchmark::DoNotOptimize(name);  // hashed at run time, not folded by the compiler
            benchmark::DoNotOptimize(Symbol(name));
        }
    state.SetItemsProcessed(state.iterations() * kNameCount);
    state.SetBytesProcessed(state.iterations() * TotalNameBytes());
}
BENCHMARK(BM_SymbolFromText);

void BM_SymbolFromString(benchmark::State& state) {
    // Built ahead of the loop so that only hashing an existing String is timed, not the conversion
    // from text.
    String names[kNameCount];
    for (size_t i = 0; i < kNameCount; ++i)
        names[i] = kNames[i];
    for (auto _ : state)
        for (const String& name : names)
            benchmark::DoNotOptimize(Symbol(name));
    state.SetItemsProcessed(state.iterations() * kNameCount);
}
BENCHMARK(BM_SymbolFromString);

void BM_SymbolAsCString(benchmark::State& state) {
    Symbol symbol("adv_forest_exterior.scene");
    for (auto _ : state)
        benchmark::DoNotOptimize(symbol.AsCString());
}
BENCHMARK(BM_SymbolAsCString);

void BM_StringFormat(benchmark::State& state) {
    for (auto _ : state) {
        // The String is created and destroyed inside the loop, so both costs belong to the
        // measurement.
        String text = String::Format("Scene '%s' has %d lights visible; only %d may be displayed per frame",
                                     "adv_forest_exterior", 12, 8);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_StringFormat);

void BM_SnprintfReference(benchmark::State& state) {
    // The formatted text is 84 characters plus the terminator, so it is not truncated. Format and
    // arguments must stay equal to those in BM_StringFormat for the two times to compare.
    char buffer[256];
    for (auto _ : state) {
        std::snprintf(buffer, sizeof(buffer), "Scene '%s' has %d lights visible; only %d may be displayed per frame",
                      "adv_forest_exterior", 12, 8);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_SnprintfReference);

void BM_StringFormatShort(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        // The value changes on each pass, starting at 1, so the text gains digits as the run gets
        // longer.
        String text = String::Format("%d", ++i);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_StringFormatShort);

void BM_StringFromInt(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        // Converts the same sequence of numbers as BM_StringFormatShort but without a format
        // string, so the difference between the two is the cost of going through Format.
        String text(++i);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_StringFromInt);

}  // namespace
