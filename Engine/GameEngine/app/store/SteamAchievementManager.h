#pragma once
// The program's view of the player's Steam achievements and statistics while the Steam client
// is active: asks Steam for the statistics, keeps a name-keyed map of achievements, unlocks and
// stores them, sets and reads statistics, resets them, and serves the overlay and rich
// presence. One instance, made and deleted by SteamClient, reached through Get(). Main thread
// only; Steam's notifications arrive inside SteamStoreApi::RunCallbacks.
#include <cstdint>

#include "app/store/StoreAchievement.h"
#include "containers/Map.h"
#include "core/text/String.h"
#include "store/StoreApi.h"

namespace Steam {

struct Achievement {
    String mName;
    bool mbAchieved = false;
};

class AchievementManager final : public SteamCallbackSink {
public:
    // Registers the three statistics callbacks, takes the game identifier and, when the player
    // is logged on, asks Steam for the current statistics. Becomes the global manager.
    explicit AchievementManager(SteamStoreApi& api);
    // Unregisters the callbacks; clears the global manager.
    ~AchievementManager() override;
    AchievementManager(const AchievementManager&) = delete;
    AchievementManager& operator=(const AchievementManager&) = delete;

    // The global manager, or null while Steam is not active.
    static AchievementManager* Get();

    // Each answers false (and does nothing) while the statistics have not arrived.
    // Unlock marks a store pending; it answers what Steam answered. The map entry changes only
    // when Steam confirms the stored achievement.
    bool UnlockAchievement(const String& name);
    // Setting a statistic alone never stores it: it goes with the next unlock's store.
    bool SetStatInt(const String& name, int32_t value);
    bool SetStatFloat(const String& name, float value);
    bool GetStatInt(const String& name, int32_t& out);
    bool GetStatFloat(const String& name, float& out);
    // Resets the statistics (and, with `achievementsToo`, the achievements: the map's achieved
    // flags are then cleared once Steam accepted the reset).
    bool ResetStats(bool achievementsToo);
    // Sends the key cut to 63 and the value cut to 255 characters.
    bool SetRichPresence(const String& key, const String& value);
    bool OpenAchievementOverlay();
    // False when the overlay is off (the caller then opens the page itself).
    bool OpenWebPageInOverlay(const String& url);

    // The entry of `name`, made when missing (and read from Steam when the statistics arrived).
    Achievement& GetAchievement(const String& name);
    // GetAchievement through the global manager; nothing without one.
    static void EnterAchievement(const String& name);
    // The rows of the script table: none without a manager or before the statistics arrived.
    static void GetAchievementTable(StoreAchievementTable& out);
    // The logged-on user's Steam id; 0 when not logged on or without Steam.
    static uint64_t GetSteamUserID();

    // A pending store is retried once per frame until Steam accepts it.
    void StorePendingStats();

    bool AreStatsValid() const { return mbStatsValid; }
    bool IsStorePending() const { return mbStorePending; }
    const Map<String, Achievement>& GetAchievements() const { return mAchievements; }

    void OnUserStatsReceived(const SteamUserStatsReceived& record) override;
    void OnUserStatsStored(const SteamUserStatsStored& record) override;
    void OnAchievementStored(const SteamUserAchievementStored& record) override;

private:
    static constexpr uint64_t kGameIDMask = 0xFFFFFF;

    void RefreshAll();

    SteamStoreApi& mApi;
    uint64_t mGameID = 0;
    Map<String, Achievement> mAchievements;
    bool mbStatsValid = false;
    bool mbStorePending = false;
    bool mbHasUser = false;
    bool mbHasUserStats = false;
};

}  // namespace Steam
