#include "script/ScriptLibraryOrder.h"

#include <array>

#include "script/ScriptThreadFunctions.h"
#include "script/framer/ResourceFramerFunctions.h"

namespace {

struct Place {
    int32_t mNumber;
    const ScriptFunctionLibrary* mpLibrary;
};

// The libraries built so far, at their places in the fixed order; each binding unit adds its
// library here as it is built.
constexpr Place kBuiltIn[] = {
    {16, &gScriptLibrary_Engine},             // engine, timing and miscellany
    {19, &gScriptLibrary_Resources},          // resources
    {20, &gScriptLibrary_ResourceSets},       // resource sets
    {21, &gScriptLibrary_ResourceLocations},  // resource locations and archives
    {27, &gScriptLibrary_ScriptThreads},      // script threads
};

// One slot per library number; the list Get answers is the filled slots in order.
struct Order {
    std::array<const ScriptFunctionLibrary*, ScriptLibraryOrder::kLibraryCount + 1> mSlots{};
    std::array<const ScriptFunctionLibrary*, ScriptLibraryOrder::kLibraryCount> mList{};
    size_t mCount = 0;

    Order() {
        for (const Place& place : kBuiltIn)
            mSlots[size_t(place.mNumber)] = place.mpLibrary;
        Rebuild();
    }
    void Rebuild() {
        mCount = 0;
        for (const ScriptFunctionLibrary* library : mSlots)
            if (library != nullptr)
                mList[mCount++] = library;
    }
};

Order& GetOrder() {
    static Order sOrder;
    return sOrder;
}

std::span<const ScriptFunctionLibrary* const> gOverride;

}  // namespace

std::span<const ScriptFunctionLibrary* const> ScriptLibraryOrder::Get() {
    if (!gOverride.empty())
        return gOverride;
    Order& order = GetOrder();
    return std::span<const ScriptFunctionLibrary* const>(order.mList.data(), order.mCount);
}

void ScriptLibraryOrder::Override(std::span<const ScriptFunctionLibrary* const> libraries) {
    gOverride = libraries;
}

bool ScriptLibraryOrder::Install(int32_t number, const ScriptFunctionLibrary* library) {
    if (number < 1 || number > kLibraryCount)
        return false;
    Order& order = GetOrder();
    order.mSlots[size_t(number)] = library;
    order.Rebuild();
    return true;
}
