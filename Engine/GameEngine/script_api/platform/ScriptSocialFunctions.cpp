#include "script_api/platform/ScriptSocialFunctions.h"

#include <lua.hpp>

#include "online/KVFacebook.h"
#include "script_api/platform/ScriptPlatformArguments.h"

/// Social-network login: a game sets its application id and the permissions it wants, then
/// asks for an access token to call the network's web services with. This system's service is
/// enabled but has no network behind it: every request is granted at once with no token (true
/// and ""), and the token query answers false. A game starts with `FacebookEnabled`, then `FacebookRequestAccessToken`.
KV_SCRIPT_LIBRARY(gScriptLibrary_Social, nullptr);

using namespace ScriptPlatformArguments;

namespace {

int luaFacebookEnabled(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, SocialService::IsEnabled() ? 1 : 0);
    return 1;
}

// FacebookSetAppId(text): the signed decimal number at the start of the text (64 bits), 0
// when there is none.
int luaFacebookSetAppId(lua_State* L) {
    const String text = ToText(L, 1);
    lua_settop(L, 0);
    SocialService::SetAppId(text);
    return 0;
}

int luaFacebookSetPermissions(lua_State* L) {
    const String text = ToText(L, 1);
    lua_settop(L, 0);
    SocialService::SetPermissions(text);
    return 0;
}

// true and the token, or false alone.
int PushToken(lua_State* L, bool granted, const String& token) {
    lua_settop(L, 0);
    lua_pushboolean(L, granted ? 1 : 0);
    if (!granted)
        return 1;
    lua_pushlstring(L, token.c_str(), token.size());
    return 2;
}

// Asks the service for the token: pushes true and the token, or false alone, and answers
// how many. The token's text ends here, before the caller may yield (a long jump, which runs
// no destructor).
int RequestAndPushToken(lua_State* L) {
    lua_settop(L, 0);
    String token;
    const bool granted = SocialService::RequestAccessToken(token, L);
    return PushToken(L, granted, token);
}

// FacebookRequestAccessToken() -> true and the token, or false; a service that answers later
// leaves the script thread waiting.
int luaFacebookRequestAccessToken(lua_State* L) { return FinishOrWait(L, RequestAndPushToken(L)); }

int luaFacebookGetAccessToken(lua_State* L) {
    const String token = SocialService::GetAccessToken();
    return PushToken(L, !token.empty(), token);
}

}  // namespace

// In the order of the library's name table.
/// FacebookEnabled() -> bool
/// Whether the social login service exists; true once the engine has started (false only during
/// start-up and shutdown). It still grants no token here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Social, "FacebookEnabled", luaFacebookEnabled);
/// FacebookSetAppId(appId: string|number) -> nothing
/// Sets the application id the service asks for tokens with: the signed decimal number at the
/// start of the text (leading spaces allowed, anything after the digits ignored).
/// Bad: text that does not start with a number, a number beyond 64 bits, or a value that is
/// neither a string nor a number sets the id to 0, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Social, "FacebookSetAppId", luaFacebookSetAppId);
/// FacebookSetPermissions(permissions: string) -> nothing
/// Sets the permissions the service asks for, as one text as given (such as
/// "email,public_profile").
/// Bad: a value that is neither a string nor a number sets "", quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Social, "FacebookSetPermissions", luaFacebookSetPermissions);
/// FacebookRequestAccessToken() -> bool, string
/// Asks the service for an access token: true and the token when it grants the request, false
/// alone otherwise. Here the service has no login behind it: it grants at once, so the answer
/// is true and "" (and `FacebookGetAccessToken` then gives false).
KV_SCRIPT_FUNCTION(gScriptLibrary_Social, "FacebookRequestAccessToken", luaFacebookRequestAccessToken);
/// FacebookGetAccessToken() -> bool, string
/// The token the service holds: true and the token, or false alone when it holds none (always
/// false here).
KV_SCRIPT_FUNCTION(gScriptLibrary_Social, "FacebookGetAccessToken", luaFacebookGetAccessToken);
