#pragma once
// The GOG Galaxy client: the counterpart of SteamClient for Galaxy. Loads the Galaxy library on
// demand, starts Galaxy with the client identifier and secret (settings of the installation,
// never written in code and never printed), owns the GOG achievement manager and updates it
// once per frame. Exceptions from Galaxy never leave Update. Process-wide state, surviving an
// engine restart. Main thread only.
#include <memory>

#include "core/text/String.h"
#include "store/StoreApi.h"

class StoreLibrary;

class GalaxyClient {
public:
    using Connector = bool (*)(StoreLibrary& library, std::unique_ptr<GalaxyStoreApi>& outApi);

    // Environment variables that hold the client identifier and secret.
    static constexpr const char* kClientIDVariable = "PLAYHOST_GALAXY_CLIENT_ID";
    static constexpr const char* kClientSecretVariable = "PLAYHOST_GALAXY_CLIENT_SECRET";

    static void Create();
    // Starts Galaxy on the first call after Create (one attempt per process), then updates the
    // manager while active.
    static void Update();
    static void Destroy();
    static bool Exists();
    static bool IsActive();
    // Set as soon as the library loaded, never cleared (answers "IsRunningGog").
    static bool IsLibraryLoaded();
    static GalaxyStoreApi* GetApi();

    // Starts Galaxy: false when it reported an error or threw (the instance is then reset).
    static bool Initialize(GalaxyStoreApi& api, const String& clientID, const String& clientSecret,
                           bool throwExceptions);
    // The identifier and secret for the start; by default from the environment variables above.
    static void SetCredentials(const String& clientID, const String& clientSecret);

    static void SetConnector(Connector connector);
    static void ResetProcessState();
};

using GogLoader = GalaxyClient;
