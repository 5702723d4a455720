#pragma once
// The platform library's system, device and interface functions: the machine, user, build,
// network and graphics questions, web pages and the store, the system screens, the player's
// document folder as a resource location, and the device features of other platforms (fixed
// answers here). Registered by the platform library (ScriptPlatformLibrary.cpp).
#include <cstdint>

struct lua_State;

namespace ScriptPlatformDeviceFunctions {

// The quality tier (0 to 4) of a renderer GPU class.
int32_t GPUQualityTier(int32_t gpuClass);
// Megabytes of a video memory budget in bytes, as the scripts see them.
float VideoMemoryMegabytes(uint64_t budget);

int PlatformGetMachineID(lua_State* L);
int PlatformGetUserID(lua_State* L);
int PlatformGetRegion(lua_State* L);
// "US", without asking the platform.
int IOSGetCountryCode(lua_State* L);
int PlatformGetOsString(lua_State* L);
int PlatformGetDeviceType(lua_State* L);
int PlatformGetDeviceModel(lua_State* L);
int PlatformGetDeviceName(lua_State* L);
int IsRunningFromPack(lua_State* L);
int PlatformIsDiscBootGame(lua_State* L);
int PlatformGetFreeDiskSpace(lua_State* L);
int PlatformIsUserSignedIn(lua_State* L);
int PlatformIsUserSpaceAvailable(lua_State* L);
int PlatformIsAgeRestricted(lua_State* L);
int PlatformIsConnectedToInternet(lua_State* L);
int PlatformIsUpdateRequired(lua_State* L);
int PlatformGetShowNetworkDisconnectMessage(lua_State* L);
int PlatformSetShowNetworkDisconnectMessage(lua_State* L);
int PlatformGetGPUQuality(lua_State* L);
int PlatformGetGPUMemory(lua_State* L);
int PlatformOpenURL(lua_State* L);
int PlatformOpenStore(lua_State* L);

int PlatformOpenAccountPickerUI(lua_State* L);
int PlatformOpenHelpUI(lua_State* L);
int PlatformRequestSignIn(lua_State* L);
int PlatformMountExternalUserSpace(lua_State* L);
int PlatformRequestExternalUserResource(lua_State* L);
int PlatformGetUnknownText(lua_State* L);

}  // namespace ScriptPlatformDeviceFunctions
