#include "script/names/ScriptNames.h"

// The script names of the system, media and online libraries, each library in declaration
// order. Misspelt names and near-identical pairs (FileSetExtention beside FileSetExtension)
// are kept as they are: scripts call them by these names.

namespace {

// Animations.
constexpr const char* kLibrary4[] = {
    "AnimationCreate", "AnimationGetName", "AnimationGetLength", "AnimationClear", "PlayAnimationAndWait",
    "PlayAnimation", "PlayAnimationLooping", "PlayAnimationMirrored", "AnimationAddLuaEntry",
};
// Audio and voice.
constexpr const char* kLibrary5[] = {
    "AudioPlay", "AudioPlayAndWait", "VoicePlay", "VoicePlayAndWait", "GetVoiceLength",
};
// Event logs.
constexpr const char* kLibrary6[] = {
    "EventLogGetActiveSessionLogName", "EventLogActive", "EventLogRemove", "EventLogAddTags", "EventLogCreate",
    "UploadEventLogResource", "UploadEventLog", "CreateEventLogEvent", "SessionLogUploadSetEnabled",
    "SessionLogProcess", "QueryEventLog", "DeleteAllEventsAfterEvent", "ForceEventLogFlushPage",
    "ProcessLogsForUpload", "RegisterEventLogForUpload", "SetEventLogUploadEnable", "GetSessionEventLogName",
    "CreateSessionEventLog",
};
// Sounds.
constexpr const char* kLibrary7[] = {
    "SoundPlay", "SoundPlayNoReturn", "SoundPlayAndWait", "SoundSetPitch", "SoundStopWithCoda", "SoundGetRawTime",
    "SoundRawSetTime", "SoundRawAdjustTime",
};
// Sound system.
constexpr const char* kLibrary8[] = {
    "SoundSystemSetAudioThreadPauseThreshold", "SoundSystemCreateBuses", "SoundSystemActivateAdvancedFeatures",
};
// Sound events and banks.
constexpr const char* kLibrary9[] = {
    "SoundDebugDumpMessageQueueStatistics", "SoundLoadEventBank", "SoundUnloadEventBank", "SoundPlayEventByGuid",
    "SoundPlayEventByGuidAndWait", "SoundPlayEventByName", "SoundPlayEventByNameAndWait",
    "SoundStartMusicDriftForSceneChange", "SoundGetGuidFromProperty",
};
// Chores.
constexpr const char* kLibrary11[] = {
    "ChorePlay", "ChoreSetAgentRemap", "ChorePlayAndWait", "ChoreGetAgents", "ChoreGetAgentNames", "ChoreGetLength",
    "ChoreSetLength", "ChoreGetAgentAttachment", "ChoreGetPropertyKeysAsStrings", "ChoreGetBlockingKeysTable",
    "ChoreRemoveAgent", "ChoreSetAttachmentAgent", "ChoreSetAttachmentPosition", "ChoreSetAttachmentRotation",
    "ChoreSetAttachmentQuaternion", "ChoreSetAttachmentPreserveWorldPos", "ChoreSetAttachmentLeaveAttached",
    "ChoreAddAttachmentKey", "ChoreResourceRemoveAnimatedValue", "ChoreAgentEnableRandomSFX",
    "ChoreForceLookAtConstraint", "ChoreGetResetNavCamsOnExit", "ChoreGetBackgroundFade", "ChoreGetBackgroundLoop",
    "ChoreGetEndPause", "ChoreGetBaseChore", "ChoreGetMasterCut", "ChoreGetCut", "ChoreGoToPauseAndKill",
};
// Input and input mapping.
constexpr const char* kLibrary14[] = {
    "InputGetInputCodeName", "IsJoystickXbox", "InputMapperIsActive", "InputMapperGetActiveMapperNames",
    "InputMapperActivate", "InputMapperDeactivate", "InputMapperDeactivateAll", "InputMapperAddHandler",
    "InputMapperRemoveHandler", "InputMapperClear", "InputMapperAddEvent", "InputMapperDeleteEvent",
    "InputMapperSetInput", "InputMapperSetEvent", "InputPlatformSupportsEvent", "InputMapperSetCallback",
    "InputMapperSetControllerOverride", "InputMapperQueueEvent", "InputPCIsVKeyPressed",
    "InputPCMouseButtonsAreSwapped", "InputEnableNunchuk", "InputSetVibration", "AppleControllerIsConnected",
    "AppleGameControllerSetConnectedCallback", "AppleGameControllerSetDisconnectedCallback", "InputHasJoystick",
    "InputSupportsJoystick", "InputHasKeyboard", "InputSupportsKeyboard", "InputHasTouch", "InputSupportsTouch",
    "InputHasMouse", "InputSupportsMouse",
};
// Mail.
constexpr const char* kLibrary15[] = {
    "MailInit", "MailBeginSession", "MailEndSession", "MailGetAllContactIDs", "MailGetContactName",
    "MailGetContactProps", "MailGetContactAddressType", "MailCreateEmail", "MailSetEmailSubject", "MailSetEmailText",
    "MailAddEmailRecipient", "MailAddEmailFileAttachment", "MailCanBeSent", "MailSendAllEmails",
    "MailCheckMailboxEmail", "MailGetNumMailboxEmails", "MailGetMailboxEmailIDs", "MailGetMailboxEmailSubject",
    "MailGetMailboxEmailText", "MailGetMailboxEmailNumAttachments", "MailSaveMailboxEmailAttachmentAs",
    "MailDeleteMailboxEmail",
};
// Engine, timing and miscellany.
constexpr const char* kLibrary16[] = {
    "MirelSendTracking", "LuaSetTrace", "LuaNotTrace", "DbgSetAssertLevel", "DbgSetFakeSlowIOFactors",
    "GetProjectName", "GetPreferences", "gic", "IsSafeMode", "ToolModeSet", "GetHeapSizeMB", "GetHeapAllocated",
    "GetVramAllocated", "ToolModeGet", "IsToolBuild", "IsToolBuildRaw", "IsRunningFromCommandLine", "IsEnginePC",
    "IsEngineWin10", "IsEngineWii", "IsEngineXbox360", "IsEngineXBOne", "IsEnginePS3", "IsEngineMac",
    "IsEngineIPhone", "IsEngineAndroid", "IsEngineAndroidTV", "IsEngineVita", "IsEnginePS4", "IsEngineWiiU",
    "IsShipping", "IsRunningFromMaya", "IsRunningSteam", "IsRunningGog", "ResetSourceSafe", "SetSourceSafeNoToAll",
    "GetTimeScale", "SetTimeScale", "DbgSetFixedTimeStep", "DbgSetMinFrameTime", "EnableControllerTimeCheats",
    "GarbageCollect", "ConsoleSetVerbosity", "Color", "RandomSeed", "RandomInt", "RandomFloat", "DeveloperKeyPressed",
    "ValidateK3Object", "WalkAnimatorUseCurrentPriorities", "WalkAnimatorUsePrioritiesVer2", "GetInstallPath",
    "RegistryKeyExists", "RegistryGetValue", "RegistrySetValue", "NoteAddCategory", "GameGetName", "GameSetName",
    "GameSetPermitsManualSaves", "GetTextFileContents", "ScriptManagerGetCurrentScriptName",
    "ScriptManagerSetCurrentScriptName", "GetFrameNumber", "GetFrameTime", "GetAverageFrameTime", "GetTotalTime",
    "LoadScript", "LuaSTFU", "Print", "GameMode", "EditorMode", "FullScreen", "IsFullScreen", "EngineQuit", "Execute",
    "DoString", "ScriptEnumSetValues", "PerfReset", "PerfElapsed", "PerfElapsedAndReset", "GetUserSystemLanguage",
    "ActivateSystemHUD", "CanActivateSystemHUD", "SystemHUDSetBGTexture", "SuspendSystemExits", "GetNeedResetEngine",
    "ResetEngine", "ResetSystemHardware", "GetResetCode", "SetResetUserBit", "GetResetUserBit", "GetSubProjectExists",
    "SetSubProject", "ScreenBurnInProtectionEnable", "SystemInterruptionEnable", "SetSystemInterruptionDelayTime",
    "SetSystemInterruptionDelayTimeToDefault", "PointerEnable", "GetDateTimeWii", "SymbolToString", "StringToSymbol",
    "Base64ToSymbol", "CRCToSymbol", "SymbolToCRC", "SetDoPostUpdateScriptCall", "ProjectSetID", "MouseClick",
    "UpdateUsagePrefs", "AgentSetWalkAnimatorPrevPos", "AgentGetWalkAnimatorIdleController",
    "AgentGetWalkAnimatorForwardController", "IsEditorMode", "RegionGetGeo", "RegionGetLocale",
    "AgentGetForwardAnimVelocity", "TypeName", "SendQueuedTaskNotifications", "IsScriptObject",
    "AgentGetLookAtPosition", "DeviceToViewport", "ViewportToDevice", "ScreenToViewport", "ViewportToScreen",
    "GetViewportDimensions", "GetDeviceDimensions", "GetDevicePhysicalSize", "RegisterShutdownCallback",
    "RegisterSuspendCallback", "GetExecutable", "DoLoad", "CogwellHashString", "Hex64ToDec", "QuibFunc", "QuibFunc2",
    "QuibFunc3", "GetSynchFSLocation", "MemoryReclaimHeap", "MemoryReclaimVram", "MemorySetIncrementalParams",
    "MemorySetReclaimParams", "DbgTracePropChanges", "ToolComm_Connect", "GameComm_Send",
    "GameEngine_AddBuildVersionInfo", "GameEngine_GetBuildVersionInfo",
};
// Playback controllers.
constexpr const char* kLibrary17[] = {
    "ControllerPlay", "ControllerPause", "ControllerStop", "ControllerWait", "ControllerFadeIn", "ControllerFadeOut",
    "ControllerFadeTo", "ControllerSetTimeScale", "ControllerKill", "ControllerGetLength", "ControllerSetLength",
    "ControllerIsPlaying", "ControllerIsPaused", "ControllerSetVolume", "ControllerSetSoundVolume",
    "ControllerSetLooping", "ControllerSetMirrored", "ControllerSetEndPause", "ControllerGetTime",
    "ControllerSetTime", "ControllerSetTimePercent", "ControllerGetContribution", "ControllerSetContribution",
    "ControllerDisableTimeSync", "ControllerSetVoice", "ControllerSetMusic", "ControllerSetAmbient",
    "ControllerSetLanguage", "ControllerSetName", "ControllerFind", "ControllerDrift", "ControllerSetPriority",
    "ControllerGetPriority", "ControllerSetScene", "ControllerGetChore", "ControllerGetParent",
};
// Resources.
constexpr const char* kLibrary19[] = {
    "Create", "ResourceExists", "Load", "LoadAsync", "LoadAsyncAndWait", "WaitForResource", "_LoadAsync",
    "LoadWithEncryptionKey", "PreLoad", "PreloadAsync", "ResourceIsLoaded", "UnloadAll", "Unload",
    "ResourceSetNonPurgable", "Revert", "ResourceCopy", "ResourceDelete", "Save", "LoadFromJSONAndSaveAsResource",
    "SaveAsJSON", "SavePrefs", "ResourceSetLoadingCall", "ResourceGetLoadingCall",
    "ResourceResolveAddressToConcreteLocationID", "ResourceAddressGetResourceName", "ResourceResolveURLToConcrete",
    "ResourceGetURLAsLocal", "ResourceGetURL", "ResourcePrintLocations", "ResourceGetName", "ResourceSaveManifest",
    "ResourceLoadManifest", "ResourceGetNames", "ResourceGetSymbols", "ResourceLocationGetNames",
    "ResourceLocationGetSymbols", "ResourceOpenUser", "ResourceAdvancePreloadBatch",
};
// Resource sets.
constexpr const char* kLibrary20[] = {
    "RegisterResourceDescriptionWithEngine", "ResourceInitializeLegacySubproject", "ResourceInitializeSubprojects",
    "ResourceInitializeWritebackCache", "ResourceSetCreate", "ResourceSetChangePriority", "ResourceSetMapLocation",
    "ResourceSetExists", "ResourceSetEnabled", "ResourceSetIsBootable", "ResourceSetIsDynamic", "ResourceSetIsSticky",
    "ResourceSetEnable", "ResourceSetDisable", "ResourceSetResourceExists", "ResourceSetResourceGetURL",
    "ResourceSetResourceGetLocationID", "ResourceSetGetAll", "ResourceSetDefaultLocation",
};
// Resource locations and archives.
constexpr const char* kLibrary21[] = {
    "ResourceCreateConcreteDirectoryLocation", "ResourceCreateConcreteArchiveLocation", "ResourceAchiveFind",
    "ResourceArchiveIsActive", "ResourceArchiveWaitForCaching", "ResourceArchiveSetCacheMode",
    "ResourceCreateLogicalLocation", "ResourceExistsLogicalLocation", "ResourceLocationInjectIntoResourceSystem",
};
// Shaders and light groups.
constexpr const char* kLibrary24[] = {
    "LightAddGroup", "LightRemoveGroup", "ShaderSetLightGroup", "ShaderSetMoveU", "ShaderSetMoveV", "ShaderSetScaleU",
    "ShaderSetScaleV", "ShaderSetRotate", "ShaderHideTexture", "ShaderSwapTexture", "ShaderOverrideTexture",
    "ShaderOverrideLightMapTextures", "ShaderOverrideLightMapTexturesInScene", "ShaderOverrideLightMapTexture",
    "ShaderSetAlphaBuffer", "ShaderGetAverageAlphaBuffer", "ShaderAdjustAlphaBuffer", "ShaderSetRenderScale",
    "ShaderSetToonOutlineColor", "ShaderOverrideAllToonOutlineColors", "ShaderRestoreAllToonOutlineColorsFromTable",
    "ShaderOverrideAllTextures", "ShaderRestoreAllTextures", "ShaderRestoreAllTexturesFromTable", "DbgListShaders",
};
// Languages.
constexpr const char* kLibrary25[] = {
    "PhonemeTableAddAnimation", "LanguageSetDatabase", "LanguageGetDatabase", "LanguageGetCurLanguage",
    "LanguageDatabaseAdd", "LanguageGetResource", "LanguageGetRecordLipSyncIgnoreText", "LanguageGetTextFromID",
    "LanguageGetTextFromFile", "LanguageGetPrefixFromFile", "LanguageGetIDFromFile", "LanguageSetAnimationFile",
    "LangAdvanceCurrentLine", "LangGetCurLanguage", "LangSetCurLanguage", "LangGetPrefixFromID", "LangGetTextFromID",
};
// Text.
constexpr const char* kLibrary26[] = {
    "TextRenderEmptyChars", "TextGet", "TextSet", "TextEnableBackground", "TextGetBackgroundColor",
    "TextSetBackgroundColor", "TextSetColor", "TextSetFont", "TextSetKerning", "TextGetMinWidth", "TextSetMinWidth",
    "TextSetScale", "TextSetWidth", "TextSetHorizAlign", "TextSetVertAlign", "TextGetNumPages", "TextGetCurPage",
    "TextGetPageStart", "TextGetPageEnd", "TextSetCurPage", "TextAdvancePage", "TextGetHeight", "TextGetWidth",
    "TextSetPlaybackController", "TextCreatePlaybackController", "TextGetLines", "TextGetNumLines",
    "TextGetLineHeight", "TextRefreshRenderedText", "TextGetExtents",
};
// Script threads.
constexpr const char* kLibrary27[] = {
    "ThreadStart", "GetNumExecutingThreads", "GetCurrentThread", "Yield", "WaitForCallbacks", "WaitForNextFrame",
    "Sleep", "ThreadSleep", "ThreadWake", "ThreadSleepAll", "ThreadWakeAll", "ThreadKill", "ThreadIsRunning",
    "ThreadIsSleeping", "ThreadAllowSleep",
};
// Rendering.
constexpr const char* kLibrary29[] = {
    "Render", "RenderReset", "RenderSetMultithreadEnable", "RenderSetRebootTexture", "RenderFullscreenTexture",
    "RenderEnable", "RenderDelay", "RenderIsRendering", "RenderLightmaps", "RenderGetQualityLevel",
    "RenderSetQualityLevel", "ScreenShot", "RenderSetScreenSize", "TestResolution", "RenderGetDisplayResolutions",
    "RenderGetQualityLevels", "RenderGetCurQualityLevel", "RenderUseLightsRadiusForDistances",
    "RenderSetCurQualityLevel", "RenderSetFeatureEnabled", "RenderGetFeatureEnabled", "RenderSetScale",
    "RenderSetScaleForResolution", "RenderSetIphoneEmulation", "ResetShaderEmulation", "RenderSetAgentSelectableAE",
    "RenderSetSelectDimAmountAE", "RenderForce_16_by_9_AspectRatio", "RenderGetScreenResolution",
    "RenderGetDeviceResolution", "RenderGetAspectRatio", "RenderSetAspectRatio", "RenderSetFXToonRenderingQuality",
    "RenderSetFXShadowsRenderingQuality", "RenderAfterEffectsOnOff", "RenderSetGamma", "RenderGetGamma",
    "RenderPreloadShader", "RenderTargetDebugDump", "RenderSetTextureQuality",
    "RenderSetEffectPreloadRecordingEnabled", "RenderSetEffectPreloadAutoRecordingEnabled",
    "RenderBeginEffectPreloadRecording", "RenderEndEffectPreloadRecording", "RenderEffectPreloadPackage",
};
// Subtitles.
constexpr const char* kLibrary30[] = {
    "SubtitleSetBeginSequenceCallback", "SubtitleSetEndSequenceCallback", "SubtitleSetCreateCallback",
    "SubtitleSetDestroyCallback", "SubtitleGetPrefix", "SubtitleGetTextComments", "SubtitleGetLangResID",
    "SubtitleGetText", "SubtitleBindDisplayAgent", "SubtitleUnbindDisplayAgent", "SubtitleGetDlgInstanceID",
    "SubtitleAdvanceToEnd", "AdvanceActiveSubtitles", "SubtitleGetContribution", "SubtitleGetController",
    "SubtitleGetLength", "SubtitleGetAgentName",
};
// Debugging.
constexpr const char* kLibrary37[] = {
    "Trace", "BreakIntoDebugger", "ValidateMemory", "TrackK3Object", "DebugPrintLuaMemoryStats", "DisableStats",
};
// SQL connection.
constexpr const char* kLibrary38[] = {
    "SQLConnect", "SQLDisconnect", "SQLSetProjectName", "SQLSetLanguage",
};
// Installation.
constexpr const char* kLibrary40[] = {
    "InstallGetPath", "InstallGetLanguage", "InstallGetManual", "InstallGetReadme", "InstallGetUninstaller",
};
// Engine callbacks.
constexpr const char* kLibrary41[] = {
    "EngineAddOnAgentSetupCallback", "EngineRemoveOnAgentSetupCallback", "EngineGetFrameNumber", "EngineFlushCache",
};
// Platform.
constexpr const char* kLibrary43[] = {
    "PlatformGlobalData_Set", "pgds", "StartExternalPlatforms", "IsPasswordBoxSupported", "ShowPasswordBox",
    "IsPasswordBoxFinished", "GetPasswordBoxResults", "ShowGenericTextBox", "IsGenericTextBoxFinished",
    "GetGenericTextBoxResults", "PlatformResetStatsAndAchievements", "PlatformGlobalData_Get", "pgdg",
    "PlatformSetUserContext", "PlatformUnlockAchievement", "PlatformPlayerSessionStart", "PlatformPlayerSessionEnd",
    "PlatformPlayerSessionPause", "PlatformPlayerSessionResume", "PlatformReportProgress",
    "PlatformReportEpisodesCompleted", "PlatformReportIncrementChoiceMade", "PlatformReportIncrementTimesDied",
    "PlatformGetStat", "PlatformSetStat", "PlatformGetAchievements", "PlatformOpenAccountPickerUI",
    "PlatformOpenHelpUI", "PlatformOpenAchievementUI", "PlatformOpenAchivementUI", "PlatformOpenStore",
    "IsRunningFromPack", "PlatformRequestSignIn", "PlatformIsUserSpaceAvailable", "PlatformOpenURL",
    "PlatformIsAgeRestricted", "PlatformIsUserSignedIn", "PlatformIsConnectedToInternet",
    "PlatformIsTitleUpdateRequired", "PlatformIsSystemUpdateRequired", "PlatformGetMachineID", "PlatformGetRegion",
    "PlatformGetUserID", "PlatformGetUserName", "PlatformGetOsString", "PlatformGetDeviceType",
    "PlatformGetDeviceModel", "PlatformGetDeviceName", "PlatformUpdateActivityIndicator",
    "PlatformShowActivityIndicator", "PlatformHideActivityIndicator", "PlatformEnableExternalScreenCutoff",
    "PlatformSetExternalScreenCutoff", "PlatformRegisterNotification", "PlatformShowKeyboard", "PlatformHideKeyboard",
    "PlatformCanOpenURL", "PlatformGetLaunchURL", "PlatformRatingSetStrings", "PlatformRatingSetParameters",
    "PlatformRatingEventNotify", "PlatformUpdateNotification", "PlatformGetStatsByRank", "PlatformGetStatsByXUID",
    "PlatformGetStatsByXUIDList", "PlatformUpdateStats", "PlatformFlushStats", "ShowGamerCardUI",
    "PlatformGetFriends", "PlatformGetTextureFormat", "PlatformMountExternalUserSpace",
    "PlatformRequestExternalUserResource", "PlatformGetFreeDiskSpace", "PlatformIsDiscBootGame",
    "PlatformGetGPUQuality", "PlatformGetGPUMemory", "DbgPlatformForceGPUQuality", "PlatformGetIOSDeviceType",
    "PlatformXBOneEnableKinect", "PlatformSonyShowStoreIcon", "PlatformGetShowNetworkDisconnectMessage",
    "PlatformSetShowNetworkDisconnectMessage", "PlatformStartVideoRecording", "PlatformVideoRecordingReady",
    "PlatformSupportsHLSVideo", "IOSGetCountryCode",
};
// Localization.
constexpr const char* kLibrary44[] = {
    "LocalizationGetAllInstalledLanguages", "LocalizationGetDisplayText", "LocalizationGetAll",
    "LocalizationGetEnabled", "LocalizationSetEnabled", "LocalizationClearAll",
};
// Save and load.
constexpr const char* kLibrary45[] = {
    "SaveGame", "IsSaving", "SetupSaveIndicatorFlipBook", "SetupSaveIndicatorSpinner", "SetSaveIndicatorColors",
    "SetupSaveIndicatorDisplay", "DbgListSaveData", "SaveGameToBundle", "SaveGameIncremental", "LoadGame",
    "ResetGame", "NewGame", "SaveLoadClearRuntimeProperties", "SaveLoadGetRuntimeProperties", "SaveLoadPreSave",
    "SaveLoadPostSave", "SetSaveFinishedCallback", "CacheSaveGameImage", "GetSaveGameImage",
    "SaveLoadSetSaveDisplayName", "SaveLoadGetSystemWriteOpUnderwayMessage", "SaveLoadRemoveUserFiles",
    "SaveLoadHasAvailableSpace", "SaveLoadCreateBanner",
};
// Bundles.
constexpr const char* kLibrary46[] = {
    "BundleCreateResource", "BundleRemoveResource", "BundleGetResource", "BundleGetResources",
};
// Strings and symbols.
constexpr const char* kLibrary49[] = {
    "StringPath", "StringFilename", "SymbolStringCompare", "SymbolCompare", "UTF8Length", "UTF8Truncate",
};
// Files.
constexpr const char* kLibrary50[] = {
    "FileFindFirst", "FileFindNext", "FileExists", "FileExistsGlobal", "FileDelete", "FileIsLastErrorCorruptSaveFile",
    "FileClearLastErrorCorruptSaveFile", "FileGetFileName", "FileSetExtention", "FileSetExtension",
    "FileGetExtension", "FileStripExtention", "FileStripExtension", "FileCopy", "FileMakeWriteable",
    "FileMakeReadOnly", "FileSetCWD", "FileGetHomeDirectory",
};
// Web API credentials and cloud.
constexpr const char* kLibrary52[] = {
    "NetworkAPILoadCredentials", "NetworkAPIAddCredential", "NetworkAPIUploadCredentials",
    "NetworkAPIWriteCredentials", "NetworkAPIGetCredentialList", "NetworkAPIGetCredential",
    "NetworkAPIClearCredential", "NetworkAPISetCustomerCohort", "NetworkAPIGetKVGAccountURLToken",
    "NetworkAPICloudSyncUserData", "NetworkAPICloudSyncResolveLocationConflict", "NetworkAPICloudGetPatchPath",
    "NetworkAPICloudCancelAll", "NetworkAPICloudCheckLocalSize", "NetworkCloudErase", "NetworkAPICloudSyncContent",
    "NetworkAPICloudMountContent", "NetworkAPICloudMountAllContent", "NetworkResourceUploadJSON",
};
// Meta-described objects.
constexpr const char* kLibrary53[] = {
    "MetaDescribedObjectGetMember", "MetaDescribedObjectSetMember",
};
// Overlays.
constexpr const char* kLibrary54[] = {
    "OverlayBump", "OverlayBumpOnHitch", "OverlayShow", "OverlayShowLoadingScreen", "OverlayIsLoadingScreenShowing",
    "OverlayIsShowing",
};
// Profiler.
constexpr const char* kLibrary55[] = {
    "ProfilerToggleDisplay", "ProfilerTogglePause",
};
// Facebook.
constexpr const char* kLibrary56[] = {
    "FacebookEnabled", "FacebookSetAppId", "FacebookSetPermissions", "FacebookRequestAccessToken",
    "FacebookGetAccessToken",
};
// Synchronised file system.
constexpr const char* kLibrary57[] = {
    "SyncFsLoad", "SyncFsCancel", "SyncFsSize", "SyncFsAsync", "SyncFsRefreshAsync", "SyncFsErase",
};
// HTTP and documents.
constexpr const char* kLibrary58[] = {
    "HttpGetLastError", "HttpGetAsync", "HttpPostAsync", "HttpDeleteAsync", "HttpGetAndWait", "HttpPostAndWait",
    "HttpDeleteAndWait", "HttpParseJson", "HttpToJson", "UploadCachedObjectToServer", "UploadPendingObjectsToServer",
    "SerializeDownloadedObject", "SaveDownloadedDocumentAsPropertySet", "DownloadDocumentRetrieve",
    "DownloadDocumentsFromServer", "GetKelvaneApplicationID", "HttpSignedGetAsync", "HttpSignedPostAsync",
    "HttpSignedGetAndWait", "HttpSignedPostAndWait",
};
// Audience voting.
constexpr const char* kLibrary59[] = {
    "KelNetConnect", "KelNetIsConnected", "KelNetDisconnect", "KelNetIsVoting", "KelNetGetWebClientList",
    "KelNetGetWebClientVotingResults", "KelNetPostBallot", "KelNetEndVotingSession", "KelNetSetPauseState",
    "KelNetPostEpisode", "KelNetInEpisode",
};
// Console platform services.
constexpr const char* kLibrary60[] = {
    "StartPlayingGame", "StopPlayingGame", "SetMessagesWhileLoading", "IsStorageSelected", "IsUserSignedIn",
    "IsUserOnline", "GetConnectionStatus", "SetContentName", "SetContentSize", "GetCurrentUserXUID",
    "StorageDeviceErrorOnRemoval", "IsSaveGameCorrupt", "IsSystemUIShowing", "GetPrefsLoaded",
    "ShowStorageDeviceSelectionUI", "ShowAchievementsUI", "ShowMarketplaceUI", "ShowSignInUI", "GameRelaunched",
    "SetRichPresenceGameState", "SetNotifyPositionUI", "WriteAchievement", "WriteGamerPicture", "InputEnableJoystick",
    "InputIsJoystickEnabled", "InputSetJoystickDeadzone", "InputSetCursorLimits", "UpdateStatsAndWait", "GetStats",
    "GetStatsMeta", "UpdateStatInt64", "UpdateAchievementsAndWait", "GetAchievements", "UpdateProfileAndWait",
    "GetProfile", "UpdateFriendsAndWait", "GetFriends", "ShowSystemMessageUI",
};

constexpr ScriptLibraryNames kLibraries[] = {
    {4, nullptr, "animations", kLibrary4},
    {5, nullptr, "audio and voice", kLibrary5},
    {6, nullptr, "event logs", kLibrary6},
    {7, nullptr, "sounds", kLibrary7},
    {8, nullptr, "sound system", kLibrary8},
    {9, nullptr, "sound events and banks", kLibrary9},
    {11, nullptr, "chores", kLibrary11},
    {14, nullptr, "input and input mapping", kLibrary14},
    {15, nullptr, "mail", kLibrary15},
    {16, nullptr, "engine, timing and miscellany", kLibrary16},
    {17, nullptr, "playback controllers", kLibrary17},
    {19, nullptr, "resources", kLibrary19},
    {20, nullptr, "resource sets", kLibrary20},
    {21, nullptr, "resource locations and archives", kLibrary21},
    {24, nullptr, "shaders and light groups", kLibrary24},
    {25, nullptr, "languages", kLibrary25},
    {26, nullptr, "text", kLibrary26},
    {27, nullptr, "script threads", kLibrary27},
    {29, nullptr, "rendering", kLibrary29},
    {30, nullptr, "subtitles", kLibrary30},
    {37, nullptr, "debugging", kLibrary37},
    {38, nullptr, "SQL connection", kLibrary38},
    {40, nullptr, "installation", kLibrary40},
    {41, nullptr, "engine callbacks", kLibrary41},
    {43, nullptr, "platform", kLibrary43},
    {44, nullptr, "localization", kLibrary44},
    {45, nullptr, "save and load", kLibrary45},
    {46, nullptr, "bundles", kLibrary46},
    {49, nullptr, "strings and symbols", kLibrary49},
    {50, nullptr, "files", kLibrary50},
    {52, nullptr, "web API credentials and cloud", kLibrary52},
    {53, nullptr, "meta-described objects", kLibrary53},
    {54, nullptr, "overlays", kLibrary54},
    {55, nullptr, "profiler", kLibrary55},
    {56, nullptr, "Facebook", kLibrary56},
    {57, nullptr, "synchronised file system", kLibrary57},
    {58, nullptr, "HTTP and documents", kLibrary58},
    {59, nullptr, "audience voting", kLibrary59},
    {60, nullptr, "console platform services", kLibrary60},
};

}  // namespace

std::span<const ScriptLibraryNames> ScriptNames::GetSystemLibraries() {
    return kLibraries;
}
