/*
 * Opens the library and fills one function pointer per listed name, handing out the table only
 * when every lookup succeeded. The library is never closed, so the pointers stay valid.
 */
#include "sound/SndfileLibrary.h"

#include <dlfcn.h>

namespace {

bool SndfileLoadFunctions(SndfileLibrary& lib) {
    void* library = dlopen(SndfileLibrary::kName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    bool complete = true;
#define PLAYHOST_SNDFILE_LOAD(name)                                          \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(library, #name)); \
    complete = complete && lib.name != nullptr;
    PLAYHOST_SNDFILE_FUNCTIONS(PLAYHOST_SNDFILE_LOAD)
#undef PLAYHOST_SNDFILE_LOAD
    return complete;
}

}  // namespace

const SndfileLibrary* SndfileLibrary::Get() {
    static SndfileLibrary sLibrary;
    // Initialising a function's static runs once, even when threads race here.
    static const bool sbLoaded = SndfileLoadFunctions(sLibrary);
    return sbLoaded ? &sLibrary : nullptr;
}
