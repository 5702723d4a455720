// The start-up benchmark's peer: a plain program that starts `count` threads, waits until
// every one runs, lets them end and joins them.
//
//     playhost_plain_threads <count> [<folder> <file>]
//
// With a folder and a file it also saves the file's bytes into the folder while its threads
// run, as the program saves its preferences at every exit: a temporary file written and
// flushed to the disk, renamed over "prefs.prop", the folder flushed after the rename.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

bool ReadFile(const char* path, std::string& out) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        out.append(buffer, count);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// The crash-safe save: the old file or the new one survives a crash, never a torn one.
bool SaveCrashSafe(const char* folderPath, const std::string& bytes) {
    const int folder = open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const int file = openat(folder, "prefs.prop.saving-1", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = file >= 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
        ok = written > 0;
        done += ok ? static_cast<size_t>(written) : 0;
    }
    ok = ok && fsync(file) == 0;
    if (file >= 0)
        close(file);
    ok = ok && renameat(folder, "prefs.prop.saving-1", folder, "prefs.prop") == 0 && fsync(folder) == 0;
    close(folder);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 0;
    std::string bytes;
    const bool save = argc > 3;
    if (save && !ReadFile(argv[3], bytes))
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
    const bool saved = !save || SaveCrashSafe(argv[2], bytes);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    return saved ? 0 : 1;
}
