#include "script_api/platform/ScriptPlatformStoreFunctions.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/GameEngine.h"
#include "app/services/EntryBox.h"
#include "app/services/KVPlatform.h"
#include "app/services/SecretText.h"
#include "app/store/GogAchievementManager.h"
#include "app/store/SteamAchievementManager.h"
#include "app/store/SteamClient.h"
#include "core/eventlog/EventLog.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/platform/ScriptPlatformArguments.h"

using namespace ScriptPlatformArguments;

namespace {

enum class StatType { eInt, eFloat };

// The statistic type of argument `index` when the call has that many arguments: "int" or
// "float" (exactly); any other text is reported and read as "float".
StatType StatTypeArgument(lua_State* L, int index, const char* function) {
    if (lua_gettop(L) < index)
        return StatType::eFloat;
    const String type = ToText(L, index);
    if (type == "int")
        return StatType::eInt;
    if (type != "float")
        ScriptManager::Report("ScriptError", "%s: statistic type '%s' is neither \"int\" nor \"float\"\n", function,
                              type.c_str());
    return StatType::eFloat;
}

// An integer read the way "%i" reads one (decimal, 0x hexadecimal, leading-0 octal); 0 when
// nothing is read.
int32_t ScanInteger(const String& text) {
    int value = 0;
    return std::sscanf(text.c_str(), "%i", &value) == 1 ? static_cast<int32_t>(value) : 0;
}

float ScanFloat(const String& text) {
    float value = 0.0f;
    return std::sscanf(text.c_str(), "%f", &value) == 1 ? value : 0.0f;
}

// A number truncated toward zero into the int32 range (NaN gives 0).
int32_t TruncateNumber(double value) {
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Clears the stack and hands the platform object (when there is one) to `call`; no results.
template <class Call>
int OnPlatform(lua_State* L, Call call) {
    lua_settop(L, 0);
    if (KVPlatform* platform = KVPlatform::Get())
        call(*platform);
    return 0;
}

// Enters the names of the table of argument 1 with the store clients. They end in this
// function: its caller may yield (a long jump, which runs no destructor).
void PlatformEnterAchievementNames(lua_State* L) {
    std::vector<String> names;
    if (lua_gettop(L) >= 1 && lua_istable(L, 1)) {
        const int count = static_cast<int>(lua_rawlen(L, 1));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, 1, i);
            names.push_back(ToText(L, lua_gettop(L)));
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
    for (const String& name : names) {
        Steam::AchievementManager::EnterAchievement(name);
        GogAchievementManager::EnterAchievement(name);
    }
}

}  // namespace

namespace ScriptPlatformStoreFunctions {

void PushAchievementTable(lua_State* L) {
    StoreAchievementTable rows;
    if (SteamClient::IsActive())
        Steam::AchievementManager::GetAchievementTable(rows);
    else
        GogAchievementManager::GetAchievementTable(rows);
    lua_createtable(L, 0, static_cast<int>(rows.size()));
    for (const StoreAchievementRow& row : rows) {
        lua_createtable(L, 0, 2);
        lua_pushstring(L, row.mId.c_str());
        lua_setfield(L, -2, "id");
        lua_pushboolean(L, row.mbAchieved ? 1 : 0);
        lua_setfield(L, -2, "achieved");
        lua_setfield(L, -2, row.mKey.c_str());
    }
}

// PlatformGlobalData_Set(section, name, value) -> true when written; a value that is neither
// text nor a number writes nothing.
int PlatformGlobalData_Set(lua_State* L) {
    const String section = ToText(L, 1);
    const String name = ToText(L, 2);
    const bool writable = lua_gettop(L) >= 3 && (lua_type(L, 3) == LUA_TSTRING || lua_type(L, 3) == LUA_TNUMBER);
    const String value = writable ? ToText(L, 3) : String();
    KVPlatform* platform = KVPlatform::Get();
    const bool written = writable && platform != nullptr && platform->SetRegistryString(section, name, value);
    lua_settop(L, 0);
    lua_pushboolean(L, written ? 1 : 0);
    return 1;
}

// PlatformGlobalData_Get(section, name) -> the text; empty when there is none.
int PlatformGlobalData_Get(lua_State* L) {
    const String section = ToText(L, 1);
    const String name = ToText(L, 2);
    String value;
    if (KVPlatform* platform = KVPlatform::Get())
        platform->GetRegistryString(section, name, value);
    return AnswerText(L, value.c_str());
}

int StartExternalPlatforms(lua_State* L) {
    return OnPlatform(L, [&](KVPlatform& platform) { platform.StartExternalPlatforms(); });
}

// PlatformUnlockAchievement(name): logs the event, then unlocks in every running store.
int PlatformUnlockAchievement(lua_State* L) {
    const String name = ToText(L, 1);
    lua_settop(L, 0);
    EventLog_BeginEvent("LuaPlatform", __LINE__);
    EventLog_AddSymbolData(Symbol("Achievement"), Symbol(name.c_str()), 10, eDataAppend);
    EventLog_EndEvent();
    if (KVPlatform* platform = KVPlatform::Get())
        platform->UnlockAchievement(name);
    return 0;
}

// PlatformGetAchievements([names]) -> the achievement table; the names are entered with the
// store clients first.
int PlatformGetAchievements(lua_State* L) {
    PlatformEnterAchievementNames(L);
    PushAchievementTable(L);
    return FinishOrWait(L, 1);
}

int PlatformResetStatsAndAchievements(lua_State* L) {
    const bool achievementsToo = ToFlag(L, 1);
    return OnPlatform(L, [&](KVPlatform& platform) { platform.ResetStatsAndAchievements(achievementsToo); });
}

// PlatformGetStat(name, [type]) -> the value, or nil when no store client has it.
int PlatformGetStat(lua_State* L) {
    const String name = ToText(L, 1);
    const StatType type = StatTypeArgument(L, 2, "PlatformGetStat");
    lua_settop(L, 0);
    KVPlatform* platform = KVPlatform::Get();
    if (platform != nullptr && type == StatType::eInt) {
        int32_t value = 0;
        if (platform->GetStatInt(name, value)) {
            lua_pushinteger(L, value);
            return 1;
        }
    } else if (platform != nullptr) {
        float value = 0.0f;
        if (platform->GetStatFloat(name, value)) {
            lua_pushnumber(L, value);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

// PlatformSetStat(name, value, [type]): a number (truncated for "int") or a text read with
// "%i" or "%f"; any other value sets nothing.
int PlatformSetStat(lua_State* L) {
    const String name = ToText(L, 1);
    const StatType type = StatTypeArgument(L, 3, "PlatformSetStat");
    const int valueType = lua_gettop(L) >= 2 ? lua_type(L, 2) : LUA_TNONE;
    const double number = valueType == LUA_TNUMBER ? lua_tonumber(L, 2) : 0.0;
    const String text = valueType == LUA_TSTRING ? ToText(L, 2) : String();
    lua_settop(L, 0);
    KVPlatform* platform = KVPlatform::Get();
    if (platform == nullptr || (valueType != LUA_TNUMBER && valueType != LUA_TSTRING))
        return 0;
    if (type == StatType::eInt)
        platform->SetStatInt(name, valueType == LUA_TNUMBER ? TruncateNumber(number) : ScanInteger(text));
    else
        platform->SetStatFloat(name, valueType == LUA_TNUMBER ? static_cast<float>(number) : ScanFloat(text));
    return 0;
}

int PlatformSetUserContext(lua_State* L) {
    const String key = ToText(L, 1);
    const String value = ToText(L, 2);
    return OnPlatform(L, [&](KVPlatform& platform) { platform.SetUserContext(key, value); });
}

int PlatformOpenAchievementUI(lua_State* L) {
    lua_settop(L, 0);
    if (KVPlatform* platform = KVPlatform::Get())
        platform->OpenAchievementUI();
    return FinishOrWait(L, 0);
}

int PlatformPlayerSessionStart(lua_State* L) {
    return OnPlatform(L, [&](KVPlatform& platform) { platform.SetPlayerSessionActive(true); });
}

int PlatformPlayerSessionEnd(lua_State* L) {
    return OnPlatform(L, [&](KVPlatform& platform) { platform.SetPlayerSessionActive(false); });
}

int PlatformPlayerSessionPause(lua_State* L) {
    return OnPlatform(L, [&](KVPlatform& platform) { platform.SetPlayerSessionPaused(true); });
}

int PlatformPlayerSessionResume(lua_State* L) {
    return OnPlatform(L, [&](KVPlatform& platform) { platform.SetPlayerSessionPaused(false); });
}

int PlatformReportProgress(lua_State* L) {
    const float progress = lua_gettop(L) >= 1 ? static_cast<float>(lua_tonumber(L, 1)) : 0.0f;
    return OnPlatform(L, [&](KVPlatform& platform) { platform.ReportProgress(progress); });
}

int PlatformReportEpisodesCompleted(lua_State* L) {
    const int32_t count = lua_gettop(L) >= 1 ? TruncateNumber(lua_tonumber(L, 1)) : 0;
    return OnPlatform(L, [&](KVPlatform& platform) { platform.ReportEpisodesCompleted(count); });
}

int PlatformReportIncrementChoiceMade(lua_State* L) {
    return OnPlatform(L, [&](KVPlatform& platform) { platform.ReportIncrementChoiceMade(); });
}

int PlatformReportIncrementTimesDied(lua_State* L) {
    return OnPlatform(L, [&](KVPlatform& platform) { platform.ReportIncrementTimesDied(); });
}

// ---- Entry boxes --------------------------------------------------------------------------

int IsPasswordBoxSupported(lua_State* L) {
    return AnswerTrue(L);
}

// ShowPasswordBox(initial e-mail, message, [confirmation wanted]).
int ShowPasswordBox(lua_State* L) {
    const String email = ToText(L, 1);
    const String message = ToText(L, 2);
    const bool confirmation = ToFlag(L, 3);
    lua_settop(L, 0);
    GameEngine::RequestPasswordBox(email, message, confirmation);
    return 0;
}

int IsPasswordBoxFinished(lua_State* L) {
    const int32_t state = GameEngine::GetPasswordBoxState();
    lua_settop(L, 0);
    lua_pushboolean(L, state != EntryBox::eState_Open ? 1 : 0);
    return 1;
}

// GetPasswordBoxResults() -> e-mail, password, confirmation of an accepted box; three nils
// otherwise.
int GetPasswordBoxResults(lua_State* L) {
    String email;
    String password;
    String confirmation;
    const int32_t state = GameEngine::GetPasswordBoxResults(email, password, confirmation);
    lua_settop(L, 0);
    if (state != EntryBox::eState_Confirmed) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
        return 3;
    }
    lua_pushlstring(L, email.c_str(), email.size());
    lua_pushlstring(L, password.c_str(), password.size());
    lua_pushlstring(L, confirmation.c_str(), confirmation.size());
    // The script has its copies now; ours are not left behind in freed memory.
    WipeText(password);
    WipeText(confirmation);
    return 3;
}

// ShowGenericTextBox(initial text, message, ...): the further arguments are ignored.
int ShowGenericTextBox(lua_State* L) {
    const String text = ToText(L, 1);
    const String message = ToText(L, 2);
    lua_settop(L, 0);
    GameEngine::RequestGenericTextBox(text, message);
    return 0;
}

int IsGenericTextBoxFinished(lua_State* L) {
    const int32_t state = GameEngine::GetGenericTextBoxState();
    lua_settop(L, 0);
    lua_pushboolean(L, state != EntryBox::eState_Open ? 1 : 0);
    return 1;
}

int GetGenericTextBoxResults(lua_State* L) {
    String text;
    const int32_t state = GameEngine::GetGenericTextBoxResults(text);
    lua_settop(L, 0);
    if (state == EntryBox::eState_Confirmed)
        lua_pushlstring(L, text.c_str(), text.size());
    else
        lua_pushnil(L);
    return 1;
}

}  // namespace ScriptPlatformStoreFunctions
