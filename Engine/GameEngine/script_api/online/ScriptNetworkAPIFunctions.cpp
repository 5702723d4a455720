#include "script_api/online/ScriptNetworkAPIFunctions.h"

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "online/webapi/NetworkAPI.h"
#include "online/webapi/NetworkCredentials.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/online/ScriptNetworkAPICloudFunctions.h"
#include "script_api/online/ScriptOnlineText.h"

/// The player's account with the maker's web services, and the cloud locations synchronised
/// with them. Credentials are named records (text pairs and a list of entitlement tables) kept
/// in the player's credential store; passwords and tokens are kept apart in a private file.
/// Uploading them signs the player in, after which requests to the web service carry the
/// player's token. Cloud locations are save files or downloadable content kept in step with the
/// service in the background; completions reach the script as calls of a global function it
/// names. Start with `NetworkAPILoadCredentials`, `NetworkAPIUploadCredentials` and
/// `NetworkAPICloudSyncUserData`.
KV_SCRIPT_LIBRARY(gScriptLibrary_NetworkAPI, nullptr);

namespace {

constexpr const char kScriptNetworkApiErrorChannel[] = "ScriptError";

bool ScriptNetworkApiIsText(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// Argument `index` as text; false (a script error reported) when it is missing or not a text.
bool ScriptNetworkApiReadText(lua_State* L, int index, const char* function, const char* what, String& text) {
    if (lua_gettop(L) < index || !ScriptNetworkApiIsText(L, index)) {
        ScriptManager::Report(kScriptNetworkApiErrorChannel, "%s: argument %d must be %s\n", function, index, what);
        return false;
    }
    text = ScriptOnline_ArgText(L, index);
    return true;
}

// Argument `index` as text, the empty text when it is missing or nil; another value that is no
// text is reported and read as the empty text too, so that the call goes ahead.
String ScriptNetworkApiReadOptionalText(lua_State* L, int index, const char* function, const char* what) {
    if (lua_gettop(L) < index || lua_isnil(L, index))
        return String();
    String text;
    ScriptNetworkApiReadText(L, index, function, what, text);
    return text;
}

// The credential store, or null with a console line when the online services are not running.
NetworkCredentials* ScriptNetworkApiStore(const char* function) {
    NetworkCredentials* credentials = NetworkCredentials::Get();
    if (credentials == nullptr)
        ConsolePrintf("%s: the credential store is not running\n", function);
    return credentials;
}

// The pairs of the table at `index`, keys and values as text.
Map<String, String> ScriptNetworkApiReadPairs(lua_State* L, int index) {
    Map<String, String> pairs;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        pairs[ScriptOnline_ArgText(L, -2)] = ScriptOnline_ArgText(L, -1);
        lua_pop(L, 1);
    }
    return pairs;
}

// Each value of the table at `index` that is a table gives one map of its pairs, any other
// value an empty map, in the table's walk order.
EntitlementArray ScriptNetworkApiReadEntitlements(lua_State* L, int index) {
    EntitlementArray entitlements;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        const int value = lua_gettop(L);
        entitlements.AddElement(lua_istable(L, value) ? ScriptNetworkApiReadPairs(L, value) : Map<String, String>());
        lua_pop(L, 1);
    }
    return entitlements;
}

void ScriptNetworkApiPushPairs(lua_State* L, const Map<String, String>& pairs) {
    lua_createtable(L, 0, static_cast<int>(pairs.size()));
    for (const auto& [key, value] : pairs) {
        lua_pushlstring(L, value.c_str(), value.size());
        lua_setfield(L, -2, key.c_str());
    }
}

// The completion of an upload: queues the script's function with (true, 0), or (false, the
// error text). `user` is a heap copy of the function's name.
void ScriptNetworkApiCredentialsDone(const Set<String>& names, const String& error, void* user) {
    (void)names;
    auto* name = static_cast<String*>(user);
    auto* call = new QueuedScriptCall(*name);
    const bool success = error.empty();
    call->AddArgument(&success, GetTypeDescription<bool>());
    if (success) {
        const int32_t zero = 0;
        call->AddArgument(&zero, GetTypeDescription<int32_t>());
    } else {
        call->AddArgument(&error, GetTypeDescription<String>());
    }
    ScriptManager::QueueCall(call);
    delete name;
}

// NetworkAPILoadCredentials(): the machine identifiers and the launcher's login into the store.
int luaNetworkAPILoadCredentials(lua_State* L) {
    lua_settop(L, 0);
    if (NetworkCredentials* credentials = ScriptNetworkApiStore("NetworkAPILoadCredentials"))
        credentials->LoadCredentials();
    return 0;
}

// Checks the arguments of NetworkAPIAddCredential; false after a script error.
bool ScriptNetworkApiCheckAddArguments(lua_State* L, String& name) {
    const char* function = "NetworkAPIAddCredential";
    if (!ScriptNetworkApiReadText(L, 1, function, "a credential name", name))
        return false;
    if (!lua_istable(L, 2)) {
        ScriptManager::Report(kScriptNetworkApiErrorChannel, "%s: argument 2 must be a table of data\n", function);
        return false;
    }
    if (lua_gettop(L) > 2 && !lua_istable(L, 3) && !lua_isnil(L, 3)) {
        ScriptManager::Report(kScriptNetworkApiErrorChannel, "%s: argument 3 must be a table of entitlements\n",
                              function);
        return false;
    }
    return true;
}

// NetworkAPIAddCredential(name, data table [, entitlements table [, upload [, callback]]])
int luaNetworkAPIAddCredential(lua_State* L) {
    const int count = lua_gettop(L);
    String name;
    bool ok = ScriptNetworkApiCheckAddArguments(L, name);
    const bool upload = count >= 4 && lua_toboolean(L, 4) != 0;
    const bool reports = count > 4 && upload;
    const String callback = ok && reports ? ScriptNetworkApiReadOptionalText(L, 5, "NetworkAPIAddCredential",
                                                                             "the name of a global function")
                                          : String();
    NetworkCredentials* credentials = ok ? ScriptNetworkApiStore("NetworkAPIAddCredential") : nullptr;
    if (credentials == nullptr) {
        lua_settop(L, 0);
        return 0;
    }
    const Map<String, String> data = ScriptNetworkApiReadPairs(L, 2);
    const EntitlementArray entitlements =
        count > 2 && lua_istable(L, 3) ? ScriptNetworkApiReadEntitlements(L, 3) : EntitlementArray();
    lua_settop(L, 0);
    if (reports)
        credentials->AddCredential(name, data, entitlements, true, &ScriptNetworkApiCredentialsDone,
                                   new String(callback));
    else
        credentials->AddCredential(name, data, entitlements, upload, nullptr, nullptr);
    return 0;
}

// NetworkAPIUploadCredentials([callback])
int luaNetworkAPIUploadCredentials(lua_State* L) {
    const char* function = "NetworkAPIUploadCredentials";
    const String callback = ScriptNetworkApiReadOptionalText(L, 1, function, "the name of a global function");
    const bool named = !callback.empty();
    lua_settop(L, 0);
    NetworkCredentials* credentials = ScriptNetworkApiStore(function);
    if (credentials == nullptr)
        return 0;
    if (named)
        credentials->UploadCredentials(&ScriptNetworkApiCredentialsDone, new String(callback));
    else
        credentials->UploadCredentials(nullptr, nullptr);
    return 0;
}

// NetworkAPIWriteCredentials()
int luaNetworkAPIWriteCredentials(lua_State* L) {
    lua_settop(L, 0);
    if (NetworkCredentials* credentials = ScriptNetworkApiStore("NetworkAPIWriteCredentials"))
        credentials->WriteCredentials();
    return 0;
}

// NetworkAPIGetCredentialList() -> the names in ascending order at 1, 2, 3 ...
int luaNetworkAPIGetCredentialList(lua_State* L) {
    lua_settop(L, 0);
    Set<String> names;
    if (NetworkCredentials* credentials = ScriptNetworkApiStore("NetworkAPIGetCredentialList"))
        credentials->GetCredentialList(names);
    lua_createtable(L, static_cast<int>(names.size()), 0);
    int position = 1;
    for (const String& name : names) {
        lua_pushlstring(L, name.c_str(), name.size());
        lua_rawseti(L, -2, position++);
    }
    return 1;
}

// NetworkAPIGetCredential(name) -> {data pairs..., entitlements = {{...}, ...}}, or nil
int luaNetworkAPIGetCredential(lua_State* L) {
    const char* function = "NetworkAPIGetCredential";
    String name;
    const bool ok = ScriptNetworkApiReadText(L, 1, function, "a credential name", name);
    lua_settop(L, 0);
    NetworkCredentials* credentials = ok ? ScriptNetworkApiStore(function) : nullptr;
    if (credentials == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    Map<String, String> data;
    EntitlementArray entitlements;
    String error;
    credentials->GetCredential(name, data, entitlements, error);
    if (!error.empty()) {
        ConsolePrintf("%s: %s '%s'\n", function, error.c_str(), name.c_str());
        lua_pushnil(L);
        return 1;
    }
    ScriptNetworkApiPushPairs(L, data);
    if (entitlements.GetSize() > 0) {
        lua_createtable(L, entitlements.GetSize(), 0);
        for (int32_t i = 0; i < entitlements.GetSize(); ++i) {
            ScriptNetworkApiPushPairs(L, entitlements[i]);
            lua_rawseti(L, -2, i + 1);
        }
        lua_setfield(L, -2, "entitlements");
    }
    return 1;
}

// NetworkAPIClearCredential(name)
int luaNetworkAPIClearCredential(lua_State* L) {
    const char* function = "NetworkAPIClearCredential";
    String name;
    const bool ok = ScriptNetworkApiReadText(L, 1, function, "a credential name", name);
    lua_settop(L, 0);
    if (NetworkCredentials* credentials = ok ? ScriptNetworkApiStore(function) : nullptr)
        credentials->ClearCredential(name);
    return 0;
}

// NetworkAPISetCustomerCohort(cohort): the "X-KVG-customercohort" header; empty removes it.
int luaNetworkAPISetCustomerCohort(lua_State* L) {
    const String cohort = ScriptNetworkApiReadOptionalText(L, 1, "NetworkAPISetCustomerCohort", "a cohort text");
    lua_settop(L, 0);
    NetworkAPI::SetCustomerCohort(cohort);
    return 0;
}

// NetworkAPIGetKVGAccountURLToken() -> the account's URL token, or nil when there is none.
int luaNetworkAPIGetKVGAccountURLToken(lua_State* L) {
    lua_settop(L, 0);
    NetworkCredentials* credentials = NetworkCredentials::Get();
    const String token = credentials != nullptr ? credentials->GetKVGAccountURLToken() : String();
    if (token.empty())
        lua_pushnil(L);
    else
        lua_pushlstring(L, token.c_str(), token.size());
    return 1;
}

}  // namespace

/// NetworkAPILoadCredentials() -> nothing
/// Records this machine's identifiers (game version, platform, processor, graphics, system,
/// region, language; the machine id is not kept, each sign-in asks for it) in the credential
/// store, and, when there is no account credential yet, takes the login a launcher left in the
/// registry store ("Launcher", "login" and "pwd").
/// An account credential of type "new" or status "error" is dropped. The store is saved at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPILoadCredentials", luaNetworkAPILoadCredentials);
/// NetworkAPIAddCredential(name: string, data: table, [entitlements: table], [upload: bool = false],
///     [callback: string]) -> nothing
/// Stores the credential `name`: the pairs of `data` (keys and values as text) replace its data,
/// and the array `entitlements` (each a table of text pairs) its entitlements; an empty table
/// keeps what was there. Secret keys ("password", "pwd", "token", "url_token" and those named by
/// the "Credential Secret Keys" preference) go to the private file. With `upload` true the
/// player then signs in, as `NetworkAPIUploadCredentials(callback)` does.
/// Bad: each reports and stores nothing: a name that is not text ("NetworkAPIAddCredential:
/// argument 1 must be a credential name"), a data that is not a table ("... argument 2 must be a
/// table of data"), entitlements that are neither a table nor nil ("... argument 3 must be a table
/// of entitlements"). A callback that is not text reports "... argument 5 must be the name of a
/// global function" and counts as none: the credential is stored and sent. Without the store it
/// prints "NetworkAPIAddCredential: the credential store is not running".
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIAddCredential", luaNetworkAPIAddCredential);
/// NetworkAPIUploadCredentials([callback: string]) -> nothing
/// Signs the player in: sends the machine identifiers and every credential to the web service
/// and returns at once (the request may take up to 2000 seconds). The reply's token makes later
/// requests carry the player's identity, and the credentials it sends back are stored. Then the
/// global function `callback` is called with true and 0, or with false and the error text. The
/// web service's address must be https or this machine: over plain http to another machine
/// nothing is sent, a console line says so and the error text is "Insecure Address".
/// Bad: a callback that is neither nil nor text reports "NetworkAPIUploadCredentials: argument 1
/// must be the name of a global function" and counts as none (the credentials are still sent);
/// without the store it prints "NetworkAPIUploadCredentials: the credential store is not running".
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIUploadCredentials", luaNetworkAPIUploadCredentials);
/// NetworkAPIWriteCredentials() -> nothing
/// Saves the credential store and the private file. Every change is saved as it is made already,
/// so this matters only after a save that failed; does nothing before the store was first used.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIWriteCredentials", luaNetworkAPIWriteCredentials);
/// NetworkAPIGetCredentialList() -> table
/// The names of the stored credentials, in ascending order, at 1, 2, 3...; empty when there are
/// none, or (with a console line) when the credential store is not running.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIGetCredentialList", luaNetworkAPIGetCredentialList);
/// NetworkAPIGetCredential(name: string) -> table|nil
/// The credential `name` as a table of its data pairs (texts, secrets among them), with a field
/// `entitlements` (an array of tables of text pairs) when it has any.
/// Bad: a name that is not text reports "NetworkAPIGetCredential: argument 1 must be a
/// credential name" and gives nil; an unknown name prints "NetworkAPIGetCredential: Missing
/// '<name>'" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIGetCredential", luaNetworkAPIGetCredential);
/// NetworkAPIClearCredential(name: string) -> nothing
/// Removes the credential `name` and its secrets from the store, and saves it.
/// Bad: a name that is not text reports "NetworkAPIClearCredential: argument 1 must be a
/// credential name"; an unknown name removes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIClearCredential", luaNetworkAPIClearCredential);
/// NetworkAPISetCustomerCohort(cohort: string) -> nothing
/// Sets the customer cohort that requests to the web service carry (in the "X-KVG-customercohort"
/// header); "" removes it. A sign-in reply sets it too.
/// Bad: a missing or nil cohort removes it, as "" does; another value that is not text reports
/// "NetworkAPISetCustomerCohort: argument 1 must be a cohort text" and removes it too.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPISetCustomerCohort", luaNetworkAPISetCustomerCohort);
/// NetworkAPIGetKVGAccountURLToken() -> string|nil
/// The URL token of the player's account, as the last sign-in's reply gave it (kept in the
/// private file), or nil when there is none.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIGetKVGAccountURLToken", luaNetworkAPIGetKVGAccountURLToken);
// The cloud functions, in the library's order after the account functions.
/// NetworkAPICloudSyncUserData(location: string, patterns: table, [callback: string],
///     [sync: bool = false], [session: bool = false]) -> bool
/// Starts keeping the files of the save folder that match `patterns` (names with `*`; an empty
/// table: every file) in step with the cloud location `location`, in the background; true when
/// it started. With `sync` true the server's newer copies come back into the folder, false only
/// stores them there; `session` true asks the service for a sync session. At the end `callback`
/// gets (local files changed, error text, error, conflict, session asked for, locked out, false);
/// a conflict waits for `NetworkAPICloudSyncResolveLocationConflict`. The error text of a failed
/// request is the HTTP client's ("Http Status: 503; " and the service's reply, "FetchString Curl
/// Error Code: " and a number), else "NoDocument", "ParseError" or "ProcessError".
/// Bad: a location that is not text ("NetworkAPICloudSyncUserData: argument 1 must be a location
/// name") or patterns that are not a table ("... argument 2 must be a table of file names")
/// report and give false; a callback that is not text reports "... argument 3 must be the name
/// of a global function" and counts as none (the sync still starts). False, quietly, for a name
/// that is not one safe folder name, a location still transferring, and a game without cloud
/// sync.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudSyncUserData",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudSyncUserData);
/// NetworkAPICloudSyncResolveLocationConflict(location: string, keepLocal: bool,
///     [callback: string]) -> bool
/// Settles every file of `location` in conflict, keeping this machine's copy (`keepLocal` true)
/// or the server's, and finishes the session in the background; `callback` then gets the same
/// arguments as for `NetworkAPICloudSyncUserData`. True when it went on.
/// Bad: a location that is not text ("NetworkAPICloudSyncResolveLocationConflict: argument 1
/// must be a location name") reports and gives false; a callback that is not text reports "...
/// argument 3 must be the name of a global function" and counts as none. An unknown location,
/// or one with no conflict, gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudSyncResolveLocationConflict",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudSyncResolveLocationConflict);
/// NetworkAPICloudGetPatchPath() -> string|nil
/// The folder where downloaded content is kept (the "Net/" folder of the user's folder, ending
/// in '/'), or nil without cloud sync.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudGetPatchPath",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudGetPatchPath);
/// NetworkAPICloudCancelAll() -> nothing
/// Asks the running content transfers to stop at their next progress check. Only a
/// `NetworkAPICloudSyncContent` given a progress function checks; the next sync started clears
/// the request.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudCancelAll",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudCancelAll);
/// NetworkAPICloudCheckLocalSize(location: string) -> number
/// The bytes the files of `location` take on disk here; 0 for an unknown location or without
/// cloud sync. A script number is exact only up to 16 MB.
/// Bad: a location that is not text reports "NetworkAPICloudCheckLocalSize: argument 1 must be a
/// location name" and gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudCheckLocalSize",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudCheckLocalSize);
/// NetworkCloudErase(location: string) -> nothing
/// Forgets the cloud location here, as on a new machine: its record is deleted, and for
/// downloaded content its files too; the server keeps its copies, so the next sync brings them
/// back.
/// Bad: a location that is not text reports "NetworkCloudErase: argument 1 must be a location
/// name"; one still synchronising prints "Cloud sync: the location '<name>' is synchronising and
/// is not erased"; an unknown location is ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkCloudErase", ScriptNetworkAPICloudFunctions::NetworkCloudErase);
/// NetworkAPICloudSyncContent(location: string, patch: bool, [callback: string],
///     [progress: string]) -> bool
/// Starts downloading the content of the cloud location `location` into the content folder
/// (see `NetworkAPICloudGetPatchPath`), in the background: `patch` true for an update of the
/// game's files, false for additional content. True when it started. While bytes arrive, the
/// global function `progress` runs once a frame in a new thread with (fraction 0..1, bytes done,
/// bytes total); at the end `callback` gets the arguments of `NetworkAPICloudSyncUserData`. The
/// files load only once mounted (`NetworkAPICloudMountContent`).
/// Bad: a location that is not text ("NetworkAPICloudSyncContent: argument 1 must be a location
/// name") reports and gives false; a callback or progress that is not text reports "... argument
/// 3 must be the name of a global function" (argument 4 likewise) and counts as none. An unsafe
/// name, a location still transferring or a game without cloud sync give false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudSyncContent",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudSyncContent);
/// NetworkAPICloudMountContent(location: string) -> nothing
/// Makes the downloaded files of `location` part of the game's resources, so that they load by
/// name; then the resource descriptions are assembled again (a description script among the
/// files runs) and the master sound banks reload.
/// Bad: a location that is not text reports "NetworkAPICloudMountContent: argument 1 must be a
/// location name" and mounts nothing; an unknown location mounts nothing, quietly, but the
/// descriptions are still assembled again.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudMountContent",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudMountContent);
/// NetworkAPICloudMountAllContent() -> nothing
/// Mounts every cloud location not yet mounted whose last transfers did not fail, as
/// `NetworkAPICloudMountContent` does; then the resource descriptions are assembled again and
/// the master sound banks reload.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudMountAllContent",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudMountAllContent);
/// NetworkResourceUploadJSON(name: string, json: string, [wait: bool = false]) -> bool, string|nil
/// Stages the JSON text as the web service document `name`. Without `wait` it gives nothing and
/// the document goes with the next `UploadPendingObjectsToServer`. With `wait` true in a script
/// thread it is sent at once and the thread blocks until the service answers: true and nil, or
/// false and the error text: the service's reason, "Missing Body" when the request failed (the
/// document then goes again with the next batch), "not uploaded" when it could not be staged.
/// Bad: a name that is not text ("NetworkResourceUploadJSON: argument 1 must be a document name")
/// or a json that is not text ("... argument 2 must be a JSON text") report and send nothing;
/// "" sends nothing, quietly; outside a thread `wait` is ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkResourceUploadJSON",
                   ScriptNetworkAPICloudFunctions::NetworkResourceUploadJSON);
