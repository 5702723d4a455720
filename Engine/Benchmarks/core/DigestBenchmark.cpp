// MD5, SHA-256 and HMAC-SHA-256 throughput of the engine's digests beside OpenSSL's
// libcrypto, on the same buffers in the same run.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdint>

#include "core/digest/HMAC.h"
#include "core/digest/MD5.h"
#include "core/digest/SHA2.h"

namespace {

// Measures hashing speed by giving the engine's functions and OpenSSL's the same leading bytes of
// one shared, lazily filled buffer. Each benchmark fetches the buffer before its timed loop, then
// handles one whole message per iteration and reports bytes processed. The array here holds a
// terminator after its characters, so both HMAC runs pass the length 64 instead of using sizeof,
// which would be 65.
const uint8_t kKey[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";  // 64 characters

// Both the buffer's length and the largest size registered in Sizes. A size above it would read
// past the end of the buffer.
constexpr size_t kLargest = 1024 * 1024;

// One buffer of pseudo-random bytes; each size hashes its first bytes.
struct Data {
    uint8_t mBytes[kLargest];
    Data() {
        // The start value must not be zero: the shifts and xors below would then yield only zeros.
        // Being fixed, it gives the same bytes in every run.
        uint32_t x = 2463534242u;
        for (uint8_t& b : mBytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = uint8_t(x);
        }
    }
};

const uint8_t* Buffer() {
    // Built on the first call and kept for the whole program. Static storage also keeps the 1 MiB
    // array off the stack.
    static const Data data;
    return data.mBytes;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t size : {int64_t(64), int64_t(1024), int64_t(16 * 1024), int64_t(kLargest)})
        b->Arg(size);
}

void EngineMD5(benchmark::State& state) {
    const uint8_t* data = Buffer();
    const size_t size = size_t(state.range(0));
    uint8_t digest[kMD5DigestSize];
    for (auto _ : state) {
        MD5Context context;
        // Final completes a digest, so each message begins with a new context and Init; the timing
        // covers all three steps.
        MD5Init(context);
        MD5Update(context, data, uint32_t(size));
        MD5Final(digest, context);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void EngineSHA256(benchmark::State& state) {
    const uint8_t* data = Buffer();
    const size_t size = size_t(state.range(0));
    uint8_t digest[kSHA256DigestSize];
    for (auto _ : state) {
        SHA256(data, uint32_t(size), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void EngineHMACSHA256(benchmark::State& state) {
    const uint8_t* data = Buffer();
    const size_t size = size_t(state.range(0));
    uint8_t mac[kSHA256DigestSize];
    for (auto _ : state) {
        // Takes the key on every call, so key setup is timed with each message and weighs most at
        // 64 bytes.
        HMACSHA256(kKey, 64, data, uint32_t(size), mac, sizeof(mac));
        benchmark::DoNotOptimize(mac);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// OpenSSL with a context made once, as a streaming user would hold it.
void OpenSSLDigest(benchmark::State& state, const EVP_MD* md) {
    const uint8_t* data = Buffer();
    const size_t size = size_t(state.range(0));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        // Resets the reused context for the next message. EVP_DigestFinal_ex leaves the context
        // allocated, so it can be initialised again.
        EVP_DigestInit_ex(context, md, nullptr);
        EVP_DigestUpdate(context, data, size);
        EVP_DigestFinal_ex(context, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void OpenSSLMD5(benchmark::State& state) { OpenSSLDigest(state, EVP_md5()); }
void OpenSSLSHA256(benchmark::State& state) { OpenSSLDigest(state, EVP_sha256()); }

// HMAC through EVP_MAC, fetched once and keyed for every message like the engine's one-shot.
void OpenSSLHMACSHA256(benchmark::State& state) {
    const uint8_t* data = Buffer();
    const size_t size = size_t(state.range(0));
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(hmac);
    char digestName[] = "SHA256";
    // The length 0 tells OpenSSL to measure the string itself, and the end entry terminates the
    // array. The name is a writable array because the constructor takes a char*.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t length = 0;
    for (auto _ : state) {
        EVP_MAC_init(context, kKey, 64, params);
        EVP_MAC_update(context, data, size);
        EVP_MAC_final(context, mac, &length, sizeof(mac));
        benchmark::DoNotOptimize(mac);
    }
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(hmac);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

// Registered in pairs, engine first, so the two results for a digest are listed one after the
// other.
BENCHMARK(EngineMD5)->Apply(Sizes);
BENCHMARK(OpenSSLMD5)->Apply(Sizes);
BENCHMARK(EngineSHA256)->Apply(Sizes);
BENCHMARK(OpenSSLSHA256)->Apply(Sizes);
BENCHMARK(EngineHMACSHA256)->Apply(Sizes);
BENCHMARK(OpenSSLHMACSHA256)->Apply(Sizes);
