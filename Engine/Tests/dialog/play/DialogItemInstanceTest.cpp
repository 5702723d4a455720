// Item instances: the exchange each playback mode plays next, the repeated-exchange callback,
// the item-execute switch, state sets (made on first use, tidied when only defaults are left)
// and dependent branches that loop back to the item.
#include "dialog/play/DialogPlayTestSupport.h"

#include <algorithm>
#include <array>
#include <set>

#include "animation/chores/Chore.h"
#include "core/callbacks/FunctionImpl.h"
#include "core/math/numbers/RandomGenerator.h"
#include "dialog/play/DialogItemInstance.h"
#include "meta/containers/DCArrayDescription.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/runtime/ScriptManager.h"
#include "support/engine/ConsoleCapture.h"

namespace dialog_item_instance_test {

using namespace dialogplaytest;

// Adds helpers that watch an item from outside: which exchange comes up in each play, and what its
// runtime state holds.
class DialogItemInstanceTest : public DialogPlayTest {
protected:
    // The exchange index each of `plays` plays would start with, an instance per play as a
    // branch makes them; -1 once the item hides.
    std::vector<int> Plays(const Ptr<DialogItem>& item, int plays) {
        std::vector<int> played;
        for (int i = 0; i < plays; ++i) {
            // The instance dies at the end of each turn, so the next one can learn its place only
            // from state kept outside it. That is what makes the sequences below a test of the
            // stored state.
            DialogItemInstance instance(item, String(), 3, 0);
            if (!instance.IsVisible()) {
                played.push_back(-1);
                // A hidden item is not advanced. The -1 still fills the slot, so the result has
                // one entry for each play.
                continue;
            }
            played.push_back(instance.GetCurrentExchangeIndex());
            // Advancing without Play moves the mode on while no text or chore is started.
            instance.AdvanceExchange();
        }
        return played;
    }
    PropertySet* StateOf(const DialogItem& item) {
        // A state is named by the item's UID in decimal. The first item of a test gets UID 101, so
        // its state is "101". The result is null while no such state exists.
        return RuntimeState()->GetEmbeddedPropertySet(Symbol(String::Format("%u", item.mUID).c_str()), false);
    }
    // The first list is a copy and may be sorted freely. The second is compared as it is, so
    // callers must pass it in ascending order.
    static bool IsPermutation(std::vector<int> part, std::vector<int> of) {
        std::sort(part.begin(), part.end());
        return part == of;
    }
};

TEST_F(DialogItemInstanceTest, SequentialModesPlayInOrderThenLoopRepeatOrHide) {
    struct Case {
        int32_t mode;
        std::vector<int> plays;
    };
    const Case cases[] = {
        {DialogItemInstance::eSequentialLooping, {0, 1, 2, 0, 1, 2, 0}},
        {DialogItemInstance::eSequentialRepeatFinal, {0, 1, 2, 2, 2, 2, 2}},
        {DialogItemInstance::eSequentialDieOff, {0, 1, 2, -1, -1, -1, -1}},
        {DialogItemInstance::eFirstThenShuffleRepeatRemaining, {0}},  // the rest below
    };
    // The length of the expected list also sets how many plays are made. Seven plays of three
    // exchanges cover two full loops and the start of a third.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A new item for each case has new UIDs, so no mode starts from the position the previous
        // one left.
        Ptr<DialogItem> item = Item("talk", {{}, {}, {}}, c.mode);
        const std::vector<int> played = Plays(item, static_cast<int>(c.plays.size()));
        EXPECT_EQ(played, c.plays);
    }
}

TEST_F(DialogItemInstanceTest, ShuffleModesPlayEachOnceACycle) {
    const std::vector<int> all = {0, 1, 2};
    // The order is random, so the rules are checked over several rounds, with new items each time.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // 3: cycles of all three, a new one not starting with the exchange just played.
        std::vector<int> played = Plays(Item("shuffle", {{}, {}, {}}, 3), 9);
        // The nine plays are cut into [0,3), [3,6) and [6,9). Each slice must hold 0, 1 and 2 in
        // some order.
        for (int cycle = 0; cycle < 3; ++cycle)
            EXPECT_TRUE(IsPermutation({played.begin() + 3 * cycle, played.begin() + 3 * cycle + 3}, all));
        // Index 2 ends the first cycle and index 3 starts the second. A plain reshuffle could
        // repeat an exchange across that border.
        EXPECT_NE(played[3], played[2]);
        EXPECT_NE(played[6], played[5]);
        // 5: each once, then the item hides.
        played = Plays(Item("once", {{}, {}, {}}, 5), 5);
        EXPECT_TRUE(IsPermutation({played.begin(), played.begin() + 3}, all));
        EXPECT_EQ(played[3], -1);
        EXPECT_EQ(played[4], -1);
        // 4: the others shuffled, then the last repeats.
        played = Plays(Item("final", {{}, {}, {}}, 4), 5);
        // With three exchanges the last is 2, so the first two plays are 0 and 1 in either order
        // and 2 fills the rest.
        EXPECT_TRUE(IsPermutation({played.begin(), played.begin() + 2}, {0, 1}));
        EXPECT_EQ(std::vector<int>(played.begin() + 2, played.end()), std::vector<int>({2, 2, 2}));
        // 6: the first, then the others shuffled, cycle after cycle without the first again.
        played = Plays(Item("first", {{}, {}, {}}, 6), 7);
        EXPECT_EQ(played[0], 0);
        // Play 0 is the opening exchange. The six left form three pairs, [1,3), [3,5) and [5,7),
        // each holding 1 and 2.
        for (int cycle = 0; cycle < 3; ++cycle)
            EXPECT_TRUE(IsPermutation({played.begin() + 1 + 2 * cycle, played.begin() + 3 + 2 * cycle}, {1, 2}));
        EXPECT_NE(played[3], played[2]);
    }
}

TEST_F(DialogItemInstanceTest, ShufflePicksDrawFromTheEngineGeneratorNotTheScripts) {
    // The whole state is copied out, so even a single draw shows as a difference, whatever value
    // it returned.
    const auto state = [](const RandomGenerator& generator) {
        std::array<uint32_t, 4> words{};
        generator.GetState(words.data());
        return words;
    };
    const auto engineBefore = state(RandomGenerator::Global());
    const auto scriptsBefore = state(ScriptManager::GetRandomGenerator());
    Plays(Item("once", {{}, {}, {}}, 5), 2);
    EXPECT_NE(state(RandomGenerator::Global()), engineBefore);
    // Picking must leave the scripts' generator untouched, or the numbers that scripts draw would
    // depend on which dialog items had been played.
    EXPECT_EQ(state(ScriptManager::GetRandomGenerator()), scriptsBefore);
}

TEST_F(DialogItemInstanceTest, AnExchangeBegunAgainCallsTheRepeatedCallbackOnce) {
    Record(1, "0123456789");
    Ptr<DialogItem> item = Item("talk", {{1}});
    const uint32_t uid = ExchangeOf(item, 0)->mUID;
    // The first play only marks the exchange as used. The second and third find it marked and call
    // back, which gives the two entries expected below.
    for (int play = 0; play < 3; ++play) {
        DialogItemInstance instance(item, String(), 3, 0);
        instance.Play();
        // The instance of the previous turn is gone, yet its timed text is still counted: 1, 2,
        // then 3.
        EXPECT_EQ(DialogUI::Get().GetTimedTextCount(), play + 1);  // no chore: a timed text
    }
    EXPECT_EQ(mHost.mRepeated, std::vector<uint32_t>({uid, uid}));
    const auto* used = StateOf(*item)->GetKeyValue<DCArray<unsigned int>>(Symbol("dlg used exchange IDs"), true);
    ASSERT_NE(used, nullptr);
    // Three plays leave one entry, so an exchange already listed is not added again.
    ASSERT_EQ(used->GetSize(), 1);
    EXPECT_EQ((*used)[0], uid);
}

TEST_F(DialogItemInstanceTest, WithTheExecuteSwitchAnInvisibleItemStillRunsItsExitLogic) {
    for (const bool executeAlways : {false, true}) {
        SCOPED_TRACE(executeAlways);
        mHost.mFlags = executeAlways ? DialogPlayHost::eItemExecuteAlways : 0;
        Ptr<DialogItem> item = Item("hidden", {{}, {}}, DialogItemInstance::eSequentialLooping);
        // The link sits on the item and the trigger on its exchange. Both must come through when
        // the exit logic runs.
        item->mBranchLink = "Pier";
        ExchangeOf(item, 0)->mExitTrigger = 2;
        DialogItemInstance instance(item, String(), 3, 0);
        // Hidden after construction and before Play, so Play meets an item that must not be shown
        // but may still have to run its exit logic.
        instance.SetVisible(false);
        instance.Play();
        String link;
        // Even an item with nothing to show is not finished straight after Play. It takes one
        // Update.
        EXPECT_FALSE(instance.IsFinished(&link));
        instance.Update();
        ASSERT_TRUE(instance.IsFinished(&link));
        EXPECT_EQ(link, String(executeAlways ? "Pier" : ""));
        EXPECT_EQ(instance.GetExitTrigger(), executeAlways ? 2 : 0);
        // With the switch, the exit logic also advances the item from exchange 0 to 1. Without it,
        // the index stays at 0 and the item comes up the same way next time.
        EXPECT_EQ(instance.GetCurrentExchangeIndex(), executeAlways ? 1 : 0);
    }
}

TEST_F(DialogItemInstanceTest, StateIsMadeOnFirstUseAndTidiedWhenOnlyDefaultsAreLeft) {
    Ptr<DialogItem> asked = Item("asked", {{}});
    // Creating an item makes no state. The first question about it does.
    EXPECT_EQ(StateOf(*asked), nullptr);
    EXPECT_TRUE(asked->IsVisible());  // asking made the state, emptied again for the manager
    EXPECT_NE(StateOf(*asked), nullptr);
    EXPECT_EQ(mHost.mKept, std::vector<std::string>({String::Format("%u", asked->mUID).c_str()}));
    // Forgets the name of the first item, so the later comparisons see just what the second one
    // hands on.
    mHost.mKept.clear();

    Ptr<DialogItem> item = Item("talk", {{}, {}}, DialogItemInstance::eSequentialLooping);
    {
        DialogItemInstance instance(item, String(), 3, 0);
        PropertySet* state = StateOf(*item);
        ASSERT_NE(state, nullptr);
        const bool* visible = state->GetKeyValue<bool>(Symbol("dlg visible"), false);
        ASSERT_NE(visible, nullptr);
        EXPECT_TRUE(*visible);
        // A value other than the default is what keeps the state from being emptied when the
        // instance is destroyed at the end of this block.
        instance.SetCurrentExchangeIndex(1);
    }
    // The index differs from the default: the state keeps it, its name is handed on.
    ASSERT_NE(StateOf(*item), nullptr);
    // One key is left: the index. The visible flag seen above was still true, its default, so it
    // was tidied away.
    EXPECT_EQ(StateOf(*item)->GetNumKeys(false), 1);
    const std::string name = String::Format("%u", item->mUID).c_str();
    EXPECT_EQ(mHost.mKept, std::vector<std::string>({name}));
    {
        DialogItemInstance instance(item, String(), 3, 0);
        instance.SetCurrentExchangeIndex(0);
    }
    // Only defaults: emptied, for the manager to remove.
    ASSERT_NE(StateOf(*item), nullptr);
    // The state is empty but still present. Its removal is left to whoever received its name.
    EXPECT_EQ(StateOf(*item)->GetNumKeys(false), 0);
    mHost.mKept.clear();
    {
        // Constructed and destroyed without a change, on a state that is already empty.
        DialogItemInstance instance(item, String(), 3, 0);
    }
    // No keys of its own: removed at once.
    EXPECT_EQ(StateOf(*item), nullptr);
    EXPECT_TRUE(mHost.mKept.empty());
}

TEST_F(DialogItemInstanceTest, ADependentBranchThatLoopsBackEndsWithAMessage) {
    Ptr<DialogBranch> harbour, pier;
    mResource.CreateResBranch(&harbour);
    harbour->mName = "Harbour";
    mResource.CreateResBranch(&pier);
    pier->mName = "Pier";
    Ptr<DialogItem> ask = Item("ask", {});
    Ptr<DialogItem> answer = Item("answer", {});
    // Harbour holds ask, and pier holds answer and plain. With the links set below, ask depends on
    // pier and answer on harbour, which closes the loop.
    harbour->mItems.AddElement(mResource.GetResItemID(ask.Get()));
    pier->mItems.AddElement(mResource.GetResItemID(answer.Get()));
    Ptr<DialogItem> plain = Item("plain", {});
    pier->mItems.AddElement(mResource.GetResItemID(plain.Get()));
    ask->mDependentVisBranch = "pier";
    EXPECT_TRUE(ask->IsVisible());  // pier has a visible item
    // As a fallback item, plain no longer makes pier count as having a visible item. The result
    // now rests on answer, which leads back to ask through harbour.
    plain->mbFallbackModeOn = true;
    answer->mDependentVisBranch = "HARBOUR";
    ConsoleCapture console;
    EXPECT_FALSE(ask->IsVisible());
    // The message names the resource, which the fixture called quay.dlg.
    EXPECT_TRUE(console.Contains("quay.dlg"));
    // The element's own test and a solo lookup of available items end the same way.
    EXPECT_FALSE(ask->TestDependentVisBranch());
    mResource.mSoloItems.AddElement(mResource.GetResItemID(ask.Get()));
    // With true, the lookup wants an item that is available, so it runs into the loop. With false,
    // visibility is not asked and the item is found.
    EXPECT_FALSE(mResource.FindSoloItem(String("ask"), true));
    EXPECT_TRUE(mResource.FindSoloItem(String("ask"), false));
    // The loop is now broken, but a branch that does not exist counts as not visible. That hides
    // answer, then pier, then ask.
    answer->mDependentVisBranch = "nowhere";
    EXPECT_FALSE(ask->IsVisible());
}

// Kept at namespace level because the hooks are plain function pointers and cannot capture
// anything. The test that uses it must clear it first.
std::vector<std::string> sItemHookCalls;
void ItemHookBegin(int32_t id) { sItemHookCalls.push_back("exchange begin " + std::to_string(id)); }
void ItemHookEnd(int32_t id) { sItemHookCalls.push_back("exchange end " + std::to_string(id)); }

TEST_F(DialogItemInstanceTest, AnExchangeWithAChorePlaysItAndEndsWithIt) {
    auto* authored = new Chore();
    authored->SetLength(0.5f);
    Handle<Chore> chore(HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("greet.chore")), authored,
                                                                  GetTypeDescription<Chore>()));
    Ptr<DialogItem> item = Item("greet", {{}, {}}, DialogItemInstance::eSequentialLooping);
    // Only the first exchange has a chore and a link, so the instance has to take both from the
    // current exchange.
    ExchangeOf(item, 0)->mhChore = chore;
    ExchangeOf(item, 0)->mBranchLink = "Pier";
    sItemHookCalls.clear();
    DialogUI& hub = DialogUI::Get();
    hub.SetHookCallback(DialogUI::eExchangeBegin, new FunctionImpl<void (*)(int32_t)>(&ItemHookBegin));
    hub.SetHookCallback(DialogUI::eExchangeEnd, new FunctionImpl<void (*)(int32_t)>(&ItemHookEnd));
    DialogItemInstance instance(item, String(), 3, 0);
    EXPECT_EQ(instance.GetItem().Get(), item.Get());
    // The controller exists between Play and the end of the chore, and is null before and after.
    EXPECT_FALSE(instance.GetPlaybackController());
    instance.Play();
    ASSERT_NE(instance.GetController(), nullptr);
    EXPECT_EQ(instance.GetPlaybackController().Get(), instance.GetController());
    // The chore replaces the timed text that an exchange without one would show.
    EXPECT_EQ(hub.GetTimedTextCount(), 0);
    EXPECT_EQ(instance.GetController()->GetPriority(), 9900);
    String link;
    // In steps of 0.2 the length of 0.5 is passed in the third frame, at 0.6. The limit of ten
    // keeps a chore that never ends from hanging the test.
    for (int i = 0; i < 10 && !instance.IsFinished(&link); ++i) {
        Frame(0.2f);
        instance.Update();
    }
    ASSERT_TRUE(instance.IsFinished(&link));
    EXPECT_EQ(link, String("Pier"));
    EXPECT_EQ(instance.GetController(), nullptr);
    EXPECT_FALSE(instance.GetPlaybackController());
    EXPECT_EQ(instance.GetCurrentExchangeIndex(), 1);
    // The background chore takes one reference of its own and drops it when replaced.
    HandleObjectInfo* info = chore.GetHandleObjectInfo();
    // Counted now rather than assumed, since the cache, the exchange and the local handle may hold
    // references as well.
    const int32_t references = info->GetRefCount();
    item->SetBackgroundChore(chore);
    EXPECT_EQ(item->mhBackgroundChore.GetHandleObjectInfo(), info);
    EXPECT_EQ(info->GetRefCount(), references + 1);
    item->SetBackgroundChore(Handle<Chore>());
    EXPECT_EQ(info->GetRefCount(), references);
    // The 3 is the dialog id given to the instance. One begin and one end are expected, in that
    // order.
    EXPECT_EQ(sItemHookCalls, std::vector<std::string>({"exchange begin 3", "exchange end 3"}));
    // The hub is shared through Get, so callbacks left on it would still fire in later tests.
    hub.GetHookCallbacks(DialogUI::eExchangeBegin).Clear();
    hub.GetHookCallbacks(DialogUI::eExchangeEnd).Clear();
}

}  // namespace dialog_item_instance_test
