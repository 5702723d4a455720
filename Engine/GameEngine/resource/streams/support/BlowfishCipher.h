#pragma once
// The data cipher: Blowfish with its published key schedule and round function, applied to
// 8-byte blocks in place (electronic codebook). Game-data pages, enciphered scripts and voice
// data share one schedule keyed with the default data key (a build setting); a script may key
// a schedule of its own. A keyed schedule is read-only and may be used on any thread at once.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/base/Ptr.h"

class BlowfishCipher {
public:
    static constexpr int kSubkeyCount = 18;
    static constexpr int kBlockBytes = 8;

    // A schedule holding the published initial tables, not yet keyed.
    BlowfishCipher();
    // A schedule keyed with `keyText` (see SetKey).
    explicit BlowfishCipher(const char* keyText);
    BlowfishCipher(const BlowfishCipher&) = delete;
    BlowfishCipher& operator=(const BlowfishCipher&) = delete;

    // Resets the tables to their published initial values and expands the key: the bytes of
    // `keyText` up to its terminating zero. An empty or null text leaves the initial tables.
    void SetKey(const char* keyText);
    // The same with a key of `length` bytes, which may hold zero bytes.
    void SetKey(const uint8_t* key, size_t length);
    // The key expansion of SetKey without resetting the tables first.
    void MixKey(const char* keyText);
    void MixKey(const uint8_t* key, size_t length);
    // Keys the schedule with the build's default data key.
    void SetDefaultKey();

    // One 64-bit block in the published round order (as used by the key schedule), and its
    // inverse. `l` is the block's first (most significant) half.
    void EncryptBlock(uint32_t& l, uint32_t& r) const;
    void DecryptBlock(uint32_t& l, uint32_t& r) const;

    // Enciphers or deciphers `count` bytes in place, 8 at a time, each half little-endian and
    // the subkeys in this cipher's data order. A count that is not a multiple of 8 leaves the
    // buffer unchanged; callers with other lengths pass the length rounded down to 8.
    void Encrypt(void* buffer, uint64_t count) const;
    void Decrypt(void* buffer, uint64_t count) const;

    // Reference count behind Ptr<BlowfishCipher>: the schedule deletes itself at 0.
    void ModifyRefCount(int32_t delta);
    int32_t GetRefCount() const { return mRefCount.load(std::memory_order_relaxed); }
    friend void PtrModifyRefCount(BlowfishCipher* cipher, int delta) { cipher->ModifyRefCount(delta); }

    // The process-wide shared schedule, created (not keyed) when none exists; null only when
    // memory is exhausted. Holders keep it alive past ReleaseDefault.
    static Ptr<BlowfishCipher> GetDefault();
    // Keys the shared schedule with the default data key, creating it when needed. False when
    // it cannot be created.
    static bool InitDefault();
    // Drops the process-wide reference to the shared schedule.
    static void ReleaseDefault();

    // The build's default data key and its length (up to its terminating zero).
    static const uint8_t* GetDefaultKey();
    static size_t GetDefaultKeyLength();

    // Subkeys as the key schedule produced them (published order).
    const uint32_t* GetSubkeys() const { return mP; }
    // S-box `box` (0 to 3).
    const uint32_t* GetSBox(int box) const { return mS[box]; }

private:
    void ResetTables();
    void UpdateDataOrder();
    uint32_t F(uint32_t x) const;

    std::atomic<int32_t> mRefCount{0};
    uint32_t mP[kSubkeyCount];
    uint32_t mS[4][256];
    // mP in the data order of Encrypt; Decrypt walks it backwards.
    uint32_t mDataP[kSubkeyCount];
};
