#pragma once
// The SHA-2 family (FIPS 180-4): SHA-224 and SHA-256 on 64-byte blocks, SHA-384 and SHA-512
// on 128-byte blocks, each in an init / update / final form and a one-shot form. Digests are
// written as big-endian words.
#include <cstdint>

#include "core/digest/EvpDigest.h"

constexpr uint32_t kSHA224DigestSize = 28;
constexpr uint32_t kSHA256DigestSize = 32;
constexpr uint32_t kSHA384DigestSize = 48;
constexpr uint32_t kSHA512DigestSize = 64;
constexpr uint32_t kSHA256BlockSize = 64;    // also SHA-224
constexpr uint32_t kSHA512BlockSize = 128;   // also SHA-384

// Running state of SHA-224 or SHA-256. Hashing runs in libcrypto; the context frees its
// state when it is dropped, and copies carry the running digest.
struct SHA256Context {
    EvpDigest mDigest;
};

// Running state of SHA-384 or SHA-512.
struct SHA512Context {
    EvpDigest mDigest;
};

// Start a digest from the variant's initial hash values with nothing pending.
void SHA256Init(SHA256Context& context);
void SHA224Init(SHA256Context& context);
void SHA512Init(SHA512Context& context);
void SHA384Init(SHA512Context& context);

// Add `length` bytes at `data` (any alignment; null is allowed when `length` is 0).
void SHA256Update(SHA256Context& context, const uint8_t* data, uint32_t length);
void SHA224Update(SHA256Context& context, const uint8_t* data, uint32_t length);
void SHA512Update(SHA512Context& context, const uint8_t* data, uint32_t length);
void SHA384Update(SHA512Context& context, const uint8_t* data, uint32_t length);

// Pad the message and write the digest (32, 28, 64 or 48 bytes). The context must be
// initialised again before reuse.
void SHA256Final(SHA256Context& context, uint8_t* digest);
void SHA224Final(SHA256Context& context, uint8_t* digest);
void SHA512Final(SHA512Context& context, uint8_t* digest);
void SHA384Final(SHA512Context& context, uint8_t* digest);

// One-shot forms: init, update and final on a local context.
void SHA256(const uint8_t* data, uint32_t length, uint8_t* digest);
void SHA224(const uint8_t* data, uint32_t length, uint8_t* digest);
void SHA512(const uint8_t* data, uint32_t length, uint8_t* digest);
void SHA384(const uint8_t* data, uint32_t length, uint8_t* digest);
