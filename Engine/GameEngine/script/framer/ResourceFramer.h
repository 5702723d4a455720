#pragma once
// Resource set-up: turns folders of game data into the resource locations and sets that the
// finder searches. Each folder that holds description files ("_res*.lua") is mounted as
// "<GameDataMountPoint<n>>/"; an assembly then runs the built-in assembly script and every
// description file in the scripts' world, and the assembly script creates the logical
// locations, sets and folder and archive mounts that the descriptions ask for.
//
// Description scripts receive the folder and file they run from as the globals
// `_currentDirectory` and `_currentFile` (plain Lua strings: a name never becomes code), and
// run only from the folders handed to the framer. Main thread only.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/text/String.h"

class ResourceFramer {
public:
    // The engine's copy of one description table of the assembly script.
    struct ResourceLocationConfiguration {
        String name;
        String setName;
        String descriptionFilenameOverride;
        String logicalName;
        String logicalDestination;
        int32_t priority = 0;
        String localDir;
        String enableMode;
        String version;
        int32_t descriptionPriority = 0;
        String gameDataName;
        int32_t gameDataPriority = 0;
        String gameDataEnableMode;
        bool localDirIncludeBase = false;
        bool localDirRecurse = false;
        Set<String> localDirIncludeOnly;
        Set<String> localDirExclude;
        Set<String> gameDataArchives;
    };

    // The one framer (engine initialisation and shutdown).
    static void Create();
    static void Destroy();
    static ResourceFramer* Get();

    // Hands over a folder of game data (its path, '/' separators); a folder already waiting
    // is not added twice.
    void AddDirectory(const String& path);
    // Whether the folder `path` waits for the next assembly.
    bool IsDirectoryWaiting(const String& path) const;
    // Stores a copy of a configuration registered by the assembly script; returns the copy.
    ResourceLocationConfiguration* AddConfiguration(const ResourceLocationConfiguration& configuration);
    // The first configuration named exactly `name`, or null.
    const ResourceLocationConfiguration* FindConfiguration(const String& name) const;
    const DCArray<ResourceLocationConfiguration>& GetConfigurations() const { return mConfigurations; }
    uint32_t GetNextMountIndex() const { return mNextMountIndex; }

    // Mounts the waiting folders that hold description files, runs the assembly and every
    // description file, then enables the pending sets and the root. False when a description
    // file failed or an archive one names cannot be read (each said so in one "ScriptError"
    // line; the others still ran).
    bool AssembleResources();
    // Of the last assembly: how many description files it ran, and whether one failed.
    int32_t GetDescriptionCount() const { return mDescriptionCount; }
    bool HasFailed() const { return mbFailed; }
    // A description file's archive that cannot be opened or read: one line naming it and why,
    // and the assembly fails.
    void ReportArchiveFailure(const String& archive, const char* reason);
    // Called at the end of every assembly, in the order added (areas above this one read
    // what newly mounted data brings: the effect cache its packages).
    static void AddAssembledListener(void (*listener)());

    // The assembly script run at the start of every assembly.
    static const char* GetAssemblyScript();

private:
    void CheckArchives(int32_t firstConfiguration);

    Set<String> mDirectories;
    DCArray<ResourceLocationConfiguration> mConfigurations;
    uint32_t mNextMountIndex = 0;
    int32_t mDescriptionCount = 0;
    bool mbFailed = false;
};
