/*
 * Checks the script functions that find, load, create, copy and delete resources. Lua chunks run
 * in one state, and the tests compare their text results with the handle cache, the files on disk
 * and the console. Asynchronous loads need help from the test: worker threads do the reading, then
 * LoadFrame installs the results and runs a frame, in which waiting script threads resume. Record
 * pointers come from the cache and let the tests read priorities, keep times and load state
 * directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "os/threads/ThreadYield.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/propertyset/PropertySet.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "script_api/resource/ScriptResourceTestGame.h"
#include "script_api/resource/ScriptResourceFunctions.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

// "<Game>/" holds the property set "hero.prop" (Health 5), the text file a.txt and notes.lua;
// the asynchronous loader runs.
class ScriptResourceBindings : public ScriptResourceTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        ScriptResourceTestGame::SetUp();
        // The loader starts once the game is set up, and TearDown stops it before the game goes,
        // so its workers do not run without one.
        ASSERT_TRUE(AsyncLoadManager::Initialize());
        PropertySet hero;
        hero.SetKeyValue<int32_t>(Symbol("Health"), 5);
        const layouttest::StreamImage image = layouttest::WriteImage(hero);
        WriteBytes("hero.prop", image.With(image.mMain));
        WriteText("a.txt", "alpha");
        WriteText("notes.lua", "-- notes");
        WriteSecret();
        // Each logged text gets a space after it, so Log('loaded') leaves 'loaded ' and several
        // entries stay apart.
        RunChunk("gLog = '' function Log(text) gLog = gLog .. text .. ' ' end");
    }
    void TearDown() override {
        AsyncLoadManager::Shutdown();
        ScriptResourceTestGame::TearDown();
    }
    // Reads and empties the Lua log in one go, so each check sees just what was logged since the
    // one before.
    std::string Log() { return RunChunk("local l = gLog gLog = '' return l"); }
    // Lets the loader's workers finish and installs what they read, then one frame.
    void LoadFrame() {
        // The wait is bounded: 100000 sleeps of a millisecond, about 100 seconds or more, after
        // which a stuck loader shows up as a failed expectation and not as a hang.
        for (int i = 0; i < 100000 && AsyncLoadManager::Get()->GetQueuedCount() > 0; ++i)
            SleepMilliseconds(1);
        // Completed reads are installed here, on the calling thread; the frame comes after it so
        // that script threads waiting for the resource find it loaded when they are resumed.
        AsyncLoadManager::Get()->ProcessCompletedLoads();
        Frame();
    }
    // Looks a record up without making one: null means the cache knows no such name. The pointer
    // is good only while the record stays in the cache.
    static HandleObjectInfo* Record(const char* name) {
        return HandleObjectCache::Get()->FindHandle(ResourceAddress(Symbol(name))).GetHandleObjectInfo();
    }

};

TEST_F(ScriptResourceBindings, LoadingQueriesAndConstantAnswers) {
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    lua_State* L = ScriptManager::GetState();
    // Two Symbols handed to Lua as globals: the rows below use them to set lookup by Symbol apart
    // from lookup by text.
    ScriptManager::PushSymbol(L, Symbol("never.prop"));
    lua_setglobal(L, "gNever");
    ScriptManager::PushSymbol(L, Symbol("hero.prop"));
    lua_setglobal(L, "gHeroSymbol");
    // The rows depend on their order. Load(gHeroSymbol) gives nil at first, because no record is
    // named hero.prop yet; after Load('hero.prop') has made the record, Unload and Load accept the
    // Symbol. The key in LoadWithEncryptionKey plays no part, since the resource is loaded by
    // then. The count of 3 for '*' is hero.prop, a.txt and notes.lua.
    const Case kCases[] = {
        {"return ResourceExists('hero.prop')", "true"},
        {"return ResourceExists('')", "false"},
        {"return ResourceExists('missing.prop')", "false"},
        {"return ResourceExists()", "false"},
        {"return Load(gNever)", "nil"},
        {"return PreLoad(gNever)", "false"},  // a symbol finds only a record named before
        {"return Load(gHeroSymbol)", "nil"},
        {"return ResourceIsLoaded('hero.prop')", "false"},
        {"return PreLoad('missing.prop')", "true"},  // a handle, nothing loaded
        {"return PreloadAsync()", "false"},
        {"return ResourceIsLoaded('missing.prop')", "false"},
        {"gHero = Load('hero.prop') return gHero.Health", "5"},
        {"Unload(gHeroSymbol) return ResourceIsLoaded('hero.prop')", "false"},  // named now
        {"return Load(gHeroSymbol).Health", "5"},
        {"return ResourceExists(gHero)", "true"},
        {"return ResourceIsLoaded('hero.prop')", "true"},
        {"return ResourceGetName(gHero)", "hero.prop"},
        {"return ResourceGetName('missing.prop')", "nil"},
        {"return LoadWithEncryptionKey('hero.prop', 'key').Health", "5"},  // loaded already
        {"return LoadWithEncryptionKey('missing.prop')", "nil"},
        {"return Save()", "false"},
        {"return Revert()", "false"},
        {"return Revert('hero.prop', 'locator:somewhere')", "false"},
        {"return Revert('hero.prop')", "true"},
        {"return Revert('missing.prop')", "false"},  // nothing to read again
        {"ResourceSetNonPurgable('hero.prop', true) ResourceSetNonPurgable() return 1", "1"},
        {"local n = 0 for _ in pairs(ResourceGetNames('*.PROP')) do n = n + 1 end return n", "1"},
        {"return ResourceGetNames('*.lua')[1]", "notes.lua"},
        {"return #ResourceGetSymbols('*.txt')", "1"},
        {"return ResourceLocationGetNames('<Game>/', '*.LUA')[1]", "notes.lua"},
        {"return #ResourceLocationGetSymbols('<Game>/', '*')", "3"},
        {"return #ResourceLocationGetNames('<Nowhere>/', '*')", "0"},
        {"return #ResourceLocationGetNames()", "0"},
        {"return select('#', ResourceOpenUser(1, 'two'))", "2"},
        {"return select(2, ResourceOpenUser(1, 'two'))", "two"},
        {"return LoadFromJSONAndSaveAsResource('x')", "false"},
        {"return SaveAsJSON('x')", "false"},
        {"return ResourceGetLoadingCall()", ""},
        {"ResourceSetLoadingCall('Loading()') return ResourceGetLoadingCall()", ""},
        {"return ResourceResolveURLToConcrete('x')", "nil"},
        {"return ResourceGetURLAsLocal('x')", "nil"},
        {"return ResourceGetURL('x')", "nil"},
        {"ResourceSaveManifest('m') ResourceLoadManifest('m') ResourcePrintLocations('*.prop') return 1", "1"},
        {"UnloadAll() return 1", "1"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
    // Asking by Symbol left no record behind, unlike PreLoad('missing.prop'), which answers true
    // because text gives it a handle.
    EXPECT_EQ(Record("never.prop"), nullptr);

    // The counter is not reset for this test, so the checks are relative to its start value: no
    // argument adds 1, then 3 more give batch + 4.
    const int32_t batch = EngineFrameCounters::GetPreloadBatchNumber();
    RunChunk("ResourceAdvancePreloadBatch()");
    EXPECT_EQ(EngineFrameCounters::GetPreloadBatchNumber(), batch + 1);
    RunChunk("ResourceAdvancePreloadBatch(3)");
    EXPECT_EQ(EngineFrameCounters::GetPreloadBatchNumber(), batch + 4);
}

TEST_F(ScriptResourceBindings, CreateMakesOneResourcePerName) {
    EXPECT_EQ(RunChunk("return Create('fresh.prop')"), "true");  // in memory, under the cache scheme
    EXPECT_EQ(RunChunk("return ResourceExists('kvcache:fresh.prop')"), "true");
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("fresh.prop")));
    {
        // The refused names are one in use, one under 'locator:', one whose extension has no type,
        // an empty one and none at all; the message checked at the end is for the name in use.
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("return Create('fresh.prop')"), "false");  // a second time
        EXPECT_EQ(RunChunk("return Create('locator:other.prop')"), "false");
        EXPECT_EQ(RunChunk("return Create('thing.zzz')"), "false");
        EXPECT_EQ(RunChunk("return Create('')"), "false");
        EXPECT_EQ(RunChunk("return Create()"), "false");
        EXPECT_TRUE(console.Contains("exists already"));
    }
}

TEST_F(ScriptResourceBindings, CopiesAndDeletionsStayInsideRegisteredLocations) {
    EXPECT_EQ(RunChunk("return ResourceCopy('a.txt', 'a.txt')"), "true");  // onto itself
    EXPECT_EQ(ReadText(mFolder.File("a.txt")), "alpha");
    EXPECT_EQ(RunChunk("return ResourceCopy('a.txt', 'c.txt')"), "true");
    EXPECT_EQ(ReadText(mFolder.File("c.txt")), "alpha");
    EXPECT_EQ(RunChunk("return ResourceCopy('a.txt', 'kvcache:d.txt')"), "false");  // untyped into the cache
    EXPECT_EQ(RunChunk("return ResourceCopy('missing.txt', 'e.txt')"), "false");
    EXPECT_EQ(RunChunk("return ResourceCopy()"), "false");
    {  // Names that try to leave the registered locations.
        ConsoleCapture console;
        const std::string outsideName = std::filesystem::path(mOutside.GetPath()).filename().string();
        EXPECT_EQ(RunChunk(("return ResourceCopy('a.txt', '../" + outsideName + "/secret.txt')").c_str()), "false");
        EXPECT_EQ(RunChunk(("return ResourceCopy('a.txt', 'file:" + mOutside.File("secret.txt") + "')").c_str()),
                  "false");
        EXPECT_EQ(RunChunk(("return ResourceCopy('file:" + mOutside.File("secret.txt") + "', 'stolen.txt')").c_str()),
                  "false");
        EXPECT_EQ(RunChunk(("return ResourceDelete('file:" + mOutside.File("secret.txt") + "')").c_str()), "false");
    }
    // The return values alone could hide damage, so the outside file is read back, and the game
    // folder is checked for a stolen copy.
    EXPECT_EQ(ReadText(mOutside.File("secret.txt")), "secret");
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("stolen.txt")));
    // A 'file:' address is accepted when its path lies inside a registered folder, as here; the
    // same scheme was refused above for the outside folder.
    EXPECT_EQ(RunChunk(("return ResourceCopy('hero.prop', 'file:" + mFolder.File("copy.prop") + "')").c_str()),
              "true");  // typed
    // The typed copy exists and reads back with the source's keys.
    EXPECT_TRUE(std::filesystem::exists(mFolder.File("copy.prop")));
    // The copy was addressed by its path, so the directory is rescanned before the plain name
    // 'copy.prop' is looked up.
    mpDirectory->Rescan();
    EXPECT_EQ(RunChunk("return PropertyGet(Load('copy.prop'), 'Health')"), "5");
    EXPECT_EQ(RunChunk("return ResourceCopy('hero.prop', 'nowhere:copy2.prop')"), "false");
    // Written into a registered location; never outside one.
    EXPECT_EQ(RunChunk(("return Create('file:" + mFolder.File("made.prop") + "')").c_str()), "true");
    EXPECT_TRUE(std::filesystem::exists(mFolder.File("made.prop")));
    EXPECT_EQ(RunChunk(("return Create('file:" + mOutside.File("made.prop") + "')").c_str()), "false");
    EXPECT_FALSE(std::filesystem::exists(mOutside.File("made.prop")));
    mpDirectory->Rescan();
    EXPECT_EQ(RunChunk("return ResourceDelete('made.prop')"), "true");
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("made.prop")));
    EXPECT_EQ(RunChunk("return ResourceDelete('missing.prop')"), "false");
    EXPECT_EQ(RunChunk("return ResourceDelete()"), "false");
}

// A resource a script holds, deleted from its location: the script object lets go of the
// record (the table reaches nothing), so the record leaves the cache with the file.
TEST_F(ScriptResourceBindings, ADeletedResourceLetsGoOfItsScriptObject) {
    PropertySet gone;
    gone.SetKeyValue<int32_t>(Symbol("Health"), 3);
    const layouttest::StreamImage image = layouttest::WriteImage(gone);
    WriteBytes("gone.prop", image.With(image.mMain));
    // The global gGone keeps the script object alive across the deletion, which is the case under
    // test: without it the record could leave the cache for lack of users.
    EXPECT_EQ(RunChunk("gGone = Load('gone.prop') return PropertyGet(gGone, 'Health')"), "3");
    ASSERT_NE(Record("gone.prop"), nullptr);
    EXPECT_EQ(RunChunk("return tostring(ResourceDelete('gone.prop'))"), "true");
    EXPECT_EQ(Record("gone.prop"), nullptr);
    ConsoleCapture console;  // the table is bound to nothing now
    // tostring raises an error when given no value at all, so 'nil' here means that PropertyGet
    // returned one nil and did not fail.
    EXPECT_EQ(RunChunk("return tostring(PropertyGet(gGone, 'Health'))"), "nil");
}

// A keep time given as anything but nil counts: what is no number keeps the resource for 0
// seconds from now, and only nil (or no argument) leaves it unkept.
TEST_F(ScriptResourceBindings, AKeepTimeOtherThanNilIsReadAsANumber) {
    FrameTimer& timer = FrameTimer::Get();
    timer.SetFixedStep(0.05f);
    timer.Update();  // game time starts above 0, so "now" shows in the kept-until time
    timer.SetFixedStep(0.0f);
    const float now = timer.GetGameTime();
    ASSERT_GT(now, 0.0f);
    RunChunk("Load('hero.prop')");
    HandleObjectInfo* hero = Record("hero.prop");
    ASSERT_NE(hero, nullptr);
    // The rows work on the same record, so each call must overwrite the time left by the one
    // before. With now at 0.05, the first gives 10.05, nil then clears it to 0, and false, which
    // is no number, gives 0.05.
    const std::pair<const char*, float> cases[] = {{"LoadAsync('hero.prop', 0, 0, 10)", now + 10.0f},
                                                   {"LoadAsync('hero.prop', 0, 0, nil)", 0.0f},
                                                   {"LoadAsync('hero.prop', 0, 0, false)", now},
                                                   {"LoadAsync('hero.prop')", 0.0f},
                                                   {"LoadAsync('hero.prop', 0, 0, 'soon')", now}};
    for (const auto& [chunk, keptUntil] : cases) {
        RunChunk(chunk);
        EXPECT_FLOAT_EQ(hero->mAsyncLockTime, keptUntil) << chunk;
    }
}

TEST_F(ScriptResourceBindings, WaitsResumeWhenTheLoadIsInstalled) {
    // Priorities are kept within -1 to 1: 5 becomes 1, -7 becomes -1, and 0 stays.
    EXPECT_EQ(ScriptResourceFunctions::ClampPriority(5), 1);
    EXPECT_EQ(ScriptResourceFunctions::ClampPriority(-7), -1);
    EXPECT_EQ(ScriptResourceFunctions::ClampPriority(0), 0);
    // Queues the load with its priority -7 clamped to -1. Nothing is installed until LoadFrame, so
    // the pending load can be examined.
    RunChunk("LoadAsync('hero.prop', -7, 30)");
    HandleObjectInfo* hero = Record("hero.prop");
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->HasAsyncLoad());
    EXPECT_EQ(hero->mpAsyncLoadInfo->mLoadPriority, -1);
    RunChunk("LoadAsync('hero.prop', 5, 0, nil)");  // raised, clamped
    EXPECT_EQ(hero->mpAsyncLoadInfo->mLoadPriority, 1);
    // The thread runs inside ThreadStart up to its wait, so the log is still empty; LoadFrame
    // installs the load and resumes the thread, which then logs.
    RunChunk("gT = ThreadStart(function() LoadAsyncAndWait('hero.prop') Log('loaded') end)");
    EXPECT_EQ(Log(), "");  // waiting
    LoadFrame();
    EXPECT_EQ(Log(), "loaded ");
    EXPECT_TRUE(hero->IsLoaded());
    // Loaded already: no wait at all.
    RunChunk("ThreadStart(function() LoadAsyncAndWait('hero.prop') Log('at once') end)");
    EXPECT_EQ(Log(), "at once ");
    RunChunk("ThreadStart(function() WaitForResource('hero.prop') WaitForResource() Log('none pending') end)");
    EXPECT_EQ(Log(), "none pending ");
    // From the main script nothing waits.
    EXPECT_EQ(RunChunk("_LoadAsync('notes.lua') LoadAsyncAndWait('missing.prop') return 1"), "1");
    // Lets the load started by _LoadAsync finish before TearDown stops the loader.
    LoadFrame();
}

// The resource-name text of a parsed address and the location that holds it; nil with a plain
// console line (level 0, no channel) when there is none.
TEST_F(ScriptResourceBindings, AddressesGiveTheirResourceNames) {
    EXPECT_EQ(RunChunk("return ResourceAddressGetResourceName('<Game>/hero.prop')"), "hero.prop");
    EXPECT_EQ(RunChunk("return ResourceAddressGetResourceName('hero.prop')"), "hero.prop");
    EXPECT_EQ(RunChunk("return ResourceResolveAddressToConcreteLocationID('hero.prop') == StringToSymbol('<Game>/')"),
              "true");
    // Each chunk calls the function twice: once to count the results, once to show them. '1nil'
    // therefore stands for exactly one nil, which a call with no result would not give.
    const struct {
        const char* mpChunk;
        const char* mpLine;
    } kNone[] = {
        {"return select('#', ResourceAddressGetResourceName('<Game>/')) .. "
         "tostring(ResourceAddressGetResourceName('<Game>/'))",
         "names no resource"},
        {"return select('#', ResourceResolveAddressToConcreteLocationID('nothing.prop')) .. "
         "tostring(ResourceResolveAddressToConcreteLocationID('nothing.prop'))",
         "no location holds 'nothing.prop'"},
    };
    for (const auto& c : kNone) {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk(c.mpChunk), "1nil") << c.mpChunk;
        // Checked before front() is taken, which needs a line to exist. Two calls may print two
        // lines, so the first is examined.
        ASSERT_GE(console.GetLineCount(), 1u) << c.mpChunk;
        const ConsoleCapture::Line line = console.GetLines().front();
        EXPECT_NE(line.mText.find(c.mpLine), std::string::npos) << line.mText;
        EXPECT_EQ(line.mLevel, 0) << c.mpChunk;
        EXPECT_FALSE(line.mbHasChannel) << c.mpChunk;
    }
}
