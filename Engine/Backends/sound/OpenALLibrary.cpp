#include "sound/OpenALLibrary.h"

#include <dlfcn.h>

bool OpenALLibrary::Load(const char* name, OpenALLibrary* pOut) {
    void* library = name != nullptr ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (library == nullptr)
        return false;
    OpenALLibrary lib;
    bool complete = true;
#define PLAYHOST_OPENAL_LOAD(name)                                           \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(library, #name)); \
    complete = complete && lib.name != nullptr;
    PLAYHOST_OPENAL_FUNCTIONS(PLAYHOST_OPENAL_LOAD)
#undef PLAYHOST_OPENAL_LOAD
    if (complete)
        *pOut = lib;
    return complete;
}

const OpenALLibrary* OpenALLibrary::Get() {
    static OpenALLibrary sLibrary;
    static const bool sbLoaded = Load(kName, &sLibrary);
    return sbLoaded ? &sLibrary : nullptr;
}
