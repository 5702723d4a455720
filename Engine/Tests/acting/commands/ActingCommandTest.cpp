// The acting-command parser over a project whose agent map names the actor BOB (agent bob,
// guides with the classes happy and, hyphenated, wave) and a beach with the live agents crab
// and "old sailor".
#include <gtest/gtest.h>

#include <string>

#include "acting/commands/ActingCommand.h"
#include "acting/style/StyleGuide.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "animation/locomotion/AgentMap.h"
#include "engine/GameEngine.h"

namespace acting_command_test {

// Builds on the beach scene, which supplies live agents, and adds an agent map and style guides.
// Look targets can therefore resolve to a mapped actor or an agent, and class names through an
// actor's guides.
class ActingCommandTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        // The game's agent map is remembered between calls, so it is reset before a new project is
        // set up and again at the end; otherwise a test could read the map of the one before.
        AgentMap::ResetGameAgentMapPin();
        PropertySet& preferences = CachedSet("prefs.prop");
        *GameEngine::GetPreferences() = SetHandle("prefs.prop");
        // The preferences name the map by file name; the parser reaches the map cached below
        // through this entry.
        preferences.SetKeyValue(Symbol("Agent Map"), String("project.amap"));
        auto* map = Cached("project.amap", new AgentMap());
        map->SetActor(String("BOB"), String("bob"));
        // The map lists this guide with its folder, while it is cached under the bare file name,
        // so finding the class happy depends on the lookup using the file name alone.
        map->AddGuide(String("guides/bob.style"), String("bob"));
        map->AddGuide(String("bob-body.style"), String("bob"));
        // The actor BOB-body shares the body guide with bob. The word body-wave resolves through
        // it, which is why the style name of that command becomes BOB-body and not BOB.
        map->SetActor(String("BOB-body"), String("bobbody"));
        map->AddGuide(String("bob-body.style"), String("bobbody"));
        Cached("bob.style", new StyleGuide())->AddPaletteClass(true)->mName = "happy";
        Cached("bob-body.style", new StyleGuide())->AddPaletteClass(true)->mName = "wave";
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "crab", {});
            AddRecord(beach, "old sailor", {});
        });
    }
    void TearDown() override {
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        AgentMap::ResetGameAgentMapPin();
        BeachSceneTest::TearDown();
    }
    template <class T>
    static T* Cached(const char* name, T* object) {
        // Places the object in the cache under its file name, so that code looking for that
        // resource finds it without any file on disk.
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), object,
                                                                      GetTypeDescription<T>());
        // Keeps the cache from purging the object while nothing else holds it; callers go on using
        // the raw pointer that is returned.
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        return object;
    }
    // Flattens the parameters into one string in the map's own order. The expected texts must list
    // their keys in that order, for example natlangmod before palclass before stylename.
    static std::string Params(const ActingCommand& command) {
        std::string text;
        for (const auto& [key, value] : command.mParams)
            text += std::string(key.c_str()) + "=" + value.c_str() + ";";
        return text;
    }
};

TEST_F(ActingCommandTest, CommandTextsParseIntoKindsAndParameters) {
    // The inputs are the text and the actor given with it. The other members are the expected
    // results, with actorAfter being the actor once parsing has finished.
    struct Case {
        const char* text;
        const char* actor;
        bool parsed;
        int32_t target;
        int32_t action;
        const char* params;
        const char* actorAfter;
    };
    // In the target column 0 is an act, 1 a look and 3 neither; in the action column 0 is a start,
    // 1 a stop, 2 a pause, 3 a silence and 4 an alias. A failed parse keeps what it had
    // recognised: look at fails as a look, alias as an alias. A mapped look target is stored in
    // the map's spelling, while a given actor keeps its own, so bob stays bob.
    const Case cases[] = {
        {"look at crab", "", true, 1, 0, "looktarget=crab;", ""},
        {"look at", "", false, 1, 0, "", ""},
        {"look", "", true, 1, 0, "", ""},
        {"LookAtMe", "", true, 1, 0, "", ""},
        {"look at bob", "", true, 1, 0, "looktarget=BOB;", ""},  // a mapped actor, upper-cased
        {"look towards old sailor", "", true, 1, 0, "looktarget=old sailor;", ""},  // first word pending
        {"stop", "", true, 3, 1, "", ""},
        {"stop look", "", true, 1, 1, "", ""},
        {"look stop", "", true, 1, 0, "", ""},
        {"pause 1.5", "", true, 3, 2, "pausetime=1.5;", ""},
        {"pause", "", true, 3, 2, "", ""},
        {"pause 7x", "", true, 3, 2, "pausetime=7x;", ""},   // a leading number is enough
        {"pause 2e3", "", true, 3, 2, "pausetime=2e3;", ""},
        {"pause 1e-9", "", true, 3, 2, "", ""},            // too small: not a number
        {"pause 3.5e-7", "", true, 3, 2, "", ""},
        {"pause 0.0000001", "", true, 3, 2, "", ""},
        {"Pause 1.5", "", false, 3, 0, "", ""},
        {"s 3", "", true, 3, 3, "linelength=3;", ""},
        {"s, 0", "", true, 3, 3, "linelength=0;", ""},
        {"s xyz", "", true, 3, 3, "", ""},
        {"look\tat crab", "", false, 3, 0, "", ""},  // a tab does not split words
        {"immediately", "", true, 3, 2, "pausetime=0;", ""},
        {"Intensity:5", "", true, 0, 0, "intensity=5;", ""},
        {"Intensity", "", true, 0, 0, "intensity=;", ""},
        {"FaceAccent3", "", true, 0, 0, "faceaccent=FaceAccent3;", ""},
        {"alias 4", "", true, 3, 4, "aliasid=4;", ""},
        {"alias", "", false, 3, 4, "", ""},
        {"happy", "BOB", true, 0, 0, "palclass=happy;stylename=BOB;", "BOB"},
        {"HAPPY", "bob", true, 0, 0, "palclass=HAPPY;stylename=bob;", "bob"},
        {"happy", "", false, 3, 0, "", ""},  // no actor: no guide to name it
        {"very happy", "BOB", true, 0, 0, "natlangmod=very;palclass=happy;stylename=BOB;", "BOB"},
        {"bob act happy", "", true, 0, 0, "palclass=happy;stylename=BOB;", "BOB"},
        {"body-wave", "BOB", true, 0, 0, "palclass=body-wave;stylename=BOB-body;", "BOB"},
        {"nonsense words only", "", false, 3, 0, "", ""},
        {"", "", false, 3, 0, "", ""},
    };
    for (const Case& c : cases) {
        ActingCommand command(String(c.text), String(c.actor));
        // Each check names its text, because many rows share the same expected values and a bare
        // failure would not show which one is meant.
        EXPECT_EQ(command.mbParsed, c.parsed) << c.text;
        EXPECT_EQ(command.mTargetKind, c.target) << c.text;
        EXPECT_EQ(command.mActionKind, c.action) << c.text;
        EXPECT_EQ(Params(command), std::string(c.params)) << c.text;
        EXPECT_EQ(command.mActorName, String(c.actorAfter)) << c.text;
    }
}

TEST_F(ActingCommandTest, LongTextsAreCutAtTheBuffer) {
    // 511 characters parse whole: the number at the very end is read.
    std::string whole = "pause" + std::string(503, ' ') + "2.5";
    // 5 letters, 503 spaces and 3 characters make 511. The check keeps the input at the exact
    // limit if someone edits the padding.
    ASSERT_EQ(whole.size(), 511u);
    ActingCommand command(String(whole.c_str()), String());
    EXPECT_EQ(Params(command), "pausetime=2.5;");
    // Beyond them the text is cut: the number never arrives.
    const std::string longer = "pause" + std::string(600, ' ') + "2.5";
    // The cut keeps pause and 506 of the 600 spaces. What remains is a valid pause without a time,
    // so it parses but has no parameter.
    ActingCommand cut(String(longer.c_str()), String());
    EXPECT_TRUE(cut.mbParsed);
    EXPECT_EQ(Params(cut), "");
}

namespace {

// The classifier is a plain function and can capture nothing, so the command for the inner parses
// is passed through this pointer. Null turns the inner parses off.
ActingCommand* sNestedResult = nullptr;

// Classifies like the parser, after a parse of its own (as loading a guide might cause); the
// inner text has a waiting word too.
void NestingClassifier(const String& word, String& category, void* command) {
    // Runs for each word that the outer parse classifies. The inner parse uses the shared
    // automaton, whose classifier is not this one, so it does not recurse. Every run parses into
    // the same command again, so Parse has to start from clean parameters.
    if (sNestedResult != nullptr)
        sNestedResult->Parse(String("pause xyz 2"), String());
    // The outer word is classified after the inner parse has run, so any working state that two
    // parses shared would already be overwritten here.
    ClassifyActingWord(word, category, command);
}

}  // namespace

TEST_F(ActingCommandTest, AParseInsideAClassifierLeavesTheOuterOneIntact) {
    // A copy, so setting the nesting classifier leaves the shared automaton as it is for the inner
    // parses and for other tests.
    DFA<String> automaton = GetActingCommandDFA();
    automaton.SetClassifier(&NestingClassifier);
    struct Case {
        const char* text;
        int32_t action;
        const char* params;
    };
    // The second outer text keeps "old" waiting while the inner parses run.
    for (const Case& c : {Case{"s 3.25", ActingCommand::eActionSilent, "linelength=3.25;"},
                          Case{"look towards old sailor", ActingCommand::eActionStart, "looktarget=old sailor;"}}) {
        ActingCommand nested;
        sNestedResult = &nested;
        ActingCommand outer;
        EXPECT_TRUE(outer.Parse(String(c.text), String(), automaton)) << c.text;
        // The nested command ends with this iteration; clearing the pointer keeps the classifier
        // from reaching a command that is gone.
        sNestedResult = nullptr;
        EXPECT_EQ(outer.mActionKind, c.action) << c.text;
        EXPECT_EQ(Params(outer), c.params) << c.text;
        EXPECT_TRUE(nested.mbParsed) << c.text;
        // In the inner text the word xyz waits for a possible second word and is dropped, so the
        // pause gets its time from the 2.
        EXPECT_EQ(Params(nested), "pausetime=2;") << c.text;
    }
}

// The shared automaton steps on category positions; a copy given the plain classifier steps on
// category names. Both must read every text alike, words that are their own category included.
TEST_F(ActingCommandTest, StepsOnCategoryPositionsReadAsStepsOnNames) {
    // Again a copy: changing the classifier of the shared automaton would make both parsers the
    // same and the comparison empty.
    DFA<String> named = GetActingCommandDFA();
    named.SetClassifier(&ClassifyActingWord);
    // The texts cover complete commands, refused words, an empty text and words such as float and
    // palclass that could be confused with a category name.
    const char* const texts[] = {
        "look at crab", "look towards old sailor", "BOB look cam", "stop look at cam", "pause float",
        "pause inf", "silent nan", "s 0.0", "alias 4", "very happy", "BOB slightly happy", "act, angry",
        "Intensity:5", "FaceAccent3 BodyAccent2", "immediately", "stop", "LookAtCrab crab", "look look",
        "BOB body-wave", "palclass", "", "pause 1.5 2",
    };
    for (const char* text : texts) {
        ActingCommand byPosition;
        ActingCommand byName;
        const bool parsed = byPosition.Parse(String(text), String("BOB"));
        EXPECT_EQ(byName.Parse(String(text), String("BOB"), named), parsed) << text;
        EXPECT_EQ(byPosition.mActionKind, byName.mActionKind) << text;
        EXPECT_EQ(byPosition.mTargetKind, byName.mTargetKind) << text;
        EXPECT_EQ(std::string(byPosition.mActorName.c_str()), std::string(byName.mActorName.c_str())) << text;
        EXPECT_EQ(Params(byPosition), Params(byName)) << text;
    }
    // The parameter holds the word float itself. Both parsers agreeing would not show this, so the
    // result is pinned separately.
    ActingCommand own;
    EXPECT_TRUE(own.Parse(String("pause float"), String()));  // the word is its own category
    EXPECT_EQ(Params(own), "pausetime=float;");
}

TEST_F(ActingCommandTest, ParametersReadAsNumbersAndLineLengthsForTheVoice) {
    ActingCommand command;
    // Parameters are stored as text and converted on request. The integer readers take the leading
    // number: 42abc gives 42, and -2.5 gives -2, dropping the fraction and not rounding down to
    // -3.
    command.mParams[String("n")] = String("42abc");
    command.mParams[String("f")] = String("-2.5");
    uint32_t u = 0;
    int32_t i = 0;
    float f = 0.0f;
    String s;
    EXPECT_TRUE(command.GetParamUInt(String("n"), u));
    EXPECT_EQ(u, 42u);
    EXPECT_TRUE(command.GetParamInt(String("f"), i));
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(command.GetParamFloat(String("f"), f));
    EXPECT_FLOAT_EQ(f, -2.5f);
    // An unknown key is reported through the return value, so callers can tell it from an empty
    // parameter.
    EXPECT_FALSE(command.GetParamString(String("missing"), s));

    struct Case {
        const char* block;
        bool read;
        float length;
    };
    // A valid command that is not a silence reads as length 0 and still succeeds; failure is kept
    // for blocks that do not parse.
    for (const Case& c : {Case{"s 3.5", true, 3.5f}, Case{"silent 2", true, 2.0f}, Case{"look at crab", true, 0.0f},
                          Case{"look at", false, 0.0f}}) {
        // Starts at -1, so a length of 0 shows that the function wrote it.
        float length = -1.0f;
        EXPECT_EQ(ReadActingLineLength(String(c.block), &length), c.read) << c.block;
        // After a failed read the output is left unchecked, so callers should not rely on its
        // value.
        if (c.read) {
            EXPECT_FLOAT_EQ(length, c.length) << c.block;
        }
    }
}

TEST(ActingCommandMatching, StartsAndStopsOfOneActorPairUp) {
    // Builds a command directly from its kinds, without the parser. A null param leaves the
    // parameters empty, which is not the same as an empty value: plain stops depend on having
    // none.
    auto make = [](const char* actor, int32_t target, int32_t action, const char* param) {
        ActingCommand command;
        command.mActorName = actor;
        command.mTargetKind = target;
        command.mActionKind = action;
        if (param != nullptr)
            command.mParams[String("palclass")] = String(param);
        return command;
    };
    // The order of the pair matters: the later command is asked whether it matches the earlier
    // one.
    struct Case {
        ActingCommand later;
        ActingCommand earlier;
        bool matches;
    };
    // A plain stop has target 3 and no parameters, and fits a start of any kind by the same actor,
    // with case ignored. As soon as the stop names a kind or carries a parameter, that has to
    // agree with the start, as the second and third rows show.
    const Case cases[] = {
        {make("BOB", 3, 1, nullptr), make("bob", 0, 0, "happy"), true},   // plain stop of a start
        {make("BOB", 1, 1, nullptr), make("bob", 0, 0, "happy"), false},  // stop look, start act
        {make("BOB", 3, 1, "sad"), make("bob", 0, 0, "happy"), false},    // its parameters differ
        {make("ANN", 3, 1, nullptr), make("bob", 0, 0, nullptr), false},  // another actor
        {make("BOB", 0, 0, "happy"), make("bob", 3, 1, nullptr), true},   // a start after a plain stop
        {make("BOB", 0, 2, nullptr), make("bob", 0, 0, nullptr), true},   // pauses match anything
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.later.Matches(c.earlier), c.matches);
}

TEST(ActingCommandAutomaton, StatesTransitionsAndReset) {
    DFA<String> automaton;
    DFA<String>::Cursor cursor;
    // An automaton without states can be reset and stepped; it does not accept and refuses the
    // word instead of failing.
    automaton.Reset(cursor, nullptr);
    EXPECT_FALSE(cursor.mbAccepting);
    EXPECT_FALSE(automaton.Step(cursor, String("a")));
    automaton.AddState(String("S"), false, nullptr);
    // Were the second call to win, S would accept and the check right after the later Reset would
    // fail.
    automaton.AddState(String("S"), true, nullptr);  // exists: unchanged
    automaton.AddState(String("T"), true, nullptr);
    automaton.AddTransition(String("S"), String("a"), String("S"));
    // If the first transition stayed, the word would loop on S and the cursor would not become
    // accepting below.
    automaton.AddTransition(String("S"), String("a"), String("T"));  // replaces
    automaton.SetStartState(String("S"));
    automaton.Reset(cursor, nullptr);
    EXPECT_FALSE(cursor.mbAccepting);
    // A refused step leaves the cursor where it was: the next step with the exact category still
    // starts from S and reaches T.
    EXPECT_FALSE(automaton.Step(cursor, String("A")));  // categories are exact
    EXPECT_TRUE(automaton.Step(cursor, String("a")));
    EXPECT_TRUE(cursor.mbAccepting);
    // Pins the size of the real parser's state table, so a state added or lost there shows up even
    // if no text above passes through it.
    EXPECT_EQ(GetActingCommandDFA().GetStates().size(), 22u);
}

}  // namespace acting_command_test
