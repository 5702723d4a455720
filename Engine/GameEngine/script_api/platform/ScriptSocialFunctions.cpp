#include "script_api/platform/ScriptSocialFunctions.h"

#include <lua.hpp>

#include "online/KVFacebook.h"
#include "script_api/platform/ScriptPlatformArguments.h"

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
KV_SCRIPT_FUNCTION(gScriptLibrary_Social, "FacebookEnabled", luaFacebookEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_Social, "FacebookSetAppId", luaFacebookSetAppId);
KV_SCRIPT_FUNCTION(gScriptLibrary_Social, "FacebookSetPermissions", luaFacebookSetPermissions);
KV_SCRIPT_FUNCTION(gScriptLibrary_Social, "FacebookRequestAccessToken", luaFacebookRequestAccessToken);
KV_SCRIPT_FUNCTION(gScriptLibrary_Social, "FacebookGetAccessToken", luaFacebookGetAccessToken);
