// The start-up benchmark's peer: a plain program that starts `count` threads, waits until
// every one runs, lets them end and joins them.
//
//     playhost_plain_threads <count> [<folder> <file>]
//
// With a folder and a file it also saves the file's bytes into the folder while its threads
// run, as the program saves its preferences at every exit: a temporary file written and
// flushed to the disk, renamed over "prefs.prop", the folder flushed after the rename.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlainSave.h"

int main(int argc, char** argv) {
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
        threads.emplace_back([&] {
            std::unique_lock<std::mutex> lock(mutex);
            ++running;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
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
