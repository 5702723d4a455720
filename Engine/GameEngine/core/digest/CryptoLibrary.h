#pragma once
// libcrypto, loaded when the first digest is taken or a certificate file is read rather than
// when the program starts: it is the largest library the program would otherwise map, and
// relocating it at every start touched over a megabyte of its tables, for a program that may
// take no digest at all.
#include <openssl/evp.h>
#include <openssl/x509.h>

// The functions the engine calls.
#define PLAYHOST_CRYPTO_FUNCTIONS(X) \
    X(EVP_Digest)                    \
    X(EVP_DigestInit_ex)             \
    X(EVP_DigestUpdate)              \
    X(EVP_DigestFinal_ex)            \
    X(EVP_MD_CTX_new)                \
    X(EVP_MD_CTX_copy_ex)            \
    X(EVP_MD_CTX_free)               \
    X(EVP_MD_fetch)                  \
    X(EVP_MD_free)                   \
    X(X509_STORE_load_file)

// One member per function, named after it.
struct CryptoLibrary {
#define PLAYHOST_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    PLAYHOST_CRYPTO_FUNCTIONS(PLAYHOST_CRYPTO_MEMBER)
#undef PLAYHOST_CRYPTO_MEMBER

    // The library's file name, for loading and for messages.
    static constexpr const char* kName = "libcrypto.so.3";

    // The library, loaded on the first call (from any thread) and kept; null, then and on every
    // later call, when it or one of the functions is missing.
    static const CryptoLibrary* Get();
};
