/*
 * Feeds argument lists to ProgramOptions and compares the parsed fields, the error text and the
 * rebuilt command line; two folder checks run against a temporary folder. The Parse helper
 * supplies the program name and returns the options along with a success flag. The capture tests
 * share a pattern: good arguments are compared field by field, then each of a list of bad ones
 * must fail with an error that names the option.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "engine/process/ProgramOptions.h"
#include "support/host/TempFolder.h"

namespace {

ProgramOptions Parse(std::vector<const char*> arguments, bool* pOk) {
    // The parser takes its arguments in the form main gets them, with the program name at index 0.
    // That name is no part of the expected command lines: MyGame alone gives "MyGame".
    arguments.insert(arguments.begin(), "Playhost");
    ProgramOptions options;
    *pOk = options.Parse(static_cast<int>(arguments.size()), arguments.data());
    return options;
}

}  // namespace

TEST(ProgramOptions, ReadsOptionsFolderAndCommandLine) {
    struct Case {
        std::vector<const char*> arguments;
        bool ok;
        bool help;
        int32_t frames;
        const char* folder;
        const char* commandLine;
    };
    // A frame count of -1 means that none was given. An argument with a blank comes back in double
    // quotes, so the single argument My Game stays one word, while -h and X are joined bare.
    const Case cases[] = {
        {{}, true, false, -1, "", ""},
        {{"MyGame"}, true, false, -1, "MyGame", "MyGame"},
        {{"--help"}, true, true, -1, "", "--help"},
        {{"-h", "X"}, true, true, -1, "X", "-h X"},
        {{"--frames", "12", "Demo"}, true, false, 12, "Demo", "--frames 12 Demo"},
        {{"--frames=3"}, true, false, 3, "", "--frames=3"},
        {{"My Game"}, true, false, -1, "My Game", "\"My Game\""},
        // Refused: unknown options, bad or missing frame counts, two folders.
        {{"--fast"}, false, false, -1, "", nullptr},
        {{"--frames"}, false, false, -1, "", nullptr},
        {{"--frames", "0"}, false, false, -1, "", nullptr},
        {{"--frames", "12x"}, false, false, -1, "", nullptr},
        {{"--frames=-4"}, false, false, -1, "", nullptr},
        {{"A", "B"}, false, false, -1, "A", nullptr},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const ProgramOptions options = Parse(c.arguments, &ok);
        // An empty argument list has no element 0 to name in the trace.
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        EXPECT_EQ(ok, c.ok);
        // The error text is empty exactly when the parse succeeds.
        EXPECT_EQ(options.mError.empty(), c.ok);
        EXPECT_EQ(options.mbHelp, c.help);
        // Refused rows carry a null command line that must not reach a string comparison, so these
        // fields are compared only after a successful parse.
        if (ok) {
            EXPECT_EQ(options.mFrames, c.frames);
            EXPECT_EQ(options.mGameFolder, c.folder);
            EXPECT_EQ(options.mCommandLine, c.commandLine);
        }
    }
    EXPECT_NE(std::string(ProgramOptions::GetUsage()).find("--frames N"), std::string::npos);
}

TEST(ProgramOptions, GameFolderMustExist) {
    TempFolder folder("options");
    ASSERT_TRUE(folder.IsValid());
    EXPECT_TRUE(IsExistingFolder(folder.GetPath()));
    EXPECT_FALSE(IsExistingFolder(folder.File("missing")));
    EXPECT_FALSE(IsExistingFolder(""));
    // A folder holds a game when a description script is in it (not in a folder below).
    EXPECT_FALSE(HoldsGame(folder.GetPath()));
    ASSERT_EQ(mkdir(folder.File("_resources_Folder.lua").c_str(), 0700), 0);
    EXPECT_FALSE(HoldsGame(folder.GetPath()));  // a folder of that name is no script
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // HoldsGame looks for it.
    std::ofstream(folder.File("_resources_Game.lua")) << "-- enciphered or not, it names a game";
    EXPECT_TRUE(HoldsGame(folder.GetPath()));
    EXPECT_FALSE(HoldsGame(folder.File("missing")));
}

// A capture after a console line: the line (blanks kept), a frame count from 1 and a file.
TEST(ProgramOptions, ReadsCapturesAfterAConsoleLine) {
    bool ok = false;
    const ProgramOptions options =
        Parse({"--capture-frame-after", "Demo: harbour drawn", "3", "/tmp/h.png", "--capture-frame", "2", "/tmp/f.png"},
              &ok);
    ASSERT_TRUE(ok) << options.mError;
    // A wrong count has to end the test here, since the lines below index into the list.
    ASSERT_EQ(options.mCaptures.size(), 2u);
    EXPECT_EQ(options.mCaptures[0].mAfterLine, "Demo: harbour drawn");
    EXPECT_EQ(options.mCaptures[0].mFrame, 3);
    EXPECT_EQ(options.mCaptures[0].mPath, "/tmp/h.png");
    // A plain --capture-frame leaves the console line empty, which tells the two kinds apart; an
    // empty line given to --capture-frame-after is refused below.
    EXPECT_TRUE(options.mCaptures[1].mAfterLine.empty());
    EXPECT_EQ(options.mCommandLine, "--capture-frame-after \"Demo: harbour drawn\" 3 /tmp/h.png --capture-frame 2 /tmp/f.png");
    // In order: all three values missing, two missing, the file missing, an empty line, a frame
    // count of 0 and an empty file name.
    for (const std::vector<const char*>& bad : std::vector<std::vector<const char*>>{
             {"--capture-frame-after"}, {"--capture-frame-after", "Demo: x"}, {"--capture-frame-after", "Demo: x", "1"},
             {"--capture-frame-after", "", "1", "a.png"}, {"--capture-frame-after", "Demo: x", "0", "a.png"},
             {"--capture-frame-after", "Demo: x", "2", ""}}) {
        const ProgramOptions refused = Parse(bad, &ok);
        EXPECT_FALSE(ok) << bad.size();
        EXPECT_NE(refused.mError.find("--capture-frame-after"), std::string::npos);
    }
}

// Frame captures: a frame number and a file each, repeatable; relative files are kept against
// the starting folder (the program later enters the game folder).
TEST(ProgramOptions, ReadsFrameCaptures) {
    bool ok = false;
    const ProgramOptions options =
        Parse({"--capture-frame", "1", "/tmp/a.png", "--capture-frame", "40", "b.png", "Demo"}, &ok);
    ASSERT_TRUE(ok) << options.mError;
    ASSERT_EQ(options.mCaptures.size(), 2u);
    EXPECT_EQ(options.mCaptures[0].mFrame, 1);
    EXPECT_EQ(options.mCaptures[0].mPath, "/tmp/a.png");
    EXPECT_EQ(options.mCaptures[1].mFrame, 40);
    EXPECT_EQ(options.mCaptures[1].mPath.front(), '/');
    // Only the two ends of the path are checked, because the middle depends on where the tests are
    // started: from /work, b.png becomes /work/b.png.
    EXPECT_EQ(options.mCaptures[1].mPath.substr(options.mCaptures[1].mPath.size() - 6), "/b.png");
    EXPECT_EQ(options.mGameFolder, "Demo");
    // The command line keeps b.png as it was typed, although the stored path is absolute.
    EXPECT_EQ(options.mCommandLine, "--capture-frame 1 /tmp/a.png --capture-frame 40 b.png Demo");
    EXPECT_FALSE(options.mbQuitAfterCaptures);
    const ProgramOptions quitting = Parse({"--capture-frame", "5", "c.png", "--quit-after-captures"}, &ok);
    ASSERT_TRUE(ok) << quitting.mError;
    EXPECT_TRUE(quitting.mbQuitAfterCaptures);
    // Quitting after the captures is a flag of its own and sets no frame count.
    EXPECT_EQ(quitting.mFrames, -1);
    for (const std::vector<const char*>& bad : std::vector<std::vector<const char*>>{
             {"--capture-frame"}, {"--capture-frame", "3"}, {"--capture-frame", "0", "a.png"},
             {"--capture-frame", "x", "a.png"}, {"--capture-frame", "2", ""}}) {
        const ProgramOptions refused = Parse(bad, &ok);
        EXPECT_FALSE(ok) << bad.size();
        EXPECT_NE(refused.mError.find("--capture-frame"), std::string::npos);
    }
}

// Overlay captures: the fade (in or out), a pass number and a file each.
TEST(ProgramOptions, ReadsOverlayCaptures) {
    bool ok = false;
    const ProgramOptions options =
        Parse({"--capture-overlay", "in", "1", "/tmp/in.png", "--capture-overlay", "out", "3", "/tmp/out.png"}, &ok);
    ASSERT_TRUE(ok) << options.mError;
    ASSERT_EQ(options.mCaptures.size(), 2u);
    // The word in is stored as phase 1 and out as phase 2; the pass number goes into mFrame, the
    // field that frame captures use too.
    EXPECT_EQ(options.mCaptures[0].mOverlayPhase, 1);
    EXPECT_EQ(options.mCaptures[0].mFrame, 1);
    EXPECT_EQ(options.mCaptures[1].mOverlayPhase, 2);
    EXPECT_EQ(options.mCaptures[1].mFrame, 3);
    EXPECT_EQ(options.mCaptures[1].mPath, "/tmp/out.png");
    EXPECT_EQ(options.mCommandLine, "--capture-overlay in 1 /tmp/in.png --capture-overlay out 3 /tmp/out.png");
    // The word up is neither fade and pass numbers start at 1, so up and 0 are refused just like
    // missing or empty values.
    for (const std::vector<const char*>& bad : std::vector<std::vector<const char*>>{
             {"--capture-overlay"}, {"--capture-overlay", "in", "2"}, {"--capture-overlay", "up", "1", "a.png"},
             {"--capture-overlay", "out", "0", "a.png"}, {"--capture-overlay", "in", "1", ""}}) {
        const ProgramOptions refused = Parse(bad, &ok);
        EXPECT_FALSE(ok) << bad.size();
        EXPECT_NE(refused.mError.find("--capture-overlay"), std::string::npos);
    }
}
