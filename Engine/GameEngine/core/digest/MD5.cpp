#include "core/digest/MD5.h"

void MD5Init(MD5Context& context) { context.mDigest.Init(EvpDigest::Algorithm::kMD5); }

void MD5Update(MD5Context& context, const uint8_t* data, uint32_t length) { context.mDigest.Update(data, length); }

void MD5Final(uint8_t digest[kMD5DigestSize], MD5Context& context) {
    context.mDigest.Final(digest);
    // Freeing clears libcrypto's copy of the state and leaves the context all zero.
    context.mDigest.Release();
}
