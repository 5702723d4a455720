/*
 * Checks the yes/no conditions that can gate queued actions: the boolean combinations, the timer,
 * the constant one and the one that watches a handle's asynchronous load. Probe conditions write
 * into counters owned by the test, so a case sees both how often an operand was evaluated and
 * whether it was destroyed with the condition wrapping it. The handle test changes one field of an
 * info object and asks the same condition again after each change.
 */
#include <gtest/gtest.h>

#include "resource/handles/HandleObjectInfo.h"
#include "resource/queued/MTQACondition.h"

namespace {

// A fixed answer that counts how often it was asked and how many instances live.
class ProbeCondition final : public MTQACondition {
public:
    // The counters are borrowed, so they must outlive the probe. Writing through a pointer also
    // lets the const IsTrue count its calls.
    ProbeCondition(bool answer, int* asked, int* live) : mbAnswer(answer), mpAsked(asked), mpLive(live) { ++*mpLive; }
    ~ProbeCondition() override { --*mpLive; }
    bool IsTrue() const override {
        ++*mpAsked;
        return mbAnswer;
    }

private:
    bool mbAnswer;
    int* mpAsked;
    int* mpLive;
};

TEST(MTQACondition, CombinationsAskOnlyWhatTheyNeed) {
    struct Case {
        const char* name;
        bool a;
        bool b;
        int kind;  // 0 AND, 1 OR, 2 NOT a
        bool expected;
        int expectedAskedB;
    };
    const Case cases[] = {
        {"true AND true", true, true, 0, true, 1},
        {"false AND true", false, true, 0, false, 0},  // b not asked
        {"true AND false", true, false, 0, false, 1},
        {"true OR false", true, false, 1, true, 0},     // b not asked
        {"false OR true", false, true, 1, true, 1},
        {"false OR false", false, false, 1, false, 1},
        {"NOT true", true, false, 2, false, 0},
        {"NOT false", false, false, 2, true, 0},
    };
    for (const Case& c : cases) {
        // Declared outside the inner block because the probes' destructors, which run by its
        // closing brace, still write to live.
        int askedA = 0, askedB = 0, live = 0;
        {
            Ptr<MTQACondition> a(new ProbeCondition(c.a, &askedA, &live));
            Ptr<MTQACondition> b(new ProbeCondition(c.b, &askedB, &live));
            Ptr<MTQACondition> combined = c.kind == 0   ? MakeANDCondition(a, b)
                                          : c.kind == 1 ? MakeORCondition(a, b)
                                                        : MakeNOTCondition(a);
            EXPECT_EQ(combined->IsTrue(), c.expected) << c.name;
            EXPECT_EQ(askedA, 1) << c.name;
            EXPECT_EQ(askedB, c.expectedAskedB) << c.name;
        }
        EXPECT_EQ(live, 0) << c.name;  // inner conditions are released with the outer one
    }
}

TEST(MTQACondition, Timer) {
    EXPECT_TRUE(MakeTimerCondition(0.0f)->IsTrue());  // holds at its first test
    EXPECT_FALSE(MakeTimerCondition(3600.0f)->IsTrue());
    EXPECT_TRUE(MakeAlwaysTrueCondition()->IsTrue());
}

TEST(MTQACondition, AsyncLoadingOfHandleComplete) {
    EXPECT_TRUE(MakeAsyncLoadingOfHandleComplete(HandleBase())->IsTrue());  // a null handle is complete

    Ptr<HandleObjectInfo> info;
    HandleObjectInfo::Create(info, ResourceAddress(Symbol("async.note"), ResourceAddress::eScheme_None), nullptr,
                             nullptr);
    ASSERT_TRUE(info);
    HandleBase handle(info.Get());
    // One condition object is asked three times, so it has to read the info's current state at
    // each call instead of remembering the state it was made with.
    Ptr<MTQACondition> complete = MakeAsyncLoadingOfHandleComplete(handle);
    EXPECT_TRUE(complete->IsTrue());
    // Any pending load counts; the pointer is only compared.
    info->mpAsyncLoadInfo = reinterpret_cast<AsyncLoadInfo*>(info.Get());
    EXPECT_FALSE(complete->IsTrue());
    info->mpAsyncLoadInfo = nullptr;
    EXPECT_TRUE(complete->IsTrue());
}

}  // namespace
