// Running a classic dialog: the start branch, enter items before the choices, choices offered
// again after an item, jumps that stack the target on the branch left, exit triggers with and
// without exit items, fallback items, the enter-item switch, a jump named while an item plays,
// and the priorities of branch and item instances. Items without exchanges finish in the
// update after they start, so each step is one update.
#include "dialog/play/DialogPlayTestSupport.h"

#include <algorithm>

#include "animation/chores/Chore.h"
#include "core/text/SymbolTable.h"
#include "dialog/play/DialogBranchInstance.h"
#include "dialog/play/DialogDialogInstance.h"
#include "dialog/play/DialogItemInstance.h"
#include "script/runtime/ScriptManager.h"

namespace dialog_run_test {

using namespace dialogplaytest;

// Builds a dialog named Quay branch by branch and runs it without frames, calling Update by hand.
class DialogRunTest : public DialogPlayTest {
protected:
    void SetUp() override {
        // The base must come first: it starts the engine that the dialog created in the next line
        // relies on.
        DialogPlayTest::SetUp();
        mResource.mDialogs.AddElement(mResource.CreateResDialog(&mDialog));
        mDialog->mName = "Quay";
        mDialog->mUID = ++mNextUID;
    }
    // A branch of the dialog: "START" is the one every new dialog comes with.
    Ptr<DialogBranch> Branch(const char* name) {
        // The start branch is matched in any case and reused, then renamed as written:
        // Branch("Start") leaves the dialog's own branch with the name "Start".
        Ptr<DialogBranch> branch = String(name).EqualsNoCase(String("START")) ? mDialog->GetStartBranch()
                                                                              : Ptr<DialogBranch>();
        // Only a new branch is added to the dialog. The start branch is already part of it, and
        // adding it again would list it twice.
        if (!branch)
            mDialog->mBranches.AddElement(mResource.CreateResBranch(&branch));
        branch->mName = name;
        branch->mUID = ++mNextUID;
        return branch;
    }
    // An item without exchanges in the role's list of `branch`.
    Ptr<DialogItem> Add(const Ptr<DialogBranch>& branch, int role, const char* name) {
        Ptr<DialogItem> item = Item(name, {});
        // The list takes the item's id in the resource, and the order of the calls decides the
        // order of the choices.
        branch->GetItemList(role)->AddElement(mResource.GetResItemID(item.Get()));
        return item;
    }
    std::unique_ptr<DialogDialogInstance> Run(const char* start = "") {
        // The 5 is the dialog id that appears in the recorded events.
        auto run = std::make_unique<DialogDialogInstance>(mDialog, String(), 5, DialogDialogInstance::kBasePriority,
                                                          String(start));
        // Enter is called here, so the start branch is already on the stack when the caller gets
        // the run, unless the start name was not found.
        run->Enter();
        return run;
    }
    static std::vector<std::string> Choices(const DialogDialogInstance& run) {
        std::vector<std::string> names;
        // An empty result means either that no branch is on the stack or that the top one offers
        // nothing at the moment.
        if (DialogBranchInstance* top = run.GetTop())
            for (int i = 0; i < top->GetNumChoices(); ++i)
                names.push_back(top->GetChoiceName(i).c_str());
        return names;
    }
    static std::string TopName(const DialogDialogInstance& run) {
        // Gives an empty name for an empty stack. The text is copied into the result, so it stays
        // valid after the branch is popped.
        return run.GetTop() != nullptr ? run.GetTop()->GetElement()->mName.c_str() : "";
    }

    // Branch and Run use whatever dialog this points to, so a test can switch to another one by
    // replacing it.
    Ptr<DialogDialog> mDialog;
};

using Role = DialogBranch::ItemRole;

// The instance kinds are described without members: made, copied and destroyed through it.
template <class T>
void ExpectDescribedInstance(const char* name, const Ptr<T>& element) {
    // Takes a created object and a copied one through the type description alone, the way generic
    // code handles an instance without knowing T.
    MetaClassDescription* type = GetTypeDescription<DialogBaseInstance<T>>();
    EXPECT_EQ(type->GetCleanTypeName(), String(name));
    EXPECT_EQ(type->mpFirstMember, nullptr);
    auto* made = static_cast<DialogBaseInstance<T>*>(type->CreateObject());
    ASSERT_NE(made, nullptr) << name;
    EXPECT_EQ(made->GetMetaClassDescription(), type);
    EXPECT_FALSE(made->GetElement());
    // The description created the object, so the description deletes it.
    type->DeleteObject(made);
    // Four values unlike the defaults, so a copy that dropped one of them would be noticed.
    DialogBaseInstance<T> source(element, String("kept"), 7, -978);
    // Raw memory with the size and alignment of the type: the copy is constructed in place and
    // nothing is allocated for it here.
    alignas(DialogBaseInstance<T>) unsigned char storage[sizeof(DialogBaseInstance<T>)];
    type->CopyConstructObject(storage, &source);
    auto* copy = reinterpret_cast<DialogBaseInstance<T>*>(storage);
    EXPECT_EQ(copy->GetElement().Get(), element.Get());
    EXPECT_EQ(copy->GetInstanceName(), String("kept"));
    EXPECT_EQ(copy->GetDialogInstanceID(), 7);
    EXPECT_EQ(copy->GetPriority(), -978);
    // An object built in raw storage is not destroyed by leaving the scope, so its destructor is
    // called by hand. Without that, the element reference it holds would never be released.
    copy->~DialogBaseInstance<T>();
}

TEST_F(DialogRunTest, TheInstanceKindsAreDescribed) {
    ExpectDescribedInstance("DialogBaseInstance<DialogDialog>", mDialog);
    ExpectDescribedInstance("DialogBaseInstance<DialogBranch>", Branch("START"));
    ExpectDescribedInstance("DialogBaseInstance<DialogItem>", Item("wave", {}));
}

TEST_F(DialogRunTest, TheStartBranchPlaysItsEnterItemThenOffersItsChoicesAgainAfterEach) {
    Ptr<DialogBranch> start = Branch("Start");
    Ptr<DialogItem> enter = Add(start, Role::eRoleEnter, "hello");
    Add(start, Role::eRoleNormal, "C1");
    Add(start, Role::eRoleNormal, "C2");
    std::unique_ptr<DialogDialogInstance> run = Run();
    ASSERT_EQ(TopName(*run), "Start");
    DialogBranchInstance* top = run->GetTop();
    // Priorities rise with depth. The first branch runs at -978, its items ten higher at -968, and
    // a branch stacked on it at -958.
    EXPECT_EQ(top->GetPriority(), -978);
    ASSERT_NE(top->GetCurrentItem(), nullptr);
    EXPECT_EQ(top->GetCurrentItem()->GetElement().Get(), enter.Get());
    EXPECT_EQ(top->GetCurrentItem()->GetPriority(), -968);
    // Nothing is offered while the enter item is still playing.
    EXPECT_TRUE(Choices(*run).empty());
    run->Update();
    EXPECT_EQ(Choices(*run), std::vector<std::string>({"C1", "C2"}));
    // The host hears once that dialog 5 waits for a choice.
    EXPECT_EQ(mHost.mEvents, std::vector<std::string>({"choices 5"}));
    top->SelectChoice(0);
    ASSERT_NE(top->GetCurrentItem(), nullptr);
    EXPECT_EQ(top->GetCurrentItem()->GetElement()->mName, String("C1"));
    // The chosen item starts inside SelectChoice, without waiting for the next update.
    EXPECT_EQ(top->GetPhase(), DialogBranchInstance::ePhaseChosen);
    run->Update();
    EXPECT_EQ(Choices(*run), std::vector<std::string>({"C1", "C2"}));  // the enter item does not play again
    EXPECT_FALSE(run->IsFinished());
    // A start name of another case finds its branch too.
    EXPECT_EQ(TopName(*Run("START")), "Start");
    EXPECT_EQ(TopName(*Run("sTaRt")), "Start");
    // An unknown start name does not fall back to the start branch. The run has nothing to play
    // and is finished at once.
    EXPECT_TRUE(Run("nowhere")->IsFinished());
}

TEST_F(DialogRunTest, AJumpStacksTheTargetAndTheBranchLeftOffersItsChoicesWhenItEnds) {
    Ptr<DialogBranch> start = Branch("START");
    // Written in lower case while the branch is named Pier, so the jump has to find its target
    // regardless of case.
    Add(start, Role::eRoleNormal, "go")->mBranchLink = "pier";
    Ptr<DialogBranch> pier = Branch("Pier");
    // Trigger 1 ends the branch but not the run, which is what brings START back on top.
    Add(pier, Role::eRoleNormal, "leave")->mExitTrigger = 1;
    std::unique_ptr<DialogDialogInstance> run = Run();
    run->GetTop()->SelectChoice(0);
    run->Update();
    // START stays on the stack below Pier, keeping its place for the return.
    ASSERT_EQ(run->GetStackSize(), 2);
    EXPECT_EQ(TopName(*run), "Pier");
    EXPECT_EQ(run->GetTop()->GetPriority(), -958);
    EXPECT_EQ(Choices(*run), std::vector<std::string>({"leave"}));
    run->GetTop()->SelectChoice(0);
    run->Update();
    ASSERT_EQ(run->GetStackSize(), 1);
    EXPECT_EQ(TopName(*run), "START");
    // The choices are back after the same update that ended Pier. No further step is needed.
    EXPECT_EQ(Choices(*run), std::vector<std::string>({"go"}));
    EXPECT_FALSE(run->IsFinished());
}

TEST_F(DialogRunTest, ExitTriggersPlayTheExitItemWhoseResultDecides) {
    struct Case {
        const char* name;
        int32_t trigger;
        bool exitItem;
        int32_t exitItemTrigger;
        bool runEnds;
    };
    const Case cases[] = {
        {"trigger 2 without exit item ends the run", 2, false, 0, true},
        {"trigger 1 without exit item ends the branch", 1, false, 0, true},
        {"trigger 2 with an exit item giving nothing", 2, true, 0, true},
        {"the exit item's own 2 ends the run", 1, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's dialog, so the branches and items added from here on belong to
        // the new one.
        mResource.CreateResDialog(&mDialog);  // a dialog of its own for each case
        Ptr<DialogBranch> start = Branch("START");
        Add(start, Role::eRoleNormal, "other");
        Ptr<DialogBranch> below = Branch("Below");
        // Starting in Below and jumping to START puts a branch underneath, which makes ending the
        // branch and ending the run two different outcomes.
        Add(below, Role::eRoleNormal, "to start")->mBranchLink = "START";
        Add(start, Role::eRoleNormal, "bye")->mExitTrigger = c.trigger;
        Ptr<DialogItem> farewell;
        if (c.exitItem) {
            farewell = Add(start, Role::eRoleExit, "farewell");
            farewell->mExitTrigger = c.exitItemTrigger;
        }
        std::unique_ptr<DialogDialogInstance> run = Run("Below");
        run->GetTop()->SelectChoice(0);
        run->Update();  // Below jumps to START, which stacks on it
        ASSERT_EQ(run->GetStackSize(), 2);
        // The items of START were added as "other" and "bye", so index 1 picks the one with the
        // trigger.
        run->GetTop()->SelectChoice(1);
        run->Update();
        if (c.exitItem) {
            ASSERT_NE(run->GetTop()->GetCurrentItem(), nullptr);
            // The trigger does not take effect straight away when there is an exit item. The
            // branch stays on top and plays it, which costs one more update.
            EXPECT_EQ(run->GetTop()->GetCurrentItem()->GetElement().Get(), farewell.Get());
            run->Update();
        }
        const bool ended = run->IsFinished();
        // Exit action 1 or 0 pops START and Below offers its choice again; 2 ends everything.
        EXPECT_EQ(ended || run->GetStackSize() == 1, c.runEnds);
        if (!ended) {
            EXPECT_EQ(TopName(*run), "Below");
        }
    }
}

TEST_F(DialogRunTest, FallbackItemsStandInWhenNothingRegularIsAvailable) {
    Ptr<DialogBranch> start = Branch("START");
    // Visible at first in spite of its name. It is hidden further down, between the two runs.
    Ptr<DialogItem> hidden = Add(start, Role::eRoleNormal, "hidden");
    Add(start, Role::eRoleNormal, "fallback")->mbFallbackModeOn = true;
    Ptr<DialogItem> fallbackEnter = Add(start, Role::eRoleEnter, "fallback enter");
    fallbackEnter->mbFallbackModeOn = true;
    {
        std::unique_ptr<DialogDialogInstance> run = Run();
        // No regular enter item: the fallback enter item plays, then the regular choice.
        ASSERT_NE(run->GetTop()->GetCurrentItem(), nullptr);
        EXPECT_EQ(run->GetTop()->GetCurrentItem()->GetElement().Get(), fallbackEnter.Get());
        run->Update();
        // A fallback item is not offered beside a regular one, so one choice is expected, not two.
        EXPECT_EQ(Choices(*run), std::vector<std::string>({"hidden"}));
    }
    // The temporary instance is gone after this line, but the flag stays in the item's runtime
    // state, since false is not the default. The next run reads it from there.
    DialogItemInstance(hidden, String(), 5, 0).SetVisible(false);
    std::unique_ptr<DialogDialogInstance> run = Run();
    // The fallback enter item plays again in this run and takes the first update.
    run->Update();
    EXPECT_EQ(Choices(*run), std::vector<std::string>({"fallback"}));
}

TEST_F(DialogRunTest, TheEnterItemSwitchPlaysTheFirstEnterItemEvenWhenUnavailable) {
    Ptr<DialogBranch> start = Branch("START");
    Ptr<DialogItem> first = Add(start, Role::eRoleEnter, "first");
    Ptr<DialogItem> second = Add(start, Role::eRoleEnter, "second");
    Add(start, Role::eRoleNormal, "C1");
    // Hides the first enter item for both rounds, again through the state it leaves behind.
    DialogItemInstance(first, String(), 5, 0).SetVisible(false);
    for (const bool always : {false, true}) {
        SCOPED_TRACE(always);
        mHost.mFlags = always ? DialogPlayHost::eEnterItemAlways : 0;
        std::unique_ptr<DialogDialogInstance> run = Run();
        ASSERT_NE(run->GetTop()->GetCurrentItem(), nullptr);
        // Without the switch the hidden item is passed over and the second plays. With it, the
        // first in the list plays whether it is available or not.
        EXPECT_EQ(run->GetTop()->GetCurrentItem()->GetElement().Get(), always ? first.Get() : second.Get());
    }
}

TEST_F(DialogRunTest, AJumpNamedWhileAnItemPlaysReplacesItsLink) {
    Ptr<DialogBranch> start = Branch("START");
    Add(start, Role::eRoleNormal, "go")->mBranchLink = "Pier";
    Add(Branch("Pier"), Role::eRoleNormal, "pier item");
    Add(Branch("Beach"), Role::eRoleNormal, "beach item");
    std::unique_ptr<DialogDialogInstance> run = Run();
    run->GetTop()->SelectChoice(0);
    // Set after the choice has started, so two targets are known at the update: the item's link to
    // Pier and this one. The later request wins, and its case does not matter.
    run->GetTop()->SetPendingBranch(String("beach"));
    run->Update();
    EXPECT_EQ(TopName(*run), "Beach");
    // A jump to a branch that does not exist ends the branch that asked.
    run->GetTop()->SetPendingBranch(String("nowhere"));
    run->Update();
    // Beach was stacked on START, so when it ends START is on top again and the run goes on.
    EXPECT_EQ(TopName(*run), "START");
}

TEST_F(DialogRunTest, ABranchSharingTheDialogsBackgroundChoreAddsItsOwnUseOnlyUnderVersion2) {
    // The running dialog is handed the chore's resource name, never its Symbol's number.
    Handle<Chore> chore(HandleObjectCache::Get()->SetCachedObject(
        ResourceAddress(SymbolTable::Named("harbour_bg.chore")), new Chore(), GetTypeDescription<Chore>()));
    const std::string name = "harbour_bg.chore";
    mDialog->mhBackgroundChore = chore;
    Ptr<DialogBranch> start = Branch("START");
    // Dialog and branch share one chore. How often it is pushed then depends on the version flag.
    start->mhBackgroundChore = chore;
    Ptr<DialogItem> bye = Add(start, Role::eRoleNormal, "bye");
    // Trigger 2 ends the run in a single update, so the pops of every level are in the events when
    // they are compared.
    bye->mExitTrigger = 2;
    struct Case {
        bool version2;
        std::vector<std::string> events;
    };
    // In the first case the dialog's push at -998 serves the branch as well. In the second the
    // branch adds its own at its priority of -978, and two pushes are matched by two pops.
    const Case cases[] = {
        {false, {"push " + name + " -998", "choices 5", "pop " + name}},
        {true, {"push " + name + " -998", "push " + name + " -978", "choices 5", "pop " + name, "pop " + name}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version2);
        // The host lives as long as the fixture, so events of the previous case would otherwise be
        // compared again.
        mHost.mEvents.clear();
        mHost.mPlaying.clear();
        mHost.mFlags = c.version2 ? DialogPlayHost::eBackgroundChoreVersion2 : 0;
        std::unique_ptr<DialogDialogInstance> run = Run();
        run->GetTop()->SelectChoice(0);
        run->Update();
        EXPECT_TRUE(run->IsFinished());
        EXPECT_EQ(mHost.mEvents, c.events);
        // Nothing may be left playing, which holds only if every push was matched by a pop.
        EXPECT_TRUE(mHost.mPlaying.empty());
    }
    // An item's own background chore is handed over and taken back by its name too.
    bye->mhBackgroundChore = Handle<Chore>(HandleObjectCache::Get()->SetCachedObject(
        ResourceAddress(SymbolTable::Named("bye_bg.chore")), new Chore(), GetTypeDescription<Chore>()));
    mHost.mEvents.clear();
    mHost.mFlags = 0;
    std::unique_ptr<DialogDialogInstance> run = Run();
    run->GetTop()->SelectChoice(0);
    run->Update();
    // Looks for the full text of an event, priority included, and ignores the events of the
    // dialog's chore around it.
    const auto has = [&](const std::string& event) {
        return std::find(mHost.mEvents.begin(), mHost.mEvents.end(), event) != mHost.mEvents.end();
    };
    // The item's chore runs at the item's own priority, above those of the dialog and the branch.
    EXPECT_TRUE(has("push bye_bg.chore -968"));
    EXPECT_TRUE(has("pop bye_bg.chore"));
    EXPECT_TRUE(mHost.mPlaying.empty());
}

TEST_F(DialogRunTest, ScriptsFromTheDataRunAsTextOnlyInTheirOrder) {
    // Paired with the Shutdown at the end of the test, after the trace has been read.
    ScriptManager::Initialize(false, false);
    Ptr<DialogBranch> start = Branch("START");
    // Trace does not exist before the first script runs, so this one starts from an empty text.
    // The others simply append and would fail if they ran before it.
    start->mEnterScript = "Trace = (Trace or '') .. 'branch in,'";
    start->mExitScript = "Trace = Trace .. 'branch out,'";
    Ptr<DialogItem> bye = Add(start, Role::eRoleNormal, "bye");
    bye->mEnterScript = "Trace = Trace .. 'item in,'";
    bye->mExitScript = "Trace = Trace .. 'item out,'";
    bye->mExitTrigger = 2;
    // A precompiled chunk is refused, never run.
    Ptr<DialogItem> chunk = Add(start, Role::eRoleNormal, "chunk");
    // The length is given because the text contains zero bytes. Without it, the string would end
    // at the first of them, after five characters.
    chunk->mEnterScript = String("\x1bLua\x52\x00\x01\x04\x08\x04\x08\x00", 12);
    std::unique_ptr<DialogDialogInstance> run = Run();
    // The refused item is chosen first. The run must carry on after it and offer its choices
    // again, or the next selection would have nothing to pick.
    run->GetTop()->SelectChoice(1);
    run->Update();
    run->GetTop()->SelectChoice(0);
    run->Update();
    EXPECT_TRUE(run->IsFinished());
    const DCArray<String> trace = ScriptManager::RunString(String("return Trace"));
    ASSERT_EQ(trace.GetSize(), 1);
    // The branch scripts appear once each around the item's, although choices were offered twice,
    // and the refused chunk adds nothing.
    EXPECT_EQ(trace[0], String("branch in,item in,item out,branch out,"));
    ScriptManager::Shutdown();
}

}  // namespace dialog_run_test
