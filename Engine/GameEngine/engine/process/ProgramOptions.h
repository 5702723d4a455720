#pragma once
// The program's command line: options, the game folder, and the arguments joined into the one
// command line the engine keeps while it initialises.
#include <cstdint>
#include <string>
#include <vector>

// A frame capture of --capture-frame: engine frame `mFrame` (1 is the first) written to the
// PNG file `mPath` (made absolute against the starting folder).
struct FrameCaptureOption {
    int32_t mFrame = 0;
    std::string mPath;
    // --capture-overlay: instead of an engine frame, the frame of pass `mFrame` of the
    // exclusive overlay's fade, 1 fading in ("in"), 2 fading back to the game ("out").
    int32_t mOverlayPhase = 0;
    // --capture-frame-after: instead of an engine frame, the `mFrame`-th frame after the one in
    // which the console first printed a line equal to this text.
    std::string mAfterLine;
};

struct ProgramOptions {
    bool mbHelp = false;
    // Frames to run before quitting; -1 runs until asked to quit (window closed, SIGTERM,
    // SIGINT).
    int32_t mFrames = -1;
    // Empty when none is given: the working folder then, if it holds a game.
    std::string mGameFolder;
    // The frames to capture (--capture-frame, --capture-overlay, --capture-frame-after,
    // repeatable): test hooks.
    std::vector<FrameCaptureOption> mCaptures;
    // --quit-after-captures: quit once every capture asked for is written (with --frames as the
    // limit should one never come).
    bool mbQuitAfterCaptures = false;
    // Every argument after the program's name, joined by single spaces; an argument with a
    // blank or a double quote is quoted.
    std::string mCommandLine;
    // Why Parse failed.
    std::string mError;

    // Reads argv. False (with mError) for an unknown option, a missing or bad frame count, a
    // capture without its file, or more than one game folder.
    bool Parse(int argc, const char* const* argv);

    // The usage text printed by --help.
    static const char* GetUsage();
};

// Whether `path` names an existing folder.
bool IsExistingFolder(const std::string& path);
// Whether the folder `path` holds a game: a description script ("_res*.lua") in it.
bool HoldsGame(const std::string& path);
