// The start-up benchmark's peer: a plain program that starts `count` threads, waits until
// every one runs, lets them end and joins them.
//
//     playhost_plain_threads <count>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 0;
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
        release = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    return 0;
}
