#pragma once
// One running digest in OpenSSL's EVP interface, owned by value. The engine's MD5 and SHA-2
// contexts hold one each: they stay plain values that callers embed, copy (the HMAC re-key
// copies) and drop without a release call, while the hashing runs at libcrypto's speed.
#include <cstddef>
#include <cstdint>

struct evp_md_ctx_st;

class EvpDigest {
public:
    enum class Algorithm : uint8_t { kMD5, kSHA224, kSHA256, kSHA384, kSHA512 };

    EvpDigest() = default;
    EvpDigest(const EvpDigest& other);
    EvpDigest& operator=(const EvpDigest& other);
    ~EvpDigest();

    // Starts a new digest, reusing the OpenSSL context when one is held. Aborts only when
    // libcrypto cannot make a context (out of memory) or lacks its default provider.
    void Init(Algorithm algorithm);
    // Adds `length` bytes; null is allowed when `length` is 0. Ignored before Init.
    void Update(const uint8_t* data, size_t length);
    // Writes the digest and leaves the context needing Init again.
    void Final(uint8_t* digest);
    // Frees the OpenSSL context; libcrypto clears its state as it frees it.
    void Release();

    // One-shot digest without a held context.
    static void Digest(Algorithm algorithm, const uint8_t* data, size_t length, uint8_t* digest);

private:
    evp_md_ctx_st* mpContext = nullptr;
};
