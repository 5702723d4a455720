#include "app/store/SteamAchievementManager.h"

#include <cstring>

#include "app/store/SteamClient.h"

namespace Steam {

namespace {

AchievementManager* spManager = nullptr;

constexpr size_t kRichPresenceKeyBytes = 64;
constexpr size_t kRichPresenceValueBytes = 256;

// Copies `text` into `buffer` of `capacity` bytes, cut to capacity - 1 characters.
void CopyCut(char* buffer, size_t capacity, const String& text) {
    const size_t count = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(buffer, text.c_str(), count);
    buffer[count] = '\0';
}

}  // namespace

AchievementManager::AchievementManager(SteamStoreApi& api) : mApi(api) {
    mApi.RegisterCallback(kSteamCallback_UserStatsReceived, this);
    mApi.RegisterCallback(kSteamCallback_UserStatsStored, this);
    mApi.RegisterCallback(kSteamCallback_UserAchievementStored, this);
    mGameID = mApi.GetAppID() & kGameIDMask;
    mbHasUser = mApi.HasUser();
    mbHasUserStats = mApi.HasUserStats();
    if (mbHasUser && mbHasUserStats && mApi.LoggedOn())
        mApi.RequestCurrentStats();
    spManager = this;
}

AchievementManager::~AchievementManager() {
    mApi.UnregisterCallback(kSteamCallback_UserStatsReceived, this);
    mApi.UnregisterCallback(kSteamCallback_UserStatsStored, this);
    mApi.UnregisterCallback(kSteamCallback_UserAchievementStored, this);
    if (spManager == this)
        spManager = nullptr;
}

AchievementManager* AchievementManager::Get() {
    return spManager;
}

bool AchievementManager::UnlockAchievement(const String& name) {
    if (!mbStatsValid)
        return false;
    const bool accepted = mApi.SetAchievement(name.c_str());
    mbStorePending = true;
    return accepted;
}

bool AchievementManager::SetStatInt(const String& name, int32_t value) {
    return mbStatsValid && mApi.SetStat(name.c_str(), value);
}

bool AchievementManager::SetStatFloat(const String& name, float value) {
    return mbStatsValid && mApi.SetStat(name.c_str(), value);
}

bool AchievementManager::GetStatInt(const String& name, int32_t& out) {
    return mbStatsValid && mApi.GetStat(name.c_str(), &out);
}

bool AchievementManager::GetStatFloat(const String& name, float& out) {
    return mbStatsValid && mApi.GetStat(name.c_str(), &out);
}

bool AchievementManager::ResetStats(bool achievementsToo) {
    if (!mbStatsValid || !mApi.ResetAllStats(achievementsToo))
        return false;
    if (achievementsToo) {
        for (auto& entry : mAchievements)
            entry.second.mbAchieved = false;
    }
    return true;
}

bool AchievementManager::SetRichPresence(const String& key, const String& value) {
    if (!mbStatsValid)
        return false;
    char keyBuffer[kRichPresenceKeyBytes];
    char valueBuffer[kRichPresenceValueBytes];
    CopyCut(keyBuffer, sizeof(keyBuffer), key);
    CopyCut(valueBuffer, sizeof(valueBuffer), value);
    return mApi.SetRichPresence(keyBuffer, valueBuffer);
}

bool AchievementManager::OpenAchievementOverlay() {
    if (!mbStatsValid)
        return false;
    mApi.ActivateGameOverlay("Achievements");
    return true;
}

bool AchievementManager::OpenWebPageInOverlay(const String& url) {
    if (!mbStatsValid || !mApi.IsOverlayEnabled())
        return false;
    mApi.ActivateGameOverlayToWebPage(url.c_str());
    return true;
}

Achievement& AchievementManager::GetAchievement(const String& name) {
    auto found = mAchievements.find(name);
    if (found != mAchievements.end())
        return found->second;
    Achievement& entry = mAchievements[name];
    entry.mName = name;
    if (mbStatsValid)
        mApi.GetAchievement(name.c_str(), &entry.mbAchieved);
    return entry;
}

void AchievementManager::EnterAchievement(const String& name) {
    if (spManager != nullptr)
        spManager->GetAchievement(name);
}

void AchievementManager::GetAchievementTable(StoreAchievementTable& out) {
    out.clear();
    if (spManager == nullptr || !spManager->mbStatsValid)
        return;
    for (const auto& entry : spManager->mAchievements)
        out.push_back({entry.second.mName, entry.second.mName, entry.second.mbAchieved});
}

uint64_t AchievementManager::GetSteamUserID() {
    SteamStoreApi* api = SteamClient::GetApi();
    if (api == nullptr || !api->HasUser() || !api->LoggedOn())
        return 0;
    return api->GetSteamID();
}

void AchievementManager::StorePendingStats() {
    if (mbStorePending && mApi.StoreStats())
        mbStorePending = false;
}

void AchievementManager::RefreshAll() {
    for (auto& entry : mAchievements)
        mApi.GetAchievement(entry.second.mName.c_str(), &entry.second.mbAchieved);
}

void AchievementManager::OnUserStatsReceived(const SteamUserStatsReceived& record) {
    if (record.mGameID != mGameID || record.mResult != kSteamResultOK)
        return;
    mbStatsValid = true;
    RefreshAll();
}

void AchievementManager::OnUserStatsStored(const SteamUserStatsStored& record) {
    // Steam rejected a value and reverted the statistics: read every achievement again.
    if (record.mGameID == mGameID && record.mResult == kSteamResultInvalidParam)
        OnUserStatsReceived({mGameID, kSteamResultOK, 0});
}

void AchievementManager::OnAchievementStored(const SteamUserAchievementStored& record) {
    if (record.mGameID != mGameID || record.mCurProgress != 0 || record.mMaxProgress != 0)
        return;
    const size_t length = strnlen(record.mAchievementName, sizeof(record.mAchievementName));
    GetAchievement(String(record.mAchievementName, length)).mbAchieved = true;
}

}  // namespace Steam
