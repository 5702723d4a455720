#pragma once
// A temporary game folder for script tests: mounted as the directory location "<Game>/" under
// the root "<>", so that bare script names resolve through the resource system. Scripts are
// written enciphered with the shared data cipher (keyed with the test key by the runner).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/host/TempFolder.h"

class ResourceConcreteLocation;
class ResourceConcreteLocation_Directory;
class ResourceLogicalLocation;

// The fixed key the runner gives the shared data cipher.
inline constexpr const char* kScriptTestKey = "abcdefghijklmnopqrstuvwxyz";

class ScriptTestGame {
public:
    ScriptTestGame();
    // Unmounts and deletes the locations and the folder.
    ~ScriptTestGame();
    ScriptTestGame(const ScriptTestGame&) = delete;
    ScriptTestGame& operator=(const ScriptTestGame&) = delete;

    // Writes `text` (source, or a compiled chunk) as an enciphered script file `name`.
    void WriteScript(const std::string& name, const std::string& text);
    // Writes `bytes` as they are.
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes);
    // Writes the game-data archive `archiveName` into the folder with the scripts `scripts`
    // (name to source or compiled chunk, each enciphered) and mounts it under the root, before
    // the folder, as the location "<Archive>".
    void AddArchive(const std::string& archiveName, const std::map<std::string, std::string>& scripts);
    const std::string& GetPath() const { return mFolder.GetPath(); }

private:
    TempFolder mFolder{"scripts"};
    ResourceLogicalLocation* mpRoot = nullptr;
    ResourceConcreteLocation_Directory* mpDirectory = nullptr;
    ResourceConcreteLocation* mpArchive = nullptr;  // held by the location registry
};
