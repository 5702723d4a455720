#pragma once
// The program's view of the player's GOG Galaxy achievements and statistics while the Galaxy
// client is active: signs the player in (retrying with a growing delay after recoverable
// failures), requests the statistics, keeps a name-keyed map of achievements, unlocks and
// stores them, sets and reads statistics, resets them and sets rich presence. Reports what
// Galaxy tells it on the console. One instance, made by GalaxyClient, reached through Get()
// between Start and Shutdown. Main thread only; notifications arrive inside ProcessData.
#include <cstdint>
#include <memory>

#include "app/store/StoreAchievement.h"
#include "containers/Map.h"
#include "core/text/String.h"
#include "store/StoreApi.h"

struct GogAchievement {
    String mName;  // the map key with every '.' replaced by '_'
    bool mbAchieved = false;
};

class GogAchievementManager {
public:
    using ClockFunction = uint64_t (*)();

    // Makes the four listeners and registers them when Galaxy has a listener registrar.
    explicit GogAchievementManager(GalaxyStoreApi& api);
    virtual ~GogAchievementManager();
    GogAchievementManager(const GogAchievementManager&) = delete;
    GogAchievementManager& operator=(const GogAchievementManager&) = delete;

    // Becomes the global manager; the first update signs in at once.
    void Start();
    // Once per frame: stores what is pending, starts a sign-in when due, lets Galaxy deliver.
    void Update();
    // Unregisters and deletes the listeners; clears the global manager.
    void Shutdown();
    static GogAchievementManager* Get();

    // The first five need the statistics and a signed-in player, else they answer false.
    // True means Galaxy reported no error for the call.
    bool UnlockAchievement(const String& name);
    bool SetStatInt(const String& name, int32_t value);
    bool SetStatFloat(const String& name, float value);
    bool GetStatInt(const String& name, int32_t& out);
    bool GetStatFloat(const String& name, float& out);
    // Only with `achievementsToo`: resets statistics and achievements and clears the map's flags.
    bool ResetStats(bool achievementsToo);
    // Sets Galaxy's presence key "status" to `value`; `key` is not used.
    bool SetRichPresence(const String& key, const String& value);

    GogAchievement& GetAchievement(const String& name);
    static void EnterAchievement(const String& name);
    static void GetAchievementTable(StoreAchievementTable& out);
    uint64_t GetGalaxyUserID();
    bool RequestStats();

    bool AreStatsRetrieved() const { return mbStatsRetrieved; }
    bool IsSignedIn() const { return mbSignedIn; }
    bool IsSignInAllowed() const { return mbSignInAllowed; }
    bool IsSignInInProgress() const { return mbSignInInProgress; }
    bool IsStorePending() const { return mbStorePending; }
    float GetRetryDelay() const { return mRetryDelay; }
    const Map<String, GogAchievement>& GetAchievements() const { return mAchievements; }
    // The counter the retry delay is measured with (the engine's clock by default).
    void SetClock(ClockFunction clock);

    // Galaxy's notifications.
    virtual void OnStatsRetrieveSuccess();
    virtual void OnStatsRetrieveFailure();
    virtual void OnStatsStoreSuccess();
    virtual void OnStatsStoreFailure();
    virtual void OnAchievementUnlocked(const String& name);
    virtual void OnSignInSuccess();
    virtual void OnSignInLost();
    virtual void OnSignInFailure(int32_t reason);

private:
    class Listeners;

    bool CanUseStats() const { return mbStatsRetrieved && mbSignedIn; }
    // Runs `call` when the statistics can be used: true when Galaxy then reports no error;
    // false when it does, or throws (printing `failureText` when given).
    template <class Call>
    bool CallStats(Call call, const char* failureText = nullptr) {
        if (!CanUseStats())
            return false;
        try {
            call();
            return !mApi.HasLastError();
        } catch (...) {
            if (failureText != nullptr)
                PrintFailure(failureText);
            return false;
        }
    }
    static void PrintFailure(const char* text);
    void OnStatsArrived();
    void Refresh(GogAchievement& entry);
    double SecondsSinceLastChange() const;
    void RegisterListeners(bool add);

    GalaxyStoreApi& mApi;
    Map<String, GogAchievement> mAchievements;
    std::unique_ptr<Listeners> mpListeners;
    ClockFunction mpClock;
    uint64_t mLastChange = 0;
    float mRetryDelay = 0.0f;
    bool mbStatsRetrieved = false;
    bool mbStorePending = false;
    bool mbSignInAllowed = false;
    bool mbSignInInProgress = false;
    bool mbSignedIn = false;
};
