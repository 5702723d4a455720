#pragma once
// A temporary game folder for script tests: mounted as the directory location "<Game>/" under
// the root "<>", so that bare script names resolve through the resource system. Scripts are
// written enciphered with the shared data cipher (keyed with the test key by the runner).
#include <cstdint>
#include <string>
#include <vector>

#include "support/TempFolder.h"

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
    const std::string& GetPath() const { return mFolder.GetPath(); }

private:
    TempFolder mFolder{"scripts"};
    ResourceLogicalLocation* mpRoot = nullptr;
    ResourceConcreteLocation_Directory* mpDirectory = nullptr;
};
