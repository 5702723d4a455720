/*
 * Runs a table of short Lua chunks in a single script state and compares each result, taken as
 * text, with the expected constant.
 */
#include <gtest/gtest.h>

#include "scene/world/SaveLoadFunctions.h"
#include "script/runtime/ScriptLibraryOrder.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"

// Saving, loading and the runtime property sets are tested with the save/load manager; here
// the rows that answer a constant on this platform, with any arguments.
TEST(ScriptSaveGameBindings, PlatformRowsAnswerTheirConstants) {
    ScriptApi_Register();
    // The save/load library joins the order under its own number before the script state below is
    // created.
    ScriptLibraryOrder::Add(SaveLoadFunctions::kLibraryNumber, &gScriptLibrary_SaveLoad);
    ScopedScriptState state;
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    // Results are compared as text, so a nil answer must read "nil" and does not match "false".
    // Some functions appear twice with different arguments: SaveLoadHasAvailableSpace gives "true"
    // both with none and with (5, 'x').
    const Case kCases[] = {
        {"return SaveGameIncremental('slot', true)", ""},
        {"return SaveGameIncremental()", ""},
        {"return SaveLoadHasAvailableSpace()", "true"},
        {"return SaveLoadHasAvailableSpace(5, 'x')", "true"},
        {"return SetupSaveIndicatorFlipBook('a', 1)", "false"},
        {"return SetupSaveIndicatorSpinner()", "false"},
        {"return SetSaveIndicatorColors({})", "false"},
        {"return SetupSaveIndicatorDisplay(true)", "false"},
        {"return DbgListSaveData()", "nil"},
        {"return CacheSaveGameImage('slot')", "nil"},
        {"return GetSaveGameImage('slot')", "nil"},
        {"return SaveLoadSetSaveDisplayName('name')", "nil"},
        {"return SaveLoadGetSystemWriteOpUnderwayMessage()", ""},
        {"return SaveLoadRemoveUserFiles()", "nil"},
        {"return SaveLoadCreateBanner('a', 'b')", "false"},
        {"return SaveGame('')", "nil"},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed chunk names the row
    // that failed.
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
}
