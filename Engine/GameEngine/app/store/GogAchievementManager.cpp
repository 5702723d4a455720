#include "app/store/GogAchievementManager.h"

#include "core/console/ConsoleBase.h"
#include "core/time/Timer.h"

namespace {

GogAchievementManager* spManager = nullptr;

String ReplaceAll(const String& text, char from, char to) {
    String result = text;
    for (size_t i = 0; i < result.size(); ++i) {
        if (result[i] == from)
            result[i] = to;
    }
    return result;
}

// Recoverable sign-in failures (no connection, service unreachable) allow a retry; the reasons
// that say the player or the service refused forbid further attempts.
bool AllowsRetry(int32_t reason) {
    return reason == 0 || reason == 3;
}

bool ForbidsRetry(int32_t reason) {
    return reason == 1 || reason == 2 || reason == 4 || reason == 5;
}

}  // namespace

// The four listeners, each forwarding Galaxy's notifications to the manager.
class GogAchievementManager::Listeners {
public:
    struct UserStatsReceived final : GalaxyUserStatsRetrieveListener {
        GogAchievementManager* mpOwner;
        void OnUserStatsAndAchievementsRetrieveSuccess(uint64_t) override { mpOwner->OnStatsRetrieveSuccess(); }
        void OnUserStatsAndAchievementsRetrieveFailure(uint64_t, int32_t) override {
            mpOwner->OnStatsRetrieveFailure();
        }
    };
    struct StatStore final : GalaxyStatsStoreListener {
        GogAchievementManager* mpOwner;
        void OnUserStatsAndAchievementsStoreSuccess() override { mpOwner->OnStatsStoreSuccess(); }
        void OnUserStatsAndAchievementsStoreFailure(int32_t) override { mpOwner->OnStatsStoreFailure(); }
    };
    struct AchievementStore final : GalaxyAchievementChangeListener {
        GogAchievementManager* mpOwner;
        void OnAchievementUnlocked(const char* name) override {
            mpOwner->OnAchievementUnlocked(String(name != nullptr ? name : ""));
        }
    };
    struct Auth final : GalaxyAuthListener {
        GogAchievementManager* mpOwner;
        void OnAuthSuccess() override { mpOwner->OnSignInSuccess(); }
        void OnAuthFailure(int32_t reason) override { mpOwner->OnSignInFailure(reason); }
        void OnAuthLost() override { mpOwner->OnSignInLost(); }
    };

    explicit Listeners(GogAchievementManager* owner) {
        mUserStats.mpOwner = mStatStore.mpOwner = mAchievementStore.mpOwner = mAuth.mpOwner = owner;
    }

    UserStatsReceived mUserStats;
    StatStore mStatStore;
    AchievementStore mAchievementStore;
    Auth mAuth;
};

GogAchievementManager::GogAchievementManager(GalaxyStoreApi& api)
    : mApi(api), mpListeners(std::make_unique<Listeners>(this)), mpClock(&Timer::ReadCycles) {
    mLastChange = mpClock();
    RegisterListeners(true);
}

GogAchievementManager::~GogAchievementManager() {
    if (spManager == this)
        spManager = nullptr;
}

void GogAchievementManager::RegisterListeners(bool add) {
    if (!mApi.HasInstance() || !mApi.HasListenerRegistrar())
        return;
    const struct {
        int32_t mType;
        GalaxyListener* mpListener;
    } listeners[] = {
        {kGalaxyListener_UserStatsRetrieve, &mpListeners->mUserStats},
        {kGalaxyListener_StatsStore, &mpListeners->mStatStore},
        {kGalaxyListener_AchievementChange, &mpListeners->mAchievementStore},
        {kGalaxyListener_Auth, &mpListeners->mAuth},
    };
    for (const auto& entry : listeners) {
        if (add)
            mApi.Register(entry.mType, entry.mpListener);
        else
            mApi.Unregister(entry.mType, entry.mpListener);
    }
}

void GogAchievementManager::Start() {
    spManager = this;
    mbSignInAllowed = true;
    mLastChange = mpClock();
    mRetryDelay = 0.0f;
    mbSignInInProgress = false;
    mbSignedIn = false;
}

void GogAchievementManager::Shutdown() {
    RegisterListeners(false);
    if (spManager == this)
        spManager = nullptr;
}

void GogAchievementManager::PrintFailure(const char* text) {
    ConsolePrintf("%s", text);
}

GogAchievementManager* GogAchievementManager::Get() {
    return spManager;
}

void GogAchievementManager::SetClock(ClockFunction clock) {
    mpClock = clock != nullptr ? clock : &Timer::ReadCycles;
}

double GogAchievementManager::SecondsSinceLastChange() const {
    return static_cast<double>(mpClock() - mLastChange) * Timer::GetSecondsPerCycle();
}

void GogAchievementManager::Update() {
    if (mbSignedIn) {
        if (mbStorePending) {
            try {
                mApi.StoreStatsAndAchievements();
                if (!mApi.HasLastError())
                    mbStorePending = false;
            } catch (...) {
            }
        }
    } else if (mbSignInAllowed && !mbSignInInProgress && SecondsSinceLastChange() >= mRetryDelay) {
        mApi.SignIn();
        mbSignInInProgress = true;
    }
    if (mApi.HasInstance())
        mApi.ProcessData();
}

bool GogAchievementManager::UnlockAchievement(const String& name) {
    return CallStats([&] {
        mApi.SetAchievement(name.c_str());
        mbStorePending = true;
    });
}

bool GogAchievementManager::SetStatInt(const String& name, int32_t value) {
    return CallStats([&] { mApi.SetStatInt(name.c_str(), value); });
}

bool GogAchievementManager::SetStatFloat(const String& name, float value) {
    return CallStats([&] { mApi.SetStatFloat(name.c_str(), value); });
}

bool GogAchievementManager::GetStatInt(const String& name, int32_t& out) {
    return CallStats([&] { out = mApi.GetStatInt(name.c_str(), mApi.GetGalaxyID()); });
}

bool GogAchievementManager::GetStatFloat(const String& name, float& out) {
    return CallStats([&] { out = mApi.GetStatFloat(name.c_str(), mApi.GetGalaxyID()); });
}

bool GogAchievementManager::ResetStats(bool achievementsToo) {
    if (!achievementsToo)
        return false;
    return CallStats([&] {
        mApi.ResetStatsAndAchievements();
        for (auto& entry : mAchievements)
            entry.second.mbAchieved = false;
    }, "error resetting stats\n");
}

bool GogAchievementManager::SetRichPresence(const String& key, const String& value) {
    static_cast<void>(key);
    return CallStats([&] { mApi.SetRichPresence("status", value.c_str()); }, "error SetRichPresenceContext\n");
}

GogAchievement& GogAchievementManager::GetAchievement(const String& name) {
    auto found = mAchievements.find(name);
    if (found != mAchievements.end())
        return found->second;
    GogAchievement& entry = mAchievements[name];
    entry.mName = ReplaceAll(name, '.', '_');
    if (mbSignedIn)
        Refresh(entry);
    return entry;
}

void GogAchievementManager::EnterAchievement(const String& name) {
    if (spManager != nullptr)
        spManager->GetAchievement(name);
}

void GogAchievementManager::GetAchievementTable(StoreAchievementTable& out) {
    out.clear();
    if (spManager == nullptr || !spManager->mbStatsRetrieved)
        return;
    for (const auto& entry : spManager->mAchievements)
        out.push_back({entry.second.mName, ReplaceAll(entry.second.mName, '_', '.'), entry.second.mbAchieved});
}

uint64_t GogAchievementManager::GetGalaxyUserID() {
    if (!mbSignedIn || !mApi.HasInstance())
        return 0;
    try {
        return mApi.GetGalaxyID();
    } catch (...) {
        return 0;
    }
}

bool GogAchievementManager::RequestStats() {
    if (!mbSignedIn)
        return false;
    try {
        mApi.RequestUserStatsAndAchievements(mApi.GetGalaxyID());
        return !mApi.HasLastError();
    } catch (...) {
        return false;
    }
}

void GogAchievementManager::Refresh(GogAchievement& entry) {
    if (!mbSignedIn)
        return;
    try {
        uint32_t unlockTime = 0;
        mApi.GetAchievement(entry.mName.c_str(), &entry.mbAchieved, &unlockTime, mApi.GetGalaxyID());
    } catch (...) {
    }
}

void GogAchievementManager::OnStatsArrived() {
    mbStatsRetrieved = true;
    for (auto& entry : mAchievements)
        Refresh(entry.second);
}

void GogAchievementManager::OnStatsRetrieveSuccess() {
    ConsolePrintf("GOG GALAXY: Stats retrieved!\n");
    OnStatsArrived();
}

void GogAchievementManager::OnStatsRetrieveFailure() {
    ConsolePrintf("GOG GALAXY: Stats retrieve failed!\n");
}

void GogAchievementManager::OnStatsStoreSuccess() {
    ConsolePrintf("GOG GALAXY: Stat stored!\n");
}

void GogAchievementManager::OnStatsStoreFailure() {
    ConsolePrintf("GOG GALAXY: Stats store failed!\n");
    OnStatsArrived();
}

void GogAchievementManager::OnAchievementUnlocked(const String& name) {
    ConsolePrintf("GOG GALAXY: Achievement %s stored\n", name.c_str());
    GetAchievement(name).mbAchieved = true;
}

void GogAchievementManager::OnSignInSuccess() {
    ConsolePrintf("GOG GALAXY: Authentication completed\n");
    mbSignInAllowed = false;
    mbSignInInProgress = false;
    mbSignedIn = true;
    mRetryDelay = 1.0f;
    RequestStats();
}

void GogAchievementManager::OnSignInLost() {
    ConsolePrintf("GOG GALAXY: Lost authentication\n");
    mLastChange = mpClock();
    mRetryDelay = 0.0f;
    mbSignInAllowed = true;
    mbSignedIn = false;
}

void GogAchievementManager::OnSignInFailure(int32_t reason) {
    ConsolePrintf("GOG GALAXY: Failed to authenticate because of %d\n", reason);
    if (AllowsRetry(reason)) {
        mbSignInAllowed = true;
        mRetryDelay = mRetryDelay < 1.0f ? 2.0f : mRetryDelay * 2.0f;
    } else if (ForbidsRetry(reason)) {
        mbSignInAllowed = false;
    }
    mLastChange = mpClock();
    mbSignInInProgress = false;
    mbSignedIn = false;
}
