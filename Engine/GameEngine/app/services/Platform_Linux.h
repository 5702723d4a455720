#pragma once
// The platform object of this system: device and language from the system, the network check
// against the host named by the platform properties, web pages through the desktop's opener,
// registry values in the maker's registry store, and the user's folder under the XDG data
// home ("<data home>/Kelvane Games/<game folder>/").
#include "app/services/KVPlatform.h"

class Platform_Linux final : public KVPlatform {
public:
    Platform_Linux() = default;
    // Keeps the store clients across an engine restart; deletes them at the last shutdown.
    ~Platform_Linux() override;

    void GetDeviceInfo(PlatformDeviceInfo& info) override;
    // False without a network check host; else whether the host resolves.
    bool IsConnectedToInternet() override;
    // Refuses (with a console message) anything but an http: or https: address.
    void OpenURL(const String& url) override;
    void ResetSystemHardware() override;
    // Collects the web-page openers that have ended.
    void Update() override;
    void GetApplicationVersion(String& out) override;
    // "PC", followed by "-steam" and "-galaxy" for the store clients that are active.
    void GetPlatformName(String& out) override;
    // The active store's user id as decimal text, Steam before Galaxy; empty without a store.
    void GetUserID(String& out) override;
    // Asks for the store clients (unless an engine restart is pending).
    void StartExternalPlatforms() override;
    // Achievements and statistics go to every active store; reads come from Steam first.
    void UnlockAchievement(const String& name) override;
    void SetStatInt(const String& name, int32_t value) override;
    void SetStatFloat(const String& name, float value) override;
    bool GetStatInt(const String& name, int32_t& out) override;
    bool GetStatFloat(const String& name, float& out) override;
    void ResetStatsAndAchievements(bool achievementsToo) override;
    void OpenAchievementUI() override;
    void SetUserContext(const String& key, const String& value) override;
    // Shows the kind's message and a second box saying it cannot be recovered, then marks the
    // engine start as failed (the engine then shuts down and the program ends with code 1).
    void ShowFatalError(int32_t kind) override;
    // The game's language that an active Steam names; else from the user's message locale
    // (LC_ALL, LC_MESSAGES, LANG), english for others.
    int32_t GetLanguage() override;
    bool IsRunningFromPack() override { return mbRunningFromPack; }
    bool IsDebuggerAttached() override;
    // Whether the controller start-up found a controller.
    bool HasJoystick() override;
    bool IsVirtualKeyPressed(int32_t keyCode) override;
    // The controller's triggers as buttons (codes 520 and 521) exist only on the Logitech layout;
    // every other code is there.
    bool SupportsInputEvent(int32_t inputCode) override;

    // Values live in "<config home>/Kelvane Games/registry"; a value keeps at most 263
    // characters. Problems with the store are reported on the console.
    bool SetRegistryString(const String& key, const String& name, const String& value) override;
    bool GetRegistryString(const String& key, const String& name, String& out) override;

    // "<data home>/Kelvane Games/" (created) followed by the game folder name and '/': the
    // name of the working folder (the game's folder), or the registry value
    // "SaveGameFolderName" under the executable's file name when it is one path component.
    // The project name is not used. Empty when the system names no home folder.
    void GetUserFolder(String& out, const String& projectName) override;
    // A directory location over the user folder (created when missing); null without one.
    void CreateUserLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& name,
                            const String& projectName) override;
    // A directory location over "Temp/" in the user folder (created when missing).
    void CreateTempLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& name,
                            const String& projectName) override;

    // The language index of a locale's language code ("fr" gives 1); 0 for others.
    static int32_t LanguageFromCode(const char* code);
    // The language index of Steam's name of a language ("schinese" gives 7); -1 for others.
    static int32_t SteamLanguageFromName(const char* name);
    // The file of the registry store; empty when the system names no home folder.
    static String GetRegistryStorePath();

private:
    String mUserFolder;
    bool mbRunningFromPack = false;
};
