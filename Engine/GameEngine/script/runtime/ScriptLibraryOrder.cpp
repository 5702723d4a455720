/*
 * Keeps a number-sorted list of script libraries and hands it out as a plain pointer sequence. Add
 * and Replace edit the numbered list, then rebuild the pointer list from it, so the two agree
 * whenever Get reads them. An override, while not empty, hides both without changing them.
 */
#include "script/runtime/ScriptLibraryOrder.h"

#include <algorithm>
#include <vector>

#include "script/base/ResourceFramerLibraries.h"
#include "script/runtime/PlaybackControllerFunctions.h"
#include "script/runtime/ScriptThreadFunctions.h"

namespace {

struct Place {
    int32_t mNumber;
    const ScriptFunctionLibrary* mpLibrary;
};

// The libraries built so far, at their places in the fixed order; each binding unit adds its
// library here as it is built.
struct NumberedLibrary {
    int32_t mNumber;
    const ScriptFunctionLibrary* mpLibrary;
};
constexpr NumberedLibrary kBuiltIn[] = {
    {16, &gScriptLibrary_Engine},             // engine, timing and miscellany
    {17, &gScriptLibrary_Controllers},        // playback controllers
    {19, &gScriptLibrary_Resources},          // resources
    {20, &gScriptLibrary_ResourceSets},       // resource sets
    {21, &gScriptLibrary_ResourceLocations},  // resource locations and archives
    {27, &gScriptLibrary_ScriptThreads},      // script threads
};

std::span<const ScriptFunctionLibrary* const> gOverride;

// The built-in libraries with those added by the areas above, by number.
std::vector<NumberedLibrary>& Numbered() {
    // A function-local static is built on first use, so a call from another unit's static
    // initialisation finds the list already filled.
    static std::vector<NumberedLibrary> sLibraries(std::begin(kBuiltIn), std::end(kBuiltIn));
    return sLibraries;
}

std::vector<const ScriptFunctionLibrary*>& Order() {
    static std::vector<const ScriptFunctionLibrary*> sOrder = [] {
        std::vector<const ScriptFunctionLibrary*> order;
        for (const NumberedLibrary& entry : Numbered())
            order.push_back(entry.mpLibrary);
        return order;
    }();
    return sOrder;
}

}  // namespace

std::span<const ScriptFunctionLibrary* const> ScriptLibraryOrder::Get() {
    if (!gOverride.empty())
        return gOverride;
    const std::vector<const ScriptFunctionLibrary*>& order = Order();
    // The span views the vector's own storage, so it must not be kept across an Add or Replace,
    // which refill that vector.
    return {order.data(), order.size()};
}

void ScriptLibraryOrder::Add(int32_t number, const ScriptFunctionLibrary* library) {
    std::vector<NumberedLibrary>& libraries = Numbered();
    for (const NumberedLibrary& entry : libraries) {
        // Duplicates are recognised by pointer, not by number: two different libraries may share a
        // number.
        if (entry.mpLibrary == library)
            return;
    }
    // The search finds the first entry with a greater number, so equal numbers keep their order of
    // arrival: 18 goes between 17 and 19, a second 20 after the first and before 21.
    const auto place = std::upper_bound(libraries.begin(), libraries.end(), number,
                                        [](int32_t value, const NumberedLibrary& entry) { return value < entry.mNumber; });
    libraries.insert(place, NumberedLibrary{number, library});
    std::vector<const ScriptFunctionLibrary*>& order = Order();
    order.clear();
    for (const NumberedLibrary& entry : libraries)
        order.push_back(entry.mpLibrary);
}

void ScriptLibraryOrder::Replace(int32_t number, const ScriptFunctionLibrary* library) {
    std::vector<NumberedLibrary>& libraries = Numbered();
    for (NumberedLibrary& entry : libraries) {
        if (entry.mNumber != number)
            continue;
        entry.mpLibrary = library;
        std::vector<const ScriptFunctionLibrary*>& order = Order();
        order.clear();
        for (const NumberedLibrary& each : libraries)
            order.push_back(each.mpLibrary);
        return;
    }
    // No entry has this number, so the library is inserted in sorted position, unless it is
    // already listed under another number, where it then stays.
    Add(number, library);
}

void ScriptLibraryOrder::Override(std::span<const ScriptFunctionLibrary* const> libraries) {
    // Only the view is stored, so the caller's array must stay alive as well.
    gOverride = libraries;
}
