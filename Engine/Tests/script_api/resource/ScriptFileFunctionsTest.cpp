/*
 * Checks the file functions that scripts call: name handling, existence tests, directory searches,
 * copies, deletions and the read-only attribute. SetUp fills a temporary game folder, Lua chunks
 * act on it, and the tests then look at the host's files directly, so a wrong answer and a wrong
 * effect both show. The directory search keeps its state between calls, outside the test object,
 * which is why TearDown resets it before the fixture goes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "script_api/resource/ScriptResourceTestGame.h"
#include "script_api/resource/ScriptFileFunctions.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

// The game folder "<Game>/" holds a.txt, b.txt and notes.lua; a second folder outside it
// holds a file that no script may reach.
class ScriptFileBindings : public ScriptResourceTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        ScriptResourceTestGame::SetUp();
        WriteText("a.txt", "alpha");
        WriteText("b.txt", "beta");
        WriteText("notes.lua", "-- notes");
        WriteSecret();
    }
    void TearDown() override {
        ScriptFileFunctions::ResetFileFind();
        ScriptResourceTestGame::TearDown();
    }
    // Wraps a path as a Lua string literal without escaping anything, so the text must hold no
    // single quote and no backslash.
    std::string Quoted(const std::string& text) const { return "'" + text + "'"; }

};

TEST_F(ScriptFileBindings, NamesAndConstantAnswers) {
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    // The extension starts at the last dot of the whole text, so 'dir.old/file' becomes 'dir.txt'.
    // The new extension may come with or without its dot. In the backslash row C++ turns four
    // backslashes into two and Lua turns two into one, so the function sees a single one.
    const Case kCases[] = {
        {"return FileSetExtension('readme', '.txt')", "readme.txt"},
        {"return FileSetExtension('archive.tar.gz', 'zip')", "archive.tar.zip"},
        {"return FileSetExtention('archive.tar.gz', 'zip')", "archive.tar.zip"},
        {"return FileSetExtension('dir.old/file', 'txt')", "dir.txt"},
        {"return FileGetExtension('name.')", ""},
        {"return FileGetExtension('a.b.lua')", "lua"},
        {"return FileGetExtension()", ""},
        {"return FileStripExtension('name')", "name"},
        {"return FileStripExtention('a.b.lua')", "a.b"},
        {"return FileGetFileName('arch.kvarch!sub/file.ext')", "sub/file.ext"},
        {"return FileGetFileName('dir\\\\file.ext')", "file.ext"},
        {"return FileGetFileName({})", ""},
        {"return FileIsLastErrorCorruptSaveFile()", "false"},
        {"return FileClearLastErrorCorruptSaveFile()", "nil"},
        {"return FileSetCWD('/tmp')", "nil"},
        {"return FileGetHomeDirectory()", ""},
        {"return FileExists('a/b/a.txt')", "true"},  // the file part is tested
        {"return FileExists('missing.txt')", "false"},
        {"return FileExists()", "false"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
    // This function takes a host path rather than a resource name, and its file part may be a
    // mask: '*.lua' is met by notes.lua.
    EXPECT_EQ(RunChunk(("return FileExistsGlobal(" + Quoted(mFolder.File("a.txt")) + ")").c_str()), "true");
    EXPECT_EQ(RunChunk(("return FileExistsGlobal(" + Quoted(mFolder.File("*.lua")) + ")").c_str()), "true");
    EXPECT_EQ(RunChunk(("return FileExistsGlobal(" + Quoted(mFolder.File("none.txt")) + ")").c_str()), "false");
    EXPECT_EQ(RunChunk("return FileExistsGlobal('')"), "false");
}

TEST_F(ScriptFileBindings, FindListsTheMatchingNamesOfOneDirectoryLocation) {
    const std::string directory = Quoted(mFolder.GetPath());
    // The mask ignores case when it is matched against names, so '*.TXT' finds a.txt and then
    // b.txt; notes.lua is passed over.
    EXPECT_EQ(RunChunk(("return FileFindFirst('*.TXT', " + directory + ")").c_str()), "a.txt");
    EXPECT_EQ(RunChunk("return FileFindNext('*.TXT')"), "b.txt");
    EXPECT_EQ(RunChunk("return FileFindNext('*.TXT')"), "nil");  // the end
    EXPECT_EQ(RunChunk("return FileFindNext('*.TXT')"), "nil");  // and stays ended
    // A mask differing in case only ends the search.
    EXPECT_EQ(RunChunk(("return FileFindFirst('*.txt', " + directory + ")").c_str()), "a.txt");
    // b.txt was still to come here, so the nil is the ended search; the first mask given again
    // does not revive it.
    EXPECT_EQ(RunChunk("return FileFindNext('*.TXT')"), "nil");
    EXPECT_EQ(RunChunk("return FileFindNext('*.txt')"), "nil");
    // A directory that no registered location serves lists nothing.
    EXPECT_EQ(RunChunk(("return FileFindFirst('*', " + Quoted(mOutside.GetPath()) + ")").c_str()), "nil");
    EXPECT_EQ(RunChunk("return FileFindFirst()"), "nil");
}

TEST_F(ScriptFileBindings, CopiesAndDeletionsStayInsideTheirLocation) {
    RunChunk("FileCopy('a.txt', 'c.txt')");
    EXPECT_EQ(ReadText(mFolder.File("c.txt")), "alpha");
    RunChunk("FileCopy('b.txt', 'c.txt')");  // over an existing file
    EXPECT_EQ(ReadText(mFolder.File("c.txt")), "beta");
    RunChunk("FileCopy('a.txt', 'a.txt')");  // onto itself: unchanged
    EXPECT_EQ(ReadText(mFolder.File("a.txt")), "alpha");
    {  // Names that try to leave the location are refused; nothing outside is touched.
        ConsoleCapture console;
        // Two ways out are tried: a relative name that climbs out of the game folder, and the full
        // host path of the same file.
        const std::string escape = "../" + std::filesystem::path(mOutside.GetPath()).filename().string() + "/secret.txt";
        RunChunk(("FileCopy('a.txt', " + Quoted(escape) + ")").c_str());
        RunChunk(("FileCopy('a.txt', " + Quoted(mOutside.File("secret.txt")) + ")").c_str());
        RunChunk(("FileDelete(" + Quoted(escape) + ")").c_str());
        RunChunk(("FileDelete(" + Quoted(mOutside.File("secret.txt")) + ")").c_str());
        // The source is held to the same rule as the target: nothing may be read from outside
        // either.
        RunChunk(("FileCopy(" + Quoted(mOutside.File("secret.txt")) + ", 'stolen.txt')").c_str());
        EXPECT_TRUE(console.Contains("Refused the resource name"));
    }
    EXPECT_EQ(ReadText(mOutside.File("secret.txt")), "secret");
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("stolen.txt")));
    RunChunk("FileCopy('missing.txt', 'd.txt')");
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("d.txt")));
    RunChunk("FileDelete('c.txt')");
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("c.txt")));
    EXPECT_EQ(RunChunk("return FileExists('c.txt')"), "false");
    // Calls with nothing to act on run last, so the loop below also covers them when it looks for
    // leftovers.
    RunChunk("FileDelete() FileDelete('missing.txt') FileCopy()");
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(mFolder.GetPath()))
        EXPECT_NE(entry.path().extension(), ".saving") << entry.path();
}

// A copy first goes to a file named after the target plus '.saving', so a failure there must leave
// c.txt with its old content.
TEST_F(ScriptFileBindings, ACopyCutShortLeavesTheTargetWhole) {
    WriteText("c.txt", "old content");
    // The temporary file cannot be made: a folder stands in its place.
    std::filesystem::create_directory(mFolder.File("c.txt.saving"));
    mpDirectory->Rescan();
    EXPECT_FALSE(ScriptFileFunctions::CopyResource(String("a.txt"), String("c.txt")));
    EXPECT_EQ(ReadText(mFolder.File("c.txt")), "old content");
}

TEST_F(ScriptFileBindings, ReadOnlyAttributeOfAResource) {
    WriteText("x.prop", "bytes");
    // Asks the file system anew on each call, so it sees what the chunk before it changed.
    const auto writable = [&] {
        return (std::filesystem::status(mFolder.File("x.prop")).permissions() & std::filesystem::perms::owner_write) !=
               std::filesystem::perms::none;
    };
    RunChunk("FileMakeReadOnly('x.prop')");
    EXPECT_FALSE(writable());
    RunChunk("FileMakeWriteable('x.prop')");
    EXPECT_TRUE(writable());
    // No name, a table for a name and an unknown resource leave x.prop as the call above set it.
    RunChunk("FileMakeReadOnly() FileMakeReadOnly({}) FileMakeWriteable('missing.prop')");
    EXPECT_TRUE(writable());
}
