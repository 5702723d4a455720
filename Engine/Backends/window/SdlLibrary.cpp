/*
 * Opens SDL2 with dlopen and fills a table of function pointers from it, one for each name in
 * PLAYHOST_SDL_FUNCTIONS. The first Get does this and keeps the outcome, good or bad; Get and
 * GetIfLoaded then hand out the one shared table.
 */
#include "window/SdlLibrary.h"

#include <dlfcn.h>

namespace {

SdlLibrary gLibrary;
std::string gLoadError;
int gLoadState = -1;  // -1 not tried, 0 failed, 1 loaded

}  // namespace

bool SdlLibrary::Load(const char* fileName, SdlLibrary& pOut, std::string& pOutError) {
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        pOutError = std::string(fileName) + " cannot be loaded (" + (reason != nullptr ? reason : "not found") + ")";
        return false;
    }
    // Filled as a local table, so pOut stays untouched on failure; missing keeps the first absent
    // name for the message.
    SdlLibrary loaded;
    const char* missing = nullptr;
#define PLAYHOST_SDL_LOAD(name)                                                   \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(library, #name)); \
    if (loaded.name == nullptr && missing == nullptr)                             \
        missing = #name;
    PLAYHOST_SDL_FUNCTIONS(PLAYHOST_SDL_LOAD)
#undef PLAYHOST_SDL_LOAD
    if (missing != nullptr) {
        pOutError = std::string(fileName) + " lacks " + missing + " (SDL 2.0.18 or later is needed)";
        dlclose(library);
        return false;
    }
    // The handle is not kept, so a loaded library stays for the life of the process.
    pOut = loaded;
    return true;
}

const SdlLibrary* SdlLibrary::Get() {
    if (gLoadState < 0)
        gLoadState = Load(kFileName, gLibrary, gLoadError) ? 1 : 0;
    return GetIfLoaded();
}

const SdlLibrary* SdlLibrary::GetIfLoaded() { return gLoadState == 1 ? &gLibrary : nullptr; }

const char* SdlLibrary::GetLoadError() { return gLoadError.c_str(); }
