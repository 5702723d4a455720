/*
 * Runs the Steam connection as a small state machine over one process-wide state. Create only
 * raises a flag; the next Update makes the single start attempt, and later ones pump Steam and
 * retry the pending store. An attempt stays recorded through Destroy, so a client created again
 * after it stays inactive until ResetProcessState clears the record.
 */
#include "app/store/SteamClient.h"

#include <cstdio>

#include "app/state/BuildSettings.h"
#include "app/store/SteamAchievementManager.h"
#include "app/store/StoreClientState.h"
#include "store/StoreLibrary.h"

namespace {

constexpr size_t kMiniDumpCommentBytes = 1024;

bool ConnectThroughLibrary(StoreLibrary& library, std::unique_ptr<SteamStoreApi>& outApi) {
    if (!StoreLibrary::kSteamBindingBuilt || !library.Load(StoreLibrary::kSteamLibraryName))
        return false;
    outApi = library.BindSteam();
    return true;
}

using SteamState = StoreClientState<SteamStoreApi, Steam::AchievementManager>;

SteamState& SteamClientState() {
    static SteamState* spState = new SteamState(&ConnectThroughLibrary);  // lives to the end of the process
    return *spState;
}

void Start(SteamState& state) {
    const bool loaded = state.Connect();
    // True from Connect only means that the library loaded; the interface can still be null, so
    // both are tested before Init.
    if (loaded && state.mpApi != nullptr && state.mpApi->Init()) {
        state.mbActive = true;
        state.mpManager = std::make_unique<Steam::AchievementManager>(*state.mpApi);
        char comment[kMiniDumpCommentBytes];
        std::snprintf(comment, sizeof(comment), "%s - %s - %s", BuildSettings::GetBranch(), "Autobuild",
                      BuildSettings::GetRevision());
        state.mpApi->SetMiniDumpComment(comment);
        return;
    }
    // Reached on any failed step, including an Init that refuses after the library loaded.
    // mbLoadAttempted stays true, so Update does not come back here.
    state.Disconnect();
}

}  // namespace

void SteamClient::Create() {
    SteamClientState().mbClient = true;
}

void SteamClient::Update() {
    SteamState& state = SteamClientState();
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
    SteamState& state = SteamClientState();
    if (!state.mbClient)
        return;
    // The manager holds a reference to the interface that Disconnect frees, so it has to go first.
    state.mpManager.reset();
    if (state.mbActive) {
        state.mbActive = false;
        state.Disconnect();
    }
    state.mbClient = false;
}

bool SteamClient::Exists() {
    return SteamClientState().mbClient;
}

bool SteamClient::IsActive() {
    return SteamClientState().mbActive;
}

bool SteamClient::WasLoadAttempted() {
    return SteamClientState().mbLoadAttempted;
}

SteamStoreApi* SteamClient::GetApi() {
    return SteamClientState().GetApi();
}

void SteamClient::SetConnector(Connector connector) {
    SteamClientState().SetConnector(connector);
}

void SteamClient::ResetProcessState() {
    SteamClientState().Forget();
}
