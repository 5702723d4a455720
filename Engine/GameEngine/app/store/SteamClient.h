#pragma once
// The Steam client: loads the Steam client library on demand, starts Steam's programming
// interface, owns the Steam achievement manager and gives Steam time once per frame. The
// library is optional: when it cannot be loaded or Steam does not start, the client stays
// inactive for the rest of the process and every store operation quietly does nothing.
//
// The state lives in process-wide statics, so the client, its library and its manager survive
// an engine restart. The client object only allows the load: every operation does nothing
// while it does not exist (Create makes it; the platform object, the "StartExternalPlatforms"
// script call and the first language query ask for it). Main thread only.
#include <memory>

#include "store/StoreApi.h"

class StoreLibrary;

class SteamClient {
public:
    // Loads the store's library into `library` and binds its interface into `outApi` (null
    // when there is none to bind). Answers whether the library loaded.
    using Connector = bool (*)(StoreLibrary& library, std::unique_ptr<SteamStoreApi>& outApi);

    // Makes the client when there is none; a second call changes nothing.
    static void Create();
    // Starts Steam on the first call after Create (one attempt per process), then, while
    // active, runs Steam's callbacks and the manager's pending store. Nothing without a client.
    static void Update();
    // Deletes the manager and the client; when active, unloads the library.
    static void Destroy();
    static bool Exists();
    static bool IsActive();
    // Whether the load was attempted in this process.
    static bool WasLoadAttempted();
    // Steam's interface while active, else null.
    static SteamStoreApi* GetApi();

    // How the library is reached (the store library loader by default).
    static void SetConnector(Connector connector);
    // Forgets the whole process-wide state (for tests, which run many processes' worth).
    static void ResetProcessState();
};

// The same state object under its loader name.
using SteamLoader = SteamClient;
