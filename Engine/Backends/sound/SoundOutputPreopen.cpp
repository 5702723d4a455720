#include "sound/SoundOutputPreopen.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "sound/OpenALLibrary.h"

namespace {

// How long Discard waits for an opening under way; an opening stuck inside the sound server's
// client is left to the process's end.
constexpr auto kPreopenDiscardWait = std::chrono::seconds(2);

// The opening under way or waiting; one per process, never freed, so that an opening left
// running at the process's end still has it.
struct SoundPreopenState {
    std::mutex mLock;
    std::condition_variable mDone;
    std::thread mThread;
    ALCdevice* mpDevice = nullptr;
    decltype(&::alcCloseDevice) mpClose = nullptr;  // of the library that opened it
    bool mbBegun = false;     // an opening nobody has claimed yet
    bool mbFinished = false;  // the opening's thread has stored its device
    bool mbAbandoned = false; // an opening was left stuck: no other begins
};

SoundPreopenState& SoundPreopen() {
    static SoundPreopenState* spState = new SoundPreopenState();
    return *spState;
}

}  // namespace

void SoundOutputPreopen::Begin(const char* library) {
    SoundPreopenState& state = SoundPreopen();
    std::lock_guard<std::mutex> guard(state.mLock);
    if (state.mbBegun || state.mbAbandoned || state.mThread.joinable())
        return;
    OpenALLibrary::PrepareEnvironment();
    state.mpDevice = nullptr;
    state.mbFinished = false;
    try {
        state.mThread = std::thread([&state, name = std::string(library != nullptr ? library : "")] {
            OpenALLibrary own;
            const OpenALLibrary* al = name.empty() ? OpenALLibrary::Get()
                                      : OpenALLibrary::Load(name.c_str(), &own) ? &own
                                                                                : nullptr;
            ALCdevice* device = al != nullptr ? al->alcOpenDevice(nullptr) : nullptr;
            std::lock_guard<std::mutex> done(state.mLock);
            state.mpClose = al != nullptr ? al->alcCloseDevice : nullptr;
            state.mpDevice = device;
            state.mbFinished = true;
            state.mDone.notify_all();
        });
    } catch (...) {
        return;  // no thread: the output opens where it always did
    }
    state.mbBegun = true;
}

bool SoundOutputPreopen::Take(ALCdevice** pDevice) {
    SoundPreopenState& state = SoundPreopen();
    std::unique_lock<std::mutex> lock(state.mLock);
    if (!state.mbBegun)
        return false;
    state.mbBegun = false;
    // The open itself has no limit, wherever it runs; the engine bounds its wait for the audio
    // thread that waits here.
    state.mDone.wait(lock, [&state] { return state.mbFinished; });
    *pDevice = state.mpDevice;
    state.mpDevice = nullptr;
    std::thread finished = std::move(state.mThread);
    lock.unlock();
    finished.join();  // it has stored its device: it ends at once
    return true;
}

void SoundOutputPreopen::Discard() {
    SoundPreopenState& state = SoundPreopen();
    std::unique_lock<std::mutex> lock(state.mLock);
    if (!state.mbBegun)
        return;
    state.mbBegun = false;
    if (!state.mDone.wait_for(lock, kPreopenDiscardWait, [&state] { return state.mbFinished; })) {
        state.mThread.detach();  // stuck in the library: left to the process's end
        state.mbAbandoned = true;
        return;
    }
    ALCdevice* device = state.mpDevice;
    state.mpDevice = nullptr;
    std::thread finished = std::move(state.mThread);
    lock.unlock();
    finished.join();
    if (device != nullptr && state.mpClose != nullptr)
        state.mpClose(device);
}
