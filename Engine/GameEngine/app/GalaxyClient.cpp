/*
 * Runs the store client from one process-wide state that every static method shares. Create only
 * marks the client present; the first Update after it connects the library, initialises the API
 * and starts the achievement manager, and later ones just update that manager. The start is tried
 * once until ResetProcessState, so a Create after a Destroy leaves the client present but
 * inactive. Credentials and a connector therefore have to be set before that first Update.
 */
#include "app/GalaxyClient.h"

#include <cstdlib>

#include "app/GogAchievementManager.h"
#include "app/SecretText.h"
#include "store/StoreLibrary.h"

namespace {

// True means only that the library loaded. The bound API is handed over untested, so Start checks
// the pointer itself.
bool ConnectThroughLibrary(StoreLibrary& library, std::unique_ptr<GalaxyStoreApi>& outApi) {
    if (!library.Load(StoreLibrary::kGalaxyLibraryName))
        return false;
    outApi = library.BindGalaxy();
    return true;
}

String EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return String(value != nullptr ? value : "");
}

struct GalaxyState {
    bool mbClient = false;
    bool mbLoadAttempted = false;
    bool mbLibraryLoaded = false;
    bool mbActive = false;
    bool mbCredentialsSet = false;
    String mClientID;
    String mClientSecret;
    StoreLibrary mLibrary;
    std::unique_ptr<GalaxyStoreApi> mpApi;
    std::unique_ptr<GogAchievementManager> mpManager;
    GalaxyClient::Connector mConnector = &ConnectThroughLibrary;
};

GalaxyState& State() {
    static GalaxyState* spState = new GalaxyState();  // lives to the end of the process
    return *spState;
}

// An exception counts as no instance, which sends Start to its clean-up path.
bool HasInstance(GalaxyStoreApi& api) {
    try {
        return api.HasInstance();
    } catch (...) {
        return false;
    }
}

void Start(GalaxyState& state) {
    // Set before connecting, so a failed attempt is not repeated on every Update.
    state.mbLoadAttempted = true;
    const bool loaded = state.mConnector(state.mLibrary, state.mpApi);
    if (loaded) {
        // Stays true when the initialisation below fails and after Destroy unloads the library.
        state.mbLibraryLoaded = true;
        if (!state.mbCredentialsSet) {
            state.mClientID = EnvironmentText(GalaxyClient::kClientIDVariable);
            state.mClientSecret = EnvironmentText(GalaxyClient::kClientSecretVariable);
        }
        const bool started = state.mpApi != nullptr &&
                             GalaxyClient::Initialize(*state.mpApi, state.mClientID, state.mClientSecret, true);
        // Only the initialisation needs the secret, so the held copy is wiped whether or not it
        // succeeded.
        WipeText(state.mClientSecret);
        if (started && HasInstance(*state.mpApi)) {
            state.mbActive = true;
            state.mpManager = std::make_unique<GogAchievementManager>(*state.mpApi);
            state.mpManager->Start();
            return;
        }
    }
    // Reached when any part of the start failed. The API was bound from the library, so it is
    // released before the unload.
    state.mpApi.reset();
    state.mLibrary.Unload();
}

}  // namespace

// Init can fail by throwing or by leaving a last error. Both end in ResetInstance and false, and
// an exception from that reset is swallowed too.
bool GalaxyClient::Initialize(GalaxyStoreApi& api, const String& clientID, const String& clientSecret,
                              bool throwExceptions) {
    try {
        api.Init(clientID.c_str(), clientSecret.c_str(), throwExceptions);
        if (!api.HasLastError())
            return true;
    } catch (...) {
    }
    try {
        api.ResetInstance();
    } catch (...) {
    }
    return false;
}

void GalaxyClient::SetCredentials(const String& clientID, const String& clientSecret) {
    GalaxyState& state = State();
    state.mClientID = clientID;
    state.mClientSecret = clientSecret;
    // Set even for empty texts, so Start then no longer reads the environment variables.
    state.mbCredentialsSet = true;
}

void GalaxyClient::Create() {
    State().mbClient = true;
}

void GalaxyClient::Update() {
    GalaxyState& state = State();
    if (!state.mbClient)
        return;
    if (!state.mbLoadAttempted)
        Start(state);
    if (!state.mbActive || state.mpManager == nullptr)
        return;
    try {
        state.mpManager->Update();
    } catch (...) {
    }
}

void GalaxyClient::Destroy() {
    GalaxyState& state = State();
    if (!state.mbClient)
        return;
    if (state.mbActive && state.mpManager != nullptr) {
        try {
            state.mpManager->Shutdown();
        } catch (...) {
        }
    }
    // The manager was built on a reference to the API, so it goes first.
    state.mpManager.reset();
    if (state.mbActive) {
        state.mbActive = false;
        state.mpApi.reset();
        state.mLibrary.Unload();
    }
    state.mbClient = false;
}

bool GalaxyClient::Exists() {
    return State().mbClient;
}

bool GalaxyClient::IsActive() {
    return State().mbActive;
}

bool GalaxyClient::IsLibraryLoaded() {
    return State().mbLibraryLoaded;
}

GalaxyStoreApi* GalaxyClient::GetApi() {
    GalaxyState& state = State();
    return state.mbActive ? state.mpApi.get() : nullptr;
}

void GalaxyClient::SetConnector(Connector connector) {
    State().mConnector = connector != nullptr ? connector : &ConnectThroughLibrary;
}

// Works without a present client and allows a new start attempt; the installed connector is kept.
void GalaxyClient::ResetProcessState() {
    GalaxyState& state = State();
    if (state.mpManager != nullptr)
        state.mpManager->Shutdown();
    state.mpManager.reset();
    state.mpApi.reset();
    state.mLibrary.Unload();
    WipeText(state.mClientSecret);
    state.mClientID = String();
    state.mbClient = state.mbLoadAttempted = state.mbLibraryLoaded = state.mbActive = false;
    state.mbCredentialsSet = false;
}
