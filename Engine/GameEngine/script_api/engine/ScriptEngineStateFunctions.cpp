/*
 * Lets Lua scripts read and change engine state through C functions that take a lua_State and
 * return the number of results left on its stack. The usual order is to copy the arguments into
 * C++ values, clear the stack, call the engine service and push the answer. The copying has to
 * come first, because Lua may free a string once it has left the stack. State lives in GameEngine,
 * FrameTimer, ScriptManager and their like, except for one flag kept here. Shutdown and suspend
 * callbacks are wrapped in an object that the engine calls later, while agent-setup callbacks are
 * passed on as registry references.
 */
#include "script_api/engine/ScriptEngineStateFunctions.h"

#include <lua.hpp>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow_PC.h"
#include "core/callbacks/FunctionBase.h"
#include "core/time/FrameTimer.h"
#include "dialog/language/LanguageDB.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourcePatchSet.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/LuaReference.h"
#include "script/runtime/ScriptManager.h"

namespace {

constexpr const char* kEngineStateScriptError = "ScriptError";

bool gEngineStatePermitsManualSaves = true;

// Clears the arguments and answers `value` alone.
int EngineStateAnswer(lua_State* L, lua_Number value) {
    lua_settop(L, 0);
    lua_pushnumber(L, value);
    return 1;
}

// Text is copied into a String so that it outlives the lua_settop that follows in the callers. A
// missing argument, nil, a boolean or a table gives the empty string; a number gives its text.
String EngineStateText(lua_State* L, int index) {
    const char* text = lua_tostring(L, index);
    return text != nullptr ? String(text) : String();
}

// The patch set a sub-project folder names: a backslash wins over a slash, so the text is cut
// at the last backslash when there is one (x\Extra/sub/ names "x"), else at the last '/', and
// the name is what follows that part's last separator. String::GetParentDirectoryName cuts at
// the last separator of either kind instead, which scripts do not expect here.
String SubProjectName(const String& folder) {
    size_t at = folder.rfind('\\');
    if (at == String::npos)
        at = folder.rfind('/');
    // With "packs/extra/" the cut falls at index 11, which leaves "packs/extra" and so the name
    // "extra". Without any separator the folder is already the name.
    return at != String::npos ? folder.substr(0, at).StripPath() : folder;
}

// A script function the engine calls: the shutdown callback with no argument, the suspend
// callback with whether the engine pauses. Held by a Lua reference; called in protected
// mode on the main state, an error printed by the script runtime.
class ScriptEngineCallback final : public FunctionBase {
public:
    // Decides in Call whether the untyped argument is read as a bool or ignored.
    enum Kind { eNoArgument, eBoolArgument };

    ScriptEngineCallback(LuaReference function, Kind kind) : mFunction(function), mKind(kind) {}

    // Equality is identity: two wrappers around the same Lua function still count as different.
    bool Equals(const FunctionBase& other) const override { return &other == this; }

    void Call(void* argument, MetaClassDescription*) override {
        lua_State* L = ScriptManager::GetState();
        if (L == nullptr || mFunction.IsNil())
            return;
        // The call may arrive while the main state's stack holds values of others, so the height
        // is remembered and restored on each way out after the push, rather than cleared to 0.
        const int top = lua_gettop(L);
        mFunction.Push(L);
        if (!lua_isfunction(L, -1)) {
            ScriptManager::Report(kEngineStateScriptError, "The engine's script callback is no function\n");
            lua_settop(L, top);
            return;
        }
        int count = 0;
        if (mKind == eBoolArgument) {
            // A null argument reaches the script as false.
            lua_pushboolean(L, argument != nullptr && *static_cast<bool*>(argument));
            count = 1;
        }
        ScriptManager::PCall(L, count, 0);
        lua_settop(L, top);
    }

private:
    LuaReference mFunction;
    Kind mKind;
};

}  // namespace

namespace ScriptEngineStateFunctions {

bool GetPermitsManualSaves() {
    return gEngineStatePermitsManualSaves;
}

int GetProjectName(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, GameEngine::GetProjectName());
    return 1;
}

int ProjectSetID(lua_State* L) {
    const int32_t id = ScriptManager::ToInt32(L, 1);
    lua_settop(L, 0);
    // The cast wraps negative ids: -1 becomes 4294967295.
    LanguageDB::SetCurrentProjectID(static_cast<uint32_t>(id));
    return 0;
}

int GameGetName(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, GameEngine::GetGameName());
    return 1;
}

int GameSetName(lua_State* L) {
    const String name = EngineStateText(L, 1);
    lua_settop(L, 0);
    // This only reports: 511 bytes pass silently, 512 are reported, and the whole name is handed
    // on either way.
    if (name.size() > 511)
        ScriptManager::Report(kEngineStateScriptError, "GameSetName: the name is cut to 511 bytes\n");
    GameEngine::SetGameName(name.c_str());
    return 0;
}

int GameSetPermitsManualSaves(lua_State* L) {
    // A missing argument or nil reads as false and so withdraws the permission.
    gEngineStatePermitsManualSaves = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    return 0;
}

int GetExecutable(lua_State* L) {
    lua_settop(L, 0);
    const char* path = GameEngine::GetExecutablePath();
    // A null path is answered as an empty string, since lua_pushstring would turn null into nil.
    lua_pushstring(L, path != nullptr ? path : "");
    return 1;
}

int GetPreferences(lua_State* L) {
    lua_settop(L, 0);
    Handle<PropertySet>* preferences = GameEngine::GetPreferences();
    if (preferences == nullptr || preferences->GetHandleObjectInfo() == nullptr)
        return 0;
    ScriptManager::PushHandle(L, *preferences);
    // A nil push is popped and no value returned, so the script gets either a handle or nothing.
    return lua_isnil(L, -1) ? (lua_pop(L, 1), 0) : 1;
}

int UpdateUsagePrefs(lua_State* L) {
    lua_settop(L, 0);
    const float total = FrameTimer::Get().GetGameTime();
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return 0;
    Handle<PropertySet> prefs(cache->GetHandle(ResourceAddress(Symbol("prefs.prop")), GetTypeDescription<PropertySet>()));
    // The session time is written only if the preferences resource yields an object; otherwise the
    // call does nothing.
    if (PropertySet* set = prefs.GetObject())
        set->SetKeyValue<float>(Symbol("Usage Session Execution Time"), total);
    return 0;
}

int AddBuildVersionInfo(lua_State* L) {
    String text = EngineStateText(L, 1);
    lua_settop(L, 0);
    static constexpr char kUnset[] = "episode_number not specified";
    // Replaces each occurrence, resuming after the 4 bytes just inserted. In "v1 episode_number
    // not specified b" the match at 3 gives "v1 101* b" and the search goes on from 7. The -1
    // below leaves out the array's terminating zero.
    for (size_t at = text.find(kUnset); at != String::npos; at = text.find(kUnset, at + 4))
        text = text.substr(0, at) + "101*" + text.substr(at + sizeof(kUnset) - 1);
    GameEngine::AddBuildVersionInfo(text.c_str());
    return 0;
}

int GetBuildVersionInfo(lua_State* L) {
    lua_settop(L, 0);
    int32_t count = 0;
    const char* const* texts = GameEngine::GetBuildVersionInfo(&count);
    lua_createtable(L, count, 0);
    for (int32_t i = 0; i < count; ++i) {
        lua_pushstring(L, texts[i]);
        // Lua arrays start at 1, so texts[0] lands at key 1. lua_rawseti pops the text, which
        // keeps the table at -2 for the next round.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int GetFrameNumber(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, FrameTimer::Get().GetFrameCount());
    return 1;
}

int GetFrameTime(lua_State* L) {
    return EngineStateAnswer(L, FrameTimer::Get().GetFrameTime());
}

int GetAverageFrameTime(lua_State* L) {
    return EngineStateAnswer(L, FrameTimer::Get().GetAverageFrameTime());
}

int GetTotalTime(lua_State* L) {
    return EngineStateAnswer(L, FrameTimer::Get().GetGameTime());
}

int GetTimeScale(lua_State* L) {
    return EngineStateAnswer(L, FrameTimer::Get().GetTimeScale());
}

int SetTimeScale(lua_State* L) {
    // A missing or non-numeric argument reads as 0, which sets the time scale to 0.
    float scale = static_cast<float>(lua_tonumber(L, 1));
    lua_settop(L, 0);
    if (!(scale >= 0.0f))  // NaN too
        scale = 0.0f;
    // The result stays within 0 to 10: 12 becomes 10 and -1 has already become 0.
    if (scale - 10.0f >= 0.0f)
        scale = 10.0f;
    FrameTimer::Get().SetTimeScale(scale);
    FrameTimer::Get().ResetHistory();
    return 0;
}

int FullScreen(lua_State* L) {
    // Called without arguments it means on, but an explicit nil means off.
    const bool on = lua_gettop(L) == 0 || lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    const bool windowed = DisplaySettings::IsWindowed();
    // The two flags have opposite senses, so equality means a change is needed: full screen wanted
    // while windowed, or the reverse. Otherwise toggling would leave the wanted mode.
    if (on == windowed) {
        DisplaySettings::ToggleWindowed(true);
        if (!on) {
            if (GameWindow_PC* window = GameWindow_PC::GetPC())
                window->RestoreWindowPosition();
        }
    }
    return 0;
}

int IsFullScreen(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, !DisplaySettings::IsWindowed());
    return 1;
}

int SuspendSystemExits(lua_State* L) {
    (void)lua_toboolean(L, 1);
    lua_settop(L, 0);
    return 0;
}

int GetNeedResetEngine(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, GameEngine::NeedsReset());
    return 1;
}

int ResetEngine(lua_State* L) {
    lua_settop(L, 0);
    GameEngine::SetResetReason(GameEngine::kResetReasonScriptEngine, true);
    GameEngine::RequestRestart();
    return 0;
}

int ResetSystemHardware(lua_State* L) {
    // On the desktop a hardware reset is the same restart.
    return ResetEngine(L);
}

int GetResetCode(lua_State* L) {
    lua_settop(L, 0);
    const uint32_t word = GameEngine::GetResetCode();
    // Bit 0x20 takes precedence: 0x60 answers 2, 0x40 alone answers 3, and neither bit answers 1.
    lua_pushinteger(L, (word & 0x20) != 0 ? 2 : (word & 0x40) != 0 ? 3 : 1);
    return 1;
}

int SetResetUserBit(lua_State* L) {
    const int32_t bit = ScriptManager::ToInt32(L, 1);
    // A missing second argument reads as false and clears the bit.
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    GameEngine::SetResetUserBit(bit, on);
    return 0;
}

int GetResetUserBit(lua_State* L) {
    const int32_t bit = ScriptManager::ToInt32(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, GameEngine::GetResetUserBit(bit));
    return 1;
}

int GetSubProjectExists(lua_State* L) {
    const String name = EngineStateText(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, ResourcePatchSet::Find(Symbol(SubProjectName(name))) != nullptr);
    return 1;
}

int EngineFlushCache(lua_State* L) {
    if (HandleObjectCache* cache = HandleObjectCache::Get())
        cache->UnloadAll();
    // The stack is not cleared here, so the caller gets its own arguments back as results.
    return lua_gettop(L);
}

int RegisterShutdownCallback(lua_State* L) {
    const String name = EngineStateText(L, 1);
    lua_settop(L, 0);
    // Expects the name of a global, not a function value: a function has no text, so it reads as
    // empty and removes the callback, as nil does.
    if (name.empty()) {
        GameEngine::SetShutdownCallback(nullptr);
        return 0;
    }
    // A name that holds no function would fail only at exit, with nobody left to see it: say
    // so now. The call still replaces the callback there was, as naming any global does.
    lua_getglobal(L, name.c_str());
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, 0);
        ScriptManager::Report(kEngineStateScriptError, "RegisterShutdownCallback: %s is no function\n", name.c_str());
        GameEngine::SetShutdownCallback(nullptr);
        return 0;
    }
    // The function is looked up now, so assigning another one to the global later does not change
    // the callback. The reference must be taken before the stack is cleared.
    LuaReference function = LuaReference::FromValue(L, -1);
    lua_settop(L, 0);
    // The new wrapper is handed to the engine; nothing here keeps the pointer or deletes it.
    GameEngine::SetShutdownCallback(new ScriptEngineCallback(function, ScriptEngineCallback::eNoArgument));
    return 0;
}

int RegisterSuspendCallback(lua_State* L) {
    // Takes the function itself rather than a name. A value that is neither nil nor a function is
    // accepted here and reported only when the engine makes the call.
    LuaReference function = LuaReference::FromValue(L, 1);
    lua_settop(L, 0);
    GameEngine::SetSuspendCallback(function.IsNil() ? nullptr
                                                    : new ScriptEngineCallback(function, ScriptEngineCallback::eBoolArgument));
    return 0;
}

int EngineAddOnAgentSetupCallback(lua_State* L) {
    if (lua_gettop(L) == 0) {
        ScriptManager::Report(kEngineStateScriptError, "EngineAddOnAgentSetupCallback: no function\n");
        return 0;
    }
    // luaL_ref pops the top value, so the last argument is the one registered, and the count check
    // above keeps it from popping an empty stack.
    ScriptManager::AddAgentSetupCallback(luaL_ref(L, LUA_REGISTRYINDEX));
    lua_settop(L, 0);
    return 0;
}

int EngineRemoveOnAgentSetupCallback(lua_State* L) {
    // The removal needs the value still on the stack, so it runs before the clear; without an
    // argument the answer is false.
    const bool removed = lua_gettop(L) >= 1 && ScriptManager::RemoveAgentSetupCallback(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, removed);
    return 1;
}

int LoadScript(lua_State* L) {
    const String name = EngineStateText(L, 1);
    lua_settop(L, 0);
    // Only queues the file, whereas DoLoad runs it within the call.
    ScriptManager::QueueScriptFile(name, false);
    return 0;
}

int DoLoad(lua_State* L) {
    const String name = EngineStateText(L, 1);
    lua_settop(L, 0);
    ScriptManager::DoFile(name);
    return 0;
}

int DoString(lua_State* L) {
    const String text = EngineStateText(L, 1);
    lua_settop(L, 0);
    const DCArray<String> results = ScriptManager::RunString(text);
    // Lua guarantees a C function only a limited number of free slots, so room is requested before
    // pushing. If that fails, the text has already run but its results are dropped.
    if (!lua_checkstack(L, results.GetSize()))
        return 0;
    for (int32_t i = 0; i < results.GetSize(); ++i)
        lua_pushstring(L, results[i].c_str());
    return results.GetSize();
}

int GetCurrentScriptName(lua_State* L) {
    lua_pushstring(L, ScriptManager::GetCurrentScriptName().c_str());
    // Arguments are left in place and returned ahead of the name; a call without arguments returns
    // the name alone.
    return lua_gettop(L);
}

int SetCurrentScriptName(lua_State* L) {
    const String name = EngineStateText(L, 1);
    lua_settop(L, 0);
    ScriptManager::SetCurrentScriptName(name);
    return 0;
}

}  // namespace ScriptEngineStateFunctions
