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

/// The user, storage, profile, statistics and friends functions that console games call. Here
/// the player is one signed-in user who is online, with storage always there and no console
/// services: most functions give those fixed answers and do nothing, and the `...AndWait` ones
/// return at once. A few do real work: `WriteAchievement`, `GetAchievements`,
/// `SetRichPresenceGameState`, `ShowAchievementsUI`, the joystick switch
/// (`InputEnableJoystick`) and `InputSetCursorLimits`.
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
/// StartPlayingGame(...) -> nothing
/// Does nothing here and returns at once (no sign-in is needed); kept so that games that call it
/// run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "StartPlayingGame", luaSignInDone);
/// StopPlayingGame(...) -> nothing
/// Does nothing here and returns at once; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "StopPlayingGame", luaSignInDone);
/// SetMessagesWhileLoading(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "SetMessagesWhileLoading", AnswerNothing);
/// IsStorageSelected() -> bool
/// Always true here: the user's folder for save games is always there.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "IsStorageSelected", luaIsUserSpaceAvailable);
/// IsUserSignedIn() -> bool
/// Always true here.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "IsUserSignedIn", luaIsUserSignedIn);
/// IsUserOnline(...) -> bool
/// Always true here, whatever the network (`PlatformIsConnectedToInternet` checks it).
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "IsUserOnline", AnswerTrue);
/// GetConnectionStatus() -> string
/// Always "Connected" here.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetConnectionStatus", luaGetConnectionStatus);
/// SetContentName(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "SetContentName", AnswerNothing);
/// SetContentSize(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "SetContentSize", AnswerNothing);
/// GetCurrentUserXUID() -> string
/// Always "" here: there is no console account.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetCurrentUserXUID", AnswerEmptyText);
/// StorageDeviceErrorOnRemoval(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "StorageDeviceErrorOnRemoval", AnswerNothing);
/// IsSaveGameCorrupt(...) -> bool
/// Always false here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "IsSaveGameCorrupt", AnswerFalse);
/// IsSystemUIShowing() -> bool
/// Always false here: no system screen covers the game.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "IsSystemUIShowing", AnswerFalse);
/// GetPrefsLoaded() -> bool
/// Always true here (it answers as `IsStorageSelected`).
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetPrefsLoaded", luaIsUserSpaceAvailable);
/// ShowStorageDeviceSelectionUI(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "ShowStorageDeviceSelectionUI", AnswerNothing);
/// ShowAchievementsUI() -> nothing
/// Opens the store client's overlay on its achievements page when the game runs under a store
/// client that has one, as `PlatformOpenAchievementUI` does; does nothing otherwise. Returns at
/// once.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "ShowAchievementsUI", luaShowAchievementsUI);
/// ShowMarketplaceUI(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "ShowMarketplaceUI", AnswerNothing);
/// ShowSignInUI(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "ShowSignInUI", AnswerNothing);
/// GameRelaunched() -> bool
/// Always false here.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GameRelaunched", AnswerFalse);
/// SetRichPresenceGameState(state: string) -> nothing
/// Sets the presence value "GameState" (what a store client shows friends about the player's
/// game) to `state` in every running store client; `PlatformSetUserContext("GameState", state)`
/// does the same. Does nothing without a store client.
/// Bad: a state that is neither a string nor a number is read as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "SetRichPresenceGameState", luaSetRichPresenceGameState);
/// SetNotifyPositionUI(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "SetNotifyPositionUI", AnswerNothing);
/// WriteAchievement(name: string) -> nothing
/// Unlocks the achievement `name` in every running store client, as `PlatformUnlockAchievement`
/// does but without logging an event. Does nothing without a store client.
/// Bad: a name that is neither a string nor a number is read as ""; an unknown name unlocks
/// nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "WriteAchievement", luaWriteAchievement);
/// WriteGamerPicture(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "WriteGamerPicture", AnswerNothing);
/// InputEnableJoystick(enabled: bool) -> nothing
/// Switches how a game pad's sticks are read, for the whole game: on (the default), they
/// send stick-move input events; off, the left stick moves the cursor instead, within the limits
/// of `InputSetCursorLimits`.
/// Bad: `enabled` is read by Lua's truth test (0 counts as true); a missing argument switches
/// the sticks off.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "InputEnableJoystick", luaInputEnableJoystick);
/// InputIsJoystickEnabled() -> bool
/// Whether the sticks send their own input events (see `InputEnableJoystick`); true at start.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "InputIsJoystickEnabled", luaInputIsJoystickEnabled);
/// InputSetJoystickDeadzone(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "InputSetJoystickDeadzone", AnswerNothing);
/// InputSetCursorLimits(left: number, top: number, right: number, bottom: number) -> nothing
/// Limits the cursor that the left stick moves (with `InputEnableJoystick(false)`) to a rectangle
/// given in fractions 0..1 of the "Fullscreen Size" preference, from its top left. Without that
/// preference every limit becomes 0, which pins the stick's cursor to the top left corner.
/// Bad: each value is clamped into 0..1; a missing value or one that is not a number is 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "InputSetCursorLimits", luaInputSetCursorLimits);
/// UpdateStatsAndWait(...) -> nothing
/// Does nothing here and returns at once, without waiting; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "UpdateStatsAndWait", AnswerNothing);
/// GetStats(...) -> nil
/// Always nil here (there are no console statistics; see `PlatformGetStat`).
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetStats", AnswerNil);
/// GetStatsMeta(...) -> nil
/// Always nil here.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetStatsMeta", AnswerNil);
/// UpdateStatInt64(...) -> nothing
/// Does nothing here; kept so that games that call it run (see `PlatformSetStat`).
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "UpdateStatInt64", AnswerNothing);
/// UpdateAchievementsAndWait(...) -> nothing
/// Does nothing here and returns at once, without waiting; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "UpdateAchievementsAndWait", AnswerNothing);
/// GetAchievements() -> table
/// The player's achievements known to the store client so far, keyed by name, each a table
/// {id = name, achieved = bool}, as `PlatformGetAchievements` gives them without entering names.
/// Empty without a store client, or before the client has delivered the player's statistics.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetAchievements", luaGetAchievements);
/// UpdateProfileAndWait(...) -> nothing
/// Does nothing here and returns at once, without waiting; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "UpdateProfileAndWait", AnswerNothing);
/// GetProfile(...) -> nil
/// Always nil here: there is no console profile.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetProfile", AnswerNil);
/// UpdateFriendsAndWait(...) -> nothing
/// Does nothing here and returns at once, without waiting; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "UpdateFriendsAndWait", AnswerNothing);
/// GetFriends(...) -> nil
/// Always nil here: there is no friends list.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "GetFriends", AnswerNil);
/// ShowSystemMessageUI(...) -> bool
/// Shows nothing here and gives false; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ConsoleUser, "ShowSystemMessageUI", AnswerFalse);
