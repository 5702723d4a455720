#include "sound/SoundOutputPreopen.h"

#include <mutex>
#include <string>
#include <thread>

#include "sound/OpenALLibrary.h"

namespace {

// The opening under way or waiting; one per process. Its destructor runs at the process's end,
// after the engine's shutdown, and joins a thread still inside OpenAL.
struct SoundPreopenState {
    std::mutex mLock;
    std::thread mThread;
    ALCdevice* mpDevice = nullptr;
    bool mbBegun = false;

    ~SoundPreopenState() { SoundOutputPreopen::Discard(); }
};

SoundPreopenState& SoundPreopen() {
    static SoundPreopenState sState;
    return sState;
}

}  // namespace

void SoundOutputPreopen::Begin(const char* library) {
    SoundPreopenState& state = SoundPreopen();
    std::lock_guard<std::mutex> guard(state.mLock);
    if (state.mbBegun)
        return;
    OpenALLibrary::PrepareEnvironment();
    state.mpDevice = nullptr;
    try {
        state.mThread = std::thread([&state, name = std::string(library != nullptr ? library : "")] {
            OpenALLibrary own;
            const OpenALLibrary* al = name.empty() ? OpenALLibrary::Get()
                                      : OpenALLibrary::Load(name.c_str(), &own) ? &own
                                                                                : nullptr;
            state.mpDevice = al != nullptr ? al->alcOpenDevice(nullptr) : nullptr;
        });
    } catch (...) {
        return;  // no thread: the output opens where it always did
    }
    state.mbBegun = true;
}

bool SoundOutputPreopen::Take(ALCdevice** pDevice) {
    SoundPreopenState& state = SoundPreopen();
    std::lock_guard<std::mutex> guard(state.mLock);
    if (!state.mbBegun)
        return false;
    // The open itself has no limit, wherever it runs; the engine bounds its wait for the
    // audio thread that waits here.
    if (state.mThread.joinable())
        state.mThread.join();
    *pDevice = state.mpDevice;
    state.mpDevice = nullptr;
    state.mbBegun = false;
    return true;
}

void SoundOutputPreopen::Discard() {
    ALCdevice* device = nullptr;
    if (!Take(&device) || device == nullptr)
        return;
    if (const OpenALLibrary* al = OpenALLibrary::Get())
        al->alcCloseDevice(device);
}
