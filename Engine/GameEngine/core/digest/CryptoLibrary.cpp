/*
 * Opens libcrypto at run time and fills one shared table of function pointers, which callers
 * receive complete or not at all.
 */
#include "core/digest/CryptoLibrary.h"

#include <dlfcn.h>

namespace {

bool Load(CryptoLibrary& lib) {
    void* library = dlopen(CryptoLibrary::kName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    // One missing symbol keeps this false, though the remaining names are still looked up.
    bool complete = true;
#define PLAYHOST_CRYPTO_LOAD(name)                                           \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(library, #name)); \
    complete = complete && lib.name != nullptr;
    PLAYHOST_CRYPTO_FUNCTIONS(PLAYHOST_CRYPTO_LOAD)
#undef PLAYHOST_CRYPTO_LOAD
    return complete;
}

}  // namespace

const CryptoLibrary* CryptoLibrary::Get() {
    static CryptoLibrary sLibrary;
    static const bool sbLoaded = Load(sLibrary);
    return sbLoaded ? &sLibrary : nullptr;
}
