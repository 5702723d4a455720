// Subtitles: ids, the create/destroy/begin/end events as the line's controller plays, the
// hiding rules, moving a line to its end, and the queries over the living subtitles.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreResource.h"
#include "engine/GameEngine.h"
#include "core/callbacks/FunctionImpl.h"
#include "core/callbacks/MethodImpl.h"
#include "core/text/TextConstants.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/ids/DialogInstanceID.h"
#include "dialog/language/Subtitle.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/types/PointerTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/PlaybackController.h"
#include "voice/LanguageRes.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"

namespace {

// Log shared by the four callbacks below, one entry per event, such as "create 3". The callbacks
// are plain functions that receive just the id, so the log has to live at file level. SetUp
// empties it, and so does every call of Events().
std::vector<std::string> sSubtitleEvents;

void SubtitleTestCreate(int32_t id) {
    sSubtitleEvents.push_back("create " + std::to_string(id));
}
void SubtitleTestDestroy(int32_t id) {
    sSubtitleEvents.push_back("destroy " + std::to_string(id));
}
void SubtitleTestBegin(int32_t id) {
    sSubtitleEvents.push_back("begin " + std::to_string(id));
}
void SubtitleTestEnd(int32_t id) {
    sSubtitleEvents.push_back("end " + std::to_string(id));
}

}  // namespace

// Gives each test a running engine, a current language database of four records, and all four
// subtitle callbacks wired to the event log. Tests get their controllers from NewController and
// mostly their subtitles from Show, so that TearDown can release both in a fixed order.
class SubtitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
        const Symbol prefsName("prefs.prop");
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            new PropertySet(), GetTypeDescription<PropertySet>(), true, &prefsName));
        ResourcePatchSet::Create(Symbol("english"), 0, 0);
        auto* database = new LanguageDatabase();
        database->mName = "English.langdb";
        // Tests refer to these records by number: 1 is an ordinary line with markup in the middle,
        // 2 is silent, 3 hides its subtitles, and 4 has no text left once its markup is removed.
        AddRecord(*database, 1, "Ahoy {happy} there", 0);
        AddRecord(*database, 2, "Sshh", LanguageResource::kIsSilent);
        AddRecord(*database, 3, "Hidden", LanguageResource::kHideSubtitles);
        AddRecord(*database, 4, "{only markup}", 0);
        const Symbol name("English.langdb");
        // The database is registered under the same name that SetLanguageDatabase asks for next,
        // so it has to be in the cache before that call. The cache holds it from here on, and
        // nothing in the fixture deletes it.
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(), true,
                                                                &name);
        Localization::SetLanguageDatabase(String("English.langdb"));
        Subtitle::SetCallback(Subtitle::eCreate, new FunctionImpl<void (*)(int32_t)>(&SubtitleTestCreate));
        Subtitle::SetCallback(Subtitle::eDestroy, new FunctionImpl<void (*)(int32_t)>(&SubtitleTestDestroy));
        Subtitle::SetCallback(Subtitle::eBeginSequence, new FunctionImpl<void (*)(int32_t)>(&SubtitleTestBegin));
        Subtitle::SetCallback(Subtitle::eEndSequence, new FunctionImpl<void (*)(int32_t)>(&SubtitleTestEnd));
        // The id counter is process-wide. Restarting it at 1 lets a test expect literal ids
        // whatever ran before it.
        Subtitle::SetNextID(1);
        sSubtitleEvents.clear();
    }
    // The subtitles the fixture owns go first, then the controllers stop while the callbacks are
    // still set. Events raised by this land in the log, which the next SetUp clears. The engine
    // shuts down last because everything released here was made after it was initialized.
    void TearDown() override {
        mSubtitles.clear();
        // Each controller stops, as the chore playing it does when it ends: a subtitle the
        // controller owns lets go of it, so both are deleted and none lives into the next test.
        for (const Ptr<PlaybackController>& controller : mControllers)
            controller->Stop();
        Subtitle::ClearCallbacks();
        Subtitle::ClearSequenceNames();
        Subtitle::SetNextID(1);
        // These references must be gone before the pending pass below, which is where released
        // controllers, and the subtitles they own, are deleted.
        mControllers.clear();
        PlaybackController::ProcessPendingAll();
        // A subtitle that outlives its test fails that test here, rather than upsetting a later
        // one that counts or searches the living subtitles.
        EXPECT_EQ(Subtitle::GetCount(), 0);
        LanguageDatabase::ReleaseCurrent();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        ResourcePatchSet::DestroyAll();
        Localization::Reset();
        GameEngine::Shutdown();
    }
    static void AddRecord(LanguageDatabase& database, int32_t id, const char* text, int32_t flags) {
        LanguageResource& record = database.mLanguageResources[id];
        record.SetId(id);
        record.SetText(String(text));
        record.SetFlags(Flags(flags));
    }
    // Keeps a second reference in mControllers, so TearDown can stop the controller even after the
    // test's own Ptr is gone. A new controller already contributes, so tests that need a line to
    // start unseen set its contribution to 0 themselves.
    Ptr<PlaybackController> NewController(float length) {
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetLength(length);
        mControllers.push_back(controller);
        return controller;
    }
    // A subtitle showing classic record `id` under `controller`.
    Subtitle& Show(int32_t id, Ptr<PlaybackController> controller, uint32_t flags = 0, const char* chore = "") {
        // The vector holds pointers, so the reference returned here stays valid when later calls
        // make the vector grow.
        mSubtitles.push_back(std::make_unique<Subtitle>());
        Subtitle& subtitle = *mSubtitles.back();
        subtitle.SetFlags(flags);
        subtitle.SetChoreName(String(chore));
        Handle<LanguageResource> line;
        // A classic line is found by a name built from its id: record 1 is "1.langres", looked up
        // in the database that SetUp made current.
        line.SetObject(Symbol(String::Format("%d.langres", id).c_str()));
        subtitle.SetLanguageResource(controller, line);
        return subtitle;
    }
    // Joins the logged events in order, for example "begin 1, create 1, destroy 1", and empties
    // the log. Each expectation therefore sees just what happened since the previous call, and a
    // bare call throws away events a test doesn't care about.
    static std::string Events() {
        std::string text;
        for (const std::string& event : sSubtitleEvents)
            text += (text.empty() ? "" : ", ") + event;
        sSubtitleEvents.clear();
        return text;
    }

    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<std::unique_ptr<Subtitle>> mSubtitles;
};

TEST_F(SubtitleTest, IdsAreUniqueAndWrapToOne) {
    // All the subtitles in this test are locals that live to its end. That keeps their ids taken,
    // which is what forces the later ones to skip ahead.
    Subtitle first;
    Subtitle second;
    EXPECT_EQ(first.GetID(), 1);
    EXPECT_EQ(second.GetID(), 2);
    // Jumping the counter to the largest int32_t reaches the wrap with a single construction. The
    // next id has to restart at 1 rather than overflow into negative numbers.
    Subtitle::SetNextID(INT_MAX);
    Subtitle last;
    EXPECT_EQ(last.GetID(), INT_MAX);
    Subtitle wrapped;  // 1 and 2 live: the next free one
    EXPECT_EQ(wrapped.GetID(), 3);
    Subtitle::SetNextID(INT_MAX);
    // The search starts at INT_MAX, wraps, and passes 1, 2 and 3, which are all held by now, so it
    // ends at 4.
    Subtitle skipped;  // INT_MAX lives, so does 1 ...
    EXPECT_EQ(skipped.GetID(), 4);
    EXPECT_EQ(Subtitle::FindByID(INT_MAX), &last);
    EXPECT_EQ(Subtitle::FindByID(5), nullptr);
}

TEST_F(SubtitleTest, ContributionEdgesRaiseDestroyThenCreate) {
    Ptr<PlaybackController> controller = NewController(5.0f);
    Subtitle& subtitle = Show(1, controller);
    const std::string id = std::to_string(subtitle.GetID());
    subtitle.Update();
    EXPECT_EQ(Events(), "create " + id);
    // Events mark a change between not showing and showing. A second update at the same
    // contribution raises nothing.
    subtitle.Update();
    EXPECT_EQ(Events(), "");
    controller->SetContribution(0.0f);
    subtitle.Update();
    EXPECT_EQ(Events(), "destroy " + id);
    controller->SetContribution(1.0f);
    subtitle.Update();
    EXPECT_EQ(Events(), "create " + id);
    // Passing true removes the markup and also one of the two spaces around it, so no double space
    // is left where "{happy}" stood. Passing false returns the stored text untouched.
    EXPECT_EQ(subtitle.GetText(true), String("Ahoy there"));
    EXPECT_EQ(subtitle.GetText(false), String("Ahoy {happy} there"));

    // The controller stops: the subtitle lets go of it and the line stops showing.
    controller->Stop();
    // The stop itself raises destroy, with no further Update. The stop callback list must also end
    // up empty, because this subtitle outlives the stop and the controller must not keep a way to
    // call it.
    EXPECT_EQ(subtitle.GetController(), nullptr);
    EXPECT_EQ(Events(), "destroy " + id);
    EXPECT_EQ(controller->mStopCallbacks.GetCount(), 0);
}

// The slots hand each callback a subtitle's id (4 bytes): a callback that reads another type
// (here a pointer, 8 bytes) would read past it, so the slot refuses it and keeps its own.
TEST_F(SubtitleTest, ACallbackThatDoesNotTakeAnIdIsRefused) {
    struct PointerListener {
        void OnController(PlaybackController*) { ++mCalls; }
        int mCalls = 0;
    } listener;
    FunctionBase* kept = Subtitle::GetCallback(Subtitle::eCreate);
    EXPECT_FALSE(Subtitle::SetCallback(
        Subtitle::eCreate, MakeMethodCallback(&listener, &listener, &PointerListener::OnController)));
    EXPECT_EQ(Subtitle::GetCallback(Subtitle::eCreate), kept);

    // An unchanged pointer doesn't show that the slot still works, so a line is played as well:
    // the kept callback must log the event and the refused listener must stay at zero calls.
    Ptr<PlaybackController> controller = NewController(5.0f);
    Subtitle& subtitle = Show(1, controller);
    subtitle.Update();
    EXPECT_EQ(Events(), "create " + std::to_string(subtitle.GetID()));
    EXPECT_EQ(listener.mCalls, 0);
}

TEST_F(SubtitleTest, SequencesOpenWithTheFirstChoreAndCloseWithTheLast) {
    Ptr<PlaybackController> a1 = NewController(1.0f), a2 = NewController(1.0f);
    Ptr<PlaybackController> b1 = NewController(1.0f), b2 = NewController(1.0f);
    // With every contribution at 0 no line shows yet, so the order of events is decided by the
    // calls to play alone.
    for (auto* c : {&a1, &a2, &b1, &b2})
        (*c)->SetContribution(0.0f);
    Subtitle& first = Show(1, a1, Subtitle::kBeginSequence, "chore_a");
    Subtitle& firstEnd = Show(1, a2, Subtitle::kEndSequence, "chore_a");
    Subtitle& second = Show(1, b1, Subtitle::kBeginSequence, "chore_b");
    Subtitle& secondEnd = Show(1, b2, Subtitle::kEndSequence, "chore_b");
    // Takes one line through a full showing: contribution up and an update for create, then down
    // and an update for destroy. Begin and end events, where they are due, come around these two.
    const auto play = [](Ptr<PlaybackController>& controller, Subtitle& subtitle) {
        controller->SetContribution(1.0f);
        subtitle.Update();
        controller->SetContribution(0.0f);
        subtitle.Update();
    };
    // With ids starting at 1 these are first 1, firstEnd 2, second 3 and secondEnd 4, in the order
    // of the Show calls above.
    const std::string f = std::to_string(first.GetID()), s = std::to_string(second.GetID());
    const std::string fe = std::to_string(firstEnd.GetID()), se = std::to_string(secondEnd.GetID());
    play(a1, first);
    EXPECT_EQ(Events(), "begin " + f + ", create " + f + ", destroy " + f);
    play(b1, second);
    EXPECT_EQ(Events(), "create " + s + ", destroy " + s);  // a sequence runs: no second begin
    play(a2, firstEnd);
    EXPECT_EQ(Events(), "create " + fe + ", destroy " + fe);  // chore_b's still runs
    EXPECT_TRUE(Subtitle::IsSequenceRunning(String("chore_b")));
    play(b2, secondEnd);
    // The end event follows the destroy of the closing line and carries that line's id (4), not
    // the id of the line that opened the sequence.
    EXPECT_EQ(Events(), "create " + se + ", destroy " + se + ", end " + se);

    // The script reset ends the sequence of an end-flagged line it releases; a sequence whose
    // end line is not among them stays open until a scene open clears the names.
    Ptr<PlaybackController> c1 = NewController(1.0f), d1 = NewController(1.0f), d2 = NewController(1.0f);
    for (auto* c : {&c1, &d1, &d2})
        (*c)->SetContribution(0.0f);
    Subtitle& third = Show(1, c1, Subtitle::kBeginSequence, "chore_c");
    Subtitle& fourth = Show(1, d1, Subtitle::kBeginSequence, "chore_d");
    // This line is never played. Its end flag alone lets ReleaseAll close chore_d, while chore_c
    // has no such line and stays open.
    Show(1, d2, Subtitle::kEndSequence, "chore_d");
    play(c1, third);
    play(d1, fourth);
    Events();
    Subtitle::ReleaseAll();
    // None of the released lines is showing at this point, so there are no destroy events either.
    EXPECT_EQ(Events(), "");  // chore_c still runs: no end event
    EXPECT_TRUE(Subtitle::IsSequenceRunning(String("chore_c")));
    EXPECT_FALSE(Subtitle::IsSequenceRunning(String("chore_d")));
    Subtitle::ClearSequenceNames();
    EXPECT_FALSE(Subtitle::IsSequenceRunning(String("chore_c")));
}

TEST_F(SubtitleTest, HidingRules) {
    const struct {
        int32_t mRecord;
        bool mbRootShowsSilent;
        bool mbHidden;
        const char* mpEvents;  // "%" stands for the id
    } cases[] = {
        {1, false, false, "create %"},
        {2, false, true, ""},           // silent
        {2, true, false, "create %"},   // silent, shown under the root flag
        {3, false, true, ""},           // "Hide Subtitles"
        {3, true, true, ""},            // always
        {4, false, false, ""},          // nothing left after the markup: no events
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mRecord);
        Ptr<PlaybackController> root = NewController(10.0f);
        Ptr<PlaybackController> line = NewController(5.0f);
        line->SetParent(root);
        // The flag goes on the root controller, not on the line's own, so the rule has to look up
        // through the parent.
        if (c.mbRootShowsSilent)
            root->mFlags.Set(Subtitle::kShowSilentLines);
        Subtitle& subtitle = Show(c.mRecord, line, Subtitle::kBeginSequence, "chore");
        EXPECT_EQ(subtitle.IsHidden(), c.mbHidden);
        subtitle.Update();
        std::string expected = c.mpEvents;
        if (const size_t at = expected.find('%'); at != std::string::npos)
            expected.replace(at, 1, std::to_string(subtitle.GetID()));
        const std::string events = Events();
        // A begin event may come before the create, so the text is cut from "create" onward:
        // "begin 1, create 1" is compared as "create 1". Without a create the result is empty,
        // which is what the hidden rows and record 4 expect.
        EXPECT_EQ(events.find("create") != std::string::npos ? events.substr(events.find("create")) : "", expected);
        // A hidden line doesn't open its sequence. Record 4 does, although it shows nothing,
        // because having no text left isn't the same as being hidden.
        EXPECT_EQ(Subtitle::IsSequenceRunning(String("chore")), !c.mbHidden);
        // All rows use the same chore name. Left open by one row, the sequence would make the next
        // hidden row look as if it had opened it.
        Subtitle::ClearSequenceNames();
    }
}

TEST_F(SubtitleTest, AdvanceToEndMovesTheRootByTheTimeLeft) {
    Ptr<PlaybackController> root = NewController(20.0f);
    Ptr<PlaybackController> line = NewController(5.0f);
    line->SetParent(root);
    root->SetTime(10.0f);
    line->SetTime(2.0f);
    Subtitle& subtitle = Show(1, line);
    // This only requests the move; Update carries it out and clears the request. The line has 5 -
    // 2 = 3 seconds left, so the root goes from 10 to 13.
    subtitle.AdvanceToEnd();
    subtitle.Update();
    EXPECT_FLOAT_EQ(root->GetTime(), 13.0f);
    EXPECT_TRUE(root->mFlags.Test(Subtitle::kRootTimeAdvanced));
    EXPECT_TRUE(line->mFlags.Test(Subtitle::kLineAdvanced));
    EXPECT_FALSE(subtitle.IsAdvancingToEnd());
}

TEST_F(SubtitleTest, QueriesOverTheLivingSubtitles) {
    EXPECT_EQ(Subtitle::AdvanceActive(), -1.0f);  // nothing plays

    // Two lines of dialog instance 7, the first paused at contribution 0.
    Ptr<PlaybackController> paused = NewController(5.0f), playing = NewController(5.0f);
    // The dialog instance id is an int32_t attached to the controller, and the subtitle reads it
    // from there. Both controllers carry 7, so the lookup below must choose between them by
    // contribution and skips the paused one.
    for (auto* c : {&paused, &playing})
        (*c)->AddObjData(new int32_t(7), Symbol(kDialogInstance.c_str()));
    paused->SetContribution(0.0f);
    Subtitle& first = Show(1, paused);
    Subtitle& second = Show(1, playing);
    EXPECT_EQ(first.GetDlgInstanceID(), 7);
    EXPECT_EQ(Subtitle::FindByDlgInstance(7), &second);
    EXPECT_EQ(Subtitle::FindByDlgInstance(-1), nullptr);

    // The one with the least time left advances.
    Ptr<PlaybackController> shorter = NewController(4.0f);
    shorter->SetTime(3.0f);
    playing->SetTime(1.0f);
    Subtitle& third = Show(1, shorter);
    // The return value is the time left on the chosen line: 4 - 3 = 1 second for the third,
    // against 5 - 1 = 4 for the second. With nothing playing it was -1.
    EXPECT_EQ(Subtitle::AdvanceActive(), 1.0f);
    EXPECT_TRUE(third.IsAdvancingToEnd());
    EXPECT_FALSE(second.IsAdvancingToEnd());

    // The script reset: showing lines raise destroy, every controller is let go.
    second.Update();
    third.Update();
    Events();
    Subtitle::ReleaseAll();
    // The first line never showed, so it gets no destroy event. The other two are reported in the
    // order they were created.
    EXPECT_EQ(Events(), "destroy " + std::to_string(second.GetID()) + ", destroy " + std::to_string(third.GetID()));
    for (const Subtitle* s : {&first, &second, &third})
        EXPECT_EQ(s->GetController(), nullptr);
    EXPECT_EQ(playing->mStopCallbacks.GetCount(), 0);
}

TEST_F(SubtitleTest, AControllerOwnsItsSubtitle) {
    Ptr<PlaybackController> controller = NewController(5.0f);
    // Made with plain new and kept out of mSubtitles, because the controller deletes it; an owner
    // in both places would delete it twice.
    auto* subtitle = new Subtitle();
    Handle<LanguageResource> line;
    line.SetObject(Symbol("1.langres"));
    subtitle->SetLanguageResource(controller, line);
    controller->AddObjData(subtitle, Symbol("subtitle"));
    // The id is saved because the pointer is no longer valid once the controller has been deleted,
    // and the lookup at the end needs something to search for.
    const int32_t id = subtitle->GetID();
    subtitle->Update();
    EXPECT_EQ(Events(), "create " + std::to_string(id));
    controller->Stop();
    EXPECT_EQ(Events(), "destroy " + std::to_string(id));
    // Both references, the fixture's and the local one, have to go before the pending pass can
    // delete the controller and its subtitle.
    mControllers.clear();
    controller = nullptr;
    PlaybackController::ProcessPendingAll();
    EXPECT_EQ(Subtitle::FindByID(id), nullptr);  // deleted with the controller
    EXPECT_EQ(Subtitle::GetCount(), 0);
}

TEST_F(SubtitleTest, AChorePlaysAClassicLineWithASubtitle) {
    Subtitle::InstallLinePlayback();
    Handle<LanguageResource> line;
    line.SetObject(Symbol("1.langres"));
    ASSERT_NE(line.GetObject(), nullptr);  // a record of the current database
    ChoreAgentInst agentInst;
    ChoreResource resource;
    // 0x100 on the resource becomes kBeginSequence on the subtitle, as checked below; 0x400
    // doesn't reach the subtitle's flags.
    resource.mFlags.Set(0x100 | 0x400);  // begins a sequence; no lip sync
    Ptr<PlaybackController> controller = NewController(2.0f);
    ChoreResourceContext context;
    MetaClassDescription* type = GetTypeDescription<LanguageResource>();
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_AddToChoreInst, line.GetObject(), type, nullptr, &context), 2)
        << "without agent, resource and controller the chore goes on without the line";
    context.mpAgentInst = &agentInst;
    context.mpResource = &resource;
    context.mpController = controller.Get();
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_AddToChoreInst, line.GetObject(), type, nullptr, &context),
              eMetaOp_Succeed);
    EXPECT_EQ(controller->GetPriority(), 10000);
    EXPECT_TRUE(controller->mFlags.Test(ePlaybackVoice));
    Subtitle* subtitle = controller->GetObjData<Subtitle>(Subtitle::GetControllerDataKey());
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->GetController(), controller.Get());
    EXPECT_EQ(subtitle->GetFlags(), Subtitle::kBeginSequence);
    EXPECT_EQ(subtitle->GetText(true), String("Ahoy there"));
    EXPECT_EQ(controller->GetObjData<DialogInstanceID>(Symbol("dialog_instance")), nullptr);

    // A line started while classic dialog 7 makes its chore carries that dialog's id.
    Subtitle::SetClassicDialogOwnerSource(+[]() -> int32_t { return 7; });
    // A fresh controller is needed because the first one already carries a subtitle from the
    // earlier start.
    Ptr<PlaybackController> owned = NewController(2.0f);
    context.mpController = owned.Get();
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_AddToChoreInst, line.GetObject(), type, nullptr, &context),
              eMetaOp_Succeed);
    Subtitle::SetClassicDialogOwnerSource(nullptr);
    const DialogInstanceID* id = owned->GetObjData<DialogInstanceID>(Symbol("dialog_instance"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->mID, 7);
    ASSERT_NE(owned->GetObjData<Subtitle>(Subtitle::GetControllerDataKey()), nullptr);
    EXPECT_EQ(owned->GetObjData<Subtitle>(Subtitle::GetControllerDataKey())->GetDlgInstanceID(), 7);
}

TEST_F(SubtitleTest, AGraphDialogLineShowsInItsDatabasesLanguage) {
    LanguageDB database;
    database.Link();
    LanguageRes& stored = database.mLanguageResources[7];
    stored.mID = 7;
    LanguageResLocal* entry = stored.mLocalData.AddElement();
    entry->mPrefix = "CRAB";
    entry->mText = "Snip {clicks} snip";
    // The cache frees what it holds, so it gets a copy and not the database's own entry. The copy
    // is made after the text and prefix are filled in, and the silent flag is set on the copy
    // alone.
    auto* line = new LanguageRes(stored);
    line->mFlags = Flags(LanguageResource::kIsSilent);
    const Symbol name("7.lang");
    Handle<LanguageRes> handle(
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(line, GetTypeDescription<LanguageRes>(), true, &name));
    Ptr<PlaybackController> root = NewController(5.0f);
    Ptr<PlaybackController> controller = NewController(5.0f);
    controller->SetParent(root);
    mSubtitles.push_back(std::make_unique<Subtitle>());
    Subtitle& subtitle = *mSubtitles.back();
    subtitle.SetLanguageRes(controller, handle, &database);
    EXPECT_EQ(subtitle.GetText(true), String("Snip snip"));
    EXPECT_EQ(subtitle.GetPrefix(), String("CRAB"));
    EXPECT_TRUE(subtitle.IsHidden());  // silent
    root->mFlags.Set(Subtitle::kShowSilentLines);
    // The root's flag is read at each query, so setting it after the line was attached still makes
    // the silent line visible.
    EXPECT_FALSE(subtitle.IsHidden());
    subtitle.Update();
    EXPECT_EQ(Events(), "create " + std::to_string(subtitle.GetID()));
    // The subtitle was given a pointer to the local database, so it is destroyed before the
    // database is unlinked and goes out of scope.
    mSubtitles.clear();
    database.Unlink();
}

TEST_F(SubtitleTest, ItsDescriptionListsItsControllerAndItsTwoLockingLineHandles) {
    MetaClassDescription* type = GetTypeDescription<Subtitle>();
    const char* names[] = {"mpController", "mhLanguageResource", "mhLanguageRes"};
    MetaClassDescription* types[] = {GetTypeDescription<Ptr<PtrBase>>(), GetTypeDescription<HandleLock<LanguageResource>>(),
                                     GetTypeDescription<HandleLock<LanguageRes>>()};
    int i = 0;
    for (MetaMemberRecord* member = type->mpFirstMember; member != nullptr; member = member->mpNextMember, ++i) {
        // Stops the walk before a fourth member could index past the two arrays. The count after
        // the loop covers the opposite case, a list that is too short.
        ASSERT_LT(i, 3);
        EXPECT_STREQ(member->mpName, names[i]);
        EXPECT_EQ(member->mpMemberDesc, types[i]) << names[i];
    }
    EXPECT_EQ(i, 3);
}

// The texts recorded as shown are one process-wide set, which a scene open empties.
TEST(SubtitleShownTexts, RecordedUntilCleared) {
    // This test runs without the fixture and the set is process-wide, so texts recorded by earlier
    // tests are cleared first.
    Subtitle::ClearShownTexts();
    Subtitle::RecordShownText(Symbol("line_17"));
    // Recording the same text twice is harmless, and a single clear still removes it.
    Subtitle::RecordShownText(Symbol("line_17"));
    EXPECT_TRUE(Subtitle::WasTextShown(Symbol("line_17")));
    EXPECT_FALSE(Subtitle::WasTextShown(Symbol("line_18")));
    Subtitle::ClearShownTexts();
    EXPECT_FALSE(Subtitle::WasTextShown(Symbol("line_17")));
}
