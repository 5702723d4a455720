/*
 * Runs the store client from one process-wide state. Create only marks it present, the first
 * Update makes the single start attempt, and later ones run the API's callbacks and then store
 * pending stats. Destroy releases the manager, the API and the library in that order, and does not
 * allow another start; ResetProcessState does.
 */
#include "app/SteamClient.h"

#include <cstdio>

#include "app/BuildSettings.h"
#include "app/SteamAchievementManager.h"
#include "store/StoreLibrary.h"

namespace {

constexpr size_t kMiniDumpCommentBytes = 1024;

bool ConnectThroughLibrary(StoreLibrary& library, std::unique_ptr<SteamStoreApi>& outApi) {
    if (!library.Load(StoreLibrary::kSteamLibraryName))
        return false;
    outApi = library.BindSteam();
    return true;
}

struct SteamState {
    bool mbClient = false;
    bool mbLoadAttempted = false;
    bool mbActive = false;
    StoreLibrary mLibrary;
    std::unique_ptr<SteamStoreApi> mpApi;
    std::unique_ptr<Steam::AchievementManager> mpManager;
    SteamClient::Connector mConnector = &ConnectThroughLibrary;
};

SteamState& State() {
    static SteamState* spState = new SteamState();  // lives to the end of the process
    return *spState;
}

void Start(SteamState& state) {
    // Recorded before the outcome is known, so a missing library is not searched for on every
    // pass.
    state.mbLoadAttempted = true;
    const bool loaded = state.mConnector(state.mLibrary, state.mpApi);
    // The order of the tests matters: Init is called only on an API that was really bound.
    if (loaded && state.mpApi != nullptr && state.mpApi->Init()) {
        state.mbActive = true;
        state.mpManager = std::make_unique<Steam::AchievementManager>(*state.mpApi);
        char comment[kMiniDumpCommentBytes];
        // A longer text is cut to 1023 characters plus the terminator.
        std::snprintf(comment, sizeof(comment), "%s - %s - %s", BuildSettings::GetBranch(), "Autobuild",
                      BuildSettings::GetRevision());
        state.mpApi->SetMiniDumpComment(comment);
        return;
    }
    // Also drops an API that was bound but whose Init failed, while its library is still loaded.
    state.mpApi.reset();
    state.mLibrary.Unload();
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
    // The manager refers to the API object, so it must not outlive it.
    state.mpManager.reset();
    if (state.mbActive) {
        state.mbActive = false;
        state.mpApi.reset();
        state.mLibrary.Unload();
    }
    state.mbClient = false;
}

bool SteamClient::Exists() {
    return State().mbClient;
}

bool SteamClient::IsActive() {
    return State().mbActive;
}

// Remains true after Destroy, and tells a failed start from one not yet tried.
bool SteamClient::WasLoadAttempted() {
    return State().mbLoadAttempted;
}

// Null before a successful start and again after Destroy, so callers have to test it.
SteamStoreApi* SteamClient::GetApi() {
    SteamState& state = State();
    return state.mbActive ? state.mpApi.get() : nullptr;
}

// Null restores the library connector. A change after the start attempt has no effect until
// ResetProcessState.
void SteamClient::SetConnector(Connector connector) {
    State().mConnector = connector != nullptr ? connector : &ConnectThroughLibrary;
}

void SteamClient::ResetProcessState() {
    SteamState& state = State();
    state.mpManager.reset();
    state.mpApi.reset();
    state.mLibrary.Unload();
    state.mbClient = false;
    state.mbLoadAttempted = false;
    state.mbActive = false;
}
