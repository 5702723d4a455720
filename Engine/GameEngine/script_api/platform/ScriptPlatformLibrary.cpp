#include "script_api/platform/ScriptPlatformLibrary.h"

#include "script_api/platform/ScriptPlatformArguments.h"
#include "script_api/platform/ScriptPlatformDeviceFunctions.h"
#include "script_api/platform/ScriptPlatformStoreFunctions.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Platform, nullptr);

// In the order of the library's name table. Functions that serve other platforms answer here
// as an empty service would.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGlobalData_Set", ScriptPlatformStoreFunctions::PlatformGlobalData_Set);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "pgds", ScriptPlatformStoreFunctions::PlatformGlobalData_Set);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "StartExternalPlatforms", ScriptPlatformStoreFunctions::StartExternalPlatforms);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "IsPasswordBoxSupported", ScriptPlatformStoreFunctions::IsPasswordBoxSupported);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "ShowPasswordBox", ScriptPlatformStoreFunctions::ShowPasswordBox);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "IsPasswordBoxFinished", ScriptPlatformStoreFunctions::IsPasswordBoxFinished);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "GetPasswordBoxResults", ScriptPlatformStoreFunctions::GetPasswordBoxResults);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "ShowGenericTextBox", ScriptPlatformStoreFunctions::ShowGenericTextBox);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "IsGenericTextBoxFinished", ScriptPlatformStoreFunctions::IsGenericTextBoxFinished);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "GetGenericTextBoxResults", ScriptPlatformStoreFunctions::GetGenericTextBoxResults);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformResetStatsAndAchievements", ScriptPlatformStoreFunctions::PlatformResetStatsAndAchievements);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGlobalData_Get", ScriptPlatformStoreFunctions::PlatformGlobalData_Get);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "pgdg", ScriptPlatformStoreFunctions::PlatformGlobalData_Get);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSetUserContext", ScriptPlatformStoreFunctions::PlatformSetUserContext);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformUnlockAchievement", ScriptPlatformStoreFunctions::PlatformUnlockAchievement);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformPlayerSessionStart", ScriptPlatformStoreFunctions::PlatformPlayerSessionStart);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformPlayerSessionEnd", ScriptPlatformStoreFunctions::PlatformPlayerSessionEnd);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformPlayerSessionPause", ScriptPlatformStoreFunctions::PlatformPlayerSessionPause);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformPlayerSessionResume", ScriptPlatformStoreFunctions::PlatformPlayerSessionResume);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformReportProgress", ScriptPlatformStoreFunctions::PlatformReportProgress);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformReportEpisodesCompleted", ScriptPlatformStoreFunctions::PlatformReportEpisodesCompleted);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformReportIncrementChoiceMade", ScriptPlatformStoreFunctions::PlatformReportIncrementChoiceMade);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformReportIncrementTimesDied", ScriptPlatformStoreFunctions::PlatformReportIncrementTimesDied);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetStat", ScriptPlatformStoreFunctions::PlatformGetStat);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSetStat", ScriptPlatformStoreFunctions::PlatformSetStat);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetAchievements", ScriptPlatformStoreFunctions::PlatformGetAchievements);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenAccountPickerUI", ScriptPlatformDeviceFunctions::PlatformOpenAccountPickerUI);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenHelpUI", ScriptPlatformDeviceFunctions::PlatformOpenHelpUI);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenAchievementUI", ScriptPlatformStoreFunctions::PlatformOpenAchievementUI);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenAchivementUI", ScriptPlatformStoreFunctions::PlatformOpenAchievementUI);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenStore", ScriptPlatformDeviceFunctions::PlatformOpenStore);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "IsRunningFromPack", ScriptPlatformDeviceFunctions::IsRunningFromPack);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRequestSignIn", ScriptPlatformDeviceFunctions::PlatformRequestSignIn);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsUserSpaceAvailable", ScriptPlatformDeviceFunctions::PlatformIsUserSpaceAvailable);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenURL", ScriptPlatformDeviceFunctions::PlatformOpenURL);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsAgeRestricted", ScriptPlatformDeviceFunctions::PlatformIsAgeRestricted);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsUserSignedIn", ScriptPlatformDeviceFunctions::PlatformIsUserSignedIn);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsConnectedToInternet", ScriptPlatformDeviceFunctions::PlatformIsConnectedToInternet);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsTitleUpdateRequired", ScriptPlatformDeviceFunctions::PlatformIsUpdateRequired);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsSystemUpdateRequired", ScriptPlatformDeviceFunctions::PlatformIsUpdateRequired);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetMachineID", ScriptPlatformDeviceFunctions::PlatformGetMachineID);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetRegion", ScriptPlatformDeviceFunctions::PlatformGetRegion);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetUserID", ScriptPlatformDeviceFunctions::PlatformGetUserID);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetUserName", ScriptPlatformArguments::AnswerEmptyText);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetOsString", ScriptPlatformDeviceFunctions::PlatformGetOsString);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetDeviceType", ScriptPlatformDeviceFunctions::PlatformGetDeviceType);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetDeviceModel", ScriptPlatformDeviceFunctions::PlatformGetDeviceModel);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetDeviceName", ScriptPlatformDeviceFunctions::PlatformGetDeviceName);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformUpdateActivityIndicator", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformShowActivityIndicator", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformHideActivityIndicator", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformEnableExternalScreenCutoff", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSetExternalScreenCutoff", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRegisterNotification", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformShowKeyboard", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformHideKeyboard", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformCanOpenURL", ScriptPlatformArguments::AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetLaunchURL", ScriptPlatformArguments::AnswerEmptyText);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRatingSetStrings", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRatingSetParameters", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRatingEventNotify", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformUpdateNotification", ScriptPlatformArguments::AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetStatsByRank", ScriptPlatformArguments::AnswerNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetStatsByXUID", ScriptPlatformArguments::AnswerNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetStatsByXUIDList", ScriptPlatformArguments::AnswerNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformUpdateStats", ScriptPlatformArguments::AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformFlushStats", ScriptPlatformArguments::AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "ShowGamerCardUI", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetFriends", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetTextureFormat", ScriptPlatformDeviceFunctions::PlatformGetUnknownText);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformMountExternalUserSpace", ScriptPlatformDeviceFunctions::PlatformMountExternalUserSpace);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRequestExternalUserResource", ScriptPlatformDeviceFunctions::PlatformRequestExternalUserResource);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetFreeDiskSpace", ScriptPlatformDeviceFunctions::PlatformGetFreeDiskSpace);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsDiscBootGame", ScriptPlatformDeviceFunctions::PlatformIsDiscBootGame);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetGPUQuality", ScriptPlatformDeviceFunctions::PlatformGetGPUQuality);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetGPUMemory", ScriptPlatformDeviceFunctions::PlatformGetGPUMemory);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "DbgPlatformForceGPUQuality", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetIOSDeviceType", ScriptPlatformDeviceFunctions::PlatformGetUnknownText);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformXBOneEnableKinect", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSonyShowStoreIcon", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetShowNetworkDisconnectMessage", ScriptPlatformDeviceFunctions::PlatformGetShowNetworkDisconnectMessage);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSetShowNetworkDisconnectMessage", ScriptPlatformDeviceFunctions::PlatformSetShowNetworkDisconnectMessage);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformStartVideoRecording", ScriptPlatformArguments::AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformVideoRecordingReady", ScriptPlatformArguments::AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSupportsHLSVideo", ScriptPlatformArguments::AnswerTrue);
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "IOSGetCountryCode", ScriptPlatformDeviceFunctions::IOSGetCountryCode);
