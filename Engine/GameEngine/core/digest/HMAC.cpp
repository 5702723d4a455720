/*
 * Builds HMAC from two running SHA-2 states: an inner one that takes the message and an outer one
 * that takes the inner digest. The steps are written once as templates, and a small struct per
 * SHA-2 variant supplies the functions and sizes; the public functions only pick the variant. Init
 * must come first, since it absorbs the key into both states and saves copies of them. Update then
 * feeds the inner state, Final uses up both, and Reinit restores them from the saved copies for
 * the next message.
 */
#include "core/digest/HMAC.h"

#include <cstring>

namespace {

// The hash under each HMAC variant: its functions, block size B and digest size L.
struct Hash224 {
    using Context = SHA256Context;
    // SHA-224 runs on SHA-256's context and 64-byte block; only the starting values and the
    // 28-byte digest differ.
    static constexpr uint32_t kBlock = kSHA256BlockSize;
    static constexpr uint32_t kDigest = kSHA224DigestSize;
    static void Init(Context& c) { SHA224Init(c); }
    static void Update(Context& c, const uint8_t* d, uint32_t n) { SHA224Update(c, d, n); }
    static void Final(Context& c, uint8_t* out) { SHA224Final(c, out); }
    static void OneShot(const uint8_t* d, uint32_t n, uint8_t* out) { SHA224(d, n, out); }
};

struct Hash256 {
    using Context = SHA256Context;
    static constexpr uint32_t kBlock = kSHA256BlockSize;
    static constexpr uint32_t kDigest = kSHA256DigestSize;
    static void Init(Context& c) { SHA256Init(c); }
    static void Update(Context& c, const uint8_t* d, uint32_t n) { SHA256Update(c, d, n); }
    static void Final(Context& c, uint8_t* out) { SHA256Final(c, out); }
    static void OneShot(const uint8_t* d, uint32_t n, uint8_t* out) { SHA256(d, n, out); }
};

struct Hash384 {
    using Context = SHA512Context;
    // The block doubles to 128 bytes here, so keys of 65 to 128 bytes that the two variants above
    // would hash first are used as they are.
    static constexpr uint32_t kBlock = kSHA512BlockSize;
    static constexpr uint32_t kDigest = kSHA384DigestSize;
    static void Init(Context& c) { SHA384Init(c); }
    static void Update(Context& c, const uint8_t* d, uint32_t n) { SHA384Update(c, d, n); }
    static void Final(Context& c, uint8_t* out) { SHA384Final(c, out); }
    static void OneShot(const uint8_t* d, uint32_t n, uint8_t* out) { SHA384(d, n, out); }
};

struct Hash512 {
    using Context = SHA512Context;
    static constexpr uint32_t kBlock = kSHA512BlockSize;
    static constexpr uint32_t kDigest = kSHA512DigestSize;
    static void Init(Context& c) { SHA512Init(c); }
    static void Update(Context& c, const uint8_t* d, uint32_t n) { SHA512Update(c, d, n); }
    static void Final(Context& c, uint8_t* out) { SHA512Final(c, out); }
    static void OneShot(const uint8_t* d, uint32_t n, uint8_t* out) { SHA512(d, n, out); }
};

// Clears key material about to go out of scope. The call goes through a volatile pointer so
// that the optimiser cannot drop it as a dead store.
void* (*const volatile gWipe)(void*, int, size_t) = std::memset;

void WipeSecret(void* block, size_t size) { gWipe(block, 0, size); }

// Hash cannot be deduced from the arguments, so callers name it; Context follows from the first
// argument.
template <class Hash, class Context>
void Init(Context& context, const uint8_t* key, uint32_t keyLength) {
    uint8_t hashedKey[Hash::kDigest];
    // Strictly greater: with SHA-256 a 64-byte key fills the block unchanged, while a 65-byte key
    // is replaced by its 32-byte digest.
    if (keyLength > Hash::kBlock) {
        Hash::OneShot(key, keyLength, hashedKey);
        key = hashedKey;
        keyLength = Hash::kDigest;
    }
    for (uint32_t i = 0; i < Hash::kBlock; ++i) {
        // The length test comes before the read, so a null key of length 0 is never dereferenced.
        // Missing bytes count as zero: a 3-byte key leaves positions 3 onwards as plain 0x36 and
        // 0x5C.
        const uint8_t k = i < keyLength ? key[i] : 0;
        context.mBlockIpad[i] = k ^ 0x36;
        context.mBlockOpad[i] = k ^ 0x5C;
    }
    // Has to follow the loop, because key may point into this buffer.
    WipeSecret(hashedKey, sizeof(hashedKey));

    // Each pad is exactly one block long, so after these updates both states have taken in the key
    // and depend on it no further.
    Hash::Init(context.mInside);
    Hash::Update(context.mInside, context.mBlockIpad, Hash::kBlock);
    Hash::Init(context.mOutside);
    Hash::Update(context.mOutside, context.mBlockOpad, Hash::kBlock);
    // Saved before any message byte arrives. Assigning a state copies the OpenSSL context behind
    // it, so later updates to mInside do not reach the saved copy.
    context.mInsideReinit = context.mInside;
    context.mOutsideReinit = context.mOutside;
}

// Needs no Hash, since copying a state also carries over its algorithm. The saved copies are only
// read, so one Init serves any number of messages.
template <class Context>
void Reinit(Context& context) {
    context.mInside = context.mInsideReinit;
    context.mOutside = context.mOutsideReinit;
}

template <class Hash, class Context>
void Final(Context& context, uint8_t* mac, uint32_t macLength) {
    uint8_t digest[Hash::kDigest];
    // The outer hash takes the finished inner digest, so this order is fixed. The buffer can then
    // be reused for the result, as the inner digest has already been absorbed.
    Hash::Final(context.mInside, digest);
    Hash::Update(context.mOutside, digest, Hash::kDigest);
    Hash::Final(context.mOutside, digest);
    // The hash writes its full digest, so it goes to a local buffer and mac needs room only for
    // the bytes copied. With SHA-256, a macLength of 16 copies 16 bytes; 40 copies 32 and leaves
    // the last 8 untouched.
    std::memcpy(mac, digest, macLength < Hash::kDigest ? macLength : Hash::kDigest);
}

// Context appears in no parameter here, so callers must name both template arguments.
template <class Hash, class Context>
void OneShot(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
             uint8_t* mac, uint32_t macLength) {
    Context context;
    Init<Hash>(context, key, keyLength);
    Hash::Update(context.mInside, message, messageLength);
    Final<Hash>(context, mac, macLength);
    // The pad blocks are ours to clear; the hash states are freed (and cleared by libcrypto)
    // as the context goes out of scope.
    WipeSecret(context.mBlockIpad, sizeof(context.mBlockIpad));
    WipeSecret(context.mBlockOpad, sizeof(context.mBlockOpad));
}

}  // namespace

void HMACSHA224Init(HMACSHA224Context& context, const uint8_t* key, uint32_t keyLength) { Init<Hash224>(context, key, keyLength); }
void HMACSHA256Init(HMACSHA256Context& context, const uint8_t* key, uint32_t keyLength) { Init<Hash256>(context, key, keyLength); }
void HMACSHA384Init(HMACSHA384Context& context, const uint8_t* key, uint32_t keyLength) { Init<Hash384>(context, key, keyLength); }
void HMACSHA512Init(HMACSHA512Context& context, const uint8_t* key, uint32_t keyLength) { Init<Hash512>(context, key, keyLength); }

void HMACSHA224Reinit(HMACSHA224Context& context) { Reinit(context); }
void HMACSHA256Reinit(HMACSHA256Context& context) { Reinit(context); }
void HMACSHA384Reinit(HMACSHA384Context& context) { Reinit(context); }
void HMACSHA512Reinit(HMACSHA512Context& context) { Reinit(context); }

// Only the inner state sees the message; the outer one waits, keyed, until Final.
void HMACSHA224Update(HMACSHA224Context& context, const uint8_t* data, uint32_t length) { SHA224Update(context.mInside, data, length); }
void HMACSHA256Update(HMACSHA256Context& context, const uint8_t* data, uint32_t length) { SHA256Update(context.mInside, data, length); }
void HMACSHA384Update(HMACSHA384Context& context, const uint8_t* data, uint32_t length) { SHA384Update(context.mInside, data, length); }
void HMACSHA512Update(HMACSHA512Context& context, const uint8_t* data, uint32_t length) { SHA512Update(context.mInside, data, length); }

void HMACSHA224Final(HMACSHA224Context& context, uint8_t* mac, uint32_t macLength) { Final<Hash224>(context, mac, macLength); }
void HMACSHA256Final(HMACSHA256Context& context, uint8_t* mac, uint32_t macLength) { Final<Hash256>(context, mac, macLength); }
void HMACSHA384Final(HMACSHA384Context& context, uint8_t* mac, uint32_t macLength) { Final<Hash384>(context, mac, macLength); }
void HMACSHA512Final(HMACSHA512Context& context, uint8_t* mac, uint32_t macLength) { Final<Hash512>(context, mac, macLength); }

void HMACSHA224(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
                uint8_t* mac, uint32_t macLength) {
    OneShot<Hash224, HMACSHA224Context>(key, keyLength, message, messageLength, mac, macLength);
}

void HMACSHA256(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
                uint8_t* mac, uint32_t macLength) {
    OneShot<Hash256, HMACSHA256Context>(key, keyLength, message, messageLength, mac, macLength);
}

void HMACSHA384(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
                uint8_t* mac, uint32_t macLength) {
    OneShot<Hash384, HMACSHA384Context>(key, keyLength, message, messageLength, mac, macLength);
}

void HMACSHA512(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
                uint8_t* mac, uint32_t macLength) {
    OneShot<Hash512, HMACSHA512Context>(key, keyLength, message, messageLength, mac, macLength);
}
