#pragma once
// Loads a store front's client library on demand (dlopen) and binds its programming interface.
// The store libraries are not part of this system: when a library is absent the loader answers
// absent and the game runs without that store. No binding to a library's own interfaces is
// built here (their headers are the stores' own), so a library that is present loads and is
// then reported as not startable; a binding can be added behind StoreApi.h.
#include <memory>

#include "store/StoreApi.h"

class StoreLibrary {
public:
    // File names of the clients' libraries on this system.
    static constexpr const char* kSteamLibraryName = "libsteam_api.so";
    static constexpr const char* kGalaxyLibraryName = "libGalaxy64.so";
    // Whether BindSteam can bind the Steam library. Without a binding the client does not load
    // it: the library could never start, and loading it only runs its start-up code and
    // searches every system library folder for it at each start.
    static constexpr bool kSteamBindingBuilt = false;

    StoreLibrary() = default;
    StoreLibrary(const StoreLibrary&) = delete;
    StoreLibrary& operator=(const StoreLibrary&) = delete;
    ~StoreLibrary() { Unload(); }

    // Loads `fileName` (searched the system's way); false when it cannot be loaded.
    bool Load(const char* fileName);
    // Unloads the library when one is loaded.
    void Unload();
    bool IsLoaded() const { return mpModule != nullptr; }

    // The programming interface of the loaded library, or null when there is none to bind.
    std::unique_ptr<SteamStoreApi> BindSteam();
    std::unique_ptr<GalaxyStoreApi> BindGalaxy();

private:
    void* mpModule = nullptr;
};
