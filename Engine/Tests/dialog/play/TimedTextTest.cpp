// Timed text: how long each line of an exchange without a chore shows, the first and last
// subtitle flags, the voice's length winning, the dialog's id on the subtitle, stopping, and
// the chore mode that TimedTextUseCreateChores turns on.
#include "dialog/play/DialogPlayTestSupport.h"

#include <memory>

#include "core/base/ObjOwner.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "dialog/ids/DialogInstanceID.h"
#include "acting/mapping/ActorAgentMapper.h"
#include "animation/chores/Chore.h"
#include "resource/types/SoundData.h"

namespace timed_text_test {

using namespace dialogplaytest;

// The tests drive a text with frames alone and then look at its current controller, subtitle and
// number of lines left.
class TimedTextTest : public DialogPlayTest {
protected:
    void SetUp() override {
        DialogPlayTest::SetUp();
        // The lengths lie on both sides of the minimum time. By default 40 bytes show for 3 s,
        // which is 0.075 s a byte, so 10 bytes would need 0.75 s and are raised to 1 s.
        Record(1, "0123456789");                                 // 10 bytes
        Record(2, "0123456789012345678901234567890123456789");   // 40 bytes
        Record(3, "{look} [grins]");                             // markup only
        // With its markup counted this line would have 15 bytes and take 1.125 s, above the
        // minimum. The 1 s expected below therefore shows that the markup was dropped.
        Record(4, "Speak {happy}up");                            // 8 bytes without markup
        Record(5, "Heave ho", "Crew");                           // an action actor's line
        auto* mapper = new ActorAgentMapper();
        mapper->mActionActors.insert(String("crew"));
        ActorAgentMapper::SetAgent(mapper->mActorAgentMap, String("Bosun"), String("bosun"));
        HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("project.aam")), mapper,
                                                  GetTypeDescription<ActorAgentMapper>());
        // The preference must name the same resource as the cache entry above, since this name is
        // what links the two.
        GameEngine::GetPreferences()->GetObject()->SetKeyValue(Symbol("Actor to Agent Map"), String("project.aam"));
    }
    // Frames until the timed text shows its next line or is done (bounded).
    void NextLine(TimedText& text) {
        // The count does not change while the last line is showing, because no lines are left by
        // then; in that case the loop ends through IsDone. Each frame is 0.1 s longer than the
        // current controller, enough to pass its end. The text must be in line mode, as a text in
        // chore mode has no controller here.
        const int before = text.GetLinesLeft();
        for (int i = 0; i < 6 && !text.IsDone() && text.GetLinesLeft() == before; ++i)
            Frame(text.GetController()->GetLength() + 0.1f);
    }
    // A timed text of dialog 7 held by the test (the hub would delete it once done).
    TimedText& Start(const std::vector<int>& lines, int32_t dialogID = 7) {
        Ptr<DialogItem> item = Item("talk", {});
        Ptr<DialogExchange> exchange;
        item->mExchanges.AddElement(mResource.CreateResExchange(&exchange));
        for (int id : lines)
            exchange->AddNewLine()->mLangResProxy.mLangID = id;
        mTexts.push_back(std::make_unique<TimedText>(dialogID, ExchangeOf(item, 0)));
        Frame(0.01f);  // the first update shows the first line
        return *mTexts.back();
    }
    void TearDown() override {
        // The texts must go before the base class takes down what they run on. Left to the
        // fixture's destructor, they would be destroyed after TearDown.
        mTexts.clear();
        DialogPlayTest::TearDown();
    }

    std::vector<std::unique_ptr<TimedText>> mTexts;
};

TEST_F(TimedTextTest, LinesShowForTheirTimeWithTheFirstAndLastFlags) {
    // Flag 1 marks the first line and 2 the last, so a single line has 3 and a line in between has
    // 0.
    struct Shown {
        float seconds;
        uint32_t flags;
    };
    struct Case {
        const char* name;
        std::vector<int> lines;
        std::vector<Shown> shown;
    };
    const Case cases[] = {
        {"ten bytes take the minimum, forty bytes 3 s", {1, 2}, {{1.0f, 1}, {3.0f, 2}}},
        {"one line with text carries both flags", {2}, {{3.0f, 3}}},
        {"markup-only lines show for the minimum without flags", {3, 1, 3, 2, 3},
         {{1.0f, 0}, {1.0f, 1}, {1.0f, 0}, {3.0f, 2}, {1.0f, 0}}},
        {"markup is not counted", {4}, {{1.0f, 3}}},
        {"action actors' lines are left out", {5, 2, 5}, {{3.0f, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs as dialog 7, so completions left from the case before would spoil the
        // exact comparison at the end.
        mHost.mEvents.clear();
        TimedText& text = Start(c.lines);
        for (const Shown& shown : c.shown) {
            ASSERT_FALSE(text.IsDone());
            EXPECT_FLOAT_EQ(text.GetController()->GetLength(), shown.seconds);
            ASSERT_NE(text.GetSubtitle(), nullptr);
            EXPECT_EQ(text.GetSubtitle()->GetFlags(), shown.flags);
            NextLine(text);
        }
        EXPECT_TRUE(text.IsDone());
        // One completion for the whole exchange, however many lines it showed.
        EXPECT_EQ(mHost.mEvents, std::vector<std::string>({"complete 7"}));
    }
}

TEST_F(TimedTextTest, ThePreferencesSetTheTimes) {
    PropertySet* prefs = GameEngine::GetPreferences()->GetObject();
    prefs->SetKeyValue<float>(Symbol("Timed Text Min Seconds"), 0.5f);
    prefs->SetKeyValue<float>(Symbol("Timed Text Seconds Per Letter"), 0.1f);
    TimedText& text = Start({1, 3, 2});
    EXPECT_FLOAT_EQ(text.GetController()->GetLength(), 1.0f);
    NextLine(text);
    EXPECT_FLOAT_EQ(text.GetController()->GetLength(), 0.5f);
    NextLine(text);
    EXPECT_FLOAT_EQ(text.GetController()->GetLength(), 4.0f);
}

TEST_F(TimedTextTest, AVoiceDecidesTheTimeAndPlaysUnderTheLineController) {
    // Static, so that the lambda below can use it without a capture and still convert to a plain
    // function pointer. It outlives the test and is therefore emptied first.
    static std::vector<PlaybackController*> sPlayed;
    sPlayed.clear();
    SoundData::GetHooks().mpPlayUnderController = [](const HandleBase&, PlaybackController* controller) {
        sPlayed.push_back(controller);
    };
    auto* voice = new SoundData();
    voice->SetDuration(4.25f);
    const Symbol name("voice_one.wav");
    Handle<SoundData> handle(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
        voice, GetTypeDescription<SoundData>(), true, &name));
    // The voice has to be on the line before Start, whose frame already shows the line and starts
    // the sound.
    mpDatabase->mLanguageResources[1].SetVoiceData(handle);
    TimedText& text = Start({1});
    EXPECT_FLOAT_EQ(text.GetController()->GetLength(), 4.25f);
    ASSERT_EQ(sPlayed.size(), 1u);
    // Sound and line share one controller, so whatever ends the line also acts on the voice.
    EXPECT_EQ(sPlayed[0], text.GetController());
    // The hook belongs to SoundData and not to this test, so it is taken out again for the tests
    // that follow.
    SoundData::GetHooks().mpPlayUnderController = nullptr;
}

TEST_F(TimedTextTest, TheSubtitleKnowsItsClassicDialog) {
    TimedText& text = Start({1, 2});
    // The id is checked along three ways: as data on the line's controller, from the subtitle
    // itself, and in the search that leads from the id back to the subtitle.
    const DialogInstanceID* id =
        text.GetController()->GetObjData<DialogInstanceID>(Symbol(TimedText::kDialogInstanceKey));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->mID, 7);
    ASSERT_NE(text.GetSubtitle(), nullptr);
    EXPECT_EQ(text.GetSubtitle()->GetDlgInstanceID(), 7);
    EXPECT_EQ(Subtitle::FindByDlgInstance(7), text.GetSubtitle());
}

TEST_F(TimedTextTest, StopLetsTheLineRunOutAndShowsNoMore) {
    TimedText& text = Start({2, 1, 1});
    ASSERT_EQ(text.GetLinesLeft(), 2);
    // Stopping drops the two waiting lines at once, but the text is not done until the current
    // subtitle has run to its end, and only then does it report completion.
    text.Stop();
    EXPECT_TRUE(text.GetSubtitle()->IsAdvancingToEnd());
    EXPECT_EQ(text.GetLinesLeft(), 0);
    EXPECT_FALSE(text.IsDone());
    for (int i = 0; i < 6 && !text.IsDone(); ++i)
        Frame(1.0f);
    EXPECT_TRUE(text.IsDone());
    EXPECT_EQ(mHost.mEvents, std::vector<std::string>({"complete 7"}));
}

TEST_F(TimedTextTest, AfterTheSwitchAnEmptyChorePlaysAndLineModeTextsFinishAtTheirNextAdvance) {
    TimedText& lines = Start({2, 1});
    // The switch is static and so also affects the text already running. That is why the line-mode
    // text is started before it and the other one after it.
    TimedText::UseCreateChores(true);
    // Dialog 9 keeps the two completions apart in the event list.
    TimedText* chorus = &Start({1, 2}, 9);
    ASSERT_NE(chorus->GetChoreController(), nullptr);
    EXPECT_EQ(chorus->GetController(), nullptr);
    EXPECT_EQ(chorus->GetChoreController()->GetObjData<Chore>(Symbol(TimedText::kGeneratedChoreKey)) != nullptr, true);
    // A frame of 3.1 s is longer than the 3 s of the line on show, so the line-mode text reaches
    // its advance in the first pass.
    for (int i = 0; i < 6 && !(chorus->IsDone() && lines.IsDone()); ++i)
        Frame(3.1f);
    EXPECT_TRUE(chorus->IsDone());
    EXPECT_TRUE(lines.IsDone());
    // The line-mode text showed no second line: it completed at its first advance.
    EXPECT_EQ(mHost.mEvents, std::vector<std::string>({"complete 9", "complete 7"}));
}

}  // namespace timed_text_test
