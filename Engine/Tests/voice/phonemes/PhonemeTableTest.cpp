// Phoneme tables: a new table lists the twelve phonemes; entries take an animation or a chore
// (the other emptied) and answer their name, length and validity; a phoneme resolves to its
// animation, or to what a chore instance the controller owns builds for the chore agent of the
// agent's name, else of "default", else nothing; a dependant that does not load names itself
// by its text, not the table; the stored form is the three members, then each entry's three.
#include <gtest/gtest.h>

#include <string>

#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "containers/Set.h"
#include "core/text/SymbolTable.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/SetDescription.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"
#include "voice/phonemes/PhonemeTable.h"

namespace phoneme_table_test {

using namespace layouttest;

class PhonemeTables : public StoredLayoutTest {
protected:
    void TearDown() override {
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
        StoredLayoutTest::TearDown();
    }
    // An animation of `length` seconds kept by the resource cache under `name`.
    static Handle<Animation> CachedAnimation(const char* name, float length) {
        auto* animation = new Animation();
        animation->mName = Symbol(name);
        animation->mLength = length;
        return Handle<Animation>(
            HandleObjectCache::Get()->AddGeneratedObject(animation, GetTypeDescription<Animation>(), Symbol(name), false));
    }
    // A chore of the named agents kept by the resource cache under `name`.
    static Handle<Chore> CachedChore(const char* name, std::initializer_list<const char*> agents) {
        auto* chore = new Chore();
        chore->mName = name;
        chore->mLength = 2.0f;
        for (const char* agent : agents)
            chore->AddAgent(agent);
        return Handle<Chore>(
            HandleObjectCache::Get()->AddGeneratedObject(chore, GetTypeDescription<Chore>(), Symbol(name), false));
    }
};

TEST_F(PhonemeTables, ANewTableListsTheTwelvePhonemesShowingNothing) {
    PhonemeTable table;
    EXPECT_TRUE(table.mName.empty());
    EXPECT_EQ(table.mContributionScaler, 1.0f);
    EXPECT_EQ(table.mAnimations.size(), 12u);
    for (const char* phoneme : {"AA", "EE", "I", "O", "U", "MM", "FV", "TH", "LL", "NN", "SH", "Default"}) {
        const PhonemeTable::PhonemeEntry* entry = table.FindEntry(Symbol(phoneme));
        ASSERT_NE(entry, nullptr) << phoneme;
        EXPECT_FALSE(entry->mAnimation.IsValid()) << phoneme;
        EXPECT_EQ(entry->mContributionScalar, 1.0f);
        EXPECT_EQ(entry->mTimeScalar, 1.0f);
    }
    Set<Symbol> valid;
    table.GetValidPhonemes(&valid);
    EXPECT_TRUE(valid.empty());
    EXPECT_EQ(table.GetEntryLength(Symbol("Ah")), 0.0f);
    EXPECT_EQ(table.GetEntryName(Symbol("Ah")), Symbol());
    EXPECT_STREQ(GetTypeDescription<PhonemeTable>()->mpExt, "ptable");
}

TEST_F(PhonemeTables, EntriesTakeAnAnimationOrAChoreAndAnswerForIt) {
    PhonemeTable table;
    const Handle<Animation> wide = CachedAnimation("mouth_wide.anm", 0.5f);
    const Handle<Chore> round = CachedChore("mouth_round.chore", {"default"});
    table.SetEntryAnimation(Symbol("AA"), wide);
    table.SetEntryAnimation(Symbol("Ah"), wide);  // a phoneme of its own: a thirteenth entry
    EXPECT_EQ(table.mAnimations.size(), 13u);
    EXPECT_EQ(table.GetEntryName(Symbol("Ah")), Symbol("mouth_wide.anm"));
    EXPECT_EQ(table.GetEntryLength(Symbol("AA")), 0.5f);
    table.SetEntryChore(Symbol("AA"), round);  // the chore replaces the animation
    EXPECT_FALSE(table.FindEntry(Symbol("AA"))->mAnimation.mhAnim.GetHandleObjectInfo());
    EXPECT_EQ(table.GetEntryName(Symbol("AA")), Symbol("mouth_round.chore"));
    EXPECT_EQ(table.GetEntryLength(Symbol("AA")), 2.0f);
    table.SetEntryAnimation(Symbol("AA"), wide);  // and the animation the chore
    EXPECT_FALSE(table.FindEntry(Symbol("AA"))->mAnimation.mhChore.GetHandleObjectInfo());
    Set<Symbol> valid;
    table.GetValidPhonemes(&valid);
    EXPECT_EQ(valid.size(), 2u);
    EXPECT_EQ(valid.count(Symbol("Ah")), 1u);
}

TEST_F(PhonemeTables, APhonemeResolvesToItsAnimationOrTheChoreAgentOfTheAgentsNameOrDefault) {
    PhonemeTable table;
    const Handle<Animation> wide = CachedAnimation("mouth_wide.anm", 0.5f);
    table.SetEntryAnimation(Symbol("AA"), wide);
    table.SetEntryChore(Symbol("O"), CachedChore("mouth_round.chore", {"gull", "default"}));
    table.SetEntryChore(Symbol("U"), CachedChore("mouth_pout.chore", {"gull"}));
    struct Case {
        const char* mpPhoneme;
        bool mbAnimation;
        bool mbChoreInstance;  // the controller owns one
    };
    for (const Case& c : {Case{"AA", true, false}, Case{"O", true, true}, Case{"U", false, true},
                          Case{"EE", false, false}, Case{"Ah", false, false}}) {
        Ptr<PlaybackController> controller(new PlaybackController());
        Animation* shown = table.ResolveAnimation(Symbol(c.mpPhoneme), Ptr<Agent>(), controller);
        EXPECT_EQ(shown != nullptr, c.mbAnimation) << c.mpPhoneme;
        EXPECT_EQ(controller->GetObjData<ChoreInst>(Symbol()) != nullptr, c.mbChoreInstance) << c.mpPhoneme;
        if (std::string(c.mpPhoneme) == "AA") {
            EXPECT_EQ(shown, wide.GetObject());
        }
        controller->Stop();
    }
    EXPECT_EQ(table.ResolveAnimation(Symbol("AA"), Ptr<Agent>(), Ptr<PlaybackController>()), nullptr);
}

// The table only answers the failure: the phoneme chore's build, which needs the table
// whole, names it once.
TEST_F(PhonemeTables, ADependantThatDoesNotLoadFailsTheTableWithoutALineOfItsOwn) {
    PhonemeTable table;
    Handle<Animation> missing;
    // Named as a game names a resource it asks for: the engine's table records its text.
    const bool ownTable = !SymbolTable::Exists() && SymbolTable::Create();
    missing.SetObject(ResourceAddress(SymbolTable::Named("no_such_mouth.anm")), GetTypeDescription<Animation>());
    table.SetEntryAnimation(Symbol("MM"), missing);
    String name("crab.ptable");
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_SetName, &table, GetTypeDescription<PhonemeTable>(), nullptr, &name),
              eMetaOp_Succeed);
    EXPECT_EQ(table.mName, String("crab.ptable"));
    ConsoleCapture console;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadDependants, &table, GetTypeDescription<PhonemeTable>(), nullptr,
                                nullptr),
              eMetaOp_Fail);
    EXPECT_FALSE(console.Contains("crab.ptable"));
    // The entry's own line names the animation by its text, never the Symbol's number.
    EXPECT_TRUE(console.Contains("\"no_such_mouth.anm\": Failed to load all dependant resources."));
    EXPECT_FALSE(console.Contains(std::to_string(Symbol("no_such_mouth.anm").GetCRC()).c_str()));
    if (ownTable)
        SymbolTable::Destroy();
}

// The stored form, written by hand: the name in its block, the scaler, then the map in its
// block (its count, then each phoneme Symbol and its entry without a block of its own: the
// AnimOrChore in its block, each of its two handles in one more, then both scalars).
TEST_F(PhonemeTables, TheStoredFormIsTheMembersThenEachEntry) {
    PhonemeTable table;
    table.mAnimations.clear();
    table.mName = "crab";
    table.mContributionScaler = 0.5f;
    Handle<Animation> wide;
    wide.SetObject(Symbol("mouth_wide.anm"));
    table.SetEntryAnimation(Symbol("AA"), wide);
    PhonemeTable::PhonemeEntry& entry = table.mAnimations[Symbol("AA")];
    entry.mContributionScalar = 0.75f;
    entry.mTimeScalar = 2.0f;
    const Bytes expected = ByteWriter()
                               .I32(8 + 4).Str("crab")                             // mName
                               .F32(0.5f)                                          // mContributionScaler
                               .I32(4 + 4 + 8 + 28 + 4 + 4).I32(1)                 // mAnimations: block, pairs
                               .U64(Symbol("AA").GetCRC())                         // the phoneme
                               .I32(4 + 12 + 12)                                   // mAnimation's block:
                               .I32(4 + 8).U64(Symbol("mouth_wide.anm").GetCRC())  // mhAnim in its own
                               .I32(4 + 8).U64(0)                                  // mhChore, empty
                               .F32(0.75f).F32(2.0f)                               // the two scalars
                               .Get();
    const StreamImage image = WriteImage(table);
    EXPECT_EQ(image.mMain, expected);
    // Read into a new table, the stored entries go over its twelve (a map read merges).
    PhonemeTable read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mName, String("crab"));
    EXPECT_EQ(read.mContributionScaler, 0.5f);
    EXPECT_EQ(read.mAnimations.size(), 12u);
    EXPECT_EQ(read.GetEntryName(Symbol("AA")), Symbol("mouth_wide.anm"));
    EXPECT_EQ(read.FindEntry(Symbol("AA"))->mTimeScalar, 2.0f);
    EXPECT_EQ(read.FindEntry(Symbol("AA"))->mContributionScalar, 0.75f);
    EXPECT_EQ(read.GetEntryName(Symbol("EE")), Symbol());
}

}  // namespace phoneme_table_test
