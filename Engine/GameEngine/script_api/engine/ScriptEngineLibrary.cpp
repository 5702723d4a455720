#include "script_api/engine/ScriptEngineLibrary.h"

#include "script/framer/ResourceFramerFunctions.h"
#include "script_api/engine/ScriptDebugFunctions.h"
#include "script_api/engine/ScriptEngineStateFunctions.h"
#include "script_api/engine/ScriptPlatformQueryFunctions.h"
#include "script_api/engine/ScriptValueFunctions.h"
#include "script_api/engine/ScriptWalkAnimatorFunctions.h"
#include "script_api/platform/ScriptRegistryFunctions.h"

// The registration lists of the engine's own libraries, each in its declared order. The
// functions live in the files of their families; registry, installation and external
// programs, and the look-at query, join library 16 as they are built.

KV_SCRIPT_LIBRARY(gScriptLibrary_EngineApi, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_Debugging, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_SQL, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_EngineCallbacks, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_Profiler, nullptr);

// Engine, timing and miscellany: the complete library, which takes the place of the script
// runtime's own (Print, EngineQuit and the rest it needs before the bindings exist).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MirelSendTracking", ScriptRegistryFunctions::MirelSendTracking);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "LuaSetTrace", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "LuaNotTrace", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DbgSetAssertLevel", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DbgSetFakeSlowIOFactors", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetProjectName", ScriptEngineStateFunctions::GetProjectName);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetPreferences", ScriptEngineStateFunctions::GetPreferences);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "gic", ScriptValueFunctions::Gic);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsSafeMode", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ToolModeSet", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetHeapSizeMB", ScriptDebugFunctions::GetHeapSizeMB);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetHeapAllocated", ScriptDebugFunctions::GetHeapAllocated);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetVramAllocated", ScriptDebugFunctions::GetVramAllocated);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ToolModeGet", ScriptPlatformQueryFunctions::ToolModeGet);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsToolBuild", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsToolBuildRaw", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsRunningFromCommandLine", ScriptPlatformQueryFunctions::IsRunningFromCommandLine);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEnginePC", ScriptDebugFunctions::ReturnTrue);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineWin10", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineWii", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineXbox360", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineXBOne", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEnginePS3", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineMac", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineIPhone", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineAndroid", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineAndroidTV", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineVita", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEnginePS4", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineWiiU", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsShipping", ScriptDebugFunctions::ReturnTrue);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsRunningFromMaya", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsRunningSteam", ScriptPlatformQueryFunctions::IsRunningSteam);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsRunningGog", ScriptPlatformQueryFunctions::IsRunningGog);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ResetSourceSafe", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetSourceSafeNoToAll", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetTimeScale", ScriptEngineStateFunctions::GetTimeScale);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetTimeScale", ScriptEngineStateFunctions::SetTimeScale);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DbgSetFixedTimeStep", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DbgSetMinFrameTime", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "EnableControllerTimeCheats", ScriptDebugFunctions::EnableControllerTimeCheats);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GarbageCollect", ScriptDebugFunctions::GarbageCollect);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ConsoleSetVerbosity", ScriptDebugFunctions::ConsoleSetVerbosity);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "Color", ScriptValueFunctions::Color);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RandomSeed", ScriptValueFunctions::RandomSeed);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RandomInt", ScriptValueFunctions::RandomInt);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RandomFloat", ScriptValueFunctions::RandomFloat);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DeveloperKeyPressed", ScriptPlatformQueryFunctions::DeveloperKeyPressed);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ValidateK3Object", ScriptValueFunctions::ValidateK3Object);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "WalkAnimatorUseCurrentPriorities", ScriptWalkAnimatorFunctions::WalkAnimatorUseCurrentPriorities);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "WalkAnimatorUsePrioritiesVer2", ScriptWalkAnimatorFunctions::WalkAnimatorUsePrioritiesVer2);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetInstallPath", ScriptRegistryFunctions::GetInstallPath);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegistryKeyExists", ScriptRegistryFunctions::RegistryKeyExists);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegistryGetValue", ScriptRegistryFunctions::RegistryGetValue);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegistrySetValue", ScriptRegistryFunctions::RegistrySetValue);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "NoteAddCategory", ScriptDebugFunctions::NoteAddCategory);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameGetName", ScriptEngineStateFunctions::GameGetName);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameSetName", ScriptEngineStateFunctions::GameSetName);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameSetPermitsManualSaves", ScriptEngineStateFunctions::GameSetPermitsManualSaves);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetTextFileContents", ScriptRegistryFunctions::GetTextFileContents);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ScriptManagerGetCurrentScriptName", ScriptEngineStateFunctions::GetCurrentScriptName);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ScriptManagerSetCurrentScriptName", ScriptEngineStateFunctions::SetCurrentScriptName);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetFrameNumber", ScriptEngineStateFunctions::GetFrameNumber);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetFrameTime", ScriptEngineStateFunctions::GetFrameTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetAverageFrameTime", ScriptEngineStateFunctions::GetAverageFrameTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetTotalTime", ScriptEngineStateFunctions::GetTotalTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "LoadScript", ScriptEngineStateFunctions::LoadScript);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "LuaSTFU", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "Print", ResourceFramerFunctions::Print);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameMode", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "EditorMode", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "FullScreen", ScriptEngineStateFunctions::FullScreen);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsFullScreen", ScriptEngineStateFunctions::IsFullScreen);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "EngineQuit", ResourceFramerFunctions::EngineQuit);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "Execute", ScriptRegistryFunctions::Execute);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DoString", ScriptEngineStateFunctions::DoString);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ScriptEnumSetValues", ScriptValueFunctions::ScriptEnumSetValues);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "PerfReset", ScriptValueFunctions::PerfReset);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "PerfElapsed", ScriptValueFunctions::PerfElapsed);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "PerfElapsedAndReset", ScriptValueFunctions::PerfElapsedAndReset);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetUserSystemLanguage", ScriptPlatformQueryFunctions::GetUserSystemLanguage);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ActivateSystemHUD", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "CanActivateSystemHUD", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SystemHUDSetBGTexture", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SuspendSystemExits", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetNeedResetEngine", ScriptEngineStateFunctions::GetNeedResetEngine);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ResetEngine", ScriptEngineStateFunctions::ResetEngine);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ResetSystemHardware", ScriptEngineStateFunctions::ResetSystemHardware);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetResetCode", ScriptEngineStateFunctions::GetResetCode);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetResetUserBit", ScriptEngineStateFunctions::SetResetUserBit);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetResetUserBit", ScriptEngineStateFunctions::GetResetUserBit);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetSubProjectExists", ScriptEngineStateFunctions::GetSubProjectExists);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetSubProject", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ScreenBurnInProtectionEnable", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SystemInterruptionEnable", ScriptPlatformQueryFunctions::SystemInterruptionEnable);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetSystemInterruptionDelayTime", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetSystemInterruptionDelayTimeToDefault", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "PointerEnable", ScriptPlatformQueryFunctions::PointerEnable);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetDateTimeWii", ScriptPlatformQueryFunctions::GetDateTimeWii);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SymbolToString", ScriptValueFunctions::SymbolToString);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "StringToSymbol", ScriptValueFunctions::StringToSymbol);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "Base64ToSymbol", ScriptValueFunctions::Base64ToSymbol);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "CRCToSymbol", ScriptValueFunctions::CRCToSymbol);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SymbolToCRC", ScriptValueFunctions::SymbolToCRC);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetDoPostUpdateScriptCall", ResourceFramerFunctions::SetDoPostUpdateScriptCall);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ProjectSetID", ScriptEngineStateFunctions::ProjectSetID);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MouseClick", ScriptPlatformQueryFunctions::MouseClick);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "UpdateUsagePrefs", ScriptEngineStateFunctions::UpdateUsagePrefs);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "AgentSetWalkAnimatorPrevPos", ScriptWalkAnimatorFunctions::AgentSetWalkAnimatorPrevPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "AgentGetWalkAnimatorIdleController", ScriptWalkAnimatorFunctions::AgentGetWalkAnimatorIdleController);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "AgentGetWalkAnimatorForwardController", ScriptWalkAnimatorFunctions::AgentGetWalkAnimatorForwardController);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEditorMode", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegionGetGeo", ScriptPlatformQueryFunctions::RegionGetGeo);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegionGetLocale", ScriptPlatformQueryFunctions::RegionGetLocale);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "AgentGetForwardAnimVelocity", ScriptWalkAnimatorFunctions::AgentGetForwardAnimVelocity);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "TypeName", ScriptValueFunctions::TypeName);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SendQueuedTaskNotifications", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsScriptObject", ScriptValueFunctions::IsScriptObject);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "AgentGetLookAtPosition", ScriptWalkAnimatorFunctions::AgentGetLookAtPosition);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DeviceToViewport", ScriptPlatformQueryFunctions::DeviceToViewport);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ViewportToDevice", ScriptPlatformQueryFunctions::ViewportToScreen);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ScreenToViewport", ScriptPlatformQueryFunctions::ScreenToViewport);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ViewportToScreen", ScriptPlatformQueryFunctions::ViewportToScreen);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetViewportDimensions", ScriptPlatformQueryFunctions::GetViewportDimensions);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetDeviceDimensions", ScriptPlatformQueryFunctions::GetViewportDimensions);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetDevicePhysicalSize", ScriptPlatformQueryFunctions::GetDevicePhysicalSize);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegisterShutdownCallback", ScriptEngineStateFunctions::RegisterShutdownCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegisterSuspendCallback", ScriptEngineStateFunctions::RegisterSuspendCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetExecutable", ScriptEngineStateFunctions::GetExecutable);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DoLoad", ScriptEngineStateFunctions::DoLoad);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "CogwellHashString", ScriptValueFunctions::CogwellHashString);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "Hex64ToDec", ScriptValueFunctions::Hex64ToDec);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "QuibFunc", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "QuibFunc2", ScriptDebugFunctions::QuibFunc2);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "QuibFunc3", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetSynchFSLocation", ScriptRegistryFunctions::GetSynchFSLocation);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MemoryReclaimHeap", ScriptDebugFunctions::MemoryReclaimHeap);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MemoryReclaimVram", ScriptDebugFunctions::MemoryReclaimVram);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MemorySetIncrementalParams", ScriptDebugFunctions::MemorySetIncrementalParams);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MemorySetReclaimParams", ScriptDebugFunctions::MemorySetReclaimParams);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DbgTracePropChanges", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ToolComm_Connect", ScriptDebugFunctions::ToolCommConnect);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameComm_Send", ScriptDebugFunctions::ReturnFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameEngine_AddBuildVersionInfo", ScriptEngineStateFunctions::AddBuildVersionInfo);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameEngine_GetBuildVersionInfo", ScriptEngineStateFunctions::GetBuildVersionInfo);

// Debugging.
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "Trace", ScriptDebugFunctions::Trace);
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "BreakIntoDebugger", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "ValidateMemory", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "TrackK3Object", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "DebugPrintLuaMemoryStats", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "DisableStats", ScriptDebugFunctions::DoNothing);

// SQL connection (no database on this platform).
KV_SCRIPT_FUNCTION(gScriptLibrary_SQL, "SQLConnect", ScriptDebugFunctions::SQLConnect);
KV_SCRIPT_FUNCTION(gScriptLibrary_SQL, "SQLDisconnect", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_SQL, "SQLSetProjectName", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_SQL, "SQLSetLanguage", ScriptDebugFunctions::DoNothing);

// Engine callbacks.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineCallbacks, "EngineAddOnAgentSetupCallback", ScriptEngineStateFunctions::EngineAddOnAgentSetupCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineCallbacks, "EngineRemoveOnAgentSetupCallback", ScriptEngineStateFunctions::EngineRemoveOnAgentSetupCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineCallbacks, "EngineGetFrameNumber", ScriptEngineStateFunctions::GetFrameNumber);
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineCallbacks, "EngineFlushCache", ScriptEngineStateFunctions::EngineFlushCache);

// Profiler.
KV_SCRIPT_FUNCTION(gScriptLibrary_Profiler, "ProfilerToggleDisplay", ScriptDebugFunctions::DoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Profiler, "ProfilerTogglePause", ScriptDebugFunctions::DoNothing);
