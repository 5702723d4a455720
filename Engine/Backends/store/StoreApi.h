#pragma once
// The narrow interfaces through which the engine's store clients talk to a store front (the
// Steam client and the GOG Galaxy client). Each names the calls the engine makes and the
// answers it relies on; a real binding, or the fake store of the tests, implements them.
// Texts are UTF-8; nothing here knows the engine's own types.
#include <cstdint>

// ---- Steam ------------------------------------------------------------------------------------

// Result codes the engine tests for.
constexpr int32_t kSteamResultOK = 1;
constexpr int32_t kSteamResultInvalidParam = 8;
// Callback identifiers of the statistics notifications.
constexpr int32_t kSteamCallback_UserStatsReceived = 1101;
constexpr int32_t kSteamCallback_UserStatsStored = 1102;
constexpr int32_t kSteamCallback_UserAchievementStored = 1103;

struct SteamUserStatsReceived {
    uint64_t mGameID = 0;
    int32_t mResult = 0;
    uint64_t mSteamIDUser = 0;
};

struct SteamUserStatsStored {
    uint64_t mGameID = 0;
    int32_t mResult = 0;
};

struct SteamUserAchievementStored {
    uint64_t mGameID = 0;
    bool mbGroupAchievement = false;
    char mAchievementName[128] = {};
    uint32_t mCurProgress = 0;
    uint32_t mMaxProgress = 0;
};

// Receives the statistics notifications; they arrive only inside SteamStoreApi::RunCallbacks.
class SteamCallbackSink {
public:
    virtual ~SteamCallbackSink() = default;
    virtual void OnUserStatsReceived(const SteamUserStatsReceived& record) = 0;
    virtual void OnUserStatsStored(const SteamUserStatsStored& record) = 0;
    virtual void OnAchievementStored(const SteamUserAchievementStored& record) = 0;
};

class SteamStoreApi {
public:
    virtual ~SteamStoreApi() = default;
    virtual bool Init() = 0;
    virtual void RunCallbacks() = 0;
    virtual void SetMiniDumpComment(const char* comment) = 0;
    // Registers `sink` for the callback `id`; the sink stays registered until unregistered.
    virtual void RegisterCallback(int32_t id, SteamCallbackSink* sink) = 0;
    virtual void UnregisterCallback(int32_t id, SteamCallbackSink* sink) = 0;

    // The user, user-statistics, friends and utilities interfaces exist.
    virtual bool HasUser() = 0;
    virtual bool HasUserStats() = 0;
    virtual bool LoggedOn() = 0;
    virtual uint64_t GetSteamID() = 0;
    virtual uint32_t GetAppID() = 0;

    virtual bool RequestCurrentStats() = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool GetAchievement(const char* name, bool* pAchieved) = 0;
    virtual bool SetStat(const char* name, int32_t value) = 0;
    virtual bool SetStat(const char* name, float value) = 0;
    virtual bool GetStat(const char* name, int32_t* pValue) = 0;
    virtual bool GetStat(const char* name, float* pValue) = 0;
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;

    virtual bool SetRichPresence(const char* key, const char* value) = 0;
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual bool IsOverlayEnabled() = 0;
    // The language the player chose for the game in the store ("english", "french",
    // "schinese", ...); null or empty when the store names none.
    virtual const char* GetCurrentGameLanguage() { return nullptr; }
};

// ---- GOG Galaxy -------------------------------------------------------------------------------

// Listener types under which the engine registers its listeners.
constexpr int32_t kGalaxyListener_UserStatsRetrieve = 12;
constexpr int32_t kGalaxyListener_StatsStore = 13;
constexpr int32_t kGalaxyListener_AchievementChange = 14;
constexpr int32_t kGalaxyListener_Auth = 7;

// A listener registered with Galaxy; the store calls the operations of the derived interface
// that matches the type it was registered under, only inside GalaxyStoreApi::ProcessData.
class GalaxyListener {
public:
    virtual ~GalaxyListener() = default;
};

class GalaxyUserStatsRetrieveListener : public GalaxyListener {
public:
    virtual void OnUserStatsAndAchievementsRetrieveSuccess(uint64_t userID) = 0;
    virtual void OnUserStatsAndAchievementsRetrieveFailure(uint64_t userID, int32_t reason) = 0;
};

class GalaxyStatsStoreListener : public GalaxyListener {
public:
    virtual void OnUserStatsAndAchievementsStoreSuccess() = 0;
    virtual void OnUserStatsAndAchievementsStoreFailure(int32_t reason) = 0;
};

class GalaxyAchievementChangeListener : public GalaxyListener {
public:
    virtual void OnAchievementUnlocked(const char* name) = 0;
};

class GalaxyAuthListener : public GalaxyListener {
public:
    virtual void OnAuthSuccess() = 0;
    virtual void OnAuthFailure(int32_t reason) = 0;
    virtual void OnAuthLost() = 0;
};

// Galaxy's calls may throw (the SDK is used with exceptions on); the engine catches every
// exception where it makes the call. After a call, HasLastError tells whether it failed.
class GalaxyStoreApi {
public:
    virtual ~GalaxyStoreApi() = default;
    // Creates the instance and starts it with the client's identifier and secret.
    virtual void Init(const char* clientID, const char* clientSecret, bool throwExceptions) = 0;
    virtual bool HasInstance() = 0;
    virtual void ResetInstance() = 0;
    virtual bool HasLastError() = 0;
    virtual void ProcessData() = 0;

    virtual bool HasListenerRegistrar() = 0;
    virtual void Register(int32_t type, GalaxyListener* listener) = 0;
    virtual void Unregister(int32_t type, GalaxyListener* listener) = 0;

    virtual void SignIn() = 0;
    virtual uint64_t GetGalaxyID() = 0;
    virtual void RequestUserStatsAndAchievements(uint64_t userID) = 0;
    virtual void SetAchievement(const char* name) = 0;
    virtual void GetAchievement(const char* name, bool* pUnlocked, uint32_t* pUnlockTime,
                                uint64_t userID) = 0;
    virtual void SetStatInt(const char* name, int32_t value) = 0;
    virtual void SetStatFloat(const char* name, float value) = 0;
    virtual int32_t GetStatInt(const char* name, uint64_t userID) = 0;
    virtual float GetStatFloat(const char* name, uint64_t userID) = 0;
    virtual void StoreStatsAndAchievements() = 0;
    virtual void ResetStatsAndAchievements() = 0;
    virtual void SetRichPresence(const char* key, const char* value) = 0;
};
