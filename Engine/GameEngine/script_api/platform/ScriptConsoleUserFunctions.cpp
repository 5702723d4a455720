#include "script_api/platform/ScriptConsoleUserFunctions.h"

#include <lua.hpp>

#include <algorithm>

#include "engine/GameEngine.h"
#include "app/input/RawInput.h"
#include "app/services/KVPlatform.h"
#include "core/math/vectors/Vector2.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "script_api/platform/ScriptPlatformArguments.h"
#include "script_api/platform/ScriptPlatformStoreFunctions.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_ConsoleUser, nullptr);

using namespace ScriptPlatformArguments;

namespace {

// StartPlayingGame, StopPlayingGame: sign-in needs nothing here; the thread goes on.
int luaSignInDone(lua_State* L) {
    lua_settop(L, 0);
    return FinishOrWait(L, 0);
}

int luaIsUserSpaceAvailable(lua_State* L) {
    KVPlatform* platform = KVPlatform::Get();
    lua_settop(L, 0);
    lua_pushboolean(L, platform == nullptr || platform->IsUserSpaceAvailable() ? 1 : 0);
    return 1;
}

int luaIsUserSignedIn(lua_State* L) {
    KVPlatform* platform = KVPlatform::Get();
    lua_settop(L, 0);
    lua_pushboolean(L, platform == nullptr || platform->IsUserSignedIn() ? 1 : 0);
    return 1;
}

int luaGetConnectionStatus(lua_State* L) {
    return AnswerText(L, "Connected");
}

int luaShowAchievementsUI(lua_State* L) {
    lua_settop(L, 0);
    if (KVPlatform* platform = KVPlatform::Get())
        platform->OpenAchievementUI();
    return FinishOrWait(L, 0);
}

int luaSetRichPresenceGameState(lua_State* L) {
    const String state = ToText(L, 1);
    lua_settop(L, 0);
    if (KVPlatform* platform = KVPlatform::Get())
        platform->SetUserContext(String("GameState"), state);
    return 0;
}

// WriteAchievement(name): unlocks like PlatformUnlockAchievement, without the event.
int luaWriteAchievement(lua_State* L) {
    const String name = ToText(L, 1);
    lua_settop(L, 0);
    if (KVPlatform* platform = KVPlatform::Get())
        platform->UnlockAchievement(name);
    return 0;
}

int luaInputEnableJoystick(lua_State* L) {
    const bool enabled = ToFlag(L, 1);
    lua_settop(L, 0);
    RawInput::SetJoystickMode(enabled);
    return 0;
}

int luaInputIsJoystickEnabled(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, RawInput::GetJoystickMode() ? 1 : 0);
    return 1;
}

float Fraction(lua_State* L, int index) {
    const float value = index <= lua_gettop(L) ? static_cast<float>(lua_tonumber(L, index)) : 0.0f;
    return value >= 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
}

// InputSetCursorLimits(left, top, right, bottom): fractions of the "Fullscreen Size"
// preference (0 by 0 without it), clamped into 0 to 1.
int luaInputSetCursorLimits(lua_State* L) {
    const float left = Fraction(L, 1);
    const float top = Fraction(L, 2);
    const float right = Fraction(L, 3);
    const float bottom = Fraction(L, 4);
    lua_settop(L, 0);
    Vector2 size;
    if (PropertySet* prefs = GameEngine::GetPreferenceSet())
        if (const Vector2* stored = prefs->GetKeyValue<Vector2>(Symbol("Fullscreen Size"), true))
            size = *stored;
    RawInput::SetCursorLimits(left * size.x, top * size.y, right * size.x, bottom * size.y);
    return 0;
}

// GetAchievements() -> the table of the achievements entered so far.
int luaGetAchievements(lua_State* L) {
    lua_settop(L, 0);
    ScriptPlatformStoreFunctions::PushAchievementTable(L);
    return FinishOrWait(L, 1);
}

}  // namespace

// In the order of the library's name table.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "StartPlayingGame", luaSignInDone);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "StopPlayingGame", luaSignInDone);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "SetMessagesWhileLoading", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "IsStorageSelected", luaIsUserSpaceAvailable);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "IsUserSignedIn", luaIsUserSignedIn);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "IsUserOnline", AnswerTrue);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetConnectionStatus", luaGetConnectionStatus);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "SetContentName", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "SetContentSize", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetCurrentUserXUID", AnswerEmptyText);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "StorageDeviceErrorOnRemoval", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "IsSaveGameCorrupt", AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "IsSystemUIShowing", AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetPrefsLoaded", luaIsUserSpaceAvailable);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "ShowStorageDeviceSelectionUI", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "ShowAchievementsUI", luaShowAchievementsUI);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "ShowMarketplaceUI", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "ShowSignInUI", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GameRelaunched", AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "SetRichPresenceGameState", luaSetRichPresenceGameState);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "SetNotifyPositionUI", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "WriteAchievement", luaWriteAchievement);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "WriteGamerPicture", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "InputEnableJoystick", luaInputEnableJoystick);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "InputIsJoystickEnabled", luaInputIsJoystickEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "InputSetJoystickDeadzone", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "InputSetCursorLimits", luaInputSetCursorLimits);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "UpdateStatsAndWait", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetStats", AnswerNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetStatsMeta", AnswerNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "UpdateStatInt64", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "UpdateAchievementsAndWait", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetAchievements", luaGetAchievements);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "UpdateProfileAndWait", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetProfile", AnswerNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "UpdateFriendsAndWait", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetFriends", AnswerNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "ShowSystemMessageUI", AnswerFalse);
