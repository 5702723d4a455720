#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/time/Periodic.h"

namespace periodic_test {

namespace {

std::vector<std::string> gUpdates;

class Recorder final : public Periodic {
public:
    explicit Recorder(const char* name) : mpName(name) {}
    void Update() override {
        gUpdates.push_back(mpName);
        if (mpRemoveOnUpdate != nullptr)
            mpRemoveOnUpdate->RemoveFromList();
        if (mpMoveToTailOnUpdate != nullptr)
            mpMoveToTailOnUpdate->MoveToTail();
    }
    const char* mpName;
    Periodic* mpRemoveOnUpdate = nullptr;
    Periodic* mpMoveToTailOnUpdate = nullptr;
};

}  // namespace

TEST(Periodic, UpdatesNewestFirst) {
    const int32_t before = Periodic::GetCount();
    gUpdates.clear();
    {
        Recorder a("a");
        Recorder b("b");
        Recorder c("c");
        EXPECT_EQ(Periodic::GetCount(), before + 3);
        Periodic::UpdateAll();
        EXPECT_EQ(gUpdates, (std::vector<std::string>{"c", "b", "a"}));
        { // An object may take one the walk has not reached out during its update.
            c.mpRemoveOnUpdate = &b;
            gUpdates.clear();
            Periodic::UpdateAll();
            EXPECT_EQ(gUpdates, (std::vector<std::string>{"c", "a"}));
            EXPECT_FALSE(b.IsInList()); }
        { // Taking an object out twice changes nothing; its destructor then changes nothing.
            EXPECT_FALSE(b.RemoveFromList());
            EXPECT_EQ(Periodic::GetCount(), before + 2); }
    }
    EXPECT_EQ(Periodic::GetCount(), before);
}

namespace {

// Makes a new periodic object during its first update and keeps it.
class Spawner final : public Periodic {
public:
    void Update() override {
        gUpdates.push_back("spawner");
        if (!mpChild)
            mpChild = std::make_unique<Recorder>("child");
    }
    std::unique_ptr<Recorder> mpChild;
};

// Removes itself during its update.
class SelfRemover final : public Periodic {
public:
    void Update() override {
        gUpdates.push_back("self");
        RemoveFromList();
    }
};

}  // namespace

TEST(Periodic, WalkEdges) {
    const int32_t before = Periodic::GetCount();
    { // An object made inside another's update is first updated one frame later, ahead of it.
        Spawner spawner;
        gUpdates.clear();
        Periodic::UpdateAll();
        EXPECT_EQ(gUpdates, (std::vector<std::string>{"spawner"}));
        gUpdates.clear();
        Periodic::UpdateAll();
        EXPECT_EQ(gUpdates, (std::vector<std::string>{"child", "spawner"}));
    }
    { // An object may take itself out; the walk goes on with the one after it.
        Recorder last("last");
        SelfRemover self;
        Recorder first("first");
        gUpdates.clear();
        Periodic::UpdateAll();
        EXPECT_EQ(gUpdates, (std::vector<std::string>{"first", "self", "last"}));
        EXPECT_FALSE(self.IsInList());
    }
    { // Removing the head or the tail leaves both ends linked right; the only one empties it.
        auto a = std::make_unique<Recorder>("a");
        auto b = std::make_unique<Recorder>("b");
        auto c = std::make_unique<Recorder>("c");
        c.reset();  // the head
        a.reset();  // the tail among these
        gUpdates.clear();
        Periodic::UpdateAll();
        EXPECT_EQ(gUpdates, (std::vector<std::string>{"b"}));
        b.reset();
        EXPECT_EQ(Periodic::GetCount(), before);
        auto again = std::make_unique<Recorder>("again");
        gUpdates.clear();
        Periodic::UpdateAll();
        EXPECT_EQ(gUpdates, (std::vector<std::string>{"again"}));
    }
    EXPECT_EQ(Periodic::GetCount(), before);
}

TEST(Periodic, MovedToTheHeadItIsUpdatedFirst) {
    const int32_t before = Periodic::GetCount();
    gUpdates.clear();
    {
        Recorder manager("manager");
        Recorder a("a");
        Recorder b("b");
        manager.MoveToHead();
        EXPECT_EQ(Periodic::GetCount(), before + 3);
        Periodic::UpdateAll();
        EXPECT_EQ(gUpdates, (std::vector<std::string>{"manager", "b", "a"}));
        b.RemoveFromList();
        b.MoveToHead();  // an object out of the list joins it again, at the head
        EXPECT_TRUE(b.IsInList());
        EXPECT_EQ(Periodic::GetCount(), before + 3);
    }
    EXPECT_EQ(Periodic::GetCount(), before);
}

// The tail moved to the tail during the walk, before the walk reaches it, is still updated in
// that frame.
TEST(Periodic, MovedToTheTailDuringTheWalkItIsStillUpdated) {
    const int32_t before = Periodic::GetCount();
    {
        Recorder mover("mover");
        Recorder last("last");
        Recorder middle("middle");
        mover.MoveToTail();
        last.MoveToTail();  // ... mover, last: the walk's next after mover is the tail
        mover.mpMoveToTailOnUpdate = &last;
        gUpdates.clear();
        Periodic::UpdateAll();
        EXPECT_EQ(gUpdates, (std::vector<std::string>{"middle", "mover", "last"}));
        EXPECT_EQ(Periodic::GetCount(), before + 3);
    }
    EXPECT_EQ(Periodic::GetCount(), before);
}

}  // namespace periodic_test
