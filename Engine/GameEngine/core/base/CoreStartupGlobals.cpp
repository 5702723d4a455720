#include "core/base/CoreStartupGlobals.h"

#include "core/memory/EngineHeap.h"
#include "core/memory/FixedSizePool.h"
#include "core/sound/SoundReverbPreset.h"
#include "core/base/StartupGlobals.h"
#include "core/time/Timer.h"

namespace {

// The engine heap keeps its memory until the process ends: destroying it releases nothing.
void BuildEngineHeap() {
    EngineHeap::EnsureCreated();
}

// The pools are destroyed after everything that can free into them; what they can give back
// then is every chunk nothing uses any more.
void DestroyPools() {
    FixedSizePool::ReleaseAllEmptyChunks();
}

// The counter frequency, for the start time stamps and every elapsed time after them.
void BuildTimerFrequency() {
    Timer::Initialize();
}

}  // namespace

void Core_RegisterStartupGlobals() {
    StartupGlobals::Register(StartupGlobals::eOrder_EngineHeap, "EngineHeap", &BuildEngineHeap, nullptr);
    StartupGlobals::Register(StartupGlobals::eOrder_Pools, "FixedSizePools", nullptr, &DestroyPools);
    StartupGlobals::Register(StartupGlobals::eOrder_Pools + 1, "Timer frequency", &BuildTimerFrequency, nullptr);
    SoundReverbPreset::RegisterStartupGlobals();
}
