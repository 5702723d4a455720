#include "script_api/online/ScriptNetworkAPIFunctions.h"

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "online/webapi/NetworkAPI.h"
#include "online/webapi/NetworkCredentials.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/online/ScriptNetworkAPICloudFunctions.h"
#include "script_api/online/ScriptOnlineText.h"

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
    String callback;
    if (ok && reports)
        ok = ScriptNetworkApiReadText(L, 5, "NetworkAPIAddCredential", "the name of a global function", callback);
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
    String callback;
    const bool named = lua_gettop(L) >= 1 && !lua_isnil(L, 1);
    const bool ok = !named || ScriptNetworkApiReadText(L, 1, function, "the name of a global function", callback);
    lua_settop(L, 0);
    NetworkCredentials* credentials = ok ? ScriptNetworkApiStore(function) : nullptr;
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
    String cohort;
    const bool ok = ScriptNetworkApiReadText(L, 1, "NetworkAPISetCustomerCohort", "a cohort text", cohort);
    lua_settop(L, 0);
    if (ok)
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

KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPILoadCredentials", luaNetworkAPILoadCredentials);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIAddCredential", luaNetworkAPIAddCredential);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIUploadCredentials", luaNetworkAPIUploadCredentials);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIWriteCredentials", luaNetworkAPIWriteCredentials);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIGetCredentialList", luaNetworkAPIGetCredentialList);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIGetCredential", luaNetworkAPIGetCredential);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIClearCredential", luaNetworkAPIClearCredential);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPISetCustomerCohort", luaNetworkAPISetCustomerCohort);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPIGetKVGAccountURLToken", luaNetworkAPIGetKVGAccountURLToken);
// The cloud functions, in the library's order after the account functions.
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudSyncUserData",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudSyncUserData);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudSyncResolveLocationConflict",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudSyncResolveLocationConflict);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudGetPatchPath",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudGetPatchPath);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudCancelAll",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudCancelAll);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudCheckLocalSize",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudCheckLocalSize);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkCloudErase", ScriptNetworkAPICloudFunctions::NetworkCloudErase);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudSyncContent",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudSyncContent);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudMountContent",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudMountContent);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkAPICloudMountAllContent",
                   ScriptNetworkAPICloudFunctions::NetworkAPICloudMountAllContent);
KV_SCRIPT_FUNCTION(gScriptLibrary_NetworkAPI, "NetworkResourceUploadJSON",
                   ScriptNetworkAPICloudFunctions::NetworkResourceUploadJSON);
