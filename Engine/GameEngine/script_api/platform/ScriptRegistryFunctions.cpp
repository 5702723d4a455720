#include "script_api/platform/ScriptRegistryFunctions.h"

#include <lua.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "engine/GameEngine.h"
#include "app/services/KVPlatform.h"
#include "os/system/HostSystem.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/streams/base/DataStream.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/platform/ScriptPlatformArguments.h"

/// What the installer recorded about a game: its folder, language, manual, readme and
/// uninstaller. Each is a value under the game's key in the maker's registry store (the file
/// "<config home>/Kelvane Games/registry", which `RegistrySetValue` writes), and nil when the
/// installer recorded nothing. Start with `InstallGetPath`.
KV_SCRIPT_LIBRARY(gScriptLibrary_Installation, nullptr);

using namespace ScriptPlatformArguments;

namespace {

ScriptRegistryFunctions::Opener gOpener = nullptr;

bool RegistryText(const String& key, const String& name, String* pOut) {
    KVPlatform* platform = KVPlatform::Get();
    return platform != nullptr && platform->GetRegistryString(key, name, *pOut);
}

// The registry text `name` of the subkey in argument 1, or nil when missing or empty.
int PushInstallValue(lua_State* L, const char* name) {
    const String key = ToText(L, 1);
    lua_settop(L, 0);
    String value;
    if (RegistryText(key, String(name), &value) && !value.empty())
        lua_pushlstring(L, value.c_str(), value.size());
    else
        lua_pushnil(L);
    return 1;
}

int luaInstallGetPath(lua_State* L) {
    return PushInstallValue(L, "Install Location");
}

int luaInstallGetLanguage(lua_State* L) {
    return PushInstallValue(L, "Language");
}

int luaInstallGetManual(lua_State* L) {
    return PushInstallValue(L, "Manual");
}

int luaInstallGetReadme(lua_State* L) {
    return PushInstallValue(L, "Readme");
}

int luaInstallGetUninstaller(lua_State* L) {
    return PushInstallValue(L, "Uninstaller");
}

// The real path of `path` ('/'-separated); empty when it does not exist.
std::string RealPath(const std::string& path) {
    if (path.empty())
        return std::string();
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string out(resolved);
    free(resolved);
    return out;
}

bool IsInside(const std::string& path, const std::string& folder) {
    if (folder.empty())
        return false;
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof(buffer)) != nullptr ? std::string(buffer) : std::string();
}

std::string UserFolder() {
    String folder;
    if (KVPlatform* platform = KVPlatform::Get())
        platform->GetUserFolder(folder, String());
    return std::string(folder.c_str(), folder.size());
}

}  // namespace

namespace ScriptRegistryFunctions {

void PushRegistryValue(lua_State* L, const String& text) {
    if (text == "true" || text == "false") {
        lua_pushboolean(L, text == "true" ? 1 : 0);
        return;
    }
    if (text.empty()) {
        lua_pushinteger(L, 0);
        return;
    }
    bool point = false;
    for (const char c : text) {
        if ((c < '0' || c > '9') && c != '-' && c != '.') {
            lua_pushlstring(L, text.c_str(), text.size());
            return;
        }
        point = point || c == '.';
    }
    if (point)
        lua_pushnumber(L, static_cast<float>(std::strtod(text.c_str(), nullptr)));
    else
        lua_pushinteger(L, static_cast<lua_Integer>(std::strtol(text.c_str(), nullptr, 10)));
}

std::string ExecuteTarget(const std::string& file, const std::string& gameFolder, const std::string& userFolder,
                          std::string* pWhy) {
    if (IsWebAddress(file))
        return file;
    const std::string path = RealPath(file);
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        *pWhy = "no such file";
        return std::string();
    }
    if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || EndsWith(path, ".desktop")) {
        *pWhy = "programs are not started";
        return std::string();
    }
    const std::string game = RealPath(gameFolder);
    const std::string user = RealPath(userFolder);
    if (!IsInside(path, game) && !IsInside(path, user)) {
        *pWhy = "the file lies outside the game's and the user's folders";
        return std::string();
    }
    return path;
}

void SetOpener(Opener opener) {
    gOpener = opener;
}

// RegistryGetValue(subkey, name) -> the stored text as a script value; 0 when missing.
int RegistryGetValue(lua_State* L) {
    const String key = ToText(L, 1);
    const String name = ToText(L, 2);
    lua_settop(L, 0);
    String text;
    RegistryText(key, name, &text);
    PushRegistryValue(L, text);
    return 1;
}

// RegistrySetValue(subkey, name, value): booleans as "true" or "false", other values as text.
int RegistrySetValue(lua_State* L) {
    const String key = ToText(L, 1);
    const String name = ToText(L, 2);
    String value;
    if (lua_gettop(L) >= 3 && lua_type(L, 3) == LUA_TBOOLEAN)
        value = lua_toboolean(L, 3) ? "true" : "false";
    else
        value = ToText(L, 3);
    lua_settop(L, 0);
    if (KVPlatform* platform = KVPlatform::Get())
        platform->SetRegistryString(key, name, value);
    return 0;
}

int RegistryKeyExists(lua_State* L) {
    return AnswerFalse(L);
}

// GetInstallPath(program) -> the folder of the running program (with its final '/') when the
// name is the program's file name; nil for any other program (no program registry here).
int GetInstallPath(lua_State* L) {
    const String program = ToText(L, 1);
    lua_settop(L, 0);
    const char* executable = GameEngine::GetExecutablePath();
    const std::string path = executable != nullptr ? std::string(executable) : std::string();
    const size_t slash = path.find_last_of('/');
    const bool ours = !program.empty() && slash != std::string::npos &&
                      path.compare(slash + 1, std::string::npos, program.c_str()) == 0;
    if (!ours) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, path.c_str(), slash + 1);
    return 1;
}

// GetTextFileContents(resource name, [keep line ends]) -> the resource's text up to its first
// NUL; the empty text when it cannot be read. Only resources are read, never a file path.
int GetTextFileContents(lua_State* L) {
    const String name = ToText(L, 1);
    const bool keepLineEnds = ToFlag(L, 2);
    lua_settop(L, 0);
    std::string text;
    const Symbol symbol(name.c_str());
    Ptr<ResourceConcreteLocation> location = name.empty() ? nullptr : ResourceFinder::LocateConcrete(symbol);
    Ptr<DataStream> stream = location ? location->OpenStream(symbol, 1, 0) : nullptr;
    const uint64_t size = stream ? stream->GetSize() : 0;
    if (size > 0 && size < static_cast<uint64_t>(INT32_MAX)) {
        std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
        DataStreamOp op;
        op.mpBuffer = buffer.data();
        op.mSize = size;
        op.mOffset = 0;
        if (stream->Read(op))
            text.assign(buffer.data());
    }
    if (!keepLineEnds)
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// Execute(file, [parameters], [verb], [folder], [show]) -> 33 when the opener started, -1 when
// refused. Parameters, a verb other than "open" and a working folder are refused: nothing the
// script gives reaches a command line.
int Execute(lua_State* L) {
    const int count = lua_gettop(L);
    const String file = ToText(L, 1);
    const String parameters = count >= 2 ? ToText(L, 2) : String();
    const String verb = count >= 3 ? ToText(L, 3) : String();
    const String folder = count >= 4 ? ToText(L, 4) : String();
    lua_settop(L, 0);
    std::string why;
    std::string target;
    if (!parameters.empty() || !folder.empty())
        why = "parameters and working folders are not passed";
    else if (!verb.empty() && verb != "open")
        why = "only the verb \"open\" is known";
    else
        target = ExecuteTarget(std::string(file.c_str(), file.size()), CurrentFolder(), UserFolder(), &why);
    if (target.empty()) {
        // Reported like the shell's own failures: on no channel.
        ScriptManager::Report(nullptr, "Execute: refused to open '%s': %s\n", file.c_str(), why.c_str());
        lua_pushinteger(L, -1);
        return 1;
    }
    const bool started = gOpener != nullptr ? gOpener(target) : OpenWithDesktopOpener(target);
    if (!started)
        ScriptManager::Report(nullptr, "Execute: could not start the desktop's opener for '%s'\n", file.c_str());
    lua_pushinteger(L, started ? kExecuteStarted : -1);
    return 1;
}

// GetSynchFSLocation() -> the user folder followed by "SyncFs/".
int GetSynchFSLocation(lua_State* L) {
    const std::string folder = UserFolder();
    return AnswerText(L, folder.empty() ? "" : (folder + "SyncFs/").c_str());
}

// MirelSendTracking(product, [version], [unload]): no tracking library is loaded here.
int MirelSendTracking(lua_State* L) {
    return AnswerNothing(L);
}

}  // namespace ScriptRegistryFunctions

// In the order of the library's name table.
/// InstallGetPath(key: string) -> string|nil
/// The registry value "Install Location" under `key`, as text (where `RegistryGetValue` would
/// turn a number-like text into a number), or nil when there is none or it is "".
/// Bad: a key that is neither a string nor a number is read as ""; a key that is not there gives
/// nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Installation, "InstallGetPath", luaInstallGetPath);
/// InstallGetLanguage(key: string) -> string|nil
/// The registry value "Language" under `key`, as text, or nil when there is none or it is "".
/// Bad: a key that is neither a string nor a number is read as ""; a key that is not there gives
/// nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Installation, "InstallGetLanguage", luaInstallGetLanguage);
/// InstallGetManual(key: string) -> string|nil
/// The registry value "Manual" under `key`, as text, or nil when there is none or it is "".
/// Bad: a key that is neither a string nor a number is read as ""; a key that is not there gives
/// nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Installation, "InstallGetManual", luaInstallGetManual);
/// InstallGetReadme(key: string) -> string|nil
/// The registry value "Readme" under `key`, as text, or nil when there is none or it is "".
/// Bad: a key that is neither a string nor a number is read as ""; a key that is not there gives
/// nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Installation, "InstallGetReadme", luaInstallGetReadme);
/// InstallGetUninstaller(key: string) -> string|nil
/// The registry value "Uninstaller" under `key`, as text, or nil when there is none or it is "".
/// Bad: a key that is neither a string nor a number is read as ""; a key that is not there gives
/// nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Installation, "InstallGetUninstaller", luaInstallGetUninstaller);
