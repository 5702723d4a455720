#include "sound/OpenALLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

void OpenALQuietAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// OpenAL Soft's and ALSA's own messages do not belong on the player's console: on a machine
// without a sound card they were nine lines on standard error, where the back end says in one
// line that sound runs without output. OpenAL Soft reads its log level from the environment
// when it first starts; ALSA reports through a handler of its own, set in the library that
// OpenAL Soft loads after us (a library is loaded once, so the handler stays in place; the
// library is kept loaded for it). A log level the user set is kept, and with it ALSA's lines.
// The environment's part is done once, on the first caller's thread (PrepareEnvironment).
bool OpenALQuietEnvironment() {
    static const bool sbQuieted = [] {
        if (std::getenv("ALSOFT_LOGLEVEL") != nullptr)
            return false;
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        return true;
    }();
    return sbQuieted;
}

void OpenALQuietLibraryLogs() {
    static const bool sbQuieted = [] {
        if (!OpenALQuietEnvironment())
            return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
            auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
            if (setHandler != nullptr)
                setHandler(&OpenALQuietAlsaMessage);
        }
        return true;
    }();
    static_cast<void>(sbQuieted);
}

}  // namespace

void OpenALLibrary::PrepareEnvironment() {
    OpenALQuietEnvironment();
}

bool OpenALLibrary::Load(const char* name, OpenALLibrary* pOut) {
    OpenALQuietLibraryLogs();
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
