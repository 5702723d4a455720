// Deciphering game-data pages: the engine's Blowfish schedule over 64 KiB and 1 MiB beside
// OpenSSL's Blowfish (its block function over the same 8-byte blocks), keyed alike. The set-up
// checks that both decipher a block to the same halves, so the two loops do the same work.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "resource/streams/support/BlowfishCipher.h"

namespace {

const char kKeyText[] = "harbour-lighthouse-key";

std::vector<uint8_t> NoiseBytes(size_t count) {
    std::vector<uint8_t> bytes;
    bytes.reserve(count);
    uint32_t x = 2463534242u;
    while (bytes.size() < count) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes.push_back(uint8_t(x));
    }
    return bytes;
}

struct Ciphers {
    BlowfishCipher mEngine{kKeyText};
    BF_KEY mPeer{};
    Ciphers() {
        BF_set_key(&mPeer, int(std::strlen(kKeyText)), reinterpret_cast<const unsigned char*>(kKeyText));
        uint32_t l = 0x01234567u, r = 0x89ABCDEFu;
        BF_LONG halves[2] = {l, r};
        mEngine.DecryptBlock(l, r);
        BF_decrypt(halves, &mPeer);
        if (halves[0] != l || halves[1] != r)
            std::abort();  // not the same cipher: the comparison would mean nothing
    }
};

const Ciphers& Get() {
    static const Ciphers sCiphers;
    return sCiphers;
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(64 * 1024)->Arg(1024 * 1024);
}

void BM_EngineDecrypt(benchmark::State& state) {
    std::vector<uint8_t> page = NoiseBytes(size_t(state.range(0)));
    const BlowfishCipher& cipher = Get().mEngine;
    for (auto _ : state) {
        cipher.Decrypt(page.data(), page.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EngineDecrypt)->Apply(Sizes);

// The peer over the same blocks, each half loaded and stored little-endian as the engine's
// pages are laid out.
void BM_OpenSSLDecrypt(benchmark::State& state) {
    std::vector<uint8_t> page = NoiseBytes(size_t(state.range(0)));
    const BF_KEY& key = Get().mPeer;
    for (auto _ : state) {
        for (size_t at = 0; at + 8 <= page.size(); at += 8) {
            BF_LONG halves[2];
            std::memcpy(halves, page.data() + at, 8);
            BF_decrypt(halves, &key);
            std::memcpy(page.data() + at, halves, 8);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OpenSSLDecrypt)->Apply(Sizes);

}  // namespace
