/*
 * Keeps at most one dlopen handle, and both Bind calls answer null whatever is loaded.
 */
#include "store/StoreLibrary.h"

#include <dlfcn.h>

bool StoreLibrary::Load(const char* fileName) {
    // Released first, so a failed load leaves nothing loaded rather than the previous library.
    Unload();
    if (fileName == nullptr || fileName[0] == '\0')
        return false;
    mpModule = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    return mpModule != nullptr;
}

void StoreLibrary::Unload() {
    if (mpModule != nullptr)
        dlclose(mpModule);
    mpModule = nullptr;
}

std::unique_ptr<SteamStoreApi> StoreLibrary::BindSteam() {
    return nullptr;
}

std::unique_ptr<GalaxyStoreApi> StoreLibrary::BindGalaxy() {
    return nullptr;
}
