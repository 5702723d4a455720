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

/// Engine, timing and miscellany: the engine's own state and the services that have no library of their own.
/// It covers the console (Print), time (GetFrameTime, GetTotalTime, SetTimeScale), quitting and restarting
/// (EngineQuit, ResetEngine), the preferences (GetPreferences), random numbers, symbols, the window and
/// viewport, and script files (DoLoad, LoadScript, DoString). Many functions answer as this platform does:
/// the queries of other platforms answer false, and the hooks of development tools and consoles do nothing.
/// Start with Print, GetPreferences and EngineQuit.
KV_SCRIPT_LIBRARY(gScriptLibrary_EngineApi, nullptr);
/// Debugging hooks of the development tools: tracing, breaking into a debugger, memory checks and statistics.
/// None of them does anything here; they are kept so that games that call them run.
KV_SCRIPT_LIBRARY(gScriptLibrary_Debugging, nullptr);
/// SQL connection: the development tools' link to a database. There is no database here: SQLConnect answers
/// false and the others do nothing; they are kept so that games that call them run.
KV_SCRIPT_LIBRARY(gScriptLibrary_SQL, nullptr);
/// Engine callbacks: functions the engine calls for the scripts, the frame count and the resource cache's
/// flush. EngineAddOnAgentSetupCallback adds a function that is called with every agent as it is set up; the
/// global OnSetupAgent of each script file that DoLoad runs is added the same way.
KV_SCRIPT_LIBRARY(gScriptLibrary_EngineCallbacks, nullptr);
/// Profiler display: the development tools' on-screen profiler. There is none here; both functions do
/// nothing and are kept so that games that call them run.
KV_SCRIPT_LIBRARY(gScriptLibrary_Profiler, nullptr);

// Engine, timing and miscellany: the complete library, which takes the place of the script
// runtime's own (Print, EngineQuit and the rest it needs before the bindings exist).
/// MirelSendTracking(product: string, [version: string], [unload: bool]) -> nothing
/// Does nothing here (no tracking library is loaded); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MirelSendTracking", ScriptRegistryFunctions::MirelSendTracking);
/// LuaSetTrace(...) -> nothing
/// Does nothing here (scripts are not traced); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "LuaSetTrace", ScriptDebugFunctions::DoNothing);
/// LuaNotTrace(...) -> nothing
/// Does nothing here (scripts are not traced); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "LuaNotTrace", ScriptDebugFunctions::DoNothing);
/// DbgSetAssertLevel(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DbgSetAssertLevel", ScriptDebugFunctions::DoNothing);
/// DbgSetFakeSlowIOFactors(...) -> nothing
/// Does nothing here (reading is never slowed on purpose); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DbgSetFakeSlowIOFactors", ScriptDebugFunctions::DoNothing);
/// GetProjectName() -> string
/// The project's name: the preference "Project Name" (the project's own settings included), else that of
/// "project_general.prop", else "" (empty). Read once it is found and kept for the rest of the run.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetProjectName", ScriptEngineStateFunctions::GetProjectName);
/// GetPreferences() -> propertyset|nil
/// The game's preferences: the property set "prefs.prop", the user's stored preferences read at start-up
/// together with the project's settings ("project.prop" and its "project_*.prop" parts). Its keys outlast the
/// game: SaveGame writes the set after a successful save and the engine writes it at every exit, while
/// LoadGame and NewGame leave it as it is. Nil before the preferences exist.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetPreferences", ScriptEngineStateFunctions::GetPreferences);
/// gic(first: string, [second: string], [third: string], [fourth: string]) -> number
/// The CRC-32 of the four texts joined, as a signed whole number; a missing text, or a value that is no
/// string or number, counts as empty. The answer passes through a script number, so only about its first 7
/// digits are exact.
/// Bad: none: values of other kinds count as empty texts.
/// Spelling: the name is in lower case, unlike the other functions; kept as games call it.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "gic", ScriptValueFunctions::Gic);
/// IsSafeMode() -> bool
/// Answers false: there is no safe mode here.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsSafeMode", ScriptDebugFunctions::ReturnFalse);
/// ToolModeSet(...) -> nothing
/// Does nothing here (there is no tool mode); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ToolModeSet", ScriptDebugFunctions::DoNothing);
/// GetHeapSizeMB() -> number
/// The engine heap's budget in megabytes.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetHeapSizeMB", ScriptDebugFunctions::GetHeapSizeMB);
/// GetHeapAllocated() -> number
/// The bytes of the engine heap in use now; video memory counts in too unless the renderer keeps its own
/// budget (then GetVramAllocated reports it).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetHeapAllocated", ScriptDebugFunctions::GetHeapAllocated);
/// GetVramAllocated() -> number
/// The bytes of video memory in use when the renderer keeps a budget of its own; 0 otherwise (it is then
/// counted in GetHeapAllocated).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetVramAllocated", ScriptDebugFunctions::GetVramAllocated);
/// ToolModeGet() -> integer
/// The size in bytes of the running program's file; 0 when it cannot be read. There is no tool mode here.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ToolModeGet", ScriptPlatformQueryFunctions::ToolModeGet);
/// IsToolBuild() -> bool
/// Answers false: this is no build of the development tools.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsToolBuild", ScriptDebugFunctions::ReturnFalse);
/// IsToolBuildRaw() -> bool
/// Answers false: this is no build of the development tools.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsToolBuildRaw", ScriptDebugFunctions::ReturnFalse);
/// IsRunningFromCommandLine() -> bool
/// Whether the engine is handling a command line: true only while it starts up with one, so false while the
/// game's scripts run.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsRunningFromCommandLine", ScriptPlatformQueryFunctions::IsRunningFromCommandLine);
/// IsEnginePC() -> bool
/// Answers true: this engine runs on the desktop.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEnginePC", ScriptDebugFunctions::ReturnTrue);
/// IsEngineWin10() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineWin10", ScriptDebugFunctions::ReturnFalse);
/// IsEngineWii() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineWii", ScriptDebugFunctions::ReturnFalse);
/// IsEngineXbox360() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineXbox360", ScriptDebugFunctions::ReturnFalse);
/// IsEngineXBOne() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
/// Spelling: "XBOne" is written in capitals, unlike IsEngineXbox360; kept as games call it.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineXBOne", ScriptDebugFunctions::ReturnFalse);
/// IsEnginePS3() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEnginePS3", ScriptDebugFunctions::ReturnFalse);
/// IsEngineMac() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineMac", ScriptDebugFunctions::ReturnFalse);
/// IsEngineIPhone() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineIPhone", ScriptDebugFunctions::ReturnFalse);
/// IsEngineAndroid() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineAndroid", ScriptDebugFunctions::ReturnFalse);
/// IsEngineAndroidTV() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineAndroidTV", ScriptDebugFunctions::ReturnFalse);
/// IsEngineVita() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineVita", ScriptDebugFunctions::ReturnFalse);
/// IsEnginePS4() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEnginePS4", ScriptDebugFunctions::ReturnFalse);
/// IsEngineWiiU() -> bool
/// Answers false: this engine runs on the desktop (IsEnginePC answers true).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEngineWiiU", ScriptDebugFunctions::ReturnFalse);
/// IsShipping() -> bool
/// Answers true: this is a build for players.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsShipping", ScriptDebugFunctions::ReturnTrue);
/// IsRunningFromMaya() -> bool
/// Answers false: the engine never runs inside a modelling program.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsRunningFromMaya", ScriptDebugFunctions::ReturnFalse);
/// IsRunningSteam() -> bool
/// Whether the Steam client is active for the game (its library found and started).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsRunningSteam", ScriptPlatformQueryFunctions::IsRunningSteam);
/// IsRunningGog() -> bool
/// Whether the GOG Galaxy client's library was found and loaded for the game; it stays true when
/// Galaxy then did not start (achievements and statistics then go nowhere).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsRunningGog", ScriptPlatformQueryFunctions::IsRunningGog);
/// ResetSourceSafe(...) -> ...
/// Does nothing here (there is no version control); kept so that games that call it run. Answers its
/// arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ResetSourceSafe", ScriptDebugFunctions::Echo);
/// SetSourceSafeNoToAll(...) -> ...
/// Does nothing here (there is no version control); kept so that games that call it run. Answers its
/// arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetSourceSafeNoToAll", ScriptDebugFunctions::Echo);
/// GetTimeScale() -> number
/// The game's time scale: the factor every frame's step is multiplied by (1 normally).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetTimeScale", ScriptEngineStateFunctions::GetTimeScale);
/// SetTimeScale(scale: number) -> nothing
/// Sets the game's time scale, from 0 (game time stands still) to 10: every frame's step, and so every sleep,
/// controller and fade, runs that much faster or slower. Playing sounds pause while the scale is below
/// 0.01. It also starts GetAverageFrameTime's history again.
/// Bad: a value below 0, a missing or non-number `scale` sets 0, which stops game time; a value above 10
/// sets 10.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetTimeScale", ScriptEngineStateFunctions::SetTimeScale);
/// DbgSetFixedTimeStep(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DbgSetFixedTimeStep", ScriptDebugFunctions::DoNothing);
/// DbgSetMinFrameTime(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DbgSetMinFrameTime", ScriptDebugFunctions::DoNothing);
/// EnableControllerTimeCheats(on: bool) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the argument is ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "EnableControllerTimeCheats", ScriptDebugFunctions::EnableControllerTimeCheats);
/// GarbageCollect(...) -> ...
/// Runs a full collection of the Lua garbage now (it takes a moment with a large script state). Answers its
/// arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GarbageCollect", ScriptDebugFunctions::GarbageCollect);
/// ConsoleSetVerbosity(level: integer) -> nothing
/// Stores the console's verbosity (truncated toward zero); the console prints the same whatever it is.
/// Bad: a missing or non-number `level` stores 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ConsoleSetVerbosity", ScriptDebugFunctions::ConsoleSetVerbosity);
/// Color(r: number, g: number, b: number, [a: number = 1]) -> color
/// A colour table {r, g, b, a}, each usually from 0 to 1.
/// Bad: a missing or non-number component counts as 0 (the alpha as 1 only when it is left out).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "Color", ScriptValueFunctions::Color);
/// RandomSeed(seed: integer) -> nothing
/// Starts the random numbers of RandomInt, RandomFloat and math.random again from `seed` (truncated toward
/// zero), so the same seed gives the same sequence. 0 seeds from the current time.
/// Bad: a missing or non-number `seed` counts as 0 (the current time).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RandomSeed", ScriptValueFunctions::RandomSeed);
/// RandomInt(low: integer, high: integer) -> integer
/// A random whole number from `low` to `high`, both included; the bounds are truncated toward zero and
/// swapped when `low` is the greater. It draws from the generator of math.random, so math.randomseed
/// restarts it too.
/// Bad: a missing or non-number bound counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RandomInt", ScriptValueFunctions::RandomInt);
/// RandomFloat(low: number, high: number) -> number
/// A random number from `low` to `high`, drawn from the generator of math.random.
/// Bad: a missing or non-number bound counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RandomFloat", ScriptValueFunctions::RandomFloat);
/// DeveloperKeyPressed() -> bool
/// Whether Shift, Ctrl and D are all held down now.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DeveloperKeyPressed", ScriptPlatformQueryFunctions::DeveloperKeyPressed);
/// ValidateK3Object(value: any) -> bool
/// Whether `value` is an engine object's table (a script object).
/// Bad: any value that is no script object, nil or none included, answers false and is reported
/// ("script object expected, got <type>", or "table is no script object").
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ValidateK3Object", ScriptValueFunctions::ValidateK3Object);
/// WalkAnimatorUseCurrentPriorities(...) -> ...
/// From now on every walk animator plays face idles and eye animations at their own priorities instead of
/// the idle's; idles started afterwards take it up. It holds for the whole program and is not undone. Answers
/// its arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "WalkAnimatorUseCurrentPriorities", ScriptWalkAnimatorFunctions::WalkAnimatorUseCurrentPriorities);
/// WalkAnimatorUsePrioritiesVer2(...) -> ...
/// As WalkAnimatorUseCurrentPriorities, and the walk (forward) and eye animations take the priorities -549
/// and -548 in place of -599 and -598. It holds for the whole program. Answers its arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "WalkAnimatorUsePrioritiesVer2", ScriptWalkAnimatorFunctions::WalkAnimatorUsePrioritiesVer2);
/// GetInstallPath(program: string) -> string|nil
/// The folder of the running program, with its final "/", when `program` is that program's file name; nil
/// for any other name (there is no register of installed programs here).
/// Bad: a missing or non-text `program` answers nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetInstallPath", ScriptRegistryFunctions::GetInstallPath);
/// RegistryKeyExists(...) -> bool
/// Answers false whatever it is given: keys are not looked up here (RegistryGetValue answers 0 for a value
/// that is missing).
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegistryKeyExists", ScriptRegistryFunctions::RegistryKeyExists);
/// RegistryGetValue(key: string, name: string) -> any
/// The value `name` under `key` in the program's own registry file (in the user's configuration folder;
/// there is no system registry): "true" and "false" come back as bools, text of digits (with "-" or ".") as a
/// number, other text as text. A missing or empty value answers 0.
/// Bad: missing or non-text arguments count as empty texts (the value is then missing: 0); a registry file
/// that cannot be read is named on the console.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegistryGetValue", ScriptRegistryFunctions::RegistryGetValue);
/// RegistrySetValue(key: string, name: string, value: any) -> nothing
/// Stores `value` as `name` under `key` in the program's own registry file: a bool as "true" or "false",
/// a number or text as its text.
/// Bad: a value of another kind (nil, a table) stores the empty text; a registry file that cannot be written
/// is named on the console.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegistrySetValue", ScriptRegistryFunctions::RegistrySetValue);
/// NoteAddCategory(name: string, [color: color]) -> nothing
/// Adds a category for the authoring notes of dialogs and scenes, with a colour (opaque black by default). At
/// most 50 categories exist; a name that exists already, in any letter case, is ignored.
/// Bad: a `color` that is no colour table counts as opaque black; a 51st category or a name taken is dropped
/// without a message.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "NoteAddCategory", ScriptDebugFunctions::NoteAddCategory);
/// GameGetName() -> string
/// The game's name, as GameSetName set it; empty before that.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameGetName", ScriptEngineStateFunctions::GameGetName);
/// GameSetName(name: string) -> nothing
/// Sets the game's name, which some dialog and acting behaviour reads.
/// Bad: a name longer than 511 bytes is cut there, never inside a character, and reports "GameSetName: the
/// name is cut to 511 bytes"; a missing or non-text name sets the empty name.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameSetName", ScriptEngineStateFunctions::GameSetName);
/// GameSetPermitsManualSaves(permitted: bool) -> nothing
/// Stores whether the player may save by hand; nothing in the engine reads it here, so it changes no
/// behaviour.
/// Bad: any value is read as a flag; nil or none counts as false.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameSetPermitsManualSaves", ScriptEngineStateFunctions::GameSetPermitsManualSaves);
/// GetTextFileContents(resource: string, [keepLineEnds: bool = false]) -> string
/// The text of a resource of the game's data (never a file path), up to its first NUL byte; the line ends at
/// its end are cut off unless `keepLineEnds` is true.
/// Bad: a resource that cannot be found or read answers the empty text without a message.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetTextFileContents", ScriptRegistryFunctions::GetTextFileContents);
/// ScriptManagerGetCurrentScriptName() -> string
/// The current game script: the last script file DoLoad (or the start of a game) ran without error, or the
/// name ScriptManagerSetCurrentScriptName gave. SaveGame stores it, and LoadGame runs it again. Arguments
/// given come back before it.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ScriptManagerGetCurrentScriptName", ScriptEngineStateFunctions::GetCurrentScriptName);
/// ScriptManagerSetCurrentScriptName(fileName: string) -> nothing
/// Makes `fileName` the current game script, the one SaveGame stores and LoadGame runs again; it must be a
/// plain ".lua" name for the save to load.
/// Bad: a missing or non-text name sets the empty name.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ScriptManagerSetCurrentScriptName", ScriptEngineStateFunctions::SetCurrentScriptName);
/// GetFrameNumber() -> integer
/// The number of frames started since the program began.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetFrameNumber", ScriptEngineStateFunctions::GetFrameNumber);
/// GetFrameTime() -> number
/// This frame's step of game time in seconds: the time measured since the last frame, cut to 0.1 (0 after a
/// stall of more than 5 seconds), times the time scale.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetFrameTime", ScriptEngineStateFunctions::GetFrameTime);
/// GetAverageFrameTime() -> number
/// The mean frame step in seconds over the last 64 frames that advanced time (0 before any did).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetAverageFrameTime", ScriptEngineStateFunctions::GetAverageFrameTime);
/// GetTotalTime() -> number
/// The game time in seconds since the program began: the sum of every frame's step, so it runs with the time
/// scale and stands still while the game stalls or the scale is 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetTotalTime", ScriptEngineStateFunctions::GetTotalTime);
/// LoadScript(fileName: string) -> nothing
/// Queues the script file to run at the next script update in a fresh Lua state: every global, thread and
/// script callback of the current state goes (scenes and runtime property sets stay), then the start-up
/// scripts the preferences name and the file run, with the global `loaded` false. A later call replaces the
/// name. A classic dialog that is running carries on into the new state (a new or a loaded game stops it).
/// Bad: an empty or missing name cancels a file queued before and runs nothing; a file that is missing or
/// fails ends the program with "ScriptError: the start script <name> failed (<error>); the game quits" and
/// exit code 1.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "LoadScript", ScriptEngineStateFunctions::LoadScript);
/// LuaSTFU(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "LuaSTFU", ScriptDebugFunctions::DoNothing);
/// Print(...) -> nothing
/// Writes its arguments as one console line on the "ScriptOutput" channel, each converted as tostring does
/// and separated by tabs. It prints even while the scripts' own print is silenced.
/// Bad: a value whose __tostring gives no string raises the Lua error "'__tostring' must return a string",
/// which stops the script.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "Print", ResourceFramerFunctions::Print);
/// GameMode(...) -> ...
/// Does nothing here (there is no editor to switch from); kept so that games that call it run. Answers its
/// arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameMode", ScriptDebugFunctions::Echo);
/// EditorMode(...) -> ...
/// Does nothing here (there is no editor); kept so that games that call it run. Answers its arguments
/// unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "EditorMode", ScriptDebugFunctions::Echo);
/// FullScreen([on: bool = true]) -> nothing
/// Shows the game full screen (true, or no argument) or in a window (false) and stores the choice in the
/// preference "Windowed"; going back to a window puts it where it was.
/// Bad: an explicit nil counts as false (a window).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "FullScreen", ScriptEngineStateFunctions::FullScreen);
/// IsFullScreen() -> bool
/// Whether the game shows full screen (true) or in a window (false).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsFullScreen", ScriptEngineStateFunctions::IsFullScreen);
/// EngineQuit([exitCode: integer = 0]) -> ...
/// Ends the program once the current frame is over, with `exitCode` as its exit code: the shutdown callback
/// runs and the preferences are written, as at any exit. Called while the engine starts (in `_project.lua` or
/// a description script), it ends the program after the main loop's first pass. Answers its arguments.
/// Bad: an exit code that is no whole number in the 32-bit range (a text, 1.5) reports "EngineQuit:
/// whole-number exit code expected, got <value>" and quits with code 1.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "EngineQuit", ResourceFramerFunctions::EngineQuit);
/// Execute(file: string, [parameters: string], [verb: string], [folder: string], [show: any]) -> integer
/// Opens a web address, or a document inside the game's or the user's folder, with the desktop's own opener:
/// 33 when the opener started, -1 otherwise. Programs are never started, and nothing the script gives reaches
/// a command line.
/// Bad: a refused call (a program, a missing file, one outside both folders, any `parameters` or `folder`, a
/// verb other than "open") reports "Execute: refused to open '<file>': <reason>" and answers -1; an opener
/// that cannot start reports "Execute: could not start the desktop's opener for '<file>'" and answers -1.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "Execute", ScriptRegistryFunctions::Execute);
/// DoString(code: string) -> ...
/// Runs the Lua text `code` now, as a script thread, and answers its results as texts; nothing when it
/// returns nothing or waits (it then goes on as a thread).
/// Bad: text that does not compile answers "FAILED" and is itself printed on the "ScriptOutput" channel;
/// an error while it runs answers nothing, without a message.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DoString", ScriptEngineStateFunctions::DoString);
/// ScriptEnumSetValues(name: string, ...) -> nothing
/// Defines the script enumeration `name` with the allowed texts that follow, in that order: the type
/// "ScriptEnum:<name>" that properties can hold. A second call with the same name changes nothing.
/// Bad: a missing or empty name reports "ScriptEnumSetValues: no enumeration name" and defines nothing; a
/// value that is no string or number counts as the empty text.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ScriptEnumSetValues", ScriptValueFunctions::ScriptEnumSetValues);
/// PerfReset(...) -> ...
/// Starts the stopwatch of PerfElapsed again (real time, one stopwatch for all scripts). Answers its
/// arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "PerfReset", ScriptValueFunctions::PerfReset);
/// PerfElapsed(...) -> ..., number
/// The real seconds since the last PerfReset (from the program's start before the first), after its
/// arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "PerfElapsed", ScriptValueFunctions::PerfElapsed);
/// PerfElapsedAndReset(...) -> ..., number
/// As PerfElapsed, then starts the stopwatch again.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "PerfElapsedAndReset", ScriptValueFunctions::PerfElapsedAndReset);
/// GetUserSystemLanguage() -> string|nil
/// The player's language as a lower-case English name ("english", "french", "german", ...): the one
/// chosen for the game in Steam while Steam runs, else from the desktop's locale (LC_ALL, LC_MESSAGES or
/// LANG); "english" when that names no language the engine knows.
/// Nil without the platform service.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetUserSystemLanguage", ScriptPlatformQueryFunctions::GetUserSystemLanguage);
/// ActivateSystemHUD(...) -> nothing
/// Does nothing here (there is no system overlay); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ActivateSystemHUD", ScriptDebugFunctions::DoNothing);
/// CanActivateSystemHUD(...) -> nothing
/// Does nothing here (there is no system overlay); kept so that games that call it run. It answers no value,
/// which reads as nil.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "CanActivateSystemHUD", ScriptDebugFunctions::DoNothing);
/// SystemHUDSetBGTexture(...) -> nothing
/// Does nothing here (there is no system overlay); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SystemHUDSetBGTexture", ScriptDebugFunctions::DoNothing);
/// SuspendSystemExits(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SuspendSystemExits", ScriptDebugFunctions::DoNothing);
/// GetNeedResetEngine() -> bool
/// Answers false: the desktop never asks for the engine to be reset.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetNeedResetEngine", ScriptEngineStateFunctions::GetNeedResetEngine);
/// ResetEngine() -> nothing
/// Restarts the engine once the current frame is over: it shuts down (the shutdown callback runs, the
/// preferences are written) and starts again from the boot script, keeping its window. GetResetCode then
/// answers 2; the reset user bits (SetResetUserBit) survive.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ResetEngine", ScriptEngineStateFunctions::ResetEngine);
/// ResetSystemHardware() -> nothing
/// The same as ResetEngine here: restarts the engine once the current frame is over.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ResetSystemHardware", ScriptEngineStateFunctions::ResetSystemHardware);
/// GetResetCode() -> integer
/// Why the engine last started: 1 for a normal start, 2 after ResetEngine or ResetSystemHardware, 3 after a
/// restart for another reason.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetResetCode", ScriptEngineStateFunctions::GetResetCode);
/// SetResetUserBit(bit: integer, on: bool) -> nothing
/// Sets or clears one of eight flags, numbered 0 to 7, that survive ResetEngine: a way to tell the restarted
/// game something.
/// Bad: a `bit` outside 0 to 7 is ignored; a missing `on` clears the flag.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetResetUserBit", ScriptEngineStateFunctions::SetResetUserBit);
/// GetResetUserBit(bit: integer) -> bool
/// Whether flag `bit` (0 to 7) of SetResetUserBit is set.
/// Bad: a `bit` outside 0 to 7 answers false.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetResetUserBit", ScriptEngineStateFunctions::GetResetUserBit);
/// GetSubProjectExists(folder: string) -> bool
/// Whether a patch set exists named like the folder before the last separator of `folder` ("Packs/Extra/" asks
/// for "Extra"; a text without `\` or `/` names the set whole). A backslash wins over a slash: a `folder` that
/// holds one is cut at its last backslash, and the name is what follows the last separator before it
/// (`x\Extra/sub/` asks for "x").
/// Bad: a missing or non-text argument answers false.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetSubProjectExists", ScriptEngineStateFunctions::GetSubProjectExists);
/// SetSubProject(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetSubProject", ScriptDebugFunctions::DoNothing);
/// ScreenBurnInProtectionEnable(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ScreenBurnInProtectionEnable", ScriptDebugFunctions::DoNothing);
/// SystemInterruptionEnable(enabled: bool) -> nothing
/// Stores whether system interruptions are allowed; nothing in the engine reads it here, so it changes no
/// behaviour.
/// Bad: any value is read as a flag; nil or none counts as false.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SystemInterruptionEnable", ScriptPlatformQueryFunctions::SystemInterruptionEnable);
/// SetSystemInterruptionDelayTime(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetSystemInterruptionDelayTime", ScriptDebugFunctions::DoNothing);
/// SetSystemInterruptionDelayTimeToDefault(...) -> ...
/// Does nothing here; kept so that games that call it run. Answers its arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetSystemInterruptionDelayTimeToDefault", ScriptDebugFunctions::Echo);
/// PointerEnable(...) -> nothing
/// Does nothing here (the mouse pointer is always on); kept so that games that call it run.
/// Bad: none: the arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "PointerEnable", ScriptPlatformQueryFunctions::PointerEnable);
/// GetDateTimeWii() -> string
/// Answers the empty text: the console's clock does not exist here.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetDateTimeWii", ScriptPlatformQueryFunctions::GetDateTimeWii);
/// SymbolToString(symbol: symbol) -> string
/// Answers the empty text: a symbol keeps only its number, never its text.
/// Bad: a value that is no string, number or symbol reports "Symbol expected, got <type>"; the answer is
/// the empty text either way.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SymbolToString", ScriptValueFunctions::SymbolToString);
/// StringToSymbol(text: string) -> symbol
/// The symbol of `text`: the CRC-64 of it with A-Z folded to lower case, so "Harbour" and "harbour" are the
/// same symbol.
/// Bad: a missing value, or one that is no string or number, gives the empty symbol.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "StringToSymbol", ScriptValueFunctions::StringToSymbol);
/// Base64ToSymbol(text: string) -> symbol|nil
/// The symbol whose number is the eight bytes that `text` decodes to (base 64, most significant byte first).
/// Bad: text that does not decode to exactly eight bytes, or a value that is no text, answers nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "Base64ToSymbol", ScriptValueFunctions::Base64ToSymbol);
/// CRCToSymbol(number: string) -> symbol
/// The symbol whose number is the decimal text `number` (as SymbolToCRC writes it).
/// Bad: text that does not start with a decimal number gives the empty symbol (number 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "CRCToSymbol", ScriptValueFunctions::CRCToSymbol);
/// SymbolToCRC(symbol: symbol) -> string
/// The symbol's 64-bit number as decimal text; a string is made a symbol first.
/// Bad: a value that is no string, number or symbol reports "Symbol expected, got <type>" and answers "0".
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SymbolToCRC", ScriptValueFunctions::SymbolToCRC);
/// SetDoPostUpdateScriptCall(on: bool) -> nothing
/// While on, the engine calls the global function "EnginePostUpdate" once every frame after its updates,
/// outside any thread (it cannot wait); a missing function is skipped.
/// Bad: any value is read as a flag; nil or none turns it off. An error in EnginePostUpdate ends that
/// frame's call without a console line (wrap its body in `pcall` to see it).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SetDoPostUpdateScriptCall", ResourceFramerFunctions::SetDoPostUpdateScriptCall);
/// ProjectSetID(id: integer) -> nothing
/// Sets the running project's number (truncated toward zero), which dialogs made from then on carry.
/// Bad: a missing or non-number `id` sets 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ProjectSetID", ScriptEngineStateFunctions::ProjectSetID);
/// MouseClick(...) -> ...
/// Clicks the left mouse button at the pointer's place: a press and a release go into the game window's own
/// message queue, as a click on it would; nothing reaches the desktop. Answers its arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MouseClick", ScriptPlatformQueryFunctions::MouseClick);
/// UpdateUsagePrefs() -> nothing
/// Writes the game time so far into the preference "Usage Session Execution Time".
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "UpdateUsagePrefs", ScriptEngineStateFunctions::UpdateUsagePrefs);
/// AgentSetWalkAnimatorPrevPos(agent: agent, position: vector) -> nothing
/// Sets the position the agent's walk animator measures its next movement from, so that a jump of the agent
/// (a teleport) does not count as walking.
/// Bad: an agent that does not exist or has no walk animator does nothing; a missing or unreadable
/// `position` sets (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "AgentSetWalkAnimatorPrevPos", ScriptWalkAnimatorFunctions::AgentSetWalkAnimatorPrevPos);
/// AgentGetWalkAnimatorIdleController(agent: agent) -> controller|nil
/// The controller of the idle animation the agent's walk animator plays; nil when it plays none.
/// Bad: an agent that does not exist or has no walk animator answers nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "AgentGetWalkAnimatorIdleController", ScriptWalkAnimatorFunctions::AgentGetWalkAnimatorIdleController);
/// AgentGetWalkAnimatorForwardController(agent: agent) -> controller|nil
/// The controller of the walk (forward) animation the agent's walk animator plays; nil when it plays none.
/// Bad: an agent that does not exist or has no walk animator answers nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "AgentGetWalkAnimatorForwardController", ScriptWalkAnimatorFunctions::AgentGetWalkAnimatorForwardController);
/// IsEditorMode() -> bool
/// Answers false: there is no editor here.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsEditorMode", ScriptDebugFunctions::ReturnFalse);
/// RegionGetGeo() -> integer
/// The number of the player's country, from the territory of the desktop's locale (LC_ALL, LC_MESSAGES or
/// LANG: "en_US.UTF-8" gives 244 for US); -1 when it is not set or not among the 28 countries known.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegionGetGeo", ScriptPlatformQueryFunctions::RegionGetGeo);
/// RegionGetLocale() -> integer
/// The same number as RegionGetGeo: regions and countries share one numbering here.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegionGetLocale", ScriptPlatformQueryFunctions::RegionGetLocale);
/// AgentGetForwardAnimVelocity(agent: agent) -> number
/// The speed of the agent's walk (forward) animation as its walk animator measures it: the length of its
/// movement per second; 0 without one.
/// Bad: an agent that does not exist or has no walk animator answers 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "AgentGetForwardAnimVelocity", ScriptWalkAnimatorFunctions::AgentGetForwardAnimVelocity);
/// TypeName(value: any) -> string
/// The kind of `value`: Lua's type name ("number", "string", "table", "nil", "userdata", ...), or for an
/// engine object's table the name of its engine type.
/// Bad: with no argument at all it answers "" and reports "script object expected, got nil".
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "TypeName", ScriptValueFunctions::TypeName);
/// SendQueuedTaskNotifications(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "SendQueuedTaskNotifications", ScriptDebugFunctions::DoNothing);
/// IsScriptObject(value: any) -> bool
/// Whether `value` is an engine object's table (a script object), without any message.
/// Bad: none: any value answers false unless it is one.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "IsScriptObject", ScriptValueFunctions::IsScriptObject);
/// AgentGetLookAtPosition(agent: agent) -> vector|nil
/// The world position of the agent's look-at node: the skeleton node named by its property "Look-at Target
/// Node Name" ("LookHere" when that holds no text), made when the skeleton lacks it.
/// Bad: an agent that does not exist, has no skeleton or lacks that property answers nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "AgentGetLookAtPosition", ScriptWalkAnimatorFunctions::AgentGetLookAtPosition);
/// DeviceToViewport(point: vector) -> vector|nil
/// Converts a point given in fractions (0 to 1) of the game window's drawing area to fractions of the
/// viewport (the game's picture inside any black bars); z is 0. Nil without a game window.
/// Bad: a `point` that is no table {x, y} or vector reports "A point {x, y} or a Vector3 was expected" and
/// converts (0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DeviceToViewport", ScriptPlatformQueryFunctions::DeviceToViewport);
/// ViewportToDevice(point: vector) -> vector|nil
/// The same as ViewportToScreen: converts fractions of the viewport to fractions of the game window.
/// Bad: a `point` that is no table {x, y} or vector reports "A point {x, y} or a Vector3 was expected" and
/// converts (0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ViewportToDevice", ScriptPlatformQueryFunctions::ViewportToScreen);
/// ScreenToViewport(point: vector) -> vector|nil
/// Converts a point given in fractions (0 to 1) of the game window to fractions of the viewport (the game's
/// picture inside any black bars); z is 0. Nil without a game window.
/// Bad: a `point` that is no table {x, y} or vector reports "A point {x, y} or a Vector3 was expected" and
/// converts (0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ScreenToViewport", ScriptPlatformQueryFunctions::ScreenToViewport);
/// ViewportToScreen(point: vector) -> vector|nil
/// Converts a point given in fractions (0 to 1) of the viewport to fractions of the game window; z is 0. Nil
/// without a game window.
/// Bad: a `point` that is no table {x, y} or vector reports "A point {x, y} or a Vector3 was expected" and
/// converts (0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ViewportToScreen", ScriptPlatformQueryFunctions::ViewportToScreen);
/// GetViewportDimensions() -> vector
/// The viewport's size in pixels: x its width, y its height, z 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetViewportDimensions", ScriptPlatformQueryFunctions::GetViewportDimensions);
/// GetDeviceDimensions() -> vector
/// The same as GetViewportDimensions: the viewport's size in pixels.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetDeviceDimensions", ScriptPlatformQueryFunctions::GetViewportDimensions);
/// GetDevicePhysicalSize() -> vector
/// Answers (0, 0, 0): the screen's physical size is not known here.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetDevicePhysicalSize", ScriptPlatformQueryFunctions::GetDevicePhysicalSize);
/// RegisterShutdownCallback(functionName: string) -> nothing
/// Names the global function the engine calls, with no argument, as the program ends (before the scripts'
/// state goes); the function is taken when this is called. "" or nil clears it. A load, a new game or
/// LoadScript drops it with the old state.
/// Bad: a name that holds no function reports "RegisterShutdownCallback: <name> is no function" and clears
/// the callback there was, so nothing runs at exit; an error in the function at exit is dropped without a
/// message.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegisterShutdownCallback", ScriptEngineStateFunctions::RegisterShutdownCallback);
/// RegisterSuspendCallback(fn: function) -> nothing
/// The function the engine calls with true when it pauses (as when the computer suspends), before the sound
/// and movies pause, and false when it goes on, last: the sound runs again and the next four frames render
/// nothing. nil clears it. A load, a new game or LoadScript drops it with the old state.
/// Bad: a value that is no function is kept and reports "The engine's script callback is no function"
/// whenever it would be called; an error in the function is dropped without a message.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "RegisterSuspendCallback", ScriptEngineStateFunctions::RegisterSuspendCallback);
/// GetExecutable() -> string
/// The path of the running program; empty when it is not known.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetExecutable", ScriptEngineStateFunctions::GetExecutable);
/// DoLoad(fileName: string) -> nothing
/// Runs the script file now, outside any thread (it cannot wait); its definitions stay. When it runs without
/// error, its global OnSetupAgent joins the agent set-up callbacks and it becomes the current game script
/// (which SaveGame stores).
/// Bad: a file that is missing or fails reports why on the console ("Couldn't read file: <name>", or
/// "<file>:<line>: <message>"); the definitions made before the error stay.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DoLoad", ScriptEngineStateFunctions::DoLoad);
/// CogwellHashString(text: string) -> string
/// A fixed-key digest of `text`: 64 lower-case hexadecimal digits (HMAC-SHA256), the same for the same text
/// on every machine.
/// Bad: a missing value, or one that is no string or number, is hashed as the empty text.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "CogwellHashString", ScriptValueFunctions::CogwellHashString);
/// Hex64ToDec(hex: string) -> string
/// The decimal text of the hexadecimal number `hex` ("ff" or "0xff" give "255"), up to 64 bits.
/// Bad: text that does not start with a hexadecimal number (after an optional "0x") answers "0", also one
/// that starts with a sign or a space ("-1" gives "0"); a number beyond 64 bits answers
/// "18446744073709551615".
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "Hex64ToDec", ScriptValueFunctions::Hex64ToDec);
/// QuibFunc(...) -> ...
/// Does nothing here; kept so that games that call it run. Answers its arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "QuibFunc", ScriptDebugFunctions::Echo);
/// QuibFunc2(...) -> nothing
/// Does nothing here (it served the developers' take sheets); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "QuibFunc2", ScriptDebugFunctions::QuibFunc2);
/// QuibFunc3(...) -> ...
/// Does nothing here; kept so that games that call it run. Answers its arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "QuibFunc3", ScriptDebugFunctions::Echo);
/// GetSynchFSLocation() -> string
/// The folder for files synchronised between machines: the user's folder followed by "SyncFs/"; empty when
/// there is no user folder.
/// Spelling: "Synch" stands for "Sync" (the folder is "SyncFs/"); kept as games call it.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GetSynchFSLocation", ScriptRegistryFunctions::GetSynchFSLocation);
/// MemoryReclaimHeap(megabytes: integer) -> nothing
/// Unloads cached resources that nothing uses, the least recently used first, to free about `megabytes` of
/// the engine heap; they load again when next used.
/// Bad: 0, a negative or a missing number does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MemoryReclaimHeap", ScriptDebugFunctions::MemoryReclaimHeap);
/// MemoryReclaimVram(megabytes: integer) -> nothing
/// Unloads cached resources that nothing uses, the least recently used first, to free about `megabytes` of
/// video memory; they load again when next used.
/// Bad: 0, a negative or a missing number does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MemoryReclaimVram", ScriptDebugFunctions::MemoryReclaimVram);
/// MemorySetIncrementalParams([sweepSeconds: number], [dropCount: integer], [visitBudget: integer],
///   [heapFractionWithVideo: number], [videoFraction: number], [heapFractionWithoutVideo: number]) -> nothing
/// Tunes the resource cache's unloading between frames: the seconds a sweep may take, how many resources it
/// drops and visits at a time, and the fractions of the heap and of video memory its sweeps aim at.
/// Bad: a 0 or missing value takes its default: 0.001, 128, 128, 0.12, 0.12 and 0.16.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MemorySetIncrementalParams", ScriptDebugFunctions::MemorySetIncrementalParams);
/// MemorySetReclaimParams([heapLow: number], [videoLow: number], [heapTarget: number], [videoTarget: number])
///   -> nothing
/// Tunes the resource cache's reclaim when memory runs low: the fractions of the heap and of video memory
/// that count as low, and the fractions a reclaim frees toward.
/// Bad: a 0 or missing value takes its default: 0.1, 0.1, 0.2 and 0.3.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "MemorySetReclaimParams", ScriptDebugFunctions::MemorySetReclaimParams);
/// DbgTracePropChanges(...) -> nothing
/// Does nothing here (property changes are not traced); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "DbgTracePropChanges", ScriptDebugFunctions::DoNothing);
/// ToolComm_Connect(...) -> bool
/// Answers false: there are no development tools to connect to here.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "ToolComm_Connect", ScriptDebugFunctions::ToolCommConnect);
/// GameComm_Send(...) -> bool
/// Answers false: nothing is sent (there is no tool connection here).
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameComm_Send", ScriptDebugFunctions::ReturnFalse);
/// GameEngine_AddBuildVersionInfo(text: string) -> nothing
/// Adds a line to the build identification that GameEngine_GetBuildVersionInfo lists; "episode_number not
/// specified" in it is replaced by "101*". At most 64 lines of 1024 bytes in all are kept.
/// Bad: a line that is there already, or one beyond the limits, is dropped without a message; a missing or
/// non-text value adds the empty text.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameEngine_AddBuildVersionInfo", ScriptEngineStateFunctions::AddBuildVersionInfo);
/// GameEngine_GetBuildVersionInfo() -> table
/// The build identification as an array of texts from 1: the engine's build first, then the lines
/// GameEngine_AddBuildVersionInfo added.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineApi, "GameEngine_GetBuildVersionInfo", ScriptEngineStateFunctions::GetBuildVersionInfo);

// Debugging.
/// Trace(text: string, [flag: bool]) -> nothing
/// Does nothing here (traces are written nowhere); kept so that games that call it run.
/// Bad: none: the arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "Trace", ScriptDebugFunctions::Trace);
/// BreakIntoDebugger(...) -> ...
/// Does nothing here; kept so that games that call it run. Answers its arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "BreakIntoDebugger", ScriptDebugFunctions::Echo);
/// ValidateMemory(...) -> ...
/// Does nothing here; kept so that games that call it run. Answers its arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "ValidateMemory", ScriptDebugFunctions::Echo);
/// TrackK3Object(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "TrackK3Object", ScriptDebugFunctions::DoNothing);
/// DebugPrintLuaMemoryStats(...) -> nothing
/// Does nothing here (it prints nothing); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "DebugPrintLuaMemoryStats", ScriptDebugFunctions::DoNothing);
/// DisableStats(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Debugging, "DisableStats", ScriptDebugFunctions::DoNothing);

// SQL connection (no database on this platform).
/// SQLConnect(...) -> ..., bool
/// Does nothing here (there is no database); kept so that games that call it run. Answers its arguments
/// unchanged followed by false.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SQL, "SQLConnect", ScriptDebugFunctions::SQLConnect);
/// SQLDisconnect(...) -> ...
/// Does nothing here (there is no database); kept so that games that call it run. Answers its arguments
/// unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SQL, "SQLDisconnect", ScriptDebugFunctions::Echo);
/// SQLSetProjectName(...) -> nothing
/// Does nothing here (there is no database); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SQL, "SQLSetProjectName", ScriptDebugFunctions::DoNothing);
/// SQLSetLanguage(...) -> nothing
/// Does nothing here (there is no database); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_SQL, "SQLSetLanguage", ScriptDebugFunctions::DoNothing);

// Engine callbacks.
/// EngineAddOnAgentSetupCallback(fn: function) -> nothing
/// Adds `fn` to the functions called with each agent's table as the agent is set up (once it and its
/// properties exist); a function added twice runs twice. A load, a new game or LoadScript drops them with
/// the old state.
/// Bad: no argument reports "EngineAddOnAgentSetupCallback: no function"; the last argument is the one
/// added, and a value that is no function is added all the same and fails at each call; an error in the
/// function is dropped without a message.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineCallbacks, "EngineAddOnAgentSetupCallback", ScriptEngineStateFunctions::EngineAddOnAgentSetupCallback);
/// EngineRemoveOnAgentSetupCallback(fn: function) -> bool
/// Removes the first agent set-up callback that is `fn` itself; true when one was removed.
/// Bad: no argument, or a function not among them, answers false.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineCallbacks, "EngineRemoveOnAgentSetupCallback", ScriptEngineStateFunctions::EngineRemoveOnAgentSetupCallback);
/// EngineGetFrameNumber() -> integer
/// The same as GetFrameNumber: the number of frames started since the program began.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineCallbacks, "EngineGetFrameNumber", ScriptEngineStateFunctions::GetFrameNumber);
/// EngineFlushCache(...) -> ...
/// Unloads every cached resource it may (locked ones stay) and forgets the records nothing refers to; each
/// loads again when next used, so the next frames may stall. Answers its arguments unchanged.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_EngineCallbacks, "EngineFlushCache", ScriptEngineStateFunctions::EngineFlushCache);

// Profiler.
/// ProfilerToggleDisplay(...) -> nothing
/// Does nothing here (there is no profiler display); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Profiler, "ProfilerToggleDisplay", ScriptDebugFunctions::DoNothing);
/// ProfilerTogglePause(...) -> nothing
/// Does nothing here (there is no profiler display); kept so that games that call it run.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Profiler, "ProfilerTogglePause", ScriptDebugFunctions::DoNothing);
