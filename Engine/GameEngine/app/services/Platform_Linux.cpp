/*
 * Implements the platform services on Linux by combining system calls, the window layer, the
 * registry store and the two store clients. Writes of achievements and statistics go to each store
 * manager that exists, while reads and the user id prefer Steam. The user folder is worked out
 * from the data home, the working folder and an optional registry value, and both resource
 * locations are built on it. The engine's restart flag ties shutdown to start-up: while it is set,
 * the store clients are neither destroyed nor created.
 */
#include "app/services/Platform_Linux.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "app/input/InputCodes.h"
#include "app/input/RawInput.h"
#include "app/store/GalaxyClient.h"
#include "app/state/GameEngineState.h"
#include "app/store/GogAchievementManager.h"
#include "app/window/PlatformLayer.h"
#include "app/store/SteamAchievementManager.h"
#include "app/store/SteamClient.h"
#include "core/console/ConsoleBase.h"
#include "folders/RegistryStore.h"
#include "folders/UserFolders.h"
#include "os/system/HostSystem.h"
#include "os/system/SystemInfo.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"

namespace {

// The left and right triggers when a controller reports them as buttons ("Button 8", "Button 9").
constexpr int32_t kTriggerButtonCodes[2] = {520, 521};

// Pairs a text with a language index. Both tables below use it, one with locale codes and the
// other with Steam's names, and the indices mean the same in both: "fr" and "french" are each 1.
struct LinuxLanguageCode {
    const char* mpCode;
    int32_t mLanguage;
};

// Locale languages of the system language table; every other gives 0 (english).
constexpr LinuxLanguageCode kLanguageCodes[] = {
    {"ar", 13}, {"zh", 7}, {"de", 3}, {"es", 4}, {"fr", 1}, {"it", 2},
    {"ja", 5},  {"ko", 8}, {"nl", 6}, {"pl", 11}, {"pt", 9}, {"ru", 10},
};

// The store's names of the game's languages, compared whole and case-sensitively; the store
// has no name here for korean, polish or dutch, so the system decides for them.
constexpr LinuxLanguageCode kSteamLanguageNames[] = {
    {"english", 0}, {"french", 1},    {"italian", 2},     {"german", 3},    {"spanish", 4},   {"japanese", 5},
    {"russian", 10}, {"brazilian", 9}, {"portuguese", 9}, {"tchinese", 12}, {"schinese", 7}, {"arabic", 13},
};

// Returns either a string literal or `buffer`, so the result must not be used after the caller's
// buffer is gone. The buffer is written only for kinds other than 1 to 3: kind 7 gives "Unknown
// error has occured: 7".
const char* FatalErrorText(int32_t kind, char (&buffer)[512]) {
    switch (kind) {
    case 1:
        return "Could not initialize Direct3D.\nMake sure you have current video drivers and\nclose any other "
               "applications that might be running.\nYou will need a video card that supports at least pixel "
               "shader version 1.2.\n";
    case 2:
        return "Could not initialize Audio Hardware.\nMake sure you have current audio drivers and\nclose any other "
               "applications that might be running.\n";
    case 3:
        return "Could not load game data!\nMake sure you are running the application from the\ndirectory it was "
               "installed to.\n";
    default:
        std::snprintf(buffer, sizeof(buffer), "Unknown error has occured: %d", kind);
        return buffer;
    }
}

// The last component of `path` (after its last '/').
std::string LastComponent(const std::string& path) {
    // "/games/Ship" gives "Ship", a text without a slash comes back whole, and one that ends in a
    // slash gives an empty string.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of the working folder; empty at the root or when it cannot be read.
std::string WorkingFolderName() {
    char path[PATH_MAX] = {};
    // getcwd fails when the path does not fit the buffer or the folder is gone; the caller then
    // gets an empty name. At the root the path is "/", whose last component is empty too.
    if (getcwd(path, sizeof(path)) == nullptr)
        return std::string();
    return LastComponent(path);
}

}  // namespace

void Platform_Linux::GetDeviceInfo(PlatformDeviceInfo& info) {
    info.mProcessorCount = GetProcessorCount();
    info.mDeviceType = "PC";
    info.mDeviceModel = "PC";
    info.mDeviceName = GetHostMachineName().c_str();
}

bool Platform_Linux::IsConnectedToInternet() {
    const String host = GetNetworkCheckHost();
    // An empty host name answers false before any lookup. A true result means that the name
    // resolved, not that a connection was made.
    return !host.empty() && CanResolveHost(host.c_str());
}

void Platform_Linux::OpenURL(const String& url) {
    const std::string address(url.c_str(), url.size());
    // Checked before either way of opening, so the Steam overlay gets the same restriction as the
    // desktop opener.
    if (!IsWebAddress(address)) {
        ConsolePrintf("Playhost: refused to open '%s': only http: and https: addresses are opened\n", url.c_str());
        return;
    }
    // The overlay is tried first. When there is no Steam manager, or it declines the page, control
    // falls through to the desktop's opener.
    if (Steam::AchievementManager* steam = Steam::AchievementManager::Get();
        steam != nullptr && steam->OpenWebPageInOverlay(url))
        return;
    if (!OpenWebPage(address))
        ConsolePrintf("Playhost: could not start xdg-open for '%s'\n", url.c_str());
}

void Platform_Linux::Update() {
    // Openers run as separate processes, so this has to be called regularly; an ended child that
    // nobody collects stays in the process table.
    ReapWebPageOpeners();
}

void Platform_Linux::ResetSystemHardware() {
    // Only raises the engine's restart flag. The destructor and StartExternalPlatforms read that
    // flag later.
    GameEngine::RequestRestart();
}

void Platform_Linux::GetApplicationVersion(String& out) {
    out = GameEngine::GetProductVersion();
}

void Platform_Linux::ShowFatalError(int32_t kind) {
    // Must outlive the first message box, because FatalErrorText may return a pointer into it.
    char buffer[512];
    PlatformLayer& layer = PlatformLayer::Get();
    layer.ShowMessageBox(FatalErrorText(kind, buffer), "Error");
    layer.ShowMessageBox("Unfortunately, this error cannot be recovered.", "Error");
    // Comes last, so the user has seen both boxes before the base class records the failure.
    KVPlatform::ShowFatalError(kind);
}

int32_t Platform_Linux::LanguageFromCode(const char* code) {
    // Codes are compared whole, so the caller must pass the bare language part: "fr" gives 1 but
    // "fr_FR" gives 0. A null code matches nothing and also gives 0.
    for (const LinuxLanguageCode& entry : kLanguageCodes) {
        if (code != nullptr && std::strcmp(code, entry.mpCode) == 0)
            return entry.mLanguage;
    }
    return 0;
}

int32_t Platform_Linux::SteamLanguageFromName(const char* name) {
    for (const LinuxLanguageCode& entry : kSteamLanguageNames) {
        if (name != nullptr && std::strcmp(name, entry.mpCode) == 0)
            return entry.mLanguage;
    }
    // Not 0, because 0 is english: GetLanguage has to tell a named english from a name that is
    // missing from the table.
    return -1;
}

int32_t Platform_Linux::GetLanguage() {
    // The store client may name the game's language: ask it to start on the first query.
    if (!SteamClient::IsActive()) {
        SteamLoader::Create();
        SteamLoader::Update();
    }
    // Asked again after the start attempt above, since the client may still be unavailable; then
    // the locale decides.
    if (SteamStoreApi* steam = SteamClient::GetApi()) {
        const int32_t language = SteamLanguageFromName(steam->GetCurrentGameLanguage());
        // For example "english" gives 0 and is returned as it is, while "polish" gives -1 and
        // leaves the choice to the locale, where "pl" gives 11.
        if (language >= 0)
            return language;
    }
    return LanguageFromCode(GetUserLanguageCode().c_str());
}

bool Platform_Linux::HasJoystick() {
    return RawInput::HasJoystick();
}

bool Platform_Linux::IsDebuggerAttached() {
    return IsProcessTraced();
}

bool Platform_Linux::IsVirtualKeyPressed(int32_t keyCode) {
    // Asked by input code; the window layer knows keys by their desktop virtual-key codes.
    const int32_t virtualKey = InputCodeToVirtualKey(keyCode);
    // A virtual key of 0 means the input code has no keyboard key, so the window layer is not
    // asked.
    return virtualKey != 0 && PlatformLayer::Get().IsKeyPressed(virtualKey);
}

bool Platform_Linux::SupportsInputEvent(int32_t inputCode) {
    if (inputCode == kTriggerButtonCodes[0] || inputCode == kTriggerButtonCodes[1])
        return RawInput::IsLogitechLayout();
    return true;
}

String Platform_Linux::GetRegistryStorePath() {
    std::string config;
    if (!GetUserConfigHome(&config))
        return String();
    // No separator is put after the config home, so that text has to end in '/' already.
    return String((config + kMakerFolderName + "/registry").c_str());
}

bool Platform_Linux::SetRegistryString(const String& key, const String& name, const String& value) {
    const String path = GetRegistryStorePath();
    // Without a home folder there is no store file, and the write is reported as failed.
    if (path.empty())
        return false;
    RegistryStore store(path.c_str());
    const bool written = store.SetString(key.c_str(), name.c_str(), value.c_str());
    // Tested apart from the result, so a problem is printed whether or not the value was written.
    if (!store.GetProblem().empty())
        ConsolePrintf("Playhost: %s\n", store.GetProblem().c_str());
    return written;
}

bool Platform_Linux::GetRegistryString(const String& key, const String& name, String& out) {
    const String path = GetRegistryStorePath();
    if (path.empty())
        return false;
    RegistryStore store(path.c_str());
    std::string value;
    const bool found = store.GetString(key.c_str(), name.c_str(), &value);
    if (!store.GetProblem().empty())
        ConsolePrintf("Playhost: %s\n", store.GetProblem().c_str());
    // `out` is left untouched when the value is not found, so a caller can set a default
    // beforehand.
    if (found)
        out = String(value.data(), value.size());
    return found;
}

void Platform_Linux::GetUserFolder(String& out, const String&) {
    std::string folder;
    if (!GetUserDataHome(&folder)) {
        ConsolePrintf("Playhost: no home folder is known, so there is no user folder\n");
        out = String();
        // The member follows the result on this path too, so it does not keep a folder from an
        // earlier call.
        mUserFolder = out;
        return;
    }
    folder += std::string(kMakerFolderName) + "/";
    // Creates the maker's folder only. The game's folder below it is left to the locations, which
    // are made with their creation argument set to true.
    CreatePrivateFolder(folder);

    // The default name: running in "/games/Ship" gives "Ship". The registry may replace it below.
    std::string name = WorkingFolderName();
    const char* executable = GameEngine::GetExecutablePath();
    const std::string executableName = LastComponent(executable != nullptr ? executable : "");
    String stored;
    // The key is the executable's bare file name, so "/games/Ship/Ship.bin" looks under
    // "Ship.bin". With no executable path set, the registry is not read at all.
    if (!executableName.empty() && GetRegistryString(executableName.c_str(), "SaveGameFolderName", stored)) {
        const std::string storedName(stored.c_str(), stored.size());
        // The single-component test keeps the result directly inside the maker's folder. A stored
        // value that is present but empty is accepted and clears the name.
        if (storedName.empty() || IsSinglePathComponent(storedName))
            name = storedName;
        else
            ConsolePrintf("Playhost: the registry value SaveGameFolderName '%s' is not a folder name; it is ignored\n",
                          stored.c_str());
    }
    // With an empty name the slash is left out as well, and the maker's folder itself becomes the
    // user folder. In both cases the result ends in '/', which CreateTempLocation relies on.
    if (!name.empty())
        folder += name + "/";
    out = folder.c_str();
    mUserFolder = out;
}

void Platform_Linux::CreateUserLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& name,
                                        const String& projectName) {
    String folder;
    GetUserFolder(folder, projectName);
    // An empty folder means no home is known; the caller gets a null location instead of one over
    // an empty path.
    out = folder.empty() ? nullptr : ResourceConcreteLocation_Directory::Create(name, folder, true);
}

void Platform_Linux::CreateTempLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& name,
                                        const String& projectName) {
    String folder;
    GetUserFolder(folder, projectName);
    // The test is on the folder before "Temp/" is added. Otherwise an unknown home would give the
    // relative path "Temp/" under the working folder.
    out = folder.empty() ? nullptr : ResourceConcreteLocation_Directory::Create(name, folder + "Temp/", true);
}

// ---- Store clients ---------------------------------------------------------------------------

Platform_Linux::~Platform_Linux() {
    // On a restart the clients outlive this object and the next platform object goes on using
    // them; the flag must therefore still be set when this runs.
    if (GameEngine::IsRestartRequested())
        return;
    SteamClient::Destroy();
    GalaxyClient::Destroy();
}

void Platform_Linux::GetPlatformName(String& out) {
    KVPlatform::GetPlatformName(out);
    // The suffixes are independent and Steam's comes first, so with both clients active the name
    // is "PC-steam-galaxy".
    if (SteamClient::IsActive())
        out += "-steam";
    if (GalaxyClient::IsActive())
        out += "-galaxy";
}

void Platform_Linux::GetUserID(String& out) {
    // An active Steam decides alone; Galaxy's id is not consulted even if Steam's is of no use.
    if (SteamClient::IsActive()) {
        out = String(Steam::AchievementManager::GetSteamUserID());
        return;
    }
    GogAchievementManager* gog = GogAchievementManager::Get();
    // Needs the client to be active and its manager to exist; if either is missing the id is
    // empty.
    out = GalaxyClient::IsActive() && gog != nullptr ? String(gog->GetGalaxyUserID()) : String();
}

void Platform_Linux::StartExternalPlatforms() {
    // The counterpart of the destructor's test: clients kept across the restart are not asked for
    // a second time.
    if (GameEngine::IsRestartRequested())
        return;
    SteamClient::Create();
    GalaxyClient::Create();
}

void Platform_Linux::UnlockAchievement(const String& name) {
    // A null manager means that store is not in use and is skipped. The two stores are
    // independent, so both can receive the same unlock.
    if (Steam::AchievementManager* steam = Steam::AchievementManager::Get())
        steam->UnlockAchievement(name);
    if (GogAchievementManager* gog = GogAchievementManager::Get())
        gog->UnlockAchievement(name);
}

void Platform_Linux::SetStatInt(const String& name, int32_t value) {
    if (Steam::AchievementManager* steam = Steam::AchievementManager::Get())
        steam->SetStatInt(name, value);
    if (GogAchievementManager* gog = GogAchievementManager::Get())
        gog->SetStatInt(name, value);
}

void Platform_Linux::SetStatFloat(const String& name, float value) {
    if (Steam::AchievementManager* steam = Steam::AchievementManager::Get())
        steam->SetStatFloat(name, value);
    if (GogAchievementManager* gog = GogAchievementManager::Get())
        gog->SetStatFloat(name, value);
}

bool Platform_Linux::GetStatInt(const String& name, int32_t& out) {
    // When Steam's manager exists its answer is final, even a false one. Galaxy is read only
    // without it, so values from the two stores are never mixed.
    if (Steam::AchievementManager* steam = Steam::AchievementManager::Get())
        return steam->GetStatInt(name, out);
    GogAchievementManager* gog = GogAchievementManager::Get();
    return gog != nullptr && gog->GetStatInt(name, out);
}

bool Platform_Linux::GetStatFloat(const String& name, float& out) {
    // Same precedence as GetStatInt; keep the two alike, or a game would read its statistics from
    // different stores.
    if (Steam::AchievementManager* steam = Steam::AchievementManager::Get())
        return steam->GetStatFloat(name, out);
    GogAchievementManager* gog = GogAchievementManager::Get();
    return gog != nullptr && gog->GetStatFloat(name, out);
}

void Platform_Linux::ResetStatsAndAchievements(bool achievementsToo) {
    if (Steam::AchievementManager* steam = Steam::AchievementManager::Get())
        steam->ResetStats(achievementsToo);
    if (GogAchievementManager* gog = GogAchievementManager::Get())
        gog->ResetStats(achievementsToo);
}

void Platform_Linux::OpenAchievementUI() {
    // Only Steam is asked to show a list; without its manager the call does nothing.
    if (Steam::AchievementManager* steam = Steam::AchievementManager::Get())
        steam->OpenAchievementOverlay();
}

void Platform_Linux::SetUserContext(const String& key, const String& value) {
    if (Steam::AchievementManager* steam = Steam::AchievementManager::Get())
        steam->SetRichPresence(key, value);
    if (GogAchievementManager* gog = GogAchievementManager::Get())
        gog->SetRichPresence(key, value);
}
