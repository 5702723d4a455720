#pragma once
// The platform object: the one place where the engine asks the system for what differs between
// platforms (processors and device name, network, web pages, language, fatal errors, access,
// registry values, the user's folders and the locations on them, the game's data folders,
// achievements and statistics). One instance exists between Create and Destroy, reached
// through KVPlatform::Get. Every operation of this class has a harmless default (false, 0,
// empty text, nothing); Platform_Linux implements this system's answers.
//
// The platform properties come from "platform.prop" (LoadPlatformSettings) and live in
// process-wide values until Destroy. Main thread only.
#include <cstdint>

#include "app/services/MachineIdentity.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"

class ResourceConcreteLocation;
class PropertySet;
template <class T>
class Handle;

// The platform's description of the machine.
struct PlatformDeviceInfo {
    int32_t mProcessorCount = 1;
    String mDeviceType;
    String mDeviceModel;
    String mDeviceName;
};

class KVPlatform {
public:
    // Platform kinds; the number equals the index of the kind's name.
    static constexpr int32_t kPlatformTypeCount = 15;
    static constexpr int32_t kPlatformType_PC = 2;
    // Language indices of GetLanguage (names in GetLanguageName).
    static constexpr int32_t kLanguageCount = 14;

    KVPlatform(const KVPlatform&) = delete;
    KVPlatform& operator=(const KVPlatform&) = delete;
    virtual ~KVPlatform() = default;

    // Makes the platform object (a Platform_Linux) when none exists.
    static void Create();
    // Deletes it (nothing when none exists) and empties the platform properties.
    static void Destroy();
    // The platform object, or null outside Create..Destroy.
    static KVPlatform* Get();
    // Reads the platform properties from "platform.prop"; values it lacks keep their defaults.
    static void LoadPlatformSettings();

    // ---- Platform kinds ---------------------------------------------------------------------
    static int32_t GetPlatformType() { return kPlatformType_PC; }
    // The kind's name, "Unknown" outside 0..14.
    static const char* GetPlatformTypeName(int32_t type);
    // The kind whose name has the Symbol of `name` (case ignored); 0 when none.
    static int32_t GetPlatformTypeByName(const char* name);
    // True for the big-endian kinds (Wii, Xbox, PS3, WiiU).
    static bool IsBigEndianPlatform(int32_t type);
    // The language's name, "english" outside 0..13.
    static const char* GetLanguageName(int32_t language);

    // ---- Platform properties ------------------------------------------------------------------
    // Title, subtitle and description of save games in the current language when the
    // language has a title, else in entry 0.
    static String GetSaveGameTitle();
    static String GetSaveGameSubtitle();
    static String GetSaveGameDescription();
    static String GetSaveGameFile();
    static String GetSaveGameIcon();
    static int32_t GetSaveGameSize();
    static bool GetRequireSignIn();
    // The host that the network check resolves (platform.prop "Network Check Host"); empty
    // turns the check off.
    static String GetNetworkCheckHost();
    static void SetNetworkCheckHost(const String& host);
    static void SetShowNetworkDisconnectMessage(int32_t value);
    static int32_t GetShowNetworkDisconnectMessage();

    // ---- Operations -----------------------------------------------------------------------------
    virtual void GetDeviceInfo(PlatformDeviceInfo& info) { (void)info; }
    virtual bool IsConnectedToInternet() { return false; }
    virtual bool IsUpdateRequired() { return false; }
    virtual bool IsUserSpaceAvailable() { return true; }
    virtual bool IsUserSignedIn() { return true; }
    // Shows the web page `url` (only http: and https: addresses are opened).
    virtual void OpenURL(const String& url) { (void)url; }
    virtual void OpenStore() {}
    virtual void ResetSystemHardware() {}
    virtual void OnShutdown() {}
    // Per-pass work of the main loop.
    virtual void Update() {}
    virtual void GetMachineID(String& out) { out = MachineIdentity::GetMachineID(); }
    virtual bool IsAgeRestricted() { return false; }
    virtual void GetPlatformName(String& out);
    virtual void GetRegion(String& out) { out = MachineIdentity::GetRegion(); }
    virtual void GetUserID(String& out) { (void)out; }
    virtual void GetApplicationVersion(String& out) { (void)out; }
    // Reports an unrecoverable error of `kind` (1 graphics, 2 audio, 3 game data). The base
    // only marks the engine start as failed.
    virtual void ShowFatalError(int32_t kind);
    // Whether the system is paused (the frame's game time is then 0).
    virtual bool IsSystemPaused() { return false; }
    virtual void GetOSInfo(String& out) { out = MachineIdentity::GetOSInfo(); }
    virtual void GetCPUInfo(String& out) { out = MachineIdentity::GetCPUInfo(); }
    virtual void GetGPUInfo(String& out) { out = MachineIdentity::GetGPUInfo(); }
    virtual void GetNotificationID(String& out) { (void)out; }
    virtual void RefreshLanguage() {}
    // The language index (0..13).
    virtual int32_t GetLanguage() { return 0; }
    // The name of GetLanguage's index.
    virtual String GetSystemLanguage() { return String(GetLanguageName(GetLanguage())); }
    // Whether the current account may run the game.
    virtual bool VerifyAccess() { return true; }
    virtual bool IsRunningFromPack() { return true; }
    virtual bool IsDebuggerAttached() { return false; }
    virtual bool HasJoystick() { return true; }
    virtual bool SupportsInputEvent(int32_t inputCode) { (void)inputCode; return true; }
    virtual bool IsVirtualKeyPressed(int32_t keyCode) { (void)keyCode; return false; }
    // Registry values of the maker: texts under a key path and a value name.
    virtual bool SetRegistryInt(const String& key, const String& name, int32_t value);
    virtual bool SetRegistryString(const String& key, const String& name, const String& value) {
        (void)key, (void)name, (void)value;
        return false;
    }
    // False, `out` unchanged, when there is no such value.
    virtual bool GetRegistryString(const String& key, const String& name, String& out) {
        (void)key, (void)name, (void)out;
        return false;
    }
    virtual void UnlockAchievement(const String& name) { (void)name; }
    virtual void SetStatInt(const String& name, int32_t value) { (void)name, (void)value; }
    virtual void SetStatFloat(const String& name, float value) { (void)name, (void)value; }
    virtual bool GetStatInt(const String& name, int32_t& out) { (void)name, (void)out; return false; }
    virtual bool GetStatFloat(const String& name, float& out) { (void)name, (void)out; return false; }
    virtual void ResetStatsAndAchievements(bool achievementsToo) { (void)achievementsToo; }
    virtual void StartExternalPlatforms() {}
    virtual void OpenHelpUI() {}
    virtual void OpenAchievementUI() {}
    virtual void SetPlayerSessionActive(bool active) { (void)active; }
    virtual void SetPlayerSessionPaused(bool paused) { (void)paused; }
    virtual void ReportProgress(float progress) { (void)progress; }
    virtual void ReportEpisodesCompleted(int32_t count) { (void)count; }
    virtual void ReportIncrementChoiceMade() {}
    virtual void ReportIncrementTimesDied() {}
    virtual void SetUserContext(const String& key, const String& value) { (void)key, (void)value; }
    virtual void OnSaveDataWrite() {}
    // Hands the folders of the game's data to the resource framer.
    virtual void CollectGameDataDirectories() {}
    // The concrete location `name` over the user's folder for the project.
    virtual void CreateUserLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& name,
                                    const String& projectName);
    // The user's folder ('/'-separated, ending in '/'); empty when there is none.
    virtual void GetUserFolder(String& out, const String& projectName) { (void)out, (void)projectName; }
    void GetUserFolderPath(String& out, const String& projectName) { GetUserFolder(out, projectName); }
    virtual void CreateTempLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& name,
                                    const String& projectName);
    // None on this system: the disk cache stays idle.
    virtual void CreateDiskCacheLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& name,
                                         const String& projectName);
    virtual uint64_t GetFreeDiskSpace() { return 0; }
    virtual bool GetDiskCacheSpace(uint64_t& out) { (void)out; return false; }
    virtual bool OnDiskCacheWrite() { return false; }
    virtual bool IsDiscBootGame() { return false; }
    virtual void BeginSaveGameAccess() {}
    virtual void EndSaveGameAccess() {}
    virtual void OnPlatformPropertiesLoaded(const Handle<PropertySet>& properties) { (void)properties; }

    // Releases the handles the platform properties hold (engine shutdown, before Destroy).
    static void ReleaseHandles();
    // Whether ShowFatalError was called since the platform object was made.
    bool HasFatalError() const { return mbFatalError; }

protected:
    KVPlatform();

    bool mbFatalError = false;
};
