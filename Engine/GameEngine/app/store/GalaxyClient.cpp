#include "app/store/GalaxyClient.h"

#include <cstdlib>

#include "app/store/GogAchievementManager.h"
#include "app/services/SecretText.h"
#include "app/store/StoreClientState.h"
#include "store/StoreLibrary.h"

namespace {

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

struct GalaxyState : StoreClientState<GalaxyStoreApi, GogAchievementManager> {
    GalaxyState() : StoreClientState(&ConnectThroughLibrary) {}

    bool mbLibraryLoaded = false;
    bool mbCredentialsSet = false;
    String mClientID;
    String mClientSecret;
};

GalaxyState& State() {
    static GalaxyState* spState = new GalaxyState();  // lives to the end of the process
    return *spState;
}

bool HasInstance(GalaxyStoreApi& api) {
    try {
        return api.HasInstance();
    } catch (...) {
        return false;
    }
}

void Start(GalaxyState& state) {
    const bool loaded = state.Connect();
    if (loaded) {
        state.mbLibraryLoaded = true;
        if (!state.mbCredentialsSet) {
            state.mClientID = EnvironmentText(GalaxyClient::kClientIDVariable);
            state.mClientSecret = EnvironmentText(GalaxyClient::kClientSecretVariable);
        }
        const bool started = state.mpApi != nullptr &&
                             GalaxyClient::Initialize(*state.mpApi, state.mClientID, state.mClientSecret, true);
        WipeText(state.mClientSecret);
        if (started && HasInstance(*state.mpApi)) {
            state.mbActive = true;
            state.mpManager = std::make_unique<GogAchievementManager>(*state.mpApi);
            state.mpManager->Start();
            return;
        }
    }
    state.Disconnect();
}

}  // namespace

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
    state.mpManager.reset();
    if (state.mbActive) {
        state.mbActive = false;
        state.Disconnect();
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
    return State().GetApi();
}

void GalaxyClient::SetConnector(Connector connector) {
    State().SetConnector(connector);
}

void GalaxyClient::ResetProcessState() {
    GalaxyState& state = State();
    if (state.mpManager != nullptr)
        state.mpManager->Shutdown();
    state.Forget();
    WipeText(state.mClientSecret);
    state.mClientID = String();
    state.mbLibraryLoaded = state.mbCredentialsSet = false;
}
