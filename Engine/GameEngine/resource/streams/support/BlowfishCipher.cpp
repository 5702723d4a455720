/*
 * Enciphers and deciphers 8-byte blocks in place from one set of tables. Keying folds the key into
 * mP, then replaces mP and mS with the output of EncryptBlock run on those same tables, and last
 * rebuilds mDataP. Encrypt and Decrypt read mDataP and mS, so a change to mP reaches data only
 * after UpdateDataOrder. Keying takes no lock and must be finished before other threads use the
 * schedule. The shared schedule is created on demand under a lock, but it is keyed only by a
 * separate call such as InitDefault.
 */
#include "resource/streams/support/BlowfishCipher.h"

#include <cstring>

#include "os/sync/CriticalSection.h"
#include "resource/DefaultDataKey.h"

namespace {

#include "resource/streams/support/BlowfishTables.inc"

// The order in which Encrypt takes the subkeys (Decrypt takes them backwards). The key
// schedule keeps the published order; data blocks use this fixed permutation, which enciphered
// content written by this engine depends on: never change it.
constexpr uint8_t kDataOrder[BlowfishCipher::kSubkeyCount] = {
    1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 17, 16,
};

// The key as configured for this build, ending in its terminating zero.
constexpr uint8_t kDefaultDataKey[] = {PLAYHOST_DEFAULT_DATA_KEY_BYTES, 0};

// Guards the pointer gpDefault, not the tables behind it. Being constant-initialised, it is ready
// before any dynamic initialiser runs.
constinit CriticalSection gDefaultLock;
BlowfishCipher* gpDefault = nullptr;

// Blocks Decrypt deciphers side by side.
constexpr int kInterleavedBlocks = 4;

// Built from single bytes, so the buffer needs no alignment and the result is the same on any
// host: bytes 01 02 03 04 give 0x04030201.
inline uint32_t LoadLittle(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLittle(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

size_t TextLength(const char* text) {
    return text ? std::strlen(text) : 0;
}

}  // namespace

BlowfishCipher::BlowfishCipher() {
    ResetTables();
}

BlowfishCipher::BlowfishCipher(const char* keyText) {
    SetKey(keyText);
}

void BlowfishCipher::ResetTables() {
    std::memcpy(mP, kInitialP, sizeof(mP));
    std::memcpy(mS, kInitialS, sizeof(mS));
    UpdateDataOrder();
}

// Swaps each neighbouring pair: mDataP[0] takes mP[1] and mDataP[1] takes mP[0]. Encrypt is
// therefore not interchangeable with EncryptBlock.
void BlowfishCipher::UpdateDataOrder() {
    for (int i = 0; i < kSubkeyCount; ++i)
        mDataP[i] = mP[kDataOrder[i]];
}

// Each byte of x, from the top down, indexes its own box: 0x01020304 reads mS[0][1], mS[1][2],
// mS[2][3] and mS[3][4]. The additions wrap at 32 bits.
inline uint32_t BlowfishCipher::F(uint32_t x) const {
    return ((mS[0][x >> 24] + mS[1][(x >> 16) & 0xFF]) ^ mS[2][(x >> 8) & 0xFF]) + mS[3][x & 0xFF];
}

void BlowfishCipher::SetKey(const char* keyText) {
    SetKey(reinterpret_cast<const uint8_t*>(keyText), TextLength(keyText));
}

void BlowfishCipher::SetKey(const uint8_t* key, size_t length) {
    // Without the reset the result would depend on earlier keys as well.
    ResetTables();
    MixKey(key, length);
}

void BlowfishCipher::MixKey(const char* keyText) {
    MixKey(reinterpret_cast<const uint8_t*>(keyText), TextLength(keyText));
}

void BlowfishCipher::MixKey(const uint8_t* key, size_t length) {
    if (!key || length == 0)
        return;
    size_t next = 0;
    for (int i = 0; i < kSubkeyCount; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            word = word << 8 | key[next];
            // The key repeats across word borders: a 3-byte key A B C gives the words ABCA, BCAB,
            // CABC and so on. The 18 words use 72 bytes, so key bytes after the 72nd have no
            // effect.
            next = next + 1 == length ? 0 : next + 1;
        }
        mP[i] ^= word;
    }
    // l and r carry over from call to call through both loops, and each call already uses the
    // entries replaced before it. The order of the 521 calls (9 for mP, 512 for mS) is thus part
    // of the result.
    uint32_t l = 0;
    uint32_t r = 0;
    for (int i = 0; i < kSubkeyCount; i += 2) {
        EncryptBlock(l, r);
        mP[i] = l;
        mP[i + 1] = r;
    }
    for (int box = 0; box < 4; ++box) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(l, r);
            mS[box][i] = l;
            mS[box][i + 1] = r;
        }
    }
    UpdateDataOrder();
}

void BlowfishCipher::SetDefaultKey() {
    SetKey(GetDefaultKey(), GetDefaultKeyLength());
}

void BlowfishCipher::EncryptBlock(uint32_t& l, uint32_t& r) const {
    uint32_t left = l ^ mP[0];
    uint32_t right = r;
    // Two rounds per pass let the halves trade roles without a swap; the crossed assignment at the
    // end puts them in output order.
    for (int round = 1; round <= 16; round += 2) {
        right ^= F(left) ^ mP[round];
        left ^= F(right) ^ mP[round + 1];
    }
    right ^= mP[17];
    l = right;
    r = left;
}

void BlowfishCipher::DecryptBlock(uint32_t& l, uint32_t& r) const {
    // EncryptBlock returned its right half, mixed with mP[17], in l, so undoing starts there and
    // takes the subkeys backwards.
    uint32_t left = l ^ mP[17];
    uint32_t right = r;
    for (int round = 16; round >= 1; round -= 2) {
        right ^= F(left) ^ mP[round];
        left ^= F(right) ^ mP[round - 1];
    }
    right ^= mP[0];
    l = right;
    r = left;
}

// Two rounds with subkeys k1 then k2, written out so the compiler keeps everything in registers.
#define KV_BLOWFISH_TWO_ROUNDS(k1, k2) \
    right ^= F(left) ^ (k1);           \
    left ^= F(right) ^ (k2)

void BlowfishCipher::Encrypt(void* buffer, uint64_t count) const {
    if (!buffer || count % kBlockBytes != 0)
        return;
    const uint32_t* k = mDataP;
    uint8_t* block = static_cast<uint8_t*>(buffer);
    // No block depends on another, so a buffer may be processed in pieces as long as each piece is
    // a multiple of 8 bytes.
    for (uint64_t n = count / kBlockBytes; n > 0; --n, block += kBlockBytes) {
        uint32_t left = LoadLittle(block) ^ k[0];
        uint32_t right = LoadLittle(block + 4);
        KV_BLOWFISH_TWO_ROUNDS(k[1], k[2]);
        KV_BLOWFISH_TWO_ROUNDS(k[3], k[4]);
        KV_BLOWFISH_TWO_ROUNDS(k[5], k[6]);
        KV_BLOWFISH_TWO_ROUNDS(k[7], k[8]);
        KV_BLOWFISH_TWO_ROUNDS(k[9], k[10]);
        KV_BLOWFISH_TWO_ROUNDS(k[11], k[12]);
        KV_BLOWFISH_TWO_ROUNDS(k[13], k[14]);
        KV_BLOWFISH_TWO_ROUNDS(k[15], k[16]);
        right ^= k[17];
        StoreLittle(block, right);
        StoreLittle(block + 4, left);
    }
}

void BlowfishCipher::Decrypt(void* buffer, uint64_t count) const {
    if (!buffer || count % kBlockBytes != 0)
        return;
    const uint32_t* k = mDataP;
    uint8_t* block = static_cast<uint8_t*>(buffer);
    uint64_t n = count / kBlockBytes;
    // Four blocks side by side: each round of one block waits on its table reads, so the
    // others' rounds fill that time (the game's scripts are deciphered as they load).
    for (; n >= kInterleavedBlocks; n -= kInterleavedBlocks, block += kInterleavedBlocks * kBlockBytes) {
        uint32_t left[kInterleavedBlocks], right[kInterleavedBlocks];
        for (int j = 0; j < kInterleavedBlocks; ++j) {
            left[j] = LoadLittle(block + j * kBlockBytes) ^ k[17];
            right[j] = LoadLittle(block + j * kBlockBytes + 4);
        }
        // All right halves of a round are finished before the left ones, because each left half
        // reads its block's new right half.
        for (int round = 16; round > 0; round -= 2) {
            for (int j = 0; j < kInterleavedBlocks; ++j)
                right[j] ^= F(left[j]) ^ k[round];
            for (int j = 0; j < kInterleavedBlocks; ++j)
                left[j] ^= F(right[j]) ^ k[round - 1];
        }
        for (int j = 0; j < kInterleavedBlocks; ++j) {
            StoreLittle(block + j * kBlockBytes, right[j] ^ k[0]);
            StoreLittle(block + j * kBlockBytes + 4, left[j]);
        }
    }
    // Takes the 0 to 3 blocks left over: 56 bytes are 7 blocks, four done above and three here.
    // Both loops must give the same bytes for a block.
    for (; n > 0; --n, block += kBlockBytes) {
        uint32_t left = LoadLittle(block) ^ k[17];
        uint32_t right = LoadLittle(block + 4);
        KV_BLOWFISH_TWO_ROUNDS(k[16], k[15]);
        KV_BLOWFISH_TWO_ROUNDS(k[14], k[13]);
        KV_BLOWFISH_TWO_ROUNDS(k[12], k[11]);
        KV_BLOWFISH_TWO_ROUNDS(k[10], k[9]);
        KV_BLOWFISH_TWO_ROUNDS(k[8], k[7]);
        KV_BLOWFISH_TWO_ROUNDS(k[6], k[5]);
        KV_BLOWFISH_TWO_ROUNDS(k[4], k[3]);
        KV_BLOWFISH_TWO_ROUNDS(k[2], k[1]);
        right ^= k[0];
        StoreLittle(block, right);
        StoreLittle(block + 4, left);
    }
}

#undef KV_BLOWFISH_TWO_ROUNDS

void BlowfishCipher::ModifyRefCount(int32_t delta) {
    // fetch_add returns the old count, so adding delta gives the new one and just the call that
    // reaches 0 deletes. The object must come from new and must not be touched afterwards.
    if (mRefCount.fetch_add(delta, std::memory_order_acq_rel) + delta == 0)
        delete this;
}

Ptr<BlowfishCipher> BlowfishCipher::GetDefault() {
    CriticalSectionGuard guard(gDefaultLock);
    if (!gpDefault) {
        gpDefault = new BlowfishCipher();
        if (gpDefault)
            gpDefault->ModifyRefCount(1);
    }
    // The caller's reference is taken while the lock is still held, so ReleaseDefault cannot drop
    // the last one in between.
    return Ptr<BlowfishCipher>(gpDefault);
}

bool BlowfishCipher::InitDefault() {
    const Ptr<BlowfishCipher> cipher = GetDefault();
    if (!cipher)
        return false;
    // Keying an existing schedule again rewrites the tables for all its holders. The local Ptr
    // keeps it alive meanwhile.
    cipher->SetDefaultKey();
    return true;
}

void BlowfishCipher::ReleaseDefault() {
    BlowfishCipher* cipher = nullptr;
    {
        CriticalSectionGuard guard(gDefaultLock);
        cipher = gpDefault;
        gpDefault = nullptr;
    }
    // The reference is dropped outside the lock, so a deletion does not run under it. A later
    // GetDefault makes a new, unkeyed schedule.
    if (cipher)
        cipher->ModifyRefCount(-1);
}

const uint8_t* BlowfishCipher::GetDefaultKey() {
    return kDefaultDataKey;
}

size_t BlowfishCipher::GetDefaultKeyLength() {
    return std::strlen(reinterpret_cast<const char*>(kDefaultDataKey));
}
