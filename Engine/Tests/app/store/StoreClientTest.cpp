// The store clients and their achievement managers against a fake Steam and a fake Galaxy.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/store/GalaxyClient.h"
#include "engine/GameEngine.h"
#include "app/store/GogAchievementManager.h"
#include "app/services/Platform_Linux.h"
#include "app/store/SteamAchievementManager.h"
#include "app/store/SteamClient.h"
#include "core/time/Timer.h"
#include "store/StoreLibrary.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/ScopedEnvironment.h"

namespace {

constexpr uint32_t kAppID = 0x1234567;  // above 24 bits: the manager masks it

// Stands in for Steam and has two halves: the public fields set its answers and record what the
// manager sent, while the Deliver methods play the callbacks that Steam would send later. No
// callback arrives on its own, so a test decides exactly when statistics or confirmations come in.
class FakeSteam final : public SteamStoreApi {
public:
    bool mbInit = true;
    bool mbLoggedOn = true;
    bool mbOverlay = true;
    bool mbStoreAnswer = true;
    bool mbResetAnswer = true;
    int mStoreCalls = 0;
    int mRequests = 0;
    std::map<std::string, bool> mAchieved;    // what Steam knows
    std::map<std::string, int32_t> mStats;
    std::vector<std::string> mUnlocked;
    std::string mPresenceKey, mPresenceValue, mOverlay, mWebPage, mComment;
    std::map<int32_t, SteamCallbackSink*> mSinks;

    bool Init() override { return mbInit; }
    void RunCallbacks() override {}
    void SetMiniDumpComment(const char* comment) override { mComment = comment; }
    void RegisterCallback(int32_t id, SteamCallbackSink* sink) override { mSinks[id] = sink; }
    void UnregisterCallback(int32_t id, SteamCallbackSink*) override { mSinks.erase(id); }
    bool HasUser() override { return true; }
    bool HasUserStats() override { return true; }
    bool LoggedOn() override { return mbLoggedOn; }
    uint64_t GetSteamID() override { return 76561197960265728ull; }
    uint32_t GetAppID() override { return kAppID; }
    bool RequestCurrentStats() override { ++mRequests; return true; }
    // The attempt is recorded even for an unknown name, and the answer tells whether the name is
    // known. mAchieved is not changed, so an achievement that turns true in the manager after an
    // unlock cannot have come from asking this fake again.
    bool SetAchievement(const char* name) override {
        mUnlocked.push_back(name);
        return mAchieved.count(name) != 0;
    }
    // An unknown name answers false and leaves *pAchieved untouched.
    bool GetAchievement(const char* name, bool* pAchieved) override {
        auto found = mAchieved.find(name);
        if (found == mAchieved.end())
            return false;
        *pAchieved = found->second;
        return true;
    }
    bool SetStat(const char* name, int32_t value) override { mStats[name] = value; return true; }
    bool SetStat(const char*, float) override { return false; }
    bool GetStat(const char* name, int32_t* pValue) override {
        auto found = mStats.find(name);
        if (found == mStats.end())
            return false;
        *pValue = found->second;
        return true;
    }
    bool GetStat(const char*, float*) override { return false; }
    bool StoreStats() override { ++mStoreCalls; return mbStoreAnswer; }
    bool ResetAllStats(bool) override { return mbResetAnswer; }
    bool SetRichPresence(const char* key, const char* value) override {
        mPresenceKey = key;
        mPresenceValue = value;
        return true;
    }
    void ActivateGameOverlay(const char* dialog) override { mOverlay = dialog; }
    void ActivateGameOverlayToWebPage(const char* url) override { mWebPage = url; }
    bool IsOverlayEnabled() override { return mbOverlay; }
    const char* GetCurrentGameLanguage() override { return mpLanguage; }
    // Null stands for a Steam that names no language, which lets the system's setting decide.
    const char* mpLanguage = nullptr;

    // The default game number is the masked one: 0x1234567 & 0xFFFFFF is 0x234567. The manager
    // compares against that, so sending the unmasked kAppID would be taken for another game.
    void DeliverStats(uint64_t gameID = kAppID & 0xFFFFFF, int32_t result = kSteamResultOK) {
        // Using at() throws when no sink is registered, so a manager that failed to register ends
        // the test with an error instead of a call through null.
        mSinks.at(kSteamCallback_UserStatsReceived)->OnUserStatsReceived({gameID, result, 1});
    }
    // Progress 0 gives a maximum of 0 too, which is the form of a full unlock. Any other progress
    // is reported out of 10 and must not count as achieved.
    void DeliverStored(const char* name, uint32_t progress = 0) {
        SteamUserAchievementStored record;
        record.mGameID = kAppID & 0xFFFFFF;
        std::snprintf(record.mAchievementName, sizeof(record.mAchievementName), "%s", name);
        record.mCurProgress = progress;
        record.mMaxProgress = progress != 0 ? 10 : 0;
        mSinks.at(kSteamCallback_UserAchievementStored)->OnAchievementStored(record);
    }
};

// Borrowed from the client, which owns the fake through outApi. It may be used only while that
// client still holds its API, and the fixture clears it before each test.
FakeSteam* spSteam = nullptr;
bool sbSteamLibraryPresent = true;

// Takes the place of the real library loader. A false answer means that the library is missing,
// and then no fake is made.
bool ConnectFakeSteam(StoreLibrary&, std::unique_ptr<SteamStoreApi>& outApi) {
    if (!sbSteamLibraryPresent)
        return false;
    auto fake = std::make_unique<FakeSteam>();
    // The plain pointer has to be taken before the move, which leaves `fake` empty.
    spSteam = fake.get();
    outApi = std::move(fake);
    return true;
}

class SteamClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A load attempt is remembered for the whole process, whether it worked or not. Without
        // this reset, the first test's outcome would decide all the later ones.
        SteamClient::ResetProcessState();
        SteamClient::SetConnector(&ConnectFakeSteam);
        sbSteamLibraryPresent = true;
        spSteam = nullptr;
    }
    void TearDown() override {
        // The client goes first, while its fake is still in use, and only then is the real loader
        // put back.
        SteamClient::ResetProcessState();
        SteamClient::SetConnector(nullptr);
    }
    // Create alone connects nothing; the first Update loads the library and makes the manager. The
    // returned reference is valid until the client is destroyed or reset.
    Steam::AchievementManager& StartSteam() {
        SteamClient::Create();
        SteamClient::Update();
        EXPECT_TRUE(SteamClient::IsActive());
        return *Steam::AchievementManager::Get();
    }
};

TEST_F(SteamClientTest, WithoutTheLibraryStaysInactiveForTheProcess) {
    { // The real loader: the Steam library is not installed here.
        SteamClient::SetConnector(nullptr);
        // Update without a client must not use up the single load attempt, which the next line
        // checks.
        SteamClient::Update();  // no client yet: nothing happens
        EXPECT_FALSE(SteamClient::WasLoadAttempted());
        SteamClient::Create();
        SteamClient::Update();
        EXPECT_TRUE(SteamClient::WasLoadAttempted());
        EXPECT_FALSE(SteamClient::IsActive());
        EXPECT_EQ(SteamClient::GetApi(), nullptr);
        EXPECT_EQ(Steam::AchievementManager::Get(), nullptr);
        EXPECT_EQ(Steam::AchievementManager::GetSteamUserID(), 0u);
    }
    { // A failed start is not retried, even after the client is made again.
        SteamClient::Destroy();
        // This connector would succeed, so the client can stay inactive only because the earlier
        // failure is remembered. spSteam still being null shows that the connector was not even
        // called.
        SteamClient::SetConnector(&ConnectFakeSteam);
        SteamClient::Create();
        SteamClient::Create();  // a second Create changes nothing
        SteamClient::Update();
        EXPECT_FALSE(SteamClient::IsActive());
        EXPECT_EQ(spSteam, nullptr);
    }
    // The loader is also tried directly. It relies on a test machine without either store library,
    // and a failed load must leave the object unloaded.
    StoreLibrary library;
    EXPECT_FALSE(library.Load(StoreLibrary::kSteamLibraryName));
    EXPECT_FALSE(library.Load(StoreLibrary::kGalaxyLibraryName));
    EXPECT_FALSE(library.IsLoaded());
}

TEST_F(SteamClientTest, StartsAndRequestsStatsWhenLoggedOn) {
    StartSteam();
    EXPECT_EQ(spSteam->mRequests, 1);
    // One sink each for statistics received, statistics stored and achievement stored.
    EXPECT_EQ(spSteam->mSinks.size(), 3u);
    EXPECT_NE(spSteam->mComment.find(" - Autobuild - "), std::string::npos);
    EXPECT_NE(Steam::AchievementManager::GetSteamUserID(), 0u);
    SteamClient::Destroy();
    EXPECT_FALSE(SteamClient::IsActive());
    // The manager lives and dies with the client, so a pointer to it must not be kept across
    // Destroy.
    EXPECT_EQ(Steam::AchievementManager::Get(), nullptr);
}

// Follows an achievement through its stages: refused before the statistics arrive, accepted and
// pending after them, sent by a later Update, and marked achieved only when the store's
// confirmation comes.
TEST_F(SteamClientTest, UnlockStoresOnTheNextFrameAndWaitsForConfirmation) {
    Steam::AchievementManager& manager = StartSteam();
    spSteam->mAchieved = {{"ACH_A", false}, {"ACH_B", true}};
    { // Before the statistics arrived: nothing happens, nothing is pending.
        EXPECT_FALSE(manager.UnlockAchievement("ACH_A"));
        EXPECT_FALSE(manager.IsStorePending());
        StoreAchievementTable table;
        // Entering a name early only notes it. The table stays empty until statistics arrive,
        // because its state is not known yet.
        Steam::AchievementManager::EnterAchievement("ACH_B");
        Steam::AchievementManager::GetAchievementTable(table);
        EXPECT_TRUE(table.empty());
    }
    { // Statistics of another game are ignored.
        // 99 is not the masked application number, so these statistics must not make the manager's
        // own valid.
        spSteam->DeliverStats(99);
        EXPECT_FALSE(manager.AreStatsValid());
    }
    spSteam->DeliverStats();
    ASSERT_TRUE(manager.AreStatsValid());
    EXPECT_TRUE(manager.GetAchievement("ACH_B").mbAchieved);  // entered early, filled now

    EXPECT_TRUE(manager.UnlockAchievement("ACH_A"));
    EXPECT_FALSE(manager.UnlockAchievement("NOT_KNOWN"));  // the store's own answer
    EXPECT_TRUE(manager.IsStorePending());
    // Unlocking does not mark the achievement. The request was accepted, but the local state waits
    // for the confirmation delivered below.
    EXPECT_FALSE(manager.GetAchievement("ACH_A").mbAchieved);
    // While StoreStats answers false, the request stays pending and each Update tries again: two
    // frames make two calls. The first true answer ends it.
    spSteam->mbStoreAnswer = false;
    SteamClient::Update();
    SteamClient::Update();
    EXPECT_EQ(spSteam->mStoreCalls, 2);  // retried every frame
    EXPECT_TRUE(manager.IsStorePending());
    spSteam->mbStoreAnswer = true;
    SteamClient::Update();
    EXPECT_FALSE(manager.IsStorePending());

    spSteam->DeliverStored("ACH_A", 5);  // progress only
    EXPECT_FALSE(manager.GetAchievement("ACH_A").mbAchieved);
    // The fake still holds false for ACH_A, so the change to true comes from this confirmation and
    // not from a new query.
    spSteam->DeliverStored("ACH_A");
    EXPECT_TRUE(manager.GetAchievement("ACH_A").mbAchieved);

    StoreAchievementTable table;
    Steam::AchievementManager::GetAchievementTable(table);
    ASSERT_EQ(table.size(), 2u);  // the unlock of an unknown name adds no entry
    // ACH_B was entered first, yet ACH_A is at the front, so the table does not follow the order
    // of entry. On Steam the key and the id are the same text.
    EXPECT_STREQ(table[0].mKey.c_str(), "ACH_A");
    EXPECT_STREQ(table[0].mId.c_str(), "ACH_A");
    EXPECT_TRUE(table[0].mbAchieved);
}

TEST_F(SteamClientTest, StatisticsPresenceAndReset) {
    Steam::AchievementManager& manager = StartSteam();
    spSteam->mAchieved = {{"ACH_A", true}};
    spSteam->DeliverStats();
    // Looking the achievement up puts it in the manager's table, which gives the later re-reads
    // and the reset an entry to work on.
    manager.GetAchievement("ACH_A");

    EXPECT_TRUE(manager.SetStatInt("kills", 3));
    EXPECT_FALSE(manager.IsStorePending());  // a statistic alone is not stored
    int32_t value = 0;
    EXPECT_TRUE(manager.GetStatInt("kills", value));
    EXPECT_EQ(value, 3);
    // A name the store does not know is reported as a failure, not as a value of zero.
    EXPECT_FALSE(manager.GetStatInt("unknown", value));

    // Keys are cut to 63 characters, so 63 of these 80 arrive, while the value goes through whole.
    manager.SetRichPresence(String(std::string(80, 'k').c_str()), "playing");
    EXPECT_EQ(spSteam->mPresenceKey.size(), 63u);
    EXPECT_EQ(spSteam->mPresenceValue, "playing");

    EXPECT_TRUE(manager.OpenWebPageInOverlay("https://example.invalid/"));
    spSteam->mbOverlay = false;
    EXPECT_FALSE(manager.OpenWebPageInOverlay("https://example.invalid/"));

    { // A store rejected as invalid re-reads every achievement.
        // The fake's state is switched without telling the manager. The invalid-parameter result
        // makes it ask again, and the entry turns false.
        spSteam->mAchieved["ACH_A"] = false;
        spSteam->mSinks.at(kSteamCallback_UserStatsStored)->OnUserStatsStored({kAppID & 0xFFFFFF, kSteamResultInvalidParam});
        EXPECT_FALSE(manager.GetAchievement("ACH_A").mbAchieved);
        // Puts the achievement back before the resets: newly delivered statistics refresh the
        // known entries as well.
        spSteam->mAchieved["ACH_A"] = true;
        spSteam->DeliverStats();
    }
    // Without the achievements, a reset succeeds but leaves ACH_A achieved.
    EXPECT_TRUE(manager.ResetStats(false));
    EXPECT_TRUE(manager.GetAchievement("ACH_A").mbAchieved);
    // When the store refuses the reset, the manager must keep its entries, or it would disagree
    // with the store.
    spSteam->mbResetAnswer = false;
    EXPECT_FALSE(manager.ResetStats(true));
    EXPECT_TRUE(manager.GetAchievement("ACH_A").mbAchieved);
    spSteam->mbResetAnswer = true;
    EXPECT_TRUE(manager.ResetStats(true));
    // The fake still says true for ACH_A, so the false comes from the manager clearing its own
    // entry after a successful reset.
    EXPECT_FALSE(manager.GetAchievement("ACH_A").mbAchieved);
}

TEST_F(SteamClientTest, NotLoggedOnLeavesEverythingOff) {
    sbSteamLibraryPresent = true;
    SteamClient::Create();
    // Replacing the connector after Create still works, because connecting waits for the first
    // Update. The flag is set on the fake before the client gets to see it.
    SteamClient::SetConnector([](StoreLibrary& library, std::unique_ptr<SteamStoreApi>& out) {
        ConnectFakeSteam(library, out);
        spSteam->mbLoggedOn = false;
        return true;
    });
    SteamClient::Update();
    // The manager exists even when nobody is logged on. It just requests no statistics, refuses
    // unlocks and web pages, and reports user 0.
    Steam::AchievementManager& manager = *Steam::AchievementManager::Get();
    EXPECT_EQ(spSteam->mRequests, 0);
    EXPECT_FALSE(manager.UnlockAchievement("ACH_A"));
    EXPECT_FALSE(manager.OpenWebPageInOverlay("https://example.invalid/"));
    EXPECT_EQ(Steam::AchievementManager::GetSteamUserID(), 0u);
}

// Covers the lifetime of both clients around a platform object: who creates them, when they
// outlive it and when it takes them along. The restart flag is global, so it must be false again
// by the end of the test.
TEST_F(SteamClientTest, PlatformStartsTheClientsUnlessARestartIsPending) {
    { // The first language query lets Steam load before "StartExternalPlatforms".
        Platform_Linux platform;
        platform.GetLanguage();
        EXPECT_TRUE(SteamClient::Exists());
        EXPECT_TRUE(SteamClient::IsActive());
        String name;
        platform.GetPlatformName(name);
        EXPECT_STREQ(name.c_str(), "PC-steam");
        { // A restart keeps the clients for the next platform object.
            GameEngine::SetRestartRequested(true);
        }
    }
    // The platform object is gone by now, but the pending restart made its shutdown leave the
    // client running.
    EXPECT_TRUE(SteamClient::IsActive());
    // Removes the client that was kept, so that the next block starts without any and shows what
    // StartExternalPlatforms does by itself.
    SteamClient::ResetProcessState();
    {
        Platform_Linux platform;
        platform.StartExternalPlatforms();  // restart still pending: no clients
        EXPECT_FALSE(SteamClient::Exists());
        EXPECT_FALSE(GalaxyClient::Exists());
        // With the restart cleared, the same call on the same object now makes both clients, and
        // the shutdown at the end of this block deletes them.
        GameEngine::SetRestartRequested(false);
        platform.StartExternalPlatforms();
        EXPECT_TRUE(SteamClient::Exists());
        EXPECT_TRUE(GalaxyClient::Exists());
    }
    EXPECT_FALSE(SteamClient::Exists());  // the last shutdown deletes them
    EXPECT_FALSE(GalaxyClient::Exists());
    // This fixture resets only the Steam side, so the Galaxy state touched here is reset by hand.
    GalaxyClient::ResetProcessState();
}

TEST_F(SteamClientTest, TheGamesLanguageInSteamDecidesBeforeTheSystems) {
    ScopedEnvironment environment;
    environment.Unset("LC_ALL");
    environment.Unset("LC_MESSAGES");
    // German is a good marker: no Steam name in the table maps to 3, so a result of 3 means that
    // the system's language was used.
    environment.Set("LANG", "de_DE.UTF-8");  // the system's: german (3)
    Platform_Linux platform;
    platform.GetLanguage();  // starts Steam
    ASSERT_NE(spSteam, nullptr);
    struct Case {
        const char* mpSteam;
        int32_t mLanguage;
    };
    const Case cases[] = {
        {"english", 0},   {"french", 1},   {"russian", 10}, {"brazilian", 9}, {"portuguese", 9},
        {"tchinese", 12}, {"schinese", 7}, {"arabic", 13},  {"japanese", 5},
        // Names the store's list lacks, a different case, none: the system decides.
        {"korean", 3},    {"polish", 3},   {"dutch", 3},    {"French", 3},    {"", 3},  {nullptr, 3},
    };
    // The language is asked from Steam again on every query, so one running client can serve all
    // the cases. The comparison is exact: "french" gives 1, while "French" falls through to 3.
    for (const Case& c : cases) {
        spSteam->mpLanguage = c.mpSteam;
        EXPECT_EQ(platform.GetLanguage(), c.mLanguage) << (c.mpSteam != nullptr ? c.mpSteam : "(none)");
    }
    spSteam->mpLanguage = "tchinese";
    // The number chosen through Steam also drives the name: "tchinese" gives 12, whose name is
    // "traditional_chinese". The system's own zh_TW would only give 7.
    EXPECT_STREQ(platform.GetSystemLanguage().c_str(), "traditional_chinese");
}

// ---- Galaxy -------------------------------------------------------------------------------------

class FakeGalaxy final : public GalaxyStoreApi {
public:
    // The first three flags choose how the start goes wrong. A test sets them through
    // spPrepareGalaxy, before the client sees the fake.
    bool mbInitError = false;
    bool mbInitThrows = false;
    bool mbInstance = true;
    bool mbError = false;
    bool mbThrowOnStore = false;
    int mSignIns = 0;
    int mResets = 0;
    int mStores = 0;
    int mRequests = 0;
    std::string mClientID, mClientSecret;
    std::map<int32_t, GalaxyListener*> mListeners;
    std::vector<int32_t> mRegisterOrder;
    std::map<std::string, bool> mAchieved;
    std::vector<std::string> mAsked, mUnlocked;
    std::string mPresenceKey, mPresenceValue;

    // The credentials are recorded before the possible throw, and the error flag is set only when
    // Init returns normally. Errors therefore reach the client in two ways, as an exception or
    // through HasLastError.
    void Init(const char* id, const char* secret, bool) override {
        mClientID = id;
        mClientSecret = secret;
        if (mbInitThrows)
            throw std::runtime_error("init");
        mbError = mbInitError;
    }
    bool HasInstance() override { return mbInstance; }
    void ResetInstance() override { ++mResets; mbInstance = false; }
    bool HasLastError() override { return mbError; }
    void ProcessData() override {}
    bool HasListenerRegistrar() override { return true; }
    void Register(int32_t type, GalaxyListener* listener) override {
        mListeners[type] = listener;
        mRegisterOrder.push_back(type);
    }
    void Unregister(int32_t type, GalaxyListener*) override { mListeners.erase(type); }
    void SignIn() override { ++mSignIns; }
    uint64_t GetGalaxyID() override { return 42; }
    void RequestUserStatsAndAchievements(uint64_t) override { ++mRequests; }
    void SetAchievement(const char* name) override { mUnlocked.push_back(name); }
    // Looking up an unknown name adds it to mAchieved as false, so a query has no failure of its
    // own here; a test that wants one sets mbError.
    void GetAchievement(const char* name, bool* pUnlocked, uint32_t*, uint64_t) override {
        mAsked.push_back(name);
        *pUnlocked = mAchieved[name];
    }
    void SetStatInt(const char*, int32_t) override {}
    void SetStatFloat(const char*, float) override {}
    int32_t GetStatInt(const char*, uint64_t) override { return 7; }
    float GetStatFloat(const char*, uint64_t) override { return 0.5f; }
    // The call is counted before it throws, so failed attempts are included in mStores.
    void StoreStatsAndAchievements() override {
        ++mStores;
        if (mbThrowOnStore)
            throw std::runtime_error("store");
    }
    void ResetStatsAndAchievements() override {}
    void SetRichPresence(const char* key, const char* value) override {
        mPresenceKey = key;
        mPresenceValue = value;
    }

    // The cast holds as long as the manager registers an auth listener under this type number. An
    // unregistered type makes at() throw.
    GalaxyAuthListener& Auth() { return *static_cast<GalaxyAuthListener*>(mListeners.at(kGalaxyListener_Auth)); }
    GalaxyUserStatsRetrieveListener& Stats() {
        return *static_cast<GalaxyUserStatsRetrieveListener*>(mListeners.at(kGalaxyListener_UserStatsRetrieve));
    }
};

FakeGalaxy* spGalaxy = nullptr;
// Runs inside the connector on the new fake, early enough to change how Init and HasInstance
// answer.
void (*spPrepareGalaxy)(FakeGalaxy&) = nullptr;
// The time the manager sees once StartGalaxy has set the fake clock. It moves only through
// AdvanceSeconds, so the retry tests need no real waiting.
uint64_t sNow = 1000;

uint64_t FakeAchievementClock() {
    return sNow;
}

// Converts seconds to timer cycles; the added 0.5 rounds to the nearest cycle instead of cutting
// the fraction off.
void AdvanceSeconds(double seconds) {
    sNow += static_cast<uint64_t>(seconds * static_cast<double>(Timer::GetCyclesPerSecond()) + 0.5);
}

bool ConnectFakeGalaxy(StoreLibrary&, std::unique_ptr<GalaxyStoreApi>& outApi) {
    auto fake = std::make_unique<FakeGalaxy>();
    spGalaxy = fake.get();
    if (spPrepareGalaxy != nullptr)
        spPrepareGalaxy(*fake);
    outApi = std::move(fake);
    return true;
}

class GalaxyClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        GalaxyClient::ResetProcessState();
        GalaxyClient::SetConnector(&ConnectFakeGalaxy);
        // Set after the reset, and before a test's first Update starts the client and passes them
        // to Init.
        GalaxyClient::SetCredentials("12345678901234567", "c0ffee");
        spGalaxy = nullptr;
        // Left over from an earlier test, a preparation would silently break the start in the next
        // one.
        spPrepareGalaxy = nullptr;
        sNow = 1000;
    }
    void TearDown() override {
        GalaxyClient::ResetProcessState();
        GalaxyClient::SetConnector(nullptr);
    }
    // The clock can be replaced only after Update, because the manager does not exist before the
    // client has started.
    GogAchievementManager& StartGalaxy() {
        GalaxyClient::Create();
        GalaxyClient::Update();
        EXPECT_TRUE(GalaxyClient::IsActive());
        GogAchievementManager& manager = *GogAchievementManager::Get();
        manager.SetClock(&FakeAchievementClock);
        return manager;
    }
    // The order follows the service: the sign-in succeeds first, and then the statistics for that
    // user arrive. Both are needed before achievements can be used.
    void SignInWithStats(GogAchievementManager& manager) {
        spGalaxy->Auth().OnAuthSuccess();
        spGalaxy->Stats().OnUserStatsAndAchievementsRetrieveSuccess(42);
        EXPECT_TRUE(manager.IsSignedIn());
        EXPECT_TRUE(manager.AreStatsRetrieved());
    }
};

// Three different failures after the library was found, then a missing library. IsLibraryLoaded
// tells the two situations apart, while the client is inactive and has no manager in either.
TEST_F(GalaxyClientTest, FailedStartKeepsTheLibraryFlagAndStaysInactive) {
    struct Case {
        const char* mpWhat;
        void (*mpPrepare)(FakeGalaxy&);
    };
    const Case cases[] = {
        {"error after Init", [](FakeGalaxy& g) { g.mbInitError = true; }},
        {"Init throws", [](FakeGalaxy& g) { g.mbInitThrows = true; }},
        {"no instance", [](FakeGalaxy& g) { g.mbInstance = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        // Each case needs its own start, so the state of the previous failure is wiped and the
        // credentials are given again.
        GalaxyClient::ResetProcessState();
        GalaxyClient::SetCredentials("12345678901234567", "c0ffee");
        spPrepareGalaxy = c.mpPrepare;
        GalaxyClient::Create();
        GalaxyClient::Update();
        EXPECT_TRUE(GalaxyClient::IsLibraryLoaded());
        EXPECT_FALSE(GalaxyClient::IsActive());
        EXPECT_EQ(GogAchievementManager::Get(), nullptr);
    }
    { // The real loader: no Galaxy library here.
        GalaxyClient::ResetProcessState();
        GalaxyClient::SetConnector(nullptr);
        GalaxyClient::Create();
        GalaxyClient::Update();
        EXPECT_FALSE(GalaxyClient::IsLibraryLoaded());
        EXPECT_FALSE(GalaxyClient::IsActive());
    }
}

TEST_F(GalaxyClientTest, StartsWithTheConfiguredCredentialsWithoutPrintingThem) {
    ConsoleCapture console;
    StartGalaxy();
    EXPECT_EQ(spGalaxy->mClientID, "12345678901234567");
    EXPECT_EQ(spGalaxy->mClientSecret, "c0ffee");
    const std::vector<int32_t> order = {12, 13, 14, 7};
    // The order of registration is checked, not just the set of listener types.
    EXPECT_EQ(spGalaxy->mRegisterOrder, order);
    // The capture was opened before the start, so it covers everything printed while the
    // credentials were in use.
    EXPECT_FALSE(console.Contains("c0ffee"));
    GalaxyClient::Destroy();
    EXPECT_EQ(GogAchievementManager::Get(), nullptr);
}

// The wait starts from 1 second and doubles with each failure, so the first one already gives 2,
// then 4 and 8. A success puts it back to 1.
TEST_F(GalaxyClientTest, SignInRetriesWithAGrowingDelay) {
    ConsoleCapture console;
    GogAchievementManager& manager = StartGalaxy();
    GalaxyClient::Update();
    EXPECT_EQ(spGalaxy->mSignIns, 1);  // the first frame signs in at once
    const double delays[] = {2.0, 4.0, 8.0};
    for (double delay : delays) {
        spGalaxy->Auth().OnAuthFailure(0);
        EXPECT_FLOAT_EQ(manager.GetRetryDelay(), static_cast<float>(delay));
        const int before = spGalaxy->mSignIns;
        // Stops a quarter second short of the delay and then steps half a second, landing a
        // quarter second past it. For a delay of 2 that is 1.75, where nothing may happen, and
        // 2.25, where one new attempt is due.
        AdvanceSeconds(delay - 0.25);
        GalaxyClient::Update();
        EXPECT_EQ(spGalaxy->mSignIns, before);
        AdvanceSeconds(0.5);
        GalaxyClient::Update();
        EXPECT_EQ(spGalaxy->mSignIns, before + 1);
    }
    EXPECT_EQ(console.CountContaining("GOG GALAXY: Failed to authenticate because of 0"), 3);

    { // Reason 4 forbids further attempts until the sign-in is reported lost.
        spGalaxy->Auth().OnAuthFailure(4);
        const int before = spGalaxy->mSignIns;
        // Far longer than any wait so far, so the missing attempt is due to the reason and not to
        // the delay.
        AdvanceSeconds(100.0);
        GalaxyClient::Update();
        EXPECT_EQ(spGalaxy->mSignIns, before);
        spGalaxy->Auth().OnAuthLost();
        // The clock has not moved since the loss was reported, so the new attempt also shows that
        // no waiting time is left over.
        GalaxyClient::Update();
        EXPECT_EQ(spGalaxy->mSignIns, before + 1);
    }
    spGalaxy->Auth().OnAuthSuccess();
    EXPECT_TRUE(manager.IsSignedIn());
    EXPECT_FLOAT_EQ(manager.GetRetryDelay(), 1.0f);
    // The statistics are requested once, by the successful sign-in; none of the failures before it
    // asked for them.
    EXPECT_EQ(spGalaxy->mRequests, 1);
    EXPECT_TRUE(console.Contains("GOG GALAXY: Authentication completed"));
}

TEST_F(GalaxyClientTest, DottedNamesAndTheScriptTable) {
    GogAchievementManager& manager = StartGalaxy();
    GalaxyClient::Update();
    EXPECT_FALSE(manager.UnlockAchievement("ep1.done"));  // no statistics yet
    SignInWithStats(manager);
    // A lookup turns the dots of a name into underscores, so "ep1.done" is asked of the store as
    // "ep1_done".
    spGalaxy->mAchieved["ep1_done"] = true;
    EXPECT_TRUE(manager.GetAchievement("ep1.done").mbAchieved);
    EXPECT_EQ(spGalaxy->mAsked.back(), "ep1_done");

    EXPECT_TRUE(manager.UnlockAchievement("ep2.done"));
    // An unlock hands the name over as it was given, dots included, unlike the lookup above.
    EXPECT_EQ(spGalaxy->mUnlocked.back(), "ep2.done");
    EXPECT_TRUE(manager.IsStorePending());
    { // A store that throws stays pending and is tried again next frame.
        // The exception must not leave Update, and it must not clear the pending mark, or the
        // unlock would be lost.
        spGalaxy->mbThrowOnStore = true;
        GalaxyClient::Update();
        EXPECT_TRUE(manager.IsStorePending());
        spGalaxy->mbThrowOnStore = false;
        GalaxyClient::Update();
        EXPECT_FALSE(manager.IsStorePending());
    }

    StoreAchievementTable table;
    GogAchievementManager::GetAchievementTable(table);
    // Just the achievement that was looked up is listed; unlocking ep2.done added no entry. The
    // key is the store's form with the underscore, and the id keeps the name the game used.
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[0].mKey.c_str(), "ep1_done");
    EXPECT_STREQ(table[0].mId.c_str(), "ep1.done");
    EXPECT_TRUE(table[0].mbAchieved);

    // Here this manager differs from the Steam one, which answers true to the same call.
    EXPECT_FALSE(manager.ResetStats(false));  // nothing happens without the achievements
    EXPECT_TRUE(manager.GetAchievement("ep1.done").mbAchieved);
    EXPECT_TRUE(manager.SetRichPresence("anything", "In the woods"));
    // The key given by the caller is replaced: Galaxy's presence text goes under "status".
    EXPECT_EQ(spGalaxy->mPresenceKey, "status");
    int32_t value = 0;
    EXPECT_TRUE(manager.GetStatInt("score", value));
    EXPECT_EQ(value, 7);
    spGalaxy->mbError = true;
    // The fake would still return 7, so the failure comes from checking the store's last error
    // after the call.
    EXPECT_FALSE(manager.GetStatInt("score", value));
}

TEST_F(GalaxyClientTest, PlatformUserIDComesFromTheActiveStoreSteamFirst) {
    Platform_Linux platform;
    // Starts with old text to prove that the call empties the string when no store can supply a
    // user.
    String id("stale");
    platform.GetUserID(id);
    EXPECT_STREQ(id.c_str(), "");  // no store client
    GogAchievementManager& manager = StartGalaxy();
    spGalaxy->Auth().OnAuthSuccess();
    ASSERT_TRUE(manager.IsSignedIn());
    platform.GetUserID(id);
    EXPECT_STREQ(id.c_str(), "42");

    SteamClient::ResetProcessState();
    SteamClient::SetConnector(&ConnectFakeSteam);
    sbSteamLibraryPresent = true;
    // Galaxy stays active and signed in while Steam starts, so the changed answer shows which of
    // the two is asked first.
    SteamClient::Create();
    SteamClient::Update();
    ASSERT_TRUE(SteamClient::IsActive());
    platform.GetUserID(id);
    EXPECT_STREQ(id.c_str(), "76561197960265728");
    // The Galaxy fixture cleans up only its own client, so the Steam client and its connector are
    // put back here.
    SteamClient::ResetProcessState();
    SteamClient::SetConnector(nullptr);
}

}  // namespace
