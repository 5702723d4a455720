// Start-up and shutdown of the headless program, spawned as a player without a display starts
// it (the smallest game: the idle game of the program's tests, which sets nothing up; one frame, user folders in a temporary folder; DISPLAY,
// WAYLAND_DISPLAY and SDL_VIDEODRIVER dropped from the environment, so the window layer runs
// headless and never loads SDL), beside a plain program that starts and joins as many threads
// as the program runs at most; and the start-up type registration (Meta_RegisterAllTypes)
// alone, timed inside a fresh process, so the program's start-up without it can be read off.
//
// What each row times, from the spawn to the reaped exit:
// - BM_HeadlessProgram: the whole start-up and shutdown of the engine (the initialisation
//   steps, one frame, the shutdown steps, the preferences saved) on the headless GPU device and
//   without sound output (PLAYHOST_SOUND_DEVICE=none: the audio thread and the sound back end
//   start, no output device is opened). The drivers' own start-up is not the engine's: a
//   Vulkan driver's, or OpenAL's probing of its back ends, which without a sound server or card
//   loads the sound-server client libraries and parses the ALSA set-up before it gives up.
//   One frame waits for nothing: the frame pacing ("Headless Frame Rate") starts counting at
//   the first pass and only the passes after it wait.
// - BM_HeadlessProgramDefaultSound: the same, opening the default sound output as a player's
//   start does (on this machine, the probing above and no output).
// - BM_ProgramHelp: "Playhost --help": loading the program and its shared libraries, the static
//   set-up and the exit, with no engine start.
// - BM_BaselineProgram, BM_BaselineProgramDefaultSound, BM_BaselineProgramHelp,
//   BM_BaselineDemoTitleFrameWarm, BM_BaselineDemoTitleFrameCold: with
//   PLAYHOST_STARTUP_BASELINE naming another build of the program (an older one, say), the
//   first three rows and the demo's title rows timed on it, in the same run; skipped without it.
// - BM_FirstFrameWarm, BM_FirstFrameCold: the headless row's run drawing on the Vulkan device
//   (lavapipe with VK_ICD_FILENAMES): its first frame drawn and presented offscreen, with the
//   shader caches (Mesa's and the program's pipeline cache, both under XDG_CACHE_HOME) kept from
//   the runs before, or emptied before each run.
// - BM_FirstQuadWarm, BM_FirstQuadCold: their peer, a bare Vulkan program that draws one quad
//   with the engine's "SceneSimple_Texture" SPIR-V, with the same caches.
// - BM_DemoTitleFrameWarm, BM_DemoTitleFrameCold: the demo itself on the Vulkan device at
//   640x360 (its user preference "Fullscreen Size"), from the spawn to its title's first frame
//   presented (the first pass of the title overlay's fade in, captured by the program's own
//   hook, which then quits), with the caches as above. Its game draws: the title's picture,
//   sprite and text through the engine's pipelines. The capture (the frame read back and
//   written as a PNG file) is the hook's; the one-quad peer writes nothing, the title frame peer
//   (below) writes it.
// - BM_FirstQuadAtDemoSizeWarm, BM_FirstQuadAtDemoSizeCold: their peer, the one-quad program
//   drawing over a 640x360 target.
// - BM_TitleFramePeerWarm, BM_TitleFramePeerCold: the title rows' fair peer, a plain program
//   (TitleFramePeer.cpp) doing plainly the work the demo's run cannot leave out: the Vulkan
//   start, the one-quad draw over a 640x360 target and draws with the title frame's other two
//   shader pairs (the driver compiles each), every Lua source of the demo's scripts compiled, as
//   many pages of the demo's archive inflated as the title run inflates before its first frame,
//   the frame read back and written as a PNG file the capture's way, and the preferences saved
//   crash-safe, with the caches as above.
// - BM_PlainThreads: the peer, a plain program that runs as many threads as the headless row
//   runs at most (its main thread and the others it starts), waits until each runs, and joins
//   them. The "threads" counter is that count, main thread included.
// - BM_PlainThreadsAndSave: the same plain program also saving the program's preferences file
//   the crash-safe way the program must at every exit (below).
// - BM_PlainThreadsSaveAndSound: the same again, its first thread also opening the default sound
//   output as the program must (below): the default-sound row's peer.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Spawns `argv` with `env`, its output thrown away; -1 when it cannot be started.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> args, vars;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (const std::string& var : env)
        vars.push_back(const_cast<char*>(var.c_str()));
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int CountThreads(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(path.c_str());
    if (tasks == nullptr)
        return 0;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// Waits for the process; its exit code, or -1 when it did not exit normally. With
// `pMaxThreads`, polls its thread count meanwhile and keeps the highest.
int Wait(pid_t pid, int* pMaxThreads = nullptr) {
    int status = 0;
    if (pMaxThreads != nullptr) {
        while (waitpid(pid, &status, WNOHANG) == 0) {
            const int threads = CountThreads(pid);
            if (threads > *pMaxThreads)
                *pMaxThreads = threads;
            usleep(100);
        }
    } else if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The variables the program is started without: the user's folders (set anew) and whatever
// would give it a display.
bool IsDropped(const std::string& var) {
    for (const char* prefix : {"HOME=", "XDG_", "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "PLAYHOST_GPU=",
                               "PLAYHOST_SOUND_"})
        if (var.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The temporary folder with the game folder and the user's folders, and the environment
// that points the program at them.
struct Sandbox {
    Sandbox() {
        char pattern[] = "/tmp/playhost-startup-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        mRoot = pattern;
        for (const char* folder : {"/home", "/home/data", "/home/config", "/run", "/peer-save"})
            mkdir((mRoot + folder).c_str(), 0700);
        for (char** var = environ; *var != nullptr; ++var) {
            if (!IsDropped(*var))
                mEnv.push_back(*var);
        }
        mEnv.push_back("HOME=" + mRoot + "/home");
        mEnv.push_back("XDG_DATA_HOME=" + mRoot + "/home/data");
        mEnv.push_back("XDG_CONFIG_HOME=" + mRoot + "/home/config");
        mEnv.push_back("XDG_RUNTIME_DIR=" + mRoot + "/run");
        // The headless device: a Vulkan driver's own start-up is not the engine's.
        mEnv.push_back("PLAYHOST_GPU=headless");
        for (const char* cache : {"/cache-warm", "/cache-cold", "/quad-warm", "/quad-cold", "/demo-warm", "/demo-cold",
                                  "/demo-quad-warm", "/demo-quad-cold", "/demo-base-warm", "/demo-base-cold",
                                  "/title-peer-warm", "/title-peer-cold", "/title-peer-save"})
            mkdir((mRoot + cache).c_str(), 0700);
        mbDemoReady = WriteDemoPreferences();
        mSoundEnv = mEnv;
        mEnv.push_back("PLAYHOST_SOUND_DEVICE=none");
        mSoundEnv.push_back("PLAYHOST_SOUND_DEVICE=default");
        // One run first: it creates the preferences, as a player's first start does, and
        // tells how many threads the program runs.
        const pid_t pid = Spawn(ProgramArguments(), mEnv);
        mbReady = pid > 0 && Wait(pid, &mThreads) == 0 && mThreads > 0;
    }
    ~Sandbox() {
        if (!mRoot.empty())
            std::system(("rm -rf '" + mRoot + "'").c_str());
    }
    std::vector<std::string> ProgramArguments(const std::string& program = PLAYHOST_PROGRAM) const {
        return {program, "--frames", "1", PLAYHOST_STARTUP_GAME};
    }

    // The environment of a run on the Vulkan device with its caches in `cacheFolder` (of the
    // sandbox), without sound output.
    std::vector<std::string> VulkanEnv(const std::string& cacheFolder) const {
        std::vector<std::string> env;
        for (const std::string& var : mEnv)
            if (var.rfind("PLAYHOST_GPU=", 0) != 0)
                env.push_back(var);
        env.push_back("PLAYHOST_GPU=vulkan");
        env.push_back("XDG_CACHE_HOME=" + mRoot + cacheFolder);
        return env;
    }

    // The demo's user folder with its preferences: drawn at 640x360, frames unpaced.
    bool WriteDemoPreferences() const {
        const std::string demo = PLAYHOST_DEMO_GAME;
        const std::string games = mRoot + "/home/data/Kelvane Games";
        const std::string userFolder = games + "/" + demo.substr(demo.rfind('/') + 1);
        mkdir(games.c_str(), 0700);
        mkdir(userFolder.c_str(), 0700);
        const std::string text = mRoot + "/prefs.prop.txt";
        FILE* file = std::fopen(text.c_str(), "w");
        if (file == nullptr)
            return false;
        std::fprintf(file, "vector2 Fullscreen Size = 640, 360\nfloat Headless Frame Rate = 0\n");
        std::fclose(file);
        const pid_t pid = Spawn({PLAYHOST_BUILD_GAME_DATA, "--files", userFolder, text}, mEnv);
        return pid > 0 && Wait(pid) == 0;
    }

    // The demo's run to its title's first presented frame.
    std::vector<std::string> DemoTitleArguments(const std::string& program = PLAYHOST_PROGRAM) const {
        return {program, "--capture-overlay", "in", "1", mRoot + "/title.png", "--quit-after-captures",
                PLAYHOST_DEMO_GAME};
    }

    // The title frame peer's run: the pages it inflates are as many as the demo's run to its
    // title inflates before that frame (38 of the archive's pages, counted on the demo of this
    // tree).
    std::vector<std::string> TitleFramePeerArguments() const {
        const std::string demo = PLAYHOST_DEMO_GAME;
        const std::string userFolder = mRoot + "/home/data/Kelvane Games/" + demo.substr(demo.rfind('/') + 1);
        return {TITLE_FRAME_PEER_PROGRAM, PLAYHOST_ENGINE_SPIRV, PLAYHOST_DEMO_SCRIPTS, demo + "/Demo.kvarch", "38",
                mRoot + "/title-peer.png", mRoot + "/title-peer-save", userFolder + "/prefs.prop"};
    }

    // The preferences file the program saved in its user folder.
    std::string PreferencesFile() const {
        const std::string game = PLAYHOST_STARTUP_GAME;
        return mRoot + "/home/data/Kelvane Games/" + game.substr(game.rfind('/') + 1) + "/prefs.prop";
    }

    std::string mRoot;
    std::vector<std::string> mEnv;       // no sound output
    std::vector<std::string> mSoundEnv;  // the default sound output
    int mThreads = 0;
    bool mbReady = false;
    bool mbDemoReady = false;
};

const Sandbox& GetSandbox() {
    static const Sandbox sSandbox;
    return sSandbox;
}

// Spawns `argv` once per iteration (with the default sound output when `defaultSound`).
void RunProcesses(benchmark::State& state, const std::vector<std::string>& argv, bool defaultSound = false) {
    const Sandbox& sandbox = GetSandbox();
    if (!sandbox.mbReady) {
        state.SkipWithError("the headless program did not run");
        return;
    }
    for (auto _ : state) {
        const pid_t pid = Spawn(argv, defaultSound ? sandbox.mSoundEnv : sandbox.mEnv);
        if (pid <= 0 || Wait(pid) != 0) {
            state.SkipWithError("the process failed");
            return;
        }
    }
}

void BM_HeadlessProgram(benchmark::State& state) {
    RunProcesses(state, GetSandbox().ProgramArguments());
    state.counters["threads"] = GetSandbox().mThreads;
}

void BM_HeadlessProgramDefaultSound(benchmark::State& state) {
    RunProcesses(state, GetSandbox().ProgramArguments(), true);
}

void BM_ProgramHelp(benchmark::State& state) {
    RunProcesses(state, {PLAYHOST_PROGRAM, "--help"});
}

// The other build named by PLAYHOST_STARTUP_BASELINE; empty without one.
std::string BaselineProgram() {
    const char* program = std::getenv("PLAYHOST_STARTUP_BASELINE");
    return program != nullptr ? program : "";
}

// The baseline's run of one frame (with the default sound output when `defaultSound`).
void RunBaselineProgram(benchmark::State& state, bool defaultSound) {
    if (BaselineProgram().empty()) {
        state.SkipWithError("PLAYHOST_STARTUP_BASELINE names no program");
        return;
    }
    RunProcesses(state, GetSandbox().ProgramArguments(BaselineProgram()), defaultSound);
}

void BM_BaselineProgram(benchmark::State& state) {
    RunBaselineProgram(state, false);
}

void BM_BaselineProgramDefaultSound(benchmark::State& state) {
    RunBaselineProgram(state, true);
}

void BM_BaselineProgramHelp(benchmark::State& state) {
    if (BaselineProgram().empty()) {
        state.SkipWithError("PLAYHOST_STARTUP_BASELINE names no program");
        return;
    }
    RunProcesses(state, {BaselineProgram(), "--help"});
}

// Runs `argv` on the Vulkan device once per iteration with its caches in the sandbox's
// `cacheFolder`: kept (one untimed run first fills them) or, with `cold`, emptied before each.
void RunOnVulkan(benchmark::State& state, const std::vector<std::string>& argv, const std::string& cacheFolder,
                 bool cold) {
    const Sandbox& sandbox = GetSandbox();
    if (!sandbox.mbReady) {
        state.SkipWithError("the headless program did not run");
        return;
    }
    const std::string cache = sandbox.mRoot + cacheFolder;
    const std::vector<std::string> env = sandbox.VulkanEnv(cacheFolder);
    const auto runOnce = [&] {
        const pid_t pid = Spawn(argv, env);
        return pid > 0 && Wait(pid) == 0;
    };
    if (!cold && !runOnce()) {
        state.SkipWithError("the run on the Vulkan device failed (VK_ICD_FILENAMES names lavapipe?)");
        return;
    }
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            std::system(("rm -rf '" + cache + "' && mkdir -p '" + cache + "'").c_str());
            state.ResumeTiming();
        }
        if (!runOnce()) {
            state.SkipWithError("the run on the Vulkan device failed (VK_ICD_FILENAMES names lavapipe?)");
            return;
        }
    }
}

void BM_FirstFrameWarm(benchmark::State& state) {
    RunOnVulkan(state, GetSandbox().ProgramArguments(), "/cache-warm", false);
}

void BM_FirstFrameCold(benchmark::State& state) {
    RunOnVulkan(state, GetSandbox().ProgramArguments(), "/cache-cold", true);
}

void BM_FirstQuadWarm(benchmark::State& state) {
    RunOnVulkan(state, {FIRST_QUAD_PROGRAM, PLAYHOST_ENGINE_SPIRV}, "/quad-warm", false);
}

void BM_FirstQuadCold(benchmark::State& state) {
    RunOnVulkan(state, {FIRST_QUAD_PROGRAM, PLAYHOST_ENGINE_SPIRV}, "/quad-cold", true);
}

void BM_DemoTitleFrameWarm(benchmark::State& state) {
    if (!GetSandbox().mbDemoReady)
        state.SkipWithError("the demo's preferences could not be written");
    else
        RunOnVulkan(state, GetSandbox().DemoTitleArguments(), "/demo-warm", false);
}

void BM_DemoTitleFrameCold(benchmark::State& state) {
    if (!GetSandbox().mbDemoReady)
        state.SkipWithError("the demo's preferences could not be written");
    else
        RunOnVulkan(state, GetSandbox().DemoTitleArguments(), "/demo-cold", true);
}

// The baseline's run of the demo to its title (caches as `cacheFolder` says, emptied when `cold`).
void RunBaselineDemoTitle(benchmark::State& state, const char* cacheFolder, bool cold) {
    if (BaselineProgram().empty())
        state.SkipWithError("PLAYHOST_STARTUP_BASELINE names no program");
    else if (!GetSandbox().mbDemoReady)
        state.SkipWithError("the demo's preferences could not be written");
    else
        RunOnVulkan(state, GetSandbox().DemoTitleArguments(BaselineProgram()), cacheFolder, cold);
}

void BM_BaselineDemoTitleFrameWarm(benchmark::State& state) {
    RunBaselineDemoTitle(state, "/demo-base-warm", false);
}

void BM_BaselineDemoTitleFrameCold(benchmark::State& state) {
    RunBaselineDemoTitle(state, "/demo-base-cold", true);
}

void BM_FirstQuadAtDemoSizeWarm(benchmark::State& state) {
    RunOnVulkan(state, {FIRST_QUAD_PROGRAM, PLAYHOST_ENGINE_SPIRV, "640", "360"}, "/demo-quad-warm", false);
}

void BM_FirstQuadAtDemoSizeCold(benchmark::State& state) {
    RunOnVulkan(state, {FIRST_QUAD_PROGRAM, PLAYHOST_ENGINE_SPIRV, "640", "360"}, "/demo-quad-cold", true);
}

void BM_TitleFramePeerWarm(benchmark::State& state) {
    RunOnVulkan(state, GetSandbox().TitleFramePeerArguments(), "/title-peer-warm", false);
}

void BM_TitleFramePeerCold(benchmark::State& state) {
    RunOnVulkan(state, GetSandbox().TitleFramePeerArguments(), "/title-peer-cold", true);
}

void BM_PlainThreads(benchmark::State& state) {
    // The count the program reached includes its main thread; the plain program has one too.
    RunProcesses(state, {PLAIN_THREADS_PROGRAM, std::to_string(GetSandbox().mThreads - 1)});
    state.counters["threads"] = GetSandbox().mThreads;
}

// The peer that also does the disk work the program must do at every exit: the plain program
// above saving the bytes of the program's own preferences file as the program saves it, crash-safe
// (a temporary file flushed to the disk, renamed over the old one, the folder flushed), while its
// threads run. The headless row cannot skip that save (the usage counters change every run) nor
// its waits for the disk; the threads-only peer does neither.
void BM_PlainThreadsAndSave(benchmark::State& state) {
    const Sandbox& sandbox = GetSandbox();
    RunProcesses(state, {PLAIN_THREADS_PROGRAM, std::to_string(sandbox.mThreads - 1), sandbox.mRoot + "/peer-save",
                         sandbox.PreferencesFile()});
    state.counters["threads"] = sandbox.mThreads;
}

// The default-sound row's fair peer: the threads-and-save peer whose first thread also opens the
// default sound output as the program must (OpenAL Soft loaded with dlopen, its default device
// opened, a context made current, all closed before the exit). What a player's start cannot skip
// with the default output, the library's loading and its probing of the sound server and the ALSA
// set-up, is in both; the threads-and-save peer has none of it.
void BM_PlainThreadsSaveAndSound(benchmark::State& state) {
    const Sandbox& sandbox = GetSandbox();
    RunProcesses(state, {PLAIN_THREADS_PROGRAM, "--default-sound", std::to_string(sandbox.mThreads - 1),
                         sandbox.mRoot + "/peer-save", sandbox.PreferencesFile()},
                 true);
    state.counters["threads"] = sandbox.mThreads;
}

// Runs the registration program once; the nanoseconds it reports, or -1.
double RegisterTypesOnce() {
    FILE* pipe = popen(REGISTER_TYPES_PROGRAM " 2>/dev/null", "r");
    if (pipe == nullptr)
        return -1.0;
    long long nanoseconds = -1;
    if (std::fscanf(pipe, "%lld", &nanoseconds) != 1)
        nanoseconds = -1;
    return pclose(pipe) == 0 ? static_cast<double>(nanoseconds) : -1.0;
}

// Meta_RegisterAllTypes in a fresh process each iteration (manual time: the call alone).
void BM_Meta_RegisterAllTypes(benchmark::State& state) {
    for (auto _ : state) {
        const double nanoseconds = RegisterTypesOnce();
        if (nanoseconds < 0.0) {
            state.SkipWithError("the registration program failed");
            return;
        }
        state.SetIterationTime(nanoseconds * 1e-9);
    }
}

}  // namespace

BENCHMARK(BM_Meta_RegisterAllTypes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_HeadlessProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_HeadlessProgramDefaultSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ProgramHelp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_BaselineProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_BaselineProgramDefaultSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_BaselineProgramHelp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_PlainThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_PlainThreadsAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_PlainThreadsSaveAndSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FirstFrameWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FirstFrameCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FirstQuadWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FirstQuadCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DemoTitleFrameWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DemoTitleFrameCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BaselineDemoTitleFrameWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BaselineDemoTitleFrameCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FirstQuadAtDemoSizeWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FirstQuadAtDemoSizeCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TitleFramePeerWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TitleFramePeerCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
