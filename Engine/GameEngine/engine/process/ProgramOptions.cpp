/*
 * Turns the argument list into option fields and, alongside, rebuilds it as one quoted command
 * line. Parsing goes left to right and stops at the first bad argument, leaving a message in
 * mError and whatever was stored up to then. Options that take values look ahead, check them, and
 * then step the index past them. Two independent helpers look at the disk: one tells whether a
 * folder exists, the other whether it holds a game script.
 */
#include "engine/process/ProgramOptions.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Appends `argument` to the joined command line, quoted when it holds a blank or a quote.
void AppendArgument(std::string& line, const char* argument) {
    if (!line.empty())
        line += ' ';
    // An empty argument takes the quoted path too, so it shows up as "" instead of vanishing. An
    // argument such as a "b" becomes "a \"b\"".
    if (std::strpbrk(argument, " \t\"") == nullptr && argument[0] != '\0') {
        line += argument;
        return;
    }
    line += '"';
    for (const char* c = argument; *c != '\0'; ++c) {
        if (*c == '"')
            line += '\\';
        line += *c;
    }
    line += '"';
}

bool ParseFrameCount(const char* text, int32_t* pOut) {
    if (text == nullptr || text[0] == '\0')
        return false;
    // strtol reports overflow only through errno and never clears it, so an earlier error would
    // otherwise look like a bad number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The end check refuses trailing text such as 12x, and the upper limit keeps the cast to 32
    // bits lossless. On failure the output is left untouched, so the caller's field keeps its
    // earlier value.
    if (errno != 0 || *end != '\0' || value < 1 || value > 1000000000L)
        return false;
    *pOut = static_cast<int32_t>(value);
    return true;
}

// `path` made absolute against the current folder (the program later enters the game folder).
// The fade a --capture-overlay names: 1 "in", 2 "out", 0 anything else.
int32_t OverlayPhaseOf(const char* text) {
    // A missing word gives the same 0 as an unknown one, so the caller needs a single test for
    // both.
    if (text == nullptr)
        return 0;
    return std::strcmp(text, "in") == 0 ? 1 : std::strcmp(text, "out") == 0 ? 2 : 0;
}

// Empty and already absolute paths come back unchanged, and so does a relative one when the
// current folder can't be read. From /home/u, shots/a.png becomes /home/u/shots/a.png.
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    char folder[4096];
    if (getcwd(folder, sizeof(folder)) == nullptr)
        return path;
    return std::string(folder) + "/" + path;
}

}  // namespace

bool ProgramOptions::Parse(int argc, const char* const* argv) {
    bool folderGiven = false;
    // Starts at 1, so the program name is neither parsed nor part of the joined line.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        AppendArgument(mCommandLine, argument);
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            mbHelp = true;
        } else if (std::strcmp(argument, "--frames") == 0 || std::strncmp(argument, "--frames=", 9) == 0) {
            // The option name has 8 characters, so index 8 holds either the terminator or the
            // equals sign. With --frames=20 the count starts at index 9; with --frames 20 it is
            // the next argument, or null at the end of the list, which ParseFrameCount refuses.
            const char* count = argument[8] == '=' ? argument + 9 : (i + 1 < argc ? argv[i + 1] : nullptr);
            if (argument[8] != '=' && count != nullptr)
                AppendArgument(mCommandLine, argv[++i]);
            if (!ParseFrameCount(count, &mFrames)) {
                mError = "--frames needs a whole number of frames from 1 up";
                return false;
            }
        } else if (std::strcmp(argument, "--quit-after-captures") == 0) {
            mbQuitAfterCaptures = true;
        } else if (std::strcmp(argument, "--capture-frame") == 0) {
            FrameCaptureOption capture;
            // The values are read by offset while the index stays put, so a failed check adds
            // nothing to the captures and none of the values to the joined line.
            const char* frame = i + 1 < argc ? argv[i + 1] : nullptr;
            const char* path = i + 2 < argc ? argv[i + 2] : nullptr;
            if (!ParseFrameCount(frame, &capture.mFrame) || path == nullptr || path[0] == '\0') {
                mError = "--capture-frame needs a frame number from 1 up and a PNG file name";
                return false;
            }
            // Each step of the index consumes one value; the loop's own increment then lands on
            // the next option.
            AppendArgument(mCommandLine, argv[++i]);
            AppendArgument(mCommandLine, argv[++i]);
            capture.mPath = Absolute(path);
            mCaptures.push_back(capture);
        } else if (std::strcmp(argument, "--capture-frame-after") == 0) {
            FrameCaptureOption capture;
            const char* line = i + 1 < argc ? argv[i + 1] : nullptr;
            const char* frames = i + 2 < argc ? argv[i + 2] : nullptr;
            const char* path = i + 3 < argc ? argv[i + 3] : nullptr;
            if (line == nullptr || line[0] == '\0' || !ParseFrameCount(frames, &capture.mFrame) || path == nullptr ||
                path[0] == '\0') {
                mError = "--capture-frame-after needs a console line, a frame count from 1 up and a PNG file name";
                return false;
            }
            for (int k = 0; k < 3; ++k)
                AppendArgument(mCommandLine, argv[++i]);
            // With a line set, mFrame counts frames after that line was printed, not frames from
            // the start.
            capture.mAfterLine = line;
            capture.mPath = Absolute(path);
            mCaptures.push_back(capture);
        } else if (std::strcmp(argument, "--capture-overlay") == 0) {
            FrameCaptureOption capture;
            const char* phase = i + 1 < argc ? argv[i + 1] : nullptr;
            const char* pass = i + 2 < argc ? argv[i + 2] : nullptr;
            const char* path = i + 3 < argc ? argv[i + 3] : nullptr;
            capture.mOverlayPhase = OverlayPhaseOf(phase);
            // Here mFrame carries the pass number within the fade.
            if (capture.mOverlayPhase == 0 || !ParseFrameCount(pass, &capture.mFrame) || path == nullptr ||
                path[0] == '\0') {
                mError = "--capture-overlay needs in or out, a pass number from 1 up and a PNG file name";
                return false;
            }
            for (int k = 0; k < 3; ++k)
                AppendArgument(mCommandLine, argv[++i]);
            capture.mPath = Absolute(path);
            mCaptures.push_back(capture);
        } else if (argument[0] == '-' && argument[1] != '\0') {
            mError = std::string("unknown option '") + argument + "'";
            return false;
        } else if (folderGiven) {
            mError = std::string("more than one game folder given ('") + mGameFolder + "' and '" + argument + "')";
            return false;
        } else {
            mGameFolder = argument;
            // A flag of its own is needed because an empty argument also counts as the folder,
            // which a test of mGameFolder for emptiness would miss.
            folderGiven = true;
        }
    }
    // Asking for help doesn't end the parsing, so a later bad argument still makes the call fail
    // with mbHelp set.
    return true;
}

// The default rate of 60 is written out in this text and must be kept in step with
// HeadlessPacer::kDefaultFrameRate by hand.
const char* ProgramOptions::GetUsage() {
    return "Usage: Playhost [options] [game-folder]\n"
           "\n"
           "Runs the game in game-folder (default: the current folder, when it holds a game:\n"
           "a description script \"_res*.lua\").\n"
           "The engine starts, runs frames until it is asked to quit (its window closed,\n"
           "SIGTERM or SIGINT), and shuts down. One instance runs per executable name.\n"
           "\n"
           "Options:\n"
           "  --frames N   quit by itself after N frames\n"
           "  --capture-frame N FILE.png\n"
           "               write frame N as it is presented to FILE.png (may be repeated; a test\n"
           "               hook: game time then steps 1/30 s a frame until the last capture)\n"
           "  --capture-frame-after LINE N FILE.png\n"
           "               write the N-th frame after the one in which the console first\n"
           "               printed a line equal to LINE to FILE.png (the same kind of test\n"
           "               hook, for frames whose number depends on what came before)\n"
           "  --capture-overlay in|out N FILE.png\n"
           "               write the frame of the N-th pass of the loading-screen overlay's fade\n"
           "               in (in) or of its fade back to the game (out) to FILE.png (the same\n"
           "               kind of test hook)\n"
           "  --quit-after-captures\n"
           "               quit as soon as every capture asked for is written (a test hook)\n"
           "  -h, --help   print this text and exit\n"
           "\n"
           "Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the window layer runs\n"
           "headless and SDL is not loaded; SDL_VIDEODRIVER=<driver> runs it on that SDL video\n"
           "driver instead (\"dummy\": SDL without a display). Frames no display shows are\n"
           "paced at the user preference \"Headless Frame Rate\" (frames a second, 60 when\n"
           "absent; 0 runs them as fast as they come).\n";
}

bool IsExistingFolder(const std::string& path) {
    struct stat info = {};
    // stat follows symbolic links, so a link to a folder counts as one.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HoldsGame(const std::string& path) {
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // The shortest name that matches is _res.lua, with exactly 8 characters: four for the
        // prefix and four for the ending. Case matters.
        if (name.size() < 8 || name.compare(0, 4, "_res") != 0 || name.compare(name.size() - 4, 4, ".lua") != 0)
            continue;
        struct stat info = {};
        // Entry names are relative to the folder being read, so the path is put in front before
        // the lookup. A subfolder with a matching name doesn't count.
        if (stat((path + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            found = true;
            // One match is enough; leaving by break still reaches closedir.
            break;
        }
    }
    closedir(folder);
    return found;
}
