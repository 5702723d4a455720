/*
 * Checks weak pointers that reach their object through a small slot, which the object and its
 * holders share and which outlives the object while somebody still holds it. The slot counts only
 * the weak pointers, not the object. Comparing the slot pool's used bytes before and after shows
 * that the slot is freed, whether the object or the last holder goes last.
 */
#include <gtest/gtest.h>
#include <utility>

#include <thread>
#include <vector>

#include "core/base/WeakPtr.h"

namespace {

class Agent : public WeakPointerID {
public:
    int mValue = 11;
};

class Camera : public Agent {};

// Tests compare this with a value taken at their start, so slots held elsewhere don't matter as
// long as their number stays the same.
uint64_t SlotBytesInUse() {
    return WeakPointerSlot::GetClassPool().GetUsedBytes();
}

}  // namespace

TEST(WeakPtr, ReadsTheObjectWhileItLives) {
    Agent agent;
    WeakPtr<Agent> weak(&agent);
    EXPECT_EQ(weak.Get(), &agent);
    EXPECT_EQ(weak->mValue, 11);
    EXPECT_EQ(agent.GetCurrentSlot()->GetHolderCount(), 1);

    WeakPtr<Agent> empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_FALSE(empty);
}

TEST(WeakPtr, BothPointersReadNullOnceTheObjectDies) {
    const uint64_t before = SlotBytesInUse();
    Agent* agent = new Agent;
    WeakPtr<Agent> first(agent);
    WeakPtr<Agent> second(agent);
    WeakPointerSlot* slot = first.GetSlot();
    EXPECT_EQ(slot, second.GetSlot());
    EXPECT_EQ(slot->GetHolderCount(), 2);
    EXPECT_GT(SlotBytesInUse(), before);

    // Two holders remain, so the slot must stay allocated for them to read null from.
    delete agent;
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), nullptr);

    // Releasing the first keeps the slot for the second; releasing the second frees it.
    first.Reset();
    EXPECT_EQ(second.GetSlot()->GetHolderCount(), 1);
    EXPECT_GT(SlotBytesInUse(), before);
    second.Reset();
    EXPECT_EQ(SlotBytesInUse(), before);
}

TEST(WeakPtr, SlotStaysWithALivingObjectAndIsReused) {
    const uint64_t before = SlotBytesInUse();
    {
        Agent agent;
        WeakPtr<Agent> weak(&agent);
        WeakPointerSlot* slot = weak.GetSlot();
        // The count drops to 0, but the living object keeps its slot, and the next weak pointer
        // takes the same one.
        weak.Reset();
        EXPECT_EQ(agent.GetCurrentSlot(), slot);
        EXPECT_EQ(slot->GetHolderCount(), 0);
        EXPECT_GT(SlotBytesInUse(), before);

        WeakPtr<Agent> again(&agent);
        EXPECT_EQ(again.GetSlot(), slot);
        EXPECT_EQ(slot->GetHolderCount(), 1);
        again.Reset();
    }
    // The object's destructor freed the slot nobody held.
    EXPECT_EQ(SlotBytesInUse(), before);
}

TEST(WeakPtr, ReassigningTheSameObjectKeepsOneHolder) {
    Agent agent;
    WeakPtr<Agent> weak(&agent);
    weak = &agent;
    EXPECT_EQ(agent.GetCurrentSlot()->GetHolderCount(), 1);
    // Self-assignment must leave the count at 1, neither dropping the only holder nor adding a
    // second.
    weak = std::as_const(weak);
    EXPECT_EQ(agent.GetCurrentSlot()->GetHolderCount(), 1);
    EXPECT_EQ(weak.Get(), &agent);
}

TEST(WeakPtr, CopiesShareTheSlot) {
    const uint64_t before = SlotBytesInUse();
    Camera* camera = new Camera;
    WeakPtr<Camera> weak(camera);
    WeakPtr<Camera> copy(weak);
    WeakPtr<Camera> assigned;
    assigned = copy;
    EXPECT_EQ(camera->GetCurrentSlot()->GetHolderCount(), 3);
    // The move passes the holder on, so the count stays 3: weak, assigned and moved.
    WeakPtr<Camera> moved(std::move(copy));
    EXPECT_EQ(copy.GetSlot(), nullptr);
    EXPECT_EQ(camera->GetCurrentSlot()->GetHolderCount(), 3);
    delete camera;
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(assigned.Get(), nullptr);
    EXPECT_EQ(moved.Get(), nullptr);
    weak.Reset();
    assigned.Reset();
    moved.Reset();
    EXPECT_EQ(SlotBytesInUse(), before);
}

TEST(WeakPtr, CopiedObjectsHaveTheirOwnSlot) {
    Agent original;
    WeakPtr<Agent> weak(&original);
    {
        // A copied object starts without a slot. Had it shared the original's, its death at the
        // end of this block would make weak read null although the original lives.
        Agent copy(original);
        EXPECT_EQ(copy.GetCurrentSlot(), nullptr);
        copy = original;
        EXPECT_EQ(copy.GetCurrentSlot(), nullptr);
    }
    EXPECT_EQ(weak.Get(), &original);
}

TEST(WeakPtr, HoldersOnSeveralThreadsFreeTheSlotOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 5000;
    const uint64_t before = SlotBytesInUse();
    Agent* agent = new Agent;
    // Sized up front, so each thread writes its own element and the vector never moves its
    // storage.
    std::vector<WeakPtr<Agent>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([agent, &kept, t] {
            for (int i = 0; i < kRounds; ++i) {
                // The agent has no slot at first, so the threads may also compete to create it;
                // all must end up with the same one.
                WeakPtr<Agent> weak(agent);
                WeakPtr<Agent> copy(weak);
                weak.Reset();
            }
            kept[t] = agent;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The temporaries are gone, leaving one kept pointer per thread: 8.
    EXPECT_EQ(agent->GetCurrentSlot()->GetHolderCount(), kThreads);

    // Deleted only after the join, because the threads build weak pointers from the raw address.
    delete agent;
    // The holders let go on several threads at once; exactly one of them frees the slot.
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&kept, t] {
            EXPECT_EQ(kept[t].Get(), nullptr);
            kept[t].Reset();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(SlotBytesInUse(), before);
}
