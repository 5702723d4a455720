// An exchange's chore generated from its lines: emptied first, one agent per speaker through
// the actor mapping (action actors left out) bound to its speaker, each line's record placed
// after the one before by the pauses of its text (a start pause with its pausetime, an inner
// pause of the preference's default length, else a random pause of 0.25 to 0.35 s).
#include "dialog/play/DialogPlayTestSupport.h"

#include "acting/mapping/ActorAgentMapper.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "resource/types/SoundData.h"

namespace dialog_exchange_chore_test {

using namespace dialogplaytest;

class DialogExchangeChoreTest : public DialogPlayTest {
protected:
    void SetUp() override {
        DialogPlayTest::SetUp();
        auto* mapper = new ActorAgentMapper();
        mapper->mActionActors.insert(String("crew"));
        ActorAgentMapper::SetAgent(mapper->mActorAgentMap, String("Bosun"), String("bosun"));
        HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("project.aam")), mapper,
                                                  GetTypeDescription<ActorAgentMapper>());
        PropertySet* prefs = GameEngine::GetPreferences()->GetObject();
        prefs->SetKeyValue(Symbol("Actor to Agent Map"), String("project.aam"));
        prefs->SetKeyValue<float>(Symbol("Acting-Command Pause Default Length"), 2.0f);
        mpChore = new Chore();
        mpChore->mName = "talk.chore";
        mpChore->AddAgent(String("old"));
        const Symbol name("talk.chore");
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(mpChore, GetTypeDescription<Chore>(), true, &name);
    }
    // An exchange of `item` speaking the records, its chore "talk.chore".
    Ptr<DialogExchange> Exchange(std::initializer_list<int> lines) {
        Ptr<DialogExchange> exchange = ExchangeOf(Item("talk", {lines}), 0);
        exchange->mhChore.SetObject(Symbol("talk.chore"));
        return exchange;
    }
    void Voice(int32_t record, float seconds) {
        auto* voice = new SoundData();
        voice->SetDuration(seconds);
        const Symbol name((std::to_string(record) + ".wav").c_str());
        mpDatabase->mLanguageResources[record].SetVoiceData(Handle<SoundData>(
            HandleObjectCache::Get()->GetTable().AddGeneratedObject(voice, GetTypeDescription<SoundData>(), true, &name)));
    }
    // The block of the chore's resource for record `id`.
    const ChoreResource::Block* BlockOf(int32_t id) const {
        for (int i = 0; i < mpChore->GetNumResources(); ++i) {
            Ptr<ChoreResource> resource = mpChore->GetResource(i);
            if (resource && resource->mResName == mpDatabase->mLanguageResources[id].GetResourceName() &&
                resource->mBlocks.GetSize() == 1)
                return &resource->mBlocks[0];
        }
        return nullptr;
    }
    Ptr<ChoreAgent> Agent(const char* name) const {
        const int index = mpChore->FindAgent(Symbol(name));
        return index >= 0 ? mpChore->GetAgent(index) : Ptr<ChoreAgent>();
    }

    Chore* mpChore = nullptr;
};

TEST_F(DialogExchangeChoreTest, LinesArePlacedOnTheirSpeakersAgentsByTheirPauses) {
    Record(1, "{pause 0.5}Ahoy there, {pause} matey!");  // voiced: 2 s
    Record(2, "Heave ho", "Crew");
    Record(3, "Hello.", "Marina");
    Record(4, "Bye.");
    Voice(1, 2.0f);
    Ptr<DialogExchange> exchange = Exchange({1, 2, 3, 4});
    ASSERT_TRUE(exchange->GenerateChore(exchange, nullptr));

    EXPECT_FALSE(Agent("old"));  // the chore was emptied
    EXPECT_FALSE(Agent("crew"));
    EXPECT_EQ(mpChore->GetNumAgents(), 2);
    ASSERT_TRUE(Agent("bosun"));
    ASSERT_TRUE(Agent("Marina"));
    EXPECT_EQ(Agent("bosun")->mAABinding.mActorName, String("Bosun"));
    EXPECT_EQ(Agent("Marina")->mAABinding.mActorName, String("Marina"));
    EXPECT_EQ(Agent("bosun")->GetNumResources(), 2);
    EXPECT_EQ(mpChore->GetNumResources(), 3);
    struct Placed {
        int32_t record;
        float start;
        float end;
    };
    // Line 1 waits its start pause of 0.5 s and plays its voice's 2 s; line 3 waits line 1's
    // inner pause (the default 2 s); line 4, without pauses, follows by 0.25 to 0.35 s.
    for (const Placed& placed : {Placed{1, 0.5f, 2.5f}, Placed{3, 4.5f, 5.5f}}) {
        const ChoreResource::Block* block = BlockOf(placed.record);
        ASSERT_NE(block, nullptr) << placed.record;
        EXPECT_FLOAT_EQ(block->mStartTime, placed.start) << placed.record;
        EXPECT_FLOAT_EQ(block->mEndTime, placed.end) << placed.record;
    }
    const ChoreResource::Block* last = BlockOf(4);
    ASSERT_NE(last, nullptr);
    EXPECT_GE(last->mStartTime, 5.5f + 0.25f - 1e-4f);
    EXPECT_LE(last->mStartTime, 5.5f + 0.35f + 1e-4f);
    EXPECT_FLOAT_EQ(last->mEndTime - last->mStartTime, 1.0f);
    EXPECT_FALSE(BlockOf(2));
}

TEST_F(DialogExchangeChoreTest, WithoutAChoreNothingChangesAndActionActorsAloneLeaveItEmpty) {
    Record(2, "Heave ho", "Crew");
    Ptr<DialogExchange> none = ExchangeOf(Item("quiet", {{2}}), 0);
    EXPECT_FALSE(none->GenerateChore(none, nullptr));
    EXPECT_TRUE(Agent("old"));
    Ptr<DialogExchange> crew = Exchange({2});
    EXPECT_TRUE(crew->GenerateChore(crew, nullptr));
    EXPECT_EQ(mpChore->GetNumAgents(), 0);
    EXPECT_EQ(mpChore->GetNumResources(), 0);
}

}  // namespace dialog_exchange_chore_test
