/*
 * Forwards meta operations to one process-wide runner, which Install swaps atomically.
 */
#include "core/base/MetaOperationHook.h"

#include <atomic>

namespace {
std::atomic<MetaOperationHook::Runner> gRunner{nullptr};
}

int MetaOperationHook::Run(int32_t id, void* object, MetaClassDescription* type, MetaMemberRecord* member,
                           void* userData) {
    // Loaded once: a concurrent Install(nullptr) between the test and the call cannot make this
    // call a null pointer.
    const Runner runner = gRunner.load(std::memory_order_acquire);
    if (runner == nullptr || object == nullptr || type == nullptr)
        return 0;
    return runner(id, object, type, member, userData);
}

void MetaOperationHook::Install(Runner runner) { gRunner.store(runner, std::memory_order_release); }

bool MetaOperationHook::IsInstalled() { return gRunner.load(std::memory_order_acquire) != nullptr; }
