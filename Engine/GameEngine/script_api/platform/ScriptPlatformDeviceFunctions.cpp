/*
 * Answers script questions about the machine, the user and the graphics hardware, and passes
 * requests such as opening a web page on to the platform object. Most functions read their
 * arguments, clear the Lua stack, ask KVPlatform and push one value; when there is no platform
 * object, a default takes its place. The text and flag questions share two helpers that take the
 * KVPlatform query as a member pointer. The two functions that take a callback hold it in a
 * LuaReference, so it outlasts the clearing of the stack, and end in CallbackThenBoolean.
 */
#include "script_api/platform/ScriptPlatformDeviceFunctions.h"

#include <lua.hpp>

#include <string>

#include "app/services/KVPlatform.h"
#include "core/eventlog/EventLog.h"
#include "core/time/FrameTimer.h"
#include "folders/UserFolders.h"
#include "render/device/RenderDevice.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "script/runtime/LuaReference.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/platform/ScriptPlatformArguments.h"

using namespace ScriptPlatformArguments;

namespace {

// The query fills a local string, which stays empty without a platform object. The local outlives
// the push, and Lua makes its own copy of the text.
int PushPlatformText(lua_State* L, void (KVPlatform::*query)(String&)) {
    String text;
    if (KVPlatform* platform = KVPlatform::Get())
        (platform->*query)(text);
    return AnswerText(L, text.c_str());
}

// The fallback counts only when there is no platform object; otherwise the query's own answer is
// pushed. Signed-in and user-space questions fall back to true, the other callers to false.
int PushPlatformFlag(lua_State* L, bool (KVPlatform::*query)(), bool fallback) {
    KVPlatform* platform = KVPlatform::Get();
    lua_settop(L, 0);
    lua_pushboolean(L, (platform != nullptr ? (platform->*query)() : fallback) ? 1 : 0);
    return 1;
}

// Without a platform object the caller gets the structure as its default construction leaves it.
PlatformDeviceInfo DeviceInfo() {
    PlatformDeviceInfo info;
    if (KVPlatform* platform = KVPlatform::Get())
        platform->GetDeviceInfo(info);
    return info;
}

// The system screens' common end: the thread is given back at once here.
int SystemScreenDone(lua_State* L) {
    lua_settop(L, 0);
    // No values are returned, and the script thread yields only if its wait flags are already set
    // at this point.
    return FinishOrWait(L, 0);
}

// Pushes the callback's results (called with true), then `value`.
int CallbackThenBoolean(lua_State* L, const LuaReference& callback, bool value) {
    // Starting from an empty stack leaves the callback's results and the boolean as the only
    // values, in that order.
    lua_settop(L, 0);
    const int results = value ? CallWithTrue(L, callback) : 0;
    lua_pushboolean(L, value ? 1 : 0);
    // The boolean adds one to the count: a callback returning "a" and "b" gives three values, "a",
    // "b" and true. A failed callback, or one not called because value is false, gives the boolean
    // alone.
    return results + 1;
}

}  // namespace

namespace ScriptPlatformDeviceFunctions {

// The tests run from the highest class down and their order matters: 34 and 35 have to be caught
// before the test for 32 and above, which would put them in tier 2. So 50 gives 3, 40 gives 2, 30
// gives 1 and 10 gives 0. Zero and negative classes match no test and get the middle tier, 2.
int32_t GPUQualityTier(int32_t c) {
    if (c >= 53)
        return 4;
    if (c == 34 || c == 35 || (c >= 47 && c <= 52))
        return 3;
    if (c >= 32)
        return 2;
    if (c >= 29)
        return 1;
    if (c >= 1)
        return 0;
    return 2;
}

float VideoMemoryMegabytes(uint64_t budget) {
    // The first division is in whole numbers and drops a partial kilobyte; the second keeps the
    // fraction. A budget of 1,610,613,248 bytes becomes 1,572,864 kilobytes and then 1536.0, the
    // odd 512 bytes being lost.
    return static_cast<float>(budget / 1024) / 1024.0f;
}

int PlatformGetMachineID(lua_State* L) {
    return PushPlatformText(L, &KVPlatform::GetMachineID);
}

int PlatformGetUserID(lua_State* L) {
    return PushPlatformText(L, &KVPlatform::GetUserID);
}

int PlatformGetRegion(lua_State* L) {
    return PushPlatformText(L, &KVPlatform::GetRegion);
}

int IOSGetCountryCode(lua_State* L) {
    return AnswerText(L, "US");
}

int PlatformGetOsString(lua_State* L) {
    return PushPlatformText(L, &KVPlatform::GetOSInfo);
}

int PlatformGetDeviceType(lua_State* L) {
    // The temporary structure lives until the end of this full expression, so the pointer stays
    // valid while AnswerText pushes the text.
    return AnswerText(L, DeviceInfo().mDeviceType.c_str());
}

int PlatformGetDeviceModel(lua_State* L) {
    return AnswerText(L, DeviceInfo().mDeviceModel.c_str());
}

int PlatformGetDeviceName(lua_State* L) {
    return AnswerText(L, DeviceInfo().mDeviceName.c_str());
}

// PlatformGetIOSDeviceType and PlatformGetTextureFormat: "unknown".
int PlatformGetUnknownText(lua_State* L) {
    return AnswerText(L, "unknown");
}

int IsRunningFromPack(lua_State* L) {
    return PushPlatformFlag(L, &KVPlatform::IsRunningFromPack, false);
}

int PlatformIsDiscBootGame(lua_State* L) {
    return PushPlatformFlag(L, &KVPlatform::IsDiscBootGame, false);
}

int PlatformGetFreeDiskSpace(lua_State* L) {
    KVPlatform* platform = KVPlatform::Get();
    lua_settop(L, 0);
    // The value passes through float, so a large one is rounded to about seven significant digits.
    lua_pushnumber(L, static_cast<float>(platform != nullptr ? platform->GetFreeDiskSpace() : 0));
    return 1;
}

int PlatformIsUserSignedIn(lua_State* L) {
    return PushPlatformFlag(L, &KVPlatform::IsUserSignedIn, true);
}

int PlatformIsUserSpaceAvailable(lua_State* L) {
    return PushPlatformFlag(L, &KVPlatform::IsUserSpaceAvailable, true);
}

int PlatformIsAgeRestricted(lua_State* L) {
    return PushPlatformFlag(L, &KVPlatform::IsAgeRestricted, false);
}

int PlatformIsConnectedToInternet(lua_State* L) {
    return PushPlatformFlag(L, &KVPlatform::IsConnectedToInternet, false);
}

int PlatformIsUpdateRequired(lua_State* L) {
    return PushPlatformFlag(L, &KVPlatform::IsUpdateRequired, false);
}

int PlatformGetShowNetworkDisconnectMessage(lua_State* L) {
    lua_settop(L, 0);
    // The switch is reached through a static function, so it can be read without a platform
    // object.
    lua_pushboolean(L, KVPlatform::GetShowNetworkDisconnectMessage() != 0 ? 1 : 0);
    return 1;
}

int PlatformSetShowNetworkDisconnectMessage(lua_State* L) {
    // The flag has to be read before the stack is cleared, since clearing removes the argument.
    const bool show = ToFlag(L, 1);
    lua_settop(L, 0);
    KVPlatform::SetShowNetworkDisconnectMessage(show ? 1 : 0);
    return 0;
}

int PlatformGetGPUQuality(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, GPUQualityTier(RenderDevice::GetGPUClass()));
    return 1;
}

// PlatformGetGPUMemory() -> the video memory budget in megabytes; 0 without a render device.
int PlatformGetGPUMemory(lua_State* L) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    const uint64_t budget = cache != nullptr ? cache->GetVideoMemoryBudget() : 0;
    lua_settop(L, 0);
    lua_pushnumber(L, VideoMemoryMegabytes(budget));
    return 1;
}

// PlatformOpenURL(url): the event is logged whether or not the address opens; the platform
// opens only http and https addresses.
int PlatformOpenURL(lua_State* L) {
    // The address is taken into a String here because the next line removes the argument from the
    // stack.
    const String url = ToText(L, 1);
    lua_settop(L, 0);
    EventLog_BeginEvent("LuaPlatform", __LINE__);
    EventLog_AddSymbolData(Symbol("Platform Open URL"), Symbol(url.c_str()), 10, eDataAppend);
    EventLog_AddIntData(Symbol("Time"), static_cast<int64_t>(FrameTimer::Get().GetGameTime()), 10, eDataAdd);
    // The event is closed before the platform is asked, so the log entry does not depend on the
    // outcome.
    EventLog_EndEvent();
    if (KVPlatform* platform = KVPlatform::Get())
        platform->OpenURL(url);
    return 0;
}

int PlatformOpenStore(lua_State* L) {
    lua_settop(L, 0);
    if (KVPlatform* platform = KVPlatform::Get())
        platform->OpenStore();
    return 0;
}

int PlatformOpenAccountPickerUI(lua_State* L) {
    return SystemScreenDone(L);
}

int PlatformOpenHelpUI(lua_State* L) {
    lua_settop(L, 0);
    if (KVPlatform* platform = KVPlatform::Get())
        platform->OpenHelpUI();
    return SystemScreenDone(L);
}

int PlatformRequestSignIn(lua_State* L) {
    return SystemScreenDone(L);
}

// PlatformMountExternalUserSpace(location name, {directory_name = ...}, callback): a directory
// location over "<documents>/Kelvane Games/<directory_name>/"; the callback is called with
// true, its results come back ahead of the boolean. The folder name must be one path
// component; a refused name or a missing documents folder gives false.
int PlatformMountExternalUserSpace(lua_State* L) {
    const Symbol name = lua_gettop(L) >= 1 ? ScriptManager::ToSymbol(L, 1) : Symbol();
    String folder;
    if (lua_gettop(L) >= 2 && lua_istable(L, 2)) {
        lua_getfield(L, 2, "directory_name");
        // The field was just pushed, so the top index addresses it. A field that is missing or is
        // neither string nor number gives empty text.
        folder = ToText(L, lua_gettop(L));
        // The pop restores the argument positions. With only two arguments passed, a field left
        // behind would sit at index 3 and be taken for the callback.
        lua_pop(L, 1);
    }
    // A callback that is no function is reported and not called; the folder is still mounted.
    LuaReference callback;
    ToCallback(L, 3, "PlatformMountExternalUserSpace", &callback);
    lua_settop(L, 0);
    const std::string component(folder.c_str(), folder.size());
    // The name is checked before it becomes part of a path. Without an options table the empty
    // text goes through this same check.
    if (!IsSinglePathComponent(component)) {
        ScriptManager::Report("ScriptError", "PlatformMountExternalUserSpace: '%s' is not a folder name\n",
                              folder.c_str());
        return CallbackThenBoolean(L, callback, false);
    }
    std::string documents;
    // Unlike a refused folder name, these two failures are not reported; the script sees only
    // false.
    if (name.IsEmpty() || !GetUserDocumentsFolder(&documents))
        return CallbackThenBoolean(L, callback, false);
    // Exactly one separator is ensured: "/home/a/Documents" and "/home/a/Documents/" lead to the
    // same path.
    if (documents.empty() || documents.back() != '/')
        documents += '/';
    const String path((documents + "Kelvane Games/" + component + "/").c_str());
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation_Directory::Create(name, path, true);
    // A null location gives false and leaves the callback uncalled.
    return CallbackThenBoolean(L, callback, location != nullptr);
}

// PlatformRequestExternalUserResource(location name, resource name, callback): the callback
// is called with true at once.
int PlatformRequestExternalUserResource(lua_State* L) {
    LuaReference callback;
    // The result is not needed: after a refusal the reference is empty, CallWithTrue adds no
    // results, and the script gets true alone.
    ToCallback(L, 3, "PlatformRequestExternalUserResource", &callback);
    return CallbackThenBoolean(L, callback, true);
}

}  // namespace ScriptPlatformDeviceFunctions
