/*
 * Maps the SHA-2 functions onto EvpDigest, which does the hashing in libcrypto. SHA-224 shares a
 * context type with SHA-256, and SHA-384 with SHA-512.
 */
#include "core/digest/SHA2.h"

using Algorithm = EvpDigest::Algorithm;

// The algorithm is fixed here and stays with the context; the update and final functions below do
// not name it again.
void SHA256Init(SHA256Context& context) { context.mDigest.Init(Algorithm::kSHA256); }
void SHA224Init(SHA256Context& context) { context.mDigest.Init(Algorithm::kSHA224); }
void SHA512Init(SHA512Context& context) { context.mDigest.Init(Algorithm::kSHA512); }
void SHA384Init(SHA512Context& context) { context.mDigest.Init(Algorithm::kSHA384); }

void SHA256Update(SHA256Context& context, const uint8_t* data, uint32_t length) { context.mDigest.Update(data, length); }
void SHA224Update(SHA256Context& context, const uint8_t* data, uint32_t length) { context.mDigest.Update(data, length); }
void SHA512Update(SHA512Context& context, const uint8_t* data, uint32_t length) { context.mDigest.Update(data, length); }
void SHA384Update(SHA512Context& context, const uint8_t* data, uint32_t length) { context.mDigest.Update(data, length); }

// The number of bytes written follows from the Init used: 32 for SHA-256, 28 for SHA-224, 64 for
// SHA-512 and 48 for SHA-384. The context needs Init again afterwards.
void SHA256Final(SHA256Context& context, uint8_t* digest) { context.mDigest.Final(digest); }
void SHA224Final(SHA256Context& context, uint8_t* digest) { context.mDigest.Final(digest); }
void SHA512Final(SHA512Context& context, uint8_t* digest) { context.mDigest.Final(digest); }
void SHA384Final(SHA512Context& context, uint8_t* digest) { context.mDigest.Final(digest); }

// The one-shot forms need no context, and data may be null when length is 0.
void SHA256(const uint8_t* data, uint32_t length, uint8_t* digest) { EvpDigest::Digest(Algorithm::kSHA256, data, length, digest); }
void SHA224(const uint8_t* data, uint32_t length, uint8_t* digest) { EvpDigest::Digest(Algorithm::kSHA224, data, length, digest); }
void SHA512(const uint8_t* data, uint32_t length, uint8_t* digest) { EvpDigest::Digest(Algorithm::kSHA512, data, length, digest); }
void SHA384(const uint8_t* data, uint32_t length, uint8_t* digest) { EvpDigest::Digest(Algorithm::kSHA384, data, length, digest); }
