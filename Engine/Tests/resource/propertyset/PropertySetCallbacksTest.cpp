#include <gtest/gtest.h>

#include <vector>

#include "core/callbacks/FunctionImpl.h"
#include "core/callbacks/MethodImpl.h"
#include "core/text/Symbol.h"
#include "core/text/SymbolTable.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertyKeyFunction.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// A listener that records every value it is called with.
struct Listener {
    std::vector<int> mSeen;
    void OnInt(int value) { mSeen.push_back(value); }
};

FunctionBase* Watch(Listener& listener) {
    return new MethodOptimizedImpl<Listener, void (*)(int)>(&listener, &Listener::OnInt);
}

int ValueOf(PropertySet& set, const char* key) {
    int* value = set.GetKeyValue<int>(Symbol(key));
    return value != nullptr ? *value : -1;
}

class PropertySetCallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        ASSERT_TRUE(HandleObjectCache::Create());
        PropertySet::FlushPendingCallbacks();
    }
    void TearDown() override {
        PropertySet::FlushPendingCallbacks();
        HandleObjectCache::Destroy();
        gbCallbacksForUnchangedKeys = false;
    }
};

}  // namespace

TEST_F(PropertySetCallbacksTest, DeferredCallbacksRunOnceWithTheLastValue) {
    PropertySet set;
    Listener listener;
    set.AddKeyCallback(Symbol("k"), Watch(listener));
    EXPECT_TRUE(set.HasKeyCallback(Symbol("k"), nullptr));
    set.SetKeyValue(Symbol("k"), 1);
    set.SetKeyValue(Symbol("k"), 2);
    set.SetKeyValue(Symbol("k"), 3);
    EXPECT_TRUE(listener.mSeen.empty());
    EXPECT_TRUE(set.IsQueuedForCallbacks());
    const uint32_t passes = PropertySet::GetDeliveryPassCount();
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(PropertySet::GetDeliveryPassCount(), passes + 1);
    EXPECT_EQ(listener.mSeen, std::vector<int>({3}));
    EXPECT_FALSE(set.IsQueuedForCallbacks());

    // An equal write is no change; with the preference on, it is reported.
    set.SetKeyValue(Symbol("k"), 3);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(listener.mSeen.size(), 1u);
    gbCallbacksForUnchangedKeys = true;
    set.SetKeyValue(Symbol("k"), 3);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(listener.mSeen.size(), 2u);

    // Removing the callback frees the record; the key's changes then run nothing.
    MethodOptimizedImpl<Listener, void (*)(int)> probe(&listener, &Listener::OnInt);
    EXPECT_TRUE(set.RemoveKeyCallback(Symbol("k"), &probe));
    EXPECT_FALSE(set.RemoveKeyCallback(Symbol("k"), &probe));
    EXPECT_EQ(set.GetKeyCallbackCount(), 0);
}

TEST_F(PropertySetCallbacksTest, ImmediateSetsRunCallbacksInsideTheWrite) {
    PropertySet parent, child;
    parent.mPropertyFlags.Set(eImmediateCallbacks);
    child.mPropertyFlags.Set(eImmediateCallbacks);
    ASSERT_TRUE(child.AddParent(parent.GetHandle(), false, true, false, false));
    Listener onParent, onChild;
    parent.AddKeyCallback(Symbol("k"), Watch(onParent));
    child.AddKeyCallback(Symbol("k"), Watch(onChild));
    parent.SetKeyValue(Symbol("k"), 5);
    EXPECT_EQ(onParent.mSeen, std::vector<int>({5}));
    EXPECT_EQ(onChild.mSeen, std::vector<int>({5}));
    EXPECT_FALSE(parent.IsQueuedForCallbacks());
}

TEST_F(PropertySetCallbacksTest, ChangesReachInheritingChildrenUnlessTheyHideTheKey) {
    // grand <- parent <- child: a change in grand reaches both descendants with grand's value.
    PropertySet grand, parent, child;
    ASSERT_TRUE(parent.AddParent(grand.GetHandle(), false, true, false, false));
    ASSERT_TRUE(child.AddParent(parent.GetHandle(), false, true, false, false));
    Listener onParent, onChild;
    parent.AddKeyCallback(Symbol("k"), Watch(onParent));
    child.AddKeyCallback(Symbol("k"), Watch(onChild));
    grand.SetKeyValue(Symbol("k"), 7);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(onParent.mSeen, std::vector<int>({7}));
    EXPECT_EQ(onChild.mSeen, std::vector<int>({7}));

    // parent's own value hides grand's: nothing runs in parent or below it.
    parent.SetKeyValue(Symbol("k"), 1);
    PropertySet::FlushPendingCallbacks();
    onParent.mSeen.clear();
    onChild.mSeen.clear();
    grand.SetKeyValue(Symbol("k"), 8);
    PropertySet::FlushPendingCallbacks();
    EXPECT_TRUE(onParent.mSeen.empty());
    EXPECT_TRUE(onChild.mSeen.empty());

    // An in-place change of an inherited value starts where the value lives.
    parent.RemoveKey(Symbol("k"));
    PropertySet::FlushPendingCallbacks();
    onChild.mSeen.clear();
    *grand.GetKeyValue<int>(Symbol("k")) = 9;
    child.KeyValueModified(Symbol("k"));
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(onChild.mSeen, std::vector<int>({9}));
}

TEST_F(PropertySetCallbacksTest, FlushingHandsTheDeliveredStateToChildren) {
    // A runtime set modified in place (a container it holds changed) passes its modified mark
    // to its runtime children when it flushes them; a child that is not a runtime set keeps
    // none.
    PropertySet parent, runtimeChild, plainChild;
    parent.mPropertyFlags.Set(eRuntime);
    runtimeChild.mPropertyFlags.Set(eRuntime);
    ASSERT_TRUE(runtimeChild.AddParent(parent.GetHandle(), false, true, false, false));
    ASSERT_TRUE(plainChild.AddParent(parent.GetHandle(), false, true, false, false));
    parent.FlushCallbacks(true);
    parent.ClearModified();
    runtimeChild.ClearModified();
    parent.OnContainerModified(nullptr);
    ASSERT_TRUE(parent.IsModified());
    EXPECT_FALSE(runtimeChild.IsModified());
    parent.FlushCallbacks(true);
    EXPECT_TRUE(parent.IsModified());
    EXPECT_TRUE(runtimeChild.IsModified());
    EXPECT_FALSE(plainChild.IsModified());
}

namespace {

// Writes `mTarget` of `mpSet` with one more than it is called with (a callback that changes
// another key of the same set).
struct Chainer {
    PropertySet* mpSet = nullptr;
    const char* mTarget = "";
    int mCalls = 0;
    void OnInt(int value) {
        ++mCalls;
        mpSet->SetKeyValue(Symbol(mTarget), value + 1);
    }
};

struct Remover {
    PropertySet* mpSet = nullptr;
    bool mStillThere = false;
    void OnInt(int) {
        EXPECT_TRUE(mpSet->RemoveKey(Symbol("gone")));
        mStillThere = mpSet->HasKey(Symbol("gone"), false);
    }
};

}  // namespace

TEST_F(PropertySetCallbacksTest, CallbacksThatWriteRunInLaterCyclesUpToTheLimit) {
    { // A callback writing another key: that key's callbacks run in the same delivery.
      PropertySet set;
      Chainer chain{&set, "b"};
      Listener onB;
      set.AddKeyCallback(Symbol("a"), new MethodOptimizedImpl<Chainer, void (*)(int)>(&chain, &Chainer::OnInt));
      set.AddKeyCallback(Symbol("b"), Watch(onB));
      set.SetKeyValue(Symbol("a"), 1);
      PropertySet::FlushPendingCallbacks();
      EXPECT_EQ(onB.mSeen, std::vector<int>({2})); }
    { // Two callbacks feeding each other stop after ten cycles, silently.
      ASSERT_TRUE(SymbolTable::Create());
      PropertySet set;
      const Symbol name = SymbolTable::Named("loop.prop");
      HandleBase handle = HandleObjectCache::Get()->GetTable().AddGeneratedObject(
          &set, GetTypeDescription<PropertySet>(), false, &name);
      Chainer ping{&set, "pong"}, pong{&set, "ping"};
      set.AddKeyCallback(Symbol("ping"), new MethodOptimizedImpl<Chainer, void (*)(int)>(&ping, &Chainer::OnInt));
      set.AddKeyCallback(Symbol("pong"), new MethodOptimizedImpl<Chainer, void (*)(int)>(&pong, &Chainer::OnInt));
      ConsoleCapture console;
      set.SetKeyValue(Symbol("ping"), 0);
      PropertySet::FlushPendingCallbacks();
      // Each cycle walks both records once: pong's mark, set by ping, is met in the same cycle.
      EXPECT_EQ(ping.mCalls + pong.mCalls, 20);
      EXPECT_EQ(console.GetLineCount(), 0u);
      EXPECT_FALSE(set.IsQueuedForCallbacks());
      const int calls = ping.mCalls + pong.mCalls;
      PropertySet::FlushPendingCallbacks();
      EXPECT_EQ(ping.mCalls + pong.mCalls, calls);
      handle.Clear();
      SymbolTable::Destroy(); }
}

TEST_F(PropertySetCallbacksTest, RemovingAKeyInsideItsCallbackWaitsForTheCallbacks) {
    PropertySet set;
    Remover remover{&set};
    Listener after;
    set.AddKeyCallback(Symbol("gone"), new MethodOptimizedImpl<Remover, void (*)(int)>(&remover, &Remover::OnInt));
    set.AddKeyCallback(Symbol("gone"), Watch(after));
    set.SetKeyValue(Symbol("gone"), 4);
    PropertySet::FlushPendingCallbacks();
    EXPECT_TRUE(remover.mStillThere);
    EXPECT_EQ(after.mSeen, std::vector<int>({4}));  // the second callback still saw the value
    EXPECT_FALSE(set.HasKey(Symbol("gone"), false));
}

TEST_F(PropertySetCallbacksTest, DestroyedSetLeavesThePendingList) {
    Listener listener;
    {
        PropertySet doomed;
        doomed.AddKeyCallback(Symbol("k"), Watch(listener));
        doomed.SetKeyValue(Symbol("k"), 1);
        EXPECT_TRUE(doomed.IsQueuedForCallbacks());
    }
    PropertySet::FlushPendingCallbacks();
    EXPECT_TRUE(listener.mSeen.empty());
}

TEST_F(PropertySetCallbacksTest, FiringForOneListenerKeepsTheKeyPendingForOthers) {
    PropertySet set;
    Listener a, b;
    set.AddKeyCallback(Symbol("k"), Watch(a));
    set.AddKeyCallback(Symbol("k"), Watch(b));
    set.SetKeyValue(Symbol("k"), 6);
    set.FireAllKeyCallbacks(&a);
    EXPECT_EQ(a.mSeen, std::vector<int>({6}));
    EXPECT_TRUE(b.mSeen.empty());
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(b.mSeen, std::vector<int>({6}));

    // Firing everything calls every listener with the current value, pending or not.
    set.FireKeyCallbacks();
    EXPECT_EQ(a.mSeen.size(), 3u);  // twice from the pass and the fire above, once now
    EXPECT_EQ(b.mSeen.size(), 2u);

    // Removing by object takes only that listener's callbacks.
    EXPECT_TRUE(set.RemoveCallbackFromKeys(&a, Symbol()));
    EXPECT_FALSE(set.RemoveCallbackFromKeys(&a, Symbol()));
    EXPECT_TRUE(set.HasKeyCallback(Symbol("k"), nullptr));
}

namespace {
bool sLastPreference = false;
void RememberPreference(bool value) {
    sLastPreference = value;
}
}  // namespace

TEST_F(PropertySetCallbacksTest, PlainFunctionsAndKeyFunctions) {
    { // The preference that reports unchanged writes is watched from start-up to shutdown.
      PropertySet prefs;
      Handle<PropertySet> handle = prefs.GetHandle();
      PropertySet::Initialize(handle);
      prefs.SetKeyValue(Symbol("Enable Callbacks For Unchanged Key Sets"), true);
      PropertySet::FlushPendingCallbacks();
      EXPECT_TRUE(gbCallbacksForUnchangedKeys);
      PropertySet::Shutdown(handle);
      EXPECT_EQ(prefs.GetKeyCallbackCount(), 0);
      gbCallbacksForUnchangedKeys = false; }
    { // Removal by plain function.
      PropertySet set;
      set.AddKeyCallback(Symbol("b"), new FunctionImpl<void (*)(bool)>(&RememberPreference));
      set.SetKeyValue(Symbol("b"), true);
      PropertySet::FlushPendingCallbacks();
      EXPECT_TRUE(sLastPreference);
      EXPECT_TRUE(set.RemoveFunctionKeyCallback(Symbol("b"), &RememberPreference));
      EXPECT_FALSE(set.HasKeyCallback(Symbol("b"), nullptr)); }
    { // A key function writes what it is called with into its key.
      PropertySet set;
      PropertyKeyFunction function(&set, Symbol("driven"));
      PropertyKeyFunction same(&set, Symbol("driven")), other(&set, Symbol("else"));
      EXPECT_TRUE(function.Equals(same));
      EXPECT_FALSE(function.Equals(other));
      int value = 12;
      function.Call(&value, GetTypeDescription<int>());
      EXPECT_EQ(ValueOf(set, "driven"), 12); }
}
