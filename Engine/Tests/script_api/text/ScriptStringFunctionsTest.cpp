/*
 * Runs small Lua chunks through the path, Symbol and UTF-8 text functions and compares each answer
 * as text. Every test starts the script manager afresh after the script API is registered, and
 * shuts it down at the end. Missing or wrongly typed arguments are mostly expected to act as empty
 * text, with the chunk still running to its return.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

class ScriptStringBindings : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptApi_Register();
        ScriptManager::SetPrintToConsole(true);
        ScriptManager::Initialize(false, false);
    }
    void TearDown() override { ScriptManager::Shutdown(); }
};

TEST_F(ScriptStringBindings, PathsSymbolsAndUtf8Text) {
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    // C++ halves the doubled backslashes, so Lua sees the decimal escapes \195\169, two bytes that
    // form one character. The word around them is therefore 5 characters in 6 bytes, and
    // truncating it to 2 keeps 3 bytes. Those results are compared inside Lua, so the answer is a
    // plain true.
    const Case kCases[] = {
        {"return StringPath('a/b\\\\c/d')", "a/b\\"},  // the last backslash decides
        {"return StringPath('dir/file')", "dir/"},
        {"return StringPath('name')", ""},
        {"return StringPath()", ""},
        {"return StringPath({})", ""},
        {"return StringFilename('pack!ui/logo')", "ui/logo"},
        {"return StringFilename('dir/file')", "file"},
        {"return StringFilename('name')", "name"},
        {"return StringFilename(12)", "12"},
        {"return SymbolCompare('Hello', 'hELLO')", "true"},
        {"return SymbolCompare('Hello', 'World')", "false"},
        {"return SymbolStringCompare('Guy', 'GUY')", "true"},
        {"return SymbolStringCompare('Guy', 'Hat')", "false"},
        {"return UTF8Length('r\\195\\169sum')", "5"},
        {"return UTF8Length('ab\\195')", "3"},  // a cut-short sequence counts once
        {"return UTF8Length('\\240\\159\\152\\128x')", "2"},
        {"return UTF8Length()", "0"},
        {"return UTF8Truncate('r\\195\\169sum', 2) == 'r\\195\\169'", "true"},
        {"return UTF8Truncate('r\\195\\169sum', 0)", ""},
        {"return UTF8Truncate('r\\195\\169sum', -3)", ""},
        {"return UTF8Truncate('r\\195\\169sum', 5) == 'r\\195\\169sum'", "true"},
        {"return UTF8Truncate('r\\195\\169sum', 99) == 'r\\195\\169sum'", "true"},
        {"return UTF8Truncate('abc', 'x')", ""},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
}

TEST_F(ScriptStringBindings, SymbolArgumentsOfOtherTypesAreReported) {
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return SymbolCompare({}, '')"), "true");  // both the empty Symbol
    EXPECT_TRUE(console.Contains("Symbol expected"));
    // Two missing arguments also compare as equal.
    EXPECT_EQ(RunChunk("return SymbolCompare()"), "true");
    EXPECT_EQ(RunChunk("return SymbolStringCompare('', {})"), "true");  // a non-text reads as ""
}
