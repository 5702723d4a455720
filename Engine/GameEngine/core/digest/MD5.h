#pragma once
// MD5 message digest (RFC 1321) in the init / update / final form. Used to fingerprint data,
// never for security: HTTP bodies are hashed while they stream, synced files as a whole.
#include <cstdint>

#include "core/digest/EvpDigest.h"

constexpr uint32_t kMD5DigestSize = 16;
constexpr uint32_t kMD5BlockSize = 64;

// Running state of one digest; owned by the caller (often embedded in a request object).
// Hashing runs in libcrypto; the context frees its state when it is dropped.
struct MD5Context {
    EvpDigest mDigest;
};

// Starts a new digest: initial chaining values and a zero count.
void MD5Init(MD5Context& context);

// Adds `length` bytes at `data` (any alignment; null is allowed when `length` is 0). May be
// called any number of times between init and final.
void MD5Update(MD5Context& context, const uint8_t* data, uint32_t length);

// Pads the message, writes the 16-byte digest and then zeroes the whole context; the context
// must be initialised again before reuse.
void MD5Final(uint8_t digest[kMD5DigestSize], MD5Context& context);
