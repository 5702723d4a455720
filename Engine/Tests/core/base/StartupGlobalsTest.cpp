#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/StartupGlobals.h"

namespace {

std::vector<std::string> gLog;

template <int N>
void Build() { gLog.push_back("build " + std::to_string(N)); }
template <int N>
void Destroy() { gLog.push_back("destroy " + std::to_string(N)); }

// Registers global 9 while it is being built (as a global made on first use would be).
void BuildAndRegisterLate() {
    gLog.push_back("build 8");
    StartupGlobals::Register(StartupGlobals::eOrder_Core, "late", &Build<9>, &Destroy<9>);
}

}  // namespace

TEST(StartupGlobals, BuildsInOrderAndDestroysInExactReverse) {
    StartupGlobals::DestroyAll();
    gLog.clear();
    // Registered out of order: the areas register in link order, the heap and pools by number.
    ASSERT_TRUE(StartupGlobals::Register(StartupGlobals::eOrder_Render, "render", &Build<5>, &Destroy<5>));
    ASSERT_TRUE(StartupGlobals::Register(StartupGlobals::eOrder_Core, "core A", &Build<3>, &Destroy<3>));
    ASSERT_TRUE(StartupGlobals::Register(StartupGlobals::eOrder_Pools, "pools", nullptr, &Destroy<2>));
    ASSERT_TRUE(StartupGlobals::Register(StartupGlobals::eOrder_Core, "core B", &Build<4>, nullptr));
    ASSERT_TRUE(StartupGlobals::Register(StartupGlobals::eOrder_EngineHeap, "heap", &Build<1>, &Destroy<1>));
    { // A name registered twice keeps its first registration.
        EXPECT_FALSE(StartupGlobals::Register(StartupGlobals::eOrder_App, "core A", &Build<7>, &Destroy<7>)); }
    EXPECT_EQ(StartupGlobals::GetCount(), 5);
    EXPECT_FALSE(StartupGlobals::IsBuilt("heap"));

    StartupGlobals::ConstructAll();
    EXPECT_TRUE(StartupGlobals::IsBuilt("heap"));
    EXPECT_EQ(gLog, (std::vector<std::string>{"build 1", "build 3", "build 4", "build 5"}));
    // Registered after start-up: built at once, destroyed before everything built earlier.
    ASSERT_TRUE(StartupGlobals::Register(StartupGlobals::eOrder_Core, "first use", &Build<6>, &Destroy<6>));
    EXPECT_EQ(gLog.back(), "build 6");

    gLog.clear();
    StartupGlobals::DestroyAll();
    EXPECT_EQ(gLog, (std::vector<std::string>{"destroy 6", "destroy 5", "destroy 3", "destroy 2", "destroy 1"}));
    EXPECT_EQ(StartupGlobals::GetCount(), 0);
    EXPECT_FALSE(StartupGlobals::IsRegistered("heap"));
}

TEST(StartupGlobals, GlobalsRegisteredWhileBuildingJoinTheWalk) {
    StartupGlobals::DestroyAll();
    gLog.clear();
    StartupGlobals::Register(StartupGlobals::eOrder_Pools, "registers", &BuildAndRegisterLate, &Destroy<8>);
    StartupGlobals::Register(StartupGlobals::eOrder_App, "app", &Build<10>, &Destroy<10>);
    StartupGlobals::ConstructAll();
    // "late" (order core) was registered during the walk and is built before "app".
    EXPECT_EQ(gLog, (std::vector<std::string>{"build 8", "build 9", "build 10"}));
    gLog.clear();
    StartupGlobals::DestroyAll();
    EXPECT_EQ(gLog, (std::vector<std::string>{"destroy 10", "destroy 9", "destroy 8"}));
}
