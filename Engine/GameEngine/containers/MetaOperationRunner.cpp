/*
 * Forwards container meta operations through one process-wide atomic function pointer, which
 * Install swaps.
 */
#include "containers/MetaOperationRunner.h"

#include <atomic>

namespace {
std::atomic<MetaOperationRunnerFn> gRunner{nullptr};
}

int MetaOperationRunner::Run(void* object, MetaClassDescription* type, int operationId, void* userData) {
    // Loaded once, so a concurrent Install(nullptr) cannot null it between test and call.
    const MetaOperationRunnerFn runner = gRunner.load(std::memory_order_acquire);
    if (runner == nullptr || type == nullptr || object == nullptr)
        return 0;
    return runner(object, type, operationId, userData);
}

// Release pairs with the acquire loads, publishing whatever the installing thread wrote
// beforehand.
void MetaOperationRunner::Install(MetaOperationRunnerFn runner) { gRunner.store(runner, std::memory_order_release); }

bool MetaOperationRunner::IsInstalled() { return gRunner.load(std::memory_order_acquire) != nullptr; }
