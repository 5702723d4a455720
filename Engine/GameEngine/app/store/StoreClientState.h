#pragma once
// The process-wide state one store client keeps (SteamClient, GalaxyClient): whether the
// client exists, whether the load was attempted and succeeded, the library, its interface and
// the client's achievement manager. It survives engine restarts; main thread only.
#include <memory>

#include "store/StoreLibrary.h"

template <class Api, class Manager>
struct StoreClientState {
    // Loads the store's library into `library` and binds its interface into `outApi` (null when
    // there is none to bind); answers whether the library loaded.
    using Connector = bool (*)(StoreLibrary& library, std::unique_ptr<Api>& outApi);

    explicit StoreClientState(Connector defaultConnector)
        : mConnector(defaultConnector), mDefaultConnector(defaultConnector) {}

    // Marks the one load attempt of the process and makes it.
    bool Connect() {
        mbLoadAttempted = true;
        return mConnector(mLibrary, mpApi);
    }
    // Lets go of the interface and unloads the library.
    void Disconnect() {
        mpApi.reset();
        mLibrary.Unload();
    }
    Api* GetApi() const { return mbActive ? mpApi.get() : nullptr; }
    void SetConnector(Connector connector) { mConnector = connector != nullptr ? connector : mDefaultConnector; }
    // Back to the state at program start.
    void Forget() {
        mpManager.reset();
        Disconnect();
        mbClient = mbLoadAttempted = mbActive = false;
    }

    bool mbClient = false;
    bool mbLoadAttempted = false;
    bool mbActive = false;
    StoreLibrary mLibrary;
    std::unique_ptr<Api> mpApi;
    std::unique_ptr<Manager> mpManager;
    Connector mConnector;
    Connector mDefaultConnector;
};
