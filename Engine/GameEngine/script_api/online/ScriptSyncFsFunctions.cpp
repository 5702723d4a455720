#include "script_api/online/ScriptSyncFsFunctions.h"

#include <lua.hpp>

#include "online/syncfs/SyncFsManager.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/online/ScriptOnlineText.h"

/// File sync: named file systems on this machine kept identical to file sets the maker's
/// file-sync service describes (a manifest at the "Kelvane File Sync URL" preference, followed
/// by the name and ".json"; nothing is fetched while that preference is empty). A refresh runs
/// in the background, one at a time, the newest queued first; its installed files then load by
/// name, below the game's own data. Start with `SyncFsAsync` and `SyncFsSize`.
KV_SCRIPT_LIBRARY(gScriptLibrary_SyncFs, nullptr);

namespace {

constexpr const char kScriptSyncFsErrorChannel[] = "ScriptError";

bool ScriptSyncFsIsText(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// The file system name of argument 1; false (a script error reported) when it is missing or
// not a text.
bool ScriptSyncFsReadName(lua_State* L, const char* function, String& name) {
    if (lua_gettop(L) < 1 || !ScriptSyncFsIsText(L, 1)) {
        ScriptManager::Report(kScriptSyncFsErrorChannel, "%s: the first argument must name a file system\n", function);
        return false;
    }
    name = ScriptOnline_ArgText(L, 1);
    return true;
}

// An optional function name at `index`: absent or nil gives empty; another non-text is reported
// and read as empty too, so the refresh still runs (without that call).
String ScriptSyncFsReadOptional(lua_State* L, int index, const char* function) {
    if (lua_gettop(L) < index || lua_isnil(L, index))
        return String();
    if (!ScriptSyncFsIsText(L, index))
        ScriptManager::Report(kScriptSyncFsErrorChannel, "%s: argument %d must name a global function\n", function,
                              index);
    return ScriptOnline_ArgText(L, index);
}

int ScriptSyncFsQueue(lua_State* L, const char* function) {
    String name;
    const bool ok = ScriptSyncFsReadName(L, function, name);
    const String callback = ok ? ScriptSyncFsReadOptional(L, 2, function) : String();
    const String progress = ok ? ScriptSyncFsReadOptional(L, 3, function) : String();
    lua_settop(L, 0);
    if (ok)
        SyncFs::Manager::Get().QueueRefresh(name, callback, progress);
    return 0;
}

// SyncFsAsync(name, [callback], [progress callback])
int luaSyncFsAsync(lua_State* L) {
    return ScriptSyncFsQueue(L, "SyncFsAsync");
}

// SyncFsRefreshAsync(name, [callback], [progress callback]): the same request.
int luaSyncFsRefreshAsync(lua_State* L) {
    return ScriptSyncFsQueue(L, "SyncFsRefreshAsync");
}

// SyncFsCancel(): running transfers stop; the next queued refresh clears the flag.
int luaSyncFsCancel(lua_State* L) {
    lua_settop(L, 0);
    SyncFs::Manager::Get().Cancel();
    return 0;
}

// SyncFsSize(name) -> bytes (installed plus downloaded content), as a script number.
int luaSyncFsSize(lua_State* L) {
    String name;
    const bool ok = ScriptSyncFsReadName(L, "SyncFsSize", name);
    lua_settop(L, 0);
    const uint64_t size = ok ? SyncFs::Manager::Get().GetSize(name) : 0;
    lua_pushnumber(L, static_cast<lua_Number>(size));
    return 1;
}

// SyncFsErase(name): the installed files, the record and both manifest files.
int luaSyncFsErase(lua_State* L) {
    String name;
    const bool ok = ScriptSyncFsReadName(L, "SyncFsErase", name);
    lua_settop(L, 0);
    if (ok)
        SyncFs::Manager::Get().Erase(name);
    return 0;
}

// SyncFsLoad(name): reads its argument and does nothing else.
int luaSyncFsLoad(lua_State* L) {
    (void)ScriptOnline_ArgText(L, 1);
    lua_settop(L, 0);
    return 0;
}

}  // namespace

// In the order of the library's name table.
/// SyncFsLoad(name: string) -> nothing
/// Does nothing here; kept so that games that call it run (`SyncFsAsync` installs and publishes
/// a file system).
/// Bad: the argument is not checked; nothing happens whatever it is.
KV_SCRIPT_FUNCTION(gScriptLibrary_SyncFs, "SyncFsLoad", luaSyncFsLoad);
/// SyncFsCancel() -> nothing
/// Asks the running refresh to stop its downloads; the next `SyncFsAsync` clears the request.
KV_SCRIPT_FUNCTION(gScriptLibrary_SyncFs, "SyncFsCancel", luaSyncFsCancel);
/// SyncFsSize(name: string) -> number
/// The bytes of the file system `name` on this machine (installed files and downloaded content);
/// 0 for an unknown or invalid name. A script number is exact only up to 16 MB.
/// Bad: a name that is neither a string nor a number reports "SyncFsSize: the first argument
/// must name a file system" and gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_SyncFs, "SyncFsSize", luaSyncFsSize);
/// SyncFsAsync(name: string, [callback: string], [progress: string]) -> nothing
/// Queues a refresh of the file system `name` and returns at once: its manifest is fetched (only
/// when changed), missing files are downloaded and installed, and the files become loadable. The
/// global function `progress` is called with (fraction 0..1, bytes done, bytes total) as bytes
/// arrive, and `callback` with (success, last error text) at the end; nothing new counts as
/// success.
/// Bad: a name that is not text reports "SyncFsAsync: the first argument must name a file
/// system" and queues nothing; a callback or progress that is neither nil nor text reports
/// "SyncFsAsync: argument <n> must name a global function" and counts as none (the refresh is
/// still queued). A name that is not one plain file name is dropped later without calling back.
KV_SCRIPT_FUNCTION(gScriptLibrary_SyncFs, "SyncFsAsync", luaSyncFsAsync);
/// SyncFsRefreshAsync(name: string, [callback: string], [progress: string]) -> nothing
/// The same request as `SyncFsAsync`: queues a refresh of the file system `name`.
/// Bad: as `SyncFsAsync`, with "SyncFsRefreshAsync" in its messages.
KV_SCRIPT_FUNCTION(gScriptLibrary_SyncFs, "SyncFsRefreshAsync", luaSyncFsRefreshAsync);
/// SyncFsErase(name: string) -> nothing
/// Deletes the file system `name` from this machine: its installed files, its downloaded
/// content and its manifests; the next refresh installs it again.
/// Bad: a name that is not text reports "SyncFsErase: the first argument must name a file
/// system"; an invalid name, or the file system whose refresh is running, is left alone
/// quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_SyncFs, "SyncFsErase", luaSyncFsErase);
