// The engine's own libraries called from Lua: engine state and game functions, platform and
// device queries, random numbers, symbols and values, and the debugging, memory and developer
// functions, each Part a table of chunks and the values computed by hand.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <set>
#include <string>
#include <vector>

#include "animation/values/ScriptEnum.h"
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "app/services/KVPlatform.h"
#include "app/store/GalaxyClient.h"
#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow_WTL.h"
#include "core/console/ConsoleBase.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/time/FrameTimer.h"
#include "core/time/Timer.h"
#include "dialog/NoteCategory.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "scene/SceneTestGame.h"
#include "script/base/ScriptFileFormat.h"
#include "script/names/ScriptNames.h"
#include "store/StoreLibrary.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "animation/walking/WalkAnimator.h"
#include "script_api/engine/ScriptEngineStateFunctions.h"
#include "script_api/engine/ScriptPlatformQueryFunctions.h"
#include "support/engine/ConsoleCapture.h"
#include "window/NativeWindow.h"
#include "window/WindowMessages.h"

namespace {

// The counter at this program's static initialisation, as the script stopwatch's unit reads it.
const uint64_t kProgramStartCycles = Timer::ReadCycles();

// One row of a test table: Lua source to run and the text its result must turn into. Numbers,
// booleans and nil are compared as text too, so a chunk returning 10 is matched by "10" and one
// returning nil by "nil".
struct ChunkCase {
    const char* mChunk;
    // Borrowed, not copied. A row built from a std::string's c_str() needs that string to stay
    // alive and unchanged until ExpectChunks has returned.
    const char* mExpected;
};

// Functions of these libraries that later work registers (the look-at query).
const std::set<std::string> kNotYetRegistered = {"AgentGetLookAtPosition"};

// Shared fixture for the tests here. They change process-wide engine state through Lua, so
// whatever TearDown does not put back has to be restored at the end of the test that changed it.
class ScriptEngineFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
    }
    // Puts back the static state that chunks alter, so one test's time scale, reset code, restart
    // request or note categories cannot decide the next one's result. The base class is torn down
    // last.
    void TearDown() override {
        FrameTimer::Get().SetTimeScale(1.0f);
        GameEngine::SetResetCode(16);
        GameEngine::SetRestartRequested(false);
        NoteCategory::ClearAll();
        // A default-constructed MemorySettings brings the defaults back. The memory test relies on
        // this, as it begins by expecting the default sweep limit.
        HandleObjectCache::GetSettings() = HandleObjectCache::MemorySettings();
        std::vector<WindowMessageRecord> drained;
        // Polling into a vector that is then thrown away empties the message queue, so a posted
        // click does not reach the next test.
        NativeWindow::PollMessages(drained);
        SceneTestGame::TearDown();
    }
    // Runs the rows in the order given, and the state one row sets is still there for the rows
    // after it. A mismatch prints its chunk and does not stop the remaining rows.
    static void ExpectChunks(std::initializer_list<ChunkCase> cases) {
        for (const ChunkCase& c : cases)
            EXPECT_EQ(RunChunk(c.mChunk), c.mExpected) << c.mChunk;
    }
};

}  // namespace

TEST_F(ScriptEngineFunctions, RegistersEveryFunctionOfItsLibraries) {
    int32_t registered = 0;
    for (const ScriptLibraryNames& library : ScriptNames::GetSystemLibraries()) {
        // Picks the libraries under test by their number in the name tables; the rest are passed
        // over.
        if (library.mNumber != 14 && library.mNumber != 16 && library.mNumber != 27 && library.mNumber != 37 &&
            library.mNumber != 38 && library.mNumber != 41 && library.mNumber != 55)
            continue;
        for (const char* name : library.mNames) {
            if (kNotYetRegistered.count(name) != 0)
                continue;
            // lua_getglobal pushes one value whether or not the global exists, nil if it does not.
            // The pop two lines down therefore keeps the stack level on every round.
            lua_getglobal(ScriptManager::GetState(), name);
            EXPECT_TRUE(lua_isfunction(ScriptManager::GetState(), -1)) << name;
            lua_pop(ScriptManager::GetState(), 1);
            ++registered;
        }
    }
    // The total catches what the loop cannot: a name or a whole library dropped from the tables
    // would simply not be visited, and every remaining check would still pass. It has to change
    // whenever a function is added to or removed from these libraries, or leaves
    // kNotYetRegistered.
    EXPECT_EQ(registered, 208);
}

TEST_F(ScriptEngineFunctions, EngineStateFollowsItsRows) {
    // Steps the timer once before the rows run, as one of them wants a frame number above 0.
    FrameTimer::Get().Update();
    // The time scale is held to the range 0 to 10: -1 becomes 0 and 25 becomes 10, while a text
    // that is no number and NaN both give 0. Rows with select('#', ...) count the values that come
    // back: GameMode(1, 2) gives two, and DoString gives none for a chunk without a return.
    ExpectChunks({
        {"SetTimeScale(-1) return GetTimeScale()", "0"},
        {"SetTimeScale(25) return GetTimeScale()", "10"},
        {"SetTimeScale(10) return GetTimeScale()", "10"},
        {"SetTimeScale(0.5) return GetTimeScale()", "0.5"},
        {"SetTimeScale('x') return GetTimeScale()", "0"},
        {"SetTimeScale(0/0) return GetTimeScale()", "0"},
        {"return GetFrameNumber() == EngineGetFrameNumber() and GetFrameNumber() > 0", "true"},
        {"return type(GetFrameTime()) .. type(GetAverageFrameTime()) .. type(GetTotalTime())", "numbernumbernumber"},
        {"return GetResetCode()", "1"},
        {"SetResetUserBit(3, true) return GetResetUserBit(3)", "true"},
        {"SetResetUserBit(8, true) return GetResetUserBit(8)", "false"},
        {"return GetNeedResetEngine()", "false"},
        {"GameSetName('Harbour') return GameGetName()", "Harbour"},
        {"GameSetName() return GameGetName()", ""},
        {"return select('#', ScriptManagerGetCurrentScriptName(7))", "2"},
        {"ScriptManagerSetCurrentScriptName('intro.lua') return ScriptManagerGetCurrentScriptName()", "intro.lua"},
        {"return select('#', GameMode(1, 2))", "2"},
        {"return select('#', EngineFlushCache(1))", "1"},
        {"return select('#', DoString('local x = 1'))", "0"},
        {"return table.concat({DoString('return 1 + 1, \"a\"')}, ',')", "2,a"},
        {"return DoString('return (')", "FAILED"},
        {"return GetPreferences()", "nil"},
    });
    // User bit n is stored at bit 8 + n of the reset code, so bit 3 set by the table shows up as 1
    // << 11. The mask 0xFF00 covers user bits 0 to 7.
    EXPECT_EQ(GameEngine::GetResetCode() & 0xFF00u, 1u << 11);  // bit 8 was ignored
    // ResetEngine moves the code scripts see from the 1 read in the table to 2 and raises the
    // restart request, which TearDown lowers again.
    EXPECT_EQ(RunChunk("ResetEngine() return GetResetCode()"), "2");
    EXPECT_TRUE(GameEngine::IsRestartRequested());
    EXPECT_TRUE(GameEngine::GetResetUserBit(3));  // the user bits survive the reset

    // Texts from scripts are bounded: a name of 600 bytes keeps 511.
    EXPECT_EQ(RunChunk("GameSetName(string.rep('n', 600)) return #GameGetName()"), "511");
    // The setter hands nothing back to Lua, so its effect is read through the C++ getter. The flag
    // is set to true again afterwards because TearDown does not touch it.
    EXPECT_EQ(RunChunk("GameSetPermitsManualSaves(false)"), "nil");
    EXPECT_FALSE(ScriptEngineStateFunctions::GetPermitsManualSaves());
    RunChunk("GameSetPermitsManualSaves(true)");

    // Starts from an empty list, since the count below must cover just the entries added here.
    GameEngine::ClearBuildVersionInfo();
    RunChunk("GameEngine_AddBuildVersionInfo('Ep episode_number not specified') "
             "GameEngine_AddBuildVersionInfo('Ep episode_number not specified')");
    // Adding the same text twice leaves one entry. The words "episode_number not specified" are
    // stored as "101*", so 'Ep episode_number not specified' reads back as "Ep 101*".
    EXPECT_EQ(RunChunk("local t = GameEngine_GetBuildVersionInfo() return #t .. ' ' .. t[1]"), "1 Ep 101*");
    GameEngine::ClearBuildVersionInfo();
}

// The project's name: the preferences' "Project Name", else that of "project_general.prop";
// kept once found, empty while neither has it.
TEST_F(ScriptEngineFunctions, ProjectNameIsKeptOnceFoundAndEmptyWithoutOne) {
    KVPlatform::Create();
    // The name is cached outside the script state, so one found earlier in the process would hide
    // the empty result expected next.
    GameEngine::ForgetProjectName();
    EXPECT_EQ(RunChunk("return GetProjectName()"), "");
    // The set is still empty when it becomes the preferences, so the first successful lookup has
    // to fall through to "project_general.prop". The reference is kept to add the competing name
    // later.
    PropertySet& prefs = CachedSet("project_name_prefs.prop");
    *GameEngine::GetPreferences() = SetHandle("project_name_prefs.prop");
    CachedSet("project_general.prop").SetKeyValue<String>(Symbol("Project Name"), String("Harbour"));
    EXPECT_EQ(RunChunk("return GetProjectName()"), "Harbour");
    // The preferences now hold a name that would win a fresh lookup, yet the next call still gives
    // "Harbour", which shows that the cached name is used. Only after ForgetProjectName does
    // "Lighthouse" come through.
    prefs.SetKeyValue<String>(Symbol("Project Name"), String("Lighthouse"));
    EXPECT_EQ(RunChunk("return GetProjectName()"), "Harbour");
    GameEngine::ForgetProjectName();
    EXPECT_EQ(RunChunk("return GetProjectName()"), "Lighthouse");
    // Drops the cached name before the preferences handle is cleared, so neither is left for later
    // tests.
    GameEngine::ForgetProjectName();
    *GameEngine::GetPreferences() = Handle<PropertySet>();
    KVPlatform::Destroy();
}

TEST_F(ScriptEngineFunctions, SubProjectIsTheFolderBeforeTheLastBackslashElseSlash) {
    // Two patch sets with different names let the rows tell which folder was picked out of a path.
    ResourcePatchSet::Create(Symbol("x"), 0, 0);
    ResourcePatchSet::Create(Symbol("Extra"), 0, 0);
    // 'Packs/Extra/' is cut at its last slash and the folder in front of it, "Extra", is looked
    // up; a name without a separator is used whole. The four backslashes in the third row are one
    // in the final text, x\Extra/sub/file. Cutting that at the last slash would give "sub", which
    // does not exist, so the "true" proves that the backslash was taken.
    ExpectChunks({
        {"return GetSubProjectExists('Packs/Extra/')", "true"},
        {"return GetSubProjectExists('Packs/Missing/')", "false"},
        {"return GetSubProjectExists('x\\\\Extra/sub/file')", "true"},  // the backslash wins: "x"
        {"return GetSubProjectExists('Extra')", "true"},
        {"return GetSubProjectExists()", "false"},
    });
    ResourcePatchSet::DestroyAll();
}

TEST_F(ScriptEngineFunctions, CallbacksRunAtShutdownSuspendAndAgentSetUp) {
    // Agent set-up: one function added twice makes two entries; a removal takes the first.
    RunChunk("function OnAgent(agent) end EngineAddOnAgentSetupCallback(OnAgent) EngineAddOnAgentSetupCallback(OnAgent)");
    // Duplicates count: a script that registers its function twice has to remove it twice.
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), 2);
    EXPECT_EQ(RunChunk("return EngineRemoveOnAgentSetupCallback(OnAgent)"), "true");
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), 1);
    // A function that was never added, and a call without an argument, both answer false and leave
    // the list alone.
    EXPECT_EQ(RunChunk("return EngineRemoveOnAgentSetupCallback(print)"), "false");
    EXPECT_EQ(RunChunk("return EngineRemoveOnAgentSetupCallback()"), "false");

    // Shutdown: a name that holds no function is refused; a function runs with no argument.
    {
        // The capture lives in its own block, so the message must come from this one chunk.
        ConsoleCapture console;
        RunChunk("gNotAFunction = 3 RegisterShutdownCallback('gNotAFunction')");
        EXPECT_TRUE(console.Contains("RegisterShutdownCallback"));
    }
    EXPECT_EQ(GameEngine::GetShutdownCallback(), nullptr);
    // select('#', ...) counts the arguments passed, nils included. The 0 read back below therefore
    // means the callback got none at all, where a single nil would have counted as 1.
    RunChunk("function OnExit(...) gExitArguments = select('#', ...) end RegisterShutdownCallback('OnExit')");
    ASSERT_NE(GameEngine::GetShutdownCallback(), nullptr);
    GameEngine::CallShutdownCallback();
    EXPECT_EQ(RunChunk("return gExitArguments"), "0");
    // Naming a global that holds no function replaces the callback all the same.
    RunChunk("RegisterShutdownCallback('gNotAFunction')");
    EXPECT_EQ(GameEngine::GetShutdownCallback(), nullptr);
    RunChunk("RegisterShutdownCallback('OnExit')");
    // An empty name is the way to clear the callback. OnExit is registered again just before so
    // that there is something to clear.
    RunChunk("RegisterShutdownCallback('')");
    EXPECT_EQ(GameEngine::GetShutdownCallback(), nullptr);

    // Suspend: called with whether the engine pauses; on resume last, when the engine holds
    // rendering back for the next frames already.
    RunChunk("RegisterSuspendCallback(function(paused) gPaused = paused gRendering = RenderIsRendering() end)");
    // Starts with no frame delay, so the gRendering value of false seen after the resume comes
    // from the delay that resuming itself sets.
    GameEngine::SetFrameDelay(0);
    GameEngine::SetPaused(true);
    EXPECT_EQ(RunChunk("return gPaused"), "true");
    GameEngine::SetPaused(false);
    EXPECT_EQ(RunChunk("return gPaused"), "false");
    // The callback stored RenderIsRendering() while it ran. False shows that the delay was already
    // in force by then; calling the callback earlier in the resume would change this value.
    EXPECT_EQ(RunChunk("return gRendering"), "false");
    // Clears the delay left behind by the resume, which TearDown does not reset.
    GameEngine::SetFrameDelay(0);

    // The script world's reset lets go of both.
    RunChunk("RegisterShutdownCallback('OnExit')");
    // The suspend callback is still registered from the steps above, so both pointers are set when
    // the script world goes down.
    ScriptManager::Shutdown();
    EXPECT_EQ(GameEngine::GetShutdownCallback(), nullptr);
    EXPECT_EQ(GameEngine::GetSuspendCallback(), nullptr);
    // Brings a script state up again, because the fixture's own tear-down still follows.
    ScriptManager::Initialize(false, false);
}

// A thread that waits for callbacks needs two things in order: a delivery pass, then a thread
// update. The test gives it an update alone first to show that this is not enough.
TEST_F(ScriptEngineFunctions, WaitForCallbacksResumesAtTheNextDeliveryPass) {
    RunChunk("gStage = 0 ThreadStart(function() gStage = 1 WaitForCallbacks() gStage = 2 end)");
    // ThreadStart runs the function at once up to its first wait, so the stage is 1 before any
    // update.
    EXPECT_EQ(RunChunk("return gStage"), "1");
    ScriptManager::UpdateThreads(ScriptManager::GetState());
    EXPECT_EQ(RunChunk("return gStage"), "1");  // no delivery pass yet
    // This flush is the delivery pass. It does not resume the thread itself; the update after it
    // does.
    PropertySet::FlushPendingCallbacks();
    ScriptManager::UpdateThreads(ScriptManager::GetState());
    EXPECT_EQ(RunChunk("return gStage"), "2");
    ConsoleCapture console;
    // With no thread to suspend, the call reports to the console and returns straight away, so the
    // rest of the chunk still runs.
    EXPECT_EQ(RunChunk("WaitForCallbacks() return 'returned'"), "returned");  // outside a thread
    EXPECT_TRUE(console.Contains("WaitForCallbacks"));
}

TEST_F(ScriptEngineFunctions, RandomNumbersSymbolsAndValuesFollowTheirRows) {
    // Before any PerfReset the stopwatch counts from the program's static initialisation (1 s
    // covers the units initialised in between), not from the counter's own origin.
    const double programSeconds =
        static_cast<double>(Timer::ReadCycles() - kProgramStartCycles) * Timer::GetSecondsPerCycle();
    // Has to come before the table below, whose PerfReset and PerfElapsedAndReset rows restart the
    // stopwatch. The program's own time is read first, so the 1 s of slack also covers running the
    // chunk.
    EXPECT_LE(std::stod(RunChunk("return select(1, PerfElapsed())")), programSeconds + 1.0);
    // RandomSeed 5: the sequence is the generator's from the seed, lo + n mod span (math.random(6)
    // is n mod 6 + 1 too).
    RandomGenerator expected(5, 0, 0, 0);
    // Built with a space after each number, as the chunks build theirs. The rows keep pointers
    // into this string, so it must not change before ExpectChunks is done.
    std::string sequence;
    for (int i = 0; i < 6; ++i)
        sequence += std::to_string(1 + expected.NextUInt32() % 6) + " ";
    // RandomInt(6, 1) gives the same sequence as RandomInt(1, 6), so the order of the bounds does
    // not matter. Fractions are cut off: 1.9 and 2.9 act as 1 and 2. Symbols ignore case, so
    // 'Harbour' and 'harbour' share a CRC. gic runs on across its arguments, which makes 'a', 'b',
    // 'c' equal to 'abc'. A Color without a fourth argument gets alpha 1.
    ExpectChunks({
        {"RandomSeed(5) local s = '' for i = 1, 6 do s = s .. RandomInt(1, 6) .. ' ' end return s", sequence.c_str()},
        {"RandomSeed(5) local s = '' for i = 1, 6 do s = s .. RandomInt(6, 1) .. ' ' end return s", sequence.c_str()},
        // One generator with math.random: its seed restarts RandomInt, and the two draw in turn.
        {"math.randomseed(5) local s = '' for i = 1, 6 do s = s .. RandomInt(1, 6) .. ' ' end return s",
         sequence.c_str()},
        {"RandomSeed(5) local s = '' for i = 1, 3 do s = s .. RandomInt(1, 6) .. ' ' .. math.random(6) .. ' ' end "
         "return s",
         sequence.c_str()},
        {"for i = 1, 20 do if RandomInt(3, 3) ~= 3 then return false end end return true", "true"},
        {"for i = 1, 20 do local n = RandomInt(1.9, 2.9) if n ~= 1 and n ~= 2 then return n end end return true",
         "true"},
        {"for i = 1, 20 do local f = RandomFloat(0, 1) if f < 0 or f > 1 then return f end end return true", "true"},
        {"return RandomInt()", "0"},
        {"return SymbolToCRC(Base64ToSymbol('AAAAAAAAAAE='))", "1"},
        {"return Base64ToSymbol('AAAAAAAAAA==')", "nil"},
        {"return Base64ToSymbol('AAA')", "nil"},
        {"return Base64ToSymbol('')", "nil"},
        {"return Base64ToSymbol({})", "nil"},
        {"return Hex64ToDec('ff')", "255"},
        {"return Hex64ToDec('0xff')", "255"},
        {"return Hex64ToDec('ffffffffffffffff')", "18446744073709551615"},
        {"return Hex64ToDec()", "0"},
        {"return Hex64ToDec('-1')", "0"},  // no sign, no white space: only hexadecimal digits
        {"return Hex64ToDec(' ff')", "0"},
        {"return SymbolToCRC('')", "0"},
        {"return SymbolToCRC(CRCToSymbol('0')) == SymbolToCRC('')", "true"},
        {"return SymbolToCRC(CRCToSymbol(SymbolToCRC('Harbour'))) == SymbolToCRC(StringToSymbol('harbour'))", "true"},
        {"return SymbolToString('Harbour')", ""},
        {"return string.format('%d', gic('', '', '', ''))", "0"},
        {"return string.format('%d', gic('abc', '', '', ''))", "891568576"},
        {"return gic('a', 'b', 'c', '') == gic('abc')", "true"},
        {"local h = CogwellHashString('') return #h .. tostring(h:match('^[0-9a-f]+$') ~= nil)", "64true"},
        {"return CogwellHashString('a') ~= CogwellHashString('')", "true"},
        {"local c = Color(1, 0.5, 0) return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a", "1 0.5 0 1"},
        {"local c = Color(1, 0.5, 0, 0.25) return c.a", "0.25"},
        {"return TypeName(1) .. ' ' .. TypeName({}) .. ' ' .. TypeName('s') .. ' ' .. TypeName(nil)",
         "number table string nil"},
        {"return IsScriptObject({})", "false"},
        {"return ValidateK3Object(5)", "false"},
        {"return select('#', PerfElapsed(9))", "2"},
        {"return PerfElapsedAndReset(9)", "9"},
        {"return select('#', PerfReset())", "0"},
    });
    RunChunk("ScriptEnumSetValues('Mood', 'calm', 'angry') ScriptEnumSetValues('Mood', 'other')");
    // The enumeration is registered as a class under the prefix "ScriptEnum:" plus the name given
    // by the script; pushing a value needs this description.
    MetaClassDescription* mood = MetaClassDescription::FindBySymbol(Symbol("ScriptEnum:Mood"));
    ASSERT_NE(mood, nullptr);
    {  // A value of a script enumeration reaches scripts as its text.
        ScriptEnum value;
        value.mCurValue = String("angry");
        lua_State* L = ScriptManager::GetState();
        ScriptManager::PushValue(L, &value, mood);
        // Pops the pushed value into a global, which keeps the stack level and lets an ordinary
        // chunk look at it.
        lua_setglobal(L, "mood");
        EXPECT_EQ(RunChunk("return type(mood) .. ' ' .. mood"), "string angry");
    }
    EXPECT_EQ(RunChunk("ScriptEnumSetValues()"), "nil");  // reported, nothing made
    // A missing or nil value is no script object either: reported like any other.
    for (const char* chunk : {"return ValidateK3Object(nil)", "return ValidateK3Object()", "return TypeName()"}) {
        // A new capture for each round, so every chunk has to produce the message itself and
        // cannot pass on an earlier one's.
        ConsoleCapture console;
        EXPECT_NE(RunChunk(chunk), "true") << chunk;
        EXPECT_TRUE(console.Contains("script object expected")) << chunk;
    }
}

TEST_F(ScriptEngineFunctions, PlatformQueriesAnswerAsTheDesktop) {
    // IsRunningGog is expected to be false here, before the block below sets Galaxy up. IsShipping
    // and IsEnginePC are the two queries that must answer true, and the loop over the others
    // returns false at the first one that does not answer false.
    ExpectChunks({
        {"return IsEnginePC()", "true"},
        {"return IsShipping()", "true"},
        {"for _, f in ipairs({IsEngineWin10, IsEngineWii, IsEngineWiiU, IsEngineXbox360, IsEngineXBOne, IsEnginePS3,"
         " IsEnginePS4, IsEngineVita, IsEngineMac, IsEngineIPhone, IsEngineAndroid, IsEngineAndroidTV, IsToolBuild,"
         " IsToolBuildRaw, IsRunningFromMaya, IsEditorMode, IsSafeMode, IsRunningSteam, IsRunningGog}) do"
         " if f() ~= false then return false end end return true",
         "true"},
        {"return ToolModeGet() == ToolModeGet()", "true"},
        {"return GetDateTimeWii()", ""},
        {"return CanActivateSystemHUD(1)", "nil"},
        {"return select('#', SetSystemInterruptionDelayTimeToDefault(1, 2))", "2"},
        {"return DeveloperKeyPressed()", "false"},
        {"return select('#', ActivateSystemHUD(1)) + select('#', PointerEnable(true, 2)) + select('#', ToolModeSet(3))",
         "0"},
        {"local v = GetDevicePhysicalSize() return v.x + v.y + v.z", "0"},
        {"return DeviceToViewport({x = 0.5, y = 0.5})", "nil"},  // no game window
    });
    { // A Galaxy library that loads but does not start: Galaxy runs for the script, inactive.
        GalaxyClient::ResetProcessState();
        // The connector reports success but leaves the API pointer unset, which is how the library
        // counts as loaded without having started. IsRunningGog then says true while IsActive
        // stays false.
        GalaxyClient::SetConnector([](StoreLibrary&, std::unique_ptr<GalaxyStoreApi>&) { return true; });
        GalaxyClient::Create();
        GalaxyClient::Update();
        EXPECT_FALSE(GalaxyClient::IsActive());
        EXPECT_EQ(RunChunk("return IsRunningGog()"), "true");
        EXPECT_EQ(RunChunk("return IsRunningSteam()"), "false");
        GalaxyClient::ResetProcessState();
        GalaxyClient::SetConnector(nullptr);
    }
    RunChunk("SystemInterruptionEnable(false)");
    EXPECT_FALSE(ScriptPlatformQueryFunctions::IsSystemInterruptionEnabled());
    RunChunk("SystemInterruptionEnable(true)");
    // "US" maps to 244, and a code that is no known territory gives -1.
    EXPECT_EQ(ScriptPlatformQueryFunctions::GeoIdOfTerritory("US"), 244);
    EXPECT_EQ(ScriptPlatformQueryFunctions::GeoIdOfTerritory("ZZ"), -1);

    // The click goes into the program's own window message queue, never to the desktop.
    std::vector<WindowMessageRecord> drained;
    // Empties the queue first, so the two messages counted below can only come from the click.
    NativeWindow::PollMessages(drained);
    // MouseClick hands its argument back and posts a button press followed by a release, in that
    // order.
    EXPECT_EQ(RunChunk("return MouseClick(5)"), "5");
    std::vector<WindowMessageRecord> messages;
    NativeWindow::PollMessages(messages);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].mMessage, WindowMessage::eLButtonDown);
    EXPECT_EQ(messages[1].mMessage, WindowMessage::eLButtonUp);
}

TEST_F(ScriptEngineFunctions, ViewportConversionsUseTheLetterboxedView) {
    ASSERT_TRUE(NativeWindow::Startup());
    DisplaySettings::Reset();
    // Worked example for the rows: a 1440 wide view centred in a 1920 wide window starts at (1920
    // - 1440) / 2 = 240. Viewport x 0 is then 240 / 1920 = 0.125 of the screen, and viewport x 0.5
    // is (240 + 720) / 1920 = 0.5. The view is as high as the window, so y stays the same.
    DisplaySettings::SetWindowSize(Vector2(1920.0f, 1080.0f));
    DisplaySettings::SetGameViewSource([](Vector2* offset, Vector2* size) {
        *offset = Vector2(240.0f, 0.0f);
        *size = Vector2(1440.0f, 1080.0f);
    });
    auto* window = new GameWindow_WTL();
    // ScreenToViewport is the inverse: x 0.125 is pixel 240, the view's left edge, hence 0. Both
    // dimension queries give the size of the view, 1440 by 1080, and not that of the window.
    ExpectChunks({
        {"local v = ViewportToScreen({x = 0.5, y = 0.5}) return v.x .. ' ' .. v.y .. ' ' .. v.z", "0.5 0.5 0"},
        {"local v = ViewportToScreen({x = 0, y = 0}) return v.x .. ' ' .. v.y .. ' ' .. v.z", "0.125 0 0"},
        {"local v = ViewportToDevice({x = 0, y = 0}) return v.x .. ' ' .. v.y", "0.125 0"},
        {"local v = ScreenToViewport({x = 0.125, y = 1}) return v.x .. ' ' .. v.y .. ' ' .. v.z", "0 1 0"},
        {"local v = GetViewportDimensions() return v.x .. ' ' .. v.y", "1440 1080"},
        {"local v = GetDeviceDimensions() return v.x .. ' ' .. v.y", "1440 1080"},
    });
    {
        ConsoleCapture console;
        // An argument that is no point is reported and taken as (0, 0), which gives the same 0.125
        // as that row in the table.
        EXPECT_EQ(RunChunk("local v = ViewportToScreen('x') return v.x .. ' ' .. v.y"), "0.125 0");
        EXPECT_TRUE(console.Contains("point"));
    }
    // The window goes first, while the view source and the settings it was created under are still
    // in place.
    delete window;
    DisplaySettings::SetGameViewSource(nullptr);
    DisplaySettings::Reset();
}

TEST_F(ScriptEngineFunctions, DebuggingAndMemoryFunctionsFollowTheirRows) {
    // A reference to the live settings, so each check below sees what the chunk before it has just
    // written.
    const HandleObjectCache::MemorySettings& settings = HandleObjectCache::GetSettings();
    EXPECT_FLOAT_EQ(settings.mSweepTimeLimit, 0.0025f);
    // A 0 stands for the built-in value of that parameter. Only the second argument is taken as
    // given, 0.5; the others become 0.1, 0.2 and 0.3.
    RunChunk("MemorySetReclaimParams(0, 0.5, 0, 0)");
    EXPECT_FLOAT_EQ(settings.mHeapLowFraction, 0.1f);
    EXPECT_FLOAT_EQ(settings.mVideoLowFraction, 0.5f);
    EXPECT_FLOAT_EQ(settings.mHeapTargetFraction, 0.2f);
    EXPECT_FLOAT_EQ(settings.mVideoTargetFraction, 0.3f);
    // Missing arguments count as 0 as well, so the fraction of 0.5 set above returns to 0.1.
    RunChunk("MemorySetReclaimParams()");
    EXPECT_FLOAT_EQ(settings.mVideoLowFraction, 0.1f);
    RunChunk("MemorySetIncrementalParams(0, 0, 0, 0, 0, 0)");
    // The value used for a 0 is not the starting default: the sweep limit was 0.0025 before the
    // call and is 0.001 after it.
    EXPECT_FLOAT_EQ(settings.mSweepTimeLimit, 0.001f);
    EXPECT_EQ(settings.mDropCount, 128);
    EXPECT_EQ(settings.mVisitBudget, 128);
    EXPECT_FLOAT_EQ(settings.mHeapFractionWithVideo, 0.12f);
    EXPECT_FLOAT_EQ(settings.mVideoFraction, 0.12f);
    EXPECT_FLOAT_EQ(settings.mHeapFractionWithoutVideo, 0.16f);

    RunChunk("NoteAddCategory('Bug', {r = 1, g = 0, b = 0, a = 1}) NoteAddCategory('Bug')");
    // A second add under the same name makes no new category and leaves the colour alone: the red
    // of the first call is still there, though the second gave no colour.
    EXPECT_EQ(NoteCategory::GetCount(), 1);
    ASSERT_NE(NoteCategory::Find(String("Bug")), nullptr);
    EXPECT_FLOAT_EQ(NoteCategory::Find(String("Bug"))->mColor.r, 1.0f);
    RunChunk("for i = 1, 60 do NoteAddCategory('Note ' .. i) end");
    // With "Bug" already present, 60 more names would make 61, but the count stops at
    // kMaxCategories and the extra names are dropped without a Lua error.
    EXPECT_EQ(NoteCategory::GetCount(), NoteCategory::kMaxCategories);

    // Saved and put back by hand, because TearDown does not cover the console. The fraction in 2.7
    // is cut off, not rounded.
    const int32_t verbosity = ConsoleBase::Get().GetVerbosity();
    RunChunk("ConsoleSetVerbosity(2.7)");
    EXPECT_EQ(ConsoleBase::Get().GetVerbosity(), 2);
    ConsoleBase::Get().SetVerbosity(verbosity);

    // SQLConnect(7) gives back 7 and then false. The concat is limited to the first element
    // because table.concat raises an error on a boolean; the second value is read through select.
    ExpectChunks({
        {"return table.concat({SQLConnect(7)}, ',', 1, 1) .. tostring(select(2, SQLConnect(7)))", "7false"},
        {"return SQLDisconnect(3)", "3"},
        {"return select('#', BreakIntoDebugger(1, 2)) + select('#', ValidateMemory())", "2"},
        {"return ToolComm_Connect()", "false"},
        {"return GameComm_Send('x')", "false"},
        {"return select('#', Trace('text', true)) + select('#', Trace({})) + select('#', LuaSTFU(true)) +"
         " select('#', QuibFunc2())",
         "0"},
        {"return select('#', GarbageCollect(1, 2))", "2"},
        {"return GetHeapSizeMB() >= 0 and GetHeapAllocated() >= 0 and GetVramAllocated() >= 0", "true"},
        {"MemoryReclaimHeap(1) MemoryReclaimVram(1) return 'ok'", "ok"},
    });
}

TEST_F(ScriptEngineFunctions, ScriptsFilesAndPreferences) {
    // DoLoad runs a file now, takes its OnSetupAgent and makes it the current script.
    BlowfishCipher::InitDefault();
    const std::string text = "gExtraLoaded = true function OnSetupAgent(agent) end";
    WriteBytes("extra.lua", ScriptFileFormat::Encipher(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                                       *BlowfishCipher::GetDefault()));
    // Counted before the load, so the check measures the one callback the file adds whatever was
    // registered already.
    const int32_t callbacks = ScriptManager::GetAgentSetupCallbacks().GetSize();
    EXPECT_EQ(RunChunk("DoLoad('extra.lua') return gExtraLoaded"), "true");
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), callbacks + 1);
    EXPECT_EQ(RunChunk("return ScriptManagerGetCurrentScriptName()"), "extra.lua");
    // LoadScript queues the file for the next update, in a fresh state.
    RunChunk("LoadScript('next.lua')");
    EXPECT_EQ(ScriptManager::GetQueuedScriptFile(), "next.lua");
    // Queues an empty name in place of 'next.lua', which does not exist here, so no later update
    // tries to load it.
    ScriptManager::QueueScriptFile(String(), false);

    // The executable: its path, and ToolModeGet its size.
    WriteBytes("program.bin", std::vector<uint8_t>(1234, 7));
    const std::string program = mFolder.File("program.bin");
    GameEngine::SetExecutablePath(program.c_str());
    EXPECT_EQ(RunChunk("return GetExecutable()"), program);
    // The size in bytes of the file at the executable path; a path that cannot be found gives 0
    // below.
    EXPECT_EQ(RunChunk("return ToolModeGet()"), "1234");
    GameEngine::SetExecutablePath("/no/such/program");
    EXPECT_EQ(RunChunk("return ToolModeGet()"), "0");
    GameEngine::SetExecutablePath(nullptr);

    GameEngine::SetCommandLine("-play");
    EXPECT_EQ(RunChunk("return IsRunningFromCommandLine()"), "true");
    GameEngine::SetCommandLine(nullptr);
    EXPECT_EQ(RunChunk("return IsRunningFromCommandLine()"), "false");

    // The usage time goes into "prefs.prop"; GetPreferences gives the preferences' table.
    PropertySet& prefs = CachedSet("prefs.prop");
    FrameTimer::Get().Update();
    RunChunk("UpdateUsagePrefs()");
    ASSERT_NE(prefs.GetKeyValue<float>(Symbol("Usage Session Execution Time")), nullptr);
    *GameEngine::GetPreferences() = SetHandle("prefs.prop");
    EXPECT_EQ(RunChunk("return type(GetPreferences())"), "table");
    *GameEngine::GetPreferences() = Handle<PropertySet>();

    // Full screen by default; FullScreen(false) makes a window, FullScreen() goes back.
    DisplaySettings::Reset();
    // The rows build on one another. FullScreen(false) twice in a row stays windowed, so the call
    // sets a state and does not toggle it.
    ExpectChunks({
        {"return IsFullScreen()", "true"},
        {"FullScreen(true) return IsFullScreen()", "true"},
        {"FullScreen(false) return IsFullScreen()", "false"},
        {"FullScreen(false) return IsFullScreen()", "false"},
        {"FullScreen() return IsFullScreen()", "true"},
    });
    DisplaySettings::Reset();

    setenv("LC_ALL", "en_US.UTF-8", 1);
    // Both region queries follow the locale variable: the US territory gives 244, the same id
    // GeoIdOfTerritory returns for "US".
    EXPECT_EQ(RunChunk("return RegionGetGeo() .. ' ' .. RegionGetLocale()"), "244 244");
    unsetenv("LC_ALL");
    // The language depends on the machine running the test, so only the kind of result is checked.
    EXPECT_EQ(RunChunk("local l = GetUserSystemLanguage() return l == nil or type(l) == 'string'"), "true");
}

// No function of these libraries raises a Lua error of its own, whatever it is given: nothing,
// or values of the wrong kinds. Those that quit, restart or replace the game are left out.
TEST_F(ScriptEngineFunctions, MissingAndWrongArgumentsNeverRaise) {
    const std::set<std::string> kLeftOut = {"EngineQuit", "ResetEngine", "ResetSystemHardware", "LoadScript",
                                            "FullScreen", "QuibFunc2"};
    ConsoleCapture console;
    for (const ScriptLibraryNames& library : ScriptNames::GetSystemLibraries()) {
        if (library.mNumber != 14 && library.mNumber != 16 && library.mNumber != 37 && library.mNumber != 38 &&
            library.mNumber != 41 && library.mNumber != 55)
            continue;
        for (const char* name : library.mNames) {
            if (kNotYetRegistered.count(name) != 0 || kLeftOut.count(name) != 0)
                continue;
            // Four argument lists for each function: none, values of the wrong kinds, explicit
            // nils, and numbers that are negative, huge or NaN.
            for (const char* arguments : {"", "{}, true, 'x', {}", "nil, nil, nil", "-1, -2, 1e30, 0/0"}) {
                // Builds for example "local ok, message = pcall(SetTimeScale, -1, -2, 1e30, 0/0)
                // return ok or message". The comma is added only when arguments follow, as
                // "pcall(f, )" would not parse. On a failure the chunk returns the error text,
                // which then shows up in the test output.
                const std::string chunk =
                    std::string("local ok, message = pcall(") + name + (*arguments != '\0' ? ", " : "") + arguments +
                    ") return ok or message";
                EXPECT_EQ(RunChunk(chunk.c_str()), "true") << name << "(" << arguments << ")";
            }
        }
    }
}

TEST_F(ScriptEngineFunctions, WalkAnimatorPrioritiesAndQueriesWithoutAWalkAnimator) {
    // The priorities are static, so they are put to their starting values here and again at the
    // end.
    WalkAnimator::ResetPriorities();
    // The two priority functions hand their arguments back. The queries for an agent that does not
    // exist answer 0 or nil, and the setter lets the chunk run on to its return.
    ExpectChunks({
        {"local a, b = WalkAnimatorUseCurrentPriorities(1, 'x') return a .. b", "1x"},
        {"local a = WalkAnimatorUsePrioritiesVer2(7) return a", "7"},
        {"return AgentGetForwardAnimVelocity('nobody')", "0"},
        {"return AgentGetWalkAnimatorIdleController('nobody') == nil", "true"},
        {"return AgentGetWalkAnimatorForwardController() == nil", "true"},
        {"AgentSetWalkAnimatorPrevPos('nobody', 1) return 'done'", "done"},
    });
    WalkAnimator::UseCurrentPriorities();  // keeps the second version's priorities
    EXPECT_EQ(WalkAnimator::GetPriorityFlags(), 3u);
    // The forward and eye priorities sit one apart, -549 and -548. They are the second version's
    // values, set by the table's second row and not undone by the later call.
    EXPECT_EQ(WalkAnimator::GetForwardPriority(), -549);
    EXPECT_EQ(WalkAnimator::GetEyePriority(), -548);
    WalkAnimator::ResetPriorities();
}
