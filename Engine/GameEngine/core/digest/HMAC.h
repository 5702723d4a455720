#pragma once
// HMAC (RFC 2104) over each SHA-2 variant, in an init / update / final form with a cheap
// re-key (Reinit) and a one-shot form. The engine itself authenticates with HMAC-SHA-256;
// keys come from settings and must never be logged.
#include <cstdint>

#include "core/digest/SHA2.h"

// One keyed MAC computation. The reinit copies let several messages be authenticated with
// the same key without hashing the key blocks again.
struct HMACSHA224Context {
    SHA256Context mInside;         // inner hash, fed with the inner key block
    SHA256Context mOutside;        // outer hash, fed with the outer key block
    SHA256Context mInsideReinit;   // mInside right after keying
    SHA256Context mOutsideReinit;  // mOutside right after keying
    uint8_t mBlockIpad[kSHA256BlockSize];   // key XOR 0x36, padded with 0x36
    uint8_t mBlockOpad[kSHA256BlockSize];   // key XOR 0x5C, padded with 0x5C
};

struct HMACSHA256Context {
    SHA256Context mInside;
    SHA256Context mOutside;
    SHA256Context mInsideReinit;
    SHA256Context mOutsideReinit;
    uint8_t mBlockIpad[kSHA256BlockSize];
    uint8_t mBlockOpad[kSHA256BlockSize];
};

struct HMACSHA384Context {
    SHA512Context mInside;
    SHA512Context mOutside;
    SHA512Context mInsideReinit;
    SHA512Context mOutsideReinit;
    uint8_t mBlockIpad[kSHA512BlockSize];
    uint8_t mBlockOpad[kSHA512BlockSize];
};

struct HMACSHA512Context {
    SHA512Context mInside;
    SHA512Context mOutside;
    SHA512Context mInsideReinit;
    SHA512Context mOutsideReinit;
    uint8_t mBlockIpad[kSHA512BlockSize];
    uint8_t mBlockOpad[kSHA512BlockSize];
};

// Keys the context. A key longer than the block size (64 bytes for SHA-224/256, 128 for
// SHA-384/512) is replaced by its digest first; an empty key (null allowed) is valid.
void HMACSHA224Init(HMACSHA224Context& context, const uint8_t* key, uint32_t keyLength);
void HMACSHA256Init(HMACSHA256Context& context, const uint8_t* key, uint32_t keyLength);
void HMACSHA384Init(HMACSHA384Context& context, const uint8_t* key, uint32_t keyLength);
void HMACSHA512Init(HMACSHA512Context& context, const uint8_t* key, uint32_t keyLength);

// Returns the context to the state right after Init, ready for a new message.
void HMACSHA224Reinit(HMACSHA224Context& context);
void HMACSHA256Reinit(HMACSHA256Context& context);
void HMACSHA384Reinit(HMACSHA384Context& context);
void HMACSHA512Reinit(HMACSHA512Context& context);

// Feeds message bytes to the inner hash.
void HMACSHA224Update(HMACSHA224Context& context, const uint8_t* data, uint32_t length);
void HMACSHA256Update(HMACSHA256Context& context, const uint8_t* data, uint32_t length);
void HMACSHA384Update(HMACSHA384Context& context, const uint8_t* data, uint32_t length);
void HMACSHA512Update(HMACSHA512Context& context, const uint8_t* data, uint32_t length);

// Finishes the MAC and copies its first `macLength` bytes to `mac` (a truncated MAC when
// shorter than the digest). A macLength above the digest size copies the whole digest only.
// Call Reinit before authenticating another message with the same context.
void HMACSHA224Final(HMACSHA224Context& context, uint8_t* mac, uint32_t macLength);
void HMACSHA256Final(HMACSHA256Context& context, uint8_t* mac, uint32_t macLength);
void HMACSHA384Final(HMACSHA384Context& context, uint8_t* mac, uint32_t macLength);
void HMACSHA512Final(HMACSHA512Context& context, uint8_t* mac, uint32_t macLength);

// One-shot forms: init, update and final on a local context, which is wiped afterwards so
// that no key material stays on the stack.
void HMACSHA224(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
                uint8_t* mac, uint32_t macLength);
void HMACSHA256(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
                uint8_t* mac, uint32_t macLength);
void HMACSHA384(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
                uint8_t* mac, uint32_t macLength);
void HMACSHA512(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
                uint8_t* mac, uint32_t macLength);
