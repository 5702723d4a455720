// The classic dialog manager: ids, requests started at the next frame, one active dialog with
// solo items beside it, requests replaced or stopped before they start (their waiters
// resumed), end callbacks while the instance is still found, the dialog UI's begin and end,
// background chores shared and stacked by priority, the choice queries, kept state tidied, the
// repeated-exchange line, the idle manager under the graph dialog system, a branch set from
// outside, repeated or refused starts that print nothing, classic lines hidden while their
// dialog plays an item that is not spoken, and a loaded resource reported by its name (and
// loaded objects of other kinds named as the cache knows them).
#include "dialog/play/DialogPlayTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "acting/styleidles/Style.h"
#include "animation/chores/Chore.h"
#include "core/callbacks/FunctionImpl.h"
#include "dialog/manager/DialogInstance.h"
#include "dialog/manager/DialogManager.h"
#include "dialog/play/DialogBranchInstance.h"
#include "dialog/play/DialogDialogInstance.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "dialog/dlg/Dlg.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/world/SaveLoadManager.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"
#include "voice/phonemes/PhonemeTable.h"

namespace dialog_manager_test {

using namespace dialogplaytest;
using Role = DialogBranch::ItemRole;

std::vector<std::string> sEvents;

void RecordBegin(int32_t id) { sEvents.push_back("begin " + std::to_string(id)); }
void RecordEnd(int32_t id) { sEvents.push_back("end " + std::to_string(id)); }
void RecordChoices(int32_t id) { sEvents.push_back("choices " + std::to_string(id)); }
void RecordWaiter(int32_t id) { sEvents.push_back("resumed " + std::to_string(id)); }

class DialogManagerTest : public DialogPlayTest {
protected:
    void SetUp() override {
        DialogPlayTest::SetUp();
        sEvents.clear();
        mpManager = std::make_unique<DialogManager>();
        mpRes = new DialogResource();
        mpRes->mName = "harbour.dlg";
        const Symbol name("harbour.dlg");
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(mpRes, GetTypeDescription<DialogResource>(), true,
                                                                &name);
        mhRes.SetObject(name);
        DialogUI::Get().SetHookCallback(DialogUI::eDlgBegin, new FunctionImpl<void (*)(int32_t)>(&RecordBegin));
        DialogUI::Get().SetHookCallback(DialogUI::eDlgEnd, new FunctionImpl<void (*)(int32_t)>(&RecordEnd));
        DialogUI::Get().SetHookCallback(DialogUI::eNewChoice, new FunctionImpl<void (*)(int32_t)>(&RecordChoices));
    }
    void TearDown() override {
        mpManager.reset();
        for (int hook = 0; hook < DialogUI::eHookCount; ++hook)
            DialogUI::Get().GetHookCallbacks(static_cast<DialogUI::Hook>(hook)).Clear();
        mhRes = Handle<DialogResource>();
        DialogPlayTest::TearDown();
    }
    // A dialog of the cached resource with a "START" branch offering the named items.
    Ptr<DialogDialog> AddDialog(const char* name, std::initializer_list<const char*> choices) {
        Ptr<DialogDialog> dialog;
        mpRes->mDialogs.AddElement(mpRes->CreateResDialog(&dialog));
        dialog->mName = name;
        dialog->mUID = ++mNextUID;
        Ptr<DialogBranch> branch = dialog->GetStartBranch();  // a new dialog has it
        branch->mUID = ++mNextUID;
        for (const char* choice : choices)
            branch->GetItemList(Role::eRoleNormal)->AddElement(NewItem(choice));
        return dialog;
    }
    int NewItem(const char* name) {
        Ptr<DialogItem> item;
        const int id = mpRes->CreateResItem(&item, String(name));
        item->mUID = ++mNextUID;
        return id;
    }
    Ptr<DialogItem> AddSoloItem(const char* name) {
        const int id = NewItem(name);
        mpRes->mSoloItems.AddElement(id);
        return mpRes->GetResItem(id);
    }
    int32_t Run(const char* name) { return mpManager->Run(mhRes, String(name), String()); }
    static void AddWaiter(DialogInstance* instance) {
        ASSERT_NE(instance, nullptr);
        instance->GetEndCallbacks().AddCallback(new FunctionImpl<void (*)(int32_t)>(&RecordWaiter));
    }
    Chore* AddChore(const char* name, int32_t flags) {
        auto* chore = new Chore();
        chore->mFlags = Flags(flags);
        const Symbol symbol(name);
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(chore, GetTypeDescription<Chore>(), true, &symbol);
        return chore;
    }

    // A folder location under the root, holding `object` stored as the file `file`.
    template <class T>
    static void StoreInFolder(const TempFolder& folder, const char* location, const char* file, T& object) {
        Ptr<ResourceConcreteLocation> folderLocation = AddFolder(folder, location);
        ASSERT_TRUE(folderLocation);
        Store(folderLocation, file, object);
    }
    static Ptr<ResourceConcreteLocation> AddFolder(const TempFolder& folder, const char* location) {
        Ptr<ResourceConcreteLocation> folderLocation = ResourceConcreteLocation_Directory::Create(
            Symbol(location), String((folder.GetPath() + "/").c_str()), false);
        if (folderLocation)
            ResourceFinder::GetRootLocation()->AddChild(Symbol(location), 0, folderLocation.Get());
        return folderLocation;
    }
    template <class T>
    static void Store(const Ptr<ResourceConcreteLocation>& folderLocation, const char* file, T& object) {
        Ptr<DataStream> stream = folderLocation->Create(String(file), ResourceConcreteLocation::eStreamMode_Write);
        MetaStream meta;
        ASSERT_TRUE(stream && meta.OpenOnStream(stream, eMetaStream_Write, MetaStreamOpenParams()));
        ASSERT_EQ(Meta_SerializeFull(&meta, &object, GetTypeDescription<T>()), eMetaOp_Succeed);
        ASSERT_NE(meta.Close(), 0u);
        stream = nullptr;
        static_cast<ResourceConcreteLocation_Directory*>(folderLocation.Get())->Rescan();
    }

    std::unique_ptr<DialogManager> mpManager;
    DialogResource* mpRes = nullptr;
    Handle<DialogResource> mhRes;
};

DialogManager* spManager = nullptr;
bool sbFoundWhileEnding = false;
void CheckFoundWhileEnding(int32_t id) { sbFoundWhileEnding = spManager->GetDialogInstance(id) != nullptr; }

TEST_F(DialogManagerTest, IdsStartAtOneSkipRunningOnesAndWrapAfterTheLargest) {
    AddSoloItem("wave");
    EXPECT_EQ(Run("wave"), 1);
    EXPECT_EQ(Run("wave"), 2);
    mpManager->Update();
    ASSERT_EQ(mpManager->CountSoloItemInstances(), 2);
    mpManager->SetNextID(DialogManager::kMaxID);
    EXPECT_EQ(Run("wave"), DialogManager::kMaxID);
    EXPECT_EQ(Run("wave"), 3);  // 1 and 2 still run
    EXPECT_EQ(Run("wave"), 4);
}

TEST_F(DialogManagerTest, ARequestStartsAtTheNextFrameAndANewDialogEndsTheActiveOneAtOnce) {
    AddDialog("Quay", {"C1"});
    AddDialog("Pier", {"C2"});
    const int32_t first = Run("Quay");
    EXPECT_NE(mpManager->GetDialogInstance(first), nullptr);
    EXPECT_TRUE(mpManager->IsAnyRunning());
    EXPECT_EQ(mpManager->GetActiveID(), -1);
    AddWaiter(mpManager->GetDialogInstance(first));
    // A second request in the same frame ends the first one: its waiter resumes, nothing leaks.
    const int32_t second = Run("Pier");
    EXPECT_EQ(sEvents, std::vector<std::string>({"resumed 1"}));
    EXPECT_EQ(mpManager->GetDialogInstance(first), nullptr);
    sEvents.clear();
    mpManager->Update();
    EXPECT_EQ(mpManager->GetActiveID(), second);
    EXPECT_EQ(sEvents, std::vector<std::string>({"begin 2", "choices 2"}));
    ASSERT_NE(mpManager->GetActiveInstance(), nullptr);
    EXPECT_EQ(mpManager->GetActiveInstance()->GetChoiceName(0), String("C2"));
    // A dialog asked for while one is active ends that one now; it is removed at the next
    // update, before the new one begins.
    AddWaiter(mpManager->GetDialogInstance(second));
    sEvents.clear();
    const int32_t third = Run("Quay");
    EXPECT_EQ(sEvents, std::vector<std::string>({"resumed 2"}));
    ASSERT_NE(mpManager->GetDialogInstance(second), nullptr);
    EXPECT_TRUE(mpManager->GetDialogInstance(second)->IsFinished());
    sEvents.clear();
    mpManager->Update();
    EXPECT_EQ(sEvents, std::vector<std::string>({"end 2", "begin 3", "choices 3"}));
    EXPECT_EQ(mpManager->GetActiveID(), third);
    EXPECT_EQ(mpManager->GetDialogInstance(second), nullptr);
}

TEST_F(DialogManagerTest, SoloItemsPlayBesideTheDialogAndNamesMustBeOneOrTheOther) {
    AddDialog("Quay", {"C1"});
    AddSoloItem("wave");
    AddDialog("both", {});
    AddSoloItem("both");
    struct Case {
        const char* name;
        bool accepted;
    };
    for (const Case& c : {Case{"Quay", true}, Case{"wave", true}, Case{"both", false}, Case{"nothing", false}}) {
        DialogManager manager;
        EXPECT_EQ(manager.Run(mhRes, String(c.name), String()) > 0, c.accepted) << c.name;
    }
    SetDialogPlayHost(mpManager.get());
    EXPECT_EQ(mpManager->Run(Handle<DialogResource>(), String("Quay"), String()), -1);
    const int32_t dialog = Run("Quay");
    mpManager->Update();
    const int32_t solo = Run("wave");
    EXPECT_TRUE(mpManager->IsPendingSoloItem(solo));
    mpManager->Update();
    EXPECT_EQ(mpManager->GetActiveID(), dialog);
    EXPECT_EQ(mpManager->CountSoloItemInstances(), 1);
    DArray<int> ids;
    mpManager->CollectSoloItemInstanceIDs(ids);
    ASSERT_EQ(ids.GetSize(), 1);
    EXPECT_EQ(ids[0], solo);
    EXPECT_EQ(mpManager->GetSpeakingInstanceID(), dialog);
    EXPECT_FALSE(mpManager->GetDialogInstance(dialog)->IsFinished());
    mpManager->Stop(dialog);
    mpManager->Update();  // the dialog goes; the solo item (no exchanges) finished too
    EXPECT_EQ(mpManager->GetActiveID(), -1);
    EXPECT_EQ(sEvents, std::vector<std::string>({"begin 1", "choices 1", "begin 2", "end 1", "end 2"}));
    EXPECT_FALSE(mpManager->IsAnyRunning());
}

TEST_F(DialogManagerTest, StopsOfUnstartedRequestsAndClearAllResumeWaitersWithoutNotifying) {
    AddDialog("Quay", {"C1"});
    AddSoloItem("wave");
    const int32_t dialog = Run("Quay");
    const int32_t solo = Run("wave");
    AddWaiter(mpManager->GetDialogInstance(dialog));
    AddWaiter(mpManager->GetDialogInstance(solo));
    EXPECT_TRUE(mpManager->Stop(dialog));
    EXPECT_TRUE(mpManager->Stop(solo));
    EXPECT_FALSE(mpManager->Stop(solo));
    EXPECT_FALSE(mpManager->Stop(99));
    EXPECT_EQ(mpManager->GetDialogInstance(dialog), nullptr);
    EXPECT_EQ(mpManager->GetDialogInstance(solo), nullptr);
    EXPECT_FALSE(mpManager->IsAnyRunning());
    mpManager->Update();
    EXPECT_EQ(sEvents, std::vector<std::string>({"resumed 1", "resumed 2"}));
    // ClearAll during a running dialog: waiters resume, no dialog-end.
    const int32_t running = Run("Quay");
    mpManager->Update();
    AddWaiter(mpManager->GetDialogInstance(running));
    AddWaiter(mpManager->GetDialogInstance(Run("wave")));
    sEvents.clear();
    mpManager->ClearAll();
    EXPECT_EQ(sEvents, std::vector<std::string>({"resumed 3", "resumed 4"}));
    EXPECT_FALSE(mpManager->IsAnyRunning());
    EXPECT_EQ(mpManager->GetActiveID(), -1);
}

// Continuing the dialog that plays, or starting a dialog where a solo item plays, changes
// nothing and prints nothing.
TEST_F(DialogManagerTest, ARepeatedOrRefusedStartChangesNothingAndPrintsNothing) {
    AddDialog("Quay", {"C1"});
    AddSoloItem("wave");
    const int32_t id = Run("Quay");
    mpManager->Update();
    sEvents.clear();
    ConsoleCapture console;
    EXPECT_TRUE(mpManager->Continue(id, String("QUAY"), String()));
    mpManager->Update();
    EXPECT_TRUE(sEvents.empty());
    EXPECT_EQ(mpManager->GetActiveID(), id);
    DialogInstance solo(mhRes);
    solo.SetInstanceID(40);
    solo.PlaySoloItem(String("wave"));
    ASSERT_NE(solo.GetSoloItemInstance(), nullptr);
    solo.StartDialog(String("Quay"), String());
    EXPECT_EQ(solo.CountDialogInstances(), 0);
    EXPECT_EQ(console.GetLineCount(), 0u) << console.GetLines()[0].mText;
}

// Style idles started while a solo item plays beside the active dialog belong to the dialog,
// also while the solo item's chore is being made.
TEST_F(DialogManagerTest, TheActiveDialogSpeaksBesideASoloItem) {
    AddDialog("Quay", {"C1"});
    AddSoloItem("wave");
    const int32_t dialog = Run("Quay");
    mpManager->Update();
    const int32_t solo = Run("wave");
    mpManager->Update();
    ASSERT_EQ(mpManager->CountSoloItemInstances(), 1);
    EXPECT_EQ(Style::CurrentDialogID(), dialog);
    mpManager->SetChoreOwnerID(solo);
    EXPECT_EQ(Style::CurrentDialogID(), dialog);
    mpManager->SetChoreOwnerID(-1);
}

TEST_F(DialogManagerTest, EndCallbacksRunWhileTheInstanceIsFoundAndASilentItemEndsWithoutDialogEnd) {
    AddDialog("Quay", {"C1"});
    spManager = mpManager.get();
    sbFoundWhileEnding = false;
    const int32_t id = Run("Quay");
    mpManager->Update();
    mpManager->GetDialogInstance(id)->GetEndCallbacks().AddCallback(
        new FunctionImpl<void (*)(int32_t)>(&CheckFoundWhileEnding));
    mpManager->GetDialogInstance(id)->SetItemSpoken(false);
    sEvents.clear();
    mpManager->Stop(id);
    EXPECT_TRUE(sbFoundWhileEnding);
    mpManager->Update();
    EXPECT_TRUE(sEvents.empty());
    EXPECT_EQ(mpManager->GetDialogInstance(id), nullptr);
    spManager = nullptr;
}

TEST_F(DialogManagerTest, BackgroundChoresAreSharedAndFollowThePriorityOfTheLastRequester) {
    AddDialog("Quay", {"C1"});
    struct Case {
        int32_t choreFlags;
        bool fadesOut;
        bool loopFlag;
    };
    const Case cases[] = {{0, false, false}, {eChoreBackgroundFade, true, false}, {eChoreBackgroundLoop, false, true},
                          {eChoreBackgroundFade | eChoreBackgroundLoop, true, true}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "bg" + std::to_string(n++) + ".chore";
        AddChore(name.c_str(), c.choreFlags);
        const int32_t id = Run("Quay");
        mpManager->Update();
        DialogInstance* instance = mpManager->GetDialogInstance(id);
        ASSERT_NE(instance, nullptr);
        const String chore(name.c_str());
        instance->PushBackgroundChore(chore, 10);
        Ptr<PlaybackController> controller(instance->GetBackgroundChoreController(Symbol(chore)));
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller->mFlags.Test(DialogInstance::kBGChoreLoopControllerFlag), c.loopFlag) << name;
        EXPECT_EQ(controller->mFlags.Test(ePlaybackFadingIn), c.fadesOut) << name;
        Frame(0.5f);  // the start
        Frame(0.5f);  // past the fade-in
        instance->PushBackgroundChore(chore, 20);
        EXPECT_EQ(instance->GetBackgroundChoreController(Symbol(chore)), controller.Get());
        EXPECT_EQ(controller->GetPriority(), 20);
        instance->PopBackgroundChore(chore);
        EXPECT_EQ(controller->GetPriority(), 10);
        EXPECT_TRUE(controller->IsActive() || controller->mFlags.Test(ePlaybackPendingStart));
        instance->PopBackgroundChore(chore);
        EXPECT_FALSE(instance->HasBackgroundChore(Symbol(chore)));
        EXPECT_EQ(controller->mFlags.Test(ePlaybackFadingOut), c.fadesOut) << name;
        if (!c.fadesOut) {
            EXPECT_TRUE(controller->IsStopped()) << name;
        }
        // A chore pushed twice is stopped completely when its instance goes.
        instance->PushBackgroundChore(chore, 10);
        instance->PushBackgroundChore(chore, 20);
        Ptr<PlaybackController> held(instance->GetBackgroundChoreController(Symbol(chore)));
        mpManager->ClearAll();
        EXPECT_TRUE(held->IsStopped() || held->mFlags.Test(ePlaybackFadingOut)) << name;
        // Fades still under way end here: their chores go with the object cache.
        controller->Finish();
        held->Finish();
        controller = nullptr;
        held = nullptr;
        PlaybackController::ProcessPendingAll();
    }
}

// A dialog file keeps its background chore as the chore's name Symbol only: the running dialog
// loads the chore resource by its name from where it lies, and plays it while the dialog runs.
TEST_F(DialogManagerTest, ADialogsStoredBackgroundChoreLoadsByNameAndPlays) {
    TempFolder folder("dialog-bg-chore");
    Chore stored;
    stored.mFlags = Flags(eChoreBackgroundLoop);
    StoreInFolder(folder, "<DialogBgChore>/", "harbour_bg.chore", stored);
    const Symbol name("harbour_bg.chore");
    AddDialog("Quay", {"C1"})->mhBackgroundChore.SetObject(name);

    ConsoleCapture console;
    const int32_t id = Run("Quay");
    mpManager->Update();
    DialogInstance* instance = mpManager->GetDialogInstance(id);
    ASSERT_NE(instance, nullptr);
    Ptr<PlaybackController> controller(instance->GetBackgroundChoreController(name));
    ASSERT_TRUE(controller);
    // The loop flag comes from the loaded chore: a chore that did not load leaves it clear.
    EXPECT_TRUE(controller->mFlags.Test(DialogInstance::kBGChoreLoopControllerFlag));
    EXPECT_TRUE(controller->IsActive() || controller->mFlags.Test(ePlaybackPendingStart));
    EXPECT_FALSE(console.Contains("Failed to load"));
    mpManager->ClearAll();  // the dialog's end stops its background chore
    EXPECT_TRUE(controller->IsStopped());
    controller = nullptr;
    PlaybackController::ProcessPendingAll();
}

TEST_F(DialogManagerTest, ChoiceQueriesAnswerThroughTheActiveBranchWithMarkupTakenOut) {
    Record(7, "[b]Ask[/b] about {mood}the boat");
    Record(8, "Is that your boat?");
    AddDialog("Quay", {});
    Ptr<DialogBranch> start = mpRes->GetResBranch(mpRes->FindDialog(String("Quay"))->mBranches[0]);
    Ptr<DialogItem> ask;
    start->GetItemList(Role::eRoleNormal)->AddElement(mpRes->CreateResItem(&ask, String("ask")));
    ask->mUID = ++mNextUID;
    Ptr<DialogExchange> exchange;
    ask->mExchanges.AddElement(mpRes->CreateResExchange(&exchange));
    exchange->mUID = ++mNextUID;
    exchange->AddNewLine()->mLangResProxy.mLangID = 8;
    exchange->mDispTextProxy.mLangID = 7;
    const int32_t id = Run("Quay");
    DialogInstance* instance = mpManager->GetDialogInstance(id);
    EXPECT_EQ(instance->GetNumChoices(), 0);  // not started yet
    EXPECT_EQ(instance->GetChoiceDispText(0), String());
    mpManager->Update();
    ASSERT_EQ(instance->GetNumChoices(), 1);
    EXPECT_EQ(instance->GetChoiceName(0), String("ask"));
    EXPECT_EQ(instance->GetChoiceDispText(0), String("Ask about the boat"));
    EXPECT_EQ(instance->GetChoiceFirstLine(0), String("Is that your boat?"));
    EXPECT_EQ(instance->GetCurrentItemInstance(), nullptr);
    instance->SelectChoice(0);
    EXPECT_NE(instance->GetCurrentItemInstance(), nullptr);
}

TEST_F(DialogManagerTest, KeptStateSetsWithoutOwnKeysAreTidiedAtTheNextUpdate) {
    Handle<PropertySet> runtime = mpManager->GetRuntimeState();
    ASSERT_NE(runtime.GetObject(), nullptr);
    runtime->CreateKeyValue(Symbol("101"), GetTypeDescription<PropertySet>());
    auto* kept = static_cast<PropertySet*>(runtime->CreateKeyValue(Symbol("102"), GetTypeDescription<PropertySet>()));
    kept->SetKeyValue(Symbol("count"), 3);
    mpManager->KeepStateKey(String("101"));
    mpManager->KeepStateKey(String("102"));
    mpManager->Update();
    EXPECT_EQ(runtime->GetEmbeddedPropertySet(Symbol("101"), false), nullptr);
    EXPECT_NE(runtime->GetEmbeddedPropertySet(Symbol("102"), false), nullptr);
    mpManager->ClearRuntimeState();
    EXPECT_EQ(runtime->GetNumKeys(false), 0);
}

TEST_F(DialogManagerTest, TheRepeatedExchangeLineAndTheIdleManagerUnderTheGraphSystem) {
    EXPECT_EQ(mpManager->ExchangeRepeatedLine(42), String());
    mpManager->SetExchangeRepeatedCallback(String("OnRepeat"));
    EXPECT_EQ(mpManager->ExchangeRepeatedLine(42), String("OnRepeat(42)"));
    EXPECT_EQ(mpManager->ExchangeRepeatedLine(4000000000u), String("OnRepeat(4000000000)"));
    mpManager->SetBehaviorFlag(DialogPlayHost::eEnterItemAlways);
    mpManager->SetBehaviorFlag(DialogPlayHost::eDispTextForEmptyExchanges);
    EXPECT_EQ(GetDialogPlayHost().GetBehaviorFlags(), 9);
    AddDialog("Quay", {"C1"});
    SetDialogSystem20Enabled(true);
    Run("Quay");
    mpManager->Update();
    EXPECT_EQ(mpManager->GetActiveID(), -1);
    EXPECT_TRUE(sEvents.empty());
    ResetDialogSystemVersion();
    mpManager->Update();
    EXPECT_EQ(mpManager->GetActiveID(), 1);
}

TEST_F(DialogManagerTest, SetActiveBranchPutsTheNamedBranchAloneOnItsDialog) {
    Ptr<DialogDialog> quay = AddDialog("Quay", {"C1"});
    Ptr<DialogBranch> dock;
    quay->mBranches.AddElement(mpRes->CreateResBranch(&dock));
    dock->mName = "Dock";
    dock->mUID = ++mNextUID;
    dock->GetItemList(Role::eRoleNormal)->AddElement(NewItem("D1"));
    AddDialog("Pier", {"P1"});
    const int32_t id = Run("Quay");
    mpManager->Update();
    DialogInstance* instance = mpManager->GetDialogInstance(id);
    ASSERT_EQ(instance->GetChoiceName(0), String("C1"));
    struct Case {
        const char* dialog;
        const char* branch;
        bool set;
    };
    const Case cases[] = {{"Harbour", "START", false}, {"Quay", "Cliff", false}, {"quay", "dock", true}};
    for (const Case& c : cases)
        EXPECT_EQ(instance->SetActiveBranch(String(c.dialog), String(c.branch)), c.set) << c.dialog << " " << c.branch;
    // The active dialog plays the branch set at its next update.
    EXPECT_EQ(instance->GetNumChoices(), 0);
    sEvents.clear();
    mpManager->Update();
    ASSERT_EQ(instance->GetNumChoices(), 1);
    EXPECT_EQ(instance->GetChoiceName(0), String("D1"));
    EXPECT_EQ(sEvents, std::vector<std::string>({"choices 1"}));
    // A dialog never started in the instance gets its dialog instance at that branch; it plays
    // there when it is started.
    ASSERT_TRUE(instance->SetActiveBranch(String("Pier"), String("START")));
    EXPECT_EQ(instance->CountDialogInstances(), 2);
    EXPECT_EQ(instance->GetActiveDialogName(), String("Quay"));
    instance->StartDialog(String("Pier"), String());
    EXPECT_EQ(instance->GetChoiceName(0), String("P1"));
}

// A dialog continued to again keeps its branch stack and enters it anew: its top branch
// offers its choices again, and the new-choice hook tells the game.
TEST_F(DialogManagerTest, ADialogContinuedToAgainOffersItsChoicesAnew) {
    AddDialog("Quay", {"C1"});
    AddDialog("Pier", {"P1"});
    const int32_t id = Run("Quay");
    mpManager->Update();
    DialogInstance* instance = mpManager->GetDialogInstance(id);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(mpManager->Continue(id, String("Pier"), String()));
    mpManager->Update();
    ASSERT_EQ(instance->GetChoiceName(0), String("P1"));
    sEvents.clear();
    ASSERT_TRUE(mpManager->Continue(id, String("Quay"), String()));
    mpManager->Update();
    EXPECT_EQ(instance->GetActiveDialogName(), String("Quay"));
    ASSERT_EQ(instance->GetNumChoices(), 1);
    EXPECT_EQ(instance->GetChoiceName(0), String("C1"));
    EXPECT_EQ(std::count(sEvents.begin(), sEvents.end(), "choices " + std::to_string(id)), 1);
}

TEST_F(DialogManagerTest, AClassicLineHidesWhileItsDialogPlaysAnItemThatIsNotSpoken) {
    Record(9, "Psst.");
    AddSoloItem("whisper");
    const int32_t id = Run("whisper");
    DialogInstance* instance = mpManager->GetDialogInstance(id);
    ASSERT_NE(instance, nullptr);
    Handle<LanguageResource> line;
    line.SetObject(mpDatabase->mLanguageResources[9].GetResourceName());
    struct Case {
        const char* name;
        int32_t dialog;
        bool spoken;
        bool hidden;
    };
    const Case cases[] = {{"spoken item", id, true, false},
                          {"item not spoken", id, false, true},
                          {"no such dialog", id + 5, false, false},
                          {"no dialog at all", -1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance->SetItemSpoken(c.spoken);
        Ptr<PlaybackController> controller(new PlaybackController());
        if (c.dialog >= 0) {
            auto* owner = new DialogInstanceID();
            owner->mID = c.dialog;
            ASSERT_NE(controller->AddObjData<DialogInstanceID>(owner, Symbol("dialog_instance")), nullptr);
        }
        Subtitle subtitle;
        subtitle.SetLanguageResource(controller, line);
        EXPECT_EQ(subtitle.IsHidden(), c.hidden);
    }
}

// A new game (as a loaded one) resets the dialog system the game runs: under the classic system
// every classic dialog stops, through the dialog reset the program installs. Run in a fresh
// process: the dialog areas' steps stay registered for the rest of the process.
[[noreturn]] void StartANewGameDuringAClassicDialog(const Handle<DialogResource>& resource) {
    Dlg::RegisterEngineSteps();
    DialogManager& manager = DialogManager::Get();
    const int32_t running = manager.Run(resource, String("Quay"), String());
    manager.Update();
    const int32_t requested = manager.Run(resource, String("wave"), String());
    std::fprintf(stderr, "before: %s %s\n", manager.GetDialogInstance(running) != nullptr ? "running" : "none",
                 manager.GetDialogInstance(requested) != nullptr ? "requested" : "none");
    SaveLoadManager::Initialize();
    SaveLoadManager::NewGame(String("intro.lua"), DCArray<Symbol>());
    const bool reset = SaveLoadManager::Update();
    std::fprintf(stderr, "after the new game (%s): %s %s\n", reset ? "reset" : "not reset",
                 manager.GetDialogInstance(running) != nullptr ? "running" : "none",
                 manager.GetDialogInstance(requested) != nullptr ? "requested" : "none");
    std::exit(manager.IsAnyRunning() ? 1 : 0);
}

// Removing every scene ends every classic dialog (their waiters resume). Asked by a script that
// runs inside the manager's update (here the dialog-begin hook of a starting dialog), it waits
// for the end of that update: the starting dialog is still there while its hook runs.
bool sbRunningWhileRemoving = false;
void RemoveTheScenesOnBegin(int32_t id) {
    spManager->ResetForRemovedScenes();
    sbRunningWhileRemoving = spManager->GetDialogInstance(id) != nullptr;
}

TEST_F(DialogManagerTest, RemovingEveryScenesEndsTheClassicDialogsAfterTheUpdate) {
    AddDialog("Quay", {"C1"});
    AddSoloItem("wave");
    spManager = mpManager.get();
    const int32_t dialog = Run("Quay");
    mpManager->Update();
    AddWaiter(mpManager->GetDialogInstance(dialog));
    AddWaiter(mpManager->GetDialogInstance(Run("wave")));
    sEvents.clear();
    mpManager->ResetForRemovedScenes();
    EXPECT_EQ(sEvents, std::vector<std::string>({"resumed 1", "resumed 2"}));
    EXPECT_FALSE(mpManager->IsAnyRunning());

    DialogUI::Get().GetHookCallbacks(DialogUI::eDlgBegin).Clear();
    DialogUI::Get().SetHookCallback(DialogUI::eDlgBegin, new FunctionImpl<void (*)(int32_t)>(&RemoveTheScenesOnBegin));
    sbRunningWhileRemoving = false;
    const int32_t during = Run("Quay");
    mpManager->Update();
    EXPECT_TRUE(sbRunningWhileRemoving);
    EXPECT_EQ(mpManager->GetDialogInstance(during), nullptr);
    EXPECT_FALSE(mpManager->IsAnyRunning());
    spManager = nullptr;
}

TEST_F(DialogManagerTest, ANewGameStopsEveryClassicDialog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AddDialog("Quay", {"C1"});
    AddSoloItem("wave");
    EXPECT_EXIT(StartANewGameDuringAClassicDialog(mhRes), ::testing::ExitedWithCode(0),
                "before: running requested\nafter the new game \\(reset\\): none none\n");
}

// A resource loaded through its handle is known by the name it was loaded under: the refusal
// of a name it does not hold names it.
TEST_F(DialogManagerTest, AResourceLoadedThroughItsHandleIsReportedByItsName) {
    TempFolder folder("dialog-loaded-name");
    DialogResource stored;
    StoreInFolder(folder, "<DialogLoadedName>/", "reef.dlg", stored);
    Handle<DialogResource> reef;
    reef.SetObjectByName("reef.dlg");
    ConsoleCapture console;
    EXPECT_EQ(mpManager->Run(reef, String("nothing"), String()), -1);
    EXPECT_TRUE(console.Contains("\"reef.dlg\" has nothing \"nothing\""));
    ASSERT_NE(reef.GetObject(), nullptr);
    EXPECT_EQ(reef->mName, String("reef.dlg"));
}

// Objects of the kinds that keep their name, stored unnamed and loaded through their handles
// (one through the asynchronous loader), take the name the cache knows them by.
TEST_F(DialogManagerTest, ObjectsLoadedThroughTheirHandlesTakeTheNameTheCacheKnows) {
    TempFolder folder("loaded-names");
    Ptr<ResourceConcreteLocation> location = AddFolder(folder, "<LoadedNames>/");
    ASSERT_TRUE(location);
    Dlg dlg;
    Chore chore;
    WalkBoxes boxes;
    PhonemeTable table;
    Store(location, "pier.dlog", dlg);
    Store(location, "wave.chore", chore);
    Store(location, "deck.wbox", boxes);
    Store(location, "mouth.ptable", table);
    Handle<Dlg> hDlg;
    Handle<Chore> hChore;
    Handle<WalkBoxes> hBoxes;
    Handle<PhonemeTable> hTable;
    hDlg.SetObjectByName("pier.dlog");
    hChore.SetObjectByName("wave.chore");
    hBoxes.SetObjectByName("deck.wbox");
    hTable.SetObjectByName("mouth.ptable");
    HandleObjectInfo* asyncInfo = hBoxes.GetHandleObjectInfo();
    ASSERT_NE(asyncInfo, nullptr);
    ASSERT_NE(AsyncLoadManager::Get(), nullptr);
    asyncInfo->LoadAsync(0.0f);
    ASSERT_TRUE(AsyncLoadManager::Get()->WaitForLoad(Ptr<HandleObjectInfo>(asyncInfo)));
    ASSERT_TRUE(asyncInfo->IsLoaded());

    const auto known = [](const HandleBase& handle) { return handle.GetHandleObjectInfo()->GetObjectNameText(); };
    ASSERT_NE(hDlg.GetObject(), nullptr);
    EXPECT_EQ(hDlg->mName, known(hDlg));
    ASSERT_NE(hChore.GetObject(), nullptr);
    EXPECT_EQ(hChore->mName, known(hChore));
    ASSERT_NE(hBoxes.GetObject(), nullptr);
    EXPECT_EQ(hBoxes->mName, known(hBoxes));
    ASSERT_NE(hTable.GetObject(), nullptr);
    EXPECT_EQ(hTable->mName, known(hTable));
    EXPECT_EQ(known(hTable), String("mouth.ptable"));
}

}  // namespace dialog_manager_test
