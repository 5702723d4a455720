// Performance counters: the global list, the call tree of child records and the type
// descriptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "app/services/PerfCounter.h"
#include "core/time/Timer.h"
#include "meta/containers/MapDescription.h"

namespace {

// Walks the global list from GetFirst through GetNext until null, in list order. The names are
// copied into std::string, so the result can still be compared after the counters themselves are
// deleted.
std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (PerfCounter* counter = PerfCounter::GetFirst(); counter != nullptr; counter = counter->GetNext())
        names.emplace_back(counter->GetName().c_str());
    return names;
}

}  // namespace

// Other code may already own counters, so the test measures against the count and names taken
// beforehand. The counters are on the heap so that the test can choose the order of destruction.
TEST(PerfCounter, TheListHoldsEveryLiveCounter) {
    const int32_t before = PerfCounter::GetCount();
    std::vector<std::string> expected = ListedNames();
    auto* a = new PerfCounter(String("a"));
    auto* b = new PerfCounter(String("b"));
    auto* c = new PerfCounter(String("c"));
    EXPECT_EQ(PerfCounter::GetCount(), before + 3);
    { // Destroying one from the middle, the head end and the tail end keeps the list whole.
        delete b;
        // New counters join at the tail: with b gone, the list is the earlier names followed by a
        // and c. Deleting c and then a therefore matches one pop_back each.
        expected.insert(expected.end(), {"a", "c"});
        EXPECT_EQ(ListedNames(), expected);
        delete c;
        expected.pop_back();
        EXPECT_EQ(ListedNames(), expected);
        delete a;
        expected.pop_back();
        EXPECT_EQ(ListedNames(), expected); }
    EXPECT_EQ(PerfCounter::GetCount(), before);
}

TEST(PerfCounter, EngineCountersAndTheRoots) {
    PerfCounter& top = PerfCounter::GetTop();
    EXPECT_STREQ(top.GetName().c_str(), "top");
    EXPECT_EQ(&PerfCounter::GetTop(), &top);
    int32_t tops = 0;
    // Counting the matches instead of stopping at the first one also catches a root that was
    // registered twice.
    for (PerfCounter* root : PerfCounter::GetRoots())
        tops += root == &top ? 1 : 0;
    EXPECT_EQ(tops, 1);
    // The frame driver makes its two counters the first time it runs a frame.
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::Loop();
    GameEngine::Shutdown();
    // The names are read after Shutdown, so this also shows that the frame driver's counter
    // outlives the engine run.
    const std::vector<std::string> names = ListedNames();
    for (const char* name : {"top", "GameEngine::Loop"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_STREQ(PerfCounter::GetRenderingCounter().GetName().c_str(), "Rendering");
}

TEST(PerfCounter, ChildRecordsFormTheCallTree) {
    PerfCounter parent(String("parent"));
    PerfCounter child(String("child"));
    // The cycle readings on both sides bracket the moment the record is made, which proves that
    // its start time is the time of creation and not zero.
    const uint64_t before = Timer::ReadCycles();
    PerfCounter::ChildCallInfo& info = parent.GetChildInfo(&child);
    const uint64_t after = Timer::ReadCycles();
    EXPECT_GE(info.mStartTime, before);
    EXPECT_LE(info.mStartTime, after);
    EXPECT_EQ(info.mCalls, 0);
    EXPECT_EQ(info.mElapsed, 0.0f);
    // A second request for the same child must return the same record, at the same address, and
    // leave the map at one entry.
    EXPECT_EQ(&parent.GetChildInfo(&child), &info);
    EXPECT_EQ(parent.GetChildren().size(), 1u);

    { // A default element inserted through the map's container interface is made the same way.
        PerfCounter other(String("other"));
        PerfCounter* key = &other;
        const uint64_t start = Timer::ReadCycles();
        ContainerInterface& children = parent.GetChildren();
        // The key is handed over by address, hence the local pointer variable. No value is
        // supplied, so the map builds one itself; a start time at or after `start` shows that the
        // record was constructed and not merely zeroed.
        children.InsertElement(0, &key, nullptr, nullptr);
        const PerfCounter::ChildCallInfo* inserted = parent.GetChildren().FindValue(&other);
        ASSERT_NE(inserted, nullptr);
        EXPECT_GE(inserted->mStartTime, start);
        EXPECT_EQ(inserted->mCalls, 0);
        EXPECT_EQ(inserted->mElapsed, 0.0f); }
}

TEST(PerfCounter, TypeDescriptions) {
    MetaClassDescription* counter = GetTypeDescription<PerfCounter>();
    ASSERT_NE(counter->mpLifecycle, nullptr);
    // A counter cannot be made through reflection.
    EXPECT_EQ(counter->mpLifecycle->mpCreate(), nullptr);
    MetaClassDescription* info = GetTypeDescription<PerfCounter::ChildCallInfo>();
    auto* made = static_cast<PerfCounter::ChildCallInfo*>(info->mpLifecycle->mpCreate());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mCalls, 0);
    // The object came from mpCreate, so it goes back through the matching mpDelete of the same
    // description.
    info->mpLifecycle->mpDelete(made);
    EXPECT_NE(GetTypeDescription<PerfCounter*>(), nullptr);
    MetaClassDescription* map = GetTypeDescription<PerfCounter::ChildMap>();
    EXPECT_NE(map->mpLifecycle, nullptr);
    // Asking again must give the same description object, not an equal copy.
    EXPECT_EQ(GetTypeDescription<PerfCounter::ChildMap>(), map);
}
