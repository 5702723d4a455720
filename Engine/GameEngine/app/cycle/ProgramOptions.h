#pragma once
// The program's command line: options, the game folder, and the arguments joined into the one
// command line the engine keeps while it initialises.
#include <cstdint>
#include <string>

struct ProgramOptions {
    bool mbHelp = false;
    // Frames to run before quitting; -1 runs until asked to quit (window closed, SIGTERM,
    // SIGINT).
    int32_t mFrames = -1;
    std::string mGameFolder = "Game";
    // Every argument after the program's name, joined by single spaces; an argument with a
    // blank or a double quote is quoted.
    std::string mCommandLine;
    // Why Parse failed.
    std::string mError;

    // Reads argv. False (with mError) for an unknown option, a missing or bad frame count, or
    // more than one game folder.
    bool Parse(int argc, const char* const* argv);

    // The usage text printed by --help.
    static const char* GetUsage();
};

// Whether `path` names an existing folder.
bool IsExistingFolder(const std::string& path);
