#pragma once
// The platform object: one instance, made during the engine's initialisation and deleted at
// its shutdown, reached through KVPlatform::Get. Every operation has a harmless default; the
// folders, store clients, language and parental control join it later.
#include <cstdint>

#include "app/MachineIdentity.h"
#include "core/String.h"

// The platform's description of the machine.
struct PlatformDeviceInfo {
    int32_t mProcessorCount = 1;
    int32_t mValue1 = -1;
    int32_t mValue2 = 0;
    String mDeviceType;
    String mDeviceModel;
    String mDeviceName;
};

class KVPlatform {
public:
    virtual ~KVPlatform() = default;

    // Makes the platform object when none exists.
    static void Create();
    // Deletes it (nothing when none exists).
    static void Destroy();
    // The platform object, or null outside Create..Destroy.
    static KVPlatform* Get();

    // Whether the system is paused (the frame's game time is then 0). False.
    virtual bool IsSystemPaused() const { return false; }
    // Shutdown is beginning. Nothing.
    virtual void OnShutdown() {}
    // Per-pass work of the main loop. Nothing.
    virtual void Update() {}
    // Whether the current account may run the game. True.
    virtual bool VerifyAccess() { return true; }
    // Hands the game-data folders to the resource framer (none yet).
    virtual void CollectGameDataDirectories() {}
    // Reads "platform.prop" (not yet).
    virtual void LoadPlatformSettings() {}
    // Releases the handle the platform holds. Nothing.
    virtual void ReleaseHandles() {}
    // Re-reads the system language. Nothing.
    virtual void RefreshLanguage() {}
    // The system language ("english").
    virtual String GetSystemLanguage() const { return String("english"); }
    // Reports an unrecoverable error: prints it and marks the engine start as failed.
    virtual void ShowFatalError(int32_t code);

    // The machine identity and the descriptions the web services send (computed on each call;
    // empty texts for what the system does not tell).
    virtual String GetMachineID() const { return MachineIdentity::GetMachineID(); }
    virtual String GetOSInfo() const { return MachineIdentity::GetOSInfo(); }
    virtual String GetCPUInfo() const { return MachineIdentity::GetCPUInfo(); }
    virtual String GetGPUInfo() const { return MachineIdentity::GetGPUInfo(); }
    virtual String GetRegion() const { return MachineIdentity::GetRegion(); }

    const PlatformDeviceInfo& GetDeviceInfo() const { return mDeviceInfo; }

    // Whether ShowFatalError was called since the platform object was made.
    bool HasFatalError() const { return mbFatalError; }

protected:
    KVPlatform();

    PlatformDeviceInfo mDeviceInfo;
    bool mbFatalError = false;
};
