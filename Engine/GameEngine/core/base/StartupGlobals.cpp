/*
 * Runs named build and destroy functions in a set order from two fixed arrays: sEntries holds the
 * registrations, sBuilt the indices of those built. ConstructAll rescans sEntries for each pick
 * instead of sorting it, so stored indices stay valid. DestroyAll pops sBuilt like a stack, then
 * empties the table. From the start of ConstructAll to the end of DestroyAll, sConstructed makes
 * Register build at once.
 */
#include "core/base/StartupGlobals.h"

#include <cstring>

#include "core/console/ConsoleBase.h"

namespace {

struct Entry {
    int32_t mOrder;
    const char* mpName;
    StartupGlobals::BuildFunction mBuild;
    StartupGlobals::DestroyFunction mDestroy;
};

// Registrations (in registration order) and the indices of the built ones (in build order).
Entry sEntries[StartupGlobals::kCapacity];
int32_t sEntryCount = 0;
int32_t sBuilt[StartupGlobals::kCapacity];
int32_t sBuiltCount = 0;
bool sConstructed = false;

int32_t FindEntry(const char* name) {
    for (int32_t i = 0; i < sEntryCount; ++i)
        if (std::strcmp(sEntries[i].mpName, name) == 0)
            return i;
    return -1;
}

bool IsBuiltIndex(int32_t index) {
    for (int32_t i = 0; i < sBuiltCount; ++i)
        if (sBuilt[i] == index)
            return true;
    return false;
}

void Build(int32_t index) {
    // Recorded before the build function runs, so a global registered from inside it lands later
    // in sBuilt and is destroyed first.
    sBuilt[sBuiltCount++] = index;
    if (sEntries[index].mBuild != nullptr)
        sEntries[index].mBuild();
}

}  // namespace

bool StartupGlobals::Register(int32_t order, const char* name, BuildFunction build, DestroyFunction destroy) {
    if (name == nullptr || FindEntry(name) >= 0)
        return false;
    if (sEntryCount == kCapacity) {
        ConsolePrintf("StartupGlobals: no room to register '%s'\n", name);
        return false;
    }
    sEntries[sEntryCount] = Entry{order, name, build, destroy};
    const int32_t index = sEntryCount++;
    if (sConstructed)
        Build(index);
    return true;
}

void StartupGlobals::ConstructAll() {
    // Set before the walk, so a Register call made by a build function builds its entry there and
    // then, nested in the outer build.
    sConstructed = true;
    // Lowest order first; registration order breaks ties. Entries registered by a build
    // function join the walk when their order is still ahead.
    for (;;) {
        int32_t next = -1;
        for (int32_t i = 0; i < sEntryCount; ++i) {
            if (IsBuiltIndex(i))
                continue;
            // The strict comparison keeps the earlier registration on a tie: orders 100, 10, 10
            // are built as indices 1, 2, 0.
            if (next < 0 || sEntries[i].mOrder < sEntries[next].mOrder)
                next = i;
        }
        if (next < 0)
            return;
        Build(next);
    }
}

void StartupGlobals::DestroyAll() {
    while (sBuiltCount > 0) {
        const Entry& entry = sEntries[sBuilt[--sBuiltCount]];
        if (entry.mDestroy != nullptr)
            entry.mDestroy();
    }
    sEntryCount = 0;
    sConstructed = false;
}

bool StartupGlobals::IsRegistered(const char* name) {
    return name != nullptr && FindEntry(name) >= 0;
}

bool StartupGlobals::IsBuilt(const char* name) {
    const int32_t index = name != nullptr ? FindEntry(name) : -1;
    return index >= 0 && IsBuiltIndex(index);
}

int32_t StartupGlobals::GetCount() {
    return sEntryCount;
}
