// The input library from Lua: code names, devices, and input mappers driven by scripts and
// fed through the game window's play mode, as key presses reach them in the game.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "app/input/InputMapper.h"
#include "app/input/PlatformInputMapper.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/SceneTestGame.h"
#include "script/shell/GameWindow_PlayMode.h"
#include "script/shell/ScriptInputMapperCalls.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"
#include "window/WindowMessages.h"

namespace {

// A Lua chunk and the text its result must read as. Numbers, booleans and nil are compared in
// their text form, so an index is written "0" and a missing result "nil".
struct InputChunkCase {
    const char* mChunk;
    const char* mExpected;
};

// Two mappers are ready for each test, both inactive and without mappings. Scripts name them
// 'menu' and 'pause', while the pointers let a test look at the same objects directly, to see what
// a script call stored.
class ScriptInputFunctions : public SceneTestGame {
protected:
    // The mappers are added last, once the base class has set up the game and the input calls are
    // installed. TearDown undoes the input steps before it hands over to the base class.
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        ScriptInputMapperCalls::Install();
        InputMapper::SetInputEnabled(true);
        PlatformInputMapper::CreateDefault();
        mpMenu = AddMapper("menu.imap");
        mpPause = AddMapper("pause.imap");
    }
    // The mapper update runs after the shutdown and with input switched off, since changes to the
    // active list wait for an update; it comes before the platform mapper and the script calls are
    // removed.
    void TearDown() override {
        InputMapper::ShutdownAll();
        InputMapper::SetInputEnabled(false);
        InputMapper::UpdateAll();
        PlatformInputMapper::Destroy();
        ScriptInputMapperCalls::Uninstall();
        SceneTestGame::TearDown();
    }
    // Puts a mapper in the handle cache under its full resource name. That is how a script's
    // 'menu' finds it: the library adds the extension and looks up "menu.imap".
    static InputMapper* AddMapper(const char* name) {
        auto* mapper = new InputMapper();
        mapper->mName = name;
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), mapper,
                                                                      GetTypeDescription<InputMapper>());
        // The local handle is gone when this returns and the fixture keeps a bare pointer, so the
        // cached object is marked to stay; a purge would otherwise leave mpMenu or mpPause
        // dangling.
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        return mapper;
    }
    // A key going down and up in the game window, then the frame's input step.
    static void PressKey(uint64_t virtualKey) {
        // A new play mode for each press, so nothing it may hold carries over from one press to
        // the next.
        GameWindow_PlayMode mode;
        int64_t result = 0;
        mode.ProcessWindowMessage(nullptr, WindowMessage::eKeyDown, virtualKey, 0, result, 0);
        mode.ProcessWindowMessage(nullptr, WindowMessage::eKeyUp, virtualKey, 0, result, 0);
        InputMapper::UpdateAll();
    }
    // Runs the cases in order on one Lua state, so a case can build on those before it, as the
    // growing indices of the mapping test do. A failure prints the chunk and the rest still run.
    static void ExpectChunks(std::initializer_list<InputChunkCase> cases) {
        for (const InputChunkCase& c : cases)
            EXPECT_EQ(RunChunk(c.mChunk), c.mExpected) << c.mChunk;
    }

    InputMapper* mpMenu = nullptr;
    InputMapper* mpPause = nullptr;
};

}  // namespace

TEST_F(ScriptInputFunctions, CodeNamesAndDevicesAnswerAsTheDesktop) {
    // Code 1024 is compared with InputHasJoystick instead of a fixed answer, as that depends on
    // the machine running the test. In the last case `select('#', ...)` counts returned values: a
    // sum of 0 means that none of the three calls returns anything, not even nil.
    ExpectChunks({
        {"return InputGetInputCodeName(65)", "A"},
        {"return InputGetInputCodeName(4000)", " - UNKNOWN - "},
        {"return InputGetInputCodeName()", "None"},
        {"return InputPlatformSupportsEvent(784)", "true"},
        {"return InputPlatformSupportsEvent(65)", "false"},
        {"return InputPlatformSupportsEvent(1024) == InputHasJoystick()", "true"},
        {"return InputPCIsVKeyPressed(255)", "false"},
        {"return InputPCMouseButtonsAreSwapped()", "false"},
        {"return InputHasKeyboard() and InputHasMouse() and InputSupportsJoystick() and InputSupportsKeyboard()"
         " and InputSupportsMouse()",
         "true"},
        {"return InputHasTouch() or InputSupportsTouch() or AppleControllerIsConnected()", "false"},
        {"return select('#', InputEnableNunchuk(true)) + select('#', InputSetVibration(1, true, 2))"
         " + select('#', AppleGameControllerSetConnectedCallback('f'))",
         "0"},
    });
}

TEST_F(ScriptInputFunctions, MappingsAreEditedByIndex) {
    // Each call answers the index of the mapping it added. Code 65 twice gives 0 and 1, so equal
    // mappings are not merged. An unknown mapper answers nil and uses up no index, which is why
    // the symbol call after it gets 4.
    ExpectChunks({
        {"return InputMapperAddEvent('menu', 65)", "0"},
        {"return InputMapperAddEvent('menu', 65)", "1"},
        {"return InputMapperAddEvent('menu', 66, 1, 'OnB(self)', 2)", "2"},
        {"return InputMapperAddEvent('menu', 1, 2, 'x', 3, 4, 5)", "3"},
        {"return InputMapperAddEvent('nowhere', 65)", "nil"},
        {"return InputMapperAddEvent(StringToSymbol('menu.imap'), 67, 0, {})", "4"},
    });
    // Fatal, because the checks below index up to 4.
    ASSERT_EQ(mpMenu->mMappedEvents.GetSize(), 5);
    // Given just a code, a mapping has event 0, no function and a controller override of -1.
    EXPECT_EQ(mpMenu->mMappedEvents[0].mInputCode, 65);
    EXPECT_EQ(mpMenu->mMappedEvents[0].mEvent, 0);
    EXPECT_EQ(mpMenu->mMappedEvents[0].mScriptFunction, "");
    EXPECT_EQ(mpMenu->mMappedEvents[0].mControllerIndexOverride, -1);
    EXPECT_EQ(mpMenu->mMappedEvents[2].mScriptFunction, "OnB(self)");  // stored as given
    EXPECT_EQ(mpMenu->mMappedEvents[2].mControllerIndexOverride, 2);
    EXPECT_EQ(mpMenu->mMappedEvents[3].mInputCode, 0);  // six or more arguments: nothing read
    EXPECT_EQ(mpMenu->mMappedEvents[4].mScriptFunction, "");  // a name that is no text

    // Setting a callback keeps the name before the parenthesis, so 'OnA(self, event)' is stored as
    // "OnA", whereas adding an event stored 'OnB(self)' whole. An override of -5 leaves entry 0 at
    // -1, and 3 is stored on entry 1 as given.
    RunChunk("InputMapperSetCallback('menu', 0, 'OnA(self, event)') InputMapperSetInput('menu', 0, 70)"
             " InputMapperSetEvent('menu', 0, 1) InputMapperSetControllerOverride('menu', 0, -5)"
             " InputMapperSetControllerOverride('menu', 1, 3)");
    EXPECT_EQ(mpMenu->mMappedEvents[0].mScriptFunction, "OnA");
    EXPECT_EQ(mpMenu->mMappedEvents[0].mInputCode, 70);
    EXPECT_EQ(mpMenu->mMappedEvents[0].mEvent, 1);
    EXPECT_EQ(mpMenu->mMappedEvents[0].mControllerIndexOverride, -1);
    EXPECT_EQ(mpMenu->mMappedEvents[1].mControllerIndexOverride, 3);

    RunChunk("InputMapperDeleteEvent('menu', 99)");  // beyond the end: the last goes
    EXPECT_EQ(mpMenu->mMappedEvents.GetSize(), 4);
    // The mapping with code 67 was the last one, so the empty one made with too many arguments is
    // now at the end.
    EXPECT_EQ(mpMenu->mMappedEvents[3].mInputCode, 0);
    RunChunk("InputMapperDeleteEvent('menu', 0) InputMapperDeleteEvent('menu', -1)");
    // Just one of the two deletes counts: codes 70, 65, 66, 0 become 65, 66, 0. Index -1 removes
    // nothing, unlike an index beyond the end.
    EXPECT_EQ(mpMenu->mMappedEvents.GetSize(), 3);
    EXPECT_EQ(mpMenu->mMappedEvents[0].mInputCode, 65);
    // Deleting from an empty mapper and clearing something that names no mapper both do nothing,
    // and the chunk runs through.
    RunChunk("InputMapperClear('menu') InputMapperDeleteEvent('menu', 0) InputMapperClear({})");
    EXPECT_EQ(mpMenu->mMappedEvents.GetSize(), 0);
}

TEST_F(ScriptInputFunctions, ActivationJoinsTheActiveListAtTheNextInputUpdate) {
    // Two views differ until the next update: InputMapperIsActive answers for the requested state,
    // while the list of names holds the mappers that have already joined. InputMapperDeactivateAll
    // works on the joined ones, so it passes over the pending menu.
    ExpectChunks({
        {"InputMapperActivate('menu') return InputMapperIsActive('menu')", "true"},
        {"return #InputMapperGetActiveMapperNames()", "0"},
        {"InputMapperDeactivateAll() return InputMapperIsActive('menu')", "true"},  // still pending
        {"return InputMapperIsActive('nowhere')", "false"},
    });
    InputMapper::UpdateAll();
    // Switching off shows at once in InputMapperIsActive, and for calls within one chunk the last
    // one wins: activate, then deactivate leaves the menu off. The names come back with their
    // extension.
    ExpectChunks({
        {"return table.concat(InputMapperGetActiveMapperNames(), ',')", "menu.imap"},
        {"InputMapperActivate('pause') InputMapperActivate('menu', false) return InputMapperIsActive('menu')", "false"},
        {"InputMapperActivate('menu') InputMapperDeactivate('menu') return InputMapperIsActive('menu')", "false"},
    });
    InputMapper::UpdateAll();
    EXPECT_EQ(RunChunk("return table.concat(InputMapperGetActiveMapperNames(), ',')"), "pause.imap");
    // The same call that left the pending menu on now switches pause off, because the update has
    // put it on the active list.
    EXPECT_EQ(RunChunk("InputMapperDeactivateAll() return InputMapperIsActive('pause')"), "false");
}

TEST_F(ScriptInputFunctions, KeyPressesCallMappedFunctionsAndHandlers) {
    // A global function mapped to A; a handler table takes the mapper's calls instead.
    RunChunk("gLog = '' function OnA(e) gLog = gLog .. 'global' .. e.code .. ',' .. e.type .. ' ' end"
             " InputMapperAddEvent('menu', 65, 0, 'OnA') InputMapperActivate('menu')");
    // Without this update the mapper would still be pending and the key press would not reach it.
    InputMapper::UpdateAll();
    PressKey(65);
    // One entry for a full press: the mapping is for event 0, which the key going down gives, and
    // the key going up does not match it.
    EXPECT_EQ(RunChunk("return gLog"), "global65,0 ");

    RunChunk("gLog = '' gHandler = { OnA = function(self, e) gLog = gLog .. 'handler' .. e.code .. ' ' end }"
             " InputMapperAddHandler('pause', gHandler) InputMapperAddEvent('pause', 65, 0, 'OnA')");
    InputMapper::UpdateAll();
    PressKey(65);
    // The pause mapper fires although nothing activated it by name: adding a handler switches it
    // on. It comes after the menu, which joined first, and its table is called as a method, with
    // itself as `self`.
    EXPECT_EQ(RunChunk("return gLog"), "global65,0 handler65 ");
    // Taking away the last handler switches the mapper off again.
    EXPECT_EQ(RunChunk("InputMapperRemoveHandler('pause', gHandler) return InputMapperIsActive('pause')"), "false");
    {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("InputMapperAddHandler('nowhere', {}) InputMapperAddHandler('pause') return 1"), "1");
        // One message for the unknown mapper and one for the missing handler; neither raises a Lua
        // error, so the chunk reaches its `return 1`.
        EXPECT_EQ(console.CountContaining("InputMapperAddHandler"), 2);
    }
    EXPECT_FALSE(mpPause->IsActive());

    // A queued event reaches the active mappers at the next input update, controller 4.
    RunChunk("gLog = '' function OnQ(e) gLog = gLog .. e.code .. '/' .. e.controller end"
             " InputMapperAddEvent('menu', 81, 0, 'OnQ') InputMapperQueueEvent(2000, 0) InputMapperQueueEvent(81, 0)");
    // Queueing calls nothing yet. Code 2000 has no mapping and leaves no trace in the log after
    // the update either.
    EXPECT_EQ(RunChunk("return gLog"), "");
    InputMapper::UpdateAll();
    EXPECT_EQ(RunChunk("return gLog"), "81/4");
}

TEST_F(ScriptInputFunctions, TheGameStateResetEmptiesTheMappersScriptsLeftOn) {
    RunChunk("gHandler = {} InputMapperAddEvent('menu', 65, 0, 'OnA') InputMapperAddHandler('menu', gHandler)"
             " InputMapperAddEvent('pause', 66, 0, 'OnB')");
    // The added handler alone has switched the menu on; the update below then puts it on the
    // active list, where the reset finds it.
    ASSERT_TRUE(mpMenu->IsActive());
    InputMapper::UpdateAll();
    // The reset's script line switches the scripts' mappers off; one activated by the engine
    // (still pending) stays on, with its mappings and handlers gone: they belong to the old
    // state.
    InputMapper::SetActive(mpPause, true);
    InputMapper::AddHandler(mpPause, 12345);
    ScriptManager::Shutdown();
    EXPECT_FALSE(mpMenu->IsActive());
    EXPECT_EQ(mpMenu->mMappedEvents.GetSize(), 1);  // inactive mappers keep their mappings
    EXPECT_TRUE(mpPause->IsActive());
    EXPECT_EQ(mpPause->mMappedEvents.GetSize(), 0);
    EXPECT_EQ(mpPause->GetHandlers().size(), 0u);
    // The test took the script state down itself, so it starts one again before TearDown runs.
    ScriptManager::Initialize(false, false);
}

TEST_F(ScriptInputFunctions, MappersFireInActivationOrderUntilOneSwitchesItselfOff) {
    RunChunk("gLog = '' function MenuA() gLog = gLog .. 'menu ' InputMapperDeactivate('menu') end"
             " function PauseA() gLog = gLog .. 'pause ' end"
             " InputMapperAddEvent('menu', 65, 0, 'MenuA') InputMapperAddEvent('pause', 65, 0, 'PauseA')"
             " InputMapperActivate('menu') InputMapperActivate('pause')");
    InputMapper::UpdateAll();
    PressKey(65);  // the menu switches itself off: the pause mapper does not see this press
    PressKey(65);
    // First press: the menu logs and switches itself off, which ends that event. Second press: the
    // menu is off, so pause logs.
    EXPECT_EQ(RunChunk("return gLog"), "menu pause ");

    // One table added twice is held twice: it is called twice and must be removed twice.
    RunChunk("gLog = '' gTwice = { PauseA = function(self) gLog = gLog .. 'twice ' end }"
             " InputMapperAddHandler('pause', gTwice) InputMapperAddHandler('pause', gTwice)");
    PressKey(65);
    // No "pause " in the log: while a mapper has handlers, the global function of the same name is
    // not called. The mapper was already active, so the handlers work without another update.
    EXPECT_EQ(RunChunk("return gLog"), "twice twice ");
    EXPECT_EQ(RunChunk("InputMapperRemoveHandler('pause', gTwice) return InputMapperIsActive('pause')"), "true");
    EXPECT_EQ(RunChunk("InputMapperRemoveHandler('pause', gTwice) return InputMapperIsActive('pause')"), "false");

    // A handler that switches its mapper off is the last one called for the event, also when
    // it hands a new handler to another mapper (which may take a freed reference's number).
    RunChunk("gCalls = 0 gIntruder = { PauseA = function() gCalls = gCalls + 100 end }"
             " local function Off(self) gCalls = gCalls + 1 InputMapperDeactivate('pause')"
             "   InputMapperAddHandler('menu', gIntruder) end"
             " InputMapperAddHandler('pause', { PauseA = Off }) InputMapperAddHandler('pause', { PauseA = Off })");
    InputMapper::UpdateAll();
    PressKey(65);
    // A second call of Off would give 2, and calling the intruder in place of the freed second
    // handler would give 101. Exactly 1 shows that the event stopped after the first handler.
    EXPECT_EQ(RunChunk("return gCalls"), "1");
}

// Deleting a mapped event leaves the others calling their own functions; deactivating lets go
// of the handlers' registry references.
TEST_F(ScriptInputFunctions, EditsAndDeactivationKeepCallsAndReferencesRight) {
    RunChunk("gLog = '' function FnA() gLog = gLog .. 'A' end function FnB() gLog = gLog .. 'B' end"
             " function FnC() gLog = gLog .. 'C' end"
             " InputMapperAddEvent('menu', 65, 0, 'FnA') InputMapperAddEvent('menu', 66, 0, 'FnB')"
             " InputMapperAddEvent('menu', 67, 0, 'FnC') InputMapperActivate('menu')");
    InputMapper::UpdateAll();
    RunChunk("InputMapperQueueEvent(65, 0) InputMapperQueueEvent(66, 0) InputMapperQueueEvent(67, 0)");
    InputMapper::UpdateAll();
    EXPECT_EQ(RunChunk("local l = gLog gLog = '' return l"), "ABC");
    RunChunk("InputMapperDeleteEvent('menu', 0)");
    RunChunk("InputMapperQueueEvent(65, 0) InputMapperQueueEvent(66, 0) InputMapperQueueEvent(67, 0)");
    InputMapper::UpdateAll();
    // The remaining mappings moved down one place together with their functions, and code 65 no
    // longer calls anything. Functions left at their old places would have logged other letters.
    EXPECT_EQ(RunChunk("local l = gLog gLog = '' return l"), "BC");

    // The registry holds as many references after activating and deactivating as before.
    lua_State* L = ScriptManager::GetState();
    // Counts the tables held directly in the registry, which is where handler references live.
    // Each value is popped and its key left on the stack, as lua_next needs the key to go on.
    const auto registryCount = [L]() {
        lua_gc(L, LUA_GCCOLLECT, 0);
        int count = 0;
        lua_pushnil(L);
        while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
            count += lua_istable(L, -1) ? 1 : 0;  // freed references stay behind as numbers
            lua_pop(L, 1);
        }
        return count;
    };
    RunChunk("InputMapperActivate('pause') InputMapperDeactivate('pause')");  // the mapper's own script object
    InputMapper::UpdateAll();
    // Taken after pause has been switched on and off once, so the script object made for it is
    // already part of the count and does not look like a leaked handler.
    const int before = registryCount();
    RunChunk("InputMapperAddHandler('pause', {}) InputMapperAddHandler('pause', {}) InputMapperActivate('pause')");
    InputMapper::UpdateAll();
    RunChunk("InputMapperDeactivate('pause')");
    RunChunk("InputMapperAddHandler('pause', {}) InputMapperActivate('pause')");
    InputMapper::UpdateAll();
    // The second round lets go through InputMapperDeactivateAll instead, and so needs the update
    // before it: a pending mapper would be passed over and keep its handler.
    RunChunk("InputMapperDeactivateAll()");
    InputMapper::UpdateAll();
    // Three handler tables were added in the two rounds; one reference kept would make the count
    // higher by one.
    EXPECT_EQ(registryCount(), before);
}
