#include "core/digest/EvpDigest.h"

#include <cstdio>
#include <cstdlib>

#include "core/digest/CryptoLibrary.h"

namespace {

// libcrypto, loaded by the first digest. Without it no digest can be taken: the program stops
// with a line, as it did when the system refused to start it without the library.
const CryptoLibrary& Crypto() {
    static const CryptoLibrary* spLibrary = [] {
        const CryptoLibrary* library = CryptoLibrary::Get();
        if (library == nullptr) {
            std::fprintf(stderr, "Playhost: %s could not be loaded; digests cannot be taken\n", CryptoLibrary::kName);
            std::abort();
        }
        return library;
    }();
    return *spLibrary;
}

// The digest implementations are fetched once: an implicit fetch on every Init costs more
// than hashing a short message.
struct FetchedDigests {
    EVP_MD* mDigests[5];
    FetchedDigests() {
        const char* names[5] = {"MD5", "SHA224", "SHA256", "SHA384", "SHA512"};
        for (int i = 0; i < 5; ++i)
            mDigests[i] = Crypto().EVP_MD_fetch(nullptr, names[i], nullptr);
    }
    ~FetchedDigests() {
        for (EVP_MD* digest : mDigests)
            Crypto().EVP_MD_free(digest);
    }
};

const EVP_MD* DigestFor(EvpDigest::Algorithm algorithm) {
    static const FetchedDigests fetched;
    const EVP_MD* digest = fetched.mDigests[int(algorithm)];
    if (!digest) {
        // Only a libcrypto without its default provider gets here; hashing cannot go on.
        std::abort();
    }
    return digest;
}

EVP_MD_CTX* NewContext() {
    EVP_MD_CTX* context = Crypto().EVP_MD_CTX_new();
    if (!context)
        std::abort();
    return context;
}

}  // namespace

EvpDigest::EvpDigest(const EvpDigest& other) {
    if (other.mpContext) {
        mpContext = NewContext();
        Crypto().EVP_MD_CTX_copy_ex(mpContext, other.mpContext);
    }
}

EvpDigest& EvpDigest::operator=(const EvpDigest& other) {
    if (this == &other)
        return *this;
    if (!other.mpContext) {
        Release();
        return *this;
    }
    if (!mpContext)
        mpContext = NewContext();
    Crypto().EVP_MD_CTX_copy_ex(mpContext, other.mpContext);
    return *this;
}

EvpDigest::~EvpDigest() { Release(); }

void EvpDigest::Init(Algorithm algorithm) {
    if (!mpContext)
        mpContext = NewContext();
    Crypto().EVP_DigestInit_ex(mpContext, DigestFor(algorithm), nullptr);
}

void EvpDigest::Update(const uint8_t* data, size_t length) {
    if (mpContext && length)
        Crypto().EVP_DigestUpdate(mpContext, data, length);
}

void EvpDigest::Final(uint8_t* digest) {
    if (mpContext)
        Crypto().EVP_DigestFinal_ex(mpContext, digest, nullptr);
}

void EvpDigest::Release() {
    if (mpContext != nullptr)
        Crypto().EVP_MD_CTX_free(mpContext);
    mpContext = nullptr;
}

void EvpDigest::Digest(Algorithm algorithm, const uint8_t* data, size_t length, uint8_t* digest) {
    static const uint8_t kEmpty = 0;
    Crypto().EVP_Digest(length ? data : &kEmpty, length, digest, nullptr, DigestFor(algorithm), nullptr);
}
