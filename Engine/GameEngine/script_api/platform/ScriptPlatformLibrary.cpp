#include "script_api/platform/ScriptPlatformLibrary.h"

#include "script_api/platform/ScriptPlatformArguments.h"
#include "script_api/platform/ScriptPlatformDeviceFunctions.h"
#include "script_api/platform/ScriptPlatformStoreFunctions.h"

/// What the game asks of the machine, the player's account and the store the game came from.
/// This system answers the machine, region, device and network questions, opens web pages and
/// keeps the maker's global data; achievements, statistics and presence go to the store client
/// when the game runs under one, and do nothing otherwise. The many functions that serve consoles
/// and phones give fixed answers and do nothing. Start with `PlatformGlobalData_Set`,
/// `PlatformGlobalData_Get`, `PlatformUnlockAchievement`, `PlatformSetStat` and `PlatformOpenURL`.
KV_SCRIPT_LIBRARY(gScriptLibrary_Platform, nullptr);

// In the order of the library's name table. Functions that serve other platforms answer here
// as an empty service would.
/// PlatformGlobalData_Set(section: string, name: string, value: string|number) -> bool
/// Stores `value` as text under `section` and `name` in the maker's registry store (the file
/// "<config home>/Kelvane Games/registry", shared by the maker's games and kept apart from save
/// games); true when written. Names compare without regard to case; a value keeps at most 263
/// characters.
/// Bad: a value that is neither a string nor a number writes nothing and gives false; a section
/// or name that is neither is read as ""; a store file that cannot be written prints
/// "Playhost: <problem>" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGlobalData_Set", ScriptPlatformStoreFunctions::PlatformGlobalData_Set);
/// pgds(section: string, name: string, value: string|number) -> bool
/// The short name of `PlatformGlobalData_Set`: does the same (a function of its own).
/// Bad: as `PlatformGlobalData_Set`: a value that is neither a string nor a number writes nothing
/// and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "pgds", ScriptPlatformStoreFunctions::PlatformGlobalData_Set);
/// StartExternalPlatforms() -> nothing
/// Asks for the store clients the game can run under; they connect during the next frames, after
/// which achievements and statistics reach them. Does nothing while an engine restart is pending.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "StartExternalPlatforms", ScriptPlatformStoreFunctions::StartExternalPlatforms);
/// IsPasswordBoxSupported() -> bool
/// Always true: the engine has its own password box (see `ShowPasswordBox`).
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "IsPasswordBoxSupported", ScriptPlatformStoreFunctions::IsPasswordBoxSupported);
/// ShowPasswordBox(email: string, message: string, [confirm: bool = false]) -> nothing
/// Asks for the password box: it opens over the game after the next rendered frame, with
/// `email` filled in, `message` as its prompt and, when `confirm` is true, a second password
/// field. The game keeps running; the box takes the keyboard and the mouse buttons over it
/// (the player can click into its fields and on OK or Cancel). Poll `IsPasswordBoxFinished`,
/// then read `GetPasswordBoxResults`. A second request before the box opens replaces the first.
/// Bad: an email or message that is neither a string nor a number is read as ""; `confirm` is
/// read by Lua's truth test (0 counts as true).
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "ShowPasswordBox", ScriptPlatformStoreFunctions::ShowPasswordBox);
/// IsPasswordBoxFinished() -> bool
/// False while a requested password box waits to open or is open; true once it is closed, and
/// also when none was ever asked for.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "IsPasswordBoxFinished", ScriptPlatformStoreFunctions::IsPasswordBoxFinished);
/// GetPasswordBoxResults() -> string|nil, string|nil, string|nil
/// The e-mail, password and confirmation the player gave when the last password box was
/// confirmed (the confirmation is "" without a confirmation field). Three nils while the box is
/// open, after it was cancelled, or when none was shown. The same answers come back on every
/// call until the next password box is confirmed.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "GetPasswordBoxResults", ScriptPlatformStoreFunctions::GetPasswordBoxResults);
/// ShowGenericTextBox(text: string, message: string, ...) -> nothing
/// Asks for the one-line text box: it opens over the game after the next rendered frame, with
/// `text` filled in and `message` as its prompt; the game keeps running and the box takes the
/// keyboard and the mouse buttons over it. Poll `IsGenericTextBoxFinished`, then read `GetGenericTextBoxResults`. Further
/// arguments are ignored; a second request before the box opens replaces the first.
/// Bad: a text or message that is neither a string nor a number is read as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "ShowGenericTextBox", ScriptPlatformStoreFunctions::ShowGenericTextBox);
/// IsGenericTextBoxFinished() -> bool
/// False while a requested text box waits to open or is open; true once it is closed, and also
/// when none was ever asked for.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "IsGenericTextBoxFinished", ScriptPlatformStoreFunctions::IsGenericTextBoxFinished);
/// GetGenericTextBoxResults() -> string|nil
/// The text of the last text box the player confirmed. Nil while a box waits or is open, when
/// the last box was cancelled, and before any box was confirmed.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "GetGenericTextBoxResults", ScriptPlatformStoreFunctions::GetGenericTextBoxResults);
/// PlatformResetStatsAndAchievements([achievementsToo: bool = false]) -> nothing
/// Resets the player's statistics in every running store client, and their achievements too when
/// `achievementsToo` is true. Does nothing without a store client.
/// Bad: `achievementsToo` is read by Lua's truth test (0 counts as true); missing is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformResetStatsAndAchievements", ScriptPlatformStoreFunctions::PlatformResetStatsAndAchievements);
/// PlatformGlobalData_Get(section: string, name: string) -> string
/// The text stored by `PlatformGlobalData_Set` under `section` and `name` (names compare without
/// regard to case); a number comes back as its text. "" when nothing is stored there.
/// Bad: a section or name that is neither a string nor a number is read as ""; a damaged store
/// file is moved aside, printed as "Playhost: <problem>", and reads as empty.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGlobalData_Get", ScriptPlatformStoreFunctions::PlatformGlobalData_Get);
/// pgdg(section: string, name: string) -> string
/// The short name of `PlatformGlobalData_Get`: does the same (a function of its own).
/// Bad: as `PlatformGlobalData_Get`: nothing stored gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "pgdg", ScriptPlatformStoreFunctions::PlatformGlobalData_Get);
/// PlatformSetUserContext(key: string, value: string) -> nothing
/// Sets the presence value `key` (what a store client shows friends about the player's game) in
/// every running store client. Does nothing without a store client.
/// Bad: a key or value that is neither a string nor a number is read as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSetUserContext", ScriptPlatformStoreFunctions::PlatformSetUserContext);
/// PlatformUnlockAchievement(name: string) -> nothing
/// Unlocks the achievement `name` in every running store client, after logging an "Achievement"
/// event to the event log. Without a store client only the event is logged.
/// Bad: a name that is neither a string nor a number is read as ""; an unknown name unlocks
/// nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformUnlockAchievement", ScriptPlatformStoreFunctions::PlatformUnlockAchievement);
/// PlatformPlayerSessionStart() -> nothing
/// Does nothing here; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformPlayerSessionStart", ScriptPlatformStoreFunctions::PlatformPlayerSessionStart);
/// PlatformPlayerSessionEnd() -> nothing
/// Does nothing here; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformPlayerSessionEnd", ScriptPlatformStoreFunctions::PlatformPlayerSessionEnd);
/// PlatformPlayerSessionPause() -> nothing
/// Does nothing here; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformPlayerSessionPause", ScriptPlatformStoreFunctions::PlatformPlayerSessionPause);
/// PlatformPlayerSessionResume() -> nothing
/// Does nothing here; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformPlayerSessionResume", ScriptPlatformStoreFunctions::PlatformPlayerSessionResume);
/// PlatformReportProgress(progress: number) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the argument is not checked; nothing happens whatever it is.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformReportProgress", ScriptPlatformStoreFunctions::PlatformReportProgress);
/// PlatformReportEpisodesCompleted(count: integer) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the argument is not checked; nothing happens whatever it is.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformReportEpisodesCompleted", ScriptPlatformStoreFunctions::PlatformReportEpisodesCompleted);
/// PlatformReportIncrementChoiceMade() -> nothing
/// Does nothing here; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformReportIncrementChoiceMade", ScriptPlatformStoreFunctions::PlatformReportIncrementChoiceMade);
/// PlatformReportIncrementTimesDied() -> nothing
/// Does nothing here; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformReportIncrementTimesDied", ScriptPlatformStoreFunctions::PlatformReportIncrementTimesDied);
/// PlatformGetStat(name: string, [type: string = "float"]) -> number|nil
/// The player's statistic `name` from the store client (the first one running), read as a whole
/// number when `type` is "int" and as a number when it is "float". Nil when no store client runs
/// or the client has no such statistic.
/// Bad: a type other than exactly "int" or "float" reports `PlatformGetStat: statistic type
/// '<type>' is neither "int" nor "float"` and is read as "float".
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetStat", ScriptPlatformStoreFunctions::PlatformGetStat);
/// PlatformSetStat(name: string, value: number|string, [type: string = "float"]) -> nothing
/// Sets the player's statistic `name` in every running store client. As "int", a number is
/// truncated toward zero and a string read as a whole number (decimal, "0x" hexadecimal, a
/// leading 0 octal); as "float", a string is read as a decimal number. Text that reads as no
/// number gives 0. Does nothing without a store client.
/// Bad: a value that is neither a number nor a string sets nothing, quietly; a type other than
/// exactly "int" or "float" reports `PlatformSetStat: statistic type '<type>' is neither "int"
/// nor "float"` and is read as "float".
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSetStat", ScriptPlatformStoreFunctions::PlatformSetStat);
/// PlatformGetAchievements([names: table]) -> table
/// The player's achievements, keyed by name, each a table {id = name, achieved = bool}. The
/// names of the array `names` are first made known to the store clients, so that they are
/// listed. Empty without a store client, or before the client has delivered the player's
/// statistics.
/// Bad: a `names` that is not a table is ignored; an element that is neither a string nor a
/// number is entered as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetAchievements", ScriptPlatformStoreFunctions::PlatformGetAchievements);
/// PlatformOpenAccountPickerUI() -> nothing
/// Does nothing here and returns at once; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenAccountPickerUI", ScriptPlatformDeviceFunctions::PlatformOpenAccountPickerUI);
/// PlatformOpenHelpUI() -> nothing
/// Does nothing here and returns at once; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenHelpUI", ScriptPlatformDeviceFunctions::PlatformOpenHelpUI);
/// PlatformOpenAchievementUI() -> nothing
/// Opens the store client's overlay on its achievements page when the game runs under a store
/// client that has one; does nothing otherwise. Returns at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenAchievementUI", ScriptPlatformStoreFunctions::PlatformOpenAchievementUI);
/// PlatformOpenAchivementUI() -> nothing
/// Does the same as `PlatformOpenAchievementUI`: opens the store client's achievements
/// overlay when there is one, else does nothing.
/// Spelling: "Achivement" lacks an "e"; the name is kept as games call it, beside the correctly
/// spelt `PlatformOpenAchievementUI`.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenAchivementUI", ScriptPlatformStoreFunctions::PlatformOpenAchievementUI);
/// PlatformOpenStore() -> nothing
/// Does nothing here; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenStore", ScriptPlatformDeviceFunctions::PlatformOpenStore);
/// IsRunningFromPack() -> bool
/// Always false here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "IsRunningFromPack", ScriptPlatformDeviceFunctions::IsRunningFromPack);
/// PlatformRequestSignIn(...) -> nothing
/// Does nothing here and returns at once; kept so that games that call it run (the player is
/// always signed in here).
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRequestSignIn", ScriptPlatformDeviceFunctions::PlatformRequestSignIn);
/// PlatformIsUserSpaceAvailable() -> bool
/// Always true here: the user's folder for save games is always there.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsUserSpaceAvailable", ScriptPlatformDeviceFunctions::PlatformIsUserSpaceAvailable);
/// PlatformOpenURL(url: string) -> nothing
/// Opens the web page `url` in the store client's overlay when one offers it, else in the
/// desktop's browser; does not wait for it. Only "http://" and "https://" addresses with a host
/// and no spaces are opened. The request is logged to the event log ("Platform Open URL", with
/// the game time) whether or not the page opens.
/// Bad: any other address prints "Playhost: refused to open '<url>': only http: and https:
/// addresses are opened" and opens nothing; when the browser cannot be started it prints
/// "Playhost: could not start xdg-open for '<url>'".
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformOpenURL", ScriptPlatformDeviceFunctions::PlatformOpenURL);
/// PlatformIsAgeRestricted() -> bool
/// Always false here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsAgeRestricted", ScriptPlatformDeviceFunctions::PlatformIsAgeRestricted);
/// PlatformIsUserSignedIn() -> bool
/// Always true here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsUserSignedIn", ScriptPlatformDeviceFunctions::PlatformIsUserSignedIn);
/// PlatformIsConnectedToInternet() -> bool
/// Whether the host named by "Network Check Host" in platform.prop resolves to an address; false
/// when that property is empty. The game waits while the name is looked up, for as long as the
/// system's resolver takes.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsConnectedToInternet", ScriptPlatformDeviceFunctions::PlatformIsConnectedToInternet);
/// PlatformIsTitleUpdateRequired() -> bool
/// Always false here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsTitleUpdateRequired", ScriptPlatformDeviceFunctions::PlatformIsUpdateRequired);
/// PlatformIsSystemUpdateRequired() -> bool
/// Always false here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsSystemUpdateRequired", ScriptPlatformDeviceFunctions::PlatformIsUpdateRequired);
/// PlatformGetMachineID() -> string
/// This machine's identity: a 64-bit checksum, as decimal text, over the board and product
/// serial numbers, the system's machine id and the root volume's serial, where each can be read.
/// The same on every run on this machine; "0" when none could be read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetMachineID", ScriptPlatformDeviceFunctions::PlatformGetMachineID);
/// PlatformGetRegion() -> string
/// "NA" when the territory of the user's locale is Canada, Mexico or the United States, else
/// "OTHER".
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetRegion", ScriptPlatformDeviceFunctions::PlatformGetRegion);
/// PlatformGetUserID() -> string
/// The store user id as decimal text while a store client runs (Steam before GOG Galaxy; see
/// `StartExternalPlatforms`); "" otherwise, as on an install without a store client.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetUserID", ScriptPlatformDeviceFunctions::PlatformGetUserID);
/// PlatformGetUserName() -> string
/// Always "" here: there is no platform account.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetUserName", ScriptPlatformArguments::AnswerEmptyText);
/// PlatformGetOsString() -> string
/// The system's description, "<distribution> (<kernel>), 64-bit" (at most 255 characters); ""
/// when the system describes itself in no way.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetOsString", ScriptPlatformDeviceFunctions::PlatformGetOsString);
/// PlatformGetDeviceType() -> string
/// Always "PC" here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetDeviceType", ScriptPlatformDeviceFunctions::PlatformGetDeviceType);
/// PlatformGetDeviceModel() -> string
/// Always "PC" here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetDeviceModel", ScriptPlatformDeviceFunctions::PlatformGetDeviceModel);
/// PlatformGetDeviceName() -> string
/// The machine's host name; "" when the system gives none.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetDeviceName", ScriptPlatformDeviceFunctions::PlatformGetDeviceName);
/// PlatformUpdateActivityIndicator(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformUpdateActivityIndicator", ScriptPlatformArguments::AnswerNothing);
/// PlatformShowActivityIndicator(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformShowActivityIndicator", ScriptPlatformArguments::AnswerNothing);
/// PlatformHideActivityIndicator(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformHideActivityIndicator", ScriptPlatformArguments::AnswerNothing);
/// PlatformEnableExternalScreenCutoff(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformEnableExternalScreenCutoff", ScriptPlatformArguments::AnswerNothing);
/// PlatformSetExternalScreenCutoff(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSetExternalScreenCutoff", ScriptPlatformArguments::AnswerNothing);
/// PlatformRegisterNotification(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRegisterNotification", ScriptPlatformArguments::AnswerNothing);
/// PlatformShowKeyboard(...) -> nothing
/// Does nothing here (there is no on-screen keyboard); kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformShowKeyboard", ScriptPlatformArguments::AnswerNothing);
/// PlatformHideKeyboard(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformHideKeyboard", ScriptPlatformArguments::AnswerNothing);
/// PlatformCanOpenURL(...) -> bool
/// Always false here, although `PlatformOpenURL` does open web pages; kept so that games that
/// call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformCanOpenURL", ScriptPlatformArguments::AnswerFalse);
/// PlatformGetLaunchURL() -> string
/// Always "" here: the game is never started from an address.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetLaunchURL", ScriptPlatformArguments::AnswerEmptyText);
/// PlatformRatingSetStrings(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRatingSetStrings", ScriptPlatformArguments::AnswerNothing);
/// PlatformRatingSetParameters(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRatingSetParameters", ScriptPlatformArguments::AnswerNothing);
/// PlatformRatingEventNotify(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRatingEventNotify", ScriptPlatformArguments::AnswerNothing);
/// PlatformUpdateNotification(...) -> bool
/// Does nothing here and gives false; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformUpdateNotification", ScriptPlatformArguments::AnswerFalse);
/// PlatformGetStatsByRank(...) -> nil
/// Does nothing here and gives nil (there are no leaderboards); kept so that games that call it
/// run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetStatsByRank", ScriptPlatformArguments::AnswerNil);
/// PlatformGetStatsByXUID(...) -> nil
/// Does nothing here and gives nil (there are no leaderboards); kept so that games that call it
/// run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetStatsByXUID", ScriptPlatformArguments::AnswerNil);
/// PlatformGetStatsByXUIDList(...) -> nil
/// Does nothing here and gives nil (there are no leaderboards); kept so that games that call it
/// run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetStatsByXUIDList", ScriptPlatformArguments::AnswerNil);
/// PlatformUpdateStats(...) -> bool
/// Does nothing here and gives false; kept so that games that call it run (statistics go
/// through `PlatformSetStat`).
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformUpdateStats", ScriptPlatformArguments::AnswerFalse);
/// PlatformFlushStats(...) -> bool
/// Does nothing here and gives false; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformFlushStats", ScriptPlatformArguments::AnswerFalse);
/// ShowGamerCardUI(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "ShowGamerCardUI", ScriptPlatformArguments::AnswerNothing);
/// PlatformGetFriends(...) -> nothing
/// Does nothing here and returns no value at all (not even nil); kept so that games that call it
/// run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetFriends", ScriptPlatformArguments::AnswerNothing);
/// PlatformGetTextureFormat() -> string
/// Always "unknown" here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetTextureFormat", ScriptPlatformDeviceFunctions::PlatformGetUnknownText);
/// PlatformMountExternalUserSpace(location: string, options: table, callback: function) -> ..., bool
/// Makes the resource location `location` over the folder "<documents>/Kelvane Games/<folder>/"
/// (created when missing; documents is $XDG_DOCUMENTS_DIR, else ~/Documents), where <folder> is
/// `options.directory_name`. On success `callback(true)` is called at once, and its results come
/// back followed by true; a location of that name that already exists is kept as it is.
/// Bad: a directory_name that is not one folder name reports "PlatformMountExternalUserSpace:
/// '<name>' is not a folder name"; that, an empty location name or a folder that cannot be made
/// give false alone, without calling the callback. A callback that is neither a function nor a
/// global function's name reports "PlatformMountExternalUserSpace: argument 3 is neither a
/// function nor a global function's name" and is not called; the folder is still mounted (true). An error in the callback reports "callback failed:
/// <message>" and its results are dropped.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformMountExternalUserSpace", ScriptPlatformDeviceFunctions::PlatformMountExternalUserSpace);
/// PlatformRequestExternalUserResource(location: string, name: string, callback: function) -> ..., bool
/// Calls `callback(true)` at once and gives its results followed by true; nothing is fetched, as
/// the files of a mounted folder (see `PlatformMountExternalUserSpace`) are there already.
/// Bad: a callback that is neither a function nor a global function's name reports
/// "PlatformRequestExternalUserResource: argument 3 is neither a function nor a global function's
/// name" and gives true alone. An error in the callback reports "callback failed: <message>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformRequestExternalUserResource", ScriptPlatformDeviceFunctions::PlatformRequestExternalUserResource);
/// PlatformGetFreeDiskSpace() -> number
/// Always 0 here: the free space is not measured.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetFreeDiskSpace", ScriptPlatformDeviceFunctions::PlatformGetFreeDiskSpace);
/// PlatformIsDiscBootGame() -> bool
/// Always false here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformIsDiscBootGame", ScriptPlatformDeviceFunctions::PlatformIsDiscBootGame);
/// PlatformGetGPUQuality() -> integer
/// The graphics adapter's quality tier, 0 (weakest) to 4, from the class the renderer puts it in;
/// 2 when the class is not known (before the renderer starts).
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetGPUQuality", ScriptPlatformDeviceFunctions::PlatformGetGPUQuality);
/// PlatformGetGPUMemory() -> number
/// The video memory budget of the resource cache, in megabytes; 0 before the renderer starts.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetGPUMemory", ScriptPlatformDeviceFunctions::PlatformGetGPUMemory);
/// DbgPlatformForceGPUQuality(...) -> nothing
/// Does nothing here: `PlatformGetGPUQuality` keeps its answer. Kept so that games that call it
/// run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "DbgPlatformForceGPUQuality", ScriptPlatformArguments::AnswerNothing);
/// PlatformGetIOSDeviceType() -> string
/// Always "unknown" here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetIOSDeviceType", ScriptPlatformDeviceFunctions::PlatformGetUnknownText);
/// PlatformXBOneEnableKinect(...) -> nothing
/// Does nothing here (a console's camera feature); kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformXBOneEnableKinect", ScriptPlatformArguments::AnswerNothing);
/// PlatformSonyShowStoreIcon(...) -> nothing
/// Does nothing here (a console's store feature); kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSonyShowStoreIcon", ScriptPlatformArguments::AnswerNothing);
/// PlatformGetShowNetworkDisconnectMessage() -> bool
/// The switch set by `PlatformSetShowNetworkDisconnectMessage`; false at start. The engine shows
/// no message of its own here: the switch is only kept for scripts.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformGetShowNetworkDisconnectMessage", ScriptPlatformDeviceFunctions::PlatformGetShowNetworkDisconnectMessage);
/// PlatformSetShowNetworkDisconnectMessage(show: bool) -> nothing
/// Sets the switch that `PlatformGetShowNetworkDisconnectMessage` reads back; nothing else reads
/// it here.
/// Bad: `show` is read by Lua's truth test (0 counts as true); missing is false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSetShowNetworkDisconnectMessage", ScriptPlatformDeviceFunctions::PlatformSetShowNetworkDisconnectMessage);
/// PlatformStartVideoRecording(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformStartVideoRecording", ScriptPlatformArguments::AnswerNothing);
/// PlatformVideoRecordingReady(...) -> bool
/// Always false here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformVideoRecordingReady", ScriptPlatformArguments::AnswerFalse);
/// PlatformSupportsHLSVideo(...) -> bool
/// Always true here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "PlatformSupportsHLSVideo", ScriptPlatformArguments::AnswerTrue);
/// IOSGetCountryCode(...) -> string
/// Always "US" here, whatever the user's locale (`PlatformGetRegion` reads the locale).
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Platform, "IOSGetCountryCode", ScriptPlatformDeviceFunctions::IOSGetCountryCode);
