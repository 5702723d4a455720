// The start-up benchmark's peer: a plain program that starts `count` threads, waits until
// every one runs, lets them end and joins them.
//
//     playhost_plain_threads [--default-sound] <count> [<folder> <file>]
//
// With a folder and a file it also saves the file's bytes into the folder while its threads
// run, as the program saves its preferences at every exit: a temporary file written and
// flushed to the disk, renamed over "prefs.prop", the folder flushed after the rename.
//
// With --default-sound its first thread also opens the default sound output as the program
// must: OpenAL Soft loaded with dlopen (the program loads it so, only when an output opens), its
// default device opened, a context made current on it, and all of it closed again before the
// thread ends. On a machine without an output the open fails and the thread goes on, as the
// program does.
#include <AL/alc.h>
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlainSave.h"

namespace {

// The default output, open while the threads run.
struct PlainSoundOutput {
    decltype(&::alcOpenDevice) mpOpen = nullptr;
    decltype(&::alcCloseDevice) mpClose = nullptr;
    decltype(&::alcCreateContext) mpCreate = nullptr;
    decltype(&::alcMakeContextCurrent) mpMakeCurrent = nullptr;
    decltype(&::alcDestroyContext) mpDestroy = nullptr;
    ALCdevice* mpDevice = nullptr;
    ALCcontext* mpContext = nullptr;

    void Open() {
        void* library = dlopen("libopenal.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        mpOpen = reinterpret_cast<decltype(mpOpen)>(dlsym(library, "alcOpenDevice"));
        mpClose = reinterpret_cast<decltype(mpClose)>(dlsym(library, "alcCloseDevice"));
        mpCreate = reinterpret_cast<decltype(mpCreate)>(dlsym(library, "alcCreateContext"));
        mpMakeCurrent = reinterpret_cast<decltype(mpMakeCurrent)>(dlsym(library, "alcMakeContextCurrent"));
        mpDestroy = reinterpret_cast<decltype(mpDestroy)>(dlsym(library, "alcDestroyContext"));
        if (mpOpen == nullptr || mpClose == nullptr || mpCreate == nullptr || mpMakeCurrent == nullptr ||
            mpDestroy == nullptr)
            return;
        mpDevice = mpOpen(nullptr);
        if (mpDevice == nullptr)
            return;
        mpContext = mpCreate(mpDevice, nullptr);
        if (mpContext != nullptr)
            mpMakeCurrent(mpContext);
    }

    void Close() {
        if (mpContext != nullptr) {
            mpMakeCurrent(nullptr);
            mpDestroy(mpContext);
        }
        if (mpDevice != nullptr)
            mpClose(mpDevice);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool sound = argc > 1 && std::strcmp(argv[1], "--default-sound") == 0;
    if (sound) {
        --argc;
        ++argv;
        setenv("ALSOFT_LOGLEVEL", "0", 0);  // the program keeps the library's log off its console too
    }
    const int count = argc > 1 ? std::atoi(argv[1]) : 0;
    std::string bytes;
    const bool save = argc > 3;
    if (save && !PlainReadFile(argv[3], bytes))
        return 1;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool release = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            PlainSoundOutput output;
            if (sound && i == 0)
                output.Open();
            std::unique_lock<std::mutex> lock(mutex);
            ++running;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            lock.unlock();
            output.Close();
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return running == count; });
    }
    const bool saved = !save || PlainSaveCrashSafe(argv[2], bytes);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    return saved ? 0 : 1;
}
