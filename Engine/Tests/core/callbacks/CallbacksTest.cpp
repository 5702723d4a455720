/*
 * Drives the callback list with Recorder objects whose entries all land in one log, so a single
 * comparison checks order, number of calls and ownership together. The tests go from plain calls
 * through removal, by equality and by bound object, to calls limited to a set of objects, changes
 * made to the list during a walk, and rejected additions. Recorders write to the log from their
 * destructors, so a log has to outlive the list that owns them; the tests declare it first because
 * locals are destroyed in reverse order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/callbacks/Callbacks.h"
#include "core/callbacks/FunctionImpl.h"
#include "core/callbacks/MethodImpl.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// A callback that records its name in a shared log when called and when destroyed, and can
// run an action during its call.
class Recorder : public FunctionBase {
public:
    Recorder(std::string name, std::vector<std::string>* log, const void* bound = nullptr)
        : mName(std::move(name)), mpLog(log), mpBound(bound) {}
    ~Recorder() override { mpLog->push_back("~" + mName); }

    // Only the names are compared; the log and the bound object are ignored. A probe on the stack
    // with its own log can therefore match a recorder held by a list. The cast yields null for
    // another kind of callback, which makes the two unequal.
    bool Equals(const FunctionBase& other) const override {
        const Recorder* same = dynamic_cast<const Recorder*>(&other);
        return same != nullptr && same->mName == mName;
    }
    void* GetBoundObject() const override { return const_cast<void*>(mpBound); }
    void Call(void* argument, MetaClassDescription*) override {
        std::string entry = mName;
        if (argument != nullptr)
            entry.append("=").append(std::to_string(*static_cast<int*>(argument)));
        mpLog->push_back(entry);
        // The action comes last because it may remove this recorder from its list, which destroys
        // it. No member may be used after this call.
        if (mOnCall)
            mOnCall();
    }
    // Only the first and last values are logged: CallWith4(1, 2, 3, 4) on "a" gives "a:1,4".
    void CallWith4(uint64_t a, uint64_t, uint64_t, uint64_t d) override {
        mpLog->push_back(mName + ":" + std::to_string(a) + "," + std::to_string(d));
    }

    // Empty unless a test sets it, and then the call only writes to the log.
    std::function<void()> mOnCall;

private:
    std::string mName;
    std::vector<std::string>* mpLog;
    const void* mpBound;
};

}  // namespace

TEST(Callbacks, CallsInTheOrderOfAddition) {
    std::vector<std::string> log;
    Callbacks list;
    EXPECT_TRUE(list.IsEmpty());
    // The result is the number of callbacks called, so an empty list answers 0.
    EXPECT_EQ(list.Call(nullptr, nullptr), 0);
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(list.AddCallback(new Recorder(name, &log)));
    EXPECT_EQ(list.GetCount(), 3);
    int value = 5;
    EXPECT_EQ(list.Call(&value, nullptr), 3);
    EXPECT_EQ(list.CallWith4(1, 2, 3, 4), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"a=5", "b=5", "c=5", "a:1,4", "b:1,4", "c:1,4"}));
    // The list is circular: the last callback links back to the first, not to null.
    EXPECT_EQ(list.GetLast()->GetNext(), list.GetFirst());
}

TEST(Callbacks, OwnsItsCallbacks) {
    std::vector<std::string> log;
    {
        Callbacks list;
        list.AddCallback(new Recorder("a", &log));
        list.AddCallback(new Recorder("b", &log));
    }
    // The callbacks are destroyed in the order of addition, the first added going first.
    EXPECT_EQ(log, (std::vector<std::string>{"~a", "~b"}));

    log.clear();
    Callbacks list;
    FunctionBase* kept = new Recorder("a", &log);
    list.AddCallback(kept);
    // Clear destroys the callback and does not merely unlink it, so kept must not be used after
    // this.
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(log, std::vector<std::string>{"~a"});
}

TEST(Callbacks, RemovesTheFirstEqualCallback) {
    std::vector<std::string> log;
    Callbacks list;
    for (const char* name : {"a", "b", "c"})
        list.AddCallback(new Recorder(name, &log));
    // The probes write to a log of their own. Whatever the list did to a probe would show up
    // there, and the entries of the list's own recorders stay separate.
    std::vector<std::string> probeLog;
    Recorder probeC("c", &probeLog);
    Recorder probeX("x", &probeLog);
    EXPECT_TRUE(list.HasCallback(&probeC));
    EXPECT_FALSE(list.HasCallback(&probeX));

    // Removing the last makes the second the last; the next addition follows it.
    EXPECT_TRUE(list.RemoveCallback(&probeC));
    // The recorder held by the list was destroyed, not the probe, whose "~c" would have gone to
    // probeLog.
    EXPECT_EQ(log, std::vector<std::string>{"~c"});
    EXPECT_FALSE(list.HasCallback(&probeC));
    EXPECT_TRUE(list.AddCallback(new Recorder("d", &log)));
    log.clear();
    list.Call(nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d"}));

    { // Not in the list: false, nothing changes.
        EXPECT_FALSE(list.RemoveCallback(&probeX));
        EXPECT_EQ(list.GetCount(), 3);
    }

    // Removing the only callback leaves an empty list.
    Callbacks single;
    single.AddCallback(new Recorder("c", &log));
    EXPECT_TRUE(single.RemoveCallback(&probeC));
    EXPECT_TRUE(single.IsEmpty());
    EXPECT_EQ(single.GetFirst(), nullptr);
    EXPECT_TRUE(probeLog.empty());  // the probes stay with the caller
}

TEST(Callbacks, RemovesEveryCallbackOfAnObject) {
    std::vector<std::string> log;
    // The integers only lend their addresses as object identities; their values play no part.
    int listener = 0;
    int other = 0;
    Callbacks list;
    list.AddCallback(new Recorder("a", &log, &listener));
    list.AddCallback(new Recorder("b", &log, &other));
    list.AddCallback(new Recorder("c", &log));
    list.AddCallback(new Recorder("d", &log, &listener));
    // The two matches are the first and the last callback, so both ends of the list have to be
    // relinked around "b" and "c".
    EXPECT_EQ(list.RemoveCallbacksForObject(&listener), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"~a", "~d"}));
    log.clear();
    EXPECT_EQ(list.Call(nullptr, nullptr), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "c"}));

    { // A null object removes nothing, not even the unbound callbacks.
        EXPECT_EQ(list.RemoveCallbacksForObject(nullptr), 0);
        EXPECT_EQ(list.GetCount(), 2);
    }
    EXPECT_EQ(list.RemoveCallbacksForObject(&other), 1);
    // The result counts removals, so a second request for the same object finds nothing and
    // answers 0.
    EXPECT_EQ(list.RemoveCallbacksForObject(&other), 0);
    Callbacks empty;
    EXPECT_EQ(empty.RemoveCallbacksForObject(&other), 0);
}

// Only the callbacks bound to a member of the set are called; the others are passed over (and
// said so); without a set nothing is called and the flag is left as it was.
TEST(Callbacks, CallsTheCallbacksOfASetOfObjects) {
    std::vector<std::string> log;
    int first = 0, second = 0, third = 0;
    Callbacks list;
    list.AddCallback(new Recorder("a", &log, &first));
    list.AddCallback(new Recorder("b", &log, &second));
    list.AddCallback(new Recorder("c", &log, &third));
    list.AddCallback(new Recorder("d", &log));
    const std::set<void*> objects{&first, &third};
    int value = 5;
    bool skipped = false;
    // Of the four callbacks "a" and "c" are bound to members of the set. "b" is bound to an object
    // outside it and "d" to none, so both are passed over and the flag is set.
    EXPECT_EQ(list.CallForObjects(&objects, &value, nullptr, &skipped), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"a=5", "c=5"}));
    EXPECT_TRUE(skipped);
    log.clear();
    const std::set<void*> none;
    EXPECT_EQ(list.CallForObjects(&none, &value, nullptr, nullptr), 0);
    // Reset first, because the earlier call left it true and an untouched flag could not be told
    // from one set again.
    skipped = false;
    EXPECT_EQ(list.CallForObjects(static_cast<const std::set<void*>*>(nullptr), &value, nullptr, &skipped), 0);
    EXPECT_FALSE(skipped);
    EXPECT_TRUE(log.empty());
}

TEST(Callbacks, ACallbackMayRemoveItselfDuringTheWalk) {
    std::vector<std::string> log;
    Callbacks list;
    auto* a = new Recorder("a", &log);
    auto* b = new Recorder("b", &log);
    list.AddCallback(a);
    list.AddCallback(b);
    list.AddCallback(new Recorder("c", &log));
    b->mOnCall = [&list] {
        // Removal goes by equality, so a local probe named "b" stands for the recorder that is
        // running. The probe's own "~b" goes to probeLog and stays out of the log under test.
        std::vector<std::string> probeLog;
        Recorder probe("b", &probeLog);
        list.RemoveCallback(&probe);
    };
    // The callback that removed itself still counts as called, and the walk goes on to "c"
    // although the callback it stood on is gone: 3 calls, 2 callbacks left.
    EXPECT_EQ(list.Call(nullptr, nullptr), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "~b", "c"}));
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(Callbacks, CallbacksAddedDuringTheWalkAreReachedUnlessAddedByTheLast) {
    struct Case { const char* adder; std::vector<std::string> firstWalk; std::vector<std::string> secondWalk; } cases[] = {
        // Added by the first: the walk goes on to it.
        {"a", {"a", "b", "added"}, {"a", "b", "added"}},
        // Added by the one that was last when its turn came: reached by the next walk only.
        {"b", {"a", "b"}, {"a", "b", "added"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Callbacks list;
        auto* a = new Recorder("a", &log);
        auto* b = new Recorder("b", &log);
        list.AddCallback(a);
        list.AddCallback(b);
        bool add = true;
        (std::string(c.adder) == "a" ? a : b)->mOnCall = [&] {
            // Only the first walk adds. Without the flag the second walk would add another
            // recorder, and in the first case it would reach that one too.
            if (add)
                list.AddCallback(new Recorder("added", &log));
            add = false;
        };
        list.Call(nullptr, nullptr);
        EXPECT_EQ(log, c.firstWalk) << c.adder;
        log.clear();
        list.Call(nullptr, nullptr);
        EXPECT_EQ(log, c.secondWalk) << c.adder;
        list.Clear();
    }
}

TEST(Callbacks, AddingRejectsBadCallbacks) {
    std::vector<std::string> log;
    Callbacks list;
    { // Null.
        ConsoleCapture console;
        EXPECT_FALSE(list.AddCallback(nullptr));
        EXPECT_TRUE(console.Contains("Null callback"));
    }
    { // Already in another list: that list stays intact.
        Callbacks other;
        auto* shared = new Recorder("a", &log);
        other.AddCallback(shared);
        ConsoleCapture console;
        // The other list owns this callback. If both lists took it, each would destroy it and its
        // single link could not serve two chains.
        EXPECT_FALSE(list.AddCallback(shared));
        EXPECT_TRUE(console.Contains("second callback list"));
        EXPECT_EQ(other.GetCount(), 1);
        EXPECT_TRUE(list.IsEmpty());
    }
}

TEST(Callbacks, RemovedCallbacksLoseTheirLink) {
    Callbacks list;
    int listener = 0;
    // The null method is harmless here because the callback is only linked and compared, never
    // called. The bound object differs from the target, yet the probe below still equals it, since
    // equality looks at target and method.
    auto* callback = new MethodComplexImpl<Callbacks, void (*)(int)>(&list, nullptr, &listener);
    EXPECT_EQ(callback->GetNext(), nullptr);
    list.AddCallback(callback);
    // A lone callback links to itself, so a null link means that the callback is in no list.
    EXPECT_EQ(callback->GetNext(), callback);
    // Removed through an equal probe; the probe itself was never linked.
    MethodOptimizedImpl<Callbacks, void (*)(int)> probe(&list, nullptr);
    EXPECT_TRUE(list.RemoveCallback(&probe));
    EXPECT_EQ(probe.GetNext(), nullptr);
    EXPECT_TRUE(list.IsEmpty());
}
