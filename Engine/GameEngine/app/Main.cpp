// Playhost's entry point. The engine's shell (window, main loop, script runtime) is built on
// top of this as the areas above the core arrive; for now the program brings up the core
// and reports what it found.
#include <cstdio>
#include <cstring>

#include "core/EngineHeap.h"
#include "core/EventPool.h"
#include "core/KVAllocator.h"
#include "core/ThreadRegistry.h"

int main(int argc, char** argv) {
    const char* game = argc > 1 ? argv[1] : "Game";
    EngineHeap::EnsureCreated();
    KVAllocator::Setup();  // also makes this thread the main thread, with its scratch block
    ThreadRegistry::Initialize();
    EventPool::Create();
    std::printf("Playhost: game folder '%s'\n", game);
    std::printf("Playhost: engine heap budget %llu MiB, %llu bytes in use\n",
                static_cast<unsigned long long>(EngineHeap::GetBudget() >> 20),
                static_cast<unsigned long long>(EngineHeap::GetBytesInUse()));
    std::printf("Playhost: this build has no script runtime or renderer yet; nothing to play.\n");
    EventPool::Destroy();
    KVAllocator::Teardown();
    ThreadRegistry::Shutdown();
    return 0;
}
