#include "app/store/SteamClient.h"

#include <cstdio>

#include "app/cycle/BuildSettings.h"
#include "app/store/SteamAchievementManager.h"
#include "app/store/StoreClientState.h"
#include "store/StoreLibrary.h"

namespace {

constexpr size_t kMiniDumpCommentBytes = 1024;

bool ConnectThroughLibrary(StoreLibrary& library, std::unique_ptr<SteamStoreApi>& outApi) {
    if (!library.Load(StoreLibrary::kSteamLibraryName))
        return false;
    outApi = library.BindSteam();
    return true;
}

using SteamState = StoreClientState<SteamStoreApi, Steam::AchievementManager>;

SteamState& State() {
    static SteamState* spState = new SteamState(&ConnectThroughLibrary);  // lives to the end of the process
    return *spState;
}

void Start(SteamState& state) {
    const bool loaded = state.Connect();
    if (loaded && state.mpApi != nullptr && state.mpApi->Init()) {
        state.mbActive = true;
        state.mpManager = std::make_unique<Steam::AchievementManager>(*state.mpApi);
        char comment[kMiniDumpCommentBytes];
        std::snprintf(comment, sizeof(comment), "%s - %s - %s", BuildSettings::GetBranch(), "Autobuild",
                      BuildSettings::GetRevision());
        state.mpApi->SetMiniDumpComment(comment);
        return;
    }
    state.Disconnect();
}

}  // namespace

void SteamClient::Create() {
    State().mbClient = true;
}

void SteamClient::Update() {
    SteamState& state = State();
    if (!state.mbClient)
        return;
    if (!state.mbLoadAttempted)
        Start(state);
    if (!state.mbActive)
        return;
    state.mpApi->RunCallbacks();
    if (state.mpManager != nullptr)
        state.mpManager->StorePendingStats();
}

void SteamClient::Destroy() {
    SteamState& state = State();
    if (!state.mbClient)
        return;
    state.mpManager.reset();
    if (state.mbActive) {
        state.mbActive = false;
        state.Disconnect();
    }
    state.mbClient = false;
}

bool SteamClient::Exists() {
    return State().mbClient;
}

bool SteamClient::IsActive() {
    return State().mbActive;
}

bool SteamClient::WasLoadAttempted() {
    return State().mbLoadAttempted;
}

SteamStoreApi* SteamClient::GetApi() {
    return State().GetApi();
}

void SteamClient::SetConnector(Connector connector) {
    State().SetConnector(connector);
}

void SteamClient::ResetProcessState() {
    State().Forget();
}
