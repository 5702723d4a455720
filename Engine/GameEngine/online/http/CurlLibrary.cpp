#include "online/http/CurlLibrary.h"

#include <dlfcn.h>

#include "core/console/ConsoleBase.h"

namespace {

// The name libcurl has had for its ABI since 7.16.
constexpr const char* kCurlLibraryName = "libcurl.so.4";

bool Load(CurlLibrary& lib) {
    void* library = dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ConsolePrintf("HTTP: %s could not be loaded; transfers fail\n", kCurlLibraryName);
        return false;
    }
    bool complete = true;
#define PLAYHOST_CURL_LOAD(name)                                             \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(library, #name)); \
    complete = complete && lib.name != nullptr;
    PLAYHOST_CURL_FUNCTIONS(PLAYHOST_CURL_LOAD)
#undef PLAYHOST_CURL_LOAD
    if (!complete) {
        ConsolePrintf("HTTP: %s lacks functions the client calls; transfers fail\n", kCurlLibraryName);
        return false;
    }
    // Once per process, before any other call; libcurl's global state is kept until it ends.
    if (lib.curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        ConsolePrintf("HTTP: %s could not be set up; transfers fail\n", kCurlLibraryName);
        return false;
    }
    return true;
}

}  // namespace

const CurlLibrary* CurlLibrary::Get() {
    static CurlLibrary sLibrary;
    static const bool sbLoaded = Load(sLibrary);
    return sbLoaded ? &sLibrary : nullptr;
}
