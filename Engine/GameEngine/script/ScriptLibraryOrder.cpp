#include "script/ScriptLibraryOrder.h"

#include "script/PlaybackControllerFunctions.h"
#include "script/ScriptThreadFunctions.h"
#include "script/framer/ResourceFramerFunctions.h"

namespace {

// The libraries built so far, at their places in the fixed order; each binding unit adds its
// library here as it is built.
constexpr const ScriptFunctionLibrary* kBuiltIn[] = {
    &gScriptLibrary_Engine,             // 16: engine, timing and miscellany
    &gScriptLibrary_Controllers,        // 17: playback controllers
    &gScriptLibrary_Resources,          // 19: resources
    &gScriptLibrary_ResourceSets,       // 20: resource sets
    &gScriptLibrary_ResourceLocations,  // 21: resource locations and archives
    &gScriptLibrary_ScriptThreads,      // 27: script threads
};
constexpr std::span<const ScriptFunctionLibrary* const> kBuiltInOrder{kBuiltIn};

std::span<const ScriptFunctionLibrary* const> gOverride;

}  // namespace

std::span<const ScriptFunctionLibrary* const> ScriptLibraryOrder::Get() {
    return gOverride.empty() ? kBuiltInOrder : gOverride;
}

void ScriptLibraryOrder::Override(std::span<const ScriptFunctionLibrary* const> libraries) {
    gOverride = libraries;
}
