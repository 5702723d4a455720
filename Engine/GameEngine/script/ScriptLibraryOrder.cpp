#include "script/ScriptLibraryOrder.h"

namespace {

// No binding unit exists yet; each adds its library here at its place in the order.
constexpr std::span<const ScriptFunctionLibrary* const> kBuiltInOrder{};

std::span<const ScriptFunctionLibrary* const> gOverride;

}  // namespace

std::span<const ScriptFunctionLibrary* const> ScriptLibraryOrder::Get() {
    return gOverride.empty() ? kBuiltInOrder : gOverride;
}

void ScriptLibraryOrder::Override(std::span<const ScriptFunctionLibrary* const> libraries) {
    gOverride = libraries;
}
