#include <gtest/gtest.h>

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
    }
    const char* mpName;
    Periodic* mpRemoveOnUpdate = nullptr;
};

}  // namespace

TEST(Periodic, UpdatesInOrderOfConstruction) {
    const int32_t before = Periodic::GetCount();
    gUpdates.clear();
    {
        Recorder a("a");
        Recorder b("b");
        Recorder c("c");
        EXPECT_EQ(Periodic::GetCount(), before + 3);
        Periodic::UpdateAll();
        EXPECT_EQ(gUpdates, (std::vector<std::string>{"a", "b", "c"}));
        { // An object may take the next one out during its update.
            a.mpRemoveOnUpdate = &b;
            gUpdates.clear();
            Periodic::UpdateAll();
            EXPECT_EQ(gUpdates, (std::vector<std::string>{"a", "c"}));
            EXPECT_FALSE(b.IsInList()); }
        { // Taking an object out twice changes nothing; its destructor then changes nothing.
            EXPECT_FALSE(b.RemoveFromList());
            EXPECT_EQ(Periodic::GetCount(), before + 2); }
    }
    EXPECT_EQ(Periodic::GetCount(), before);
}

TEST(Periodic, MovedToTheHeadItIsUpdatedFirst) {
    const int32_t before = Periodic::GetCount();
    gUpdates.clear();
    {
        Recorder a("a");
        Recorder b("b");
        Recorder manager("manager");
        manager.MoveToHead();
        EXPECT_EQ(Periodic::GetCount(), before + 3);
        Periodic::UpdateAll();
        ASSERT_GE(gUpdates.size(), 3u);
        EXPECT_EQ(gUpdates[gUpdates.size() - 3], "manager");
        EXPECT_EQ(gUpdates.back(), "b");
        b.RemoveFromList();
        b.MoveToHead();  // an object out of the list joins it again, at the head
        EXPECT_TRUE(b.IsInList());
        EXPECT_EQ(Periodic::GetCount(), before + 3);
    }
    EXPECT_EQ(Periodic::GetCount(), before);
}

}  // namespace periodic_test
