#pragma once
// Helpers of the tests of the start-up type registration tables (meta/StartupTypeRegistration.h):
// which rows are filled, the global list of descriptions, and a run of every getter row from
// two threads at once, meant for a fresh process (a "threadsafe" death test).
#include <cstdlib>
#include <initializer_list>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/text/Symbol.h"
#include "meta/registration/StartupTypeRegistration.h"
#include "os/sync/CriticalSection.h"

namespace startuptest {

// The names of the rows of `table` whose function is (or, with `filled` false, is not) set.
inline std::set<std::string> RowNames(MetaStartupTable table, bool filled = true) {
    int32_t count = 0;
    const MetaStartupRow* rows = Meta_GetStartupRows(table, &count);
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i)
        if ((rows[i].mpRegister != nullptr) == filled)
            names.insert(rows[i].mpName);
    return names;
}

// The global list of registered descriptions, newest first.
inline std::vector<MetaClassDescription*> ListedDescriptions() {
    CriticalSectionGuard guard(GetMetaCriticalSection());
    std::vector<MetaClassDescription*> listed;
    for (MetaClassDescription* desc = MetaClassDescription::GetFirstDescription(); desc != nullptr; desc = desc->mpNext)
        listed.push_back(desc);
    return listed;
}

// Runs the game-type and container rows from two threads released at once, then exits: 0 when
// every description is listed once and each of `cleanNames` is found by its name CRC, 1 for a
// description listed twice, 2 for a name not found.
[[noreturn]] inline void RunGetterRowsFromTwoThreadsAndExit(std::initializer_list<const char*> cleanNames) {
    std::latch start(2);
    auto runRows = [&start] {
        start.arrive_and_wait();
        Meta_RunStartupRows(MetaStartupTable::eGameTypes);
        Meta_RegisterContainerTypes();
    };
    std::thread first(runRows);
    std::thread second(runRows);
    first.join();
    second.join();
    const std::vector<MetaClassDescription*> listed = ListedDescriptions();
    if (std::set<MetaClassDescription*>(listed.begin(), listed.end()).size() != listed.size())
        std::exit(1);
    for (const char* name : cleanNames)
        if (MetaClassDescription::FindBySymbol(Symbol(name)) == nullptr)
            std::exit(2);
    std::exit(0);
}

}  // namespace startuptest
